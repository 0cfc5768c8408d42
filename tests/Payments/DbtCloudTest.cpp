// The "dbtcloud" connector against dbt's multi-tenant and a regional access
// host on loopback: the access URL and account, the query words and forms,
// the run pages with their cap, the failed, long and freshness monitors, the
// sign-in test and the failure sentences.

#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/DbtCloud/DbtCloudItems.h"
#include "Services/DbtCloud/DbtCloudProvider.h"

#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The tests send this token and the stub routes check it: a canned route answers 401 unless the
// Authorization header is exactly "Token " plus this text. FailureSentences spells it out again
// inside a response body, so a change here must be made there too, or the check for "<redacted>"
// no longer holds.
const QString dbtToken = u"dbtu_TESTTOKEN123"_s;
const QString dbtRegional = u"ab123.us1.dbt.com"_s;

// The provider takes its time from here, so windows and running times come out the same on each
// run. With noon as the present, "lookback:6h" starts at 06:00 that day, and the run times written
// below are chosen around such limits.
QDateTime dbtNow() { return QDateTime(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc()); }

// Returns the message of the error that the work throws. Work that ends normally gives "(no
// error)", which matches none of the expected sentences, so a refusal that fails to happen shows
// up as a mismatch. An exception of another type is not caught here and fails the test.
QString dbtProblem(const std::function<void()> &work)
{
    try {
        work();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// Builds one run as JSON text, for job 42 in project 7. The start time repeats the creation time,
// and an empty finish leaves "finished_at" out altogether, which is how a test writes a run
// without an end. The extra text goes in just before the closing brace, so it must bring its own
// leading comma.
std::string dbtRun(qint64 id, int status, const std::string &created, const std::string &finished = {},
                   const std::string &extra = {})
{
    std::string run = R"({"id":)" + std::to_string(id) + R"(,"job_definition_id":42,"project_id":7,"status":)"
                      + std::to_string(status) + R"(,"created_at":")" + created + R"(","started_at":")" + created
                      + R"(","job":{"name":"nightly"},"environment":{"name":"prod"},"trigger":{"cause":"Scheduled"})";
    if (!finished.empty())
        run += R"(,"finished_at":")" + finished + "\"";
    return run + extra + "}";
}

class DbtCloudTest : public ::testing::Test {
protected:
    DbtCloudTest() : dbt(QStringList{u"cloud.getdbt.com"_s, dbtRegional}) {}

    // Registers a canned answer for one path; the tests do this before they start the server. The
    // bodies are served in turn and the last one repeats: with two bodies, the third request takes
    // index min(2, 1) = 1. The list needs at least one body, since the index is worked out from
    // its size minus one.
    void answer(const std::string &path, std::vector<std::string> bodies, int status = 200,
                httplib::Headers headers = {})
    {
        // The handler outlives this call and holds its captures by copy, as constants. A plain
        // captured number could not be raised there, so the count lives behind a shared pointer.
        auto served = std::make_shared<size_t>(0);
        dbt.routes().Get(path, [=](const httplib::Request &req, httplib::Response &res) {
            // A request without the right token stops here, before the count goes up, so it uses
            // up none of the bodies.
            if (req.get_header_value("Authorization") != "Token " + dbtToken.toStdString()) {
                res.status = 401;
                return;
            }
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(bodies[std::min(*served, bodies.size() - 1)], "application/json");
            ++*served;
        });
    }

    // Each call makes a new provider over the same store, fetcher and name cache. A connector
    // saved through one provider is therefore there for the next, which is why a test can call
    // save() and then provider()->run().
    std::shared_ptr<DbtCloudProvider> provider()
    {
        return std::make_shared<DbtCloudProvider>(store, dbt.fetcher(), names, [] { return dbtNow(); });
    }
    // Goes straight to the client, with no saved connector. The account is passed separately
    // because this address has no path to read it from.
    DbtCloudClient client()
    {
        return DbtCloudClient(DbtCloudPlace::read(u"https://"_s + dbtRegional, u"12345"_s), dbtToken, dbt.fetcher());
    }
    // Saves the connector that the monitors run against. The form has no account field, so 12345
    // has to come out of the address path. Saving sends no request of its own: tests that count
    // requests afterwards find the run list as the first one.
    void save()
    {
        provider()->add({{u"address"_s, u"https://"_s + dbtRegional + u"/deploy/12345/projects/7"_s},
                         {u"name"_s, u"main"_s},
                         {u"token"_s, dbtToken}});
    }
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    // Lists the requests the server received, in order, as method, host and path with the query.
    // Keeping the host in the text means a request meant for another host would also break the
    // comparison.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : dbt.server().requests())
            out.push_back(request.method + " " + request.header("Host") + request.path);
        return out;
    }

    WebTest::HostedServiceFixture dbt;
    // Must stay declared above the store: members are built in order of declaration, and the
    // store's initializer asks this folder for its file path.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    NameCache names;
};

} // namespace

