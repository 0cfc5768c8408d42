// The "vercel" connector against Vercel's API host on loopback: the query
// words and forms, the failed-reply mapping and paging, the deployment and
// domain monitors, the token's notes and their hour, the sign-in test, the
// pickers, the build log and check summary, and the items and details.

#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/Vercel/VercelItems.h"
#include "Services/Vercel/VercelMonitors.h"
#include "Services/Vercel/VercelProvider.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shared by the stored connector, the header check in answer() and the log text that must come out
// redacted, so these cannot drift apart.
const QString vercelToken = u"vcp_TESTTOKEN_1234567890"_s;

// A fixed time keeps the expiry texts and the since parameter exact.
QDateTime vercelNow() { return QDateTime(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc()); }
// Gives Vercel's millisecond timestamps. A negative argument lies in the future: -3 * 86400 -
// 43200 is three and a half days ahead.
qint64 vercelMs(qint64 secondsBeforeNow) { return (vercelNow().toSecsSinceEpoch() - secondsBeforeNow) * 1000; }

// Returns the message of the QuenlarkError that the work throws. Exceptions of unrelated types
// pass through and fail the test.
QString vercelProblem(const std::function<void()> &work)
{
    try {
        work();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    // Returned when nothing was thrown, so a missing error shows up as a plain text mismatch in
    // the comparison.
    return u"(no error)"_s;
}

// Holds a loopback server, a connector store in a temporary directory and a clock the test can
// move. Tests register their routes, then call vercel.start(), then make requests through client()
// or provider().
class VercelTest : public ::testing::Test {
protected:
    VercelTest() : vercel(u"api.vercel.com"_s) {}

    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {})
    {
        // The lambda runs when a request arrives, long after answer() has returned, so it must
        // hold copies of the body, status and headers.
        vercel.routes().Get(path, [=](const httplib::Request &req, httplib::Response &res) {
            // A request without the right bearer token gets 401, so tests using answer() also
            // prove that the token is sent. Routes added directly through vercel.routes() skip
            // this check.
            if (req.get_header_value("Authorization") != "Bearer " + vercelToken.toStdString()) {
                res.status = 401;
                return;
            }
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, "application/json");
        });
    }
    VercelClient client() { return VercelAPI::client(vercelToken, vercel.fetcher()); }
    // Each call makes a new provider over the same store, so a connector added through one is
    // found by the next. The clock is read through this fixture each time it is asked, so moving
    // the member moves the provider's time as well.
    std::shared_ptr<VercelProvider> provider()
    {
        return std::make_shared<VercelProvider>(store, vercel.fetcher(), [this] { return clock; });
    }
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    // Lists the recorded requests as path plus query string, so a test can compare the parameters
    // and their order.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : vercel.server().requests())
            out.push_back(request.path);
        return out;
    }

    WebTest::HostedServiceFixture vercel;
    // Must stay above the store: members are built in the order they are declared, and the store's
    // file path comes from this directory.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    QDateTime clock = vercelNow();
};

} // namespace

