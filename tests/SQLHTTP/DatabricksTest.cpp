// The Databricks connector against a TLS server on loopback under a
// workspace host name, answering as the workspace's REST and statement
// execution interfaces document. The statement client's pauses run on a
// clock the test owns, so no test waits for a poll.

#include "HostedServiceFixture.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Databricks/DatabricksItems.h"
#include "Services/Databricks/DatabricksProvider.h"
#include "Services/Databricks/DatabricksQueryForms.h"
#include "Support/JSONValue.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

using namespace Qt::StringLiterals;

// Facts print as label=value in failures.
void PrintTo(const ItemDetailFact &fact, std::ostream *out)
{
    *out << fact.label.toStdString() << "=" << fact.value.toStdString();
}

namespace {

// The server is started under this name, and the expected links and name cache keys below are
// built from the same constant. A change here therefore moves the answers and the expectations
// together.
const QString workspaceHost = u"dbc-1a2b3c4d-5e6f.cloud.databricks.com"_s;
// Kept as a std::string because the server side compares and splices it; the form and client sides
// convert it. The failure tests also put this value inside error messages to see it replaced by
// <redacted>.
const std::string workspaceToken = "dapi0123456789abcdef";
// The warehouse listing in FormDraftAndTest spells the same ID out inside its JSON, and the name
// cache is then asked by this constant, so the two must change together.
const QString warehouse = u"abc123def456"_s;

// A clock that moves only when the client pauses.
struct DatabricksTime {
    // Milliseconds passed since start. It is atomic so that a now() closure can be read on another
    // thread than the one that pauses.
    std::atomic<qint64> ms{0};
    // The length of each pause in seconds, in the order asked for. The polling test reads the
    // back-off schedule from it.
    std::vector<double> pauses;
    // A fixed instant in UTC, so expected query values can be computed from it: a lookback of 2h
    // must ask for runs from start minus 7200 seconds.
    QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(12, 0), QTimeZone::utc());

    // The closure keeps a pointer to this object and reads the current count on each call, so the
    // clock has to outlive the client or provider it is handed to.
    NowFunction now()
    {
        return [this] { return start.addMSecs(ms.load()); };
    }
    DatabricksStatementClient::Pause pause()
    {
        // Nothing sleeps here. A pause of 0.5 is recorded as 0.5 and moves the clock by 500 ms, so
        // a time budget measured through now() runs out as soon as enough pauses have been asked
        // for.
        return [this](double seconds) {
            pauses.push_back(seconds);
            ms += qint64(seconds * 1000);
        };
    }
};

// The workspace: answers by path, a scripted list of statement answers
// (the submission's first, then one per poll), and chunks by path.
class Workspace {
public:
    // The routes are tried in the order they are added, and the first pattern that fits the path
    // answers. The broad GET pattern would also match polls and chunks, so it has to come last;
    // placed earlier it would look them up in m_gets and answer 404. The server starts only after
    // the whole table is filled.
    Workspace() : service(workspaceHost)
    {
        service.routes().Post("/api/2.0/sql/statements", [this](const httplib::Request &req, httplib::Response &res) {
            if (!authorised(req, res))
                return;
            // next() takes m_lock itself and the mutex is not recursive, so the handlers that call
            // it must not hold the lock already.
            next(res);
        });
        // A cancel is answered without taking an entry from the script, so it does not shift the
        // replies meant for polls. It still lands in the recorded requests, where cancels() counts
        // it.
        service.routes().Post(R"(/api/2.0/sql/statements/([^/]+)/cancel)",
                              [](const httplib::Request &, httplib::Response &res) {
                                  res.set_content("{}", "application/json");
                              });
        service.routes().Get(R"(/api/2.0/sql/statements/([^/]+)/result/chunks/(\d+))",
                             [this](const httplib::Request &req, httplib::Response &res) {
                                 std::lock_guard lock(m_lock);
                                 // The second capture is the chunk number. The query is not part
                                 // of the matched path, so a request for chunks/2?row_offset=3
                                 // finds the body stored under "2". A number with no stored body
                                 // is answered with an empty one, because operator[] creates the
                                 // entry.
                                 res.set_content(m_chunks[req.matches[2].str()], "application/json");
                             });
        service.routes().Get(R"(/api/2.0/sql/statements/([^/]+))",
                             [this](const httplib::Request &req, httplib::Response &res) {
                                 if (authorised(req, res))
                                     next(res);
                             });
        service.routes().Get(R"(/api/2\.[0-9]/(.*))", [this](const httplib::Request &req, httplib::Response &res) {
            if (!authorised(req, res))
                return;
            // The lock stays held while the registered answer runs, so an answer must not call
            // script(), chunk(), get() or handle() on this workspace: that would wait for itself.
            std::lock_guard lock(m_lock);
            // The lookup uses the exact path without its query. One registered answer therefore
            // serves the first page and all later pages of a listing, and has to look at the
            // parameters to tell them apart.
            const auto found = m_gets.find(req.path);
            // An unregistered path gets a JSON error and not a bare 404, since the connector words
            // the two differently: an HTML 404 reads as not being a workspace. The tests that ask
            // for a missing pipeline or alert by ID rely on this default.
            if (found == m_gets.end()) {
                res.status = 404;
                res.set_content(R"({"error_code":"ENDPOINT_NOT_FOUND","message":"No API found"})", "application/json");
                return;
            }
            found->second(req, res);
        });
        service.start();
    }

    // One scripted reply. The field order matters, because the tests fill it by position as
    // {status, body, headers} and often leave the headers out.
    struct Answer {
        int status = 200;
        std::string body;
        httplib::Headers headers;
    };
    // Replaces the whole script and starts again from its first entry, so one workspace can serve
    // several runs in a row. The recorded requests are not cleared, which is why later checks
    // compare counts from before and after.
    void script(std::vector<Answer> answers)
    {
        std::lock_guard lock(m_lock);
        m_script = std::move(answers);
        m_at = 0;
    }
    void chunk(const std::string &index, std::string body)
    {
        std::lock_guard lock(m_lock);
        m_chunks[index] = std::move(body);
    }
    void get(const std::string &path, int status, std::string body, httplib::Headers headers = {})
    {
        std::lock_guard lock(m_lock);
        // Everything is captured by value because the parameters are gone by the time a request
        // arrives. Registering a path again replaces its earlier answer.
        m_gets[path] = [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            // rfind with position 0 tests only the start of the body. A body that begins with "<"
            // goes out as text/html, which the sign-in page and HTML 404 cases need; anything
            // else, an empty body included, is labelled JSON.
            res.set_content(body, body.rfind("<", 0) == 0 ? "text/html" : "application/json");
        };
    }

    // A GET answered by a function of the request (paging by token).
    void handle(const std::string &path, std::function<void(const httplib::Request &, httplib::Response &)> answer)
    {
        std::lock_guard lock(m_lock);
        m_gets[path] = std::move(answer);
    }

    // Lists each request received so far as method, space and target with its query, in order of
    // arrival. Cancels are part of the list, so an exact comparison also proves that none was
    // sent.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const WebTest::RecordedRequest &r : service.server().requests())
            out.push_back(r.method + " " + r.path);
        return out;
    }
    std::shared_ptr<URLSessionFetcher> fetcher() const { return service.fetcher(30); }
    DatabricksClient client(const QString &token = QString::fromStdString(workspaceToken)) const
    {
        return DatabricksAPI::client(DatabricksWorkspace{workspaceHost}, token, fetcher());
    }

    WebTest::HostedServiceFixture service;

private:
    // Returns whether the header is exactly the expected bearer token. On false the 401 answer is
    // already written, so the caller has to return without touching the response.
    bool authorised(const httplib::Request &req, httplib::Response &res)
    {
        if (req.get_header_value("Authorization") == "Bearer " + workspaceToken)
            return true;
        res.status = 401;
        res.set_content(R"({"error_code":"UNAUTHENTICATED","message":"Credential was not sent"})", "application/json");
        return false;
    }
    void next(httplib::Response &res)
    {
        std::lock_guard lock(m_lock);
        // The last entry repeats once the script is used up. With {PENDING, RUNNING} the
        // submission reads entry 0, the first poll entry 1, and each later poll entry 1 again. The
        // empty check comes first because size() - 1 would wrap around on an empty script.
        const Answer answer = m_script.empty() ? Answer{500, "{}"} : m_script[std::min(m_at, m_script.size() - 1)];
        ++m_at;
        res.status = answer.status;
        for (const auto &[name, value] : answer.headers)
            res.set_header(name.c_str(), value);
        res.set_content(answer.body, "application/json");
    }

    // Guards the script, its position, the chunks and the registered answers: the test's thread
    // writes them while the server reads them to answer.
    mutable std::mutex m_lock;
    std::vector<Answer> m_script;
    size_t m_at = 0;
    std::map<std::string, std::string> m_chunks;
    std::map<std::string, std::function<void(const httplib::Request &, httplib::Response &)>> m_gets;
};

// A reply with a state and no result. The tests pass other states through it too, such as RUNNING,
// CANCELED and CLOSED. Its statement ID has to stay the one in cancels() and in the chunk links.
std::string pendingReply(const std::string &state = "PENDING")
{
    return R"({"statement_id":"01ef-aa","status":{"state":")" + state + R"("}})";
}

// Builds a finished reply with three columns, the last without a type name. manifestExtra is
// inserted after the schema and resultExtra after the rows, so each must be empty or begin with a
// comma. The default row total of 2 suits a caller that passes two rows; a caller with another
// number passes its own total or none.
std::string succeededReply(const std::string &rows, const std::string &manifestExtra = R"(,"total_row_count":2)",
                           const std::string &resultExtra = "")
{
    return R"({"statement_id":"01ef-aa","status":{"state":"SUCCEEDED"},"manifest":{"schema":{"columns":[)"
           R"({"name":"ORDER_ID","type_name":"LONG"},{"name":"AT","type_name":"TIMESTAMP"},{"name":"NOTE"}]})"
           + manifestExtra + R"(},"result":{"data_array":)" + rows + resultExtra + "}}";
}