TEST(DbtCloudPlace, AccessURLsAndAccounts)
{
    // No scheme, mixed case and stray white space are all accepted: the host comes out in lower
    // case with https, and the account is taken from the path. What follows the account is
    // dropped.
    const DbtCloudPlace place = DbtCloudPlace::read(u"  AB123.us1.DBT.com/deploy/12345/projects/9 \n"_s, std::nullopt);
    EXPECT_EQ(place.host, QUrl(u"https://ab123.us1.dbt.com"_s));
    EXPECT_EQ(place.account, u"12345"_s);
    EXPECT_EQ(DbtCloudPlace::read(u"https://cloud.getdbt.com/accounts/777/"_s, std::nullopt).account, u"777"_s);
    // An account typed by hand wins over the one in the path, here 12 over 1. It is read as a
    // number, so the plus sign and the leading zeros disappear.
    EXPECT_EQ(DbtCloudPlace::read(u"https://cloud.getdbt.com/deploy/1/"_s, u"+0012"_s).account, u"12"_s);
    // A port is part of the host and is kept, while the path is not.
    EXPECT_EQ(DbtCloudPlace::read(u"https://Single.Acme.Corp:8443/x"_s, u"5"_s).host,
              QUrl(u"https://single.acme.corp:8443"_s));
    struct Case {
        QString address;
        std::optional<QString> account;
        QString sentence;
    };
    // A blank account counts as none, so it gets the same sentence as a missing one when the path
    // holds no number either. Zero, a negative number, trailing letters and a number beyond 64
    // bits are each refused with the typed text quoted back.
    for (const Case &c : {
             Case{u" "_s, std::nullopt,
                  u"Paste your dbt access URL, like https://ab123.us1.dbt.com or https://cloud.getdbt.com."_s},
             Case{u"http://cloud.getdbt.com/deploy/5/"_s, std::nullopt,
                  u"Use the https:// address: the token must not travel in clear."_s},
             Case{u"https://cloud.getdbt.com/deploy/"_s, std::nullopt,
                  u"Give the account ID: the number after /deploy/ in any dbt page's address."_s},
             Case{u"https://cloud.getdbt.com/deploy/abc/"_s, u" "_s,
                  u"Give the account ID: the number after /deploy/ in any dbt page's address."_s},
             Case{u"https://cloud.getdbt.com"_s, u"0"_s, u"The account ID 0 is not a number."_s},
             Case{u"https://cloud.getdbt.com"_s, u"-5"_s, u"The account ID -5 is not a number."_s},
             Case{u"https://cloud.getdbt.com"_s, u"12a"_s, u"The account ID 12a is not a number."_s},
             Case{u"https://cloud.getdbt.com"_s, u"99999999999999999999"_s,
                  u"The account ID 99999999999999999999 is not a number."_s},
         })
        EXPECT_EQ(dbtProblem([&] { DbtCloudPlace::read(c.address, c.account); }), c.sentence)
            << c.address.toStdString();
}