TEST(VercelQuery, WordsValuesAndSentences)
{
    const QString deployments = VercelKindIDs::deployments(), stuck = VercelKindIDs::stuck(),
                  domains = VercelKindIDs::domains();
    // An empty body is valid and means the defaults.
    EXPECT_EQ(VercelFilters(deployments, QString()), VercelFilters());
    // State words ignore case and do not keep the order in which they were typed.
    EXPECT_EQ(VercelFilters(deployments, u"state:Ready,ERROR"_s).states, (QStringList{u"error"_s, u"ready"_s}));
    // A repeated project: adds to the list in typed order, whereas a repeated team: is refused in
    // the table below.
    EXPECT_EQ(VercelFilters(deployments, u"project:web project:api TARGET:Production checks:FAILED"_s),
              ([] {
                  VercelFilters f;
                  f.projects = {u"web"_s, u"api"_s};
                  f.target = u"production"_s;
                  f.checksFailed = true;
                  return f;
              }()));
    EXPECT_EQ(VercelFilters(stuck, u"for:2h"_s).stuckMinutes, 120);
    EXPECT_EQ(VercelFilters(stuck, u"for:90m"_s).stuckMinutes, 90);
    EXPECT_EQ(VercelFilters(domains, u"cert:14D problem:unverified"_s).certDays, 14);
    EXPECT_EQ(VercelFilters(domains, u"problem:unverified"_s).problems, QStringList{u"unverified"_s});

    // The sentence quotes the filter as the user typed it, so the body and the expected text have
    // to be changed together.
    struct Case {
        QString kind, body, sentence;
    };
    // The accepted words depend on the monitor type, so state: is unknown to the stuck monitor. A
    // time must have an m or h unit and lie within 5m to 12h, and a huge hour count must get the
    // same range sentence as 13h. The empty entry between two commas counts as a wrong state, not
    // as nothing.
    for (const Case &c : {
             Case{deployments, u"state:error,,ready"_s,
                  u"state:error,,ready: \"\" is not one of error, canceled, ready, building, queued, initializing or blocked."_s},
             Case{deployments, u"team:a team:b"_s, u"team: is given twice; give it once."_s},
             Case{deployments, u"target:dev"_s, u"target:dev is not production or preview."_s},
             Case{deployments, u"checks:passed"_s, u"checks:passed: only checks:failed is known."_s},
             Case{deployments, u"team:\u00E7"_s, u"team:\u00E7 is not a team slug or ID, like team:acme."_s},
             Case{deployments, u"project:a/b"_s, u"project:a/b is not a project name or ID, like project:web."_s},
             Case{stuck, u"for:4m"_s, u"for:4m is outside 5m to 12h: builds of a few minutes are normal."_s},
             Case{stuck, u"for:13h"_s, u"for:13h is outside 5m to 12h: builds of a few minutes are normal."_s},
             Case{stuck, u"for:99999999999999999h"_s, u"for:99999999999999999h is outside 5m to 12h: builds of a few minutes are normal."_s},
             Case{stuck, u"for:2d"_s, u"for:2d is not a time like for:20m or for:2h."_s},
             Case{stuck, u"for:h"_s, u"for:h is not a time like for:20m or for:2h."_s},
             Case{stuck, u"state:error"_s, u"Unknown filter \"state:\". Use team:, project:, target: or for:."_s},
             Case{domains, u"cert:0d"_s, u"cert:0d is not a number of days from 1d to 60d, like cert:14d."_s},
             Case{domains, u"cert:14"_s, u"cert:14 is not a number of days from 1d to 60d, like cert:14d."_s},
             Case{u"render.deploys"_s, u"x:y"_s, u"render.deploys is not a Vercel monitor type this version runs."_s},
         })
        EXPECT_EQ(vercelProblem([&] { VercelFilters(c.kind, c.body); }), c.sentence) << c.body.toStdString();
    // The filters alone parse without a project, as the cert: cases above do. It is the domain
    // monitor that insists on one.
    EXPECT_EQ(vercelProblem([&] { VercelDomains(u"team:acme"_s, vercelNow()); }),
              u"Name a project: project:web, one or more. Domains belong to a project."_s);
}

TEST(VercelQuery, FormsWriteOnlyWhatDiffersFromTheDefaults)
{
    VercelDeploymentsForm deployments;
    deployments.checksFailed = true;
    // The default states are not written, so a form with one change gives a query with one word.
    EXPECT_EQ(deployments.query(), u"checks:failed"_s);
    deployments = VercelDeploymentsForm{};
    // States are written in the form's own order, not the order in which they were picked, so
    // equal choices give equal queries.
    deployments.states = {u"blocked"_s, u"error"_s};
    EXPECT_EQ(deployments.query(), u"state:error,blocked"_s);
    VercelStuckForm stuck;
    // Whole hours are written with h: 120 minutes become 2h, but 90 stay 90m. The default of 20
    // writes nothing.
    for (const auto &[minutes, text] : {std::pair{qint64(120), u"for:2h"_s}, std::pair{qint64(90), u"for:90m"_s},
                                        std::pair{qint64(20), QString()}}) {
        stuck.minutes = minutes;
        EXPECT_EQ(stuck.query(), text);
    }
    VercelDomainsForm domains;
    // Choosing no problem at all writes no problem: word, so reading the query back brings the
    // default problems, not an empty list.
    domains.problems.clear();
    domains.certDays = 7;
    EXPECT_EQ(domains.query(), u"cert:7d"_s);
    EXPECT_EQ(VercelDomainsForm::fromQuery(domains.query())->problems, (VercelDomainsForm{}).problems);
    // A query the form cannot read gives an empty result instead of throwing as VercelFilters
    // does.
    EXPECT_FALSE(VercelStuckForm::fromQuery(u"nope:1"_s));
    // The team_ prefix tells an ID from a slug, because the two go out under different parameter
    // names. Without a team no parameter is sent.
    EXPECT_EQ(VercelAPI::team(u"team_abc"_s).first().name, u"teamId"_s);
    EXPECT_EQ(VercelAPI::team(u"acme"_s).first().name, u"slug"_s);
    EXPECT_TRUE(VercelAPI::team(QString()).isEmpty());
}

