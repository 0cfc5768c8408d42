// The Linear connector against Linear's API host on loopback through real
// libcurl: the four headers and the fixed documents on the wire, the paging
// cap, the failures each answer means, the usage warnings, the connector
// test, and each kind's run.

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/Linear/LinearProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Expected in the Authorization header as it stands, with no scheme word before it. The failure
// tests also put it into answers and check that it does not come back in an error text.
const QString linearKey = u"lin_api_0123456789abcdefTESTKEY"_s;

// The clock handed to the provider and the client. The rate limit resets below are set relative to
// it, so the waits in the messages are the same on each run.
QDateTime linearNow() { return QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()); }

// The number alone decides both the ID and the identifier, so two pages whose number ranges
// overlap really do hold the same issue twice.
std::string linearIssueJSON(int n)
{
    return R"({"id":"id-)" + std::to_string(n) + R"(","identifier":"ENG-)" + std::to_string(n)
           + R"(","title":"Issue )" + std::to_string(n) + R"(","state":{"id":"s1","name":"Todo","type":"unstarted"}})";
}

// A page of issues numbered from `first`, `count` of them.
std::string linearPage(int first, int count, bool next, const std::string &cursor)
{
    std::string nodes;
    for (int i = 0; i < count; ++i)
        nodes += (i ? "," : "") + linearIssueJSON(first + i);
    // The cursor goes in as raw JSON: a caller brings its own quotes for a text, or passes null
    // without them. The four closing braces end pageInfo, issues, data and the whole answer.
    return R"({"data":{"issues":{"nodes":[)" + nodes + R"(],"pageInfo":{"hasNextPage":)" + (next ? "true" : "false")
           + R"(,"endCursor":)" + cursor + "}}}}";
}

// One recorded request. The header names are kept in small letters and sorted, so a test can
// compare them with a fixed list.
struct LinearCall {
    std::string operation;
    JSONValue body;
    std::vector<std::string> headerNames;
    std::string authorization;
};

// Linear's GraphQL endpoint: every request is a POST to /graphql, told apart
// by the operation its document names and by its "after" variable.
class LinearService {
public:
    using Handler = std::function<void(const LinearCall &, httplib::Response &)>;

    // The routes are set up here, but the server runs only after start(). A test sets its handler
    // before the first request; a test that expects no request at all can leave it empty.
    LinearService() : fixture(u"api.linear.app"_s)
    {
        fixture.routes().Post("/graphql", [this](const httplib::Request &req, httplib::Response &res) {
            LinearCall call;
            call.body = JSONValue::parse(QByteArray::fromStdString(req.body)).value_or(JSONValue());
            const JSONValue *query = call.body.member(u"query");
            const QString text = query && query->isString() ? query->stringValue() : QString();
            // The second word of the document, cut at its parenthesis: a text that begins "query
            // QuenlarkIssues(" gives QuenlarkIssues.
            call.operation = text.section(u' ', 1, 1).section(u'(', 0, 0).trimmed().toStdString();
            call.authorization = req.get_header_value("Authorization");
            for (const auto &[name, value] : req.headers) {
                // httplib adds these entries to the request itself. They never crossed the wire,
                // so they must not count as headers the connector sent.
                if (name.rfind("REMOTE_", 0) == 0 || name.rfind("LOCAL_", 0) == 0)
                    continue;
                call.headerNames.push_back(QString::fromStdString(name).toLower().toStdString());
            }
            std::sort(call.headerNames.begin(), call.headerNames.end());
            {
                // The call is recorded before it is answered, so it counts whatever the handler
                // does. The lock is released before the handler runs, which leaves seen() free to
                // take it meanwhile.
                const std::lock_guard lock(mutex);
                calls.push_back(call);
            }
            handler(call, res);
        });
        // A GET is turned away and is not recorded, so seen() counts POST requests only.
        fixture.routes().Get(".*", [](const httplib::Request &, httplib::Response &res) { res.status = 405; });
    }
    void start() { fixture.start(); }
    std::shared_ptr<URLSessionFetcher> fetcher() { return fixture.fetcher(); }
    // Hands out a copy made under the lock, because the server's threads may still append to the
    // list.
    std::vector<LinearCall> seen()
    {
        const std::lock_guard lock(mutex);
        return calls;
    }

    // Read by the server's threads without the lock, so it is replaced only while no request is
    // under way.
    Handler handler;
    WebTest::HostedServiceFixture fixture;
    std::mutex mutex;
    std::vector<LinearCall> calls;
};

// Empty when the variable is missing or not a text, which the handlers take to mean the first
// page.
std::string linearAfter(const LinearCall &call)
{
    const JSONValue *variables = call.body.member(u"variables");
    const JSONValue *after = variables ? variables->member(u"after") : nullptr;
    return after && after->isString() ? after->stringValue().toStdString() : std::string();
}

class LinearServiceTest : public ::testing::Test {
protected:
    // A new provider on each call, over the same store: what one of them saves, the next one
    // finds. No zone is passed, so tests that compare clock texts build their own provider.
    std::shared_ptr<LinearProvider> provider()
    {
        return std::make_shared<LinearProvider>(store, service.fetcher(), [] { return linearNow(); });
    }
    // Saves the connector through a provider of its own. This sends no POST, so the request counts
    // in the tests start with the run or detail that follows.
    void saveConnector() { provider()->add({{u"name"_s, u"eng"_s}, {u"key"_s, linearKey}}); }
    // Goes round the store and the connector, for tests that look only at how one answer is read.
    LinearClient client() { return LinearClient(linearKey, service.fetcher(), [] { return linearNow(); }); }
    // Leaves the connection name unset, in which case the run takes the saved connector without
    // being told its name.
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }

    // Must stay above the store, which takes its file path from this folder while it is being
    // built. Members are set up in the order they are declared.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    LinearService service;
};

} // namespace

