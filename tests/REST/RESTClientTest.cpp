// The REST client's record, addresses and failure check, without a network:
// a fetcher that answers from a table and counts what it was asked.

#include "AcmeService.h"

#include <QtCore/QDebug>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Answers both verbs with the same canned `reply`, status 200 and body `{}` unless a test replaces
// it, and records the address and headers it was given. A test that passes its own shared pointer
// to `acme` keeps a handle on the fetcher the client uses, so it can read `asked` and `sent`
// afterwards and tell a refused request, which leaves no entry, from one that went out. The body
// of a post is not recorded.
struct TableFetcher final : HTTPFetching {
    HTTPReply reply{200, {}, "{}"};
    // Grows in step with `sent`: index i in both lists belongs to the same request.
    mutable QList<QUrl> asked;
    mutable QList<HTTPHeaders> sent;
    HTTPReply get(const QUrl &url, const HTTPHeaders &headers) override
    {
        asked.append(url);
        sent.append(headers);
        return reply;
    }
    HTTPReply post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &) override
    {
        asked.append(url);
        sent.append(headers);
        return reply;
    }
};

// The default fetcher is built anew at each call, so clients made without one share no records.
// Tests that count requests have to pass their own.
AcmeClient acme(const QString &base, HTTPHeaders headers = {}, QStringList secrets = {},
                std::shared_ptr<HTTPFetching> http = std::make_shared<TableFetcher>())
{
    return AcmeClient(QUrl(base), std::move(headers), secrets, std::move(http));
}

// Header names are told apart by exact spelling. A caller's `Accept` takes the place of the
// default, while `accept` is a separate entry beside it.
TEST(RESTClient, AddsTheTwoDefaultHeadersUnlessSpelledExactlyAndDropsEmptySecrets)
{
    EXPECT_EQ(acme(u"https://api.acme.test"_s).headers(),
              (HTTPHeaders{{u"Accept"_s, u"application/json"_s}, {u"User-Agent"_s, u"Quenlark"_s}}));
    const AcmeClient own = acme(u"https://api.acme.test"_s, {{u"Accept"_s, u"text/csv"_s}, {u"accept"_s, u"x"_s}});
    EXPECT_EQ(own.headers().value(u"Accept"_s), u"text/csv"_s);
    EXPECT_EQ(own.headers().value(u"accept"_s), u"x"_s);
    // Three entries: the caller's two spellings plus the default `User-Agent`.
    EXPECT_EQ(own.headers().size(), 3);

    // Of the four secrets the two null strings go and both copies of `k` stay, in order: empties
    // are dropped, duplicates are not merged.
    const AcmeClient secrets = acme(u"https://api.acme.test"_s, {}, {QString(), u"k"_s, QString(), u"k"_s});
    EXPECT_EQ(secrets.secrets(), (QList<AccessToken>{AccessToken(u"k"_s), AccessToken(u"k"_s)}));
}

TEST(RESTClient, PrintsAsItsServiceAndBaseAlone)
{
    // The secret sits in a header and in the secrets list, so printing either of them would show
    // up in the last check.
    const AcmeClient client = acme(u"https://api.acme.test/v2/"_s, {{u"Authorization"_s, u"Bearer s3cret"_s}},
                                   {u"s3cret"_s});
    EXPECT_EQ(client.description(), u"Acme API (https://api.acme.test/v2/)"_s);
    QString printed;
    // The temporary QDebug ends with this statement, so its text is complete in `printed` before
    // it is read. Trimming ignores any space QDebug puts after an item.
    QDebug(&printed) << client;
    EXPECT_EQ(printed.trimmed(), u"Acme API (https://api.acme.test/v2/)"_s);
    EXPECT_FALSE(printed.contains(u"s3cret"_s));
}