TEST(VercelItemsPure, BuildLogFailingStepAndCheckSummary)
{
    // Text and level are optional, as an event may come without them.
    const auto event = [](const QString &type, std::optional<QString> text, std::optional<QString> level = std::nullopt) {
        VercelItems::LogEvent e;
        e.type = type;
        e.text = std::move(text);
        e.level = std::move(level);
        return e;
    };
    // Answered newest first.
    const VercelItems::BuildLog log({event(u"exit"_s, u"1"_s), event(u"stderr"_s, u"boom"_s), event(u"command"_s, u"b"_s),
                                     event(u"delimiter"_s, u"x"_s), event(u"stdout"_s, u"ok"_s, u"warning"_s),
                                     event(u"command"_s, u"a"_s)});
    // Six events give five lines, and the order is turned round so the oldest, command a, comes
    // first.
    ASSERT_EQ(log.lines.size(), 5);
    EXPECT_EQ(log.lines.first().text, u"a"_s);
    // In time order the commands are a and then b, and boom follows b, so b is the step that
    // failed.
    EXPECT_EQ(log.failingStep(), u"b"_s);
    // Error output is marked by its event type, while ordinary output can still be raised to a
    // warning by its level.
    EXPECT_TRUE(log.html()->contains(u"<span class=\"quenlark-log-error\">boom</span>"_s));
    EXPECT_TRUE(log.html()->contains(u"<span class=\"quenlark-log-warning\">ok</span>"_s));
    // Error output with no command before it names no step, and an empty log gives no HTML at all
    // instead of an empty string.
    EXPECT_EQ(VercelItems::BuildLog({event(u"stderr"_s, u"x"_s)}).failingStep(), std::nullopt);
    EXPECT_EQ(VercelItems::BuildLog({}).html(), std::nullopt);

    const auto run = [](std::optional<QString> conclusion, std::optional<QString> status, std::optional<QString> name) {
        VercelItems::CheckRun r;
        r.conclusion = std::move(conclusion);
        r.status = std::move(status);
        r.name = std::move(name);
        return r;
    };
    // A run counts under its conclusion, or under its status while it has none. After the colon
    // come the names of runs that went wrong: a timeout is named below, a queued run is not.
    EXPECT_EQ(VercelItems::checkSummary({run(u"succeeded"_s, {}, {}), run(u"succeeded"_s, {}, {}),
                                         run(u"failed"_s, {}, u"Lint"_s), run({}, u"running"_s, {})}),
              u"2 succeeded, 1 failed, 1 running: Lint"_s);
    EXPECT_EQ(VercelItems::checkSummary({run(u"timeout"_s, {}, u"E2E"_s), run({}, u"queued"_s, u"Deploy"_s)}),
              u"1 timeout, 1 queued: E2E"_s);
    // Words the summary does not know, such as in_progress or failure, are not counted, and
    // nothing counted gives an empty text.
    EXPECT_EQ(VercelItems::checkSummary({run({}, u"in_progress"_s, {})}), QString());
    EXPECT_EQ(VercelItems::checkSummary({run(u"failure"_s, {}, u"X"_s)}), QString());
}

