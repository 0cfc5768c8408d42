// The Atlassian site check, credential and error-answer reading shared by
// Jira and Confluence, as tables; and the client against Atlassian sites on
// loopback: headers, the anonymous fallback, redacted reasons.

#include "JiraFixture.h"
#include "Services/Atlassian/AtlassianCloudForm.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(AtlassianSite, ChecksTypedSites)
{
    const QString notAddress = u"Enter the site as an address, e.g. https://your-team.atlassian.net."_s;
    const QString https = u"Use the site's https:// address: the token is never sent unencrypted."_s;
    const QString page = u"Enter the site's address, not a page's: e.g. https://jira.example.com/jira."_s;
    // An expected text that starts with "!" is an error sentence; the others are the address to
    // keep. A Cloud host loses its path and query, so /browse/OPS-1?x=1 is dropped. A self-hosted
    // site keeps its path as typed, with the host in lower case and the trailing slash cut:
    // Jira.Acme.test/Jira/ becomes jira.acme.test/Jira. There a page's path is an error, in either
    // case of letters.
    const QList<std::pair<QString, QString>> cases{
        {u"  acme.atlassian.net "_s, u"https://acme.atlassian.net"_s},
        {u"https://ACME.atlassian.net/browse/OPS-1?x=1"_s, u"https://acme.atlassian.net"_s},
        {u"https://acme.jira.com:8443/wiki/"_s, u"https://acme.jira.com:8443"_s},
        {u"https://Jira.Acme.test/Jira/?q=1#top"_s, u"https://jira.acme.test/Jira"_s},
        {u"jira.acme.test:8080/a/b/"_s, u"https://jira.acme.test:8080/a/b"_s},
        {u""_s, u"!Enter your Jira site's address."_s},
        {u" \n"_s, u"!Enter your Jira site's address."_s},
        {u"http://jira.acme.test"_s, u"!"_s + https},
        {u"ftp://jira.acme.test"_s, u"!"_s + https},
        {u"https://ann@jira.acme.test"_s, u"!Leave the user name out of the site's address."_s},
        {u"https://ann:pw@acme.atlassian.net"_s, u"!Leave the user name out of the site's address."_s},
        {u"https://jira.acme.test/jira/BROWSE/OPS-1"_s, u"!"_s + page},
        {u"https://jira.acme.test/rest/api/2"_s, u"!"_s + page},
        {u"https://jira.acme.test/secure/Dashboard.jspa"_s, u"!"_s + page},
        {u"https://"_s, u"!"_s + notAddress},
        {u"https:// bad host"_s, u"!"_s + notAddress},
    };
    for (const auto &[typed, expected] : cases) {
        const auto checked = AtlassianSite::address<JiraError>(typed);
        if (expected.startsWith(u'!')) {
            const auto *error = std::get_if<JiraError>(&checked);
            // get_if gives null when the other alternative is held, so the assertion must stop the
            // test before the pointer is used.
            ASSERT_NE(error, nullptr) << typed.toStdString();
            EXPECT_EQ(error->message(), expected.mid(1)) << typed.toStdString();
        } else {
            const auto *site = std::get_if<QUrl>(&checked);
            ASSERT_NE(site, nullptr) << typed.toStdString();
            // Compared as encoded text, so a changed port, path case or trailing slash shows up in
            // the failure message.
            EXPECT_EQ(QString::fromUtf8(site->toEncoded()), expected) << typed.toStdString();
        }
    }
}

TEST(AtlassianSite, TellsCloudHostsByTheirWholeDomain)
{
    // The domain has to match at a dot or be the whole host, without regard to case. A plain
    // suffix test would let evilatlassian.net and myjira.com through, and a plain search would
    // accept atlassian.net.evil.test.
    EXPECT_TRUE(AtlassianSite::isCloudHost(u"acme.atlassian.net"_s));
    EXPECT_TRUE(AtlassianSite::isCloudHost(u"ACME.Jira.com"_s));
    EXPECT_TRUE(AtlassianSite::isCloudHost(u"atlassian.net"_s));
    EXPECT_FALSE(AtlassianSite::isCloudHost(u"evilatlassian.net"_s));
    EXPECT_FALSE(AtlassianSite::isCloudHost(u"atlassian.net.evil.test"_s));
    EXPECT_FALSE(AtlassianSite::isCloudHost(u"myjira.com"_s));
    // A look-alike keeps its path rules: it is a self-hosted address.
    const auto lookalike = AtlassianSite::address<JiraError>(u"https://evilatlassian.net/browse/X-1"_s);
    // On a real Cloud host the same /browse path is cut off and accepted, so getting an error here
    // shows that the host was not taken for one.
    EXPECT_TRUE(std::holds_alternative<JiraError>(lookalike));
}

