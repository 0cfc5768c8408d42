// The ClickHouse connector against a TLS server on loopback under a
// ClickHouse Cloud style host name and port 8443, answering as ClickHouse's
// HTTP interface documents: JSONCompactStrings bodies, "Code: N.
// DB::Exception: ..." error texts with the X-ClickHouse-Exception-Code header.

#include "HostedServiceFixture.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Services/ClickHouse/ClickHouseHealth.h"
#include "Services/ClickHouse/ClickHouseItems.h"
#include "Services/ClickHouse/ClickHouseProvider.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Used in URLs while the connection itself goes to loopback, as routing() arranges. No port is
// given, so parse() supplies 8443.
const QString clickHouseHost = u"abc123xyz.eu-central-1.aws.clickhouse.cloud"_s;
// The spaces show that the password travels unchanged in its header, and they give the redaction
// cases below a text to find inside an error message.
const std::string clickHousePassword = "pw with space";

// Runs a TLS server that stands in for ClickHouse and builds clients that reach it. serve() adds
// the route and starts the service, so tests call it first; routing(), fetcher() and client() then
// work with the running server's port. Each call of fetcher() makes a new one with the same
// routing.
class ClickHouseFixture {
public:
    ClickHouseFixture() : service(clickHouseHost) {}

    // Routes every POST to `answer`; call before start().
    void serve(std::function<void(const httplib::Request &, httplib::Response &)> answer)
    {
        // The sign-in is checked before answer runs, so the test's own handler sees only requests
        // with the right user and password. Others get 516 as the status, in the exception header
        // and in the text.
        service.routes().Post("/", [answer](const httplib::Request &req, httplib::Response &res) {
            if (req.get_header_value("X-ClickHouse-User") != "reader"
                || req.get_header_value("X-ClickHouse-Key") != clickHousePassword) {
                res.status = 516;
                res.set_header("X-ClickHouse-Exception-Code", "516");
                res.set_content("Code: 516. DB::Exception: reader: Authentication failed. (AUTHENTICATION_FAILED)",
                                "text/plain");
                return;
            }
            answer(req, res);
        });
        service.start();
    }
    HTTPRouting routing()
    {
        return HTTPRouting{service.caFile(),
                           {clickHouseHost + u":8443:127.0.0.1:"_s + QString::number(service.server().port())}};
    }
    std::shared_ptr<URLSessionFetcher> fetcher() { return std::make_shared<URLSessionFetcher>(10, routing()); }
    ClickHouseClient client()
    {
        return ClickHouseAPI::client(ClickHouseServer::parse(clickHouseHost, std::nullopt), u"reader"_s,
                                     QString::fromStdString(clickHousePassword), fetcher());
    }
    // Every request's query string, in order.
    std::vector<std::string> queries()
    {
        // Copies the recorded targets, path and query together, so a test can go on sending
        // requests without changing the list it holds.
        std::vector<std::string> out;
        for (const WebTest::RecordedRequest &r : service.server().requests())
            out.push_back(r.path);
        return out;
    }

    WebTest::HostedServiceFixture service;
};

void answerJSON(httplib::Response &res, const std::string &body, httplib::Headers headers = {})
{
    for (const auto &[name, value] : headers)
        res.set_header(name.c_str(), value);
    res.set_content(body, "application/json; charset=UTF-8");
}

// Turns a refusal into its sentence so that tests can compare it directly. When nothing is thrown
// the answer is "(no error)", which matches none of the expected sentences, so a missing refusal
// fails the comparison. An exception that is not a QuenlarkError passes through and fails the
// test.
QString clickHouseMessage(const std::function<void()> &run)
{
    try {
        run();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

TEST(ClickHouseServerAddress, ReadsOnlyABareAddress)
{
    // base set means the address is accepted and gives this URL; base empty means parse() has to
    // throw the sentence in problem.
    struct Case {
        QString address;
        QString port;
        std::optional<QString> base; // or the sentence
        QString problem;
    };
    const QString alone = u"Enter the server's address alone, like "_s + ClickHouseNames::exampleAddress()
                          + u"; the database and the user have their own fields."_s;
    const QString portSentence = u"The port is a number from 1 to 65535."_s;
    const QList<Case> cases{
        {u"ch.example.com"_s, {}, u"https://ch.example.com:8443/"_s, {}},
        {u"http://localhost"_s, {}, u"http://localhost:8123/"_s, {}},
        {u"HTTPS://CH.Example.com:9000/"_s, {}, u"https://ch.example.com:9000/"_s, {}},
        {u"https://ch.example.com/db"_s, {}, std::nullopt, alone},
        {u"https://ch.example.com?database=x"_s, {}, std::nullopt, alone},
        {u"https://u:p@ch.example.com"_s, {}, std::nullopt,
         u"Enter the address without a user or password; they have their own fields."_s},
        {u"ftp://ch.example.com"_s, {}, std::nullopt,
         u"The address starts with https:// (or http:// for a server on this computer)."_s},
        {u"http://10.0.0.5"_s, {}, std::nullopt,
         u"Use https: the password is sent to a server that is not on this computer only over an encrypted "_s
         u"connection."_s},
        {u"http://[::1]:8123"_s, {}, u"http://[::1]:8123/"_s, {}},
        {u"::1"_s, {}, u"https://[::1]:8443/"_s, {}},
        {u"[::1]x"_s, {}, std::nullopt, portSentence},
        {u"ch.example.com:"_s, {}, std::nullopt, portSentence},
        {u"ch.example.com:70000"_s, {}, std::nullopt, portSentence},
        {u"ch.example.com:9000"_s, u"9000"_s, u"https://ch.example.com:9000/"_s, {}},
        {u"ch.example.com:9000"_s, u"8443"_s, std::nullopt,
         u"The address says port 9000 and the Port field 8443: keep one."_s},
        {u"ch.example.com"_s, u" 8443 "_s, u"https://ch.example.com:8443/"_s, {}},
        {u"ch_x.example.com"_s, {}, std::nullopt, u"\"ch_x.example.com\" is not a host name or an IP address."_s},
        {u"-ch.example.com"_s, {}, std::nullopt, u"\"-ch.example.com\" is not a host name or an IP address."_s},
        {u"  "_s, {}, std::nullopt, u"Enter the server's address, like "_s + ClickHouseNames::exampleAddress() + u"."_s},
    };
    // The trace names the address in a failure, since several rows expect the same sentence.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        if (c.base) {
            EXPECT_EQ(ClickHouseServer::parse(c.address, c.port).base().toString(), *c.base);
        } else {
            EXPECT_EQ(clickHouseMessage([&] { ClickHouseServer::parse(c.address, c.port); }), c.problem);
        }
    }
}