TEST(VercelItemsPure, QuickItemsOfRows)
{
    // The last argument says whether the row comes from the stuck monitor. A project alone is
    // enough for an item, and a missing target reads as preview, but a team alone gives no item.
    const auto onlyProject = VercelItems::deployment(SavedFields({{u"PROJECT"_s, u"web"_s}}), false);
    ASSERT_TRUE(onlyProject);
    EXPECT_EQ(onlyProject->reference, u"web \u00B7 preview"_s);
    EXPECT_FALSE(VercelItems::deployment(SavedFields({{u"TEAM"_s, u"acme"_s}}), false));

    const auto stuck = VercelItems::deployment(
        SavedFields({{u"PROJECT"_s, u"web"_s}, {u"BRANCH"_s, u"main"_s}, {u"FOR"_s, u"1201"_s}, {u"STATE"_s, u"BUILDING"_s},
                     {u"MESSAGE"_s, u"\n\nFix login\nmore"_s}, {u"CHECKS"_s, u"failed"_s}}),
        true);
    ASSERT_TRUE(stuck);
    // The FOR field holds seconds: 1201 is 20 minutes and 1 second. This fact comes first because
    // it is the reason for the alert.
    EXPECT_EQ(stuck->facts.first(), (ItemDetailFact{u"Stuck for"_s, u"20m 1s"_s}));
    EXPECT_EQ(stuck->reference, u"web \u00B7 preview \u00B7 main"_s);
    // The title is the first line of the commit message that is not empty, so leading blank lines
    // are skipped.
    EXPECT_EQ(stuck->title, u"Fix login"_s);
    EXPECT_EQ(stuck->labels.size(), 2);

    // More precise information wins over the plain state: a promoted READY deployment is Live, and
    // an ERROR with a code is named by that code. An unknown state is still made readable from its
    // own word.
    EXPECT_EQ(VercelItems::state(u"READY"_s, u"PROMOTED"_s, std::nullopt).first, u"Live"_s);
    EXPECT_EQ(VercelItems::state(u"ERROR"_s, std::nullopt, u"BUILD_FAILED"_s), std::make_pair(std::optional(u"Build failed"_s), ItemDetail::Tone::failed));
    EXPECT_EQ(VercelItems::state(u"FOO_BAR"_s, std::nullopt, std::nullopt).first, u"Foo bar"_s);

    const auto domain = VercelItems::domain(
        SavedFields({{u"DOMAIN"_s, u"acme.test"_s}, {u"PROBLEM"_s, u"misconfigured"_s}, {u"DETAIL"_s, u"Not resolving"_s}}));
    ASSERT_TRUE(domain);
    EXPECT_EQ(domain->reference, u"Domain"_s);
    EXPECT_EQ(domain->state, u"Misconfigured"_s);
    // For a certificate the detail goes into the state itself, so the days left can be seen
    // without opening the item.
    EXPECT_EQ(VercelItems::problemState(u"certificate"_s, u"Expires in 3 days"_s).first, u"Cert expires in 3 days"_s);
    EXPECT_EQ(VercelItems::problemState(u"dns_check-failed"_s, std::nullopt).first, u"Dns check failed"_s);
}

TEST_F(VercelTest, FailedRepliesAndPaging)
{
    // The invalidToken flag must win over the message: this reply mentions SAML too, yet the token
    // sentence is expected.
    answer("/invalid", R"({"error":{"invalidToken":true,"message":"SAML required"}})", 403);
    answer("/saml", R"({"error":{"message":"This team uses SAML"}})", 403);
    answer("/tfa", R"({"error":{"message":"Enable 2FA first"}})", 403);
    answer("/nobody", "", 403);
    answer("/bad", "", 400);
    answer("/moved", "", 302);
    answer("/gone", "", 410);
    answer("/limited", "", 429, {{"retry-after", "60"}});
    // Every reply points to a further page, so paging over this route ends only through the
    // pager's own limit.
    vercel.routes().Get("/list", [](const httplib::Request &req, httplib::Response &res) {
        const int n = req.has_param("until") ? std::stoi(req.get_param_value("until")) : 0;
        res.set_content(R"({"domains":[{"name":"d)" + std::to_string(n) + R"(.test"}],"pagination":{"next":)"
                            + std::to_string(n + 1) + "}}",
                        "application/json");
    });
    vercel.start();
    const auto c = client();
    const QString refused = u"The token was refused. Check it has not expired or been revoked. Create a new one at "
                            u"vercel.com/account/tokens."_s;
    EXPECT_EQ(vercelProblem([&] { c.get<VercelDomain>(u"invalid"_s, {}, std::nullopt); }), refused);
    EXPECT_EQ(vercelProblem([&] { c.get<VercelDomain>(u"saml"_s, {}, std::nullopt); }), VercelError::samlSentence());
    EXPECT_EQ(vercelProblem([&] { c.get<VercelDomain>(u"tfa"_s, {}, std::nullopt); }), VercelError::twoFactorSentence());
    // An empty 403 gives no reason, so the general scope sentence is used. The last argument of
    // get() is put in front to say what was being read.
    EXPECT_EQ(vercelProblem([&] { c.get<VercelDomain>(u"nobody"_s, {}, u"project web"_s); }),
              u"project web: not allowed. The token's scope may not include it, or you left the team."_s);
    EXPECT_EQ(vercelProblem([&] { c.get<VercelDomain>(u"bad"_s, {}, std::nullopt); }),
              u"Vercel refused the request: the request is not valid."_s);
    EXPECT_EQ(vercelProblem([&] { c.get<VercelDomain>(u"moved"_s, {}, std::nullopt); }),
              u"Vercel redirected the request; not followed."_s);
    // 410 is reported in the same way as something not found.
    EXPECT_EQ(vercelProblem([&] { c.get<VercelDomain>(u"gone"_s, {}, u"x"_s); }),
              u"x: Not found, or not visible to this token."_s);
    try {
        // The rate limit reply must surface as HTTPFetchError, since the caller needs the
        // Retry-After value, which is kept as the text the server sent. FAIL() catches the case
        // where nothing is thrown.
        c.get<VercelDomain>(u"limited"_s, {}, std::nullopt);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.retryAfter(), u"60"_s);
    }
    // The smallest page type that pages() can work with: items() hands over the page's entries and
    // pagination says where the next one starts.
    struct Page : Wire::Record<Page> {
        QList<VercelDomain> domains;
        std::optional<VercelPagination> pagination;
        const QList<VercelDomain> &items() const { return domains; }
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"domains", &Page::domains), Wire::field(u"pagination", &Page::pagination));
        }
    };
    const auto all = VercelAPI::pages<Page>(c, u"list"_s, {{u"limit"_s, u"100"_s}}, std::nullopt);
    // The first request has no until and the tenth has until=9, with one domain each, which makes
    // ten items. The last reply still offered a next page, so the result is marked incomplete.
    EXPECT_EQ(all.items.size(), 10);
    EXPECT_FALSE(all.complete);
    EXPECT_EQ(targets().back(), "/list?limit=100&until=9");
}