// Runs the call and returns the message of the error it throws, so a refusal can be compared as
// plain text. A call that goes through gives "(no error)", which makes a missing refusal show up
// readably. Exceptions of other types pass on to the test framework.
QString databricksMessage(const std::function<void()> &run)
{
    try {
        run();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// The smallest statement the client tests need. Fields not set here, the catalog among them, keep
// their defaults, and the inline test checks that an unset catalog is left out of the request.
DatabricksStatementClient::Statement statement()
{
    DatabricksStatementClient::Statement s;
    s.statement = u"SELECT 1"_s;
    s.warehouseId = warehouse;
    s.queryTag = u"orders.sql"_s;
    return s;
}

TEST(DatabricksWorkspaceAddress, ParsesThePastedAddress)
{
    const QString example = DatabricksNames::exampleWorkspace();
    struct Case {
        QString text;
        QString result; // the host, or the sentence
    };
    // A pasted address is trimmed, lowered in case and cut down to its host; a port stays. Five
    // port digits are accepted (44301) and six are not (443011). A name without a dot, a leading
    // hyphen and a trailing dot are refused. An http address gets its own sentence, and an empty
    // field is asked for differently from a malformed one.
    const QList<Case> cases{
        {u"  HTTPS://DBC-1A2B.Cloud.Databricks.com/sql/editor?o=1#x "_s, u"dbc-1a2b.cloud.databricks.com"_s},
        {u"adb-1.azuredatabricks.net:44301"_s, u"adb-1.azuredatabricks.net:44301"_s},
        {u"adb-1.azuredatabricks.net:443011"_s, u"Enter the workspace URL, like "_s + example + u"."_s},
        {u"localhost"_s, u"Enter the workspace URL, like "_s + example + u"."_s},
        {u"-dbc.cloud.databricks.com"_s, u"Enter the workspace URL, like "_s + example + u"."_s},
        {u"dbc.cloud.databricks.com."_s, u"Enter the workspace URL, like "_s + example + u"."_s},
        {u"http://dbc.cloud.databricks.com"_s, u"Use https: the token is only ever sent over an encrypted connection."_s},
        {u"ftp://dbc.cloud.databricks.com"_s, u"Enter the workspace URL, like "_s + example + u"."_s},
        {u""_s, u"Paste the workspace URL, like "_s + example + u"."_s},
    };
    for (const Case &c : cases) {
        QString got;
        // The host or the refusal goes into the same string, so one column of the table can hold
        // either outcome.
        try {
            got = DatabricksWorkspace::parse(c.text).host;
        } catch (const DatabricksError &error) {
            got = error.message();
        }
        EXPECT_EQ(got, c.result) << c.text.toStdString();
    }
}

TEST(DatabricksReadOnlyGuard, OnlyStatementsThatRead)
{
    // The sentence for a forbidden word found after a permitted start. It returns an optional so
    // that it compares directly with the guard's result, where nullopt means the SQL is accepted.
    const auto uses = [](const QString &word) {
        return std::optional<QString>(u"Monitors only read: this SQL uses "_s + word
                                      + u". Quote a column of that name in backticks."_s);
    };
    // The sentence for SQL whose very first word is not one of the reading statements. It names
    // that word, or the character when the text starts with a quote.
    const auto starts = [](const QString &word) {
        return std::optional<QString>(u"Monitors only read: this SQL starts with "_s + word
                                      + u". Start it with SELECT, WITH, VALUES, TABLE, FROM, SHOW, DESCRIBE, DESC or "_s
                                        u"EXPLAIN."_s);
    };
    struct Case {
        QString sql;
        std::optional<QString> problem;
    };
    // The guard judges words outside comments, string literals and backticks, so DROP in any of
    // those passes. REPLACE is accepted as a function inside a SELECT but not as the first word.
    // In the raw literal cases the doubled backslash is C++ spelling for one: r'\' ends at its
    // second quote and leaves DROP outside, while in the ordinary '\' form that quote is escaped
    // and the string runs to the last one.
    const QList<Case> cases{
        {u"SELECT * FROM t"_s, std::nullopt},
        {u"  -- note\n/* x */ (SELECT 1)"_s, std::nullopt},
        {u"with a as (select 1) select * from a"_s, std::nullopt},
        {u"SELECT replace(name, 'a', 'b') FROM t"_s, std::nullopt},
        {u"REPLACE TABLE t AS SELECT * FROM s"_s, starts(u"REPLACE"_s)},
        {u"EXECUTE IMMEDIATE 'DROP TABLE t'"_s, starts(u"EXECUTE"_s)},
        {u"SELECT 1 FROM t WHERE EXECUTE IMMEDIATE"_s, uses(u"EXECUTE"_s)},
        {u"COMMENT ON TABLE t IS 'x'"_s, starts(u"COMMENT"_s)},
        {u"UNDROP TABLE t"_s, starts(u"UNDROP"_s)},
        {u"REFRESH TABLE t"_s, starts(u"REFRESH"_s)},
        {u"'SELECT'"_s, starts(u"'"_s)},
        {u"SELECT * FROM t; DELETE FROM t"_s, std::optional<QString>(u"Monitors run one statement; remove what follows the ;."_s)},
        {u"SELECT 1 -- DROP\n"_s, std::nullopt},
        {u"SELECT 1 /* DROP */"_s, std::nullopt},
        {u"SELECT `drop` FROM t"_s, std::nullopt},
        {u"SELECT 'it\\'s' AS drop_flag"_s, std::nullopt},
        // In a raw literal a backslash escapes nothing: the quote after it ends it.
        {u"SELECT r'\\', DROP TABLE t --'"_s, uses(u"DROP"_s)},
        {u"SELECT R\"\\\" , MERGE INTO t --\""_s, uses(u"MERGE"_s)},
        {u"SELECT '\\', DROP TABLE t --'"_s, std::nullopt}, // an ordinary literal: all one string
        {u"SELECT 1 INSERT"_s, uses(u"INSERT"_s)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DatabricksReadOnly::problem(c.sql), c.problem) << c.sql.toStdString();
}

TEST(DatabricksChunkLinks, OnlyThisStatementsChunks)
{
    // No fetcher is given, because resolving and checking a chunk link sends no request.
    const DatabricksClient client = DatabricksAPI::client(DatabricksWorkspace{workspaceHost}, u"t"_s, nullptr);
    const QString id = u"01ef-aa"_s;
    // An accepted link is a path, which is put behind the workspace's own host with its query
    // unchanged.
    EXPECT_EQ(DatabricksStatementClient::chunkURL(client, u"/api/2.0/sql/statements/01ef-aa/result/chunks/1?row_offset=5"_s, id)
                  .toString(),
              u"https://"_s + workspaceHost + u"/api/2.0/sql/statements/01ef-aa/result/chunks/1?row_offset=5"_s);
    // Each link differs from an accepted one in one respect: another host, a host without scheme,
    // another statement, another segment, dot segments written plainly or percent-encoded,
    // backslashes, a fragment, an empty chunk number, or another scheme. In the fifth, the five
    // steps up from chunks climb out through the statement to /api/2.0. All must end in the same
    // refusal.
    const QStringList hostile{
        u"https://evil.example/api/2.0/sql/statements/01ef-aa/result/chunks/1"_s,
        u"//evil.example/api/2.0/sql/statements/01ef-aa/result/chunks/1"_s,
        u"/api/2.0/sql/statements/other/result/chunks/1"_s,
        u"/api/2.0/sql/statements/01ef-aa/result/other/1"_s,
        u"/api/2.0/sql/statements/01ef-aa/result/chunks/../../../../../2.0/token/list"_s,
        u"/api/2.0/sql/statements/01ef-aa/result/chunks/%2E%2E/%2e%2e/x"_s,
        u"/api/2.0/sql/statements/01ef-aa/result/chunks/.%2E/x"_s,
        u"/api/2.0/sql/statements/01ef-aa/result/chunks/1\\..\\x"_s,
        u"/api/2.0/sql/statements/01ef-aa/result/chunks/1#frag"_s,
        u"/api/2.0/sql/statements/01ef-aa/result/chunks/"_s,
        u"/api/2.0/sql/statements/01ef-aa/result/chunks/1?x=1#y"_s,
        u"javascript:/api/2.0/sql/statements/01ef-aa/result/chunks/1"_s,
    };
    for (const QString &link : hostile)
        EXPECT_EQ(databricksMessage([&] { DatabricksStatementClient::chunkURL(client, link, id); }),
                  u"Unexpected answer from Databricks: a result chunk points outside the statement."_s)
            << link.toStdString();
    // The ID becomes a path segment of the poll, cancel and chunk addresses. An empty ID, a dot
    // segment, a slash or a letter outside ASCII would change which path is asked for or how it
    // has to be written, so these are refused.
    for (const QString &bad : {u""_s, u"."_s, u".."_s, u"a/b"_s, u"\u00E9t\u00E9"_s})
        EXPECT_EQ(databricksMessage([&] { DatabricksStatementClient::valid(bad); }),
                  u"Unexpected answer from Databricks: missing or invalid statement ID."_s);
    // Hyphen, underscore and a dot inside the text are allowed, and the ID comes back unchanged.
    EXPECT_EQ(DatabricksStatementClient::valid(u"01ef-A_b.9"_s), u"01ef-A_b.9"_s);
}

TEST(DatabricksFailures, EveryStatusInItsOwnWords)
{
    Workspace ws;
    const std::string token = workspaceToken;
    struct Case {
        std::string path;
        int status;
        std::string body;
        httplib::Headers headers;
        QString sentence;
        CheckErrorCategory category;
        // Set for the replies that mean "try again later". A 503 counts as that with either of the
        // two unavailable codes in the table, while a 503 with INTERNAL_ERROR is a plain server
        // error.
        bool throttle = false;
    };
    const QString hint; // none for plain GETs
    // The status alone does not decide the sentence. A 200 with an HTML page is an error, and a
    // 403 is sorted by its message: "disabled" together with the access token wording means tokens
    // are switched off, but a disabled cluster creation is an ordinary permission refusal. The
    // service's text is quoted without its final full stop and with the token blanked out.
    const QList<Case> cases{
        {"/api/2.0/a", 302, "", {{"Location", "https://login.example/"}},
         u"The workspace answered with a redirect; paste the final workspace URL."_s, CheckErrorCategory::server},
        {"/api/2.0/b", 200, "<!doctype html><html>Sign in</html>", {}, DatabricksError::notWorkspace().message(),
         CheckErrorCategory::configuration},
        {"/api/2.0/c", 401, "", {}, DatabricksError::tokenRefused().message(), CheckErrorCategory::auth},
        {"/api/2.0/d", 403, R"({"error_code":"403","message":"Invalid access token."})", {},
         DatabricksError::tokenRefused().message(), CheckErrorCategory::auth},
        {"/api/2.0/e", 403, R"({"message":"Invalid access to Org: 123"})", {},
         DatabricksError::otherWorkspace().message(), CheckErrorCategory::auth},
        {"/api/2.0/f", 403, R"({"message":"Personal access Token usage is Disabled"})", {},
         DatabricksError::tokensDisabled().message(), CheckErrorCategory::auth},
        {"/api/2.0/g", 403, R"({"message":"Cluster creation is disabled for )" + token + R"(."})", {},
         u"Signed in, but not allowed: Cluster creation is disabled for <redacted>"_s, CheckErrorCategory::permission},
        {"/api/2.0/h", 404, R"({"error_code":"RESOURCE_DOES_NOT_EXIST","message":"gone"})", {},
         u"Not found, or not visible to this token: job 7."_s, CheckErrorCategory::notFound},
        {"/api/2.0/i", 404, "<html>nope</html>", {}, DatabricksError::notWorkspace().message(),
         CheckErrorCategory::configuration},
        {"/api/2.0/j", 429, "", {{"Retry-After", "17"}},
         u"Databricks is busy; try again in a moment (retry after 17)."_s, CheckErrorCategory::rateLimited, true},
        {"/api/2.0/k", 503, R"({"error_code":"TEMPORARILY_UNAVAILABLE","message":"later"})", {{"retry-after", "30"}},
         u"Databricks is busy; try again in a moment (retry after 30)."_s, CheckErrorCategory::rateLimited, true},
        {"/api/2.0/l", 503, R"({"error_code":"WORKSPACE_TEMPORARILY_UNAVAILABLE","message":"later"})", {},
         u"Databricks is busy; try again in a moment."_s, CheckErrorCategory::rateLimited, true},
        {"/api/2.0/m", 503, R"({"error_code":"INTERNAL_ERROR","message":"broken"})", {},
         u"Databricks answered HTTP 503: broken"_s, CheckErrorCategory::server},
        {"/api/2.0/n", 400, R"({"error_code":"INVALID_PARAMETER_VALUE","message":"bad value."})", {},
         u"Databricks refused the request: bad value"_s, CheckErrorCategory::query},
        {"/api/2.0/o", 418, "", {}, u"Databricks answered HTTP 418."_s, CheckErrorCategory::other},
        {"/api/2.0/p", 500, "", {}, u"Databricks answered HTTP 500."_s, CheckErrorCategory::server},
        {"/api/2.0/q", 502, R"({"error_code":12,"message":"upstream"})", {}, u"Databricks answered HTTP 502: upstream"_s,
         CheckErrorCategory::server},
    };
    // Each case has a path of its own, so all answers can be registered before the first request
    // and a failure names its case through the trace.
    for (const Case &c : cases)
        ws.get(c.path, c.status, c.body, c.headers);
    const DatabricksClient client = ws.client();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        try {
            // The second argument is what the request was about. It shows up in the 404 sentence
            // in place of the service's own "gone".
            client.get(client.url(QString::fromStdString(c.path)), u"job 7"_s);
            // Without this line a call that returned normally would skip the checks in the catch
            // block and the case would pass.
            ADD_FAILURE() << "no error";
        } catch (const DatabricksError &error) {
            EXPECT_EQ(error.message(), c.sentence);
            EXPECT_EQ(error.checkCategory(), c.category);
            EXPECT_EQ(error.isThrottle(), c.throttle);
        }
    }
    // An error code sent as a number is read as its text. A JSON object that has neither a code
    // nor a message is not taken as an error body.
    EXPECT_EQ(DatabricksErrorBody::read(R"({"error_code":123})")->errorCode, u"123"_s);
    EXPECT_EQ(DatabricksErrorBody::read("{}"), std::nullopt);
}

// Gives each test a workspace with its own script and a clock that has not moved yet. run() and
// failure() go through the real statement client against that server, and cancels() reads what the
// server recorded.
class DatabricksStatementTest : public ::testing::Test {
protected:
    Workspace ws;
    DatabricksTime time;

    ResultSet run(const DatabricksStatementClient::Statement &s = statement())
    {
        // The client lives only for this call. It is destroyed before run() returns or throws, and
        // that joins a cancel still on its way, so cancels() can be trusted right afterwards.
        const DatabricksStatementClient client(ws.client(), time.pause(), time.now());
        return client.execute(s);
    }
    QString failure(const DatabricksStatementClient::Statement &s = statement())
    {
        return databricksMessage([&] { run(s); });
    }
    // Counts the cancel requests for the one statement ID the canned replies use. Each comparison
    // adds 1 or 0, and the count covers the workspace's whole life, not just the last run.
    size_t cancels()
    {
        size_t n = 0;
        for (const std::string &t : ws.targets())
            n += t == "POST /api/2.0/sql/statements/01ef-aa/cancel";
        return n;
    }
};

TEST_F(DatabricksStatementTest, InlineResultNeedsNoPoll)
{
    ws.script({{200, succeededReply(R"([["1","2024-03-09T10:30:00Z",null],["2","2024-03-09T10:31:00Z","x"]])")}});
    const ResultSet result = run();
    ASSERT_EQ(result.rows.size(), 2);
    // The type is the service's name in small letters behind a prefix. The third column came
    // without a type name and is taken as a string.
    EXPECT_EQ(result.columns[1].type, u"databricks:timestamp"_s);
    EXPECT_EQ(result.columns[2].type, u"databricks:string"_s);
    // A JSON null becomes an empty optional, which keeps it apart from an empty string.
    EXPECT_EQ(result.rows.cell(0, 2), std::nullopt);
    EXPECT_FALSE(result.isTruncated);
    EXPECT_EQ(ws.targets(), std::vector<std::string>{"POST /api/2.0/sql/statements"});
    EXPECT_TRUE(time.pauses.empty());
    // The body asks for one row more than is kept, inline, tagged.
    const auto body = JSONValue::parse(QByteArray::fromStdString(ws.service.server().requests()[0].body));
    // Stops the test when the body is not JSON, since the checks below dereference it.
    ASSERT_TRUE(body);
    // 10000 rows are kept, so 10001 are asked for: the extra row is what shows that more existed.
    EXPECT_EQ((*body)[u"row_limit"].numberValue(), u"10001"_s);
    EXPECT_EQ((*body)[u"wait_timeout"].stringValue(), u"20s"_s);
    EXPECT_EQ((*body)[u"warehouse_id"].stringValue(), warehouse);
    EXPECT_EQ((*body)[u"query_tags"][0][u"value"].stringValue(), u"orders.sql"_s);
    // A null pointer means the member is absent, not that it is present with an empty or null
    // value.
    EXPECT_EQ(body->member(u"catalog"), nullptr);
}

TEST_F(DatabricksStatementTest, PollsOnTheClockAndCancelsAfterTheBudget)
{
    // The second reply repeats for ever, so the statement never finishes and the clock's budget is
    // what ends the loop.
    ws.script({{200, pendingReply()}, {200, pendingReply("RUNNING")}});
    EXPECT_EQ(failure(), DatabricksError::timedOut().message());
    ASSERT_GE(time.pauses.size(), 5u);
    // The wait doubles from half a second up to 4 seconds and then stays there.
    EXPECT_EQ(std::vector<double>(time.pauses.begin(), time.pauses.begin() + 5),
              (std::vector<double>{0.5, 1, 2, 4, 4}));
    double total = 0;
    for (double p : time.pauses)
        total += p;
    // The budget is 180 seconds, and the last pause may overrun it. With the pauses staying at 4,
    // 0.5 + 1 + 2 + 44 x 4 gives 179.5, still under the budget, and one more gives 183.5. The
    // upper bound is therefore 180 plus one longest pause.
    EXPECT_GE(total, 180.0);
    EXPECT_LT(total, 184.0);
    EXPECT_EQ(cancels(), 1u); // joined when the client went away
    const auto requests = ws.service.server().requests();
    // The cancel is the last request on the wire, and it carries an empty JSON object.
    EXPECT_EQ(requests.back().body, "{}");
}

TEST_F(DatabricksStatementTest, ThrottledPollCancelsButSubmissionDoesNot)
{
    // The submission succeeds and the first poll is throttled. By then a statement with a known ID
    // exists on the service, so giving up has to cancel it.
    ws.script({{200, pendingReply()}, {429, "", {{"Retry-After", "5"}}}});
    EXPECT_EQ(failure(), u"Databricks is busy; try again in a moment (retry after 5)."_s);
    EXPECT_EQ(cancels(), 1u);

    // A fresh workspace, so its request list starts empty. Here the submission itself is refused:
    // there is no statement ID yet and so nothing to cancel.
    Workspace other;
    other.script({{429, "", {{"Retry-After", "5"}}}});
    const DatabricksStatementClient client(other.client(), time.pause(), time.now());
    EXPECT_EQ(databricksMessage([&] { client.execute(statement()); }),
              u"Databricks is busy; try again in a moment (retry after 5)."_s);
    EXPECT_EQ(other.targets(), std::vector<std::string>{"POST /api/2.0/sql/statements"});
}

TEST_F(DatabricksStatementTest, FinalStatesAndRefusals)
{
    struct Case {
        std::vector<Workspace::Answer> script;
        QString sentence;
    };
    const std::string token = workspaceToken;
    // A failed statement shows the service's message with the token blanked out and its SQLSTATE
    // added, or a general sentence when there is no message. A reply that claims success is
    // checked as well: it needs a column list, and its announced total has to match, so 5
    // announced rows with 3 received and no further chunk is an error. A refused warehouse adds
    // advice naming that warehouse.
    const QList<Case> cases{
        {{{200, R"({"statement_id":"01ef-aa","status":{"state":"FAILED","sql_state":"42P01","error":{"message":"Table or view not found; token )" + token + R"("}}})"}},
         u"Table or view not found; token <redacted> (SQLSTATE 42P01)"_s},
        {{{200, R"({"statement_id":"01ef-aa","status":{"state":"FAILED"}})"}}, u"The statement failed."_s},
        {{{200, pendingReply()}, {200, pendingReply("CANCELED")}},
         u"The statement was canceled before it gave a result."_s},
        {{{200, pendingReply("CLOSED")}}, u"The statement was closed before it gave a result."_s},
        {{{200, R"({"statement_id":"01ef-aa","status":{}})"}},
         u"Unexpected answer from Databricks: the statement has no state."_s},
        {{{200, R"({"statement_id":"../x","status":{"state":"PENDING"}})"}},
         u"Unexpected answer from Databricks: missing or invalid statement ID."_s},
        {{{200, R"({"statement_id":"01ef-aa","status":{"state":"SUCCEEDED"}})"}},
         u"Unexpected answer from Databricks: the result has no column list."_s},
        {{{200, succeededReply(R"([["1","a",null],["2","b",null],["3","c",null]])", R"(,"total_row_count":5)")}},
         u"Unexpected answer from Databricks: expected 5 rows, received 3."_s},
        {{{403, R"({"error_code":"PERMISSION_DENIED","message":"User is not allowed to use warehouse"})"}},
         u"Signed in, but not allowed: User is not allowed to use warehouse You need Can use on warehouse "_s
             + warehouse + u"; pick another in Advanced."_s},
        {{{404, R"({"error_code":"RESOURCE_DOES_NOT_EXIST","message":"no such warehouse"})"}},
         u"Not found, or not visible to this token: warehouse "_s + warehouse + u"."_s},
    };
    for (const Case &c : cases) {
        // Loading a new script resets the position, so each case's first entry answers its
        // submission on the shared workspace.
        ws.script(c.script);
        EXPECT_EQ(failure(), c.sentence);
    }
    EXPECT_EQ(cancels(), 0u); // none of these leaves a statement running
}

TEST_F(DatabricksStatementTest, ChunksUpToTheCap)
{
    // Chunk 1 carries one row and a link to chunk 2; chunk 2 has no link and so ends the result.
    // With the two rows in the submission's reply that makes 2 + 1 + 1 = 4, the announced total.
    ws.chunk("1", R"({"data_array":[["3","c",null]],"next_chunk_internal_link":"/api/2.0/sql/statements/01ef-aa/result/chunks/2?row_offset=3"})");
    ws.chunk("2", R"({"data_array":[["4","d",null]]})");
    ws.script({{200, succeededReply(R"([["1","a",null],["2","b",null]])", R"(,"total_row_count":4)",
                                    R"(,"next_chunk_internal_link":"/api/2.0/sql/statements/01ef-aa/result/chunks/1")")}});
    const ResultSet result = run();
    EXPECT_EQ(result.rows.size(), 4);
    EXPECT_FALSE(result.isTruncated);
    // The chunks are fetched one after the other, each by the link the previous reply gave, with
    // its query kept as it was.
    EXPECT_EQ(ws.targets(), (std::vector<std::string>{"POST /api/2.0/sql/statements",
                                                      "GET /api/2.0/sql/statements/01ef-aa/result/chunks/1",
                                                      "GET /api/2.0/sql/statements/01ef-aa/result/chunks/2?row_offset=3"}));

    // A result the service says it cut stays cut, however few rows it holds.
    ws.script({{200, succeededReply(R"([["1","a",null]])", R"(,"total_row_count":1,"truncated":true)")}});
    EXPECT_TRUE(run().isTruncated);

    // A hostile link is refused before anything is fetched.
    const size_t before = ws.targets().size();
    // The empty second argument leaves the row total out, so the link is the only thing in this
    // reply that can be refused.
    ws.script({{200, succeededReply(R"([["1","a",null]])", "",
                                    R"(,"next_chunk_internal_link":"/api/2.0/sql/statements/01ef-aa/result/chunks/%2E%2E/%2E%2E/%2E%2E/%2E%2E/token/list")")}});
    EXPECT_EQ(failure(), u"Unexpected answer from Databricks: a result chunk points outside the statement."_s);
    // The one new request is the submission. Neither the chunk nor another path was asked for.
    EXPECT_EQ(ws.targets().size(), before + 1);
}

TEST_F(DatabricksStatementTest, TenThousandRowsAndALinkLeftAreTruncated)
{
    std::string rows = "[";
    // Builds ["0","x",null] up to ["9999","x",null], with a comma before each row except the
    // first.
    for (int i = 0; i < 10000; ++i)
        rows += (i ? ",[\"" : "[\"") + std::to_string(i) + "\",\"x\",null]";
    rows += "]";
    // The chunk is there and readable, so the request count at the end is what proves that the
    // client stopped by itself.
    ws.chunk("1", R"({"data_array":[["a","b",null]]})");
    // The total says 10001 while 10000 rows are kept. At the cap this difference means a cut
    // result, not the row count error a shorter result would give.
    ws.script({{200, succeededReply(rows, R"(,"total_row_count":10001)",
                                    R"(,"next_chunk_internal_link":"/api/2.0/sql/statements/01ef-aa/result/chunks/1")")}});
    const ResultSet result = run();
    EXPECT_EQ(result.rows.size(), 10000);
    EXPECT_TRUE(result.isTruncated);
    EXPECT_EQ(ws.targets().size(), 1u); // the link left is not followed
}

// Sets up a provider over a temporary connector file, secrets held in memory, one workspace and a
// test clock. Most tests first save a connector called prod, then register answers and call the
// provider. The workspace's request list then tells what was sent.
class DatabricksProviderTest : public ::testing::Test {
protected:
    // Declared before the store because the store's initialiser asks it for the path. The reverse
    // order of destruction also keeps the directory in place until the store is gone.
    QTemporaryDir dir;
    LocalConnectorStore store{dir.path() + u"/connectors.json"_s, std::make_shared<MemorySecretStore>()};
    Workspace ws;
    DatabricksTime time;
    // The tests hold the two caches themselves, so they can fill them before a call and read
    // afterwards what the provider has put in.
    NameCache names;
    DatabricksWarehouseCache warehouses;

    DatabricksProvider provider()
    {
        return DatabricksProvider(store, ws.fetcher(), names, warehouses, time.now(), time.pause());
    }
    static WatchDefinition monitor(const QString &body)
    {
        WatchDefinition d;
        d.id = u"orders.sql"_s;
        d.kind = u"databricks.custom-sql"_s;
        d.body = body;
        // The full text has a header line that the body lacks. The run test needs the two to
        // differ to show which one is sent.
        d.statement = u"-- kind: databricks.custom-sql\n"_s + body;
        return d;
    }
};

TEST_F(DatabricksProviderTest, FormDraftAndTest)
{
    DatabricksProvider p = provider();
    // The suggestion comes from the host's first label. A label made of dbc and two groups is
    // shortened to dbc-1a2b, one that starts with a digit gets a databricks- prefix, and with no
    // host the suggestion is just databricks.
    EXPECT_EQ(p.suggestedName({{u"host"_s, u"dbc-1a2b-3c4d.cloud.databricks.com"_s}}), u"dbc-1a2b"_s);
    EXPECT_EQ(p.suggestedName({{u"host"_s, u"analytics.cloud.databricks.com"_s}}), u"analytics"_s);
    EXPECT_EQ(p.suggestedName({{u"host"_s, u"123-abc.cloud.databricks.com"_s}}), u"databricks-123-abc"_s);
    EXPECT_EQ(p.suggestedName({}), u"databricks"_s);
    // Two fields are wrong here: the token is missing and the warehouse contains a slash. The
    // token is the one reported.
    EXPECT_EQ(databricksMessage([&] { p.draft({{u"host"_s, workspaceHost}, {u"warehouse"_s, u"x/y"_s}}, {}); }),
              u"Paste the access token."_s);
    EXPECT_EQ(databricksMessage([&] {
                  p.draft({{u"host"_s, workspaceHost}, {u"token"_s, u"t"_s}, {u"warehouse"_s, u"/sql/1.0/x"_s}}, {});
              }),
              u"The SQL warehouse is its ID or its HTTP path, like /sql/1.0/warehouses/1234567890abcdef."_s);
    // The draft cleans up what was typed: the upper-case address with scheme and path becomes the
    // plain host, the spaces around the token go, and the warehouse's HTTP path becomes its ID.
    const ConnectorDraft draft =
        p.draft({{u"host"_s, u"HTTPS://"_s + workspaceHost.toUpper() + u"/sql"_s},
                 {u"token"_s, u" t "_s},
                 {u"warehouse"_s, u"/sql/1.0/warehouses/"_s + warehouse},
                 {u"name"_s, u"prod"_s}},
                {});
    // The settings hold exactly the host and the warehouse. The token travels apart from them, in
    // the draft's secret.
    EXPECT_EQ(draft.connector.settings,
              (QMap<QString, QString>{{u"host"_s, workspaceHost}, {u"warehouse"_s, warehouse}}));
    EXPECT_EQ(draft.secret, u"t"_s);

    ws.get("/api/2.0/preview/scim/v2/Me", 200, R"({"userName":"ann@acme.test"})");
    ws.get("/api/2.0/sql/warehouses", 200,
           R"({"warehouses":[{"id":"abc123def456","name":"Starter","cluster_size":"2X-Small","state":"RUNNING",)"
           R"("enable_serverless_compute":true,"auto_stop_mins":10},{"id":"w2","warehouse_type":"PRO"}]})");
    // The form names a warehouse that the listing does not contain. The test still succeeds and
    // adds a line of advice to its summary.
    const ConnectorIdentity identity = p.test({{u"host"_s, workspaceHost},
                                               {u"token"_s, QString::fromStdString(workspaceToken)},
                                               {u"warehouse"_s, u"nope"_s}});
    // The second warehouse was listed without a name, so its ID stands in for it, and its details
    // hold just the type because nothing else was sent.
    EXPECT_EQ(identity.summary,
              (QStringList{u"ann@acme.test"_s, workspaceHost,
                           u"Warehouses you can see: Starter (abc123def456, Serverless \u00B7 2X-Small \u00B7 running "_s
                           u"\u00B7 stops 10 min after a query); w2 (w2, Pro)"_s,
                           u"Warehouse nope is not among them: check its ID and your Can use permission."_s}));
    // Listing the warehouses also fills both caches, which are asked with the host as well as the
    // ID.
    EXPECT_EQ(names.name(warehouse, NameCache::Thing{u"warehouse"_s}, workspaceHost), u"Starter"_s);
    EXPECT_EQ(warehouses.warehouse(u"w2"_s, workspaceHost)->type, u"pro"_s);
}

TEST_F(DatabricksProviderTest, ABlankTokenIsKeptForTheSameWorkspaceWhateverTheWarehouse)
{
    DatabricksProvider p = provider();
    // Saves a connector with a token first; the edits below refer to it by its name, prod.
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s},
           {u"warehouse"_s, warehouse}});
    struct Case {
        FormValues edit; // the token left blank
        QString kept;    // the token the edit keeps, or the refusal
    };
    // What counts is the parsed host, not the typed text: the address with https and a path still
    // means the same workspace, and a changed or missing warehouse makes no difference. Another
    // host is refused even though the warehouse is the same.
    const std::vector<Case> cases{
        {{{u"host"_s, workspaceHost}, {u"warehouse"_s, u"w2"_s}}, QString::fromStdString(workspaceToken)},
        {{{u"host"_s, u"https://"_s + workspaceHost + u"/sql"_s}}, QString::fromStdString(workspaceToken)},
        {{{u"host"_s, u"adb-1.azuredatabricks.net"_s}, {u"warehouse"_s, warehouse}},
         u"Type the token again: it is only sent to the address it was saved for."_s},
    };
    for (const Case &c : cases) {
        QString kept;
        try {
            kept = p.keepingSecrets(c.edit, u"prod"_s).value(u"token"_s);
        } catch (const QuenlarkError &error) {
            kept = error.message();
        }
        EXPECT_EQ(kept, c.kept) << c.edit.value(u"host"_s).toStdString();
    }
}