TEST(ClickHouseCells, TypesAndCells)
{
    const QTimeZone utc = QTimeZone::utc();
    // The zone in the type wins over the UTC passed in, and Nullable is unwrapped before the
    // column type is chosen.
    const ClickHouseType tokyo(u"Nullable(DateTime64(3, 'Asia/Tokyo'))"_s, utc);
    EXPECT_EQ(tokyo.columnType(), u"timestamp_ltz"_s);
    EXPECT_TRUE(tokyo.isNullable);
    // Tokyo is nine hours ahead of UTC, so 03:04:05 on 2 January is 18:04:05 UTC on 1 January, or
    // 1704132245 seconds.
    const qint64 tokyoSeconds =
        QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone("Asia/Tokyo")).toSecsSinceEpoch();
    // A time becomes seconds since 1970 with its fraction, less the trailing zeros: .500 gives .5,
    // and .000 leaves no dot at all.
    EXPECT_EQ(tokyo.cell(u"2024-01-02 03:04:05.500"_s), QString::number(tokyoSeconds) + u".5"_s);
    EXPECT_EQ(tokyo.cell(u"2024-01-02 03:04:05.000"_s), QString::number(tokyoSeconds));
    // In a nullable column these small capitals are the printed NULL and give an empty cell.
    EXPECT_EQ(tokyo.cell(u"\u1D3A\u1D41\u1D38\u1D38"_s), std::nullopt);
    // A text that cannot be read as a time is passed on as it is and raises no error.
    EXPECT_EQ(tokyo.cell(u"soon"_s), u"soon"_s);

    // Both wrappers come off, the outer LowCardinality as well as the inner Nullable, and the
    // inner one still marks the column as nullable.
    const ClickHouseType low(u"LowCardinality(Nullable(String))"_s, utc);
    EXPECT_EQ(low.base, u"String"_s);
    EXPECT_TRUE(low.isNullable);
    EXPECT_EQ(low.columnType(), u"text"_s);
    // Not nullable: the printed NULL is a text like any other.
    EXPECT_EQ(ClickHouseType(u"String"_s, utc).cell(u"\u1D3A\u1D41\u1D38\u1D38"_s), u"\u1D3A\u1D41\u1D38\u1D38"_s);
    EXPECT_EQ(ClickHouseType(u"Decimal(18, 4)"_s, utc).columnType(), u"fixed"_s);
    EXPECT_EQ(ClickHouseType(u"Decimal(18, 4)"_s, utc).cell(u"1.1000"_s), u"1.1000"_s); // the text is kept
    EXPECT_EQ(ClickHouseType(u"Bool"_s, utc).columnType(), u"boolean"_s);
    EXPECT_EQ(ClickHouseType(u"Float64"_s, utc).columnType(), u"real"_s);
    // A Date has no time of day and stays text, unlike DateTime, which becomes a point in time.
    EXPECT_EQ(ClickHouseType(u"Date"_s, utc).columnType(), u"text"_s);
    // Nothing counts as nullable even without a Nullable around it.
    EXPECT_TRUE(ClickHouseType(u"Nothing"_s, utc).isNullable);
    // A zone the server names, when the column names none.
    const ClickHouseType berlin(u"DateTime"_s, QTimeZone("Europe/Berlin"));
    // Berlin is on summer time in July, two hours ahead of UTC, so noon there is 10:00 UTC. A
    // fixed offset of one hour would miss this.
    EXPECT_EQ(berlin.cell(u"2024-07-01 12:00:00"_s),
              QString::number(QDateTime(QDate(2024, 7, 1), QTime(10, 0), utc).toSecsSinceEpoch()));
}

TEST(ClickHouseHealth, Statements)
{
    using ClickHouseHealth::sql;
    // An empty body falls back to defaults: a lookback of 60 minutes here, and below 300 seconds
    // and 15 percent.
    EXPECT_TRUE(sql(u"clickhouse.failed-queries"_s, u""_s).contains(u"INTERVAL 60 MINUTE)"_s));
    EXPECT_TRUE(sql(u"clickhouse.long-queries"_s, u""_s).contains(u"elapsed > 300 "_s));
    // Keys and units are read without regard to case, and the duration is turned into seconds: 10M
    // is 10 times 60, or 600. The space after the number in the expected text keeps 6000 from
    // matching.
    EXPECT_TRUE(sql(u"clickhouse.long-queries"_s, u"OVER:10M"_s).contains(u"elapsed > 600 "_s));
    EXPECT_TRUE(sql(u"clickhouse.disk-space"_s, u""_s).contains(u"total_space * 15 / 100"_s));
    // For this kind over: is a plain count of parts, not a duration, and 10 is the lowest value
    // accepted.
    EXPECT_TRUE(sql(u"clickhouse.too-many-parts"_s, u"over:10"_s).contains(u"HAVING PARTS > 10\n"_s));
    EXPECT_TRUE(sql(u"clickhouse.replication-lag"_s, u"over:5m"_s).contains(u"absolute_delay > 300\n"_s));
    // A cluster changes the table that is read: the statement goes through clusterAllReplicas,
    // with the name as a quoted argument.
    EXPECT_TRUE(sql(u"clickhouse.failed-queries"_s, u"cluster:default"_s)
                    .contains(u"FROM clusterAllReplicas('default', system.query_log)"_s));
    // Three ways to write the longest duration accepted, 1440 times 60 seconds. One minute more is
    // refused below.
    for (const QString &word : {u"over:1440m"_s, u"over:24h"_s, u"over:1d"_s})
        EXPECT_TRUE(sql(u"clickhouse.long-queries"_s, word).contains(u"elapsed > 86400 "_s));

    struct Refusal {
        QString kind;
        QString body;
        QString sentence;
    };
    // Each kind has its own filters, value form and range. over:10 is fine for too-many-parts but
    // lacks a unit for long-queries, and 9 parts or 1441m fall just outside their ranges. The
    // seventeen-digit lookback is reported as not being a value, not as out of range. A quote in a
    // cluster name is refused, because the name is written between quotes in the statement. A key
    // given twice is an error, so neither value silently wins.
    const QList<Refusal> refusals{
        {u"clickhouse.long-queries"_s, u"over:10"_s, u"over:10 is not a value like over:5m."_s},
        {u"clickhouse.too-many-parts"_s, u"over:9"_s, u"over:9 is outside 10 to 10000."_s},
        {u"clickhouse.long-queries"_s, u"over:-5m"_s, u"over:-5m is outside 1m to 1d."_s},
        {u"clickhouse.long-queries"_s, u"over:1441m"_s, u"over:1441m is outside 1m to 1d."_s},
        {u"clickhouse.failed-queries"_s, u"lookback:1m"_s, u"lookback:1m is outside 5m to 7d."_s},
        {u"clickhouse.disk-space"_s, u"below:%"_s, u"below:% is not a value like below:15%."_s},
        {u"clickhouse.disk-space"_s, u"below:15.5"_s, u"below:15.5 is not a value like below:15%."_s},
        {u"clickhouse.disk-space"_s, u"below:100"_s, u"below:100 is outside 1% to 99%."_s},
        {u"clickhouse.failed-queries"_s, u"lookback:99999999999999999d"_s,
         u"lookback:99999999999999999d is not a value like lookback:1h."_s},
        {u"clickhouse.failed-queries"_s, u"cluster:a'b"_s,
         u"cluster:a'b is not a cluster name, like cluster:default."_s},
        {u"clickhouse.failed-queries"_s, u"lookback:1h lookback:2h"_s, u"lookback: is given twice; give it once."_s},
        {u"clickhouse.stuck-mutations"_s, u"cluster:default"_s, u"Unknown filter \"cluster:\". Use over:."_s},
        {u"clickhouse.long-queries"_s, u"5m"_s,
         u"\"5m\" is not a filter: write key:value, like over:5m. Use over: or cluster:."_s},
        {u"clickhouse.foo"_s, u""_s, u"clickhouse.foo is not a ClickHouse monitor type this version runs."_s},
    };
    for (const Refusal &r : refusals)
        EXPECT_EQ(clickHouseMessage([&] { sql(r.kind, r.body); }), r.sentence) << r.body.toStdString();
}