TEST(AtlassianSite, SuggestsNames)
{
    // A Cloud site gives its first label. Other hosts lose a leading www and their last label and
    // are joined with dashes: jira.acme.test gives jira-acme. A single label stays whole.
    // Underscores turn into dashes and the one in front goes, so _x_.acme.com ends as x--acme.
    const QList<std::pair<QString, QString>> cases{
        {u"https://acme-team.atlassian.net"_s, u"acme-team"_s}, {u"jira.acme.test/jira"_s, u"jira-acme"_s},
        {u"www.acme.com"_s, u"acme"_s},      {u"buildbox"_s, u"buildbox"_s},
        {u""_s, u""_s},                       {u"https://"_s, u""_s},
        {u"_x_.acme.com"_s, u"x--acme"_s},
    };
    for (const auto &[typed, name] : cases)
        EXPECT_EQ(AtlassianSite::suggestedName(typed), name) << typed.toStdString();
}

TEST(AtlassianCredential, BuildsBasicAndBearerWithTheirSecrets)
{
    const auto cloud = AtlassianCredential::cloud(u"ann@acme.test"_s, u"tok"_s);
    EXPECT_EQ(cloud.authorization.secret, u"Basic YW4uQOXuyNNpgCRylMf4c0v="_s);
    // The token and the Base64 text of email:token are both listed as secrets, because an answer
    // may quote either form and both have to be redacted. A bearer token travels as it is, so one
    // entry is enough for Data Center.
    ASSERT_EQ(cloud.secrets.size(), 2);
    EXPECT_EQ(cloud.secrets[0].secret, u"tok"_s);
    EXPECT_EQ(cloud.secrets[1].secret, u"YW4uQOXuyNNpgCRylMf4c0v="_s);
    const auto server = AtlassianCredential::dataCenter(u"pat"_s);
    EXPECT_EQ(server.authorization.secret, u"Bearer pat"_s);
    EXPECT_EQ(server.secrets.size(), 1);
}

TEST(AtlassianReplies, ReadsEveryShapeOfReason)
{
    // errorMessages come first, then the errors object in key order, hence "ay" before "bee". In a
    // list of errors a blank detail gives way to the title. Repeats are dropped, a leading Java
    // class name is cut off, and a message left blank by that is skipped. Values that are not
    // text, or a body that is not JSON, give no reasons and no failure.
    const QList<std::pair<QByteArray, QStringList>> cases{
        {R"({"errorMessages":["one"],"errors":{"b":"bee","a":"ay"}})", {u"one"_s, u"ay"_s, u"bee"_s}},
        {R"({"errors":[{"title":"T","detail":" "},{"detail":"D"},{}]})", {u"T"_s, u"D"_s}},
        {R"({"data":{"errors":[{"message":{"translation":"Tr"}},{"message":{}}]}})", {u"Tr"_s}},
        {R"({"errorMessages":["dup"],"message":"dup"})", {u"dup"_s}},
        {R"({"message":"com.atlassian.jira.Foo: It broke \n"})", {u"It broke"_s}},
        {R"({"message":"com.atlassian.X:  "})", {}},
        {R"({"errorMessages":[1],"errors":{"a":2}})", {}},
        {R"(not json)", {}},
    };
    for (const auto &[body, reasons] : cases)
        EXPECT_EQ(AtlassianReplies::reasons(body), reasons) << body.toStdString();
    // The status stays 200 in all four replies: the fallback to anonymous looks like success, so
    // the headers alone must give it away. The user name is compared without regard to case.
    const auto reply = [](HTTPHeaders headers) { return HTTPReply{200, std::move(headers), "{}"}; };
    EXPECT_TRUE(AtlassianReplies::fellBackToAnonymous(reply({{u"X-Seraph-LoginReason"_s, u"authentication_denied"_s}})));
    EXPECT_TRUE(AtlassianReplies::fellBackToAnonymous(reply({{u"X-AUSERNAME"_s, u"AnonYmous"_s}})));
    EXPECT_FALSE(AtlassianReplies::fellBackToAnonymous(reply({{u"X-AUSERNAME"_s, u"ann"_s}})));
    EXPECT_FALSE(AtlassianReplies::fellBackToAnonymous(reply({})));
}