TEST(DbtCloudQuery, WordsFormsAndTimes)
{
    const QString runs = DbtCloudKindIDs::runs();
    const QString longRuns = DbtCloudKindIDs::longRuns();
    const QString freshness = DbtCloudKindIDs::freshness();
    // Filter names ignore case, and repeated job words add up instead of the last one winning.
    EXPECT_EQ(DbtCloudFilters(runs, u"job:12 JOB:34"_s).jobs, (QStringList{u"12"_s, u"34"_s}));
    // A job ID keeps the text as typed, plus sign included, unlike the account ID, which is
    // rewritten as a plain number.
    EXPECT_EQ(DbtCloudFilters(runs, u"job:+12"_s).jobs, QStringList{u"+12"_s});
    // Statuses come out in the filter's own order, error before cancelled, whatever order and case
    // they were typed in.
    EXPECT_EQ(DbtCloudFilters(runs, u"status:CANCELLED,error"_s).runStatuses, (QStringList{u"error"_s, u"cancelled"_s}));
    EXPECT_EQ(DbtCloudFilters(runs, u"lookback:7D"_s).lookback, u"7d"_s);
    EXPECT_EQ(DbtCloudFilters(longRuns, u"over:45M"_s).overMinutes, 45);
    // The limit is held in minutes, so 24h becomes 24 * 60 = 1440. That is the largest value
    // allowed; 25h is refused below.
    EXPECT_EQ(DbtCloudFilters(longRuns, u"over:24h"_s).overMinutes, 1440);
    EXPECT_EQ(DbtCloudFilters(freshness, u"status:warn"_s).freshness, QStringList{u"warn"_s});
    struct Case {
        QString kind, body, sentence;
    };
    // The sentences tell apart a value of the wrong form and one out of range. "over:90" has no
    // unit and "over:1.5h" is not whole, so both are no time at all, while -5m and an hour count
    // too large for 64 bits are reported as outside 5m to 24h. Which filters and statuses are
    // known depends on the kind: "lookback:" is refused for freshness, and "warn" for runs.
    for (const Case &c : {
             Case{runs, u"job:0"_s, u"job:0 is not a job ID, the number after /jobs/ in its address."_s},
             Case{runs, u"job:12,34"_s, u"job:12,34 is not a job ID, the number after /jobs/ in its address."_s},
             Case{runs, u"job:99999999999999999999"_s,
                  u"job:99999999999999999999 is not a job ID, the number after /jobs/ in its address."_s},
             Case{runs, u"status:warn"_s, u"status:warn: \"warn\" is not one of error or cancelled."_s},
             Case{runs, u"lookback:12h"_s, u"lookback:12h is not one of 6h, 24h, 3d or 7d."_s},
             Case{longRuns, u"over:4m"_s, u"over:4m is outside 5m to 24h."_s},
             Case{longRuns, u"over:25h"_s, u"over:25h is outside 5m to 24h."_s},
             Case{longRuns, u"over:-5m"_s, u"over:-5m is outside 5m to 24h."_s},
             Case{longRuns, u"over:99999999999999999999h"_s, u"over:99999999999999999999h is outside 5m to 24h."_s},
             Case{longRuns, u"over:90"_s, u"over:90 is not a time like over:45m or over:2h."_s},
             Case{longRuns, u"over:1.5h"_s, u"over:1.5h is not a time like over:45m or over:2h."_s},
             Case{freshness, u"lookback:6h"_s, u"Unknown filter \"lookback:\". Use job: or status:."_s},
             Case{u"dbtcloud.models"_s, QString(), u"dbtcloud.models is not a dbt monitor type this version runs."_s},
         })
        EXPECT_EQ(dbtProblem([&] { DbtCloudFilters(c.kind, c.body); }), c.sentence) << c.body.toStdString();

    EXPECT_EQ(DbtCloudRunsForm().query(), u"lookback:24h"_s);
    // The form writes its words in a fixed order, and the statuses too: cancelled was given first
    // here, yet error leads in the text.
    EXPECT_EQ((DbtCloudRunsForm{{u"12"_s}, {u"cancelled"_s, u"error"_s}, u"7d"_s}).query(),
              u"job:12 status:error,cancelled lookback:7d"_s);
    EXPECT_EQ(DbtCloudLongRunsForm().query(), u"over:1h"_s);
    // Whole hours are written with h and the rest in minutes: the default gives "1h", but 90
    // minutes stays "90m" because "1.5h" could not be read back.
    EXPECT_EQ((DbtCloudLongRunsForm{{}, 90}).query(), u"over:90m"_s);
    // A space separates words in a query, so the status that dbt writes as "runtime error" is
    // spelled with a hyphen here.
    EXPECT_EQ(DbtCloudFreshnessForm().query(), u"status:error,runtime-error"_s);
    EXPECT_EQ(DbtCloudFreshnessForm::fromQuery(u"job:5 status:warn"_s),
              (DbtCloudFreshnessForm{{u"5"_s}, {u"warn"_s}}));

    struct Time {
        QString text;
        std::optional<qint64> epoch;
    };
    // The first three texts name the same instant: 12:00 at +02:00 is 10:00 UTC, and the fraction
    // of a second is dropped in the comparison. A time without an offset gives nothing, since
    // reading it would mean guessing a zone.
    for (const Time &t : {
             Time{u"2024-05-01 10:00:00.123456+00:00"_s, 1714557600},
             Time{u"2024-05-01T10:00:00Z"_s, 1714557600},
             Time{u"2024-05-01 12:00:00+02:00"_s, 1714557600},
             Time{u"2024-05-01 10:00:00"_s, std::nullopt},
             Time{u"2024-05-01"_s, std::nullopt},
             Time{u"yesterday"_s, std::nullopt},
         }) {
        const auto read = DbtCloudNames::time(t.text);
        EXPECT_EQ(read ? std::optional<qint64>(read->toSecsSinceEpoch()) : std::nullopt, t.epoch)
            << t.text.toStdString();
    }
    // The fraction is cut off towards zero, so -1.5 gives -1 and not -2. Values that fit no 64-bit
    // integer, infinity and NaN give nothing; they must be caught before the conversion, which C++
    // leaves undefined for them.
    EXPECT_EQ(DbtCloudRuns::seconds(90.9), u"90"_s);
    EXPECT_EQ(DbtCloudRuns::seconds(-1.5), u"-1"_s);
    EXPECT_EQ(DbtCloudRuns::seconds(1e300), std::nullopt);
    EXPECT_EQ(DbtCloudRuns::seconds(std::numeric_limits<double>::infinity()), std::nullopt);
    EXPECT_EQ(DbtCloudRuns::seconds(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST_F(DbtCloudTest, URLsEndInASlashAndFilesInJson)
{
    dbt.start();
    const DbtCloudClient c = client();
    EXPECT_EQ(c.url(QString()).toString(), u"https://ab123.us1.dbt.com/api/v2/accounts/12345/"_s);
    EXPECT_EQ(c.url(u"jobs"_s, {{u"limit"_s, u"100"_s}}).toString(),
              u"https://ab123.us1.dbt.com/api/v2/accounts/12345/jobs/?limit=100"_s);
    // A path that ends in a file name gets no slash after it, whereas "jobs" above gets one before
    // its query.
    EXPECT_EQ(c.url(u"runs/5/artifacts/sources.json"_s, {{u"step"_s, u"3"_s}}).toString(),
              u"https://ab123.us1.dbt.com/api/v2/accounts/12345/runs/5/artifacts/sources.json?step=3"_s);
    // A path with ".." in it is refused while the URL is being built, so it cannot climb out of
    // the account's own part of the API.
    EXPECT_EQ(dbtProblem([&] { c.url(u"runs/../jobs"_s); }), u"The request cannot be sent to dbt as written."_s);
    EXPECT_EQ(DbtCloudRuns::related().value, u"[\"job\",\"trigger\",\"environment\"]"_s);
    EXPECT_EQ(c.description(), u"DbtCloudClient(ab123.us1.dbt.com \u00B7 account 12345)"_s);
}

TEST_F(DbtCloudTest, FailureSentences)
{
    struct Case {
        int status;
        std::string body;
        httplib::Headers headers;
        QString sentence;
    };
    // A 403 has two readings: with "Invalid token." it is a refused token, otherwise a matter of
    // the user's role. The case that repeats the token in the body checks that an error from the
    // service cannot carry it into a message. The last case is a 200 whose body is a list where an
    // object is expected.
    const std::vector<Case> cases{
        {400, "x", {}, u"dbt refused the request: the request is not valid"_s},
        {400, R"({"status":{"user_message":"Bad filter."}})", {}, u"dbt refused the request: Bad filter"_s},
        {401, "{}", {}, u"The token was refused. Check it was not revoked, and that it was made in this account: a "
                        u"personal access token works in one account only."_s},
        {403, R"({"detail":"Invalid token."})", {}, u"The token was refused."_s},
        {403, "", {}, u"Not allowed. Your role in dbt may not reach this project or job."_s},
        {403, R"({"detail":"token dbtu_TESTTOKEN123 lacks project 7"})", {},
         u"Not allowed: token <redacted> lacks project 7. Your role in dbt may not reach this project or job."_s},
        {404, R"({"detail":"Not found."})", {}, u"Jobs was not found, or this token cannot see it."_s},
        {302, "", {{"Location", "https://elsewhere.test/x"}},
         u"dbt refused the request: Jobs answered with a redirect (HTTP 302), which is not followed"_s},
        {200, R"([])", {}, u"dbt's answer has an unexpected"_s},
    };
    // The handler and the loop below share this index. The loop raises it only after the call has
    // returned, so the server answers with the same case whose sentence is being compared.
    auto at = std::make_shared<size_t>(0);
    dbt.routes().Get(R"(/api/v2/accounts/12345/jobs/)", [&cases, at](const httplib::Request &, httplib::Response &res) {
        const Case &c = cases[*at];
        res.status = c.status;
        for (const auto &[name, value] : c.headers)
            res.set_header(name.c_str(), value);
        res.set_content(c.body, "application/json");
    });
    dbt.start();
    for (; *at < cases.size(); ++*at) {
        const QString problem = dbtProblem(
            [&] { client().file<DbtCloudClient::Envelope<QList<DbtCloudRun>>>(u"jobs"_s, {}, u"Jobs"_s); });
        // Only the start of the sentence is compared. It may also follow a lead-in that ends in a
        // colon, as in "The answer could not be read: ...".
        EXPECT_TRUE(problem.startsWith(cases[*at].sentence) || problem.contains(u": "_s + cases[*at].sentence))
            << problem.toStdString();
    }
}

TEST_F(DbtCloudTest, ARateLimitCarriesItsWait)
{
    // The wait comes in dbt's own header and not in the standard Retry-After, so the client has to
    // look for it by name.
    answer("/api/v2/accounts/12345/runs/", {"{}"}, 429, {{"x-rate-limit-retry-after-seconds", "30"}});
    dbt.start();
    try {
        client().file<DbtCloudClient::Envelope<QList<DbtCloudRun>>>(u"runs"_s, {}, u"Runs"_s);
        FAIL() << "no failure";
    } catch (const HTTPFetchError &error) {
        // Caught by its own type, because the kind and the wait are fields of this error and a
        // check of the message alone would miss them. The wait stays the text the header carried.
        EXPECT_EQ(error.kind(), HTTPFetchError::Kind::rateLimited);
        EXPECT_EQ(error.retryAfter(), u"30"_s);
    }
}

TEST_F(DbtCloudTest, FailedRunsPageUntilAnOlderRunAndStopAtFive)
{
    // Full pages of runs that all ended in error inside the window, newest
    // first: each offset has its own runs, as the service pages them.
    dbt.routes().Get("/api/v2/accounts/12345/runs/", [](const httplib::Request &req, httplib::Response &res) {
        if (req.get_header_value("Authorization") != "Token " + dbtToken.toStdString()) {
            res.status = 401;
            return;
        }
        // The IDs follow from the offset: the first page holds 1000 down to 901, and the fifth, at
        // offset 400, holds 600 down to 501. No run appears on two pages. A request without an
        // offset gets no page, since std::stoi throws on empty text.
        const int offset = std::stoi(req.get_param_value("offset"));
        std::string page;
        for (int i = 0; i < 100; ++i)
            page += std::string(i ? "," : "") + dbtRun(1000 - offset - i, 20, "2024-05-08 11:00:00.123456+00:00",
                                                        "2024-05-08 11:30:00+00:00");
        res.set_content(R"({"data":[)" + page + "]}", "application/json");
    });
    dbt.start();
    save();
    const QueryAnswer answer = provider()->run(monitor(DbtCloudKindIDs::runs(), u"job:42"_s), {});
    // Each page is full and no run is older than the window, so nothing but the cap ends the
    // paging. Five pages of 100 give 500 rows, and the answer has to be marked as cut short.
    EXPECT_TRUE(answer.result.isTruncated);
    EXPECT_EQ(answer.result.rows.size(), 500);
    const auto sent = targets();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], "GET ab123.us1.dbt.com/api/v2/accounts/12345/runs/?status=20&include_related=%5B%22job%22%2C%22"
                       "trigger%22%2C%22environment%22%5D&order_by=-id&limit=100&job_definition_id=42&offset=0");
    EXPECT_NE(sent[4].find("offset=400"), std::string::npos);
    const ResultRow &row = answer.result.rows[0];
    // The duration is 1799 and not 1800: the run starts at 11:00:00.123456 and ends at 11:30:00,
    // which is 1799.88 seconds, cut to whole ones. The start column shows the whole second only,
    // so subtracting the two columns gives a different number.
    EXPECT_EQ(row, (ResultRow{u"1000"_s, u"42"_s, u"nightly"_s, u"7"_s, u"prod"_s, u"Error"_s, std::nullopt,
                              std::nullopt, std::nullopt, u"Scheduled"_s, u"1715166000"_s, u"1715166000"_s,
                              u"1715167800"_s, u"1799"_s,
                              u"https://ab123.us1.dbt.com/deploy/12345/runs/1000"_s}));
}

TEST_F(DbtCloudTest, RunPagesThatIgnoreTheOffsetEndIncompleteWithNoRunTwice)
{
    // The same hundred runs at every offset: the second page adds nothing.
    std::string full;
    for (int i = 0; i < 100; ++i)
        full += std::string(i ? "," : "") + dbtRun(1000 - i, 20, "2024-05-08 11:00:00.123456+00:00",
                                                    "2024-05-08 11:30:00+00:00");
    answer("/api/v2/accounts/12345/runs/", {R"({"data":[)" + full + "]}"});
    dbt.start();
    save();
    const QueryAnswer answer = provider()->run(monitor(DbtCloudKindIDs::runs(), u"job:42"_s), {});
    // The service still had a full page to give, so the list may be incomplete although paging
    // ended before the cap.
    EXPECT_TRUE(answer.result.isTruncated);
    QSet<QString> ids;
    for (const ResultRow &row : answer.result.rows)
        ids.insert(*row[0]);
    EXPECT_EQ(answer.result.rows.size(), 100);
    EXPECT_EQ(ids.size(), 100);
    const auto sent = targets();
    // Two requests and no more: a page that brings no new run ends the paging instead of using up
    // all five.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1].find("offset=100"), std::string::npos);
}

TEST_F(DbtCloudTest, FailedAndLongRunsKeepTheirWindows)
{
    // The runs sit on both sides of the limits. Runs 9 and 8 finish at 06:00 and 05:59, around the
    // start of a six-hour window; run 7 has status 20 but no finish time; run 6 is the cancelled
    // one; runs 5, 4, 3 and 2 have not finished.
    answer("/api/v2/accounts/12345/runs/",
           {R"({"data":[)" + dbtRun(9, 20, "2024-05-08T05:00:00Z", "2024-05-08T06:00:00Z") + ","
            + dbtRun(8, 20, "2024-05-08T05:00:00Z", "2024-05-08T05:59:00Z") + ","
            + dbtRun(7, 20, "2024-05-08T05:00:00Z") + ","
            + dbtRun(6, 30, "2024-05-08T05:00:00Z", "2024-05-08T07:00:00Z") + ","
            + dbtRun(5, 3, "2024-05-08T10:30:00Z") + "," + dbtRun(4, 3, "2024-05-08T11:30:00Z") + ","
            + dbtRun(3, 1, "2024-05-08T09:00:00Z") + "," + dbtRun(2, 3, "2024-05-07T11:00:00Z") + "]}"});
    dbt.start();
    save();
    const auto provider = this->provider();
    const ResultSet failed = provider->run(monitor(DbtCloudKindIDs::runs(), u"lookback:6h"_s), {}).result;
    // Run 9 finished exactly at 06:00 and counts, so the start of the window belongs to it. The
    // finish time decides, as run 9 was created an hour earlier. Run 8 misses by a minute, and run
    // 7 has no finish time to go by.
    ASSERT_EQ(failed.rows.size(), 1);
    EXPECT_EQ(failed.rows[0][0], u"9"_s);
    const ResultSet both =
        provider->run(monitor(DbtCloudKindIDs::runs(), u"lookback:6h status:error,cancelled"_s), {}).result;
    ASSERT_EQ(both.rows.size(), 2);
    EXPECT_EQ(both.rows[1][0], u"6"_s);
    // Over means strictly longer than the limit. Run 6 took two hours and is listed although
    // cancelled, and run 4 has only 30 minutes. Run 3 has waited since 09:00 but its status is 1,
    // not 3, and it stays out. So does run 2, which began 25 hours before the present.
    const ResultSet long_ = provider->run(monitor(DbtCloudKindIDs::longRuns(), u"over:60m"_s), {}).result;
    QStringList ids;
    for (const ResultRow &row : long_.rows)
        ids.append(*row[0]);
    // 9 took exactly the hour; 7 still runs (seven hours so far), 5 for 90 minutes.
    EXPECT_EQ(ids, (QStringList{u"7"_s, u"6"_s, u"5"_s}));
    const auto sent = targets();
    ASSERT_EQ(sent.size(), 3u);
    // The request for two statuses names neither of them, so the filtering happens on the answer.
    // The single status in the paging test is sent as "status=20".
    EXPECT_EQ(sent[1].find("status="), std::string::npos);
}

TEST_F(DbtCloudTest, FreshnessReadsEachJobsLatestArtifact)
{
    // Both runs belong to job 42, so only run 20, the newer one, is opened. Run 19 has no route of
    // its own here, and the request count below shows that it is not asked for.
    answer("/api/v2/accounts/12345/runs/",
           {R"({"data":[)" + dbtRun(20, 10, "2024-05-08T05:00:00Z", {}, R"(,"has_sources_generated":true)") + ","
            + dbtRun(19, 10, "2024-05-08T04:00:00Z") + "]}"});
    // The artifact is asked for by the index written in the step, not by its place in the list:
    // the freshness step is second here but has index 3, hence "step=3" in the last request.
    answer("/api/v2/accounts/12345/runs/20/",
           {R"({"data":{"id":20,"run_steps":[{"index":1,"name":"dbt deps"},{"index":3,"name":"Invoke dbt )"
            R"(source freshness","status":20,"logs":"x"}]}})"});
    // With no query, the monitor keeps the statuses error and runtime error. Of these four sources
    // that leaves orders and carts: users only has a warning, and the capitals of "ERROR" on items
    // do not match.
    answer("/api/v2/accounts/12345/runs/20/artifacts/sources.json",
           {R"({"metadata":{},"results":[{"unique_id":"source.shop.raw.orders","status":"error",)"
            R"("max_loaded_at":"2024-05-07 10:00:00.5+00:00","max_loaded_at_time_ago_in_s":90.9,)"
            R"("criteria":{"warn_after":{"count":12,"period":"hour"},"error_after":{"count":1,"period":"day"}}},)"
            R"({"unique_id":"source.shop.raw.users","status":"warn"},)"
            R"({"unique_id":"source.shop.raw.carts","status":"runtime error","error":"relation missing",)"
            R"("max_loaded_at_time_ago_in_s":1e300},)"
            R"({"unique_id":"source.shop.raw.items","status":"ERROR"}]})"});
    dbt.start();
    save();
    const ResultSet fresh = provider()->run(monitor(DbtCloudKindIDs::freshness(), QString()), {}).result;
    EXPECT_FALSE(fresh.isTruncated);
    ASSERT_EQ(fresh.rows.size(), 2);
    // The age of 90.9 seconds is cut to 90, and the half second of the load time is dropped. A
    // threshold is written out with its count, so 1 gives "1 day" and 12 gives "12 hours".
    EXPECT_EQ(fresh.rows[0], (ResultRow{u"source.shop.raw.orders"_s, u"error"_s, u"1715076000"_s, std::nullopt,
                                        u"90"_s, u"12 hours"_s, u"1 day"_s, std::nullopt, u"42"_s, u"nightly"_s,
                                        u"20"_s, u"https://ab123.us1.dbt.com/deploy/12345/runs/20"_s}));
    EXPECT_EQ(fresh.rows[1][1], u"runtime error"_s);
    EXPECT_EQ(fresh.rows[1][4], std::nullopt); // an age beyond 64 bits shows nothing
    const auto sent = targets();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], "GET ab123.us1.dbt.com/api/v2/accounts/12345/runs/?has_sources_generated=true&include_related="
                       "%5B%22job%22%2C%22trigger%22%2C%22environment%22%5D&order_by=-id&limit=50");
    EXPECT_EQ(sent[1], "GET ab123.us1.dbt.com/api/v2/accounts/12345/runs/20/?include_related=%5B%22run_steps%22%5D");
    EXPECT_EQ(sent[2], "GET ab123.us1.dbt.com/api/v2/accounts/12345/runs/20/artifacts/sources.json?step=3");
}

