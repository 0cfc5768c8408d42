// The "cloudflare" connector against Cloudflare's API host on loopback: the
// query words and forms, the envelope and its failures, the Pages, Workers
// and Zones monitors, the sign-in test, the facts beside a monitor, the
// pickers and the items of alert rows.

#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/Cloudflare/CloudflareMonitors.h"
#include "Services/Cloudflare/CloudflareProvider.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The one token that answer() accepts. Some tests also search the output for it, to prove that it
// was replaced there.
const QString cfToken = u"cf_TESTTOKEN_1234567890"_s;
// 32 characters, the length that the account filter demands. Its first eight appear, shortened, in
// the facts beside a monitor.
const QString cfAccount = u"0123456789abcdef0123456789abcdef"_s;
const std::string cfAccountPath = "/client/v4/accounts/0123456789abcdef0123456789abcdef";

// A fixed noon in place of the clock, so window edges are the same on every run. Seven days before
// it is 2024-05-01T12:00:00Z, the edge that the Pages test probes.
QDateTime cfNow() { return QDateTime(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc()); }

// Turns the outcome into text: the message of a thrown QuenlarkError, or "(no error)" if the work
// returns. Success and failure can then both be compared with EXPECT_EQ. An exception of an
// unrelated type is not caught here and fails the test.
QString cfProblem(const std::function<void()> &work)
{
    try {
        work();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// Wraps raw JSON in a successful reply. The extra text lands inside the same object, right after
// the result, so it must start with a comma, like ,"result_info":{...}.
std::string envelope(const std::string &result, const std::string &extra = {})
{
    return R"({"success":true,"errors":[],"result":)" + result + extra + "}";
}

// Builds one deployment by joining strings without escaping, so the arguments must not contain
// quotes. The ended_on time is the same for each deployment, which leaves created_on as the date
// that tells them apart in the window tests.
std::string deployment(const std::string &id, const std::string &status, const std::string &created,
                       const std::string &branch = "main")
{
    return R"({"id":")" + id + R"(","environment":"production","created_on":")" + created
           + R"(","latest_stage":{"name":"deploy","status":")" + status
           + R"(","ended_on":"2024-05-08T10:05:00Z"},"deployment_trigger":{"type":"github:push","metadata":{"branch":")"
           + branch + R"(","commit_hash":"0123456789abcdef","commit_message":"Ship it"}}})";
}

// Gives each test its own loopback server, connector store and name cache. A test registers its
// routes, calls start(), and then makes requests through client() or provider(), which both use
// the server's fetcher. The requests the server saw can be read back with targets().
class CloudflareTest : public ::testing::Test {
protected:
    CloudflareTest() : cloudflare(u"api.cloudflare.com"_s) {}

    // Registers one canned reply for GET and POST alike. The query string takes no part in
    // matching the path, so a request with page or filter parameters gets the same reply; tests
    // that care about them look at targets() or register their own handler.
    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {})
    {
        // Captured by copy, because the handler runs after this call has returned, when the
        // parameters are gone.
        const auto handler = [=](const httplib::Request &req, httplib::Response &res) {
            // A request without the expected bearer token gets a bare 401, so a test using this
            // route also proves that the token was sent.
            if (req.get_header_value("Authorization") != "Bearer " + cfToken.toStdString()) {
                res.status = 401;
                return;
            }
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, "application/json");
        };
        cloudflare.routes().Get(path, handler);
        cloudflare.routes().Post(path, handler);
    }
    // Talks to the API with the token directly, without a saved connector. The envelope and
    // monitor tests use this path.
    CloudflareClient client() { return CloudflareAPI::client(cfToken, cloudflare.fetcher()); }
    // Makes a new provider on each call over the same store, so a connector added through one is
    // found by the next. The clock goes in as a function that returns the fixed noon.
    std::shared_ptr<CloudflareProvider> provider()
    {
        return std::make_shared<CloudflareProvider>(store, cloudflare.fetcher(), names, [] { return cfNow(); });
    }
    // Sets only the kind and the query text; a test that needs a named connection sets it on the
    // returned value.
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    // The request targets in the order they arrived, query string included, so tests can check
    // paging, filters and the number of requests.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : cloudflare.server().requests())
            out.push_back(request.path);
        return out;
    }

    WebTest::HostedServiceFixture cloudflare;
    // Must stay above the store, whose initializer asks it for a file path. Members are destroyed
    // in reverse order, so the store also goes before the folder is removed.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    NameCache names;
};

} // namespace