TEST_F(VercelTest, DeploymentsAndStuckBuilds)
{
    // d1 has an empty GitHub branch, so the GitLab one must be used, and the number and null in
    // meta must not break the reading. d2 carries two conflicting states, d3 is a production
    // deployment and d4 has no state.
    const std::string listing = std::string(R"({"deployments":[)")
        + R"({"uid":"d1","name":"web","readyState":"ERROR","created":)" + std::to_string(vercelMs(3600) + 500)
        + R"(,"errorCode":"BUILD_FAILED","meta":{"githubCommitRef":"","gitlabCommitRef":"main","gitlabCommitSha":"0123456789abcdef","n":3,"z":null},"creator":{"username":"ann"}},)"
        + R"({"uid":"d2","name":"web","readyState":"READY","state":"ERROR"},)"
        + R"({"uid":"d3","name":"web","state":"ERROR","target":"production"},)"
        + R"({"uid":"d4","name":"web"}],"pagination":{"next":null}})";
    // The route holds this by reference, so one route can serve both listings. It is changed only
    // after the first run has returned.
    std::string served = listing;
    vercel.routes().Get("/v7/deployments", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(served, "application/json");
    });
    vercel.start();

    const ResultSet failed = VercelDeployments(VercelFilters(VercelKindIDs::deployments(), u"team:acme project:web target:preview"_s),
                                               std::nullopt, vercelNow())
                                 .run(client());
    ASSERT_EQ(failed.rows.size(), 1); // READY wins over ERROR; production and stateless left out
    EXPECT_EQ(failed.rows.cell(0, 0), u"acme"_s);
    EXPECT_EQ(failed.rows.cell(0, 2), u"preview"_s);
    EXPECT_EQ(failed.rows.cell(0, 5), u"main"_s);
    EXPECT_EQ(failed.rows.cell(0, 6), u"0123456789abcdef"_s);
    EXPECT_EQ(failed.rows.cell(0, 8), u"ann"_s);
    // The 500 milliseconds added to the creation time are cut off, as the column holds whole
    // seconds.
    EXPECT_EQ(failed.rows.cell(0, 12), QString::number(vercelNow().toSecsSinceEpoch() - 3600));
    // With no earlier time given, the query reaches back 604800 seconds, which is seven days. The
    // target is not part of the request, so the production deployment has to be filtered out of
    // the reply.
    EXPECT_EQ(targets()[0], "/v7/deployments?slug=acme&state=ERROR&since=" + std::to_string(vercelMs(604800))
                                + "&limit=100&projectId=web");

    // The age must be over the limit: s1 at exactly 1200 seconds is left out and s2 at 1201 is
    // reported. s3 has no buildingAt, so its age counts from created. s4, with a buildingAt of 0,
    // is not reported although it was created at the same time.
    const std::string stuckListing = std::string(R"({"deployments":[)")
        + R"({"uid":"s1","readyState":"BUILDING","buildingAt":)" + std::to_string(vercelMs(1200)) + "},"
        + R"({"uid":"s2","readyState":"BUILDING","buildingAt":)" + std::to_string(vercelMs(1201)) + "},"
        + R"({"uid":"s3","readyState":"QUEUED","created":)" + std::to_string(vercelMs(3000)) + "},"
        + R"({"uid":"s4","readyState":"QUEUED","buildingAt":0,"created":)" + std::to_string(vercelMs(3000)) + "}]}";
    served = stuckListing;
    const ResultSet stuck = VercelDeployments(VercelFilters(VercelKindIDs::stuck(), u"for:20m"_s), 1200.0, vercelNow())
                                .run(client());
    EXPECT_EQ(stuck.columns, VercelDeployments::stuckColumns());
    ASSERT_EQ(stuck.rows.size(), 2);
    EXPECT_EQ(stuck.rows.cell(0, 15), u"s2"_s);
    EXPECT_EQ(stuck.rows.cell(0, 17), u"1201"_s);
    EXPECT_EQ(stuck.rows.cell(1, 15), u"s3"_s);
}