TEST_F(DbtCloudTest, FreshnessAcrossTheAccountSaysWhenJobsMayBeUnread)
{
    // Fifty runs are exactly the limit that the freshness request asks for. A full list may have
    // pushed out a job whose latest run is older, so the result is marked incomplete, even though
    // all the runs here belong to one job.
    std::string fifty;
    for (int i = 0; i < 50; ++i)
        fifty += std::string(i ? "," : "") + dbtRun(100 - i, 10, "2024-05-08T05:00:00Z");
    answer("/api/v2/accounts/12345/runs/", {R"({"data":[)" + fifty + "]}"});
    answer("/api/v2/accounts/12345/runs/100/", {R"({"data":{"id":100}})"});
    answer("/api/v2/accounts/12345/runs/100/artifacts/sources.json", {R"({"results":[]})"});
    dbt.start();
    save();
    EXPECT_TRUE(provider()->run(monitor(DbtCloudKindIDs::freshness(), QString()), {}).result.isTruncated);
    // A job's own list always holds its latest run first.
    EXPECT_FALSE(provider()->run(monitor(DbtCloudKindIDs::freshness(), u"job:42"_s), {}).result.isTruncated);
}

TEST_F(DbtCloudTest, AnArtifactWithoutItsEnvelopeOrBehindARedirect)
{
    answer("/api/v2/accounts/12345/runs/", {R"({"data":[)" + dbtRun(20, 10, "2024-05-08T05:00:00Z") + "]}"});
    answer("/api/v2/accounts/12345/runs/20/", {R"({"data":{"id":20}})"});
    // Routes are set before the server starts, so one route serves both halves of the test and
    // this flag switches it between the two calls.
    auto redirect = std::make_shared<bool>(false);
    dbt.routes().Get("/api/v2/accounts/12345/runs/20/artifacts/sources.json",
                     [redirect](const httplib::Request &, httplib::Response &res) {
                         if (*redirect) {
                             res.status = 302;
                             res.set_header("Location", "https://s3.example.test/sources.json");
                             return;
                         }
                         // The other answers wrap their content in "data", but sources.json is a
                         // plain file with "results" at the top. The wrapped form must give an
                         // error: read as an empty list, it would look as if no source were stale.
                         res.set_content(R"({"data":{"results":[]}})", "application/json");
                     });
    dbt.start();
    save();
    const auto provider = this->provider();
    EXPECT_EQ(dbtProblem([&] { provider->run(monitor(DbtCloudKindIDs::freshness(), QString()), {}); }),
              u"The answer could not be read: dbt's answer has no results."_s);
    *redirect = true;
    EXPECT_EQ(dbtProblem([&] { provider->run(monitor(DbtCloudKindIDs::freshness(), QString()), {}); }),
              u"dbt refused the request: Run 20 answered with a redirect (HTTP 302), which is not followed"_s);
}