TEST_F(DatabricksProviderTest, RunChoosesTheWarehouseAndSendsTheCheckedText)
{
    DatabricksProvider p = provider();
    // The connector is saved without a warehouse, so the run has to find one elsewhere.
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    ws.get("/api/2.0/sql/warehouses", 200,
           R"({"warehouses":[{"id":"abc123def456","name":"Starter"},{"id":"w2","name":"Big"}]})");
    WatchDefinition m = monitor(u"SELECT order_id AS ORDER_ID FROM sales.orders"_s);
    // Two warehouses are listed and neither the monitor nor the connector chooses, so the run
    // stops and names both instead of picking one.
    EXPECT_EQ(databricksMessage([&] { p.run(m, u"quenlark:orders.sql"_s); }),
              u"Pick a SQL warehouse (Advanced), or set one on the connector: Starter, Big."_s);

    ws.script({{200, succeededReply(R"([["1","a",null]])", R"(,"total_row_count":1)")}});
    // The monitor may give the warehouse as its HTTP path; the request then carries the plain ID,
    // w2. The role has no counterpart here and yields a warning, and the database is sent as the
    // catalog.
    m.warehouse = u"/sql/1.0/warehouses/w2"_s;
    m.role = u"ANALYST"_s;
    m.database = u"main"_s;
    const QueryAnswer answer = p.run(m, u"quenlark:orders.sql"_s);
    EXPECT_EQ(answer.result.rows.size(), 1);
    EXPECT_EQ(answer.warnings, QStringList{u"-- role: does not apply to Databricks; it is ignored."_s});
    const auto requests = ws.service.server().requests();
    // The submission is the last request of the run, because the scripted reply finishes at once
    // and needs no poll.
    const auto body = JSONValue::parse(QByteArray::fromStdString(requests.back().body));
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)[u"statement"].stringValue(), m.body); // the checked text, not the whole file
    EXPECT_EQ((*body)[u"warehouse_id"].stringValue(), u"w2"_s);
    EXPECT_EQ((*body)[u"catalog"].stringValue(), u"main"_s);
    EXPECT_EQ((*body)[u"query_tags"][0][u"value"].stringValue(), u"orders.sql"_s);

    // A write is refused before any request, in the run and in the editor.
    const size_t before = ws.targets().size();
    // The expected text comes from the editor's own check, so the two cannot drift apart. If the
    // editor accepted this SQL the expectation would be empty, and if the run accepted it the
    // message would differ, so either one letting it through fails the test.
    EXPECT_EQ(databricksMessage([&] { p.run(monitor(u"EXECUTE IMMEDIATE 'DROP TABLE t'"_s), {}); }),
              p.queryProblem(u"databricks.custom-sql"_s, u"EXECUTE IMMEDIATE 'DROP TABLE t'"_s).value_or(QString()));
    EXPECT_EQ(ws.targets().size(), before);
    EXPECT_EQ(databricksMessage([&] {
                  // A connector name that is not saved is reported together with the names that
                  // are.
                  WatchDefinition other = monitor(u"SELECT 1"_s);
                  other.connection = u"nope"_s;
                  p.run(other, {});
              }),
              u"No Databricks connector named \"nope\". Available: prod."_s);
}