TEST_F(LinearServiceTest, AnIssueRunReadsFivePagesAtMostAndSaysWhenMoreExist)
{
    // Six pages wait on the server: the run stops after five and is capped.
    service.handler = [](const LinearCall &call, httplib::Response &res) {
        // The cursor carries the page number: "c3" gives page 3, whose issues start at 100. No
        // cursor means page 1. Since the test for more is page < 6, the fifth page still promises
        // another.
        const std::string after = linearAfter(call);
        const int page = after.empty() ? 1 : std::stoi(after.substr(1));
        res.set_content(linearPage((page - 1) * 50, 50, page < 6, "\"c" + std::to_string(page + 1) + "\""),
                        "application/json");
    };
    service.start();
    saveConnector();
    // The slash is there on purpose: further down the filter is compared as compact JSON text, so
    // it has to reach the server without being escaped or rewritten.
    const QString filter = u"{\"team\":{\"key\":{\"eq\":\"EN/G\"}}}"_s;
    const QueryAnswer answer = provider()->run(monitor(u"linear.issues"_s, filter), u"quenlark:x"_s);
    // Five pages of 50 make the 250 rows. The rows already read are kept, and the result is only
    // marked as cut short.
    EXPECT_TRUE(answer.result.isTruncated);
    EXPECT_EQ(answer.result.rows.size(), 250);
    const auto calls = service.seen();
    ASSERT_EQ(calls.size(), 5u);
    // The whole list is compared, so an extra header fails the test as surely as a missing one.
    const std::vector<std::string> expectedHeaders{"accept", "authorization", "content-length", "content-type",
                                                   "host", "user-agent"};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].operation, "QuenlarkIssues");
        EXPECT_EQ(calls[i].authorization, linearKey.toStdString());
        EXPECT_EQ(calls[i].headerNames, expectedHeaders);
        EXPECT_EQ(calls[i].body.member(u"query")->stringValue(), LinearDocuments::issues(false));
        const JSONValue &variables = *calls[i].body.member(u"variables");
        EXPECT_EQ(variables.member(u"filter")->serialized(JSONFormat::compact), filter);
        // Each request carries the cursor from the answer before it: the second call, i = 1, sends
        // "c2". The first call has the filter as its one variable, the later ones have filter and
        // cursor.
        EXPECT_EQ(linearAfter(calls[i]), i == 0 ? "" : "c" + std::to_string(i + 1));
        EXPECT_EQ(variables.size(), i == 0 ? 1 : 2);
    }
}

TEST_F(LinearServiceTest, FivePagesThatEndAreComplete)
{
    // The same 250 rows as in the capped run, but here page < 5 makes the fifth page say that
    // nothing follows. That answer, not the number of rows, decides whether the result is marked
    // as cut short.
    service.handler = [](const LinearCall &call, httplib::Response &res) {
        const std::string after = linearAfter(call);
        const int page = after.empty() ? 1 : std::stoi(after.substr(1));
        res.set_content(linearPage((page - 1) * 50, 50, page < 5, "\"c" + std::to_string(page + 1) + "\""),
                        "application/json");
    };
    service.start();
    saveConnector();
    const QueryAnswer answer = provider()->run(monitor(u"linear.issues"_s, u""_s), u"quenlark:x"_s);
    EXPECT_FALSE(answer.result.isTruncated);
    EXPECT_EQ(answer.result.rows.size(), 250);
    const auto calls = service.seen();
    ASSERT_EQ(calls.size(), 5u);
    // No filter and no cursor: the first page goes with no variables at all.
    EXPECT_EQ(calls[0].body.member(u"variables")->size(), 0);
}

TEST_F(LinearServiceTest, RepeatedPagesAndMissingCursorsEndTheRunWithEachIssueOnce)
{
    service.handler = [](const LinearCall &call, httplib::Response &res) {
        // The first page holds issues 0 to 2 and the second 2 to 4, so issue 2 comes twice and 3 +
        // 3 rows must end as 5. The second page then returns the cursor it was asked with;
        // following it would read the same page again.
        const std::string after = linearAfter(call);
        if (after.empty())
            res.set_content(linearPage(0, 3, true, "\"c2\""), "application/json");
        else if (after == "c2") // moved list: one issue again, and the same cursor back
            res.set_content(linearPage(2, 3, true, "\"c2\""), "application/json");
        // Both answers carry these headers, yet the run gives the warning once. 149 is just below
        // a tenth of 1500.
        res.set_header("X-RateLimit-Requests-Limit", "1500");
        res.set_header("X-RateLimit-Requests-Remaining", "149");
    };
    service.start();
    saveConnector();
    const QueryAnswer answer = provider()->run(monitor(u"linear.issues"_s, u""_s), u"quenlark:x"_s);
    // Linear said more exists and named a cursor already read: the list is
    // not whole, so it is not compared.
    EXPECT_TRUE(answer.result.isTruncated);
    EXPECT_EQ(answer.result.rows.size(), 5);
    EXPECT_EQ(service.seen().size(), 2u);
    EXPECT_EQ(answer.warnings,
              QStringList{u"Linear's hourly request limit for this account is nearly used: 149 of 1500 left."_s});

    // hasNextPage without a cursor ends the run, not capped.
    service.calls.clear();
    // Here Linear promises more but gives nothing to continue from, so one request is all the run
    // can make.
    service.handler = [](const LinearCall &, httplib::Response &res) {
        res.set_content(linearPage(0, 2, true, "null"), "application/json");
    };
    const QueryAnswer open = provider()->run(monitor(u"linear.issues"_s, u""_s), u"quenlark:x"_s);
    EXPECT_FALSE(open.result.isTruncated);
    EXPECT_EQ(service.seen().size(), 1u);
}