TEST(ClickHouseHealth, TheForm)
{
    using Form = ClickHouseHealthForm;
    // No form comes back when the text holds more than the form can show: two thresholds, a bare
    // word, or two named clusters. Opening such a text in the form would lose part of it.
    EXPECT_EQ(Form::fromQuery(u"over:5m below:10%"_s), std::nullopt);
    EXPECT_EQ(Form::fromQuery(u"5m"_s), std::nullopt);
    EXPECT_EQ(Form::fromQuery(u"cluster:a cluster:b"_s), std::nullopt);
    // An empty cluster: does not count as given, so the second one is no repeat and x is taken.
    EXPECT_EQ(Form::fromQuery(u"cluster: cluster:x"_s), (Form{QString(), QString(), u"x"_s}));
    EXPECT_EQ(Form::fromQuery(u"  "_s), Form{});
    // The key is stored in lower case while the value keeps its spelling; the three fields are the
    // threshold's key, its value and the cluster.
    EXPECT_EQ(Form::fromQuery(u"OVER:10m cluster:default"_s), (Form{u"over"_s, u"10m"_s, u"default"_s}));
    // The space inside the value is dropped, because filters are separated by spaces and "over:1
    // 0m" would be read as two words.
    EXPECT_EQ((Form{u"over"_s, u"1 0m"_s, QString()}).query(), u"over:10m"_s);
    EXPECT_EQ((Form{QString(), QString(), u"c"_s}).query(), u"cluster:c"_s);
    EXPECT_EQ((Form{u"over"_s, u"10m"_s, u"default"_s}).query(), u"over:10m cluster:default"_s);
    EXPECT_EQ(Form{}.query(), QString());
}

TEST(ClickHouseReadOnly, TheGuardReadsClickHouseComments)
{
    // The set of forbidden words comes from the provider, so the guard is tested with the list
    // that real monitors use.
    const QSet<QString> writes = ClickHouseProvider::writes();
    const auto guard = [&](const QString &sql) {
        return SQLReadOnly::problem(sql, writes, SQLReadOnly::Comments::clickhouse);
    };
    const QString drop = u"Monitors only read: this SQL uses DROP. Quote a column of that name in backticks."_s;
    // "--'" is a comment to ClickHouse, so the DROP on the next line is code.
    EXPECT_EQ(guard(u"SELECT 1 --'\nDROP TABLE t"_s), drop);
    // MySQL wants white space after the two dashes, so here the quote opens a literal that runs to
    // the end and hides the DROP.
    EXPECT_EQ(SQLReadOnly::problem(u"SELECT 1 --'\nDROP TABLE t"_s, writes, SQLReadOnly::Comments::mysql),
              std::nullopt); // the reading the ClickHouse mode mends
    // A backslash escapes a backtick inside a quoted name.
    EXPECT_EQ(guard(u"SELECT `a\\`` DROP TABLE t -- `"_s), drop);
    // The word counts only as code: inside a literal, a name in backticks or a block comment it is
    // ignored.
    EXPECT_EQ(guard(u"SELECT 'drop' AS `drop` FROM t /* DROP */"_s), std::nullopt);
    // This statement begins as a SELECT but would write a file, so the first word alone cannot
    // decide.
    EXPECT_EQ(guard(u"SELECT * FROM t INTO OUTFILE 'x'"_s),
              u"Monitors only read: this SQL uses OUTFILE. Quote a column of that name in backticks."_s);
}