TEST_F(DatabricksProviderTest, CostNoteReadsWarehousesNamedByPath)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    ws.get("/api/2.0/sql/warehouses/w2", 200,
           R"({"id":"w2","name":"Big","warehouse_type":"PRO","cluster_size":"Small","auto_stop_mins":10})");
    // The interval is in seconds: 900 is 15 minutes. A warehouse that stays up 10 minutes after
    // each check runs 10 of every 15 minutes, which rounds to 67%. The place names it by path, and
    // its details are read by ID.
    const auto note = p.cost(SQLPlace{u"prod"_s, u"/sql/1.0/warehouses/w2"_s, {}, {}}, 900);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, u"Pro Small, stops 10 min after a check: at every 15 min it runs about 67% of the time. "_s
                          u"Check less often, use a serverless warehouse with a short auto-stop, or watch jobs with "_s
                          u"Failed job runs, which costs nothing."_s);
    EXPECT_TRUE(note->isWarning);
    DatabricksWarehouse w;
    w.autoStopMinutes = 10;
    // The warning ends at half the time: 10 minutes in 1200 seconds is exactly 50% and still
    // warns, and one second more drops below it.
    EXPECT_TRUE(DatabricksProvider::costOf(w, 1200)->isWarning);
    EXPECT_FALSE(DatabricksProvider::costOf(w, 1201)->isWarning);
    // An auto-stop of 0 means that the warehouse does not stop, so no share of time is worked out,
    // even for a check each minute.
    w.autoStopMinutes = 0;
    EXPECT_EQ(DatabricksProvider::costOf(w, 60)->text,
              u"Classic never stops on its own: it runs all the time, checks or not."_s);
    // An interval of 0 gives no note; there is no share of time to compute.
    EXPECT_EQ(DatabricksProvider::costOf(w, 0), std::nullopt);
}

TEST(DatabricksJobRunsWords, Refusals)
{
    const QDateTime now(QDate(2026, 12, 15), QTime(12, 0), QTimeZone::utc());
    struct Case {
        QString query;
        QString sentence;
    };
    // The lookback cases include texts that a general number parser would take: inf, nan and 1e1.
    // The last would be 10 hours, inside the range, and is refused for its spelling. The status
    // refusal quotes the whole word and then the part it does not know.
    const QList<Case> cases{
        {u"job:abc"_s, u"job:abc is not a job ID, a number like job:123456."_s},
        {u"job:../1"_s, u"job:../1 is not a job ID, a number like job:123456."_s},
        {u"lookback:30m"_s, u"lookback:30m is not between 1h and 7d, like lookback:24h."_s},
        {u"lookback:8d"_s, u"lookback:8d is not between 1h and 7d, like lookback:24h."_s},
        {u"lookback:infh"_s, u"lookback:infh is not between 1h and 7d, like lookback:24h."_s},
        {u"lookback:nanh"_s, u"lookback:nanh is not between 1h and 7d, like lookback:24h."_s},
        {u"lookback:1e1h"_s, u"lookback:1e1h is not between 1h and 7d, like lookback:24h."_s},
        {u"status:failed,oops"_s,
         u"status:failed,oops: \"oops\" is not one of failed, timedout, canceled, upstream_failed, upstream_canceled, "_s
         u"maximum_concurrent_runs_reached, excluded, disabled, success_with_failures or success."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(databricksMessage([&] { DatabricksJobRuns(c.query, now); }), c.sentence) << c.query.toStdString();
    // Fractions are allowed: 1.5 days is 1.5 x 86400 = 129600 seconds. 168 hours is 604800
    // seconds, the same as the upper limit of 7 days.
    EXPECT_EQ(DatabricksJobRuns::seconds(u"1.5d"_s), 129600);
    EXPECT_EQ(DatabricksJobRuns::seconds(u"168h"_s), 604800);
    // An empty query is valid and means failed and timed out runs of the last 24 hours, 86400
    // seconds.
    const DatabricksJobRuns defaults(u""_s, now);
    EXPECT_EQ(defaults.results(), (QStringList{u"failed"_s, u"timedout"_s}));
    EXPECT_EQ(defaults.lookback(), 86400);
}

TEST_F(DatabricksProviderTest, JobRunsPageToTheirCapWithExactIds)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    // Every page says there is more: the twentieth ends the listing, cut.
    ws.handle("/api/2.2/jobs/runs/list", [](const httplib::Request &req, httplib::Response &res) {
        // Each page names a token of its own: "more", "more1", "more11", ...
        const std::string next = req.has_param("page_token") ? req.get_param_value("page_token") + "1" : "more";
        // ... and holds runs of its own (the first page's failed run keeps its exact id).
        const size_t page = req.has_param("page_token") ? req.get_param_value("page_token").size() - 3 : 0;
        // The run IDs have to differ from page to page. A page with nothing new ends a listing
        // early, as a later test shows, and the cap on pages would then not be reached.
        const std::string failed = page == 0 ? "9007199254740995" : std::to_string(1000 + page);
        // Both large IDs lie above 2^53, where a double can no longer hold each whole number:
        // 9007199254740993 would turn into ...992 and 9007199254740995 into ...996. The row checks
        // below thus prove that the digits were kept as text.
        res.set_content(R"({"runs":[{"job_id":9007199254740993,"run_id":)" + failed + R"(,"run_name":"nightly",)"
                        R"("state":{"result_state":"FAILED","state_message":"boom"},"start_time":1765800000000,)"
                        R"("end_time":1765800090000,"run_duration":90000,"trigger":"PERIODIC",)"
                        R"("run_page_url":"https://dbc/run/1"},)"
                        R"({"job_id":7,"run_id":)" + std::to_string(2000 + page)
                            + R"(,"state":{"result_state":"SUCCESS"}}],"next_page_token":")" + next + R"("})",
                        "application/json");
    });
    // The blank line between the two words shows that any run of white space separates them.
    WatchDefinition m = monitor(u"job:9007199254740993\n\nlookback:2h"_s);
    m.kind = u"databricks.job-runs"_s;
    const QueryAnswer answer = p.run(m, u"quenlark:runs.sql"_s);
    EXPECT_TRUE(answer.result.isTruncated);
    // Twenty pages give one row each. The second run on each page succeeded, and the default
    // statuses leave it out.
    ASSERT_EQ(answer.result.rows.size(), 20);
    const ResultRow row = answer.result.rows.at(0);
    EXPECT_EQ(row[0], u"nightly"_s);
    EXPECT_EQ(row[1], u"9007199254740993"_s);
    EXPECT_EQ(row[3], u"9007199254740995"_s);
    EXPECT_EQ(row[4], u"FAILED"_s);
    EXPECT_EQ(row[6], u"boom"_s);
    // The service sends milliseconds and the cell holds seconds. The run's 90000 ms likewise
    // become 1m 30s two cells further on.
    EXPECT_EQ(row[9], u"1765800000"_s);
    EXPECT_EQ(row[11], u"1m 30s"_s);
    const auto targets = ws.targets();
    ASSERT_EQ(targets.size(), 20u);
    // The lookback of 2h is 7200 seconds, taken from the test clock's start and sent in
    // milliseconds. The job ID keeps all its digits here too.
    EXPECT_EQ(targets[0], "GET /api/2.2/jobs/runs/list?completed_only=true&start_time_from="
                              + std::to_string((time.start.toSecsSinceEpoch() - 7200) * 1000)
                              + "&limit=24&job_id=9007199254740993");
    // The compared ending "&page_token=more" is 16 characters long, which is where the number
    // comes from.
    EXPECT_EQ(targets[1].substr(targets[1].size() - 16), "&page_token=more");
    // A bad id is refused before any connector is opened.
    m.body = u"job:1/../2"_s;
    m.connection = u"missing"_s;
    EXPECT_EQ(databricksMessage([&] { p.run(m, {}); }), u"job:1/../2 is not a job ID, a number like job:123456."_s);
    EXPECT_EQ(ws.targets().size(), 20u);
}


TEST_F(DatabricksProviderTest, ARepeatedPageTokenEndsTheListIncompleteWithNoRunTwice)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    // Per job, the run and the next token each page gives, by the token it was
    // asked for ("" for the first page).
    struct Case {
        std::string job;
        // In the second case the first page gives run 21 and names t1, t1 gives 22 and names t2,
        // and t2 gives 23 and names t1 again. That token was already used, so the listing stops
        // after three requests with three runs.
        std::map<std::string, std::pair<std::string, std::string>> pages;
        QStringList runs;
        size_t requests;
    };
    const std::vector<Case> cases{
        // Every page names the token just sent.
        {"1", {{"", {"11", "t"}}, {"t", {"12", "t"}}}, {u"11"_s, u"12"_s}, 2},
        // A token met again two pages later.
        {"2", {{"", {"21", "t1"}}, {"t1", {"22", "t2"}}, {"t2", {"23", "t1"}}}, {u"21"_s, u"22"_s, u"23"_s}, 3},
    };
    ws.handle("/api/2.2/jobs/runs/list", [&](const httplib::Request &req, httplib::Response &res) {
        for (const Case &c : cases) {
            if (req.get_param_value("job_id") != c.job)
                continue;
            // A request without a token yields an empty string, which is the first page's key. A
            // token that no page named makes at() throw, so a wrong request cannot pass for a
            // page.
            const auto &[run, next] = c.pages.at(req.get_param_value("page_token"));
            res.set_content(R"({"runs":[{"job_id":)" + c.job + R"(,"run_id":)" + run
                                + R"(,"state":{"result_state":"FAILED"}}],"next_page_token":")" + next + R"("})",
                            "application/json");
        }
    });
    for (const Case &c : cases) {
        WatchDefinition m = monitor(u"job:"_s + QString::fromStdString(c.job) + u"\n\nlookback:2h"_s);
        m.kind = u"databricks.job-runs"_s;
        // The workspace keeps the requests of the earlier cases, so the count is taken as a
        // difference.
        const size_t before = ws.targets().size();
        const QueryAnswer answer = p.run(m, u"quenlark:runs.sql"_s);
        QStringList runs;
        for (const ResultRow &row : answer.result.rows)
            runs.append(row[3].value_or(QString()));
        EXPECT_EQ(runs, c.runs) << c.job;
        // Stopping at a repeated token leaves the rest of the list unknown, and the result has to
        // say so.
        EXPECT_TRUE(answer.result.isTruncated) << c.job;
        EXPECT_EQ(ws.targets().size() - before, c.requests) << c.job;
    }
}