TEST(CloudflareQuery, WordsValuesAndSentences)
{
    const QString pages = CloudflareKindIDs::pages(), workers = CloudflareKindIDs::workers(),
                  zones = CloudflareKindIDs::zones();
    // An empty query and any casing of "all" leave the account unset, which means no restriction
    // to one account.
    for (const QString &all : {QString(), u"account:all"_s, u"account:ALL"_s, u"account:All"_s})
        EXPECT_EQ(CloudflareFilters(zones, all).account, std::nullopt);
    // An ID in capitals is accepted and stored in lower case.
    EXPECT_EQ(CloudflareFilters(zones, u"account:0123456789ABCDEF0123456789ABCDEF"_s).account, cfAccount);
    // Repeated project words add up in the order given. The environment is lowered, but the branch
    // keeps its case, because Git branch names are case-sensitive.
    const CloudflareFilters p(pages, u"project:web project:docs env:Production branch:Main"_s);
    EXPECT_EQ(p.projects, (QStringList{u"web"_s, u"docs"_s}));
    EXPECT_EQ(p.environment, u"production"_s);
    EXPECT_EQ(p.branch, u"Main"_s);
    EXPECT_EQ(CloudflareFilters(workers, u"errors:+5"_s).minimumErrors, 5);
    struct Window {
        QString word;
        qint64 minutes;
    };
    // The unit may be a capital and a plus may lead the number. 24h, or 1440 minutes, is the top
    // of the range and still accepted.
    for (const Window &w : {Window{u"90m"_s, 90}, Window{u"1H"_s, 60}, Window{u"+15m"_s, 15}, Window{u"24h"_s, 1440}})
        EXPECT_EQ(CloudflareFilters(workers, u"window:"_s + w.word).windowMinutes, w.minutes) << w.word.toStdString();

    const QString accountSentence = u" is not an account ID: 32 letters and digits, from the dashboard's URL or Account Home."_s;
    struct Case {
        QString kind, body, sentence;
    };
    // The first three IDs have 31 characters, 33 characters, and 32 with a final g, so both the
    // length and the hexadecimal alphabet are checked. A key with nothing after its colon gets a
    // more general sentence. The env word may not repeat, unlike project. For an unknown kind the
    // complaint is about the kind, not about its unknown word x.
    QList<Case> cases{
        {zones, u"account:0123456789abcdef0123456789abcde"_s, u"account:0123456789abcdef0123456789abcde"_s + accountSentence},
        {zones, u"account:0123456789abcdef0123456789abcdefa"_s, u"account:0123456789abcdef0123456789abcdefa"_s + accountSentence},
        {zones, u"account:0123456789abcdef0123456789abcdeg"_s, u"account:0123456789abcdef0123456789abcdeg"_s + accountSentence},
        {zones, u"account:"_s, u"\"account:\" is not a filter: write key:value, like account:0123abcd\u2026. Use account:."_s},
        {pages, u"env:preview env:production"_s, u"env: is given twice; give it once."_s},
        {pages, u"project:."_s, u"project:. is not a Pages project name, like project:web."_s},
        {pages, u"project:caf\u00E9"_s, u"project:caf\u00E9 is not a Pages project name, like project:web."_s},
        {pages, u"env:staging"_s, u"env:staging is not production or preview."_s},
        {workers, u"errors:0"_s, u"errors:0 is not a number of errors above 0, like errors:10."_s},
        {workers, u"errors:-3"_s, u"errors:-3 is not a number of errors above 0, like errors:10."_s},
        {u"other.kind"_s, u"x:y"_s, u"other.kind is not a Cloudflare monitor type this version runs."_s},
    };
    // Here 15 lacks a unit, m lacks a number and 0.5h is not whole; 4m and 25h lie just outside
    // the range. The run of eighteen nines fits in 64 bits as hours, but not once multiplied by
    // 60, so it must be refused rather than wrap into a small window.
    for (const QString &window : {u"15"_s, u"4m"_s, u"25h"_s, u"0.5h"_s, u"m"_s, u"999999999999999999h"_s})
        cases.append({workers, u"window:"_s + window,
                      u"window:"_s + window + u" is not a time from 5m to 24h, like window:15m or window:1h."_s});
    for (const Case &c : cases)
        EXPECT_EQ(cfProblem([&] { CloudflareFilters(c.kind, c.body); }), c.sentence) << c.body.toStdString();

    // The monitors' own rules, before any request.
    EXPECT_EQ(cfProblem([&] { CloudflarePages(u"account:all project:web"_s, cfNow()); }),
              u"Name the account: account: and its ID, from the dashboard's URL or Account Home."_s);
    EXPECT_EQ(cfProblem([&] { CloudflarePages(u"account:"_s + cfAccount, cfNow()); }),
              u"Name a Pages project: project:web, one or more."_s);
    // Builds p0 to p9, exactly at the limit of ten. The p10 added further down makes eleven and is
    // refused.
    QString ten;
    for (int i = 0; i < 10; ++i)
        ten += u" project:p"_s + QString::number(i);
    // The rules run in the constructor: no server exists in this test, and a valid query
    // constructs without one.
    EXPECT_EQ(cfProblem([&] { CloudflarePages(u"account:"_s + cfAccount + ten, cfNow()); }), u"(no error)"_s);
    EXPECT_EQ(cfProblem([&] { CloudflarePages(u"account:"_s + cfAccount + ten + u" project:p10"_s, cfNow()); }),
              u"Name 10 projects at most; each is asked on every check."_s);
}

TEST(CloudflareQuery, FormsReadAndWriteTheWords)
{
    // One error and 15 minutes are the defaults, so the form leaves them out of the query. The
    // next case writes both, with 120 minutes shortened to 2h.
    EXPECT_EQ((CloudflareWorkersForm{cfAccount, {u"api"_s}, 1, 15}).query(), u"account:"_s + cfAccount + u" script:api"_s);
    EXPECT_EQ((CloudflareWorkersForm{cfAccount, {}, 3, 120}).query(), u"account:"_s + cfAccount + u" errors:3 window:2h"_s);
    // Names are trimmed and blank ones dropped. A missing account is simply left out here, while
    // the zones form below spells it as account:all.
    EXPECT_EQ((CloudflarePagesForm{QString(), {u"  web "_s, u"  "_s}, QString(), QString()}).query(), u"project:web"_s);
    EXPECT_EQ((CloudflareZonesForm{}).query(), u"account:all"_s);
    EXPECT_EQ(CloudflareZonesForm::fromQuery(u"account:all"_s), CloudflareZonesForm{});
    // Three minutes is below the five-minute floor, so the form cannot be filled from this query
    // and comes back empty.
    EXPECT_FALSE(CloudflareWorkersForm::fromQuery(u"window:3m"_s));
    EXPECT_EQ(CloudflareWorkersForm::fromQuery(u"window:90m"_s)->windowMinutes, 90);
}