TEST_F(LinearServiceTest, StatusInboxAndProjectRuns)
{
    // One handler serves three kinds of run. The issue went from sA to sB, its present state. The
    // notifications are one unread mention, one without a category and one already read. The
    // updates are at risk, on track and without health, the first with a date that cannot be read.
    service.handler = [](const LinearCall &call, httplib::Response &res) {
        if (call.operation == "QuenlarkIssues")
            res.set_content(R"({"data":{"issues":{"nodes":[{"id":"i1","identifier":"ENG-1","state":{"id":"sB"},)"
                            R"("stateHistory":{"nodes":[{"startedAt":"2026-12-01T00:00:00Z","state":{"id":"sA","name":"Todo"}},)"
                            R"({"startedAt":"2026-12-02T00:00:00Z","state":{"id":"sB","name":"Doing"}}]}}],)"
                            R"("pageInfo":{"hasNextPage":false}}}})",
                            "application/json");
        else if (call.operation == "QuenlarkInbox")
            res.set_content(R"({"data":{"notifications":{"nodes":[{"id":"n1","category":"mentions"},)"
                            R"({"id":"n2"},{"id":"n3","category":"reviews","readAt":"2026-12-01T00:00:00Z"}]}}})",
                            "application/json");
        else if (call.operation == "QuenlarkUpdates")
            res.set_content(R"({"data":{"projectUpdates":{"nodes":[{"id":"u1","health":"atRisk","project":{"name":"P"},)"
                            R"("createdAt":"soon"},{"id":"u2","health":"onTrack"},{"id":"u3"}]}}})",
                            "application/json");
    };
    service.start();
    saveConnector();
    const QueryAnswer status =
        provider()->run(monitor(u"linear.status"_s, u"{\"team\":{\"key\":{\"eq\":\"ENG\"}}}"_s), u"t"_s);
    ASSERT_EQ(status.result.rows.size(), 1);
    const ResultRow row = status.result.rows.toList().first();
    // A status row has 22 columns. Column 19 holds the state the issue came from, found in its
    // state history, and column 21 the ID of its present state.
    EXPECT_EQ(row.size(), 22);
    EXPECT_EQ(row[19], u"Todo"_s);
    EXPECT_EQ(row[21], u"sB"_s);
    // The status kind uses the same operation name as the issues kind but the other form of the
    // document, so only the full text tells the two apart.
    EXPECT_EQ(service.seen().back().body.member(u"query")->stringValue(), LinearDocuments::issues(true));

    const QueryAnswer inbox = provider()->run(monitor(u"linear.inbox"_s, u"category:mentions"_s), u"t"_s);
    // Only n1 has the category asked for. With category:all further down, the one without a
    // category and the one already read are kept too.
    ASSERT_EQ(inbox.result.rows.size(), 1);
    EXPECT_EQ(inbox.result.rows.toList().first()[11], u"n1"_s);
    EXPECT_EQ(provider()->run(monitor(u"linear.inbox"_s, u"category:all"_s), u"t"_s).result.rows.size(), 3);
    EXPECT_EQ(service.seen().back().body.member(u"query")->stringValue(), LinearDocuments::inbox());

    const QueryAnswer updates = provider()->run(monitor(u"linear.project-updates"_s, u"team:ENG"_s), u"t"_s);
    // Of the three updates only the one at risk becomes a row; on track and no health are left
    // out. Its date "soon" cannot be read and leaves an empty column instead of failing the run.
    ASSERT_EQ(updates.result.rows.size(), 1);
    EXPECT_EQ(updates.result.rows.toList().first(),
              (ResultRow{u"P"_s, u"atRisk"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt, u"u1"_s}));
    // The filter sent to Linear holds only the age limit, 14 days back, and the team. Health is
    // not part of it, so the choice by health is made after the answer has arrived.
    EXPECT_EQ(service.seen().back().body.member(u"variables")->serialized(JSONFormat::compact),
              u"{\"filter\":{\"createdAt\":{\"gt\":\"-P14D\"},\"project\":{\"accessibleTeams\":{\"some\":{\"key\":{\"eq\":\"ENG\"}}}}}}"_s);
}