TEST(ClickHouseClientTest, AnswersAndFailures)
{
    ClickHouseFixture fx;
    // The statement's text picks the answer, so the short names below are sent as if they were
    // SQL, and each stands for one kind of reply.
    fx.serve([](const httplib::Request &req, httplib::Response &res) {
        const std::string &sql = req.body;
        // An empty code leaves the header out, as in the "old" case, where the client has only the
        // "Code: 62." in the text to go by.
        const auto fail = [&](int status, const std::string &code, const std::string &text) {
            res.status = status;
            if (!code.empty())
                res.set_header("X-ClickHouse-Exception-Code", code);
            res.set_content(text, "text/plain");
        };
        if (sql == "ok") {
            // The second row has two cells for three columns. The J in the raw string is needed
            // because Nullable(String) is followed by a quote, and that pair would end a string
            // opened without it.
            answerJSON(res, R"({"meta":[{"name":"ID","type":"UInt64"},{"name":"AT","type":"DateTime"},)"
                            R"J({"name":"NOTE","type":"Nullable(String)"}],)J"
                            R"("data":[["1","2024-01-02 03:04:05","ᴺᵁᴸᴸ"],["2","2024-01-02 03:04:06"]],"rows":2})",
                       {{"X-ClickHouse-Timezone", "UTC"}});
        } else if (sql == "partial") {
            // Announces three rows but holds two, with status 200, so only the count shows that
            // something was lost.
            answerJSON(res, R"({"meta":[{"name":"ID","type":"UInt64"}],"data":[["1"],["2"]],"rows":3})");
        } else if (sql == "60") {
            fail(404, "60", "Code: 60. DB::Exception: Table default.nope does not exist. (UNKNOWN_TABLE) "
                            "(version 24.3.1.1 (official build))");
        } else if (sql == "497") {
            fail(403, "497", "Code: 497. DB::Exception: reader: Not enough privileges. To execute this query, "
                             "it's necessary to have the grant SELECT ON system.parts. (ACCESS_DENIED)");
        } else if (sql == "81") {
            fail(404, "81", "Code: 81. DB::Exception: Database nope does not exist. (UNKNOWN_DATABASE)");
        } else if (sql == "159") {
            fail(408, "159", "Code: 159. DB::Exception: Timeout exceeded: elapsed 30 seconds. (TIMEOUT_EXCEEDED)");
        } else if (sql == "164") {
            fail(500, "164", "Code: 164. DB::Exception: reader: Cannot execute query in readonly mode. (READONLY)");
        } else if (sql == "201") {
            fail(500, "201", "Code: 201. DB::Exception: Too many simultaneous queries. (TOO_MANY_SIMULTANEOUS_QUERIES)");
        } else if (sql == "202") {
            fail(500, "202", "Code: 202. DB::Exception: Too many simultaneous queries for user. (TOO_MANY_SIMULTANEOUS_QUERIES)");
        } else if (sql == "old") {
            fail(500, "", "Code: 62. DB::Exception: Syntax error: failed at position 1. (SYNTAX_ERROR)");
        } else if (sql == "echo") {
            // The message repeats the client's password, and the sentence shown to the user must
            // have it replaced.
            fail(500, "62", "Code: 62. DB::Exception: Syntax error near 'pw with space'. (SYNTAX_ERROR)");
        } else if (sql == "hidden") {
            // The error arrives after the status 200 and the first row have gone out. It stands in
            // the body between __exception__ marks, with the tag from the header, and leaves the
            // JSON broken. The client has to find it before it reports bad JSON, and the password
            // in it has to be replaced too.
            res.set_header("X-ClickHouse-Exception-Tag", "abcdef");
            answerJSON(res, "{\"meta\":[{\"name\":\"x\",\"type\":\"UInt8\"}],\"data\":[[\"1\"]\r\n__exception__\r\nabcdef\r\n"
                            "Code: 395. DB::Exception: Value passed to 'throwIf' function is non-zero: pw with space. "
                            "(FUNCTION_THROW_IF_VALUE_IS_NON_ZERO)\r\n12 abcdef\r\n__exception__\r\n");
        } else if (sql == "csv") {
            // A FORMAT clause in the monitor's SQL overrides the requested JSON; the format header
            // tells the client which one was used, so the error can name it.
            res.set_header("X-ClickHouse-Format", "CSV");
            res.set_content("1,2\n", "text/csv");
        } else if (sql == "proxy502") {
            res.status = 502;
            res.set_content("<html><body>Bad gateway</body></html>", "text/html");
        } else if (sql == "proxy503") {
            res.status = 503;
            res.set_content("<html>waking</html>", "text/html");
        } else if (sql == "html500") {
            // Like the 502 and 503 above, this body is HTML with no ClickHouse code. The page text
            // is left out of the sentence, and unlike those two there is no advice about a service
            // that is waking up.
            res.status = 500;
            res.set_content("<html>oops</html>", "text/html");
        } else if (sql == "notjson") {
            res.set_content("hello", "text/plain");
        } else if (sql == "404") {
            // No code and no text: a 404 like this means that something other than ClickHouse
            // answered. The 404 of the "60" case carries a code and is an error in the query.
            res.status = 404;
        } else if (sql == "429") {
            res.status = 429;
            res.set_header("Retry-After", "30");
        } else {
            fail(500, "62", "Code: 62. DB::Exception: Syntax error. (SYNTAX_ERROR)");
        }
    });
    const ClickHouseClient client = fx.client();

    // Two rows against a limit of 10, so the result is whole; the same answer with a limit of 1 is
    // cut below and marked as truncated.
    const ResultSet ok = ClickHouseAPI::query(client, u"ok"_s, std::nullopt, 10);
    ASSERT_EQ(ok.columns.size(), 3);
    EXPECT_EQ(ok.columns[0].type, u"fixed"_s);
    EXPECT_EQ(ok.columns[1].type, u"timestamp_ltz"_s);
    ASSERT_EQ(ok.rows.size(), 2);
    // The column names no zone, so the X-ClickHouse-Timezone header decides: 03:04:05 on 2 January
    // 2024 in UTC is 1704164645 seconds.
    EXPECT_EQ(ok.rows.cell(0, 1), u"1704164645"_s);
    // The column is Nullable, so its printed NULL arrives as an empty cell.
    EXPECT_EQ(ok.rows.cell(0, 2), std::nullopt);
    EXPECT_EQ(ok.rows.at(1).size(), 3); // a short row keeps its place in every column
    EXPECT_FALSE(ok.isTruncated);
    const ResultSet one = ClickHouseAPI::query(client, u"ok"_s, std::nullopt, 1);
    EXPECT_EQ(one.rows.size(), 1);
    EXPECT_TRUE(one.isTruncated);

    // throttle is false unless a row sets it; the three rows that do also have the rateLimited
    // category.
    struct Case {
        QString sql;
        QString sentence;
        CheckErrorCategory category;
        bool throttle = false;
    };
    // The ClickHouse code decides the category before the HTTP status does: 404 is a query error
    // with code 60, notFound with 81 and a configuration error without a code. The "Code: N.
    // DB::Exception:" lead is cut from the sentence, and so is the version at the end, as the "60"
    // row shows. For 497 the sentence goes on to say what to ask an admin for.
    const QList<Case> cases{
        {u"partial"_s, u"Unexpected answer from ClickHouse: the answer is partial (expected 3 rows, received 2)."_s,
         CheckErrorCategory::server},
        {u"60"_s, u"Table default.nope does not exist. (UNKNOWN_TABLE)"_s, CheckErrorCategory::query},
        {u"497"_s,
         u"Signed in, but not allowed: reader: Not enough privileges. To execute this query, it's necessary to have "_s
         u"the grant SELECT ON system.parts. (ACCESS_DENIED) Health monitors read ClickHouse's system tables: ask an "_s
         u"admin for that grant, or use a user that has it."_s,
         CheckErrorCategory::permission},
        {u"81"_s, u"Database nope does not exist. (UNKNOWN_DATABASE)"_s, CheckErrorCategory::notFound},
        {u"159"_s, u"The query ran past its time and was stopped: Timeout exceeded: elapsed 30 seconds. "_s
                   u"(TIMEOUT_EXCEEDED)"_s,
         CheckErrorCategory::timeout},
        {u"164"_s, u"Monitors only read (readonly=1); the server refused a write: reader: Cannot execute query in "_s
                   u"readonly mode. (READONLY)"_s,
         CheckErrorCategory::query},
        {u"201"_s, u"ClickHouse is busy: Too many simultaneous queries. (TOO_MANY_SIMULTANEOUS_QUERIES) The next "_s
                   u"check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"202"_s, u"ClickHouse is busy: Too many simultaneous queries for user. (TOO_MANY_SIMULTANEOUS_QUERIES) "_s
                   u"The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"old"_s, u"Syntax error: failed at position 1. (SYNTAX_ERROR)"_s, CheckErrorCategory::query},
        {u"echo"_s, u"Syntax error near '<redacted>'. (SYNTAX_ERROR)"_s, CheckErrorCategory::query},
        {u"hidden"_s, u"Value passed to 'throwIf' function is non-zero: <redacted>. "_s
                      u"(FUNCTION_THROW_IF_VALUE_IS_NON_ZERO)"_s,
         CheckErrorCategory::query},
        {u"csv"_s, u"Monitors read ClickHouse's answer as JSON: remove the FORMAT CSV clause."_s,
         CheckErrorCategory::configuration},
        {u"proxy502"_s, u"ClickHouse is not answering yet (HTTP 502): the service may be starting or waking from "_s
                        u"idle. The next check will try again."_s,
         CheckErrorCategory::server},
        {u"proxy503"_s, u"ClickHouse is not answering yet (HTTP 503): the service may be starting or waking from "_s
                        u"idle. The next check will try again."_s,
         CheckErrorCategory::server},
        {u"html500"_s, u"ClickHouse answered HTTP 500."_s, CheckErrorCategory::server},
        {u"notjson"_s, u"Unexpected answer from ClickHouse: the answer is not the JSON asked for."_s,
         CheckErrorCategory::server},
        {u"404"_s, ClickHouseError::notClickHouse().message(), CheckErrorCategory::configuration},
        {u"429"_s, u"ClickHouse is busy: too many requests (retry after 30). The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        try {
            ClickHouseAPI::query(client, c.sql, std::nullopt, 10);
            // Records the failure and goes on, so one case without an error does not hide the
            // cases after it.
            ADD_FAILURE() << "no error";
        } catch (const ClickHouseError &error) {
            EXPECT_EQ(error.message(), c.sentence);
            EXPECT_EQ(error.checkCategory(), c.category);
            EXPECT_EQ(error.isThrottle(), c.throttle);
        }
    }
    // A wrong password: ClickHouse's 516 is a refused sign-in.
    const ClickHouseClient wrong = ClickHouseAPI::client(ClickHouseServer::parse(clickHouseHost, std::nullopt),
                                                         u"reader"_s, u"nope"_s, fx.fetcher());
    // The fixture's own sign-in check answers this request, so the "ok" handler does not run.
    EXPECT_EQ(clickHouseMessage([&] { ClickHouseAPI::query(wrong, u"ok"_s, std::nullopt, 1); }),
              u"ClickHouse refused the user or the password: reader: Authentication failed. (AUTHENTICATION_FAILED)"_s);

    // readonly=1 leads every request, and the database is one encoded value.
    EXPECT_EQ(clickHouseMessage([&] { ClickHouseAPI::query(client, u"ok"_s, u"default&readonly=0"_s, 1); }),
              u"The database is one name of letters, digits, _ and -, like default."_s);
    // Spaces around the database are trimmed, and a name of nothing but spaces means that no
    // database is sent. The checks below read these two requests from the end of the list, so a
    // new request has to go before them.
    ClickHouseAPI::query(client, u"ok"_s, u" analytics "_s, 1);
    ClickHouseAPI::query(client, u"ok"_s, u"   "_s, 1);
    const std::vector<std::string> sent = fx.queries();
    // rfind with position 0 tests for a prefix: the fixed parameters come first in every target,
    // and the database can only follow them.
    for (const std::string &target : sent)
        EXPECT_EQ(target.rfind("/?readonly=1&default_format=JSONCompactStrings&wait_end_of_query=1", 0), 0u) << target;
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "/?readonly=1&default_format=JSONCompactStrings&wait_end_of_query=1&database=analytics");
    EXPECT_EQ(sent.back(), "/?readonly=1&default_format=JSONCompactStrings&wait_end_of_query=1");
}

