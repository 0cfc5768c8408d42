/*
 * Runs whole statements through SQLAPIClient and compares the outcome with what the service
 * received. In the fixture tests a local server stands behind a real HTTP fetcher: a test scripts
 * replies, runs a request, then reads the recorded requests back. The later tests use a fetcher
 * that returns or throws a prepared answer, which lets them stage transport errors. Time is
 * simulated: the client's pauses advance the same clock that it reads for its deadline, so long
 * waits need no real time. The server keeps its record for the whole test, so several tests count
 * from a remembered size.
 */
#include "FakeSnowflake.h"

#include "SQL/SnowflakeSQLAPIClient.h"
#include "Support/Cancellation.h"
#include "Support/URLError.h"
#include "Transports/HTTP.h"
#include "Support/JSONValue.h"
#include "Watch/CheckLog.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace SQLAPIClientTests {

using namespace SnowflakeTest;

namespace {

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Builds rows whose first cell counts up and whose second is null: numberedRows(100, 2) gives
// {"100", null} and {"101", null}. Calls with adjoining ranges make partitions that join without a
// gap.
Rows numberedRows(int from, int count)
{
    Rows rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        rows.push_back({std::to_string(from + i), std::nullopt});
    return rows;
}

ResolvedConnection connectionTo(const QString &host = kHost, const QString &token = kToken)
{
    ResolvedConnection c;
    c.name = QStringLiteral("prod");
    c.endpoint = *SnowflakeEndpoint::make(QStringLiteral("https"), host, std::nullopt);
    c.token = AccessToken(token);
    return c;
}

// The bare request: warehouse, role, database, schema and time zone stay unset, so just three
// top-level keys are sent. The timeout also feeds the client's own deadline.
StatementRequest request(qint64 timeout = 120)
{
    StatementRequest r;
    r.connection = connectionTo();
    r.statement = QStringLiteral("SELECT ORDER_ID, CUSTOMER FROM ORDERS");
    r.queryTag = QStringLiteral("quenlark:orders.sql");
    r.timeoutSeconds = timeout;
    return r;
}

// A clock that only moves when the client pauses (or a test moves it).
struct FakeTime {
    // Atomic because a partition hook advances it on the server's thread while the client may read
    // the clock on the test's thread.
    std::atomic<qint64> ms{0};
    std::vector<double> pauses;
    QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

    NowFunction now()
    {
        return [this] { return start.addMSecs(ms.load()); };
    }
    SQLAPIClient::Pause pause()
    {
        // Records the length instead of sleeping and moves the clock by it, so 0.5 becomes 500 ms.
        // Without the advance a statement that keeps running would not reach its deadline.
        return [this](double seconds) {
            pauses.push_back(seconds);
            ms += qint64(seconds * 1000);
        };
    }
};

class SQLAPIClientTest : public ::testing::Test {
protected:
    FakeSnowflake service;
    FakeTime time;

    SQLAPIClient client()
    {
        return SQLAPIClient(std::make_shared<URLSessionFetcher>(60.0, service.routing()), time.pause(), time.now());
    }

    // Runs the request and answers the error it ends with.
    SQLAPIError failure(const StatementRequest &r)
    {
        try {
            client().execute(r);
        } catch (const SQLAPIError &e) {
            return e;
        }
        // Reached when execute() returned normally. The test is already marked as failed; the
        // error returned next merely satisfies the return type.
        ADD_FAILURE() << "the statement did not fail";
        return SQLAPIError::timedOut();
    }

    std::vector<std::string> methodsAndTargets() const
    {
        std::vector<std::string> out;
        for (const Recorded &r : service.requests())
            out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query));
        return out;
    }
};

} // namespace