TEST_F(LinearServiceTest, FailuresSayWhatTheAnswerMeant)
{
    // One answer from the server and what the caller must be told. The name is only for the trace,
    // apart from one comparison in the loop below.
    struct Case {
        const char *name;
        int status;
        std::string body;
        httplib::Headers headers;
        QString message;
        CheckErrorCategory category;
        bool throttle;
    };
    // The reset headers are times in milliseconds. With 90000 added the wait is 1m 30s. The
    // complexity reset lies 30 minutes ahead but does not count, because that bucket still has
    // 5000 left while the requests bucket is at 0.
    const qint64 nowMs = linearNow().toMSecsSinceEpoch();
    // A complete, empty issues answer without its outer braces, so that a case can put an errors
    // list beside it.
    const std::string data = R"("data":{"issues":{"nodes":[],"pageInfo":{"hasNextPage":false}}})";
    // Two cases have Linear repeat the key in its own message. It must come out as <redacted>,
    // whichever failure the message belongs to.
    const std::string key = linearKey.toStdString();
    // Several cases pin which sign wins when an answer carries more than one. Errors count even
    // beside good data. A rate limit code beats FORBIDDEN and is matched in any case of letters.
    // Status 401 beats FORBIDDEN and means a refused token. "Entity Not Found" in a message is
    // enough without a code. A 403 with nothing left is a rate limit, not a missing permission. An
    // error without a message reads "no reason given".
    const QList<Case> cases = {
        {"errors beside data", 200, "{" + data + R"(,"errors":[{"message":"Argument is bad"}]})", {},
         u"Linear refused the request: Argument is bad"_s, CheckErrorCategory::query, false},
        {"two errors and a bare one", 200, R"({"errors":[{"message":"A"},{}]})", {},
         u"Linear refused the request: A no reason given"_s, CheckErrorCategory::query, false},
        {"rate limited in small letters", 400, R"({"errors":[{"message":"slow","extensions":{"code":"ratelimited"}}]})",
         {{"X-RateLimit-Requests-Remaining", "0"}, {"X-RateLimit-Requests-Reset", std::to_string(nowMs + 90000)},
          {"X-RateLimit-Complexity-Remaining", "5000"}, {"X-RateLimit-Complexity-Reset", std::to_string(nowMs + 1800000)}},
         u"Rate limited; retry after 1m 30s. The next check will try again."_s, CheckErrorCategory::rateLimited, true},
        {"forbidden and rate limited", 200,
         R"({"errors":[{"extensions":{"code":"FORBIDDEN"}},{"extensions":{"code":"RATELIMITED"}}]})", {},
         u"Rate limited. The next check will try again."_s, CheckErrorCategory::rateLimited, true},
        {"authentication", 400, R"({"errors":[{"message":"x","extensions":{"code":"AUTHENTICATION_ERROR"}}]})", {},
         u"The token was refused. Check it has not expired or been revoked."_s, CheckErrorCategory::auth, false},
        {"forbidden with 401", 401, R"({"errors":[{"message":"x","extensions":{"code":"FORBIDDEN"}}]})", {},
         u"The token was refused. Check it has not expired or been revoked."_s, CheckErrorCategory::auth, false},
        {"forbidden echoing the key", 200,
         R"({"errors":[{"message":"no","extensions":{"code":"FORBIDDEN","userPresentableMessage":"Key )" + key
             + R"( may not read"}}]})",
         {}, u"Not allowed: Key <redacted> may not read. The token may lack a permission."_s,
         CheckErrorCategory::permission, false},
        {"refused text echoing the key", 200, R"({"errors":[{"message":"bad )" + key + R"("}]})", {},
         u"Linear refused the request: bad <redacted>"_s, CheckErrorCategory::query, false},
        {"entity not found", 200, R"({"errors":[{"message":"Entity Not Found: Issue"}]})", {},
         u"It was deleted or is not visible to this key."_s, CheckErrorCategory::notFound, false},
        {"HTML with 500", 500, "<html>oops</html>", {}, u"The server answered HTTP 500."_s, CheckErrorCategory::server,
         false},
        {"403 with nothing left", 403, "{}", {{"x-ratelimit-remaining", "0"}},
         u"Rate limited. The next check will try again."_s, CheckErrorCategory::rateLimited, true},
        {"404", 404, "{}", {}, u"Not found, or not visible to this token."_s, CheckErrorCategory::notFound, false},
        {"429 without a wait", 429, "{}", {}, u"Rate limited. The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {"302 is not followed", 302, "", {{"Location", "https://evil.test/graphql"}}, u"The server answered HTTP 302."_s,
         CheckErrorCategory::other, false},
    };
    // The handler runs on a server thread while the loop below changes the case, so both sides
    // take this lock around it.
    std::mutex lock;
    Case current = cases.first();
    service.handler = [&](const LinearCall &, httplib::Response &res) {
        const std::lock_guard guard(lock);
        res.status = current.status;
        for (const auto &[name, value] : current.headers)
            res.set_header(name, value);
        res.set_content(current.body, current.body.rfind("<html>", 0) == 0 ? "text/html" : "application/json");
    };
    service.start();
    for (const Case &each : cases) {
        {
            // The lock is held only for the copy. If it were still held during the query, the
            // handler would wait for it while the query waited for the handler's answer.
            const std::lock_guard guard(lock);
            current = each;
        }
        SCOPED_TRACE(each.name);
        try {
            (void)client().query<LinearIssuesAnswer>(LinearDocuments::issues(false));
            // Reached only when the query did not throw, which would otherwise let the case pass
            // without any comparison.
            ADD_FAILURE() << "no failure";
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), each.message);
            // For the redirect only the message and the throttle flag are compared. HTTP 302 in
            // its message shows that the redirect itself was reported, not an answer from the
            // address it names.
            if (QString::fromLatin1(each.name) != u"302 is not followed"_s) {
                EXPECT_EQ(error.checkCategory(), each.category);
            }
            EXPECT_EQ(error.isThrottle(), each.throttle);
        }
    }
}

TEST_F(LinearServiceTest, AnswersThatCannotBeReadOrNeedNoFailure)
{
    // The handler reads both by reference, so each step below only changes them and asks again.
    // They are changed between requests, never during one.
    std::string body;
    httplib::Headers headers;
    service.handler = [&](const LinearCall &, httplib::Response &res) {
        for (const auto &[name, value] : headers)
            res.set_header(name, value);
        res.set_content(body, "application/json");
    };
    service.start();
    const std::string data = R"("data":{"issues":{"nodes":[],"pageInfo":{"hasNextPage":false}}})";
    // Empty errors, and an errors list of the wrong shape, are no failure.
    for (const std::string &fine : {"{" + data + R"(,"errors":[]})", "{" + data + R"(,"errors":[{"message":5}]})"}) {
        // In the second answer the error's message is a number, so the errors list does not have
        // the expected shape. The good data beside it is used and the list is passed over.
        body = fine;
        EXPECT_NO_THROW((void)client().query<LinearIssuesAnswer>(LinearDocuments::issues(false))) << fine;
    }
    // Usage headers: a limit of 0 gives no warning for its bucket.
    headers = {{"X-RateLimit-Complexity-Limit", "0"}, {"X-RateLimit-Complexity-Remaining", "0"}};
    body = "{" + data + "}";
    EXPECT_TRUE(client().query<LinearIssuesAnswer>(LinearDocuments::issues(false)).warnings.isEmpty());
    // 150 of 1500 is exactly a tenth and gives no warning; the limit has to be passed. 12.9 is
    // accepted as a number and written without its fraction.
    headers = {{"X-RateLimit-Requests-Limit", "1500"}, {"X-RateLimit-Requests-Remaining", "150"},
               {"X-RateLimit-Complexity-Limit", "3000000"}, {"X-RateLimit-Complexity-Remaining", "12.9"}};
    EXPECT_EQ(client().query<LinearIssuesAnswer>(LinearDocuments::issues(false)).warnings,
              QStringList{u"Linear's hourly complexity limit for this account is nearly used: 12 of 3000000 left."_s});
    headers = {};
    // HTML or broken JSON with 200, data of the wrong shape: unreadable, naming Linear, never the key.
    for (const std::string &bad : {std::string("<html>hi</html>"), std::string("{\"data\":"),
                                   R"({"data":{"issues":{"nodes":[{"id":")" + linearKey.toStdString() + R"("}]}}})"}) {
        // The third answer is sound JSON, but its issue has nothing except an ID, and that ID is
        // the key. The message must name Linear without quoting the answer.
        body = bad;
        try {
            (void)client().query<LinearIssuesAnswer>(LinearDocuments::issues(false));
            ADD_FAILURE() << bad;
        } catch (const HTTPFetchError &error) {
            EXPECT_TRUE(error.message().startsWith(u"The answer could not be read: Linear"_s))
                << error.message().toStdString();
            EXPECT_FALSE(error.message().contains(linearKey));
        }
    }
    // A body over the cap is refused, not read.
    body = "{" + data + ",\"pad\":\"" + std::string(4096, 'x') + "\"}";
    LinearClient small = client();
    // Changes the cap of this one client. The padding alone is 4096 bytes, four times the 1024
    // allowed.
    small.limits().bodyBytes = 1024;
    EXPECT_THROW((void)small.query<LinearIssuesAnswer>(LinearDocuments::issues(false)), HTTPFetchError);

    // A variable with no UTF-8 form is refused before anything is sent.
    const size_t before = service.seen().size();
    QString lone = u"ENG"_s;
    // Half of a surrogate pair: a QString can hold it, but it stands for no character and cannot
    // be encoded.
    lone.append(QChar(0xD800));
    try {
        (void)client().query<LinearIssuesAnswer>(LinearDocuments::issues(false),
                                                 JSONObject{{u"filter"_s, JSONValue::fromString(lone)}});
        ADD_FAILURE();
    } catch (const LinearError &error) {
        EXPECT_EQ(error.message(), u"The filter cannot be sent to Linear as written."_s);
    }
    // The count is the same as before the attempt, so the refusal came from the client and not
    // from the server.
    EXPECT_EQ(service.seen().size(), before);
    // The description gives the address and leaves out the key.
    EXPECT_EQ(client().description(), u"LinearClient(https://api.linear.app/graphql)"_s);
}