// Gives each test an empty connector store in its own temporary folder, with the passwords held in
// memory. dir and secrets are declared before store because store is built from both.
class ClickHouseProviderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SecretStorePointer secrets = std::make_shared<MemorySecretStore>();
    LocalConnectorStore store{dir.path() + u"/connectors.json"_s, secrets};

    void save(const FormValues &values, ClickHouseProvider &provider)
    {
        provider.add(values);
    }
    // statement is the whole monitor text with its header line, while body is the query alone. The
    // run test relies on the difference to show which of the two is sent.
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition d;
        d.id = u"m.sql"_s;
        d.kind = kind;
        d.body = body;
        d.statement = u"-- kind: "_s + kind + u"\n"_s + body;
        return d;
    }
};

TEST_F(ClickHouseProviderTest, FormDraftAndListing)
{
    // Without a fetcher nothing can be sent, so this test keeps to form checks, saving and
    // listing.
    ClickHouseProvider provider(store, nullptr);
    const auto problem = [&](const FormValues &values) {
        return clickHouseMessage([&] { ClickHouseProvider::checked(values); });
    };
    // The password is missing as well, but the address is checked first and its sentence is the
    // one reported.
    EXPECT_EQ(problem({{u"user"_s, u""_s}}),
              u"Enter the server's address, like "_s + ClickHouseNames::exampleAddress() + u"."_s);
    EXPECT_EQ(problem({{u"host"_s, u"ch.example.com"_s}, {u"user"_s, u"a b"_s}, {u"password"_s, u"x"_s}}),
              u"The user cannot contain spaces."_s);
    EXPECT_EQ(problem({{u"host"_s, u"ch.example.com"_s}, {u"user"_s, u"a"_s}, {u"password"_s, u"x\ny"_s}}),
              u"The password cannot contain a line break."_s);
    // The database goes into the request's query string, so a name that could add a parameter
    // there is refused when the form is checked.
    EXPECT_EQ(problem({{u"host"_s, u"ch.example.com"_s}, {u"database"_s, u"x&readonly=0"_s}, {u"user"_s, u"a"_s},
                       {u"password"_s, u"x"_s}}),
              u"The database is one name of letters, digits, _ and -, like default."_s);
    // Host, database and user are tidied, but the password keeps its trailing space, which may
    // belong to it. Port 8443 is the default for https and is not stored.
    const auto form = ClickHouseProvider::checked({{u"host"_s, u"HTTPS://CH.example.com:8443/"_s},
                                                   {u"database"_s, u" shop "_s},
                                                   {u"user"_s, u" reader "_s},
                                                   {u"password"_s, u"pw "_s}});
    EXPECT_EQ(form.settings, (QMap<QString, QString>{{u"host"_s, u"https://ch.example.com"_s},
                                                     {u"database"_s, u"shop"_s},
                                                     {u"user"_s, u"reader"_s}}));
    EXPECT_EQ(form.password, u"pw "_s);
    // The first label of the host name becomes the suggestion. localhost and an IP address have no
    // useful label, so they give the general name.
    EXPECT_EQ(provider.suggestedName({{u"host"_s, u"abc.example.com"_s}}), u"abc"_s);
    EXPECT_EQ(provider.suggestedName({{u"host"_s, u"http://localhost"_s}}), u"clickhouse"_s);
    EXPECT_EQ(provider.suggestedName({{u"host"_s, u"127.0.0.1"_s}}), u"clickhouse"_s);

    provider.add({{u"host"_s, u"ch.example.com:9440"_s}, {u"name"_s, u"prod"_s}, {u"user"_s, u"reader"_s},
                  {u"password"_s, u"pw"_s}});
    const QList<Connector> listed = provider.connectors();
    ASSERT_EQ(listed.size(), 1);
    // A port other than the default is saved as a setting of its own, so host and detail stay
    // without it and the 9440 is read from port.
    EXPECT_EQ(listed[0].detail, u"https://ch.example.com"_s);
    EXPECT_EQ(store.connector(u"clickhouse"_s, u"prod"_s)->settings.value(u"port"_s), u"9440"_s);
    // A blank password is kept only for the same server and user.
    EXPECT_EQ(clickHouseMessage([&] {
                  provider.keepingSecrets({{u"host"_s, u"evil.example.com:9440"_s}, {u"user"_s, u"reader"_s}},
                                          u"prod"_s);
              }),
              u"Type the password again: it is only sent to the server and user it was saved for."_s);
    // Case and scheme are written differently, but the tidied address is the same server, so the
    // saved password is filled in.
    EXPECT_EQ(provider.keepingSecrets({{u"host"_s, u"HTTPS://ch.example.com:9440"_s}, {u"user"_s, u"reader"_s}},
                                      u"prod"_s)
                  .value(u"password"_s),
              u"pw"_s);
}

TEST_F(ClickHouseProviderTest, ABlankPasswordIsKeptForTheSameServerAndUserWhateverTheDatabase)
{
    // The saved connector is on port 9440 with the user reader, and the edits below are measured
    // against it.
    ClickHouseProvider provider(store, nullptr);
    provider.add({{u"host"_s, u"ch.example.com:9440"_s}, {u"database"_s, u"shop"_s}, {u"name"_s, u"prod"_s},
                  {u"user"_s, u"reader"_s}, {u"password"_s, u"pw"_s}});
    const QString retype = u"Type the password again: it is only sent to the server and user it was saved for."_s;
    struct Case {
        FormValues edit; // the password left blank
        QString kept;    // the password the edit keeps, or the refusal
    };
    // A host with a separate port is the same server as host:9440, and a new database or none
    // makes no difference. Leaving the port out means 8443, which is another server, so the
    // password has to be typed again; the same goes for another user or another host.
    const std::vector<Case> cases{
        {{{u"host"_s, u"ch.example.com"_s}, {u"port"_s, u"9440"_s}, {u"database"_s, u"sales"_s}, {u"user"_s, u"reader"_s}},
         u"pw"_s},
        {{{u"host"_s, u"ch.example.com:9440"_s}, {u"user"_s, u"reader"_s}}, u"pw"_s},
        {{{u"host"_s, u"ch.example.com"_s}, {u"database"_s, u"shop"_s}, {u"user"_s, u"reader"_s}}, retype},
        {{{u"host"_s, u"ch.example.com:9440"_s}, {u"database"_s, u"shop"_s}, {u"user"_s, u"writer"_s}}, retype},
        {{{u"host"_s, u"other.example.com:9440"_s}, {u"database"_s, u"shop"_s}, {u"user"_s, u"reader"_s}}, retype},
    };
    for (const Case &c : cases) {
        QString kept;
        try {
            // Either the kept password or the refusal ends up in one string, so both outcomes are
            // checked by the same comparison.
            kept = provider.keepingSecrets(c.edit, u"prod"_s).value(u"password"_s);
        } catch (const QuenlarkError &error) {
            kept = error.message();
        }
        EXPECT_EQ(kept, c.kept) << c.edit.value(u"host"_s).toStdString() << " " << c.edit.value(u"user"_s).toStdString();
    }
    // The database is saved beside the address, so an edit may change it alone.
    const ConnectorDraft draft = provider.draft(
        {{u"host"_s, u"ch.example.com:9440"_s}, {u"database"_s, u"sales"_s}, {u"name"_s, u"prod"_s},
         {u"user"_s, u"reader"_s}, {u"password"_s, u"pw"_s}},
        {});
    // The port typed inside the address is split off into its own setting, and the password does
    // not appear among the settings.
    EXPECT_EQ(draft.connector.settings, (QMap<QString, QString>{{u"host"_s, u"https://ch.example.com"_s},
                                                                {u"port"_s, u"9440"_s},
                                                                {u"database"_s, u"sales"_s},
                                                                {u"user"_s, u"reader"_s}}));
}