TEST_F(DatabricksProviderTest, TheSameItemsUnderEverNewTokensEndTheListIncompleteWithNoItemTwice)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    // Each listing hands out the same items on every page, each page naming a
    // new token ("t1", "t2", ...): the second page, holding nothing new, ends it.
    struct Case {
        // Kind and list exclude each other: a case with a kind runs a monitor, one without it asks
        // the picker named in list. The column is used just for monitors and stays 0 for pickers.
        std::string path;
        std::string items; // the page's members before its next token
        QString kind;      // a monitor of this kind reads the listing ...
        QString list;      // ... or this picker does
        qsizetype column;  // the row cell holding an item's id
        QStringList ids;
    };
    const std::string runs = R"("runs":[{"job_id":1,"run_id":11,"state":{"result_state":"FAILED"}},)"
                             R"({"job_id":1,"run_id":12,"state":{"result_state":"FAILED"}}])";
    const std::string pipelines =
        R"("statuses":[{"pipeline_id":"p1","latest_updates":[{"update_id":"u1","state":"FAILED"}]}])";
    const std::string alerts = R"("alerts":[{"id":"a1","evaluation":{"state":"TRIGGERED"}}])";
    const std::vector<Case> cases{
        {"/api/2.2/jobs/runs/list", runs, u"databricks.job-runs"_s, {}, 3, {u"11"_s, u"12"_s}},
        {"/api/2.0/pipelines", pipelines, u"databricks.pipeline-updates"_s, {}, 1, {u"p1"_s}},
        {"/api/2.0/alerts", alerts, u"databricks.sql-alerts"_s, {}, 1, {u"a1"_s}},
        {"/api/2.2/jobs/list", R"("jobs":[{"job_id":5},{"job_id":6}])", {}, u"jobs"_s, 0, {u"5"_s, u"6"_s}},
        {"/api/2.0/pipelines", pipelines, {}, u"pipelines"_s, 0, {u"p1"_s}},
        {"/api/2.0/alerts", alerts, {}, u"alerts"_s, 0, {u"a1"_s}},
    };
    for (const Case &c : cases) {
        // The captured case belongs to the vector, not to the loop's step, so it stays valid while
        // the server answers. A path used by two cases gets its second answer here in place of the
        // first.
        ws.handle(c.path, [&c](const httplib::Request &req, httplib::Response &res) {
            const std::string token = req.has_param("page_token") ? req.get_param_value("page_token") : "t0";
            // A request without a token counts as "t0" and names t1; the request with t1 names t2.
            // The token is new each time, so only the repeated items can tell the provider that
            // the listing is going nowhere.
            const std::string next = "t" + std::to_string(std::stoi(token.substr(1)) + 1);
            res.set_content("{" + c.items + R"(,"next_page_token":")" + next + R"("})", "application/json");
        });
        const size_t before = ws.targets().size();
        QStringList ids;
        if (!c.kind.isEmpty()) {
            WatchDefinition m = monitor(QString());
            m.kind = c.kind;
            const QueryAnswer answer = p.run(m, {});
            for (const ResultRow &row : answer.result.rows)
                ids.append(row[c.column].value_or(QString()));
            // A monitor's result can say that it is incomplete. A picker returns a plain list, so
            // for it just the items are checked.
            EXPECT_TRUE(answer.result.isTruncated) << c.path;
        } else {
            for (const Choice &choice : p.choices(ChoiceList(c.list, QString(), {}), std::nullopt))
                ids.append(choice.id);
        }
        EXPECT_EQ(ids, c.ids) << c.path << " " << c.list.toStdString();
        // The second page is needed to find out that nothing new comes; a third must not be asked
        // for.
        EXPECT_EQ(ws.targets().size() - before, 2u) << c.path << " " << c.list.toStdString();
    }
}

// ---------------------------------------------------------------- query forms

TEST(DatabricksQueryForms, WriteAndReadBack)
{
    // The default statuses are left out of the text, while the lookback is written even at its
    // default.
    EXPECT_EQ(DatabricksJobRunsForm().query(), u"lookback:24h"_s);
    DatabricksJobRunsForm runs;
    runs.jobs = {u"123"_s, u"456"_s};
    runs.statuses = {u"canceled"_s, u"failed"_s};
    runs.lookback = u"7d"_s;
    // The statuses come out in a fixed order, failed before canceled, and not as they were
    // assigned above.
    EXPECT_EQ(runs.query(), u"job:123 job:456 status:failed,canceled lookback:7d"_s);
    EXPECT_EQ(DatabricksJobRunsForm::fromQuery(runs.query()), runs);
    runs.statuses = {};
    EXPECT_EQ(runs.query(), u"job:123 job:456 lookback:7d"_s);
    // A run accepts lookbacks such as 2h, but this form does not read them back. No form is
    // returned then, so the query's text is not replaced by something close to it.
    EXPECT_EQ(DatabricksJobRunsForm::fromQuery(u"lookback:2h"_s), std::nullopt);
    EXPECT_EQ(DatabricksJobRunsForm::fromQuery(u"lookback:1d"_s), std::nullopt);
    EXPECT_EQ(DatabricksJobRunsForm::fromQuery(u"bogus:1"_s), std::nullopt);
    EXPECT_EQ(DatabricksJobRunsForm::fromQuery(u"job"_s), std::nullopt);
    // The form reads a job ID without checking it, though a run would refuse job:abc. The
    // upper-case FAILED is recognised, and since failed and timedout are the defaults, the status
    // is dropped when the form is written again.
    const auto capitals = DatabricksJobRunsForm::fromQuery(u"job:abc status:FAILED,timedout"_s);
    ASSERT_TRUE(capitals);
    EXPECT_EQ(capitals->jobs, QStringList{u"abc"_s});
    EXPECT_EQ(capitals->query(), u"job:abc lookback:24h"_s);

    EXPECT_EQ(DatabricksPipelinesForm().query(), u"status:failed"_s);
    DatabricksPipelinesForm pipelines;
    pipelines.pipelines = {u"p1"_s, u"p2"_s};
    pipelines.name = u"sales%"_s;
    pipelines.statuses = {u"canceled"_s, u"failed"_s};
    pipelines.unhealthyOnly = true;
    // The name is missing from the text although it is set: once pipelines are listed by ID it is
    // left out, since a query with both is refused.
    EXPECT_EQ(pipelines.query(), u"pipeline:p1 pipeline:p2 status:failed,canceled health:unhealthy"_s);
    EXPECT_EQ(DatabricksPipelinesForm::fromQuery(u""_s), DatabricksPipelinesForm());
    EXPECT_EQ(DatabricksPipelinesForm::fromQuery(u"owner:x"_s), std::nullopt);
    EXPECT_EQ(DatabricksPipelinesForm::fromQuery(u"health:ok"_s), std::nullopt);
    // With the IDs gone the name is written, so the form survives the way to text and back without
    // loss.
    pipelines.pipelines = {};
    EXPECT_EQ(DatabricksPipelinesForm::fromQuery(pipelines.query()), pipelines);

    DatabricksAlertsForm alerts;
    EXPECT_EQ(alerts.query(), u"state:triggered"_s);
    alerts.alerts = {u"a1"_s};
    alerts.states = {u"error"_s};
    EXPECT_EQ(alerts.query(), u"alert:a1 state:error"_s);
    // No chosen state means no state word at all, which differs from the default form with its
    // state:triggered.
    alerts.states = {};
    EXPECT_EQ(alerts.query(), u"alert:a1"_s);
    alerts.alerts = {u"a1"_s, u"a2"_s};
    alerts.states = {u"error"_s, u"triggered"_s};
    // As with the job runs, the order is fixed: triggered comes before error whatever was
    // assigned.
    EXPECT_EQ(alerts.query(), u"alert:a1 alert:a2 state:triggered,error"_s);
    EXPECT_EQ(DatabricksAlertsForm::fromQuery(alerts.query()), alerts);
    EXPECT_EQ(DatabricksAlertsForm::fromQuery(u""_s), DatabricksAlertsForm());
    EXPECT_EQ(DatabricksAlertsForm::fromQuery(u"state:ok"_s), std::nullopt);
    EXPECT_EQ(DatabricksAlertsForm::fromQuery(u"bogus:1"_s), std::nullopt);
}

// ---------------------------------------------------------------- words and row items

TEST(DatabricksItemWords, StatesTriggersAndRunStates)
{
    using Tone = ItemDetail::Tone;
    struct Case {
        std::optional<QString> word;
        std::optional<QString> text;
        Tone tone;
    };
    // The words are matched whatever their case. A missing word gives no text and a neutral tone.
    // A canceled item is neutral and not failed, and an upstream failure is a warning, because the
    // item itself did not break.
    const QList<Case> cases{
        {std::nullopt, std::nullopt, Tone::neutral},
        {u"success"_s, u"Succeeded"_s, Tone::success},
        {u"ok"_s, u"OK"_s, Tone::success},
        {u"waiting"_s, u"Waiting"_s, Tone::neutral},
        {u"TIMEDOUT"_s, u"Timed out"_s, Tone::failed},
        {u"UPSTREAM_FAILED"_s, u"Upstream failed"_s, Tone::warning},
        {u"TRIGGERED"_s, u"Triggered"_s, Tone::warning},
        {u"ERROR"_s, u"Error"_s, Tone::failed},
        {u"RUNNING"_s, u"Running"_s, Tone::progress},
        {u"CANCELED"_s, u"Canceled"_s, Tone::neutral},
    };
    for (const Case &c : cases) {
        const auto got = DatabricksItems::state(c.word);
        EXPECT_EQ(got.text, c.text) << c.word.value_or(u"-"_s).toStdString();
        EXPECT_EQ(got.tone, c.tone) << c.word.value_or(u"-"_s).toStdString();
    }
    // A plain execution error adds nothing to "Failed" and is left out, while another code such as
    // a cloud failure is appended. With neither word the text is empty.
    EXPECT_EQ(DatabricksItems::runState(u"FAILED"_s, u"RUN_EXECUTION_ERROR"_s).text, u"Failed"_s);
    EXPECT_EQ(DatabricksItems::runState(u"FAILED"_s, u"CLOUD_FAILURE"_s).text, u"Failed, cloud failure"_s);
    EXPECT_EQ(DatabricksItems::runState(std::nullopt, std::nullopt).text, u""_s);
    // A one-time run has no trigger word. Two names get wording of their own, job task and table
    // update, while FILE_ARRIVAL just becomes lower-case words.
    EXPECT_EQ(DatabricksItems::trigger(u"ONE_TIME"_s), std::nullopt);
    EXPECT_EQ(DatabricksItems::trigger(u"PERIODIC"_s), u"schedule"_s);
    EXPECT_EQ(DatabricksItems::trigger(u"RUN_JOB_TASK"_s), u"job task"_s);
    EXPECT_EQ(DatabricksItems::trigger(u"TABLE"_s), u"table update"_s);
    EXPECT_EQ(DatabricksItems::trigger(u"FILE_ARRIVAL"_s), u"file arrival"_s);
    // Each value stays at the place where it first occurs.
    EXPECT_EQ(DatabricksItems::uniqued({u"a"_s, u"b"_s, u"a"_s}), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(DatabricksItems::pipelineLink(u"p1"_s, u"u1"_s, DatabricksWorkspace{workspaceHost}),
              u"https://"_s + workspaceHost + u"/pipelines/p1/updates/u1"_s);
    EXPECT_EQ(DatabricksItems::alertLink(u"7f3a"_s, DatabricksWorkspace{workspaceHost}),
              u"https://"_s + workspaceHost + u"/sql/alerts-v2/7f3a"_s);
}

TEST(DatabricksRowItems, FromTheSavedCellsAlone)
{
    using Tone = ItemDetail::Tone;
    // Job runs: the title falls back to the job; a trigger hides the creator.
    EXPECT_EQ(DatabricksItems::run(SavedFields({{u"RUN_ID"_s, u"5"_s}})), std::nullopt);
    auto run = DatabricksItems::run(SavedFields({{u"JOB"_s, u"Nightly"_s}, {u"RUN_ID"_s, u"5"_s},
                                                 {u"RESULT"_s, u"FAILED"_s}, {u"TERMINATION_CODE"_s, u"CLOUD_FAILURE"_s},
                                                 {u"TRIGGER"_s, u"PERIODIC"_s}, {u"CREATOR"_s, u"ann"_s},
                                                 {u"DURATION"_s, u"1m 30s"_s}, {u"MESSAGE"_s, u"a < b"_s},
                                                 {u"END_TIME"_s, u"1765800000"_s}}));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->reference, u"run 5"_s);
    EXPECT_EQ(run->title, u"Nightly"_s);
    EXPECT_EQ(run->state, u"Failed, cloud failure"_s);
    EXPECT_EQ(run->tone, Tone::failed);
    EXPECT_EQ(run->author, std::nullopt);
    EXPECT_EQ(run->glance, QStringList{u"schedule"_s});
    // The trigger appears twice on purpose: in small letters at a glance, and with a capital as a
    // fact. The message is not among the facts because it forms the body, escaped.
    EXPECT_EQ(run->facts, (QList<ItemDetailFact>{{u"Job"_s, u"Nightly"_s}, {u"Trigger"_s, u"Schedule"_s},
                                                 {u"Termination"_s, u"Cloud failure"_s},
                                                 {u"Duration"_s, u"1m 30s"_s}}));
    EXPECT_EQ(run->bodyHTML, u"<p>a &lt; b</p>"_s);
    EXPECT_EQ(run->date, QDateTime::fromSecsSinceEpoch(1765800000));
    // These cells were saved with the alert, so the item is marked as not freshly read; the detail
    // test expects the opposite.
    EXPECT_FALSE(run->isLive);
    // ONE_TIME gives no trigger word, so the creator appears as the author. Without a run ID the
    // reference is just "run".
    run = DatabricksItems::run(SavedFields({{u"RUN_NAME"_s, u"r"_s}, {u"TRIGGER"_s, u"ONE_TIME"_s},
                                            {u"CREATOR"_s, u"ann"_s}, {u"RESULT"_s, u"CANCELED"_s}}));
    EXPECT_EQ(run->author, (ItemDetail::Person{u"ann"_s, std::nullopt}));
    EXPECT_TRUE(run->glance.isEmpty());
    EXPECT_EQ(run->reference, u"run"_s);
    EXPECT_EQ(run->tone, Tone::neutral);

    // Pipeline updates: a person's update has an author, any other cause a glance.
    EXPECT_EQ(DatabricksItems::update(SavedFields({{u"UPDATE_ID"_s, u"u"_s}})), std::nullopt);
    // The pipeline's ID stands in for its missing name, and a question mark for the missing update
    // ID. A user action shows the person as author and is left out of the facts.
    auto update = DatabricksItems::update(SavedFields({{u"PIPELINE_ID"_s, u"p1"_s}, {u"CAUSE"_s, u"USER_ACTION"_s},
                                                       {u"RUN_AS"_s, u"bob"_s}, {u"STATE"_s, u"FAILED"_s}}));
    EXPECT_EQ(update->title, u"p1"_s);
    EXPECT_EQ(update->reference, u"update ?"_s);
    EXPECT_EQ(update->author, (ItemDetail::Person{u"bob"_s, std::nullopt}));
    EXPECT_TRUE(update->glance.isEmpty());
    EXPECT_TRUE(update->facts.isEmpty());
    update = DatabricksItems::update(SavedFields({{u"PIPELINE"_s, u"Sales"_s}, {u"PIPELINE_ID"_s, u"p1"_s},
                                                  {u"UPDATE_ID"_s, u"0123456789abcdef0123456789abcdef0123"_s},
                                                  {u"CAUSE"_s, u"SCHEMA_CHANGE"_s}, {u"RUN_AS"_s, u"bob"_s},
                                                  {u"HEALTH"_s, u"UNHEALTHY"_s}}));
    // A long update ID is cut to its first 8 characters.
    EXPECT_EQ(update->reference, u"update 01234567"_s);
    // The update ran as somebody, but a schema change caused it, so no person is named as its
    // author.
    EXPECT_EQ(update->author, std::nullopt);
    EXPECT_EQ(update->glance, QStringList{u"schema change"_s});
    EXPECT_EQ(update->facts, (QList<ItemDetailFact>{{u"Pipeline"_s, u"Sales"_s}, {u"Cause"_s, u"Schema change"_s},
                                                    {u"Health"_s, u"Unhealthy"_s}}));

    // SQL alerts.
    const QHash<QString, QString> alertRow{{u"ALERT"_s, u"Revenue drop"_s}, {u"ID"_s, u"7f3a"_s},
                                           {u"STATE"_s, u"TRIGGERED"_s}, {u"CONDITION"_s, u"SUM(revenue) < 1000"_s},
                                           {u"WAREHOUSE_ID"_s, u"abc123"_s}, {u"QUERY"_s, u"SELECT \"a\" < 1"_s}};
    auto alert = DatabricksItems::alert(SavedFields(alertRow));
    EXPECT_EQ(alert->reference, u"SUM(revenue) < 1000"_s);
    EXPECT_EQ(alert->title, u"Revenue drop"_s);
    EXPECT_EQ(alert->state, u"Triggered"_s);
    EXPECT_EQ(alert->tone, Tone::warning);
    EXPECT_EQ(alert->facts, (QList<ItemDetailFact>{{u"Condition"_s, u"SUM(revenue) < 1000"_s},
                                                   {u"Warehouse"_s, u"abc123"_s}}));
    EXPECT_EQ(alert->bodyHTML, u"<pre>SELECT &quot;a&quot; &lt; 1</pre>"_s);
    QHash<QString, QString> noCondition = alertRow;
    // The text NULL in a saved cell counts as no value, so the condition disappears from both the
    // reference and the facts.
    noCondition[u"CONDITION"_s] = u"NULL"_s;
    alert = DatabricksItems::alert(SavedFields(noCondition));
    EXPECT_EQ(alert->reference, u"alert"_s);
    EXPECT_EQ(alert->facts, (QList<ItemDetailFact>{{u"Warehouse"_s, u"abc123"_s}}));
    EXPECT_EQ(DatabricksItems::alert(SavedFields({{u"ID"_s, u"7f3a"_s}})), std::nullopt);
}