TEST(CloudflareStates, ReadingsAndZones)
{
    using Tone = ItemDetail::Tone;
    // The tone depends on the kind of item: "Active" is neutral in this reading, while a live zone
    // that is active is toned as a success in ItemsOfEachKind.
    EXPECT_EQ(CloudflareStates::reading(u"Active"_s), std::make_pair(std::optional(u"Active"_s), Tone::neutral));
    EXPECT_EQ(CloudflareStates::reading(u"failure"_s), std::make_pair(std::optional(u"Failed"_s), Tone::failed));
    EXPECT_EQ(CloudflareStates::zone(u"read_only"_s), std::make_pair(u"Read only"_s, Tone::warning));
    // A zone without a status still gets a label, in a neutral tone.
    EXPECT_EQ(CloudflareStates::zone(std::nullopt), std::make_pair(u"Problem"_s, Tone::neutral));
    // Underscores and hyphens both become spaces, and only the first letter is raised.
    EXPECT_EQ(CloudflareNames::readable(u"post_build-check"_s), u"Post build check"_s);
}

TEST_F(CloudflareTest, TheEnvelopeAndFailedReplies)
{
    // The success flag says false, yet a result is present and no error is listed: the result is
    // what counts, so this reply is accepted. The next one is the reverse, a success without a
    // result, and fails.
    answer("/client/v4/a", R"({"success":false,"errors":[],"result":[1]})");
    answer("/client/v4/b", R"({"success":true,"errors":[]})");
    answer("/client/v4/c", R"({"success":false,"errors":[{"code":7003,"message":"Could not route"}]})");
    // This reply and the next share status 403 and code 9109, so neither number can tell a refused
    // token from a missing permission. The messages differ, and so do the sentences expected
    // below.
    answer("/client/v4/invalid", R"({"errors":[{"code":9109,"message":"Invalid access token"}]})", 403);
    answer("/client/v4/forbidden", R"({"errors":[{"code":9109,"message":"Unauthorized to access"}]})", 403);
    answer("/client/v4/html", "<html>no</html>", 403);
    // A 403 with no requests remaining must be read as throttling, not as a missing permission.
    answer("/client/v4/limited", "{}", 403, {{"x-ratelimit-remaining", "0"}, {"retry-after", "soon"}});
    // Status 400 usually means a bad request, but this reply is about the token and must lead to
    // the token sentence. The filter reply after it has the same status and stays a refused
    // request.
    answer("/client/v4/badtoken", R"({"errors":[{"code":6003,"message":"Invalid request headers"}]})", 400);
    answer("/client/v4/filter", R"({"errors":[{"code":10000,"message":"Bad filter."}]})", 400);
    answer("/client/v4/empty400", "", 400);
    answer("/client/v4/missing", "{}", 404);
    answer("/client/v4/broken", "{}", 500);
    // The server's message repeats the token, to check that error text is cleaned before it is
    // shown.
    answer("/client/v4/echo", R"({"errors":[{"code":1,"message":"token )" + cfToken.toStdString() + R"( bad"}]})", 400);
    cloudflare.start();
    const auto c = client();
    // The path is relative to /client/v4/. The last argument names what was asked for; when given,
    // it leads the sentence, as in "web: not allowed."
    EXPECT_EQ(CloudflareAPI::result<QList<int>>(c, u"a"_s, {}, std::nullopt), QList<int>{1});
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<QList<int>>(c, u"b"_s, {}, std::nullopt); }),
              u"Cloudflare refused the request: the answer has no result."_s);
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<QList<int>>(c, u"c"_s, {}, std::nullopt); }),
              u"Cloudflare refused the request: Could not route"_s);
    const QString refused = u"The API token was refused. Check it has not expired or been disabled, and that it is an "
                            u"API token (My Profile \u203A API Tokens), not the Global API Key."_s;
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"invalid"_s, {}, std::nullopt); }),
              refused + u" Cloudflare says: Invalid access token."_s);
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"forbidden"_s, {}, u"web"_s); }),
              u"web: not allowed. The token may lack the permission, or your role in the account may not include it. "
              u"Cloudflare says: Unauthorized to access."_s);
    // The body is not JSON, so there is no server message to quote and the sentence ends without
    // "Cloudflare says".
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"html"_s, {}, u"web"_s); }),
              u"web: not allowed. The token may lack the permission, or your role in the account may not include it."_s);
    // Caught by hand, because the test needs the error's type and its throttle and retry values,
    // which cfProblem would reduce to a message.
    try {
        CloudflareAPI::result<int>(c, u"limited"_s, {}, std::nullopt);
        // Reached only if nothing was thrown; without it a reply wrongly taken as a success would
        // pass unnoticed.
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_TRUE(error.isThrottle());
        // A Retry-After that is not a wait is never repeated (it may echo anything).
        EXPECT_EQ(error.retryAfter(), std::nullopt);
    }
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"badtoken"_s, {}, std::nullopt); }),
              refused + u" Cloudflare says: Invalid request headers."_s);
    // The server sent "Bad filter." and its full stop is dropped here.
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"filter"_s, {}, std::nullopt); }),
              u"Cloudflare refused the request: Bad filter"_s);
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"empty400"_s, {}, std::nullopt); }),
              u"Cloudflare refused the request: the request is not valid."_s);
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"missing"_s, {}, u"web"_s); }),
              u"web: Not found, or not visible to this token."_s);
    // With no subject to name, the general not-found message is used unchanged.
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"missing"_s, {}, std::nullopt); }),
              HTTPFetchError::notFound().message());
    EXPECT_EQ(cfProblem([&] { CloudflareAPI::result<int>(c, u"broken"_s, {}, std::nullopt); }),
              HTTPFetchError::status(500).message());
    const QString echoed = cfProblem([&] { CloudflareAPI::result<int>(c, u"echo"_s, {}, std::nullopt); });
    EXPECT_FALSE(echoed.contains(cfToken));
    EXPECT_TRUE(echoed.contains(u"<redacted>"_s)) << echoed.toStdString();
}