TEST_F(SQLAPIClientTest, SubmitsOneStatementAsTheServiceExpects)
{
    service.script({{200, resultBody({{"ORDER_ID", "FIXED"}, {"CUSTOMER", "TEXT"}}, {{"1042", "Ada"}, {"1043", std::nullopt}})}});
    StatementRequest r = request();
    r.warehouse = QStringLiteral("MONITOR_XS");
    r.role = QStringLiteral("ANALYST");
    r.database = QStringLiteral("ANALYTICS");
    r.schema = QStringLiteral("PUBLIC");
    r.timeZone = QStringLiteral("Europe/Paris");
    const ResultSet result = client().execute(r);

    // The service writes type names in capitals and the result carries them in lower case: "FIXED"
    // is expected as "fixed".
    EXPECT_EQ(result.columns, (QList<ResultColumn>{ResultColumn(QStringLiteral("ORDER_ID"), QStringLiteral("fixed")),
                                                   ResultColumn(QStringLiteral("CUSTOMER"), QStringLiteral("text"))}));
    EXPECT_EQ(result.rows, (QList<ResultRow>{{QStringLiteral("1042"), QStringLiteral("Ada")},
                                             {QStringLiteral("1043"), std::nullopt}}));
    EXPECT_FALSE(result.isTruncated);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const Recorded &submit = requests[0];
    EXPECT_EQ(submit.method, "POST");
    EXPECT_EQ(submit.path, "/api/v2/statements");
    // rfind at position 0 can match only at the start, so this tests a prefix. It is 10 characters
    // long, hence substr(10); the ASSERT keeps substr from throwing on a shorter query. The
    // remaining 36 characters are the length of a hyphenated UUID without braces.
    ASSERT_EQ(submit.query.rfind("requestId=", 0), 0u);
    const std::string requestId = submit.query.substr(10);
    EXPECT_EQ(requestId.size(), 36u);
    EXPECT_EQ(QString::fromStdString(requestId), QString::fromStdString(requestId).toLower());
    EXPECT_EQ(submit.header("Authorization"), "Bearer " + kToken.toStdString());
    EXPECT_EQ(submit.header("X-Snowflake-Authorization-Token-Type"), "PROGRAMMATIC_ACCESS_TOKEN");
    EXPECT_EQ(submit.header("User-Agent"), "Quenlark/0.1.0");
    EXPECT_EQ(submit.header("Accept"), "application/json");
    EXPECT_EQ(submit.header("Content-Type"), "application/json");
    EXPECT_EQ(submit.header("Host"), kHost.toStdString());

    const JSONValue body = *JSONValue::parse(QByteArray::fromStdString(submit.body));
    EXPECT_EQ(body.objectValue().names(),
              (QStringList{QStringLiteral("database"), QStringLiteral("parameters"), QStringLiteral("role"),
                           QStringLiteral("schema"), QStringLiteral("statement"), QStringLiteral("timeout"),
                           QStringLiteral("warehouse")}));
    EXPECT_EQ(body[u"statement"].stringValue(), r.statement);
    EXPECT_EQ(body[u"timeout"].numberValue(), QStringLiteral("120"));
    EXPECT_EQ(body[u"warehouse"].stringValue(), QStringLiteral("MONITOR_XS"));
    EXPECT_EQ(body[u"parameters"][u"query_tag"].stringValue(), QStringLiteral("quenlark:orders.sql"));
    EXPECT_EQ(body[u"parameters"][u"timezone"].stringValue(), QStringLiteral("Europe/Paris"));

    // Every call gets a fresh request id; a bare request sends only the three keys.
    service.script({{200, resultBody({{"X", "TEXT"}}, {})}});
    client().execute(request());
    // Copied rather than bound by reference: requests() returns a vector by value, and a reference
    // to its last element would dangle after this statement.
    const Recorded second = service.requests().back();
    EXPECT_NE(second.query, submit.query);
    const JSONValue bare = *JSONValue::parse(QByteArray::fromStdString(second.body));
    EXPECT_EQ(bare.objectValue().names(),
              (QStringList{QStringLiteral("parameters"), QStringLiteral("statement"), QStringLiteral("timeout")}));
    EXPECT_EQ(bare[u"parameters"].objectValue().names(), QStringList{QStringLiteral("query_tag")});
}