TEST_F(VercelTest, DomainProblemsAndCertificates)
{
    // A missing verified field, as on b.test, does not count as unverified. The name with a space
    // must not end up in a request path, which the loop at the end checks.
    answer("/v9/projects/web/domains", R"({"domains":[{"name":"a.test","verified":false,"verification":[{"type":"TXT","value":"v=1"}]},)"
                                       R"({"name":"b.test"},{"name":"bad name"}]})");
    // The recommended record is chosen by rank and not by position, so the second entry, with rank
    // 1, is the one shown.
    answer("/v6/domains/a.test/config", R"({"misconfigured":true,"recommendedCNAME":[{"rank":2,"value":"two"},{"rank":1,"value":"one"}]})");
    answer("/v6/domains/b.test/config", R"({"misconfigured":false})");
    // The first expiry is far too large for a date and must give no row. b.test expires in 13.5
    // days, inside the 14 day limit, and a.test in 15 days, outside it.
    answer("/v8/certs", R"({"certs":[{"cns":["a.test"],"expiresAt":1e300},{"cns":["b.test"],"expiresAt":)" + std::to_string(vercelMs(-13 * 86400 - 43200))
                            + R"(},{"cns":["a.test"],"expiresAt":)" + std::to_string(vercelMs(-15 * 86400)) + "}]}");
    vercel.start();

    const ResultSet result = VercelDomains(u"team:acme project:web cert:14d"_s, vercelNow()).run(client());
    // a.test gives two rows, one for each problem, and b.test gives one for its certificate.
    ASSERT_EQ(result.rows.size(), 3);
    EXPECT_EQ(result.rows.cell(0, 3), u"unverified"_s);
    EXPECT_EQ(result.rows.cell(0, 4), u"TXT v=1"_s);
    EXPECT_EQ(result.rows.cell(1, 4), u"Not resolving to Vercel: add CNAME one"_s);
    EXPECT_EQ(result.rows.cell(2, 2), u"b.test"_s);
    // The half day is dropped: 13.5 days read as 13.
    EXPECT_EQ(result.rows.cell(2, 4), u"Expires in 13 days"_s);
    EXPECT_EQ(result.rows.cell(0, 6), u"https://vercel.com/acme/web/settings/domains"_s);
    for (const std::string &target : targets())
        EXPECT_EQ(target.find("bad"), std::string::npos) << target;
}

TEST_F(VercelTest, TokenNotesComeWithChecksAndAreKeptForAnHour)
{
    int tokenAsked = 0;
    vercel.routes().Get("/v5/user/tokens/current", [&](const httplib::Request &, httplib::Response &res) {
        ++tokenAsked;
        // The token expires in three and a half days, shown as 3. A leakedAt of 0 still brings the
        // leak warning, so it is the field being there that counts.
        res.set_content(R"({"token":{"expiresAt":)" + std::to_string(vercelMs(-3 * 86400 - 43200)) + R"(,"leakedAt":0}})",
                        "application/json");
    });
    answer("/v7/deployments", R"({"deployments":[]})");
    vercel.start();
    // Added through one provider and run through another, so the connector has to come back from
    // the store.
    provider()->add({{u"name"_s, u"main"_s}, {u"token"_s, vercelToken}});
    const auto p = provider();
    const QueryAnswer first = p->run(monitor(VercelKindIDs::deployments(), QString()), QString());
    EXPECT_EQ(first.warnings, (QStringList{u"Token expires in 3 days: create a new one at vercel.com/account/tokens."_s,
                                           u"Vercel marked this token as leaked: revoke it at vercel.com/account/tokens."_s}));
    // One second short of an hour the notes are still reused. The count of 1 below covers the add
    // and both runs.
    clock = clock.addSecs(3599);
    EXPECT_EQ(p->run(monitor(VercelKindIDs::deployments(), QString()), QString()).warnings, first.warnings);
    EXPECT_EQ(tokenAsked, 1);
    // At exactly 3600 seconds the notes are too old and the token is asked about again.
    clock = vercelNow().addSecs(3600);
    (void)p->run(monitor(VercelKindIDs::deployments(), QString()), QString());
    EXPECT_EQ(tokenAsked, 2);

    // Facts beside a monitor.
    EXPECT_EQ(p->context(monitor(VercelKindIDs::stuck(), u"for:90m\ntarget:preview"_s)),
              (QList<ItemDetailFact>{{u"Projects"_s, u"All projects"_s},
                                     {u"Watching"_s, u"Stuck over 1 hr 30 min \u00B7 Preview"_s}}));
    // The body has no problem: word, so both default problems are named as being watched.
    EXPECT_EQ(p->context(monitor(VercelKindIDs::domains(), u"team:acme project:web cert:14d"_s)),
              (QList<ItemDetailFact>{{u"Project"_s, u"acme / web"_s},
                                     {u"Watching"_s, u"Misconfigured \u00B7 Unverified \u00B7 certs under 14 days"_s}}));
    // An unknown monitor type is an error and not an empty answer, which would look like a monitor
    // with nothing to report.
    EXPECT_EQ(vercelProblem([&] { p->run(monitor(u"render.deploys"_s, QString()), QString()); }),
              u"render.deploys is not a Vercel monitor type this version runs."_s);
}