TEST_F(CloudflareTest, FailedPagesDeploymentsOfTheLastSevenDays)
{
    // The window starts at 2024-05-01T12:00:00Z and excludes that instant: d1 is an hour inside
    // it, d2 exactly on it. d3 is recent, but its status has a capital F and the comparison is
    // exact, so it is left out too.
    answer(cfAccountPath + "/pages/projects/web/deployments",
           envelope("[" + deployment("d1", "failure", "2024-05-01T13:00:00Z") + ","
                    + deployment("d2", "failure", "2024-05-01T12:00:00Z") + ","
                    + deployment("d3", "Failure", "2024-05-07T12:00:00Z") + ","
                    + deployment("d4", "success", "2024-05-07T12:00:00Z") + ","
                    + deployment("d5", "failure", "2024-05-07T12:00:00Z", "Main") + ","
                    + R"({"id":"d6","latest_stage":{"status":"failure"}})" + "]"));
    answer(cfAccountPath + "/pages/projects/docs/deployments", R"({"errors":[{"code":1,"message":"no"}]})", 403);
    cloudflare.start();

    const ResultSet rows = CloudflarePages(u"account:"_s + cfAccount + u" project:web env:production branch:main"_s, cfNow())
                               .run(client());
    ASSERT_EQ(rows.rows.size(), 1); // 6 days 23 hours old; exactly 7 days, another branch or no date: none
    // Cells are addressed by position, so adding or moving a column in the monitor means changing
    // these numbers.
    EXPECT_EQ(rows.rows.cell(0, 14), u"d1"_s);
    EXPECT_EQ(rows.rows.cell(0, 10), u"Deploy step failed"_s);
    EXPECT_EQ(rows.rows.cell(0, 13), u"https://dash.cloudflare.com/"_s + cfAccount + u"/pages/view/web/d1"_s);
    // The environment is sent to the server, but the branch is not in the request, so that filter
    // is applied to the deployments that come back.
    EXPECT_EQ(targets().front(), cfAccountPath + "/pages/projects/web/deployments?env=production&page=1&per_page=25");

    // One refused project fails the whole run, even though web was readable. A partial list would
    // look as if docs had no failures. The sentence names the project and the permission it needs.
    EXPECT_EQ(cfProblem([&] {
                  CloudflarePages(u"account:"_s + cfAccount + u" project:web project:docs"_s, cfNow()).run(client());
              }),
              u"Pages project docs (needs Cloudflare Pages: Read): not allowed. The token may lack the permission, or "
              u"your role in the account may not include it. Cloudflare says: no."_s);
}