// ---------------------------------------------------------------- pipeline updates and SQL alerts

TEST(DatabricksRESTWords, PipelineAndAlertRefusals)
{
    struct Case {
        // A closure, so that the constructor, which is where a bad query is refused, runs inside
        // databricksMessage.
        std::function<void()> build;
        QString sentence;
    };
    // The name is placed between quotes in the listing's filter, as in name LIKE 'sales%', so a
    // quote or a backslash in it would change the filter's meaning. Words that contradict each
    // other, unknown states and IDs that do not fit a path are refused here as well, before there
    // is a connector to ask.
    const QList<Case> cases{
        {[] { DatabricksPipelineUpdates(u"name:it's"_s); }, u"name:it's cannot hold a quote or a backslash."_s},
        {[] { DatabricksPipelineUpdates(u"name:a\\b"_s); }, u"name:a\\b cannot hold a quote or a backslash."_s},
        {[] { DatabricksPipelineUpdates(u"pipeline:p1 name:x%"_s); },
         u"Name pipelines with pipeline: or match them with name:, not both."_s},
        {[] { DatabricksPipelineUpdates(u"pipeline:../x"_s); }, u"pipeline:../x is not a pipeline ID."_s},
        {[] { DatabricksPipelineUpdates(u"status:failed,running"_s); },
         u"status:failed,running: \"running\" is not one of failed or canceled."_s},
        {[] { DatabricksSQLAlerts(u"state:ok"_s); }, u"state:ok: \"ok\" is not one of triggered or error."_s},
        {[] { DatabricksSQLAlerts(u"alert:a/b"_s); }, u"alert:a/b is not a alert ID."_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(databricksMessage(c.build), c.sentence);
    // The states are lowered in case but keep the order of the query, unlike the form, which
    // writes them in its own order.
    EXPECT_EQ(DatabricksPipelineUpdates(u"status:CANCELED,failed"_s).states(),
              (QStringList{u"canceled"_s, u"failed"_s}));
    EXPECT_EQ(DatabricksPipelineUpdates(u""_s).states(), QStringList{u"failed"_s});
    EXPECT_TRUE(DatabricksPipelineUpdates(u"health:unhealthy"_s).unhealthyOnly());
    EXPECT_EQ(DatabricksSQLAlerts(u"state:ERROR"_s).states(), QStringList{u"error"_s});
}

TEST(DatabricksAlertConditions, OneLineSentences)
{
    // Decodes only the evaluation part of an alert from JSON and returns its one-line condition,
    // without going through a server.
    const auto condition = [](const std::string &json) {
        return DatabricksClient::decode<DatabricksSQLAlerts::Evaluation>(HTTPReply{200, {}, QByteArray::fromStdString(json)})
            .condition();
    };
    // A whole number loses its decimal part, so 1000.0 reads as 1000.
    EXPECT_EQ(condition(R"({"source":{"name":"revenue","aggregation":"SUM"},"comparison_operator":"GREATER_THAN",)"
                        R"("threshold":{"value":{"double_value":1000.0}}})"),
              u"SUM(revenue) > 1000"_s);
    // A display name made of blanks is ignored in favour of the column's name, and a text
    // threshold is put in quotes.
    EXPECT_EQ(condition(R"({"source":{"name":"city","display":"  "},"comparison_operator":"EQUAL",)"
                        R"("threshold":{"value":{"string_value":"Paris"}}})"),
              u"city = 'Paris'"_s);
    EXPECT_EQ(condition(R"({"source":{"name":"x"},"comparison_operator":"IS_NULL"})"), u"x IS NULL"_s);
    // A source without a name is called "value". The threshold may itself be a column, with an
    // aggregation of its own.
    EXPECT_EQ(condition(R"({"source":{},"comparison_operator":"EQUAL",)"
                        R"("threshold":{"column":{"name":"y","aggregation":"MAX"}}})"),
              u"value = MAX(y)"_s);
    // An operator without a sign of its own is spelled out from its name instead of being dropped.
    EXPECT_EQ(condition(R"({"source":{"name":"v"},"comparison_operator":"ABOVE_LIMIT",)"
                        R"("threshold":{"value":{"bool_value":false}}})"),
              u"v Above limit false"_s);
    // The operator is missing, so the name and the threshold simply stand side by side. When a
    // threshold has both a number and a text, the number is used.
    EXPECT_EQ(condition(R"({"source":{"name":"v"},"threshold":{"value":{"double_value":2.5,"string_value":"x"}}})"),
              u"v 2.5"_s);
    // With neither a source nor a threshold there is no sentence to build, so the result is empty
    // instead of a lone operator.
    EXPECT_EQ(condition(R"({"comparison_operator":"EQUAL"})"), std::nullopt);
}

TEST_F(DatabricksProviderTest, PipelineUpdatesListAndReadById)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    // Every page names a next one: the tenth ends the listing, cut.
    ws.handle("/api/2.0/pipelines", [](const httplib::Request &req, httplib::Response &res) {
        const std::string token = req.has_param("page_token") ? req.get_param_value("page_token") : "0";
        const std::string next = std::to_string(std::stoi(token) + 1);
        // Each page has one pipeline with an ID, whose second update completed and gives no row,
        // and one without an ID whose state is in small letters and still counts as failed.
        res.set_content(R"({"statuses":[{"pipeline_id":"p)" + token + R"(","name":"Sales )" + token
                            + R"(","health":"UNHEALTHY","run_as_user_name":"bob","latest_updates":[)"
                              R"({"update_id":"u1","state":"FAILED","creation_time":"2025-12-15T10:00:00Z"},)"
                              R"({"update_id":"u2","state":"COMPLETED"}]},)"
                              R"({"name":"nameless","latest_updates":[{"update_id":"u3","state":"failed"}]}],)"
                              R"("next_page_token":")" + next + R"("})",
                        "application/json");
    });
    WatchDefinition m = monitor(u"name:sales%"_s);
    m.kind = u"databricks.pipeline-updates"_s;
    QueryAnswer answer = p.run(m, {});
    EXPECT_TRUE(answer.result.isTruncated);
    // Ten pages with two rows each. The pipeline without an ID is the same on each page and is not
    // dropped as a repeat, because it has no ID to recognise it by.
    ASSERT_EQ(answer.result.rows.size(), 20);
    EXPECT_EQ(answer.result.rows[0],
              (ResultRow{u"Sales 0"_s, u"p0"_s, u"u1"_s, u"FAILED"_s, u"UNHEALTHY"_s, std::nullopt, u"1765792800"_s,
                         u"bob"_s, u"https://"_s + workspaceHost + u"/pipelines/p0/updates/u1"_s}));
    // A pipeline without an id: no id or address cells; no cause in the listing.
    EXPECT_EQ(answer.result.rows[1][1], std::nullopt);
    EXPECT_EQ(answer.result.rows[1][8], std::nullopt);
    auto targets = ws.targets();
    ASSERT_EQ(targets.size(), 10u);
    // Decoded, the filter reads name LIKE 'sales%', with the name from the query between the
    // quotes.
    EXPECT_EQ(targets[0], "GET /api/2.0/pipelines?max_results=100&filter=name%20LIKE%20%27sales%25%27");
    // Listing also remembers the pipelines' names, so a monitor that uses the ID can later show
    // the name.
    EXPECT_EQ(names.name(u"p3"_s, NameCache::Thing{u"pipeline"_s}, workspaceHost), u"Sales 3"_s);

    // By id: the pipeline, then its updates; health:unhealthy skips a healthy one.
    ws.get("/api/2.0/pipelines/p1", 200, R"({"pipeline_id":"p1","name":"Orders","health":"UNHEALTHY",)"
                                         R"("run_as_user_name":"svc"})");
    // Here the creation time is a number of milliseconds, where the listing sent a date text.
    // 1765792800500 becomes 1765792800, without the half second, and 0 means no time and leaves
    // the cell empty. The state's mixed case is matched and kept as it was sent.
    ws.get("/api/2.0/pipelines/p1/updates", 200,
           R"({"updates":[{"update_id":"u9","state":"Failed","cause":"SCHEDULED","creation_time":1765792800500},)"
           R"({"update_id":"u8","state":"FAILED","creation_time":0},{"update_id":"u7","state":"COMPLETED"}]})");
    ws.get("/api/2.0/pipelines/p2", 200, R"({"pipeline_id":"p2","name":"Fine","health":"HEALTHY"})");
    m.body = u"pipeline:p1 pipeline:p2 health:unhealthy"_s;
    answer = p.run(m, {});
    EXPECT_FALSE(answer.result.isTruncated);
    ASSERT_EQ(answer.result.rows.size(), 2);
    EXPECT_EQ(answer.result.rows[0],
              (ResultRow{u"Orders"_s, u"p1"_s, u"u9"_s, u"Failed"_s, u"UNHEALTHY"_s, u"SCHEDULED"_s, u"1765792800"_s,
                         u"svc"_s, u"https://"_s + workspaceHost + u"/pipelines/p1/updates/u9"_s}));
    EXPECT_EQ(answer.result.rows[1][6], std::nullopt);
    targets = ws.targets();
    // The healthy pipeline was read to learn its health, but its updates were not asked for, since
    // none of them could give a row.
    EXPECT_EQ(std::vector<std::string>(targets.end() - 3, targets.end()),
              (std::vector<std::string>{"GET /api/2.0/pipelines/p1", "GET /api/2.0/pipelines/p1/updates?max_results=25",
                                        "GET /api/2.0/pipelines/p2"}));
    m.body = u"pipeline:gone"_s;
    EXPECT_EQ(databricksMessage([&] { p.run(m, {}); }), u"Not found, or not visible to this token: pipeline gone."_s);
    // A bad word is refused before any request, in the run and the editor.
    const size_t before = ws.targets().size();
    m.body = u"pipeline:p1 name:x"_s;
    EXPECT_EQ(databricksMessage([&] { p.run(m, {}); }),
              p.queryProblem(m.kind, m.body).value_or(QString()));
    EXPECT_EQ(ws.targets().size(), before);
}