TEST_F(VercelTest, TheSignInTestNamesUserScopeAndExpiry)
{
    // The token reply gives the team only by its ID, so the slug in the scope line needs the extra
    // team request. There is no expiry in it either, which leads to the line about a token that
    // never expires.
    answer("/v5/user/tokens/current", R"({"token":{"scopes":[{"type":"user"},{"type":"team","teamId":"team_abc"}]}})");
    answer("/v2/user", R"({"user":{"username":"jdoe","email":"j@acme.test","softBlock":{"reason":"FAIR_USE_LIMITS_EXCEEDED"}}})");
    answer("/v2/teams/team_abc", R"({"id":"team_abc","slug":"acme"})");
    vercel.start();
    EXPECT_EQ(provider()->test({{u"token"_s, vercelToken}}).summary,
              (QStringList{u"jdoe \u00B7 j@acme.test"_s, u"Scope: team acme"_s,
                           u"Vercel has paused this account: Fair use limits exceeded."_s,
                           u"never expires: set an expiration when you next create one"_s}));
    // Spaces alone count as no token, and the user is asked to paste one.
    EXPECT_EQ(vercelProblem([&] { provider()->test({{u"token"_s, u"  "_s}}); }), u"Paste the access token."_s);
}

TEST_F(VercelTest, AProjectTokenIsNamedByItsProject)
{
    // A project token is refused by both the token and the user route. The test must not take this
    // for a bad token, but go on to the project list and name the token by what it finds there.
    answer("/v5/user/tokens/current", "", 403);
    answer("/v2/user", "", 403);
    answer("/v10/projects", R"({"projects":[{"id":"p1","name":"web"}]})");
    vercel.start();
    EXPECT_EQ(provider()->test({{u"token"_s, vercelToken}}).summary,
              (QStringList{u"Project-scoped token"_s, u"Scope: project web"_s}));
}