TEST_F(CloudflareTest, WorkerErrorsAddedUpPerScriptInCodePointOrder)
{
    // Filled by the handler while run() waits for the reply, then searched below for the start of
    // the window.
    std::string sentBody;
    // Several groups can share a script name and are added up. The group without a name is left
    // out despite its 50 errors, and cron falls below errors:2.
    cloudflare.routes().Post("/client/v4/graphql", [&](const httplib::Request &req, httplib::Response &res) {
        sentBody = req.body;
        res.set_content(R"({"data":{"viewer":{"accounts":[{"workersInvocationsAdaptive":[)"
                        R"({"sum":{"errors":3,"requests":100},"dimensions":{"scriptName":"api"}},)"
                        R"({"sum":{"errors":2,"requests":50},"dimensions":{"scriptName":"api"}},)"
                        R"({"sum":{"errors":9},"dimensions":{"scriptName":"Zeta"}},)"
                        R"({"sum":{"errors":1,"requests":5},"dimensions":{"scriptName":"cron"}},)"
                        R"({"sum":{"errors":50},"dimensions":{}},)"
                        R"({"sum":{"errors":9223372036854775807,"requests":1},"dimensions":{"scriptName":"huge"}},)"
                        R"({"sum":{"errors":9,"requests":1},"dimensions":{"scriptName":"huge"}}]}]}}})",
                        "application/json");
    });
    cloudflare.start();

    const ResultSet result = CloudflareWorkers(u"account:"_s + cfAccount + u" errors:2 window:90m"_s, cfNow()).run(client());
    ASSERT_EQ(result.rows.size(), 3);
    EXPECT_EQ(result.rows.cell(0, 1), u"Zeta"_s); // upper case first
    // This group came without a request count, which is taken as 0.
    EXPECT_EQ(result.rows.cell(0, 3), u"0"_s);
    EXPECT_EQ(result.rows.cell(1, 1), u"api"_s);
    // The two api groups together: 3 + 2 errors, and 100 + 50 requests in the next cell.
    EXPECT_EQ(result.rows.cell(1, 2), u"5"_s);
    EXPECT_EQ(result.rows.cell(1, 3), u"150"_s);
    EXPECT_EQ(result.rows.cell(1, 4), u"1 hr 30 min"_s);
    // 90 minutes are 5400 seconds, so the window starts at 10:30, the same instant that the
    // request body must carry as "from".
    EXPECT_EQ(result.rows.cell(1, 5), QString::number(cfNow().addSecs(-5400).toSecsSinceEpoch()));
    // A sum past 64 bits shows nothing rather than a wrapped number.
    EXPECT_EQ(result.rows.cell(2, 1), u"huge"_s);
    EXPECT_EQ(result.rows.cell(2, 2), std::nullopt);
    // The first error count is the largest signed 64-bit value, so adding 9 overflows. That blanks
    // only the error cell: the row stays, and its requests still add up to 2.
    EXPECT_EQ(result.rows.cell(2, 3), u"2"_s);
    EXPECT_NE(sentBody.find("\"from\":\"2024-05-08T10:30:00Z\""), std::string::npos) << sentBody;
    // Pins the length of the query text, so an edit that changes its length must update this
    // number too.
    EXPECT_EQ(CloudflareWorkers::analyticsQuery().size(), 313);

    // Only the named scripts.
    EXPECT_EQ(CloudflareWorkers(u"account:"_s + cfAccount + u" script:cron script:gone"_s, cfNow()).run(client()).rows.size(), 1);
}

TEST_F(CloudflareTest, AnalyticsErrorsFailEvenBesideData)
{
    // Counts the requests, so that each run below gets the next body. The expectations therefore
    // depend on their order.
    int call = 0;
    cloudflare.routes().Post("/client/v4/graphql", [&](const httplib::Request &, httplib::Response &res) {
        const char *bodies[] = {
            R"({"data":{"viewer":{"accounts":[]}},"errors":[{"message":"not authorized for that account"}]})",
            R"({"errors":[{"message":"Field error."}]})", R"({})"};
        res.set_content(bodies[call++ % 3], "application/json");
    });
    cloudflare.start();
    const CloudflareWorkers workers(u"account:"_s + cfAccount, cfNow());
    // These replies arrive with a success status and the first even has data, but the errors list
    // decides. The words "not authorized" lead to the permission sentence; the next message has no
    // such words and becomes a plain refusal.
    EXPECT_EQ(cfProblem([&] { workers.run(client()); }),
              u"Workers analytics (needs Account Analytics: Read): not allowed. The token may lack the permission, or "
              u"your role in the account may not include it. Cloudflare says: not authorized for that account."_s);
    EXPECT_EQ(cfProblem([&] { workers.run(client()); }), u"Cloudflare refused the request: Field error."_s);
    // An empty object has neither data nor errors. It must fail, because an empty table would read
    // as no Worker errors.
    EXPECT_EQ(cfProblem([&] { workers.run(client()); }),
              u"Cloudflare refused the request: the analytics query returned nothing."_s);
}