TEST_F(ClickHouseProviderTest, RunsSendTheCheckedTextReadOnly)
{
    ClickHouseFixture fx;
    fx.serve([](const httplib::Request &req, httplib::Response &res) {
        // The sign-in test asks with LIMIT 0 to learn whether a table can be read without fetching
        // rows. Two of the system tables are refused here, so both outcomes occur.
        const bool probe = req.body.find("LIMIT 0") != std::string::npos;
        if (probe && (req.body.find("system.replicas") != std::string::npos
                      || req.body.find("system.disks") != std::string::npos)) {
            res.status = 500;
            res.set_header("X-ClickHouse-Exception-Code", "497");
            res.set_content("Code: 497. DB::Exception: reader: Not enough privileges. (ACCESS_DENIED)", "text/plain");
            return;
        }
        if (probe) {
            answerJSON(res, R"({"meta":[{"name":"1","type":"UInt8"}],"data":[],"rows":0})");
            return;
        }
        // Answers the question of who is signed in: user, database and version, which make up the
        // first two lines of the summary below.
        if (req.body.rfind("SELECT currentUser()", 0) == 0) {
            answerJSON(res, R"({"meta":[{"name":"u","type":"String"},{"name":"d","type":"String"},)"
                            R"({"name":"v","type":"String"}],"data":[["reader","shop","24.3.1"]],"rows":1})");
            return;
        }
        answerJSON(res, R"({"meta":[{"name":"ORDER_ID","type":"UInt64"}],"data":[["7"]],"rows":1})");
    });
    ClickHouseProvider provider(store, fx.fetcher());
    provider.add({{u"host"_s, clickHouseHost}, {u"name"_s, u"prod"_s}, {u"database"_s, u"shop"_s},
                  {u"user"_s, u"reader"_s}, {u"password"_s, QString::fromStdString(clickHousePassword)}});

    WatchDefinition custom = monitor(u"clickhouse.custom-sql"_s, u"SELECT order_id AS ORDER_ID FROM orders"_s);
    // ClickHouse has no such setting, so the run goes ahead and the answer carries a warning
    // instead.
    custom.warehouse = u"big"_s;
    const QueryAnswer answer = provider.run(custom, u"quenlark:m.sql"_s);
    EXPECT_EQ(answer.result.rows.cell(0, 0), u"7"_s);
    EXPECT_EQ(answer.warnings, QStringList{u"-- warehouse: does not apply to ClickHouse; it is ignored."_s});
    // The health kind needs no database; its own SQL goes out.
    provider.run(monitor(u"clickhouse.disk-space"_s, u"\nbelow:20%\n\n"_s), u"quenlark:m.sql"_s);
    // A write is refused before any request.
    const size_t before = fx.service.server().requests().size();
    // The DROP stands on the line after a comment that only ClickHouse's own comment rules
    // recognise. The unchanged request count shows that the guard stopped it before anything was
    // sent.
    EXPECT_EQ(clickHouseMessage([&] { provider.run(monitor(u"clickhouse.custom-sql"_s, u"SELECT 1 --'\nDROP TABLE t"_s), {}); }),
              u"Monitors only read: this SQL uses DROP. Quote a column of that name in backticks."_s);
    EXPECT_EQ(fx.service.server().requests().size(), before);

    const auto requests = fx.service.server().requests();
    // Two runs reached the server, the custom query and the health query; the refused one did not,
    // so the indexes below are fixed.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "SELECT order_id AS ORDER_ID FROM orders"); // the body alone: the checked text
    EXPECT_EQ(requests[0].path,
              "/?readonly=1&default_format=JSONCompactStrings&wait_end_of_query=1&database=shop");
    // below:20% became 20 / 100 in the statement, and the empty lines around the filter made no
    // difference.
    EXPECT_NE(requests[1].body.find("free_space < total_space * 20 / 100"), std::string::npos);
    // The connector has a database, yet none is sent for a health monitor, whose statement names
    // its system tables in full.
    EXPECT_EQ(requests[1].path, "/?readonly=1&default_format=JSONCompactStrings&wait_end_of_query=1");

    // The sign-in test names the system tables the user cannot read.
    const ConnectorIdentity identity =
        provider.test({{u"host"_s, clickHouseHost}, {u"database"_s, u"shop"_s}, {u"user"_s, u"reader"_s},
                       {u"password"_s, QString::fromStdString(clickHousePassword)}});
    // The two refused probes do not fail the sign-in test; they are gathered into one line of the
    // summary. The port is shown here although it is the default.
    EXPECT_EQ(identity.summary,
              (QStringList{u"reader on shop"_s, u"ClickHouse 24.3.1"_s, u"https://"_s + clickHouseHost + u":8443"_s,
                           u"Health monitors cannot read system.replicas, system.disks: grant this user SELECT on "_s
                           u"them to use those monitors."_s}));
    // Covers the probes and the question for the user as well as the two runs.
    for (const WebTest::RecordedRequest &r : fx.service.server().requests())
        EXPECT_EQ(r.path.rfind("/?readonly=1&", 0), 0u) << r.path;
}

TEST_F(ClickHouseProviderTest, ContextAndQueryProblems)
{
    ClickHouseProvider provider(store, nullptr);
    provider.add({{u"host"_s, u"ch.example.com"_s}, {u"name"_s, u"prod"_s}, {u"user"_s, u"reader"_s},
                  {u"password"_s, u"pw"_s}});
    // A line break separates filters just as a space does.
    WatchDefinition failed = monitor(u"clickhouse.failed-queries"_s, u"lookback:2h\ncluster:default"_s);
    // The filters are shown as facts in plain words, and the server appears without its scheme or
    // its default port.
    EXPECT_EQ(provider.context(failed),
              (QList<ItemDetailFact>{{u"Server"_s, u"ch.example.com"_s},
                                     {u"Lookback"_s, u"2 hr"_s},
                                     {u"Cluster"_s, u"default, every replica"_s}}));
    // A body that cannot be read as filters is shown as it stands, so the context still appears
    // and nothing is thrown.
    failed.body = u"nonsense"_s;
    EXPECT_EQ(provider.context(failed),
              (QList<ItemDetailFact>{{u"Server"_s, u"ch.example.com"_s}, {u"Query"_s, u"nonsense"_s}}));
    EXPECT_EQ(provider.queryProblem(u"clickhouse.long-queries"_s, u"over:10"_s),
              u"over:10 is not a value like over:5m."_s);
    // Only the health kinds have filters to check here; custom SQL and a kind of another service
    // give no problem, whatever the text.
    EXPECT_EQ(provider.queryProblem(u"clickhouse.custom-sql"_s, u"SELECT 1"_s), std::nullopt);
    EXPECT_EQ(provider.queryProblem(u"github.issues"_s, u"DROP"_s), std::nullopt);
}