TEST_F(DbtCloudTest, TheTestListsJobsAndTheFactsNameThem)
{
    std::string jobs;
    for (int i = 1; i <= 37; ++i)
        jobs += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(i) + R"(,"name":"job)" + std::to_string(i) + "\"}";
    answer("/api/v2/accounts/12345/", {R"({"data":{"name":"Acme"}})"});
    answer("/api/v2/accounts/12345/jobs/", {R"({"data":[)" + jobs + "]}"});
    dbt.start();
    const auto provider = this->provider();
    // The token is typed with white space around it. The stub compares the whole header, so the
    // sign-in test below passes only if the token is trimmed before it is sent.
    const FormValues form{{u"address"_s, u"https://"_s + dbtRegional + u"/deploy/12345/"_s},
                          {u"name"_s, u"main"_s},
                          {u"token"_s, u" "_s + dbtToken + u"\n"_s}};
    EXPECT_EQ(provider->suggestedName(form), u"dbt-12345"_s);
    EXPECT_EQ(provider->test(form).summary,
              (QStringList{u"Acme \u00B7 ab123.us1.dbt.com \u00B7 account 12345"_s, u"37 jobs visible"_s}));
    provider->add(form);
    const auto saved = store.connector(u"dbtcloud"_s, u"main"_s);
    ASSERT_TRUE(saved);
    // The address is split on saving into a bare host and an account. The token is not among the
    // settings.
    EXPECT_EQ(saved->settings, (QMap<QString, QString>{{u"address"_s, u"https://ab123.us1.dbt.com"_s},
                                                       {u"account"_s, u"12345"_s}}));
    WatchDefinition definition = monitor(DbtCloudKindIDs::runs(), u"job:3 status:error,cancelled lookback:24h"_s);
    EXPECT_EQ(provider->context(definition),
              (QList<ItemDetailFact>{{u"Account"_s, u"ab123.us1.dbt.com \u00B7 account 12345"_s},
                                     {u"Job"_s, u"job3"_s},
                                     {u"Watching"_s, u"Error, Cancelled \u00B7 last 24h"_s}}));
    // The query's 120 minutes are shown as 2h. The served list ends at job 37, so job 99 has no
    // name and the next check finds its number in place of one.
    EXPECT_EQ(provider->context(monitor(DbtCloudKindIDs::longRuns(), u"over:120m job:99"_s))[2].value, u"Over 2h"_s);
    EXPECT_EQ(provider->context(monitor(DbtCloudKindIDs::longRuns(), u"job:99"_s))[1].value, u"job 99"_s);
    // A query that cannot be read does not throw here; its text is shown as it stands, so the
    // facts can still be displayed.
    EXPECT_EQ(provider->context(monitor(DbtCloudKindIDs::freshness(), u"bad"_s)),
              (QList<ItemDetailFact>{{u"Query"_s, u"bad"_s}}));
    // A changed address with the token left blank is refused.
    EXPECT_EQ(dbtProblem([&] {
                  // The account is the same as the saved one and only the host differs, so the
                  // change of host alone is enough to demand the token again.
                  provider->keepingSecrets({{u"address"_s, u"https://cloud.getdbt.com/deploy/12345/"_s},
                                            {u"name"_s, u"main"_s}},
                                           u"main"_s);
              }),
              u"Type the token again: it is only sent to the address it was saved for."_s);
}