TEST_F(CloudflareTest, ZoneProblemsPagedToFivePages)
{
    cloudflare.routes().Get("/client/v4/zones", [&](const httplib::Request &req, httplib::Response &res) {
        const int page = std::stoi(req.get_param_value("page"));
        // Four zones of note on the first page, the rest active; every page full.
        std::string zones = page == 1 ? R"({"id":"a","name":"a.test","status":"active","paused":true,"account":{"id":"abc","name":null}},)"
                                        R"({"id":"b","name":"b.test","status":"pending","name_servers":["ns-one","ns-two"]},)"
                                        R"({"id":"c","name":"c.test","status":"Active","modified_on":"2024-01-02T03:04:05.678Z"},)"
                                        R"({"id":"d","name":"d.test"})"
                                      : std::string();
        // Page 1 already holds four zones, so it adds 4 to 49, which is 46 more; other pages add 0
        // to 49. Each page thus has the full 50, and no short page ends the paging early.
        for (int i = page == 1 ? 4 : 0; i < 50; ++i) {
            const std::string id = std::to_string(page) + "-" + std::to_string(i);
            zones += (zones.empty() ? "" : ",") + std::string(R"({"id":"z)") + id + R"(","name":"z)" + id + R"(.test","status":"active"})";
        }
        res.set_content(envelope("[" + zones + "]", R"(,"result_info":{"total_pages":9})"), "application/json");
    });
    cloudflare.start();

    const ResultSet result = CloudflareZones(CloudflareFilters(CloudflareKindIDs::zones(), u"account:all"_s)).run(client());
    // The reply announces nine pages and five are read, so the result must admit that it is
    // incomplete.
    EXPECT_TRUE(result.isTruncated);
    EXPECT_EQ(targets().size(), 5u);
    EXPECT_EQ(targets().front(), "/client/v4/zones?page=1&per_page=50");
    // Zones a, b and c are listed. c qualifies because its "Active" is not exactly "active"; d has
    // no status and is left out.
    ASSERT_EQ(result.rows.size(), 3);
    EXPECT_EQ(result.rows.cell(0, 0), u"abc"_s);
    // The paused flag outranks the status, which is "active" for this zone.
    EXPECT_EQ(result.rows.cell(0, 2), u"paused"_s);
    EXPECT_EQ(result.rows.cell(0, 5), u"https://dash.cloudflare.com/abc/a.test"_s);
    EXPECT_EQ(result.rows.cell(1, 3), u"ns-one, ns-two"_s);
    // Zone b came without an account, so the cell is absent. Missing name servers, as on zone c
    // below, give an empty text instead.
    EXPECT_EQ(result.rows.cell(1, 0), std::nullopt);
    EXPECT_EQ(result.rows.cell(2, 2), u"Active"_s);
    EXPECT_EQ(result.rows.cell(2, 3), QString());
    // 2024-01-02T03:04:05Z in whole seconds; the .678 is dropped.
    EXPECT_EQ(result.rows.cell(2, 4), u"1704164645"_s);

    (void)CloudflareZones(CloudflareFilters(CloudflareKindIDs::zones(), u"account:"_s + cfAccount)).run(client());
    // The first run made requests 0 to 4, so index 5 is the first request of the second run. A
    // named account adds the account.id parameter.
    EXPECT_EQ(targets()[5], "/client/v4/zones?account.id=" + cfAccount.toStdString() + "&page=1&per_page=50");
}

TEST_F(CloudflareTest, TheConnectorSignsInAndDescribesItsMonitors)
{
    answer("/client/v4/user/tokens/verify", envelope(R"({"status":"active"})"));
    // Sends two full pages of 50 and then one of 3. No page total is given, so the short page is
    // the one sign that the list has ended; a further request would be answered too and would add
    // names after A3-2.
    cloudflare.routes().Get("/client/v4/accounts", [](const httplib::Request &req, httplib::Response &res) {
        const int page = std::stoi(req.get_param_value("page"));
        std::string accounts;
        const int count = page < 3 ? 50 : 3;
        for (int i = 0; i < count; ++i)
            accounts += (i ? "," : "") + std::string(R"({"id":"a)") + std::to_string(page) + "-" + std::to_string(i)
                        + R"(","name":"A)" + std::to_string(page) + "-" + std::to_string(i) + "\"}";
        res.set_content(envelope("[" + accounts + "]"), "application/json");
    });
    cloudflare.start();

    // The token is checked before the name.
    EXPECT_EQ(cfProblem([&] { provider()->add({{u"name"_s, QString()}, {u"token"_s, u"a b"_s}}); }),
              u"The token cannot contain spaces or line breaks."_s);
    // The token is tested from the entered fields; no connector has been saved at this point.
    const ConnectorIdentity identity = provider()->test({{u"token"_s, cfToken}});
    ASSERT_EQ(identity.summary.size(), 2);
    EXPECT_EQ(identity.summary[0], u"API token active"_s);
    EXPECT_TRUE(identity.summary[1].startsWith(u"Accounts: A1-0, "_s));
    EXPECT_TRUE(identity.summary[1].endsWith(u"A3-2"_s)); // three pages: 50, 50 and 3
    // The suggestion does not follow the name already typed in the form.
    EXPECT_EQ(provider()->suggestedName({{u"name"_s, u"other"_s}}), u"cloudflare"_s);

    // From here the store holds "main", and each new provider() below finds it.
    provider()->add({{u"name"_s, u"main"_s}, {u"token"_s, cfToken}});
    // The facts come from the query text. Line breaks separate words as spaces do, the account is
    // shortened to its first eight characters, and several projects are joined with commas.
    EXPECT_EQ(provider()->context(monitor(CloudflareKindIDs::pages(),
                                          u"account:"_s + cfAccount + u"\n\nproject:web project:docs env:production branch:main"_s)),
              (QList<ItemDetailFact>{{u"Projects"_s, u"01234567\u2026 / web, docs"_s},
                                     {u"Watching"_s, u"Failed \u00B7 Production \u00B7 main"_s}}));
    // With no script word the monitor covers every Worker, and 90m is written out as hours and
    // minutes.
    EXPECT_EQ(provider()->context(monitor(CloudflareKindIDs::workers(), u"account:"_s + cfAccount + u" errors:10 window:90m"_s)),
              (QList<ItemDetailFact>{{u"Workers"_s, u"01234567\u2026 / every Worker"_s},
                                     {u"Watching"_s, u"10+ errors in 1 hr 30 min"_s}}));
    EXPECT_EQ(provider()->context(monitor(CloudflareKindIDs::zones(), u"account:all"_s)),
              (QList<ItemDetailFact>{{u"Account"_s, u"Every account"_s},
                                     {u"Watching"_s, u"Paused, pending, moved or deactivated zones"_s}}));
    // Returns the sentence instead of throwing; std::nullopt means that the query is acceptable.
    EXPECT_EQ(provider()->queryProblem(u"other.kind"_s, u"x"_s),
              u"other.kind is not a Cloudflare monitor type this version runs."_s);
    EXPECT_EQ(provider()->queryProblem(CloudflareKindIDs::zones(), u"account:all"_s), std::nullopt);
    WatchDefinition elsewhere = monitor(CloudflareKindIDs::zones(), u"account:all"_s);
    // No connector has this name, so the run is refused with a list of the names that exist.
    elsewhere.connection = u"prod"_s;
    EXPECT_EQ(cfProblem([&] { provider()->run(elsewhere, QString()); }),
              u"No Cloudflare connector named \"prod\". Available: main."_s);
}

TEST_F(CloudflareTest, AnInactiveTokenIsRefused)
{
    // The reply itself is a success; only the status inside it says that the token is unusable, so
    // the sign-in test has to read that field.
    answer("/client/v4/user/tokens/verify", envelope(R"({"status":"disabled"})"));
    cloudflare.start();
    EXPECT_TRUE(cfProblem([&] { provider()->test({{u"token"_s, cfToken}}); })
                    .endsWith(u" Cloudflare says: This API token is disabled."_s));
}

TEST_F(CloudflareTest, ItemsOfEachKind)
{
    answer("/client/v4/zones/z1", envelope(R"({"id":"z1","name":"acme.test","status":"active"})"));
    cloudflare.start();
    // No verify route is registered in this test, so saving a connector does not depend on a
    // sign-in reply.
    provider()->add({{u"name"_s, u"main"_s}, {u"token"_s, cfToken}});
    const auto p = provider();
    // Built from the saved row: no route for Workers exists here. The state is worded from the
    // ERRORS value.
    const auto worker = p->item({{u"SCRIPT"_s, u"api"_s}, {u"ERRORS"_s, u"5"_s}, {u"WINDOW"_s, u"15 min"_s}},
                                CloudflareKindIDs::workers());
    ASSERT_TRUE(worker);
    EXPECT_EQ(worker->state, u"5 errors"_s);
    const SavedFieldValues zoneRow{{u"ID"_s, u"z1"_s}, {u"ZONE"_s, u"acme.test"_s}, {u"PROBLEM"_s, u"pending"_s}};
    // The saved row says pending, while the server says active. item() shows what the row
    // recorded, and detail() below asks the server and shows the present state.
    EXPECT_EQ(p->item(zoneRow, CloudflareKindIDs::zones())->state, u"Pending nameservers"_s);
    const ItemDetail live = p->detail(zoneRow, CloudflareKindIDs::zones(), std::nullopt);
    EXPECT_EQ(live.state, u"Active"_s);
    EXPECT_EQ(live.tone, ItemDetail::Tone::success);
    // The ID becomes part of the request path, so a value with dots and slashes is refused as not
    // naming an item.
    EXPECT_EQ(cfProblem([&] { p->detail({{u"ID"_s, u"../x"_s}}, CloudflareKindIDs::zones(), std::nullopt); }),
              u"This alert's row does not say which Cloudflare item it is."_s);
}

TEST_F(CloudflareTest, PagesDetailWithItsBuildLogAndThePickers)
{
    const std::string deploymentPath = cfAccountPath + "/pages/projects/web/deployments/d1";
    answer(deploymentPath, envelope(R"({"id":"d1","environment":"production","created_on":"2024-05-08T10:00:00Z",)"
                                    R"("latest_stage":{"name":"deploy","status":"failure","ended_on":"2024-05-08T10:02:00Z"},)"
                                    R"("stages":[{"name":"clone_repo","status":"success"},{"name":"build","status":"failure"}]})"));
    std::string lines;
    for (int i = 1; i <= 250; ++i)
        lines += (i > 1 ? "," : "") + std::string(R"({"line":"line )") + std::to_string(i)
                 + (i == 249 ? " npm WARN deprecated" : i == 250 ? " Error: build failed " + cfToken.toStdString() : "") + "\"}";
    answer(deploymentPath + "/history/logs", envelope(R"({"data":[)" + lines + "]}"));
    // For d2 the deployment can be read but its log is refused with 403.
    answer(cfAccountPath + "/pages/projects/web/deployments/d2",
           envelope(R"({"id":"d2","latest_stage":{"name":"build","status":"failure"}})"));
    answer(cfAccountPath + "/pages/projects/web/deployments/d2/history/logs", "{}", 403);
    answer(cfAccountPath + "/pages/projects",
           envelope(R"([{"name":"my-app-web","production_branch":"main"},{"name":"my-web"},{"name":"caf\u00e9-site"}])"));
    // This refusal comes with status 200, so only the envelope shows that the request failed.
    answer(cfAccountPath + "/workers/scripts", R"({"success":false,"errors":[{"code":1,"message":"no scripts"}]})");
    cloudflare.start();
    provider()->add({{u"name"_s, u"main"_s}, {u"token"_s, cfToken}});
    const auto p = provider();

    const SavedFieldValues row{{u"ACCOUNT"_s, cfAccount}, {u"PROJECT_ID"_s, u"web"_s}, {u"ID"_s, u"d1"_s}};
    const ItemDetail live = p->detail(row, CloudflareKindIDs::pages(), std::nullopt);
    EXPECT_EQ(live.reference, u"web \u00B7 production"_s);
    EXPECT_EQ(live.state, u"Failed"_s);
    // Stage names are made readable, so clone_repo becomes "Clone repo", and a stage that
    // succeeded is worded as "deployed".
    EXPECT_TRUE(live.facts.contains(ItemDetailFact{u"Stages"_s, u"Clone repo deployed, Build failed"_s}));
    ASSERT_TRUE(live.bodyHTML);
    EXPECT_FALSE(live.bodyHTML->contains(u"line 150<"_s));
    EXPECT_TRUE(live.bodyHTML->contains(u"line 151\n"_s));
    EXPECT_TRUE(live.bodyHTML->contains(u"<span class=\"quenlark-log-warning\">line 249 npm WARN deprecated</span>"_s));
    // The brackets around "redacted" are escaped themselves, so the token is replaced before the
    // text is turned into HTML.
    EXPECT_TRUE(live.bodyHTML->contains(u"quenlark-log-error\">line 250 Error: build failed &lt;redacted&gt;"_s))
        << live.bodyHTML->toStdString();
    EXPECT_FALSE(live.bodyHTML->contains(cfToken));

    SavedFieldValues refusedLog = row;
    refusedLog.insert(u"ID"_s, u"d2"_s);
    // A refused log does not fail the whole detail: a fact says it is not available, and the body
    // stays unset.
    const ItemDetail withoutLog = p->detail(refusedLog, CloudflareKindIDs::pages(), std::nullopt);
    EXPECT_TRUE(withoutLog.facts.contains(ItemDetailFact{u"Build log"_s, u"not available"_s}));
    EXPECT_FALSE(withoutLog.bodyHTML);

    // A Worker's detail is its row, needing no connector.
    const ItemDetail worker = p->detail({{u"SCRIPT"_s, u"api"_s}, {u"WINDOW"_s, u"15m"_s}}, CloudflareKindIDs::workers(), u"none"_s);
    // The row has no ERRORS value, so a question mark stands in for the count.
    EXPECT_EQ(worker.state, u"? errors"_s);
    EXPECT_EQ(worker.glance, QStringList{u"in 15m"_s});
    EXPECT_TRUE(worker.isLive);

    // Counts the requests so far, to prove that a blank account and one with a slash give an empty
    // list without asking the server.
    const size_t before = cloudflare.server().requests().size();
    EXPECT_TRUE(p->choices(ChoiceList(u"projects"_s, {}, {{u"account"_s, u" "_s}}), std::nullopt).isEmpty());
    EXPECT_TRUE(p->choices(ChoiceList(u"projects"_s, {}, {{u"account"_s, u"a/b"_s}}), std::nullopt).isEmpty());
    EXPECT_EQ(cloudflare.server().requests().size(), before);
    // The typed text is split into words, and a name must contain each of them, in any order or
    // case. my-app-web has both "web" and "app"; my-web lacks "app". The production branch becomes
    // the choice's third value.
    EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, u"web  APP"_s, {{u"account"_s, cfAccount}}), std::nullopt),
              (QList<Choice>{{u"my-app-web"_s, u"my-app-web"_s, u"main"_s}}));
    // Accents and case are ignored in the search, so "Cafe" finds the project spelled with an
    // accented e.
    EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, u"Cafe"_s, {{u"account"_s, cfAccount}}), std::nullopt).size(), 1);
    EXPECT_EQ(targets().back(), cfAccountPath + "/pages/projects?page=1&per_page=10");
    // A picker that cannot load its list reports the reason rather than showing an empty list.
    EXPECT_EQ(cfProblem([&] { p->choices(ChoiceList(u"scripts"_s, {}, {{u"account"_s, cfAccount}}), std::nullopt); }),
              u"Cloudflare refused the request: no scripts"_s);
}