// ---------------------------------------------------------------- items

TEST(ClickHouseRowItems, FromTheSavedRowAlone)
{
    using Tone = ItemDetail::Tone;
    using Row = QHash<QString, QString>;
    // A user alone does not say which query failed, so no item is made.
    EXPECT_EQ(ClickHouseItems::failedQuery(SavedFields(Row{{u"USER"_s, u"ann"_s}})), std::nullopt);
    // Without a user the reference falls back to "Query", and a host of spaces counts as missing
    // and gives no fact. The query fact is the first line that is not empty, trimmed, so the
    // leading break and the indent are skipped. The title uses only the first line of the
    // exception, which leaves out the stack trace.
    auto item = ClickHouseItems::failedQuery(SavedFields(Row{
        {u"EXCEPTION"_s, u"Code: 60. DB::Exception: Table db.x does not exist. (UNKNOWN_TABLE)\nStack trace"_s},
        {u"QUERY"_s, u"\n  SELECT *\nFROM x"_s}, {u"ERROR"_s, u"UNKNOWN_TABLE"_s}, {u"HOST"_s, u"  "_s}}));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->reference, u"Query"_s);
    EXPECT_EQ(item->title, ClickHouseError::tidy(u"Code: 60. DB::Exception: Table db.x does not exist. "_s
                                                 u"(UNKNOWN_TABLE)"_s).split(u'\n').first().trimmed());
    EXPECT_EQ(item->state, u"Failed"_s);
    EXPECT_EQ(item->tone, Tone::failed);
    EXPECT_EQ(item->facts, (QList<ItemDetailFact>{{u"Query"_s, u"SELECT *"_s}}));
    EXPECT_EQ(item->glance, QStringList{u"UNKNOWN_TABLE"_s});
    // Without an exception text the error's name becomes the title.
    item = ClickHouseItems::failedQuery(SavedFields(Row{{u"QUERY_ID"_s, u"q1"_s}, {u"ERROR"_s, u"TIMEOUT"_s}}));
    EXPECT_EQ(item->title, u"TIMEOUT"_s);

    struct Span {
        QString elapsed;
        QString state;
    };
    // Seconds are cut, not rounded, so 59.9 gives 59s, and 5400 is an hour and 1800 seconds, shown
    // as 1h 30m. inf, nan and 1e3 are numbers to many parsers but are not accepted here, and the
    // state then stays without a time.
    for (const Span &c : QList<Span>{{u"42"_s, u"Running 42s"_s}, {u"59.9"_s, u"Running 59s"_s},
                                      {u"5400"_s, u"Running 1h 30m"_s}, {u"soon"_s, u"Running"_s},
                                      {u"inf"_s, u"Running"_s}, {u"nan"_s, u"Running"_s},
                                      {u"1e3"_s, u"Running"_s}}) {
        item = ClickHouseItems::longQuery(SavedFields(Row{{u"QUERY_ID"_s, u"q"_s}, {u"ELAPSED"_s, c.elapsed}}));
        EXPECT_EQ(item->state, c.state) << c.elapsed.toStdString();
        EXPECT_EQ(item->title, u"Long-running query"_s);
    }

    // A reason for failing makes the mutation Failing and turns the tone to failed.
    item = ClickHouseItems::mutation(SavedFields(Row{{u"DATABASE"_s, u"db"_s}, {u"TABLE"_s, u"t"_s},
                                                     {u"COMMAND"_s, u"DELETE WHERE 1"_s},
                                                     {u"FAIL_REASON"_s, u"Code: 241. DB::Exception: Memory limit"_s}}));
    EXPECT_EQ(item->reference, u"db.t"_s);
    EXPECT_EQ(item->state, u"Failing"_s);
    EXPECT_EQ(item->tone, Tone::failed);
    // A missing database leaves just the table as the reference, and a missing partition shows as
    // a question mark.
    item = ClickHouseItems::parts(SavedFields(Row{{u"TABLE"_s, u"t"_s}, {u"PARTS"_s, u"400"_s}}));
    EXPECT_EQ(item->reference, u"t"_s);
    EXPECT_EQ(item->title, u"400 active parts in partition ?"_s);
    item = ClickHouseItems::replica(SavedFields(Row{{u"TABLE"_s, u"t"_s}, {u"REPLICA"_s, u"r1"_s},
                                                    {u"DELAY"_s, u"3600"_s}, {u"READ_ONLY"_s, u"1"_s}}));
    EXPECT_EQ(item->title, u"Replica r1 is 1h behind"_s);
    EXPECT_EQ(item->facts, (QList<ItemDetailFact>{{u"Read-only"_s, u"Yes"_s}}));
    item = ClickHouseItems::disk(SavedFields(Row{{u"DISK"_s, u"default"_s}, {u"FREE_PERCENT"_s, u"7.5"_s},
                                                 {u"FREE"_s, u"7.5 GiB"_s}, {u"TOTAL"_s, u"100 GiB"_s}}));
    EXPECT_EQ(item->title, u"7.5% free on default"_s);
    EXPECT_EQ(item->facts, (QList<ItemDetailFact>{{u"Free"_s, u"7.5 GiB of 100 GiB"_s}}));
    // Built from the alert's saved row without asking the server, so it is not marked as live.
    EXPECT_FALSE(item->isLive);
    // The word NULL in a saved row counts as no value, so the disk has no name and there is no
    // item.
    EXPECT_EQ(ClickHouseItems::disk(SavedFields(Row{{u"DISK"_s, u"NULL"_s}})), std::nullopt);

    // Values go into the detail statements as literals.
    const QString statement = ClickHouseItems::statement(
        u"clickhouse.too-many-parts"_s, SavedFields(Row{{u"DATABASE"_s, u"db"_s}, {u"TABLE"_s, u"o'brien\\"_s}}));
    // The quote is doubled and so is the backslash, since a single backslash at the end would
    // escape the closing quote. In the C++ literals each backslash is itself written twice.
    EXPECT_NE(statement.indexOf(u"table = 'o''brien\\\\'"_s), -1);
    // The row has no partition, and the statement compares with an empty text instead of leaving
    // the condition out.
    EXPECT_TRUE(statement.endsWith(u"partition = ''"_s));
}