TEST(DbtCloudItems, RowsBecomeItems)
{
    // The message starts with an empty line, so the title has to be its first line with text in
    // it; the lines after that are left out of the title.
    const auto failed = DbtCloudItems::run(SavedFields({{u"RUN_ID"_s, u"42"_s}, {u"JOB"_s, u"Nightly"_s},
                                                        {u"ENVIRONMENT"_s, u"Prod"_s}, {u"STATUS"_s, u"Error"_s},
                                                        {u"MESSAGE"_s, u"\nDatabase Error in model orders\nmore"_s},
                                                        {u"TRIGGER"_s, u"Scheduled"_s}}),
                                           false);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->reference, u"Nightly \u00B7 Prod \u00B7 #42"_s);
    EXPECT_EQ(failed->title, u"Database Error in model orders"_s);
    EXPECT_EQ(failed->tone, ItemDetail::Tone::failed);
    EXPECT_EQ(failed->glance, QStringList{u"Scheduled"_s});
    // With true as the last argument the row is read as a long run: the duration makes the title,
    // and the message moves to the facts. The missing run ID does no harm, as the job's name is
    // enough to make an item.
    const auto long_ = DbtCloudItems::run(SavedFields({{u"JOB"_s, u"Nightly"_s}, {u"DURATION"_s, u"5400"_s},
                                                       {u"MESSAGE"_s, u"slow"_s}}),
                                          true);
    ASSERT_TRUE(long_);
    EXPECT_EQ(long_->title, u"Running "_s + Durations::text(5400));
    EXPECT_EQ(long_->facts.first(), (ItemDetailFact{u"Message"_s, u"slow"_s}));
    // A status alone names neither a job nor a run, so there is no item at all.
    EXPECT_FALSE(DbtCloudItems::run(SavedFields({{u"STATUS"_s, u"Error"_s}}), false));
    const auto source = DbtCloudItems::source(SavedFields({{u"SOURCE"_s, u"source.shop.raw.orders"_s},
                                                           {u"STATUS"_s, u"runtime error"_s}, {u"JOB_ID"_s, u"7"_s}}));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->title, u"raw.orders"_s);
    EXPECT_EQ(source->state, u"Check failed"_s);
    EXPECT_EQ(source->reference, u"Job 7"_s);
    // Only names that start with "source." are shortened to their last two parts. Other names stay
    // whole.
    EXPECT_EQ(DbtCloudItems::sourceName(u"model.shop.orders"_s), u"model.shop.orders"_s);
}