// After a 202 the client takes the handle from the body, pauses, asks for the statement by that
// handle and repeats while the answer is 202. Three replies thus make one POST and two GETs, with
// two pauses.
TEST_F(SQLAPIClientTest, PollsARunningStatementWithGrowingPauses)
{
    service.script({{202, runningBody()}, {202, runningBody()}, {200, resultBody({{"N", "FIXED"}}, {{"7", "x"}})}});
    const ResultSet result = client().execute(request());
    EXPECT_EQ(result.rows.size(), 1);
    EXPECT_EQ(methodsAndTargets(), (std::vector<std::string>{"POST /api/v2/statements?" + service.requests()[0].query,
                                                             "GET /api/v2/statements/" + kHandle.toStdString(),
                                                             "GET /api/v2/statements/" + kHandle.toStdString()}));
    EXPECT_EQ(time.pauses, (std::vector<double>{0.5, 1}));
    for (const Recorded &r : service.requests())
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kToken.toStdString());
    EXPECT_TRUE(service.requests()[1].body.empty());
}

TEST_F(SQLAPIClientTest, GivesUpWhenTheDeadlinePasses)
{
    // More replies than the client can use before its deadline. If the script ran out, the next
    // poll would get a 404 and end in a different error.
    std::vector<Reply> running(40, Reply{202, runningBody(), {}});
    service.script(running);
    const SQLAPIError error = failure(request(10));
    EXPECT_EQ(error.errorCase(), SQLAPIError::Case::timedOut);
    EXPECT_EQ(error.message(), QStringLiteral("The statement did not finish in time."));
    EXPECT_EQ(error.checkCategory(), CheckErrorCategory::timeout);
    // 10 s + 15 s: pauses 0.5, 1, 2 and then 4 until the 25 s are over.
    EXPECT_EQ(time.pauses, (std::vector<double>{0.5, 1, 2, 4, 4, 4, 4, 4, 4}));
    // One submission and nine polls. The clock stands at 23.5 s before the last pause and at 27.5
    // s after it, and one more poll is still sent before the client gives up.
    EXPECT_EQ(service.requests().size(), 10u);
}

TEST_F(SQLAPIClientTest, ReadsPartitionsUpToTheRowCap)
{
    struct Case {
        const char *what;
        int perPartition; // rows in each of the three partitions
        long long numRows;
        qsizetype kept;
        bool truncated;
        // Counts the submission as well, so 3 means one POST and two partition reads.
        size_t requests;
    };
    // The cap is 10000 rows. With 4000 per partition two of them give 8000, so the third is read
    // and 2000 of its rows are kept. With 5000 the cap is met exactly after two, and the result
    // still counts as truncated, since 5000 of the 15000 announced rows are missing.
    const Case cases[] = {
        {"three small partitions", 100, 300, 300, false, 3},
        {"cap reached in the third", 4000, 12000, 10000, true, 3},
        {"cap reached after the second: the third stays unread", 5000, 15000, 10000, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        service.script({{200, resultBody({{"N", "FIXED"}, {"NOTE", "TEXT"}}, numberedRows(0, c.perPartition), 3, c.numRows)}});
        service.partition(1, {200, partitionBody(numberedRows(c.perPartition, c.perPartition)), {}});
        service.partition(2, {200, partitionBody(numberedRows(2 * c.perPartition, c.perPartition)), {}});
        const size_t before = service.requests().size();
        const ResultSet result = client().execute(request());
        EXPECT_EQ(result.rows.size(), c.kept);
        EXPECT_EQ(result.isTruncated, c.truncated);
        EXPECT_EQ(result.rows.first().first(), QStringLiteral("0"));
        // Row numbers run on across partitions, so a last value of kept - 1 (9999 at the cap)
        // shows that they were joined in order and cut at the end.
        EXPECT_EQ(result.rows.last().first(), QString::number(c.kept - 1));
        const auto all = service.requests();
        const std::vector<Recorded> requests(all.begin() + std::ptrdiff_t(before), all.end());
        EXPECT_EQ(requests.size(), c.requests);
        // Index 0 is the submission, which brought partition 0 with it, so the index of a later
        // request equals the partition number it must ask for.
        for (size_t i = 1; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].path, "/api/v2/statements/" + kHandle.toStdString());
            EXPECT_EQ(requests[i].query, "partition=" + std::to_string(i));
        }
    }
    // With more than the cap in the first partition no partition is read.
    service.script({{200, resultBody({{"N", "FIXED"}}, numberedRows(0, 12000), 3, 36000)}});
    const size_t before = service.requests().size();
    const ResultSet big = client().execute(request());
    EXPECT_EQ(big.rows.size(), 10000);
    EXPECT_TRUE(big.isTruncated);
    EXPECT_EQ(service.requests().size(), before + 1);
}

