// The bottom of the Langfuse connector against Langfuse Cloud's EU and US
// hosts and a self-hosted instance on port 8443 under /langfuse, all on
// loopback: where a project lives, links into it, every failed reply's
// sentence, and the project lookup with the key pair as Basic credentials.

#include "Services/Langfuse/LangfuseClient.h"
#include "TelemetryFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TelemetryTest::problem;

namespace {

// The secret doubles as a marker: the 400 reply below echoes it, and the expected sentence shows
// <redacted> in its place. Both values also make up the Basic header that is checked at the end.
const QString langfusePublic = u"pk-lf-1234"_s;
const QString langfuseSecret = u"sk-lf-SECRET5678"_s;

// Compares the fully encoded form, the text that goes on the wire. An input that from() refuses
// throws through this helper, so the refusals below call from() directly.
QString langfuseBase(const QString &region, const QString &address)
{
    return LangfusePlace::from(region, address).base.toString(QUrl::FullyEncoded);
}

TEST(LangfusePlace, ReadsRegionsAndSelfHostedAddresses)
{
    EXPECT_EQ(langfuseBase({}, {}), u"https://cloud.langfuse.com"_s);
    // The region is trimmed and matched without regard to case, so " US " picks the US host. With
    // region and address both empty, the place is the EU cloud.
    EXPECT_EQ(langfuseBase(u" US "_s, {}), u"https://us.cloud.langfuse.com"_s);
    EXPECT_EQ(LangfusePlace::from(u"eu"_s, {}), LangfusePlace::from({}, {}));
    EXPECT_EQ(LangfuseRegions::title(LangfuseRegion::jp), u"Japan (jp.cloud.langfuse.com)"_s);
    EXPECT_EQ(LangfusePlace::from(u"hipaa"_s, {}).region(), LangfuseRegion::hipaa);
    // The address wins over the region, which is then not even read.
    EXPECT_EQ(langfuseBase(u"mars"_s, u"lf.corp.test/langfuse/project/abc/traces"_s), u"https://lf.corp.test/langfuse"_s);
    // The host is lowercased and the trailing slash dropped, but a port that was given is kept in
    // both base and host().
    const LangfusePlace caps = LangfusePlace::from({}, u"https://LF.Corp.Test:3000/"_s);
    EXPECT_EQ(caps.base.toString(QUrl::FullyEncoded), u"https://lf.corp.test:3000"_s);
    EXPECT_EQ(caps.host(), u"lf.corp.test:3000"_s);
    // A bare cloud host given as an address is recognized as its region. The same host with a path
    // of its own, /lf, counts as no region at all.
    EXPECT_EQ(LangfusePlace::from({}, u"https://cloud.langfuse.com/"_s).region(), LangfuseRegion::eu);
    EXPECT_EQ(LangfusePlace::from({}, u"https://cloud.langfuse.com/lf"_s).region(), std::nullopt);
    // A pasted API path is cut back to the instance's root. Plain http passes here because the
    // host is loopback, by name or by number.
    EXPECT_EQ(langfuseBase({}, u"http://localhost:3000/api/public"_s), u"http://localhost:3000"_s);
    EXPECT_EQ(langfuseBase({}, u"http://127.0.0.1"_s), u"http://127.0.0.1"_s);
    const QString clear = u"Use an https:// address: the keys must not travel in clear."_s;
    for (const QString &address : {u"http://lf.corp.test"_s, u"ftp://lf.corp.test"_s, u"http://localhost@evil.test"_s,
                                   u"http://127.0.0.1.evil.test"_s, u"https://user:pw@lf.corp.test"_s})
        EXPECT_EQ(problem([&] { LangfusePlace::from({}, address); }), clear) << address.toStdString();
    EXPECT_EQ(problem([&] { LangfusePlace::from(u"mars"_s, {}); }),
              u"Pick the Langfuse Cloud region your project lives in, or give your own Langfuse's address."_s);
    EXPECT_EQ(problem([&] { LangfusePlace::from({}, u"https://"_s); }),
              u"https:// is not an address, like https://langfuse.example.com."_s);

    // Ids are encoded as single path segments: t/1 becomes t%2F1, so its slash cannot add a level
    // to the path, and the space in the observation becomes %20.
    const LangfusePlace folder = LangfusePlace::from({}, u"https://lf.corp.test/langfuse"_s);
    EXPECT_EQ(folder.trace(u"t/1"_s, u"p1"_s, u"o 1"_s), u"https://lf.corp.test/langfuse/project/p1/traces/t%2F1?observation=o%201"_s);
    // A trace link needs the project's id; without one there is no link rather than a partial one.
    EXPECT_EQ(folder.trace(u"t1"_s, std::nullopt, u"o1"_s), std::nullopt);
    // A ".." segment would climb out of the project when the URL is resolved, and an empty one
    // would leave a hole in the path, so both give no link.
    EXPECT_EQ(folder.page({u"project"_s, u".."_s}), std::nullopt);
    EXPECT_EQ(folder.page({u"project"_s, QString()}), std::nullopt);
}

TEST(LangfuseError, ReadsTheServicesMessage)
{
    const auto read = [](const char *body) { return LangfuseError::message(QByteArrayView(body)); };
    // The top message and the entries under error join with a colon, the entries among themselves
    // with a semicolon. Blank entries and ones whose message is not text drop out, and with none
    // left the colon goes too: "M", not "M: ".
    EXPECT_EQ(read(R"({"message":"M","error":[{"message":"R"},{"message":"  "}]})"), u"M: R"_s);
    EXPECT_EQ(read(R"({"error":[{"message":"A"},{"message":"B"}]})"), u"A; B"_s);
    EXPECT_EQ(read(R"({"message":"M","error":[{"message":3}]})"), u"M"_s);
    EXPECT_EQ(read("not json"), std::nullopt);
    EXPECT_EQ(LangfuseError::noConnector(u"prod"_s, {}).message(), u"No Langfuse connector named \"prod\". Available: none."_s);
}

TEST(LangfuseClient, EveryFailedReplyHasItsSentence)
{
    TelemetryTest::Fixture fixture(QStringList{u"cloud.langfuse.com"_s, u"us.cloud.langfuse.com"_s, u"lf.corp.test"_s});
    // One canned reply and what project() must make of it: the exact sentence, and whether the
    // error counts as throttling.
    struct Case {
        int status;
        std::string body;
        httplib::Headers headers;
        std::string type;
        QString message;
        bool throttle = false;
    };
    const std::string secret = langfuseSecret.toStdString();
    const QString refused = u"Langfuse (lf.corp.test:8443) refused the keys. Check both were copied whole from the same "
                            u"pair, were not deleted, and that the region is the one your project lives in: keys work "
                            u"only there."_s;
    // The rows are served from top to bottom. Of the two 403 replies, the one with
    // X-RateLimit-Remaining at 0 is a rate limit and carries its Retry-After of 9; the other is a
    // permission problem that quotes the service's message.
    const std::vector<Case> cases{
        {400, R"({"message":"Invalid request","error":[{"message":"bad key )" + secret + R"("}]})", {}, "application/json",
         u"Langfuse refused the request: Invalid request: bad key <redacted>"_s},
        {422, "{}", {}, "application/json", u"Langfuse refused the request: the request is not valid"_s},
        {401, R"({"message":"Invalid credentials"})", {}, "application/json", refused},
        {403, R"({"error":"authentication_failed","message":"Access denied"})", {}, "application/json",
         u"Not allowed: Access denied. Use a project's keys (Project Settings \u203A API Keys)."_s},
        {403, "", {{"X-RateLimit-Remaining", "0"}, {"Retry-After", "9"}}, "application/json",
         HTTPFetchError::rateLimited(u"9"_s).message(), true},
        {404, "Not Found", {}, "text/plain", u"The keys' project was not found on this Langfuse."_s},
        {429, "{}", {{"Retry-After", "30"}}, "application/json", HTTPFetchError::rateLimited(u"30"_s).message(), true},
        {500, "oops", {}, "text/plain", HTTPFetchError::status(500).message()},
        {200, "<html>sign in</html>", {}, "text/html; charset=utf-8",
         u"The address answered with a web page, not Langfuse's API. Check it is your Langfuse's address."_s},
        {302, "", {{"Location", "https://evil.test/api/public/projects"}}, "text/plain", HTTPFetchError::status(302).message()},
        {200, "{not json", {}, "application/json", HTTPFetchError::unreadable(u"Langfuse's answer is not JSON"_s).message()},
        {200, R"({"data":[]})", {}, "application/json",
         u"These keys reach no project. Use a project's keys (Project Settings \u203A API Keys), not an organization's."_s},
        {200, R"({"data":[{"name":"x"}]})", {}, "application/json",
         HTTPFetchError::unreadable(u"Langfuse's answer has no data.[0].id"_s).message()},
    };
    // Each request takes the next row, so one project() call must send exactly one request, with
    // no retry and no followed redirect, or every later row would be matched with the wrong
    // sentence. The 13 rows and the eu and us calls make the 15 targets counted at the end.
    size_t next = 0;
    fixture.on("GET", "lf.corp.test", "/langfuse/api/public/projects", [&](const httplib::Request &, httplib::Response &res) {
        const Case &c = cases[next++];
        res.status = c.status;
        for (const auto &[name, value] : c.headers)
            res.set_header(name.c_str(), value);
        res.set_content(c.body, c.type);
    });
    fixture.get("cloud.langfuse.com", "/api/public/projects",
                R"({"data":[{"id":"p1","name":"Chatbot","organization":{"name":"Acme"}}]})");
    fixture.get("us.cloud.langfuse.com", "/api/public/projects", R"({"message":"Invalid credentials"})", 401);
    fixture.start();
    // The extra entry sends connections for lf.corp.test:8443 to the loopback server's port, so
    // the client keeps 8443 in its URLs and sentences. The port is read after start().
    HTTPRouting routing = fixture.service.routing();
    routing.connectTo.append(u"lf.corp.test:8443:127.0.0.1:"_s + QString::number(fixture.service.server().port()));
    const auto http = std::make_shared<URLSessionFetcher>(10, routing);

    // The address is a pasted project page. Its /project/x must be dropped, or the requests would
    // miss the handler under /langfuse/api/public/projects.
    const LangfuseClient corp(LangfusePlace::from({}, u"https://lf.corp.test:8443/langfuse/project/x"_s), langfusePublic,
                              langfuseSecret, http);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            corp.project();
            // Reached only if project() returns, which is wrong for every row, the ones with
            // status 200 included. It records the failure and lets the loop go on.
            ADD_FAILURE();
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message().toStdString(), cases[i].message.toStdString());
            EXPECT_EQ(error.isThrottle(), cases[i].throttle);
        }
    }
    const LangfuseClient eu(LangfusePlace::from({}, {}), langfusePublic, langfuseSecret, http);
    const LangfuseProject project = eu.project();
    EXPECT_EQ(project.id, u"p1"_s);
    EXPECT_EQ(project.organization, u"Acme"_s);
    const LangfuseClient us(LangfusePlace::from(u"us"_s, {}), langfusePublic, langfuseSecret, http);
    EXPECT_EQ(problem([&] { us.project(); }),
              u"Langfuse (us.cloud.langfuse.com) refused the keys. Check both were copied whole from the same pair, "
              u"were not deleted, and that the region is the one your project lives in: keys work only there."_s);
    // The description names the host and neither key, so it can be logged without them.
    EXPECT_EQ(eu.description(), u"LangfuseClient(cloud.langfuse.com)"_s);
    // Basic credentials are the Base64 of "public:secret". Each recorded request is held to this,
    // whichever host and place it was meant for.
    const std::string basic = "Basic " + (langfusePublic + u':' + langfuseSecret).toUtf8().toBase64().toStdString();
    for (const auto &request : fixture.service.server().requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), basic);
    }
    EXPECT_EQ(fixture.service.server().requests().front().path, "/langfuse/api/public/projects");
    // Nothing was sent to the address the 302 named.
    EXPECT_EQ(fixture.targets().size(), cases.size() + 2);
}

} // namespace