TEST_F(LinearServiceTest, TheTestProvesTheWorkspaceAndCountsTeams)
{
    std::string answer;
    service.handler = [&](const LinearCall &call, httplib::Response &res) {
        EXPECT_EQ(call.operation, "QuenlarkTest");
        res.set_content(answer, "application/json");
    };
    service.start();
    // Puts the viewer and the teams into an otherwise fixed answer, then tests values that were
    // never saved: this test works with an empty store.
    const auto test = [&](const std::string &viewer, const std::string &teams, const QString &workspace) {
        answer = R"({"data":{"viewer":)" + viewer + R"(,"organization":{"name":"Acme","urlKey":"Acme"},"teams":)"
                 + teams + "}}";
        return provider()->test({{u"name"_s, u"eng"_s}, {u"key"_s, linearKey}, {u"workspace"_s, workspace}});
    };
    // The workspace typed as "acme" matches the key "Acme", so letter case does not matter. The
    // summary lists name, mail, workspace and the teams seen, with the singular for one.
    EXPECT_EQ(test(R"({"displayName":"ada","email":"ada@acme.test"})",
                   R"({"nodes":[{"id":"t1"}],"pageInfo":{"hasNextPage":false}})", u"acme"_s)
                  .summary,
              (QStringList{u"ada"_s, u"ada@acme.test"_s, u"Acme (Acme)"_s, u"sees 1 team"_s}));
    // A viewer without a display name is shown by mail alone, and an empty workspace is not
    // compared. The plus sign says that another page of teams exists, even when this one holds
    // none.
    EXPECT_EQ(test(R"({"email":"ada@acme.test"})", R"({"nodes":[],"pageInfo":{"hasNextPage":true}})", u""_s).summary,
              (QStringList{u"ada@acme.test"_s, u"Acme (Acme)"_s, u"sees 0+ teams"_s}));
    // A key that works but belongs to another workspace is a failure, and the message gives both
    // names.
    try {
        test(R"({"name":"Ada"})", R"({"nodes":[],"pageInfo":{"hasNextPage":false}})", u"other"_s);
        ADD_FAILURE();
    } catch (const LinearError &error) {
        EXPECT_EQ(error.message(), u"This key belongs to workspace Acme, not other."_s);
    }
    EXPECT_EQ(service.seen().front().body.member(u"query")->stringValue(), LinearDocuments::test());
}

TEST_F(LinearServiceTest, RunsCheckTheirQueryAndConnectorFirst)
{
    service.start();
    try {
        // No connector is saved in this test, yet the error is about the kind, so the kind is
        // checked before the connector is looked up.
        provider()->run(monitor(u"linear.nope"_s, u""_s), u"t"_s);
        ADD_FAILURE();
    } catch (const LinearError &error) {
        EXPECT_EQ(error.kind(), LinearErrorKind::unknownKind);
    }
    // With a name given, the message says which connector is missing. Without one, as in the next
    // step, it says that there is none yet and where to add it.
    WatchDefinition named = monitor(u"linear.issues"_s, u""_s);
    named.connection = u"ops"_s;
    try {
        provider()->run(named, u"t"_s);
        ADD_FAILURE();
    } catch (const LinearError &error) {
        EXPECT_EQ(error.message(), u"No Linear connector is named ops."_s);
    }
    try {
        provider()->run(monitor(u"linear.issues"_s, u""_s), u"t"_s);
        ADD_FAILURE();
    } catch (const LinearError &error) {
        EXPECT_EQ(error.message(), u"No Linear connector yet. Add one in Connectors."_s);
    }
    // All three runs failed before a request went out, which is why this test needs no handler.
    EXPECT_TRUE(service.seen().empty());
}