// Each component is percent-encoded on its own before it is joined to the base, so a slash inside
// one cannot add a path level. Slashes at the end of the base do not double up, and an empty
// component list gives the base with one closing slash.
TEST(RESTClient, BuildsAddressesUnderTheBaseOneComponentAtATime)
{
    struct Case {
        QString base;
        QStringList components;
        QList<URLEncoding::QueryItem> query;
        QString expected;
    };
    // `a/b` stays a single step as `a%2Fb`, and `50%` becomes `50%25`. Three dots pass, since they
    // have no special meaning in a path. Query values are encoded more strictly than path
    // components: `@` stays as it is in a path but becomes `%40` in a query. Repeated names are
    // kept in order, and a parameter without a value is still written with its equals sign, as
    // `flag=`.
    const QList<Case> cases{
        {u"https://api.acme.test"_s, {u"a"_s, u"b"_s}, {}, u"https://api.acme.test/a/b"_s},
        {u"https://api.acme.test//"_s, {u"a"_s}, {}, u"https://api.acme.test/a"_s},
        {u"https://api.acme.test/v2/"_s, {u"a"_s}, {}, u"https://api.acme.test/v2/a"_s},
        {u"https://api.acme.test/v2"_s, {}, {}, u"https://api.acme.test/v2/"_s},
        {u"https://api.acme.test"_s, {u"a/b"_s}, {}, u"https://api.acme.test/a%2Fb"_s},
        {u"https://api.acme.test"_s, {u"50%"_s}, {}, u"https://api.acme.test/50%25"_s},
        {u"https://api.acme.test"_s, {u"a b?#\u00e9"_s}, {}, u"https://api.acme.test/a%20b%3F%23%C3%A9"_s},
        {u"https://api.acme.test"_s, {u"Az09-._~@x"_s, u"..."_s}, {}, u"https://api.acme.test/Az09-._~@x/..."_s},
        {u"https://api.acme.test"_s,
         {u"s"_s},
         {{u"q"_s, u"a@b c/d"_s}, {u"q"_s, u"2"_s}, {u"flag"_s, std::nullopt}},
         u"https://api.acme.test/s?q=a%40b%20c%2Fd&q=2&flag="_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // The fully encoded form is compared because QUrl's default text form decodes some
        // escapes, such as `%20`, and would hide a difference.
        EXPECT_EQ(acme(c.base).url(c.components, c.query).toString(QUrl::FullyEncoded), c.expected);
    }
    // The text form cuts at "/" and drops empty pieces.
    EXPECT_EQ(acme(u"https://api.acme.test"_s).url(u"//a//b/"_s).toString(), u"https://api.acme.test/a/b"_s);
    // A lone slash yields no pieces, so the query lands on the root path of the base.
    EXPECT_EQ(acme(u"https://api.acme.test"_s).url(u"/"_s, {{u"x"_s, u"1"_s}}).toString(),
              u"https://api.acme.test/?x=1"_s);
}

// Dot segments are resolved away when an address is normalised, so `repos/../admin` would end up
// at `admin`. They are refused while the address is being built, before there is a request to
// send.
TEST(RESTClient, RefusesEmptyDotAndDotDotComponentsWithTheServicesOwnError)
{
    for (const QStringList &components : {QStringList{u"a"_s, QString()}, QStringList{u"."_s}, QStringList{u"a"_s, u".."_s}}) {
        try {
            acme(u"https://api.acme.test"_s).url(components);
            // Records the failure without leaving the function, so the remaining component lists
            // are still tried. `FAIL` would return here.
            ADD_FAILURE() << "accepted " << components.join(u'|').toStdString();
        } catch (const AcmeError &error) {
            EXPECT_EQ(error.message(), u"The request cannot be sent to Acme as written."_s);
        }
    }
    // The text form drops empty pieces but hands `..` on to the same refusal.
    EXPECT_THROW(acme(u"https://api.acme.test"_s).url(u"repos/../admin"_s), AcmeError);
}

// `failure` turns a refused reply into the service's error: it takes `message` from the JSON body,
// replaces secrets with `<redacted>` and trims the ends. The reply's headers are redacted as well,
// since they travel with the error.
TEST(RESTClient, HandsTheHookARedactedTrimmedMessageAndTheRedactedReply)
{
    const QString token = u"tok-123"_s;
    // The secrets list holds just the password, whose plain text does not occur in this Base64
    // form. The client therefore has to recognise the encoded pair too, not only the listed
    // strings.
    const QString basic = QString::fromLatin1(QByteArray("user:pa55").toBase64());
    const AcmeClient client = acme(u"https://api.acme.test"_s,
                                   {{u"Authorization"_s, u"Basic "_s + basic}}, {token, u"pa55"_s});
    struct Case {
        QByteArray body;
        QString said;
    };
    // Trimming takes spaces, newlines and full stops off the ends, so ` .\n. ` leaves nothing and
    // is shown as `-`. It does not take tabs: the JSON escape `\t` is decoded and kept. A null, a
    // number or a body that is not JSON also gives `-`, so an unreadable message does not hide the
    // failure itself.
    const QList<Case> cases{
        {R"({"message":"Token tok-123 is bad."})", u"Token <redacted> is bad"_s},
        {R"({"message":" .\n. "})", u"-"_s},
        {R"({"message":"tab\t"})", u"tab\t"_s},
        {R"({"message":null})", u"-"_s},
        {R"({"message":3})", u"-"_s},
        {"<html>", u"-"_s},
        {R"({"message":"credentials )" + basic.toLatin1() + R"( rejected"})", u"credentials <redacted> rejected"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const HTTPReply reply{400, {{u"X-Echo"_s, u"was tok-123 / "_s + basic}}, c.body};
        const auto error = client.failure(reply, u"thing"_s);
        // Stops here if the variant holds another error, because `std::get` below would throw.
        ASSERT_TRUE(error && std::holds_alternative<AcmeError>(*error));
        const AcmeError &acmeError = std::get<AcmeError>(*error);
        EXPECT_EQ(acmeError.text, c.said);
        EXPECT_EQ(acmeError.about, u"thing"_s);
        EXPECT_EQ(acmeError.headers.value(u"X-Echo"_s), u"was <redacted> / <redacted>"_s);
    }
}

// Status codes from 200 to 299 count as success without a look at the body, so `not json` under
// 204 is no failure.
TEST(RESTClient, PassesSuccessesAndClassifiesFailuresBeforeTheHook)
{
    const AcmeClient client = acme(u"https://api.acme.test"_s);
    EXPECT_FALSE(client.failure(HTTPReply{204, {}, "not json"}, std::nullopt));
    EXPECT_FALSE(client.failure(HTTPReply{299, {}, {}}, std::nullopt));
    // A 403 with no requests remaining is sorted out as a rate limit first. Had it reached the
    // service's hook, the result would be an AcmeError instead.
    const auto limited = client.failure(HTTPReply{403, {{u"X-RateLimit-Remaining"_s, u"0"_s}}, {}}, std::nullopt);
    ASSERT_TRUE(limited && std::holds_alternative<HTTPFetchError>(*limited));
    EXPECT_EQ(std::get<HTTPFetchError>(*limited).kind(), HTTPFetchError::Kind::rateLimited);
}

// Two rules are checked before the fetcher is called: the address must share the base's scheme,
// host and port, and plain HTTP is accepted for loopback hosts alone.
TEST(RESTClient, SendsCredentialsOnlyToItsOwnOriginAndHttpsUnlessLoopback)
{
    auto fetcher = std::make_shared<TableFetcher>();
    const AcmeClient client = acme(u"https://api.acme.test/v1"_s, {{u"Authorization"_s, u"Bearer t"_s}}, {u"t"_s}, fetcher);
    // Each address differs from the base in one part of its origin: host, scheme, then port. The
    // path stays under `/v1`, so it cannot be the reason for the refusal.
    for (const QString &foreign : {u"https://evil.test/v1/x"_s, u"http://api.acme.test/v1/x"_s,
                                   u"https://api.acme.test:8443/v1/x"_s}) {
        try {
            client.get(QUrl(foreign), std::nullopt);
            ADD_FAILURE() << "sent to " << foreign.toStdString();
        } catch (const AcmeError &error) {
            EXPECT_EQ(error.kind, AcmeError::Kind::invalid);
        }
    }
    EXPECT_TRUE(fetcher->asked.isEmpty());
    // 443 is the default port of https, so naming it leaves the origin unchanged. `/other` lies
    // outside `/v1` and is still accepted: the check compares origins, not paths.
    client.get(QUrl(u"https://api.acme.test:443/other"_s), std::nullopt);
    EXPECT_EQ(fetcher->asked.size(), 1);

    // Base and address agree here, so the refusal comes from plain HTTP to a host that is not
    // loopback.
    EXPECT_THROW(acme(u"http://api.acme.test"_s, {}, {}, fetcher).get(QUrl(u"http://api.acme.test/x"_s), std::nullopt),
                 AcmeError);
    acme(u"http://127.0.0.1:9"_s, {}, {}, fetcher).get(QUrl(u"http://127.0.0.1:9/x"_s), std::nullopt);
    // Two requests in total: the one to port 443 and the one to 127.0.0.1. The refused one in
    // between added nothing.
    EXPECT_EQ(fetcher->asked.size(), 2);

    // Plain HTTP reaches loopback addresses in every form, and nothing else.
    for (const QString &base : {u"http://localhost:9"_s, u"http://127.8.9.10:9"_s, u"http://[::1]:9"_s,
                                u"http://[::ffff:127.0.0.1]:9"_s}) {
        // The fetcher is shared by the whole test, so growth by one is checked instead of a fixed
        // total.
        const qsizetype before = fetcher->asked.size();
        acme(base, {}, {}, fetcher).get(QUrl(base + u"/x"_s), std::nullopt);
        EXPECT_EQ(fetcher->asked.size(), before + 1) << base.toStdString();
    }
    for (const QString &base : {u"http://10.0.0.1:9"_s, u"http://128.0.0.1:9"_s, u"http://[::2]:9"_s,
                                u"http://[::ffff:10.0.0.1]:9"_s, u"http://127.0.0.1.example.test:9"_s}) {
        EXPECT_THROW(acme(base, {}, {}, fetcher).get(QUrl(base + u"/x"_s), std::nullopt), AcmeError)
            << base.toStdString();
    }
}

TEST(RESTClient, BuildsEachRequestsHeadersFromTheClientsOwn)
{
    auto fetcher = std::make_shared<TableFetcher>();
    const AcmeClient client = acme(u"https://api.acme.test"_s, {{u"Content-Type"_s, u"text/plain"_s}, {u"X-Key"_s, u"a"_s}},
                                   {}, fetcher);
    // Headers given with a request are laid over the client's own: `X-Key` changes from `a` to
    // `b`, and `x-key` is added as a separate entry.
    client.get(QUrl(u"https://api.acme.test/x"_s), std::nullopt, {{u"X-Key"_s, u"b"_s}, {u"x-key"_s, u"c"_s}});
    client.post(QUrl(u"https://api.acme.test/x"_s), "{}", std::nullopt);
    ASSERT_EQ(fetcher->sent.size(), 2);
    EXPECT_EQ(fetcher->sent[0], (HTTPHeaders{{u"Accept"_s, u"application/json"_s}, {u"Content-Type"_s, u"text/plain"_s},
                                             {u"User-Agent"_s, u"Quenlark"_s}, {u"X-Key"_s, u"b"_s}, {u"x-key"_s, u"c"_s}}));
    // A post sets its own content type over the client's `text/plain`, which the get before it did
    // send.
    EXPECT_EQ(fetcher->sent[1].value(u"Content-Type"_s), u"application/json"_s);
    // Back to `a`: the override given to the earlier get applied to that request alone and did not
    // change the client.
    EXPECT_EQ(fetcher->sent[1].value(u"X-Key"_s), u"a"_s);
}

// The plain `get` and `post` hand back the reply as it came, so an empty body under status 200 is
// fine there. The typed `get` has to decode it, and an empty body is not JSON.
TEST(RESTClient, ReturnsASuccessfulReplyUnreadButFailsToDecodeAnEmptyOne)
{
    auto fetcher = std::make_shared<TableFetcher>();
    fetcher->reply = HTTPReply{200, {}, {}};
    const AcmeClient client = acme(u"https://api.acme.test"_s, {}, {}, fetcher);
    EXPECT_EQ(client.get(QUrl(u"https://api.acme.test/x"_s), std::nullopt).body, QByteArray());
    EXPECT_EQ(client.post(QUrl(u"https://api.acme.test/x"_s), "{}", std::nullopt).status, 200);
    try {
        client.get<AcmeItem>(u"x"_s, {}, std::nullopt);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.detail(), u"Acme's answer is not JSON"_s);
    }
}

} // namespace
