// The bottom of the PostHog connector against PostHog's US and EU web hosts
// on loopback: project addresses (ingestion hosts read as the web host, so
// reaching one would fail here), every failed reply's sentence, and the HogQL
// monitor, whose query travels only inside the JSON body.

#include "Services/PostHog/PostHogMonitors.h"
#include "TelemetryFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TelemetryTest::problem;

namespace {

const QString postHogKey = u"phx_PERSONALKEY123"_s;

TEST(PostHogPlace, ReadsProjectAddresses)
{
    const PostHogPlace us = PostHogPlace::from(u"  us.i.posthog.com/project/12345/insights "_s);
    EXPECT_EQ(us.host.toString(), u"https://us.posthog.com"_s);
    EXPECT_EQ(us.project, u"12345"_s);
    EXPECT_EQ(us, PostHogPlace::from(u"https://us.posthog.com/project/12345"_s));
    EXPECT_EQ(PostHogPlace::from(u"https://app.posthog.com/project/1"_s).host.host(), u"us.posthog.com"_s);
    EXPECT_EQ(PostHogPlace::from(u"eu.i.posthog.com/project/2"_s).host.host(), u"eu.posthog.com"_s);
    const PostHogPlace own = PostHogPlace::from(u"HTTPS://PH.Corp.Test:8443/projects/7/"_s);
    EXPECT_EQ(own.host.toString(), u"https://ph.corp.test:8443"_s);
    EXPECT_EQ(own.detail(), u"ph.corp.test \u00B7 project 7"_s);
    EXPECT_EQ(PostHogPlace::from(u"http://localhost:8000/project/+7"_s).project, u"7"_s);
    EXPECT_EQ(PostHogPlace::from(u"https://x.test/projects/42/dashboard"_s).project, u"42"_s);
    EXPECT_EQ(own.page(u"insights/abc"_s), u"https://ph.corp.test:8443/project/7/insights/abc"_s);
    const QString noProject = u"The address has no project in it. Open your project in PostHog and copy the address: it "
                              u"contains /project/ and a number."_s;
    const QString clear = u"Use an https:// address: the key must not travel in clear."_s;
    const std::vector<std::pair<QString, QString>> refused{
        {QString(), u"Paste the address of your project in PostHog, like https://us.posthog.com/project/12345."_s},
        {u"https://x.test/project/abc/project/5"_s, noProject},
        {u"https://x.test/project/0"_s, noProject},
        {u"https://x.test/project/-3"_s, noProject},
        {u"https://x.test/project"_s, noProject},
        {u"http://x.test/project/1"_s, clear},
        {u"ftp://x.test/project/1"_s, clear},
        {u"http://localhost@evil.test/project/1"_s, clear},
        {u"http://127.0.0.1.evil.test/project/1"_s, clear},
    };
    for (const auto &[text, sentence] : refused)
        EXPECT_EQ(problem([&text = text] { PostHogPlace::from(text); }), sentence) << text.toStdString();
}

TEST(PostHogHogQL, ReadsOnlyQueriesAndMakesEveryRowFitItsColumns)
{
    EXPECT_EQ(PostHogHogQL(u"\n  select event, count() from events group by event \n"_s).sql,
              u"select event, count() from events group by event"_s);
    EXPECT_EQ(problem([&] { PostHogHogQL(u"-- top\n-- events\nWITH x AS (SELECT 1) SELECT * FROM x"_s); }), u"accepted"_s);
    EXPECT_EQ(problem([&] { PostHogHogQL(u"SELECT1"_s); }), u"accepted"_s);
    const QString readOnly = u"HogQL monitors only read: start with SELECT or WITH."_s;
    for (const QString &text : {u"/* c */ SELECT 1"_s, u"(SELECT 1)"_s, u"-- only\n-- comments"_s, u"SELECTED 1"_s,
                                u"DELETE FROM events"_s})
        EXPECT_EQ(problem([&] { PostHogHogQL{text}; }), readOnly) << text.toStdString();
    EXPECT_EQ(problem([&] { PostHogHogQL(u" \n "_s); }), u"Write the HogQL to run: a SELECT on events, persons or sessions."_s);

    const auto value = [](const char *json) { return *JSONValue::parse(QByteArrayView(json)); };
    const ResultSet set = PostHogHogQL::rows(
        {u"1"_s, u"1"_s, u"1_2"_s, u"count()"_s},
        {{value("true"), value("null"), value("\"x\""), value("42")},
         {value("2.5"), value(R"({"b":1,"a":[1,"y"]})")},
         {value("1"), value("2"), value("3"), value("4"), value("5")}},
        true);
    QStringList names;
    for (const ResultColumn &column : set.columns)
        names.append(column.name);
    EXPECT_EQ(names, (QStringList{u"1"_s, u"1_3"_s, u"1_2"_s, u"count()"_s}));
    EXPECT_EQ(set.rows[0], (ResultRow{u"true"_s, std::nullopt, u"x"_s, u"42"_s}));
    EXPECT_EQ(set.rows[1], (ResultRow{u"2.5"_s, uR"({"a":[1,"y"],"b":1})"_s, std::nullopt, std::nullopt}));
    EXPECT_EQ(set.rows[2], (ResultRow{u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
    EXPECT_TRUE(set.isTruncated);
}

TEST(PostHogClient, QueriesAndFailuresOverTheProjectsEndpoint)
{
    TelemetryTest::Fixture fixture(QStringList{u"us.posthog.com"_s, u"eu.posthog.com"_s});
    struct Case {
        int status;
        std::string body;
        httplib::Headers headers;
        std::string type;
        QString message;
        bool throttle = false;
    };
    const std::string key = postHogKey.toStdString();
    const std::vector<Case> cases{
        {400, R"({"type":"validation_error","detail":"Unknown table with key )" + key + R"(."})", {}, "application/json",
         u"PostHog refused the query: Unknown table with key <redacted>"_s},
        {400, "", {}, "text/plain", u"PostHog refused the query: the query is not valid"_s},
        {422, "{}", {}, "application/json", HTTPFetchError::status(422).message()},
        {401, R"({"detail":"nope"})", {}, "application/json", PostHogError::keyRefused().message()},
        {403, R"({"code":"authentication_failed","detail":"Invalid key"})", {}, "application/json",
         PostHogError::keyRefused().message()},
        {403, R"({"detail":"API key missing required scope 'query:read'"})", {}, "application/json",
         u"Not allowed: API key missing required scope 'query:read'. Give the key the scope it names (Settings \u203A "
         u"Personal API keys), and access to this project."_s},
        {403, "", {{"X-RateLimit-Remaining", "0"}}, "application/json", HTTPFetchError::rateLimited().message(), true},
        {404, "{}", {}, "application/json", u"Project 12345 was not found, or this key cannot see it."_s},
        {429, "{}", {{"Retry-After", "30"}}, "application/json", HTTPFetchError::rateLimited(u"30"_s).message(), true},
        {500, "oops", {}, "text/plain", HTTPFetchError::status(500).message()},
        {200, "<html>", {}, "text/html", HTTPFetchError::unreadable(u"PostHog's answer is not JSON"_s).message()},
        {302, "", {{"Location", "https://evil.test/"}}, "text/plain", HTTPFetchError::status(302).message()},
        {200, R"({"columns":["a"],"results":null})", {}, "application/json",
         HTTPFetchError::unreadable(u"PostHog's answer has no columns or results"_s).message()},
        {200, std::string(3000, ' ') + "{}", {}, "application/json", u"cap"_s},
    };
    size_t next = 0;
    std::vector<std::string> bodies;
    fixture.on("POST", "us.posthog.com", "/api/projects/12345/query/", [&](const httplib::Request &req, httplib::Response &res) {
        bodies.push_back(req.body);
        if (next == cases.size()) {
            res.set_content(R"J({"columns":["event","count()"],"results":[["$pageview",3]],"hasMore":false})J", "application/json");
            return;
        }
        const Case &c = cases[next++];
        res.status = c.status;
        for (const auto &[name, value] : c.headers)
            res.set_header(name.c_str(), value);
        res.set_content(c.body, c.type);
    });
    fixture.start();
    PostHogClient client(PostHogPlace::from(u"us.i.posthog.com/project/12345"_s), postHogKey, fixture.service.fetcher());
    client.rest.limits().bodyBytes = 2048;
    const PostHogHogQL hogql(u"SELECT event, count() FROM events WHERE event = '\"}) {' GROUP BY event"_s);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            hogql.run(client);
            ADD_FAILURE();
        } catch (const QuenlarkError &error) {
            if (cases[i].message != u"cap"_s) {
                EXPECT_EQ(error.message().toStdString(), cases[i].message.toStdString());
            }
            EXPECT_EQ(error.isThrottle(), cases[i].throttle);
        }
    }
    const ResultSet result = hogql.run(client);
    ASSERT_EQ(result.rows.size(), 1);
    EXPECT_EQ(result.rows[0], (ResultRow{u"$pageview"_s, u"3"_s}));
    EXPECT_EQ(bodies.back(), R"J({"query":{"kind":"HogQLQuery","query":"SELECT event, count() FROM events WHERE event = '\"}) {' GROUP BY event"},"refresh":"blocking"})J");
    for (const auto &request : fixture.service.server().requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("Host"), "us.posthog.com");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + key);
    }
    EXPECT_EQ(client.url(u"insights"_s, {{u"limit"_s, u"1"_s}}).toString(),
              u"https://us.posthog.com/api/projects/12345/insights/?limit=1"_s);
    EXPECT_EQ(client.url(u"api/users/@me"_s).toString(), u"https://us.posthog.com/api/users/@me/"_s);
    EXPECT_EQ(client.description(), u"PostHogClient(us.posthog.com \u00B7 project 12345)"_s);
}

} // namespace