TEST(LinearUsageTest, HeaderNumbersAndWarnings)
{
    // (A blank before a value cannot cross the wire: HTTP strips it. The
    // reading is checked on the reply itself.)
    HTTPReply reply;
    // The first name is in small letters and is still found under Linear's spelling. " 10" and
    // "9x" are not taken as 10 and 9: a value that is not wholly a number counts as missing, and
    // its bucket then gives no warning.
    reply.headers = {{u"x-ratelimit-requests-limit"_s, u"1500"_s}, {u"X-RateLimit-Requests-Remaining"_s, u" 10"_s},
                     {u"X-RateLimit-Complexity-Limit"_s, u"100"_s}, {u"X-RateLimit-Complexity-Remaining"_s, u"9x"_s}};
    EXPECT_EQ(LinearClient::headerNumber(reply, u"X-RateLimit-Requests-Limit"_s), 1500.0);
    EXPECT_EQ(LinearClient::headerNumber(reply, u"X-RateLimit-Requests-Remaining"_s), std::nullopt);
    EXPECT_TRUE(LinearClient::limitWarnings(reply).isEmpty());
    // Now both buckets are below a tenth, 149 of 1500 and 9.5 of 100. Each gets its own warning,
    // requests first, and the 9.5 is written as 9.
    reply.headers[u"X-RateLimit-Requests-Remaining"_s] = u"149"_s;
    reply.headers[u"X-RateLimit-Complexity-Remaining"_s] = u"9.5"_s;
    EXPECT_EQ(LinearClient::limitWarnings(reply),
              (QStringList{u"Linear's hourly request limit for this account is nearly used: 149 of 1500 left."_s,
                           u"Linear's hourly complexity limit for this account is nearly used: 9 of 100 left."_s}));
    // Without an exhausted bucket the later reset counts; resets past are no wait at all.
    const LinearClient client(u"k"_s, nullptr, [] { return linearNow(); });
    const qint64 nowMs = linearNow().toMSecsSinceEpoch();
    reply.headers = {{u"X-RateLimit-Requests-Reset"_s, QString::number(nowMs + 5000)},
                     {u"X-RateLimit-Complexity-Reset"_s, QString::number(nowMs + 65000)}};
    // The resets are 5 and 65 seconds ahead; the later one gives 1m 5s.
    EXPECT_EQ(client.retryAfter(reply), u"1m 5s"_s);
    reply.headers = {{u"X-RateLimit-Requests-Reset"_s, QString::number(nowMs - 5000)}};
    // A reset five seconds ago gives a wait of zero, not a negative one. That differs from a
    // header that cannot be read, which gives no wait at all.
    EXPECT_EQ(client.retryAfter(reply), u"0s"_s);
    reply.headers = {{u"X-RateLimit-Requests-Reset"_s, u"soon"_s}};
    EXPECT_EQ(client.retryAfter(reply), std::nullopt);
}

namespace {

// Does for any variable what linearAfter does for the cursor: missing or not a text gives an empty
// string.
std::string linearVariable(const LinearCall &call, const char16_t *name)
{
    const JSONValue *variables = call.body.member(u"variables");
    const JSONValue *value = variables ? variables->member(name) : nullptr;
    return value && value->isString() ? value->stringValue().toStdString() : std::string();
}

// An issue created on Monday 09:00, moved Backlog → In Progress by Ann on
// Tuesday 09:00 and In Progress → In Review by Bob on Tuesday 12:00.
const char *linearHistoryIssue = R"({"data":{"issue":{
  "id":"i-1","identifier":"ENG-1","title":"Checkout fails","url":"https://linear.app/acme/issue/ENG-1",
  "priority":0,"priorityLabel":"No priority","createdAt":"2026-12-14T09:00:00.000Z",
  "state":{"id":"s","name":"In Review","type":"started"},
  "creator":{"displayName":"Cy","avatarUrl":"http://plain.example/a.png"},
  "team":{"key":"ENG","name":"Engineering"},"cycle":{"number":12,"name":null,"endsAt":null},
  "labels":{"nodes":[{"name":"bug","color":"##ff0000"},{"name":"ui"}]},
  "description":"  \n\t","estimate":2.25,"customerTicketCount":0,
  "comments":{"nodes":[{"id":"c1","body":"one"},{"id":"c2","body":"two"},{"id":"c3","body":"three"}],
              "pageInfo":{"hasPreviousPage":false}},
  "history":{"nodes":[
    {"createdAt":"2026-12-15T12:00:00.000Z","actor":{"displayName":"Bob"},"fromState":{"name":"In Progress"},"toState":{"name":"In Review"}},
    {"createdAt":"2026-12-14T09:00:00.000Z","toState":{"name":"Backlog"}},
    {"createdAt":"2026-12-15T09:00:00.000Z","actor":{"displayName":"Ann"},"fromState":{"name":"Backlog"},"toState":{"name":"In Progress"}},
    {"createdAt":"2026-12-15T10:00:00.000Z","fromState":{"name":"In Progress"},"toState":{"name":"In Progress"}}]}}}})";

} // namespace

TEST_F(LinearServiceTest, AnIssueDetailIsOneRequestWithItsHistoryAndComments)
{
    service.handler = [](const LinearCall &, httplib::Response &res) {
        res.set_content(linearHistoryIssue, "application/json");
    };
    service.start();
    saveConnector();
    // The time of Bob's move, the latest in the history, stored in the row as seconds.
    const QDateTime since(QDate(2026, 12, 15), QTime(12, 0), QTimeZone::utc());
    // The blanks around the ID are deliberate: the request must carry "i-1" without them.
    const SavedFieldValues row{{u"ID"_s, u" i-1 "_s},
                               {u"STATE"_s, u"In Review"_s},
                               {u"FROM_STATE"_s, u"In Progress"_s},
                               {u"STATE_SINCE"_s, QString::number(since.toSecsSinceEpoch())}};
    // Built here and not by provider(), because the facts contain clock texts such as "Tue 12:00",
    // which need a known zone.
    const LinearProvider linear(store, service.fetcher(), [] { return linearNow(); }, QTimeZone::utc());
    const ItemDetail item = linear.detail(row, u"linear.status"_s, std::nullopt);
    const auto calls = service.seen();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "QuenlarkIssue");
    EXPECT_EQ(linearVariable(calls[0], u"id"), "i-1");
    // The history arrives out of order and is sorted first. Backlog lasted from Monday 09:00 to
    // Tuesday 09:00, 1d, and In Progress from then to 12:00, 3h; the present state gets no span.
    // The Tuesday 10:00 entry from In Progress to itself is no move and does not split the 3h. A
    // cycle without a name is shown by its number, and the customer count of 0 adds no fact.
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Status change"_s, u"In Progress \u2192 In Review"_s},
                                                 {u"Moved by"_s, u"Bob, Tue 12:00"_s},
                                                 {u"History"_s, u"Backlog 1d \u2192 In Progress 3h \u2192 In Review"_s},
                                                 {u"Team"_s, u"ENG \u00b7 Engineering"_s},
                                                 {u"Cycle"_s, u"Cycle 12"_s},
                                                 {u"Estimate"_s, u"2.25"_s}}));
    // The date is that of the status change, not the day the issue was created.
    EXPECT_EQ(item.date, since);
    EXPECT_EQ(item.tone, ItemDetail::Tone::progress);
    EXPECT_EQ(item.comments.size(), 3);
    // The number can be given because the answer says that no earlier comments exist.
    EXPECT_EQ(item.commentCount, 3);
    // A description of white space alone counts as no body.
    EXPECT_EQ(item.bodyHTML, std::nullopt);
    // The label "No priority" is left out of the glance line.
    EXPECT_EQ(item.glance, QStringList{u"Unassigned"_s});
    ASSERT_EQ(item.labels.size(), 2);
    // Both leading # signs are removed, and a label without a color keeps none.
    EXPECT_EQ(item.labels[0].color, u"ff0000"_s);
    EXPECT_EQ(item.labels[1].color, std::nullopt);
    ASSERT_TRUE(item.author);
    EXPECT_EQ(item.author->avatar, std::nullopt); // plain http images are refused
    // This detail was read from Linear just now, unlike a card made from a saved row.
    EXPECT_TRUE(item.isLive);
}