TEST_F(VercelTest, PickersAndLiveDetails)
{
    // t2 has neither slug nor name, so its ID serves as both value and label, and it gets no
    // detail.
    answer("/v2/teams", R"({"teams":[{"id":"t1","slug":"acme","name":"Acme Inc"},{"id":"t2"}]})");
    answer("/v10/projects", R"({"projects":[{"id":"p1","name":"web"},{"id":"p2","name":"api"}]})");
    // Duration runs from buildingAt to ready, which is 95 seconds or 1m 35s. Counting from
    // createdAt would give 100 seconds.
    answer("/v13/deployments/d1", R"({"id":"d1","name":"web","readyState":"ERROR","errorCode":"BUILD_FAILED",)"
                                  R"("errorMessage":"Command exited with 1","checksConclusion":"failed","aliasAssigned":true,)"
                                  R"("createdAt":1700000000000,"buildingAt":1700000005000,"ready":1700000100000})");
    // The null entry must be skipped without losing the rest. The texts carry what the log has to
    // clean up: markup signs, terminal colour codes, a carriage return and the token itself.
    answer("/v3/deployments/d1/events", R"([null,{"type":"stderr","text":"x < y \u001b[31mred\u001b[0m\r\n"},)"
                                        R"({"type":"stdout","text":"token )" + vercelToken.toStdString() + R"("},)"
                                        R"({"type":"command","text":"npm run build"}])");
    answer("/v2/deployments/d1/check-runs", R"({"runs":[{"conclusion":"failed","name":"Lint"}]})");
    answer("/v13/deployments/gone", "", 404);
    answer("/v9/projects/web/domains/a.test", R"({"name":"a.test","verified":true})");
    answer("/v6/domains/a.test/config", R"({"misconfigured":false,"configuredBy":"CNAME"})");
    vercel.start();
    provider()->add({{u"name"_s, u"main"_s}, {u"token"_s, vercelToken}});
    const auto p = provider();

    EXPECT_EQ(p->choices(ChoiceList(u"teams"_s, {}, {}), std::nullopt),
              (QList<Choice>{{u"acme"_s, u"Acme Inc"_s, u"acme"_s}, {u"t2"_s, u"t2"_s, std::nullopt}}));
    // Both projects come back although only one name starts with we: the search goes to Vercel as
    // a parameter and the reply is not filtered again.
    EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, u"we"_s, {{u"team"_s, u"team_abc"_s}}), std::nullopt).size(), 2);
    EXPECT_EQ(targets().back(), "/v10/projects?limit=20&teamId=team_abc&search=we");
    EXPECT_EQ(vercelProblem([&] { p->choices(ChoiceList(u"domains"_s, {}, {}), std::nullopt); }),
              u"Vercel has no list named domains."_s);

    // A team value with a space in it must not stop the detail from loading.
    const ItemDetail live = p->detail({{u"ID"_s, u"d1"_s}, {u"TEAM"_s, u"acme corp"_s}}, VercelKindIDs::deployments(), std::nullopt);
    EXPECT_EQ(live.state, u"Build failed"_s);
    EXPECT_TRUE(live.facts.contains(ItemDetailFact{u"Error"_s, u"BUILD_FAILED: Command exited with 1"_s}));
    EXPECT_TRUE(live.facts.contains(ItemDetailFact{u"Failing step"_s, u"npm run build"_s}));
    EXPECT_TRUE(live.facts.contains(ItemDetailFact{u"Checks"_s, u"1 failed: Lint"_s}));
    EXPECT_TRUE(live.facts.contains(ItemDetailFact{u"Duration"_s, u"1m 35s"_s}));
    EXPECT_TRUE(live.facts.contains(ItemDetailFact{u"Alias"_s, u"assigned"_s}));
    // The escape character and the carriage return are removed, but the rest of the colour code
    // stays as plain text. The less-than sign is escaped because the log is shown as HTML.
    EXPECT_TRUE(live.bodyHTML->contains(u"x &lt; y [31mred[0m\n"_s)) << live.bodyHTML->toStdString();
    EXPECT_TRUE(live.bodyHTML->contains(u"token &lt;redacted&gt;"_s));
    EXPECT_FALSE(live.bodyHTML->contains(vercelToken));
    // For a deployment, 404 gets its own sentence, as an old alert often outlives the deployment
    // it points to.
    EXPECT_EQ(vercelProblem([&] { p->detail({{u"ID"_s, u"gone"_s}}, VercelKindIDs::deployments(), std::nullopt); }),
              u"This deployment no longer exists on Vercel (deleted or removed by the project's retention policy)."_s);
    // An ID with slashes and dots would change the request path, so it is refused as not naming an
    // item.
    EXPECT_EQ(vercelProblem([&] { p->detail({{u"ID"_s, u"../x"_s}}, VercelKindIDs::deployments(), std::nullopt); }),
              u"This alert's row does not say which Vercel item it is."_s);

    // The saved row still says unverified, but the live replies show the domain verified and
    // configured, so the detail reports it as fixed. The facts come from those replies, and the
    // old TXT advice is no longer shown.
    const ItemDetail fixed = p->detail({{u"DOMAIN"_s, u"a.test"_s}, {u"PROJECT"_s, u"web"_s}, {u"PROBLEM"_s, u"unverified"_s},
                                        {u"DETAIL"_s, u"TXT v=1"_s}},
                                       VercelKindIDs::domains(), std::nullopt);
    EXPECT_EQ(fixed.state, u"Fixed"_s);
    EXPECT_EQ(fixed.tone, ItemDetail::Tone::success);
    EXPECT_EQ(fixed.facts, (QList<ItemDetailFact>{{u"Configured by"_s, u"CNAME record"_s}, {u"Verified"_s, u"yes"_s}}));
    EXPECT_FALSE(fixed.bodyHTML);
}