TEST_F(DatabricksProviderTest, SQLAlertsListAndReadById)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    // The six alerts cover one case each: triggered in mixed case, quiet, deleted, deleted in
    // small letters, without an ID, and not evaluated yet. The empty next page token ends the
    // listing, so the result is complete.
    ws.get("/api/2.0/alerts", 200,
           R"({"alerts":[)"
           R"({"id":"a1","display_name":"Revenue drop","owner_user_name":"ann","query_text":"SELECT 1",)"
           R"("warehouse_id":"w1","evaluation":{"state":"Triggered","last_evaluated_at":"2025-12-15T10:00:00Z",)"
           R"("source":{"name":"revenue","aggregation":"SUM"},"comparison_operator":"LESS_THAN",)"
           R"("threshold":{"value":{"double_value":1000}}}},)"
           R"({"id":"a2","display_name":"Quiet","evaluation":{"state":"OK"}},)"
           R"({"id":"a3","display_name":"Trashed","lifecycle_state":"DELETED","evaluation":{"state":"TRIGGERED"}},)"
           R"({"id":"a4","display_name":"Broken","lifecycle_state":"deleted","evaluation":{"state":"ERROR"}},)"
           R"({"display_name":"No id","evaluation":{"state":"TRIGGERED"}},)"
           R"({"id":"a6","display_name":"Unevaluated"}],"next_page_token":""})");
    WatchDefinition m = monitor(u""_s);
    m.kind = u"databricks.sql-alerts"_s;
    QueryAnswer answer = p.run(m, {});
    EXPECT_FALSE(answer.result.isTruncated);
    // The default state is triggered, which leaves the first alert and the one without an ID. That
    // one gets no ID and no address, as there is nothing to link to.
    ASSERT_EQ(answer.result.rows.size(), 2);
    EXPECT_EQ(answer.result.rows[0],
              (ResultRow{u"Revenue drop"_s, u"a1"_s, u"Triggered"_s, u"SUM(revenue) < 1000"_s, u"ann"_s,
                         u"1765792800"_s, u"SELECT 1"_s, u"w1"_s,
                         u"https://"_s + workspaceHost + u"/sql/alerts-v2/a1"_s}));
    EXPECT_EQ(answer.result.rows[1][0], u"No id"_s);
    EXPECT_EQ(answer.result.rows[1][1], std::nullopt);
    EXPECT_EQ(answer.result.rows[1][8], std::nullopt);
    // The name of an alert that gives no row is remembered too, but the name of a deleted one is
    // not.
    EXPECT_EQ(names.name(u"a2"_s, NameCache::Thing{u"alert"_s}, workspaceHost), u"Quiet"_s);
    EXPECT_EQ(names.name(u"a3"_s, NameCache::Thing{u"alert"_s}, workspaceHost), std::nullopt);
    EXPECT_EQ(ws.targets().back(), "GET /api/2.0/alerts?page_size=100");
    m.body = u"state:triggered,error"_s;
    EXPECT_EQ(p.run(m, {}).result.rows.size(), 3); // "deleted" in small letters is not the trash

    ws.get("/api/2.0/alerts/7f3a", 200, R"({"id":"7f3a","display_name":"One","evaluation":{"state":"TRIGGERED"}})");
    m.body = u"alert:7f3a alert:9b2c"_s;
    // The first alert is found and the second is not. The run then fails as a whole and names the
    // missing one, instead of returning an incomplete list as if it were all.
    EXPECT_EQ(databricksMessage([&] { p.run(m, {}); }), u"Not found, or not visible to this token: alert 9b2c."_s);
    const auto targets = ws.targets();
    EXPECT_EQ(std::vector<std::string>(targets.end() - 2, targets.end()),
              (std::vector<std::string>{"GET /api/2.0/alerts/7f3a", "GET /api/2.0/alerts/9b2c"}));
    m.body = u"alert:7f3a"_s;
    EXPECT_EQ(p.run(m, {}).result.rows.size(), 1);
}

// ---------------------------------------------------------------- details and routing

TEST_F(DatabricksProviderTest, JobRunDetailReadsThreeFailedTasks)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    // The run's reply has just the job's ID. The name put in the cache here is what turns the job
    // fact into "Nightly load (42)".
    names.remember(u"Nightly load"_s, u"42"_s, NameCache::Thing{u"job"_s}, workspaceHost);
    ws.handle("/api/2.2/jobs/runs/get", [](const httplib::Request &req, httplib::Response &res) {
        if (req.get_param_value("run_id") != "9007199254740995") {
            res.status = 404;
            res.set_content(R"({"error_code":"RESOURCE_DOES_NOT_EXIST","message":"Run not found"})", "application/json");
            return;
        }
        // The second page adds one failed and one successful task, so the facts have to be
        // gathered over both pages.
        if (req.has_param("page_token")) {
            res.set_content(R"({"tasks":[{"task_key":"e","run_id":5,"state":{"result_state":"TIMEDOUT"}},)"
                            R"({"task_key":"f","state":{"result_state":"SUCCESS"}}]})",
                            "application/json");
            return;
        }
        res.set_content(
            R"({"job_id":42,"run_id":9007199254740995,"run_name":"nightly","creator_user_name":"ann",)"
            R"("trigger":"PERIODIC","start_time":1765800000000,"end_time":1765800090000,"run_duration":90000,)"
            R"("attempt_number":2,"repair_history":[{"id":1},{"id":2},{"id":3}],)"
            R"("run_page_url":"https://)" + workspaceHost.toStdString() + R"(/jobs/42/runs/1",)"
            R"("state":{"result_state":"FAILED"},"status":{"state":"TERMINATED","termination_details":)"
            R"({"code":"RUN_EXECUTION_ERROR","type":"CLIENT_ERROR","message":"Task a failed"}},)"
            R"("tasks":[{"task_key":"a","run_id":1,"state":{"result_state":"FAILED","state_message":"a said"},)"
            R"("cluster_instance":{"cluster_id":"b"}},)"
            R"({"task_key":"b","run_id":2,"state":{"result_state":"FAILED","state_message":"b said"},)"
            R"("cluster_instance":{"cluster_id":"a"}},)"
            R"({"task_key":"c","run_id":3,"state":{"result_state":"UPSTREAM_FAILED"}},)"
            R"({"task_key":"d","run_id":4,"state":{"result_state":"FAILED"}}],"next_page_token":"2"})",
            "application/json");
    });
    ws.get("/api/2.2/jobs/runs/get-output", 200, "");
    ws.handle("/api/2.2/jobs/runs/get-output", [](const httplib::Request &req, httplib::Response &res) {
        // The output of task b may not be read. Its section then shows the state message from the
        // run, and the detail as a whole still succeeds.
        if (req.get_param_value("run_id") == "2") {
            res.status = 403;
            res.set_content(R"({"error_code":"PERMISSION_DENIED","message":"no"})", "application/json");
            return;
        }
        res.set_content(R"({"error":"Boom","error_trace":"at <main>"})", "application/json");
    });
    const ItemDetail item = p.detail({{u"RUN_ID"_s, u"9007199254740995"_s}}, u"databricks.job-runs"_s, u"prod"_s);
    EXPECT_TRUE(item.isLive);
    EXPECT_EQ(item.reference, u"run 9007199254740995"_s);
    EXPECT_EQ(item.title, u"nightly"_s);
    EXPECT_EQ(item.state, u"Failed"_s);
    EXPECT_EQ(item.tone, ItemDetail::Tone::failed);
    EXPECT_EQ(item.author, std::nullopt);
    EXPECT_EQ(item.glance, QStringList{u"schedule"_s});
    EXPECT_EQ(item.date, QDateTime::fromSecsSinceEpoch(1765800090));
    // The first three failed tasks get a section each. Task c shows the fetched error though it
    // failed through another task, and the trace is escaped, so <main> does not become a tag.
    EXPECT_EQ(item.bodyHTML, u"<h3>a</h3>\n<p>Boom</p>\n<pre>at &lt;main&gt;</pre>\n<h3>b</h3>\n<p>b said</p>\n"_s
                             u"<h3>c</h3>\n<p>Boom</p>\n<pre>at &lt;main&gt;</pre>"_s);
    // Some values are worked out: attempt number 2 counts from zero and is shown as 3, and a
    // history of three entries means the first run and 2 repairs. The states and clusters are
    // sorted with repeats removed, and tasks without a cluster count as Serverless. Five tasks
    // failed and three are shown in the body, which leaves 2 more.
    const QList<ItemDetailFact> facts{
        {u"Job"_s, u"Nightly load (42)"_s},
        {u"Failed tasks"_s, u"a, b, c, d, e"_s},
        {u"Task states"_s, u"FAILED, TIMEDOUT, UPSTREAM_FAILED"_s},
        {u"Termination"_s, u"Run execution error \u00B7 client error"_s},
        {u"Trigger"_s, u"Schedule"_s},
        {u"Started"_s, DatabricksItems::timestamp(QDateTime::fromSecsSinceEpoch(1765800000))},
        {u"Duration"_s, u"1m 30s"_s},
        {u"Attempt"_s, u"3"_s},
        {u"Repairs"_s, u"2"_s},
        {u"Compute"_s, u"Cluster a, Cluster b, Serverless"_s},
        {u"More failed tasks"_s, u"2"_s},
    };
    EXPECT_EQ(item.facts, facts);
    // Two pages of the run, then three output reads: no more.
    const auto targets = ws.targets();
    ASSERT_EQ(targets.size(), 5u);
    EXPECT_EQ(targets[4], "GET /api/2.2/jobs/runs/get-output?run_id=3");
    // For a run the not-found sentence has an addition, as an old run may have expired instead of
    // being mistyped.
    EXPECT_EQ(databricksMessage([&] { p.detail({{u"RUN_ID"_s, u"77"_s}}, u"databricks.job-runs"_s, u"prod"_s); }),
              u"Not found, or not visible to this token: run 77 (runs are kept for a limited time)."_s);
}

TEST_F(DatabricksProviderTest, PipelineUpdateDetailRendersItsErrors)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    ws.get("/api/2.0/pipelines/p1", 200, R"({"pipeline_id":"p1","name":"Sales","health":"UNHEALTHY",)"
                                         R"("creator_user_name":"cat"})");
    ws.get("/api/2.0/pipelines/p1/updates/u1", 200,
           R"({"update":{"update_id":"u1","state":"FAILED","cause":"USER_ACTION","creation_time":1765792800000,)"
           R"("full_refresh":false}})");
    std::string events = R"({"events":[)";
    // Eleven plain events, m0 to m10, with flow b for the even and a for the odd ones. Each ends
    // with a comma because further events follow.
    for (int i = 0; i < 11; ++i)
        events += R"({"message":"m)" + std::to_string(i) + R"(","origin":{"update_id":"u1","flow_name":")"
                  + std::string(i % 2 ? "a" : "b") + R"("}},)";
    // The fatal event comes last in the reply, to show that it is moved to the front. Its message
    // is blank and its first exception has an empty stack frame. The two events after it belong to
    // another update or to none, and must not be shown or counted.
    events += R"({"message":"  ","origin":{"update_id":"u1","flow_name":"c"},"error":{"fatal":true,"exceptions":[)"
              R"({"stack":[{}]},{"class_name":"java.lang.X","message":"x < y","stack":[{"declaring_class":"A",)"
              R"("method_name":"m","file_name":"A.java","line_number":7}]}]}},)"
              R"({"message":"other update","origin":{"update_id":"u2"}},{"message":"no origin"}]})";
    ws.get("/api/2.0/pipelines/p1/events", 200, events);
    // No connector is named; prod, the one that is saved, is used.
    const ItemDetail item = p.detail({{u"PIPELINE_ID"_s, u"p1"_s}, {u"UPDATE_ID"_s, u"u1"_s}},
                                     u"databricks.pipeline-updates"_s, std::nullopt);
    EXPECT_EQ(item.reference, u"update u1"_s);
    EXPECT_EQ(item.title, u"Sales"_s);
    EXPECT_EQ(item.state, u"Failed"_s);
    EXPECT_EQ(item.author, (ItemDetail::Person{u"cat"_s, std::nullopt}));
    EXPECT_EQ(item.url, QUrl(u"https://"_s + workspaceHost + u"/pipelines/p1/updates/u1"_s));
    EXPECT_TRUE(item.glance.isEmpty());
    // Twelve events belong to this update and ten are shown, which leaves 2 more. The tables
    // follow the order of display: c from the fatal event, b from m0, then a, which is folded into
    // +1.
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{
                              {u"Pipeline"_s, u"Sales (p1)"_s},
                              {u"Cause"_s, u"User action"_s},
                              {u"Full refresh"_s, u"No"_s},
                              {u"Tables"_s, u"c, b +1"_s},
                              {u"Started"_s, DatabricksItems::timestamp(QDateTime::fromSecsSinceEpoch(1765792800))},
                              {u"Health"_s, u"Unhealthy"_s},
                              {u"More errors"_s, u"2"_s},
                          }));
    // The fatal event first: an empty headline, a frame of question marks, escaped text.
    EXPECT_TRUE(item.bodyHTML->startsWith(u"<pre>\n  at ?.?(?:0)</pre>\n<pre>java.lang.X: x &lt; y\n"_s
                                          u"  at A.m(A.java:7)</pre>\n<p>m0</p>\n"_s));
    // The fatal event and m0 to m8 make up the ten that are shown.
    EXPECT_TRUE(item.bodyHTML->endsWith(u"<p>m8</p>"_s));
    // Decoded, the filter asks for the level ERROR and for timestamps from the update's own
    // creation time on, which leaves out errors from before it started.
    EXPECT_EQ(ws.targets().back(), "GET /api/2.0/pipelines/p1/events?filter=level%3D%27ERROR%27%20AND%20timestamp%20"
                                   "%3E%3D%20%272025-12-15T10%3A00%3A00Z%27&max_results=50");
}