TEST_F(ClickHouseProviderTest, DetailsReadTheServerAgain)
{
    ClickHouseFixture fx;
    fx.serve([](const httplib::Request &req, httplib::Response &res) {
        // The system table named in the statement picks the answer, and whatever names none of the
        // four gets the disk row.
        const std::string &sql = req.body;
        if (sql.find("system.query_log") != std::string::npos) {
            // CLIENT is empty, so the user agent has to fill the Client fact, and the 90400
            // milliseconds become 1m 30s. The exception holds characters that need escaping in
            // HTML and a carriage return that should be gone from the body.
            answerJSON(res, R"({"meta":[{"name":"USER","type":"String"},{"name":"EVENT_TIME","type":"DateTime"},)"
                            R"({"name":"ERROR","type":"String"},{"name":"EXCEPTION","type":"String"},)"
                            R"({"name":"QUERY","type":"String"},{"name":"DATABASE","type":"String"},)"
                            R"({"name":"DURATION_MS","type":"UInt64"},{"name":"CLIENT","type":"String"},)"
                            R"({"name":"USER_AGENT","type":"String"}],)"
                            R"("data":[["ann","2025-12-15 10:00:00","UNKNOWN_TABLE",)"
                            R"("Code: 60. DB::Exception: Table a<b & c does not exist.\r\nMore","SELECT 1","shop",)"
                            R"("90400","","curl/8"]],"rows":1})");
        } else if (sql.find("system.processes") != std::string::npos) {
            // No rows: the query is no longer running.
            answerJSON(res, R"({"meta":[{"name":"USER","type":"String"}],"data":[],"rows":0})");
        } else if (sql.find("system.mutations") != std::string::npos) {
            // Done and without a reason for failing, while the alert's saved row still has one.
            answerJSON(res, R"({"meta":[{"name":"COMMAND","type":"String"},{"name":"IS_DONE","type":"UInt8"},)"
                            R"({"name":"PARTS_TO_DO","type":"Int64"},{"name":"FAIL_REASON","type":"String"}],)"
                            R"("data":[["DELETE WHERE x","1","0",""]],"rows":1})");
        } else if (sql.find("system.replicas") != std::string::npos) {
            answerJSON(res, R"({"meta":[{"name":"REPLICA","type":"String"},{"name":"DELAY","type":"UInt64"},)"
                            R"({"name":"ACTIVE","type":"UInt8"},{"name":"TOTAL","type":"UInt8"},)"
                            R"({"name":"QUEUE_ERROR","type":"String"}],"data":[["r2","12","2","3",""]],"rows":1})");
        } else {
            answerJSON(res, R"({"meta":[{"name":"FREE_PERCENT","type":"Float64"},{"name":"FREE","type":"String"},)"
                            R"({"name":"TOTAL","type":"String"},{"name":"PATH","type":"String"}],)"
                            R"("data":[["6.1","6.1 GiB","100.00 GiB","/var/lib/clickhouse/"]],"rows":1})");
        }
    });
    ClickHouseProvider provider(store, fx.fetcher());
    provider.add({{u"host"_s, clickHouseHost}, {u"name"_s, u"prod"_s}, {u"user"_s, u"reader"_s},
                  {u"password"_s, QString::fromStdString(clickHousePassword)}});
    EXPECT_EQ(provider.openTitle(), u"Open in ClickHouse"_s);
    EXPECT_TRUE(provider.hasItems(u"clickhouse.disk-space"_s));
    EXPECT_FALSE(provider.hasItems(u"clickhouse.custom-sql"_s));

    // No connector is named, and the one saved above is used.
    ItemDetail item = provider.detail({{u"QUERY_ID"_s, u"q'1"_s}, {u"HOST"_s, u"node-2"_s}},
                                      u"clickhouse.failed-queries"_s, std::nullopt);
    EXPECT_TRUE(item.isLive);
    EXPECT_EQ(item.reference, u"ann"_s);
    // Error, database, duration and client come from the server's row; the query ID and the host
    // come from the alert's row, since the answer has neither.
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Error"_s, u"UNKNOWN_TABLE"_s}, {u"Database"_s, u"shop"_s},
                                                 {u"Ran for"_s, u"1m 30s"_s}, {u"Client"_s, u"curl/8"_s},
                                                 {u"Query ID"_s, u"q'1"_s}, {u"Host"_s, u"node-2"_s}}));
    EXPECT_TRUE(item.bodyHTML->startsWith(u"<h4>Error</h4>\n<pre>"_s));
    EXPECT_NE(item.bodyHTML->indexOf(u"a&lt;b &amp; c does not exist.\nMore"_s), -1);
    EXPECT_TRUE(item.bodyHTML->endsWith(u"<h4>Query</h4>\n<pre>SELECT 1</pre>"_s));
    // The ID q'1 is written with its quote doubled, so the literal does not end early.
    EXPECT_NE(fx.service.server().requests().back().body.find("WHERE query_id = 'q''1' AND type IN"),
              std::string::npos);

    item = provider.detail({{u"QUERY_ID"_s, u"q2"_s}, {u"USER"_s, u"bob"_s}, {u"QUERY"_s, u"SELECT sleep(3)"_s}},
                           u"clickhouse.long-queries"_s, u"prod"_s);
    // The empty answer is read as the end of the query and counts as a success. User and text can
    // then only come from the alert's row.
    EXPECT_EQ(item.state, u"Finished"_s);
    EXPECT_EQ(item.tone, ItemDetail::Tone::success);
    EXPECT_EQ(item.reference, u"bob"_s);
    EXPECT_EQ(item.title, u"SELECT sleep(3)"_s);

    item = provider.detail({{u"DATABASE"_s, u"db"_s}, {u"TABLE"_s, u"t"_s}, {u"MUTATION_ID"_s, u"m1"_s},
                            {u"FAIL_REASON"_s, u"old"_s}},
                           u"clickhouse.stuck-mutations"_s, u"prod"_s);
    // The fresh answer wins over the saved "old" reason, so the state is Done and that reason is
    // not shown.
    EXPECT_EQ(item.state, u"Done"_s);
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Mutation"_s, u"m1"_s}}));
    EXPECT_EQ(item.bodyHTML, u"<h4>Command</h4>\n<pre>DELETE WHERE x</pre>"_s);

    item = provider.detail({{u"DATABASE"_s, u"db"_s}, {u"TABLE"_s, u"t"_s}, {u"REPLICA"_s, u"r1"_s}},
                           u"clickhouse.replication-lag"_s, u"prod"_s);
    // The delay is down to 12 seconds. The name in the title is r1 from the alert's row, not the
    // r2 in the answer.
    EXPECT_EQ(item.title, u"Replica r1 caught up"_s);
    EXPECT_EQ(item.state, u"Caught up"_s);
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Active replicas"_s, u"2 of 3"_s}}));

    item = provider.detail({{u"DISK"_s, u"default"_s}, {u"FREE_PERCENT"_s, u"7.5"_s}}, u"clickhouse.disk-space"_s,
                           u"prod"_s);
    EXPECT_EQ(item.title, u"6.1% free on default"_s);
    // The fresh 6.1 goes into the title, and the saved 7.5 stays as a fact, so the two can be
    // compared.
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"At the alert"_s, u"7.5% free"_s},
                                                 {u"Free"_s, u"6.1 GiB of 100.00 GiB"_s},
                                                 {u"Path"_s, u"/var/lib/clickhouse/"_s}}));
    // Every detail statement went out read-only.
    for (const WebTest::RecordedRequest &r : fx.service.server().requests())
        EXPECT_EQ(r.path.rfind("/?readonly=1&", 0), 0u) << r.path;

    // A row that names nothing, or a kind without items, is refused before any connector opens.
    const size_t before = fx.service.server().requests().size();
    // No connector is called "none", so getting the sentence about the row shows that the row is
    // checked before the connector is looked up.
    EXPECT_EQ(clickHouseMessage([&] { provider.detail({{u"USER"_s, u"ann"_s}}, u"clickhouse.failed-queries"_s, u"none"_s); }),
              u"This alert's row does not say which query failed."_s);
    EXPECT_EQ(clickHouseMessage([&] { provider.detail({{u"TABLE"_s, u"t"_s}}, u"clickhouse.too-many-parts"_s, u"none"_s); }),
              u"This alert's row does not say which table it is."_s);
    EXPECT_EQ(clickHouseMessage([&] { provider.detail({{u"DISK"_s, u"d"_s}}, u"clickhouse.custom-sql"_s, u"none"_s); }),
              ClickHouseError::unknownKind(u"clickhouse.custom-sql"_s).message());
    EXPECT_EQ(fx.service.server().requests().size(), before);
    // For a kind without items item() answers with nothing, where detail() throws.
    EXPECT_EQ(provider.item({{u"DISK"_s, u"d"_s}}, u"clickhouse.validation"_s), std::nullopt);
}

} // namespace