TEST_F(DbtCloudTest, TheRunDetailShowsItsStepsAndTheFailedStepsLastLines)
{
    std::string logs;
    // The doubled backslash puts the two characters \n into the JSON text, where a real line break
    // would not be valid inside a string. The last line carries markup, to show that logs are
    // escaped.
    for (int i = 1; i <= 100; ++i)
        logs += "line " + std::to_string(i) + (i == 100 ? " <script>alert(1)</script> ERROR" : "") + "\\n";
    answer("/api/v2/accounts/12345/runs/42/",
           {R"({"data":{"id":42,"status":20,"status_message":"Database Error","job":{"name":"Nightly"},)"
            R"("environment":{"name":"Prod"},"git_sha":"0123456789abcdef","created_at":"2024-05-08 10:00:00+00:00",)"
            R"("started_at":"2024-05-08 10:00:00+00:00","finished_at":"2024-05-08 10:02:05+00:00","run_steps":[)"
            R"({"index":1,"name":"dbt deps","status":10},{"index":2,"name":"dbt run <models>","status":20,"logs":")"
            + logs + R"("}]}})"});
    dbt.start();
    save();
    const auto provider = this->provider();
    const ItemDetail run = provider->detail({{u"RUN_ID"_s, u"42"_s}}, DbtCloudKindIDs::runs(), std::nullopt);
    EXPECT_TRUE(run.isLive);
    EXPECT_EQ(run.reference, u"Nightly \u00B7 Prod \u00B7 #42"_s);
    EXPECT_EQ(run.state, u"Error"_s);
    ASSERT_TRUE(run.bodyHTML);
    const QString &html = *run.bodyHTML;
    EXPECT_TRUE(html.startsWith(u"<h4>Steps</h4>\n<table>\n<tr><th>Step</th><th>Result</th></tr>\n"
                                u"<tr><td>dbt deps</td><td>Success</td></tr>\n"
                                u"<tr><td>dbt run &lt;models&gt;</td><td>Error</td></tr>\n</table>\n"_s))
        << html.toStdString();
    EXPECT_FALSE(html.contains(u"<script>"_s));
    EXPECT_TRUE(html.contains(u"line 100"_s));
    EXPECT_TRUE(html.contains(u"line 21"_s));
    EXPECT_FALSE(html.contains(u"line 20<"_s) || html.contains(u"line 20\n"_s));
    bool commit = false;
    for (const ItemDetailFact &fact : run.facts)
        commit = commit || (fact.label == u"Commit"_s && fact.value == u"0123456"_s);
    EXPECT_TRUE(commit);
    const auto sent = targets();
    // The steps, job, trigger and environment all come with one request, so opening the detail
    // costs a single call.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "GET ab123.us1.dbt.com/api/v2/accounts/12345/runs/42/?include_related=%5B%22run_steps%22%2C%22"
                       "job%22%2C%22trigger%22%2C%22environment%22%5D");
    // The run ID becomes part of the request's path, so a value that is not a plain number is
    // refused first. The count below is still one, which shows that nothing was sent.
    EXPECT_EQ(dbtProblem([&] { provider->detail({{u"RUN_ID"_s, u"../4"_s}}, DbtCloudKindIDs::runs(), std::nullopt); }),
              u"This alert's row does not say which dbt run it is."_s);
    EXPECT_EQ(targets().size(), 1u);
}