// The smallest record the client can decode, with the one field the test reads back.
struct JiraServerInfoProbe : Wire::Record<JiraServerInfoProbe> {
    std::optional<QString> version;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"version", &JiraServerInfoProbe::version)); }
};

TEST(AtlassianClient, SendsTheCredentialUnderTheContextPathAndReadsFailures)
{
    JiraTest::Fixture jira;
    // Routes are told apart by path and not by host, so the /jira prefix is what shows that the
    // client kept the site's context path.
    jira.answer("/jira/rest/api/2/serverInfo", R"({"version":"9.12.0"})", 200, {{"X-AUSERNAME", "anonymous"}});
    jira.answer("/rest/api/2/myself", "{}", 200, {{"X-AUSERNAME", "anonymous"}});
    // Quotes the token back both raw and in its Base64 form, the two texts that must not reach a
    // message.
    jira.answer("/rest/api/2/refused",
                "{\"errorMessages\":[\"bad " + JiraTest::token.toStdString() + " and "
                    + AtlassianCredential::cloud(JiraTest::email, JiraTest::token).secrets[1].secret.toStdString() + "\"]}",
                400);
    jira.answer("/rest/api/2/limited", "{}", 403, {{"X-RateLimit-Remaining", "0"}, {"Retry-After", "7"}});
    jira.answer("/rest/api/2/html", "<html></html>", 200, {}, "text/html");
    jira.answer("/rest/api/2/empty", "", 204);
    jira.start();

    // Nobody signed in is expected of a request without credentials.
    AtlassianClient<JiraError> anonymous(QUrl(u"https://jira.acme.test/jira"_s), std::nullopt, jira.fetcher());
    EXPECT_EQ(anonymous.get<JiraServerInfoProbe>(u"rest/api/2/serverInfo"_s).version, u"9.12.0"_s);
    EXPECT_FALSE(jira.service.server().requests().back().has("Authorization"));

    // Gives the message of whatever the Cloud client throws. Without an error it gives an empty
    // text, so an unexpected success fails the comparison instead of passing unnoticed.
    const auto sentence = [&](const QString &path) {
        try {
            jira.cloud().get<JiraServerInfoProbe>(path);
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return QString();
    };
    // The status is 200, but a request that carried a credential was answered as anonymous, which
    // counts as a refused sign-in. The same header was accepted above from the client that had no
    // credential.
    EXPECT_EQ(sentence(u"rest/api/2/myself"_s), HTTPFetchError::unauthorized().message());
    // Looks at the latest request, so it has to come before the next call of sentence().
    EXPECT_EQ(jira.service.server().requests().back().header("Authorization"),
              AtlassianCredential::cloud(JiraTest::email, JiraTest::token).authorization.secret.toStdString());
    EXPECT_EQ(sentence(u"rest/api/2/refused"_s), u"Jira refused the query: bad <redacted> and <redacted>"_s);
    // A 403 with no requests remaining is reported as a rate limit and not as a lack of
    // permission; the 7 comes from Retry-After.
    EXPECT_EQ(sentence(u"rest/api/2/limited"_s), HTTPFetchError::rateLimited(u"7"_s).message());
    EXPECT_EQ(sentence(u"rest/api/2/html"_s), HTTPFetchError::unreadable(u"Jira's answer is not JSON"_s).message());
    EXPECT_EQ(sentence(u"rest/api/2/empty"_s), HTTPFetchError::unreadable(u"Jira's answer is not JSON"_s).message());
    // An unescaped & would end the jql parameter and a raw + may be read as a space, so both have
    // to be encoded.
    EXPECT_EQ(jira.dataCenter().url(u"rest/api/2/search"_s, {{u"jql"_s, u"a = \"b&c\" + d"_s}}).toString(QUrl::FullyEncoded),
              u"https://jira.acme.test/jira/rest/api/2/search?jql=a%20%3D%20%22b%26c%22%20%2B%20d"_s);
}

TEST(AtlassianCloudForm, ReadsTypedOrReusedCredentials)
{
    QTemporaryDir home;
    const auto secrets = std::make_shared<MemorySecretStore>();
    const LocalConnectorStore store(home.filePath(u"connectors.json"_s), secrets);
    EXPECT_FALSE(AtlassianCloudForms::reuseField(store, u"h"_s));
    StoredConnector cloud;
    cloud.provider = u"jira"_s;
    cloud.name = u"work"_s;
    cloud.settings = {{u"site"_s, u"https://acme.atlassian.net"_s}, {u"deployment"_s, u"cloud"_s},
                      {u"email"_s, u"ann@acme.test"_s}};
    store.add(cloud, u"saved-token"_s);
    StoredConnector broken = cloud;
    broken.name = u"old"_s;
    broken.settings.insert(u"site"_s, u"http://acme.atlassian.net"_s);
    store.add(broken, u"t"_s);
    StoredConnector server = cloud;
    server.name = u"dc"_s;
    server.settings.insert(u"deployment"_s, u"datacenter"_s);
    store.add(server, u"t"_s);

    const auto field = AtlassianCloudForms::reuseField(store, u"h"_s);
    ASSERT_TRUE(field);
    // Three connectors are saved, but that does not make three choices: "old" and "dc" are the two
    // that read() refuses below.
    EXPECT_EQ(field->kind.choices.size(), 2);
    EXPECT_EQ(field->kind.choices.first().detail, u"acme.atlassian.net"_s);
    // The suggestion comes from the reused connector's site, not from its name "work".
    EXPECT_EQ(AtlassianCloudForms::suggestedName({{u"reuse"_s, u"work"_s}}, store), u"acme"_s);

    using Form = AtlassianCloudForm<JiraError>;
    const auto sentence = [&](const FormValues &values) {
        // read() returns either a form or an error; an empty text from this helper means that the
        // values were accepted.
        const auto read = Form::read(values, store, {});
        const auto *error = std::get_if<JiraError>(&read);
        return error ? error->message() : QString();
    };
    const auto reused = Form::read({{u"name"_s, u"wiki"_s}, {u"reuse"_s, u"work"_s}}, store, {});
    ASSERT_TRUE(std::holds_alternative<Form>(reused));
    EXPECT_EQ(std::get<Form>(reused).email, u"ann@acme.test"_s);
    // No token was typed, so it is fetched from the store under the reused connector.
    EXPECT_EQ(std::get<Form>(reused).token(store), u"saved-token"_s);
    EXPECT_EQ(sentence({{u"name"_s, u"wiki"_s}, {u"reuse"_s, u"old"_s}}), u"No Jira Cloud connector is named old."_s);
    // The typed fields are complete, yet they do not stand in for a reused connector that is not
    // Cloud.
    EXPECT_EQ(sentence({{u"name"_s, u"wiki"_s}, {u"reuse"_s, u"dc"_s}, {u"site"_s, u"acme.atlassian.net"_s},
                        {u"email"_s, u"a@b"_s}, {u"token"_s, u"t"_s}}),
              u"No Jira Cloud connector is named dc."_s);
    // A blank reuse counts as none, so the typed fields are read. They are checked in the order
    // site, email, token, and the next two cases get one step further each.
    EXPECT_EQ(sentence({{u"name"_s, u"wiki"_s}, {u"reuse"_s, u"  "_s}, {u"site"_s, u"evilatlassian.net"_s}}),
              u"Quenlark connects to Jira Cloud: enter your site's address, like https://your-team.atlassian.net."_s);
    EXPECT_EQ(sentence({{u"name"_s, u"wiki"_s}, {u"site"_s, u"acme.atlassian.net"_s}, {u"email"_s, u" a b@c "_s}}),
              u"Enter the email address the token belongs to."_s);
    EXPECT_EQ(sentence({{u"name"_s, u"wiki"_s}, {u"site"_s, u"acme.atlassian.net"_s}, {u"email"_s, u" a@c "_s}}),
              u"Paste the API token."_s);
    // The store has no secret store behind it: typed credentials must work without a lookup.
    const auto typed = Form::read({{u"name"_s, u"wiki"_s}, {u"site"_s, u"acme.atlassian.net/wiki"_s},
                                   {u"email"_s, u" a@c "_s}, {u"token"_s, u" tok\n"_s}},
                                  LocalConnectorStore(QString(), nullptr), {});
    ASSERT_TRUE(std::holds_alternative<Form>(typed));
    EXPECT_EQ(std::get<Form>(typed).token(LocalConnectorStore(QString(), nullptr)), u"tok"_s);
    EXPECT_EQ(std::get<Form>(typed).site, QUrl(u"https://acme.atlassian.net"_s));
}

} // namespace