// No rows arrive, so the row cap cannot stop this statement. The deadline has to be checked
// between partition reads as well as between polls.
TEST_F(SQLAPIClientTest, EmptyPartitionsStayInsideTheDeadline)
{
    // An answer announcing a thousand partitions that each come back empty
    // and take a second.
    service.script({{200, resultBody({{"N", "FIXED"}}, {}, 1000, 0)}});
    for (int n = 1; n < 1000; ++n)
        service.partition(n, {200, partitionBody({}), {}});
    service.onPartitionRead([this] { time.ms += 1000; });
    const SQLAPIError error = failure(request(10));
    EXPECT_EQ(error.errorCase(), SQLAPIError::Case::timedOut);
    // The deadline is 10 s + 15 s = 25 s, at one second per read. One submission and 26 reads make
    // 27, which leaves room for the read that crosses the limit; this is an upper bound, not an
    // exact count.
    EXPECT_LE(service.requests().size(), 27u);
}

// Maps HTTP answers to an error's case, sentence and category. The step matters as well as the
// status: a 404 to the submission points to a wrong account, while a 404 to a poll is a plain HTTP
// error.
TEST_F(SQLAPIClientTest, EachFailureReadsAsItsSentence)
{
    using Case_ = SQLAPIError::Case;
    struct Case {
        const char *what;
        std::vector<Reply> replies;
        Case_ errorCase;
        const char *message;
        CheckErrorCategory category;
        // Requests the client may spend on the case. A throttled submission expects 1, so the
        // client must not retry by itself.
        size_t requests;
    };
    const std::string badHandle = runningBody("not-a-handle");
    // Status comes before content: the body with a number cell is malformed under 200, yet the
    // same body under 500 reads as a bare "HTTP 500". An empty body, or one that is not JSON,
    // gives a sentence without a service message, and an SQL state is appended where one was sent.
    const Case cases[] = {
        {"401 with a message", {{401, errorBody("Token expired.")}}, Case_::unauthorized,
         "Snowflake rejected the token (expired, revoked, wrong role, or the user has no network policy). Token "
         "expired.", CheckErrorCategory::auth, 1},
        {"403 without a body", {{403, ""}}, Case_::forbidden, "Snowflake refused the request (403).",
         CheckErrorCategory::permission, 1},
        {"404 on the submission", {{404, errorBody("nope")}}, Case_::accountNotFound,
         "No Snowflake account answers at myorg-acct.snowflakecomputing.com. Check the account identifier: "
         "orgname-accountname, as in your Snowflake address.", CheckErrorCategory::configuration, 1},
        {"404 on a poll", {{202, runningBody()}, {404, errorBody("Statement not found.")}}, Case_::http,
         "HTTP 404: Statement not found.", CheckErrorCategory::notFound, 2},
        {"408", {{408, ""}}, Case_::timedOut, "The statement did not finish in time.", CheckErrorCategory::timeout, 1},
        {"422 with a state", {{422, errorBody("SQL compilation error: invalid identifier 'X'", "42000")}}, Case_::sql,
         "SQL compilation error: invalid identifier 'X' (SQLSTATE 42000)", CheckErrorCategory::query, 1},
        {"422 without a body", {{422, ""}}, Case_::sql, "The statement failed.", CheckErrorCategory::query, 1},
        {"429", {{429, errorBody("Too many requests.")}}, Case_::throttled, "Snowflake is busy (HTTP 429); backing off.",
         CheckErrorCategory::rateLimited, 1},
        {"503 on a poll", {{202, runningBody()}, {503, ""}}, Case_::throttled,
         "Snowflake is busy (HTTP 503); backing off.", CheckErrorCategory::rateLimited, 2},
        {"504", {{504, ""}}, Case_::throttled, "Snowflake is busy (HTTP 504); backing off.",
         CheckErrorCategory::rateLimited, 1},
        {"500", {{500, errorBody("Internal error.")}}, Case_::http, "HTTP 500: Internal error.",
         CheckErrorCategory::server, 1},
        {"400", {{400, "not json"}}, Case_::http, "HTTP 400", CheckErrorCategory::other, 1},
        {"a 202 with a handle that is no UUID", {{202, badHandle}}, Case_::malformedResponse,
         "Unexpected response from Snowflake: missing or invalid statement handle", CheckErrorCategory::server, 1},
        {"a 200 without metadata", {{200, "{\"data\":[[\"1\"]]}"}}, Case_::malformedResponse,
         "Unexpected response from Snowflake: the result has no column list", CheckErrorCategory::server, 1},
        {"a 200 with a number cell", {{200, "{\"resultSetMetaData\":{\"rowType\":[{\"name\":\"N\",\"type\":\"FIXED\"}]},"
                                            "\"data\":[[1]]}"}},
         Case_::malformedResponse, "Unexpected response from Snowflake: the result could not be read",
         CheckErrorCategory::server, 1},
        {"the same body with 500", {{500, "{\"resultSetMetaData\":{\"rowType\":[{\"name\":\"N\",\"type\":\"FIXED\"}]},"
                                          "\"data\":[[1]]}"}},
         Case_::http, "HTTP 500", CheckErrorCategory::server, 1},
        {"a 200 announcing rows it lacks", {{200, "{\"resultSetMetaData\":{\"numRows\":5,\"rowType\":[{\"name\":\"N\","
                                                  "\"type\":\"FIXED\"}]}}"}},
         Case_::malformedResponse, "Unexpected response from Snowflake: expected 5 rows, received 0",
         CheckErrorCategory::server, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        service.script(c.replies);
        const size_t before = service.requests().size();
        try {
            client().execute(request());
            ADD_FAILURE() << "no error";
        } catch (const SQLAPIError &e) {
            EXPECT_EQ(e.errorCase(), c.errorCase);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(e.checkCategory(), c.category);
            EXPECT_EQ(CheckRecord::category(e), c.category);
            EXPECT_EQ(e.isThrottle(), c.errorCase == Case_::throttled);
        }
        EXPECT_EQ(service.requests().size() - before, c.requests);
    }
}

TEST_F(SQLAPIClientTest, PartitionFailures)
{
    const std::string first = resultBody({{"N", "FIXED"}}, numberedRows(0, 2), 3, 6);
    service.script({{200, first}});
    // A 200 whose JSON has no "data" is an error, not an empty page. The page number in the
    // sentence is the partition's.
    service.partition(1, {200, "{\"resultSetMetaData\":{}}", {}});
    SQLAPIError error = failure(request());
    EXPECT_EQ(error.message(), QStringLiteral("Unexpected response from Snowflake: result page 1 came back without rows"));

    service.script({{200, first}});
    // Partition 1 succeeds and partition 2 is throttled. Four rows are in hand by then, yet the
    // statement fails as a whole instead of returning part of the result.
    service.partition(1, {200, partitionBody(numberedRows(2, 2)), {}});
    service.partition(2, {429, "", {}});
    error = failure(request());
    EXPECT_EQ(error.errorCase(), SQLAPIError::Case::throttled);

    // A first partition without a usable handle cannot lead to partition reads.
    service.script({{200, resultBody({{"N", "FIXED"}}, numberedRows(0, 2), 3, 6, "../../other")}});
    // The handle becomes part of the path of later requests, so text such as "../../other" must be
    // refused before one is built. The count below shows that nothing followed the submission.
    const size_t before = service.requests().size();
    error = failure(request());
    EXPECT_EQ(error.message(), QStringLiteral("Unexpected response from Snowflake: missing or invalid statement handle"));
    EXPECT_EQ(service.requests().size(), before + 1);
}

TEST_F(SQLAPIClientTest, RefusesARedirectAndSendsNothingToItsTarget)
{
    Bystander elsewhere;
    const std::string target = "http://127.0.0.1:" + std::to_string(elsewhere.port()) + "/api/v2/statements";
    service.script({{302, "", {{"Location", target}}}});
    const SQLAPIError error = failure(request());
    EXPECT_EQ(error.errorCase(), SQLAPIError::Case::redirected);
    EXPECT_EQ(error.message(), QStringLiteral("The server answered with a redirect (HTTP 302); it is not followed, so "
                                              "the token stays with the configured host."));
    EXPECT_EQ(error.checkCategory(), CheckErrorCategory::server);
    // Following the redirect would have sent a request to another server over plain HTTP. The next
    // count shows that the first host was not asked again either.
    EXPECT_EQ(elsewhere.hits(), 0u);
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(SQLAPIClientTest, AWrongTokenIsRefusedByTheService)
{
    StatementRequest r = request();
    r.connection.token = AccessToken(QStringLiteral("wrong-token"));
    const SQLAPIError error = failure(r);
    EXPECT_EQ(error.errorCase(), SQLAPIError::Case::unauthorized);
    EXPECT_EQ(error.message(), QStringLiteral("Snowflake rejected the token (expired, revoked, wrong role, or the user "
                                              "has no network policy). Invalid OAuth access token."));
}

namespace {

// A fetcher whose transport fails with a text that quotes the token, as a
// proxy's or a library's error might.
class LeakyFetcher final : public HTTPFetching {
public:
    explicit LeakyFetcher(std::function<HTTPReply()> answer) : m_answer(std::move(answer)) {}
    // URL and headers are ignored, so one function answers submissions and polls alike. It may
    // throw instead of returning, which plays a failing transport.
    HTTPReply get(const QUrl &, const HTTPHeaders &) override { return m_answer(); }
    HTTPReply post(const QUrl &, const HTTPHeaders &, const QByteArray &) override { return m_answer(); }
    using HTTPFetching::get;

private:
    std::function<HTTPReply()> m_answer;
};

} // namespace

// Feeds the client errors that quote the token and searches each place where the text could
// surface: message(), what() and the files of the check log. The client can redact because the
// request it runs carries the same token that the answers quote.
TEST(SQLAPIClientSecrecy, TheTokenNeverReachesAnErrorOrTheCheckLog)
{
    FakeTime time;
    struct Case {
        const char *what;
        std::function<HTTPReply()> answer;
        const char *expected;
    };
    const QString token = kToken;
    const Case cases[] = {
        {"a transport error quoting the token",
         [token]() -> HTTPReply {
             throw URLError(URLError::Code::networkConnectionLost, kHost,
                            QStringLiteral("proxy said: bad header Authorization: Bearer ") + token);
         },
         nullptr},
        {"a service message quoting the token",
         [token]() -> HTTPReply {
             return HTTPReply{401, {}, QByteArray("{\"message\":\"token ") + token.toUtf8() + " is expired\"}"};
         },
         "Snowflake rejected the token (expired, revoked, wrong role, or the user has no network policy). token "
         "<redacted> is expired"},
        {"an SQL error quoting it", [token]() -> HTTPReply {
             return HTTPReply{422, {}, QByteArray("{\"message\":\"near '") + token.toUtf8() + "'\",\"sqlState\":\"42000\"}"};
         },
         "near '<redacted>' (SQLSTATE 42000)"},
        {"a service message quoting a 20-character cut of it", [token]() -> HTTPReply {
             // A quoted token may be shortened, so replacing its full text is not enough. Here the
             // first 20 of 27 characters are quoted and must still come out as <redacted>.
             return HTTPReply{422, {}, QByteArray("{\"message\":\"bad token '") + token.left(20).toUtf8()
                                           + "...'\",\"sqlState\":\"42000\"}"};
         },
         "bad token '<redacted>...' (SQLSTATE 42000)"},
    };
    QTemporaryDir temp;
    CheckLog log(temp.path() + QStringLiteral("/checks"));
    WatchDefinition watch;
    watch.id = QStringLiteral("orders.sql");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SQLAPIClient client(std::make_shared<LeakyFetcher>(c.answer), time.pause(), time.now());
        try {
            client.execute(request());
            ADD_FAILURE() << "no error";
        } catch (const SQLAPIError &e) {
            EXPECT_FALSE(e.message().contains(token));
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(token));
            EXPECT_TRUE(e.message().contains(QStringLiteral("<redacted>"))) << e.message().toStdString();
            if (c.expected)
                EXPECT_EQ(e.message(), QString::fromUtf8(c.expected));
            else
                EXPECT_EQ(e.checkCategory(), CheckErrorCategory::network);
            const QDateTime start = time.now()();
            log.append(CheckRecord::failed(watch, start, start, e, WatchScheduler::Completion::failure), start);
        }
    }
    QByteArray written;
    // Reads the whole folder, so the search does not depend on how the log names or splits its
    // files.
    for (const QString &name : QDir(log.folder()).entryList(QDir::Files)) {
        QFile f(log.folder() + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        written += f.readAll();
    }
    // Also guards the next check, which an empty log would pass.
    EXPECT_EQ(written.count('\n'), qsizetype(std::size(cases))); // one record per case
    // Searches for the first 12 characters, fewer than the 20 quoted above, so a partly redacted
    // token is found too.
    EXPECT_FALSE(written.contains(token.left(12).toUtf8()));
}

// Cancellation must leave execute() as a CancellationError; turned into an SQLAPIError, it would
// look like a failed statement.
TEST(SQLAPIClientCancellation, ACancelledCheckEndsCancelledNotFailed)
{
    FakeTime time;
    int calls = 0;
    auto running = [&calls]() -> HTTPReply {
        ++calls;
        return HTTPReply{202, {}, QByteArray::fromStdString(runningBody())};
    };
    // Cancelled while pausing between polls.
    SQLAPIClient pausing(std::make_shared<LeakyFetcher>(running), [](double) { throw CancellationError(); },
                         time.now());
    EXPECT_THROW(pausing.execute(request()), CancellationError);
    // The submission was answered with a 202 and the pause before the first poll threw, so a
    // single call was made.
    EXPECT_EQ(calls, 1);

    // The default pause ends at once when the check's token is cancelled.
    CancellationToken token;
    token.cancel();
    SQLAPIClient sleeping(std::make_shared<LeakyFetcher>(running), SQLAPIClient::defaultPause(), time.now());
    {
        // Applies the cancelled token to this block alone; the scope ends with the block, so the
        // client after it is not affected.
        Cancellation::Scope scope(token);
        calls = 0;
        EXPECT_THROW(sleeping.execute(request()), CancellationError);
        EXPECT_EQ(calls, 0); // not even submitted
    }
    // A transfer the network layer reports as cancelled is a cancellation too.
    SQLAPIClient aborted(std::make_shared<LeakyFetcher>([]() -> HTTPReply {
                             throw URLError(URLError::Code::cancelled, kHost);
                         }),
                         time.pause(), time.now());
    EXPECT_THROW(aborted.execute(request()), CancellationError);
}

} // namespace SQLAPIClientTests