TEST_F(LinearServiceTest, NotificationAndUpdateDetails)
{
    service.handler = [](const LinearCall &call, httplib::Response &res) {
        // The comment and its parent come twice here, once on their own and once in the issue's
        // list. The list also says that earlier comments exist.
        if (call.operation == "QuenlarkNotification")
            res.set_content(R"({"data":{"notification":{"id":"n-1","category":"mentions",
                "createdAt":"2026-12-17T11:00:00Z","title":"Ann mentioned you","actor":{"displayName":"Ann"},
                "issue":{"id":"i","identifier":"ENG-2","state":{"name":"Done","type":"completed"},
                  "comments":{"nodes":[{"id":"p"},{"id":"c"},{"id":"d"}],"pageInfo":{"hasPreviousPage":true}}},
                "comment":{"id":"c","body":"see","url":"https://linear.app/acme/issue/ENG-2#comment-c"},
                "parentComment":{"id":"p"}}}})",
                            "application/json");
        else
            res.set_content(R"({"data":{"projectUpdate":{"id":"u-1","body":"## Shipped\nall good","health":"atRisk",
                "commentCount":7,"project":{"name":"Atlas","progress":0.125,"targetDate":"2024-07-01",
                "status":{"name":"Started"},"lead":{"displayName":"Lee"}}}}})",
                            "application/json");
    };
    service.start();
    saveConnector();
    const LinearProvider linear(store, service.fetcher(), [] { return linearNow(); }, QTimeZone::utc());
    const ItemDetail note = linear.detail({{u"NOTIFICATION_ID"_s, u"n-1"_s}}, u"linear.inbox"_s, std::nullopt);
    EXPECT_EQ(note.reference, u"ENG-2"_s);
    // The tone is the notification's own. The issue is completed, which would have given success.
    EXPECT_EQ(note.tone, ItemDetail::Tone::open);
    // Three comments were read but earlier ones exist, so no total is claimed.
    EXPECT_EQ(note.commentCount, std::nullopt);
    // The star marks highlighted comments. The one the notification is about moves to the front,
    // and each ID appears once although two of them came twice in the answer.
    QStringList ids;
    for (const auto &comment : note.comments)
        ids.append(comment.id + (comment.isHighlighted ? u"*"_s : QString()));
    EXPECT_EQ(ids, (QStringList{u"c*"_s, u"p"_s, u"d"_s}));
    EXPECT_EQ(note.facts.first(), (ItemDetailFact{u"Notification"_s, u"Ann mentioned you"_s}));
    // The link leads to the comment, not just to the issue.
    EXPECT_EQ(note.url, QUrl(u"https://linear.app/acme/issue/ENG-2#comment-c"_s));
    EXPECT_EQ(note.author->name, u"Ann"_s);

    // The connector is named here, while the notification above left the name out; both ways lead
    // to the same saved one.
    const ItemDetail update = linear.detail({{u"UPDATE_ID"_s, u"u-1"_s}}, u"linear.project-updates"_s, u"eng"_s);
    EXPECT_EQ(update.reference, u"Atlas"_s);
    // The title is the body's first heading without its marks.
    EXPECT_EQ(update.title, u"Shipped"_s);
    EXPECT_EQ(update.state, u"At risk"_s);
    // Linear's own count is used, since the answer holds no comments to count.
    EXPECT_EQ(update.commentCount, 7);
    // A progress of 0.125 is 12.5 percent and is rounded up to 13. The target is written as a day
    // without its year, even though it lies in 2024.
    EXPECT_EQ(update.facts, (QList<ItemDetailFact>{{u"Health"_s, u"At risk"_s},
                                                   {u"Project status"_s, u"Started"_s},
                                                   {u"Lead"_s, u"Lee"_s},
                                                   {u"Progress"_s, u"13%"_s},
                                                   {u"Target"_s, u"Jul 1"_s}}));
    const auto calls = service.seen();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].operation, "QuenlarkUpdate");
    EXPECT_EQ(calls[1].body.member(u"query")->stringValue(), LinearDocuments::update());
}

TEST_F(LinearServiceTest, DetailsCheckKindIdAndConnectorBeforeAnyRequest)
{
    // Only the last step gets as far as this answer; the steps before it must fail without asking.
    service.handler = [](const LinearCall &, httplib::Response &res) {
        res.set_content(R"({"data":null,"errors":[{"message":"Entity not found","extensions":{"code":"NOT_FOUND"}}]})",
                        "application/json");
    };
    service.start();
    // Made before any connector is saved and used again afterwards, so it has to read the store on
    // each call and not once at the start.
    const auto linear = provider();
    // Returns the error's text, or "no failure" when nothing is thrown, so that one comparison
    // covers both outcomes.
    const auto message = [&](const SavedFieldValues &row, const QString &kind, std::optional<QString> name) {
        try {
            linear->detail(row, kind, name);
        } catch (const LinearError &error) {
            return error.message();
        }
        return u"no failure"_s;
    };
    // The order of the checks shows in the messages: no connector exists yet, but a strange kind
    // or a bad ID is reported first. An underscore or a blank makes an ID unusable, while "i-1"
    // passes and gets as far as the connector.
    EXPECT_EQ(message({{u"ID"_s, u"i-1"_s}}, u"jira.issues"_s, std::nullopt),
              u"This version does not know the monitor type jira.issues."_s);
    EXPECT_EQ(message({}, u"linear.issues"_s, std::nullopt),
              u"This alert's row does not say which Linear issue it is."_s);
    EXPECT_EQ(message({{u"NOTIFICATION_ID"_s, u"n_1"_s}}, u"linear.inbox"_s, std::nullopt),
              u"This alert's row does not say which Linear notification it is."_s);
    EXPECT_EQ(message({{u"UPDATE_ID"_s, u"a b"_s}}, u"linear.project-updates"_s, std::nullopt),
              u"This alert's row does not say which Linear project update it is."_s);
    EXPECT_EQ(message({{u"ID"_s, u"i-1"_s}}, u"linear.issues"_s, u"ops"_s), u"No Linear connector is named ops."_s);
    EXPECT_TRUE(service.seen().empty());
    saveConnector();
    // Now the request goes out, and the error Linear returns is put in words that fit a single
    // item.
    EXPECT_EQ(message({{u"ID"_s, u"i-1"_s}}, u"linear.sla"_s, std::nullopt),
              u"It was deleted or is not visible to this key."_s);
    EXPECT_EQ(service.seen().size(), 1u);
}