TEST_F(DatabricksProviderTest, AlertDetailAndRouting)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    names.remember(u"Starter"_s, u"w1"_s, NameCache::Thing{u"warehouse"_s}, workspaceHost);
    // The cache tells hosts apart: this name belongs to another workspace, so the second alert
    // below has to show the bare ID w2.
    names.remember(u"Elsewhere"_s, u"w2"_s, NameCache::Thing{u"warehouse"_s}, u"other.cloud.databricks.com"_s);
    // The query text has a Windows line end, which the body shows as a plain one. The two
    // subscriptions are counted without looking into them, so the bare 7 counts as a subscriber.
    ws.get("/api/2.0/alerts/a1", 200,
           R"({"id":"a1","display_name":"Revenue drop","owner_user_name":"ann","warehouse_id":"w1",)"
           R"("query_text":"SELECT \"x\" < 1\r\nFROM t","schedule":{"quartz_cron_schedule":"0 0/15 * * * ?",)"
           R"("timezone_id":"Europe/Paris","pause_status":"PAUSED"},"evaluation":{"state":"TRIGGERED",)"
           R"("empty_result_state":"UNKNOWN","last_evaluated_at":"2025-12-15T10:00:00Z","source":{"name":"r"},)"
           R"("comparison_operator":"LESS_THAN","threshold":{"value":{"double_value":5}},)"
           R"("notification":{"subscriptions":[{"user_email":"a@b"},7]}}})");
    ws.get("/api/2.0/alerts/a2", 200, R"({"warehouse_id":"w2","query_text":"  "})");
    ws.get("/api/2.0/alerts/a3", 200, R"({"id":"a3","lifecycle_state":"DELETED"})");
    ItemDetail item = p.detail({{u"ID"_s, u"a1"_s}}, u"databricks.sql-alerts"_s, u"prod"_s);
    const QString evaluated = DatabricksItems::timestamp(QDateTime::fromSecsSinceEpoch(1765792800));
    EXPECT_EQ(item.reference, u"r < 5"_s);
    EXPECT_EQ(item.state, u"Triggered"_s);
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Condition"_s, u"r < 5"_s},
                                                 {u"Empty result"_s, u"Unknown"_s},
                                                 {u"Last evaluated"_s, evaluated},
                                                 {u"Schedule"_s, u"0 0/15 * * * ? (Europe/Paris), paused"_s},
                                                 {u"Warehouse"_s, u"Starter"_s},
                                                 {u"Notifies"_s, u"2 subscribers"_s}}));
    EXPECT_EQ(item.bodyHTML, u"<pre>SELECT &quot;x&quot; &lt; 1\nFROM t</pre>"_s);
    // This reply has neither an ID nor a name, so the ID that was asked for becomes the title. A
    // query of blanks gives no body at all, and missing subscriptions read as "No one".
    item = p.detail({{u"ID"_s, u"a2"_s}}, u"databricks.sql-alerts"_s, u"prod"_s);
    EXPECT_EQ(item.title, u"a2"_s);
    EXPECT_EQ(item.reference, u"alert"_s);
    EXPECT_EQ(item.bodyHTML, std::nullopt);
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Warehouse"_s, u"w2"_s}, {u"Notifies"_s, u"No one"_s}}));
    EXPECT_EQ(databricksMessage([&] { p.detail({{u"ID"_s, u"a3"_s}}, u"databricks.sql-alerts"_s, u"prod"_s); }),
              u"This alert was deleted."_s);

    // Routing: rows without a usable id are refused before any connector opens.
    const size_t before = ws.targets().size();
    const QString unclear = u"This alert's row does not say which Databricks item it is."_s;
    struct Case {
        QHash<QString, QString> row;
        QString kind;
        QString sentence;
    };
    // A run ID has to be all digits, and an update needs both of its IDs. A dot segment, a slash
    // and the text NULL are no usable IDs. The last row does have a good ID, but its kind has no
    // items to open. The connector named in the call does not exist, so a check made too late
    // would show up as a different sentence.
    const QList<Case> cases{
        {{{u"RUN_ID"_s, u"12a"_s}}, u"databricks.job-runs"_s, unclear},
        {{{u"RUN_ID"_s, u"-1"_s}}, u"databricks.job-runs"_s, unclear},
        {{{u"PIPELINE_ID"_s, u"p1"_s}}, u"databricks.pipeline-updates"_s, unclear},
        {{{u"PIPELINE_ID"_s, u".."_s}, {u"UPDATE_ID"_s, u"u1"_s}}, u"databricks.pipeline-updates"_s, unclear},
        {{{u"ID"_s, u"NULL"_s}}, u"databricks.sql-alerts"_s, unclear},
        {{{u"ID"_s, u"a/b"_s}}, u"databricks.sql-alerts"_s, unclear},
        {{{u"ID"_s, u"a1"_s}}, u"databricks.custom-sql"_s, DatabricksError::unknownKind(u"databricks.custom-sql"_s).message()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(databricksMessage([&] { p.detail(c.row, c.kind, u"missing"_s); }), c.sentence) << c.kind.toStdString();
    EXPECT_EQ(ws.targets().size(), before);
    EXPECT_EQ(p.item({{u"ID"_s, u"a1"_s}, {u"ALERT"_s, u"x"_s}}, u"databricks.custom-sql"_s), std::nullopt);
    EXPECT_FALSE(p.hasItems(u"databricks.validation"_s));
    EXPECT_TRUE(p.hasItems(u"databricks.sql-alerts"_s));
    // The name alone is enough to show an item from the saved cells, while reading its detail
    // needs the ID.
    EXPECT_EQ(p.item({{u"ALERT"_s, u"x"_s}}, u"databricks.sql-alerts"_s)->title, u"x"_s);
}

// ---------------------------------------------------------------- pickers and context

TEST_F(DatabricksProviderTest, PickersFillTheNamesTheContextShows)
{
    DatabricksProvider p = provider();
    p.add({{u"host"_s, workspaceHost}, {u"token"_s, QString::fromStdString(workspaceToken)}, {u"name"_s, u"prod"_s}});
    const auto list = [](const QString &name) { return ChoiceList(name, QString(), {}); };
    EXPECT_EQ(databricksMessage([&] { p.choices(list(u"queries"_s), std::nullopt); }),
              u"Databricks has no list named queries."_s);
    ws.handle("/api/2.2/jobs/list", [](const httplib::Request &req, httplib::Response &res) {
        const std::string next = req.has_param("page_token") ? req.get_param_value("page_token") + "1" : "more";
        // Each page holds jobs of its own: 42, 57, 58 on the first, 1042, 1057, 1058 on the second, ...
        const size_t page = req.has_param("page_token") ? req.get_param_value("page_token").size() - 3 : 0;
        // Adds 1000 for each page, so no page repeats an earlier one and the listing goes on to
        // its limit of pages.
        const auto id = [&](int first) { return std::to_string(first + 1000 * int(page)); };
        res.set_content(R"({"jobs":[{"job_id":)" + id(42) + R"(,"settings":{"name":"Nightly load"}},)"
                        R"({"settings":{"name":"x"}},{"job_id":)" + id(57) + R"(},{"job_id":)" + id(58)
                            + R"(,"settings":{"name":""}}],"next_page_token":")" + next + R"("})",
                        "application/json");
    });
    const QList<Choice> jobs = p.choices(list(u"jobs"_s), std::nullopt);
    // Each page holds four jobs, one of them without an ID and so skipped: 3 x 10 = 30.
    ASSERT_EQ(jobs.size(), 30); // ten pages, then the listing simply ends
    EXPECT_EQ(jobs[0], (Choice{u"42"_s, u"Nightly load"_s, u"42"_s}));
    // A job without a name is listed by its ID. A name that is present but empty stays empty, and
    // the cache does not keep it.
    EXPECT_EQ(jobs[1], (Choice{u"57"_s, u"job 57"_s, u"57"_s}));
    EXPECT_EQ(jobs[2], (Choice{u"58"_s, u""_s, u"58"_s}));
    EXPECT_EQ(names.name(u"58"_s, NameCache::Thing{u"job"_s}, workspaceHost), std::nullopt);
    ws.get("/api/2.0/pipelines", 200, R"({"statuses":[{"pipeline_id":"p1","name":"Sales","state":"RUNNING"},)"
                                      R"({"name":"no id"},{"pipeline_id":"p2"}]})");
    EXPECT_EQ(p.choices(list(u"pipelines"_s), u"prod"_s),
              (QList<Choice>{{u"p1"_s, u"Sales"_s, u"Running"_s}, {u"p2"_s, u"p2"_s, std::nullopt}}));
    ws.get("/api/2.0/alerts", 200,
           R"({"alerts":[{"id":"7f3a","display_name":"Revenue drop","evaluation":{"source":{"name":"r"},)"
           R"("comparison_operator":"GREATER_THAN","threshold":{"value":{"double_value":1}}}},)"
           R"({"id":"gone","lifecycle_state":"DELETED"},{"id":"b2"}]})");

    WatchDefinition m;
    m.kind = u"databricks.sql-alerts"_s;
    m.body = u"alert:7f3a"_s;
    // The alerts have not been listed yet, so the context can show just the ID. The picker call
    // that follows fills the cache, and the same context then shows the name.
    EXPECT_EQ(p.context(m), (QList<ItemDetailFact>{{u"Alert"_s, u"alert 7f3a"_s}, {u"State"_s, u"Triggered"_s}}));
    EXPECT_EQ(p.choices(list(u"alerts"_s), std::nullopt),
              (QList<Choice>{{u"7f3a"_s, u"Revenue drop"_s, u"r > 1"_s}, {u"b2"_s, u"b2"_s, std::nullopt}}));
    EXPECT_EQ(p.context(m), (QList<ItemDetailFact>{{u"Alert"_s, u"Revenue drop"_s}, {u"State"_s, u"Triggered"_s}}));
    m.body = u"state:error,triggered"_s;
    EXPECT_EQ(p.context(m), (QList<ItemDetailFact>{{u"Alerts"_s, u"All alerts"_s}, {u"State"_s, u"Triggered, Error"_s}}));
    m.body = u"alert:a\n\nalert:b"_s;
    EXPECT_EQ(p.context(m)[0], (ItemDetailFact{u"Alerts"_s, u"alert a, alert b"_s}));
    // A query that cannot be read is shown as it stands under one general label, so the context
    // does not fail on it.
    m.body = u"bogus:1"_s;
    EXPECT_EQ(p.context(m), (QList<ItemDetailFact>{{u"Query"_s, u"bogus:1"_s}}));

    m.kind = u"databricks.job-runs"_s;
    m.body = u"job:42 job:57 job:58 job:59 lookback:7d"_s;
    // At most two names are shown and the rest are counted: four jobs give the first two and +2.
    EXPECT_EQ(p.context(m), (QList<ItemDetailFact>{{u"Jobs"_s, u"Nightly load, job 57 +2"_s},
                                                   {u"Lookback"_s, u"7d"_s}}));
    m.body = u"status:timedout,failed"_s; // the defaults: no status fact
    EXPECT_EQ(p.context(m).size(), 2);
    m.body = u"status:canceled,timedout"_s;
    EXPECT_EQ(p.context(m), (QList<ItemDetailFact>{{u"Jobs"_s, u"All jobs"_s}, {u"Status"_s, u"Timedout, Canceled"_s},
                                                   {u"Lookback"_s, u"24h"_s}}));
    m.kind = u"databricks.pipeline-updates"_s;
    m.body = u"name:sales% health:unhealthy"_s;
    EXPECT_EQ(p.context(m), (QList<ItemDetailFact>{{u"Name"_s, u"sales%"_s}, {u"Health"_s, u"Unhealthy only"_s}}));
    m.body = u"pipeline:p1"_s;
    // The pipeline's name was learned from the picker call above; the defaults are not listed.
    EXPECT_EQ(p.context(m), (QList<ItemDetailFact>{{u"Pipeline"_s, u"Sales"_s}}));

    // SQL monitors: the warehouse by its listed name, then the scope.
    ws.get("/api/2.0/sql/warehouses", 200, R"({"warehouses":[{"id":"w1","name":"Starter","warehouse_type":"PRO"}]})");
    EXPECT_EQ(p.choices(list(u"warehouses"_s), std::nullopt),
              (QList<Choice>{{u"w1"_s, u"Starter"_s, u"Pro"_s}}));
    m.kind = u"databricks.custom-sql"_s;
    m.body = u"SELECT * FROM main.sales.orders"_s;
    // The facts for the query's own scope, taken while no warehouse is set, to compare with below.
    const QList<ItemDetailFact> scope = p.context(m);
    ASSERT_FALSE(scope.isEmpty());
    EXPECT_NE(scope[0].label, u"SQL warehouse"_s);
    m.warehouse = u"w1"_s;
    EXPECT_EQ(p.context(m).value(0), (ItemDetailFact{u"SQL warehouse"_s, u"Starter"_s}));
    // Setting the warehouse puts one fact in front and leaves the others as they were.
    EXPECT_EQ(p.context(m).mid(1), scope);
}

} // namespace