TEST_F(CloudflareTest, AZonesPageWithoutItsListIsAFailure)
{
    answer("/client/v4/zones", R"({"success":false,"errors":[{"code":1000,"message":"busy"}]})");
    cloudflare.start();
    // Returning no rows here would read as no zone having a problem, so a reply without its list
    // must throw.
    EXPECT_EQ(cfProblem([&] { CloudflareZones(CloudflareFilters(CloudflareKindIDs::zones(), QString())).run(client()); }),
              u"Cloudflare refused the request: busy"_s);
}

TEST_F(CloudflareTest, AWholePageInsideTheWindowSaysOlderFailuresAreUnseen)
{
    std::string page;
    // 25 deployments fill the page size that the monitor asks for. All are a day old, well inside
    // the seven days, and only the first one failed.
    for (int i = 0; i < 25; ++i)
        page += (i ? "," : "") + deployment("d" + std::to_string(i), i == 0 ? "failure" : "success", "2024-05-07T12:00:00Z");
    answer(cfAccountPath + "/pages/projects/web/deployments", envelope("[" + page + "]"));
    answer(cfAccountPath + "/pages/projects/docs/deployments",
           envelope("[" + deployment("e1", "failure", "2024-05-07T12:00:00Z") + "]"));
    cloudflare.start();
    // answer() returns the rows together with warnings about what they may lack.
    const QueryAnswer answered =
        CloudflarePages(u"account:"_s + cfAccount + u" project:web project:docs"_s, cfNow()).answer(client());
    // One row from each project: d0 from web and e1 from docs.
    EXPECT_EQ(answered.result.rows.size(), 2);
    // The page for web is full and does not reach back to the edge of the window, so older
    // failures could lie behind it. docs sent a single deployment, which leaves nothing behind it,
    // so it gets no warning.
    EXPECT_EQ(answered.warnings, QStringList{u"Pages project web: its newest 25 deployments are all from the last 7 "
                                             u"days, so failures before them are not seen."_s});
}