TEST_F(LinearServiceTest, PickersAskOneFixedDocumentWithTeamKeysAsVariables)
{
    service.handler = [](const LinearCall &call, httplib::Response &res) {
        if (call.operation == "QuenlarkTeams")
            res.set_content(R"({"data":{"teams":{"nodes":[{"id":"1","key":"ENG","name":"Engineering","triageEnabled":false},
                {"id":"2","key":"OPS"}],"pageInfo":{"hasNextPage":false}}}})",
                            "application/json");
        else if (call.operation == "QuenlarkStates")
            res.set_content(R"({"data":{"workflowStates":{"nodes":[{"name":"Todo","type":"unstarted"},
                {"name":"Done","type":"completed"},{"name":"Todo","type":"backlog"}]}}})",
                            "application/json");
        else if (call.operation == "QuenlarkLabels")
            res.set_content(R"({"data":{"issueLabels":{"nodes":[{"name":"bug"},{"name":"bug"}]}}})", "application/json");
        else
            res.set_content(R"({"data":{"projects":{"nodes":[{"name":"Atlas","slugId":"a1"},{"name":"Atlas","slugId":"a2"}]}}})",
                            "application/json");
    };
    service.start();
    const auto linear = provider();
    const auto message = [&](const ChoiceList &list, std::optional<QString> name) {
        try {
            linear->choices(list, name);
        } catch (const LinearError &error) {
            return error.message();
        }
        return u"no failure"_s;
    };
    // Both the connector and the list name are wrong here, and the connector is reported, so it is
    // checked first.
    EXPECT_EQ(message(ChoiceList(u"Teams"_s, {}, {}), u"ops"_s), u"No Linear connector is named ops."_s);
    saveConnector();
    // List names are matched by exact case: "teams" works below, "Teams" does not.
    EXPECT_EQ(message(ChoiceList(u"Teams"_s, {}, {}), std::nullopt), u"Linear has no list named Teams."_s);
    EXPECT_TRUE(service.seen().empty());

    // The team list does not use the "teams" value it is given; its variables stay empty. The
    // triage note appears only where Linear says it is off, and a team without a name gets an
    // empty detail.
    EXPECT_EQ(linear->choices(ChoiceList(u"teams"_s, {}, {{u"teams"_s, u"X"_s}}), std::nullopt),
              (QList<Choice>{{u"ENG"_s, u"ENG"_s, u"Engineering \u00b7 Triage is off for this team"_s},
                             {u"OPS"_s, u"OPS"_s, u""_s}}));
    EXPECT_EQ(linear->choices(ChoiceList(u"states"_s, {}, {}), std::nullopt),
              (QList<Choice>{{u"Todo"_s, u"Todo"_s, u"unstarted"_s}, {u"Done"_s, u"Done"_s, u"completed"_s}}));
    // The keys are split at commas, trimmed, and empty ones dropped. When "teams" is present
    // "team" is not used, so X must not turn up in the request.
    EXPECT_EQ(linear->choices(ChoiceList(u"labels"_s, {}, {{u"teams"_s, u" ENG ,, OPS\t"_s}, {u"team"_s, u"X"_s}}),
                              std::nullopt)
                  .size(),
              1);
    // Projects are told apart by slugId, so two with the same name both stay in the list.
    EXPECT_EQ(linear->choices(ChoiceList(u"projects"_s, {}, {{u"team"_s, u"ENG"_s}}), std::nullopt),
              (QList<Choice>{{u"a1"_s, u"Atlas"_s, std::nullopt}, {u"a2"_s, u"Atlas"_s, std::nullopt}}));
    EXPECT_EQ(linear->choices(ChoiceList(u"states"_s, {}, {{u"teams"_s, u""_s}, {u"team"_s, u"ENG"_s}}), std::nullopt)
                  .size(),
              2);

    // The two refused attempts sent nothing, so there is one request for each of the five lists
    // read.
    const auto calls = service.seen();
    ASSERT_EQ(calls.size(), 5u);
    // Tells a request without variables from one with an empty object; the steps below expect the
    // empty object.
    const auto variables = [&](size_t i) {
        const JSONValue *value = calls[i].body.member(u"variables");
        return value ? value->serialized(JSONFormat::compact) : u"(none)"_s;
    };
    EXPECT_EQ(calls[0].body.member(u"query")->stringValue(), LinearDocuments::teams());
    EXPECT_EQ(variables(0), u"{}"_s);
    EXPECT_EQ(variables(1), u"{}"_s);
    EXPECT_EQ(calls[2].body.member(u"query")->stringValue(), LinearDocuments::labels());
    // Labels that belong to no team can be used in any of them, so they are asked for beside those
    // of the two teams.
    EXPECT_EQ(variables(2), uR"({"filter":{"or":[{"team":{"key":{"in":["ENG","OPS"]}}},{"team":{"null":true}}]}})"_s);
    EXPECT_EQ(variables(3), uR"({"filter":{"accessibleTeams":{"some":{"key":{"in":["ENG"]}}}}})"_s);
    EXPECT_EQ(variables(4), u"{}"_s); // an empty "teams" wins over "team"
    // Pins the shape of the document: three lines, if no break follows the last.
    EXPECT_EQ(LinearDocuments::states().count(u'\n'), 2);
}
