// Typed web addresses, a web connector's credential bound to its site, and
// the check of a web connector's form.

#include "Connectors/LocalConnectors.h"
#include "QtPrinting.h"
#include "Transports/WebAccess.h"
#include "Connectors/WebConnectorSettings.h"
#include "Support/WebError.h"

#include <gtest/gtest.h>

namespace {

// Parses without any of WebAddress's checks, so a test can also hand over addresses that
// WebAddress::url() refuses, such as plain http for another computer.
QUrl accessUrl(const char *text) { return QUrl(QString::fromUtf8(text)); }

// The sentence a call throws as WebError::invalid, or "" when it does not throw.
template <typename F>
QString invalidSentence(F &&call)
{
    // Only WebError is caught: any other exception leaves the helper and fails the test that
    // called it. That keeps an unrelated failure from passing as a refusal.
    try {
        call();
    } catch (const WebError &error) {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
        // A wrong kind fails the test, yet the sentence is still returned and compared.
        EXPECT_EQ(error.kind(), WebError::Kind::invalid);
        return error.message();
    }
    return QString();
}

TEST(WebAddressTest, RefusesWhatIsNotAUsableAddress)
{
    struct Case {
        const char *typed;
        QString sentence;
    };
    // The sentences quote the input with its outer blanks removed, so " localhost:8080 " is named
    // without them. That row must also not be taken for an address with the scheme "localhost",
    // which would give the "cannot be read" sentence. The scheme is reported in lower case (FTP
    // gives ftp), while the host keeps the case it was typed in: Intranet.Example.COM, although
    // QUrl itself lowers hosts. The last row shows that a name merely beginning with localhost is
    // another computer.
    const QList<Case> cases = {
        {"", QStringLiteral("Write an address, like https://api.example.com/status.")},
        {"  \t\n", QStringLiteral("Write an address, like https://api.example.com/status.")},
        {"example.com/status", QStringLiteral("example.com/status is not a web address: write it whole, starting with https://.")},
        {" localhost:8080 ", QStringLiteral("localhost:8080 is not a web address: write it whole, starting with https://.")},
        {"https://", QStringLiteral("https:// is not a web address: write it whole, starting with https://.")},
        {"ftp://files.example.com/x", QStringLiteral("ftp: addresses cannot be read; use https://.")},
        {"FTP://files.example.com/x", QStringLiteral("ftp: addresses cannot be read; use https://.")},
        {"https://user:pw@example.com/", QStringLiteral("Leave the user and password out of the address: give them to the connector.")},
        {"https://user@example.com/", QStringLiteral("Leave the user and password out of the address: give them to the connector.")},
        {"http://192.168.1.10/status", QStringLiteral("Use https:// for 192.168.1.10: plain http is only for this computer (localhost).")},
        {"http://Intranet.Example.COM:8080/", QStringLiteral("Use https:// for Intranet.Example.COM: plain http is only for this computer (localhost).")},
        {"http://localhost.example.com/", QStringLiteral("Use https:// for localhost.example.com: plain http is only for this computer (localhost).")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(invalidSentence([&] { WebAddress::url(QString::fromUtf8(c.typed)); }), c.sentence) << c.typed;
}

TEST(WebAddressTest, AcceptsHttpsAndPlainHttpForThisComputer)
{
    // Covers surrounding blanks, upper-case schemes and hosts, a name below localhost, and both
    // loopback literals. A refusal would throw out of the loop and fail the test, so no separate
    // check is needed for it.
    for (const char *typed : {"https://api.example.com/status", "  https://api.example.com/x?y=1 \n", "HTTPS://Example.com",
                              "http://localhost:8080/health", "http://LocalHost/", "http://api.localhost/", "http://127.0.0.1:9/",
                              "http://[::1]:3000/"}) {
        const QUrl url = WebAddress::url(QString::fromUtf8(typed));
        EXPECT_TRUE(url.isValid()) << typed;
        EXPECT_FALSE(url.host().isEmpty()) << typed;
    }
}

TEST(WebAddressTest, IsLocal)
{
    // The IPv6 loopback counts with and without brackets, since a host can be passed on in either
    // form.
    for (const char *host : {"localhost", "LOCALHOST", "app.localhost", "127.0.0.1", "::1", "[::1]"})
        EXPECT_TRUE(WebAddress::isLocal(QString::fromUtf8(host))) << host;
    for (const char *host : {"localhost.example.com", "127.0.0.2", "10.0.0.1", "example.com", "", "notlocalhost"})
        EXPECT_FALSE(WebAddress::isLocal(QString::fromUtf8(host))) << host;
}

TEST(WebAddressTest, DisplaysHostPortAndPathOnly)
{
    // A path of just "/" is left out, so the address with and without it reads the same.
    EXPECT_EQ(WebAddress::display(accessUrl("https://api.example.com/")), QStringLiteral("api.example.com"));
    EXPECT_EQ(WebAddress::display(accessUrl("https://api.example.com")), QStringLiteral("api.example.com"));
    EXPECT_EQ(WebAddress::display(accessUrl("https://api.example.com:8443/")), QStringLiteral("api.example.com:8443"));
    // The query may hold a key, as key=x does here, so it must not reach a text meant for display;
    // the fragment goes with it.
    EXPECT_EQ(WebAddress::display(accessUrl("https://api.example.com/v1/status?key=x#top")), QStringLiteral("api.example.com/v1/status"));
}

TEST(WebAddressTest, IsUnderASite)
{
    struct Case {
        const char *address;
        const char *site;
        bool under;
    };
    // A site covers its own path and whatever lies below it, compared by whole segments after dots
    // are resolved. /api/a/../b becomes /api/b and stays under /api, while /api/../admin becomes
    // /admin and does not. /apiary shares the characters of /api but not the segment. Scheme and
    // host must agree, the host without regard to case. A port written out differs from one left
    // out, even when it is the default 443, and the two rows for it check both directions.
    const QList<Case> cases = {
        {"https://api.example.com/api", "https://api.example.com/api", true},
        {"https://api.example.com/api/status", "https://api.example.com/api", true},
        {"https://api.example.com/api/status", "https://api.example.com/api/", true},
        {"https://API.EXAMPLE.COM/api/status", "https://api.example.com/api", true},
        {"https://api.example.com/api/./status", "https://api.example.com/api", true},
        {"https://api.example.com/api/a/../b", "https://api.example.com/api", true},
        {"https://api.example.com/anything", "https://api.example.com", true},
        {"https://api.example.com/anything", "https://api.example.com/", true},
        {"https://api.example.com/apiary", "https://api.example.com/api", false},
        {"https://api.example.com/api/../admin", "https://api.example.com/api", false},
        {"https://api.example.com:443/api", "https://api.example.com/api", false},
        {"https://api.example.com/api", "https://api.example.com:443/api", false},
        {"http://api.example.com/api", "https://api.example.com/api", false},
        {"https://other.example.com/api", "https://api.example.com/api", false},
        // Encoded dots are dots to the server; encoded slashes and
        // backslashes split segments on some servers.
        {"https://api.example.com/api/%2e%2e/admin", "https://api.example.com/api", false},
        {"https://api.example.com/api/%2E%2E/admin", "https://api.example.com/api", false},
        {"https://api.example.com/api/.%2e/admin", "https://api.example.com/api", false},
        {"https://api.example.com/api/..%2Fadmin", "https://api.example.com/api", false},
        {"https://api.example.com/api/x%2f..%2f..%2fadmin", "https://api.example.com/api", false},
        {"https://api.example.com/api/..%5Cadmin", "https://api.example.com/api", false},
        {"https://api.example.com/api/%2e%2e", "https://api.example.com/api", false},
    };
    // The address is the first argument and the site the second; swapping them would turn most of
    // the nested rows false.
    for (const Case &c : cases)
        EXPECT_EQ(WebAddress::isUnder(accessUrl(c.address), accessUrl(c.site)), c.under) << c.address << " under " << c.site;
}

// ---------------------------------------------------------------- access

WebAccess accessWith(QMap<QString, QString> settings, std::optional<QString> secret = QStringLiteral("key-123"))
{
    // Only fills in a site the caller did not give, so a test can pass its own. With the default,
    // the key is limited to /api and what is below it, which the tests for outside addresses rely
    // on.
    if (!settings.contains(QStringLiteral("site")))
        settings.insert(QStringLiteral("site"), QStringLiteral("https://api.example.com/api"));
    return WebAccess::fromSettings(settings, secret);
}

TEST(WebAccessTest, BuildsTheCredentialHeaderFromTheSettings)
{
    // Must lie under the default site of accessWith(), or headers() would come back empty for
    // every row.
    const QUrl inside = accessUrl("https://api.example.com/api/status");
    struct Case {
        QMap<QString, QString> settings;
        HTTPHeaders expected;
    };
    // Without a user name the header setting decides. Missing or blank, it means Authorization
    // with the prefix Bearer; a name alone carries the bare key; a name, colon and prefix put the
    // prefix and one space before the key. With a user name the credential becomes Basic, made
    // from the name, a colon and the key.
    const QList<Case> cases = {
        {{}, {{QStringLiteral("Authorization"), QStringLiteral("Bearer key-123")}}},
        {{{QStringLiteral("header"), QStringLiteral(" ")}}, {{QStringLiteral("Authorization"), QStringLiteral("Bearer key-123")}}},
        {{{QStringLiteral("header"), QStringLiteral("X-API-Key")}}, {{QStringLiteral("X-API-Key"), QStringLiteral("key-123")}}},
        {{{QStringLiteral("header"), QStringLiteral("Authorization: Bearer")}},
         {{QStringLiteral("Authorization"), QStringLiteral("Bearer key-123")}}},
        {{{QStringLiteral("header"), QStringLiteral("Authorization: Token")}},
         {{QStringLiteral("Authorization"), QStringLiteral("Token key-123")}}},
        // base64("ada:key-123")
        {{{QStringLiteral("username"), QStringLiteral("ada")}},
         {{QStringLiteral("Authorization"), QStringLiteral("Basic YWRhOmtleS0xMjM=")}}},
    };
    for (const Case &c : cases) {
        const WebAccess access = accessWith(c.settings);
        EXPECT_EQ(access.headers(inside), c.expected);
        // The secret stays the key as entered in all these cases, even where the header holds it
        // with a prefix or in base64.
        EXPECT_EQ(access.secret, AccessToken(QStringLiteral("key-123")));
    }
}

TEST(WebAccessTest, SendsNothingOutsideTheSiteOrWithoutACredential)
{
    // This access does have a key, so the three empty results that follow come from the address
    // alone: a sibling path, a path that leaves /api through encoded dots, and another host.
    const WebAccess access = accessWith({});
    EXPECT_TRUE(access.headers(accessUrl("https://api.example.com/admin")).isEmpty());
    EXPECT_TRUE(access.headers(accessUrl("https://api.example.com/api/%2e%2e/admin")).isEmpty());
    EXPECT_TRUE(access.headers(accessUrl("https://elsewhere.example.com/api")).isEmpty());
    // From here the address is inside the default site and it is the credential that is absent. A
    // key that is not there and one that is empty must act alike: an empty key must not produce a
    // header with nothing after "Bearer".
    EXPECT_TRUE(accessWith({}, std::nullopt).headers(accessUrl("https://api.example.com/api")).isEmpty());
    EXPECT_TRUE(accessWith({}, QString()).headers(accessUrl("https://api.example.com/api")).isEmpty());
    EXPECT_TRUE(WebAccess::none().headers(accessUrl("https://api.example.com/api")).isEmpty());
}

TEST(WebAccessTest, AStoredSiteThatNoLongerPassesIsNoSite)
{
    // Reading stored settings must not throw for a site the address check refuses. The site is
    // dropped instead, and the header value with it, because a key without a site has nowhere it
    // may go.
    const WebAccess plain = accessWith({{QStringLiteral("site"), QStringLiteral("http://intranet.example.com/")}});
    EXPECT_EQ(plain.site, std::nullopt);
    EXPECT_EQ(plain.value, std::nullopt);
    // Even the very address that was stored gets no header.
    EXPECT_TRUE(plain.headers(accessUrl("http://intranet.example.com/")).isEmpty());
}

TEST(WebAccessTest, NeverAttachesTheKeyToPlainHttpForAnotherComputer)
{
    // Built by hand, so the address check of the settings is bypassed: the
    // layer that attaches the key still refuses plain http.
    WebAccess access;
    // The fields are filled as fromSettings() would for an accepted site, so what is left to stop
    // the key is the check inside headers().
    access.site = accessUrl("http://intranet.example.com/");
    access.header = QStringLiteral("Authorization");
    access.value = AccessToken(QStringLiteral("Bearer key-123"));
    access.secret = AccessToken(QStringLiteral("key-123"));
    EXPECT_TRUE(access.headers(accessUrl("http://intranet.example.com/status")).isEmpty());

    // Only the site changes, and now the key is attached. This shows that the refusal above came
    // from the host and not from a field left unset.
    access.site = accessUrl("http://localhost:8080/");
    EXPECT_EQ(access.headers(accessUrl("http://localhost:8080/status")).value(QStringLiteral("Authorization")),
              QStringLiteral("Bearer key-123"));
}

TEST(WebAccessTest, ResolvesMonitorAddresses)
{
    const WebAccess withKey = accessWith({{QStringLiteral("site"), QStringLiteral("https://api.example.com/")}});
    EXPECT_EQ(withKey.address(QStringLiteral(" /status ")), accessUrl("https://api.example.com/status"));
    EXPECT_EQ(withKey.address(QStringLiteral("https://api.example.com/v1")), accessUrl("https://api.example.com/v1"));

    // Uses the default site ending in /api, and a key. An address outside it is refused with a
    // sentence when it is resolved, rather than being fetched later without the key.
    const WebAccess scoped = accessWith({});
    EXPECT_EQ(invalidSentence([&] { scoped.address(QStringLiteral("https://other.example.com/x")); }),
              QStringLiteral("other.example.com/x is not under api.example.com/api, the only site this connector's key is sent to. "
                             "Use another connector for it."));
    // The sentence shows the path with its dots decoded, /api/../admin, so the reader can see why
    // an address that seems to begin with the site is not under it.
    EXPECT_EQ(invalidSentence([&] { scoped.address(QStringLiteral("https://api.example.com/api/%2e%2e/admin")); }),
              QStringLiteral("api.example.com/api/../admin is not under api.example.com/api, the only site this connector's key is "
                             "sent to. Use another connector for it."));

    // The site limits addresses only when there is a key to protect. The same outside address that
    // was refused above passes once the secret is absent.
    const WebAccess noKey = WebAccess::fromSettings({{QStringLiteral("site"), QStringLiteral("https://api.example.com/api")}}, std::nullopt);
    EXPECT_EQ(noKey.address(QStringLiteral("https://other.example.com/x")), accessUrl("https://other.example.com/x"));

    // A bare path needs a site to be joined to, and none() has none.
    EXPECT_EQ(invalidSentence([] { WebAccess::none().address(QStringLiteral("/status")); }),
              QStringLiteral("/status is a path: give the whole address, or pick a connector with a site."));
    // Having no site does not lift the https rule: whole addresses meet the same check as in the
    // WebAddress tests above.
    EXPECT_EQ(invalidSentence([] { WebAccess::none().address(QStringLiteral("http://10.1.2.3/")); }),
              QStringLiteral("Use https:// for 10.1.2.3: plain http is only for this computer (localhost)."));
}

TEST(WebAccessTest, DescriptionShowsOnlyTheSite)
{
    // The access holds the key twice, in secret and inside value, and neither may show up in a
    // text that could end in a log or a failure message.
    const WebAccess access = accessWith({});
    EXPECT_EQ(access.description(), QStringLiteral("WebAccess(api.example.com/api)"));
    // States the rule apart from the exact wording, so it still holds if the expected text above
    // is ever changed.
    EXPECT_FALSE(access.description().contains(QStringLiteral("key-123")));
    EXPECT_EQ(WebAccess::none().description(), QStringLiteral("WebAccess(any site)"));
}

// ---------------------------------------------------------------- connector form

TEST(WebConnectorSettingsTest, ReadsTheHeaderSetting)
{
    using H = WebConnectorSettings::HeaderSetting;
    struct Case {
        std::optional<QString> setting;
        H expected;
    };
    // The name is what stands before the colon and the prefix what follows, both trimmed; a blank
    // prefix counts as none. Colons at the front are skipped first, so "::X-Key: Token  a" gives
    // X-Key and "Token  a", with the two inner spaces kept. ":::" leaves an empty name instead of
    // falling back to Authorization, which lets the form refuse it while a blank setting gets the
    // default.
    const QList<Case> cases = {
        {std::nullopt, H{QStringLiteral("Authorization"), QStringLiteral("Bearer")}},
        {QStringLiteral(" \n"), H{QStringLiteral("Authorization"), QStringLiteral("Bearer")}},
        {QStringLiteral("X-API-Key"), H{QStringLiteral("X-API-Key"), std::nullopt}},
        {QStringLiteral("Authorization:Bearer"), H{QStringLiteral("Authorization"), QStringLiteral("Bearer")}},
        {QStringLiteral(" X-Key :  "), H{QStringLiteral("X-Key"), std::nullopt}},
        {QStringLiteral("::X-Key: Token  a"), H{QStringLiteral("X-Key"), QStringLiteral("Token  a")}},
        {QStringLiteral(":::"), H{QString(), std::nullopt}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WebConnectorSettings::header(c.setting), c.expected) << c.setting.value_or(QStringLiteral("<none>")).toStdString();
}

QMap<QString, QString> form(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    // Starts from a valid name so a test lists just the fields it is about. insert() replaces an
    // existing entry, so {"name", "9lives"} overrides it.
    QMap<QString, QString> values{{QStringLiteral("name"), QStringLiteral("status")}};
    // Reading the values as UTF-8 lets rows carry Cyrillic letters and the line separator U+2028.
    for (const auto &[key, value] : pairs)
        values.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return values;
}

TEST(WebConnectorSettingsTest, RefusesFormsWithAProblem)
{
    // Shared by the four rows whose header name is unusable: one with a space, one with an
    // underscore, one in non-Latin letters, and one that has no name at all once its colons are
    // skipped.
    const QString headerSentence = QStringLiteral(
        "Write the header as its name, then optionally a colon and a prefix: Authorization: Bearer, or X-API-Key.");
    const QString site = QStringLiteral("https://api.example.com");
    struct Case {
        QMap<QString, QString> values;
        QString sentence;
    };
    // Header and user name rows carry a site and a key unless the missing key is their point, so
    // that no other problem is reported first. A header without a key gets the same sentence with
    // or without a site. U+2028 counts as a line break just as \n does. For the site, a bare ? or
    // # is already too much, even with nothing after it. A site over plain http gets the sentence
    // of the address check.
    const QList<Case> cases = {
        {form({{"name", "9lives"}}), QStringLiteral("The connector name uses letters, digits, _ and -, and starts with a letter.")},
        {form({{"site", "https://api.example.com"}, {"secret", "k"}, {"header", "X Key"}}), headerSentence},
        {form({{"site", "https://api.example.com"}, {"secret", "k"}, {"header", "X_Key"}}), headerSentence},
        {form({{"site", "https://api.example.com"}, {"secret", "k"}, {"header", "Ключ"}}), headerSentence},
        {form({{"site", "https://api.example.com"}, {"secret", "k"}, {"header", "::"}}), headerSentence},
        {form({{"site", "https://api.example.com"}, {"secret", "k"}, {"username", "a:b"}}),
         QStringLiteral("A user name cannot contain a colon.")},
        {form({{"site", "https://api.example.com"}, {"secret", "k"}, {"username", "ada"}, {"header", "X-Key"}}),
         QStringLiteral("Give a user name or a header, not both.")},
        {form({{"site", "https://api.example.com"}, {"header", "X-Key"}}),
         QStringLiteral("A header carries the key: add the key, or leave the header empty.")},
        {form({{"header", "X-Key"}}), QStringLiteral("A header carries the key: add the key, or leave the header empty.")},
        {form({{"site", "https://api.example.com"}, {"username", "ada"}}), QStringLiteral("A user name needs its password.")},
        {form({{"secret", "k"}}),
         QStringLiteral("Give the site the key is for, like https://api.example.com: it is sent there and nowhere else.")},
        {form({{"site", "https://api.example.com"}, {"secret", "line\none"}}), QStringLiteral("The key cannot contain line breaks.")},
        {form({{"site", "https://api.example.com"}, {"secret", "line\u2028one"}}), QStringLiteral("The key cannot contain line breaks.")},
        {form({{"site", "https://api.example.com/?x=1"}}),
         QStringLiteral("The site is where the key may go, like https://api.example.com: leave out anything after ? or #.")},
        {form({{"site", "https://api.example.com/?"}}),
         QStringLiteral("The site is where the key may go, like https://api.example.com: leave out anything after ? or #.")},
        {form({{"site", "https://api.example.com/#"}}),
         QStringLiteral("The site is where the key may go, like https://api.example.com: leave out anything after ? or #.")},
        {form({{"site", "http://10.0.0.5"}}), QStringLiteral("Use https:// for 10.0.0.5: plain http is only for this computer (localhost).")},
    };
    for (const Case &c : cases) {
        // The list of existing connectors is empty, so a name clash cannot be the cause of any
        // sentence here.
        EXPECT_EQ(invalidSentence([&] { WebConnectorSettings::draft(QStringLiteral("http"), c.values, {}); }), c.sentence)
            << c.values.value(QStringLiteral("secret")).toStdString() << " / " << c.values.value(QStringLiteral("header")).toStdString();
    }

    // Differs from the form's "status" only in case, and belongs to the same provider, so the two
    // must be treated as one name.
    StoredConnector taken;
    taken.provider = QStringLiteral("http");
    taken.name = QStringLiteral("Status");
    // Checks that the draft is refused, not how it is worded. form({}) has no other problem: a
    // name alone is enough for a draft, as the last case of MakesDrafts shows.
    EXPECT_FALSE(invalidSentence([&] { WebConnectorSettings::draft(QStringLiteral("http"), form({}), {taken}); }).isEmpty());
}

TEST(WebConnectorSettingsTest, MakesDrafts)
{
    // Every value has blanks around it, and all must come out trimmed. The line break after the
    // key falls away with them, whereas one inside the key is refused in the test above.
    const ConnectorDraft keyed = WebConnectorSettings::draft(
        QStringLiteral("http"),
        form({{"name", " status\t"}, {"site", " https://api.example.com/v1 "}, {"secret", "  key-123 \n"}, {"header", " X-API-Key "}}), {});
    EXPECT_EQ(keyed.connector.provider, QStringLiteral("http"));
    EXPECT_EQ(keyed.connector.name, QStringLiteral("status"));
    // Comparing the whole map also proves that neither the key nor the name is stored among the
    // settings; the key travels separately in the draft's secret.
    EXPECT_EQ(keyed.connector.settings, (QMap<QString, QString>{{QStringLiteral("site"), QStringLiteral("https://api.example.com/v1")},
                                                               {QStringLiteral("header"), QStringLiteral("X-API-Key")}}));
    EXPECT_FALSE(keyed.connector.isDefault);
    EXPECT_EQ(keyed.connector.expires, std::nullopt);
    EXPECT_EQ(keyed.secret, QStringLiteral("key-123"));

    // The password of a user name goes the same way as a key: into the secret, with only the
    // trimmed name in the settings.
    const ConnectorDraft basic = WebConnectorSettings::draft(
        QStringLiteral("http"), form({{"site", "https://api.example.com"}, {"secret", "pw"}, {"username", " ada "}}), {});
    EXPECT_EQ(basic.connector.settings.value(QStringLiteral("username")), QStringLiteral("ada"));
    EXPECT_EQ(basic.secret, QStringLiteral("pw"));

    const ConnectorDraft siteOnly = WebConnectorSettings::draft(QStringLiteral("http"), form({{"site", "https://api.example.com"}}), {});
    // Fields left out of the form must leave no empty entries behind; the site is the one setting.
    EXPECT_EQ(siteOnly.connector.settings.size(), 1);
    EXPECT_EQ(siteOnly.secret, std::nullopt);

    // A key of blanks counts as no key. Otherwise this form would be refused for having a key
    // without a site.
    const ConnectorDraft bare = WebConnectorSettings::draft(QStringLiteral("http"), form({{"secret", "  "}}), {});
    EXPECT_TRUE(bare.connector.settings.isEmpty());
    EXPECT_EQ(bare.secret, std::nullopt);
}

TEST(WebConnectorSettingsTest, SuggestsANameFromTheSite)
{
    struct Case {
        std::optional<QString> site;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("https://www.status.example.com"), QStringLiteral("status-example")},
        {QStringLiteral("https://api.github.com/"), QStringLiteral("api-github")},
        {QStringLiteral("https://my_site.example.org"), QStringLiteral("mysite-example")},
        {QStringLiteral("https://www.dev.io"), QStringLiteral("web")},
        {QStringLiteral("https://127.0.0.1:8443"), QStringLiteral("web")},
        {QStringLiteral("http://[::1]:8080"), QStringLiteral("web")},
        {QStringLiteral("https://9gag.com"), QStringLiteral("web")},
        {QStringLiteral("http://example.com"), QStringLiteral("web")},
        {QStringLiteral("   "), QStringLiteral("web")},
        {std::nullopt, QStringLiteral("web")},
    };
    // The fallback is the caller's to choose; "web" is passed here, so rows expecting "web" are
    // those where the site gives no usable name.
    for (const Case &c : cases)
        EXPECT_EQ(WebConnectorSettings::suggestedName(c.site, QStringLiteral("web")), c.expected)
            << c.site.value_or(QStringLiteral("<none>")).toStdString();
}

} // namespace
