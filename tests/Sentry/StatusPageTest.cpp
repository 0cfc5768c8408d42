// Public status pages: the listed services and page addresses, the words of
// statuses, the queries and rows of the three kinds, the one request a check
// makes to a page's host on loopback, and items with their live details.

#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/StatusPage/StatusPageItems.h"
#include "Services/StatusPage/StatusPageProvider.h"
#include "Services/StatusPage/StatusPageQueryForms.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;

namespace {

// Runs the action and returns the message of the QuenlarkError it throws, or "accepted" when it
// throws nothing. Comparing with EXPECT_NE against "accepted" therefore checks only that the input
// is refused, not how the refusal is worded. Other exception types pass through and fail the test.
QString statusPageProblem(const std::function<void()> &action)
{
    try {
        action();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"accepted"_s;
}

TEST(StatusPageService, ListsFortyNineServicesByIdWithTheirOwnHosts)
{
    const auto &catalog = StatusPageService::catalog();
    ASSERT_EQ(catalog.size(), 49);
    QSet<QString> hosts;
    // The strict comparison checks two things at once: the ids are in ascending order, and no id
    // occurs twice. A new service has to be inserted at its sorted place, and the counts of 49
    // here and in the provider tests have to follow.
    for (qsizetype i = 0; i < catalog.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(catalog[i - 1].id, catalog[i].id);
        }
        // Typed hosts are matched without regard to case, so the catalog keeps its own in lower
        // case. They are bare hosts, with no path.
        EXPECT_EQ(catalog[i].host, catalog[i].host.toLower());
        EXPECT_FALSE(catalog[i].host.contains(u'/'));
        hosts.insert(catalog[i].host);
    }
    // As many distinct hosts as entries means that a host leads back to exactly one service.
    EXPECT_EQ(hosts.size(), 49);
    EXPECT_EQ(catalog.first().id, u"1password"_s);
    EXPECT_EQ(catalog.last().id, u"zoom"_s);
    EXPECT_EQ(StatusPageService::named(u"NPM"_s)->name, u"npm"_s);
    // named() ignores case but does not trim. StatusPageAddress::from accepts padding around an
    // id, as the next test shows.
    EXPECT_FALSE(StatusPageService::named(u" npm"_s));
}

TEST(StatusPageAddress, ReadsListedIdsAndAddressesAndRefusesTheRest)
{
    // Spaces and tabs around an id are dropped and its case is ignored before the catalog is
    // searched.
    const auto github = StatusPageAddress::from(u" \tGitHub "_s);
    EXPECT_EQ(github.base, QUrl(u"https://www.githubstatus.com"_s));
    EXPECT_EQ(github.service->id, u"github"_s);
    // Typing a listed service's own host gives the same service as typing its id; the case and the
    // final slash make no difference.
    EXPECT_EQ(StatusPageAddress::from(u"WWW.GitHubStatus.com/"_s).service->id, u"github"_s);
    // A page may live below a path. The path stays part of the base, without its final slash, and
    // api() appends /api/v2/ and the file name to it.
    const auto team = StatusPageAddress::from(u"status.example.org/team/"_s);
    EXPECT_EQ(team.baseText(), u"https://status.example.org/team"_s);
    EXPECT_FALSE(team.service);
    EXPECT_EQ(team.api(u"summary"_s).toEncoded(), "https://status.example.org/team/api/v2/summary.json");
    // The host is listed, but with a path it is another page, so it must not take the service's
    // name.
    EXPECT_FALSE(StatusPageAddress::from(u"www.githubstatus.com/x"_s).service);
    // Plain http is accepted for localhost, where these tests run their servers; the same scheme
    // on a public host is refused below.
    EXPECT_EQ(StatusPageAddress::from(u"http://localhost:8080"_s).baseText(), u"http://localhost:8080"_s);
    EXPECT_EQ(statusPageProblem([] { StatusPageAddress::from(u"git hub"_s); }),
              u"page:git hub is not a listed service or an address: write a host like status.example.com, or pick "
              u"one of the listed services."_s);
    // Without a scheme, a single word with no dot counts as an id, and localhost is not a listed
    // one.
    EXPECT_EQ(statusPageProblem([] { StatusPageAddress::from(u"localhost"_s); }),
              u"page:localhost is not a listed service or an address: write a host like status.example.com, or pick "
              u"one of the listed services."_s);
    EXPECT_EQ(statusPageProblem([] { StatusPageAddress::from(u"www.githubstatus.com/?x=1"_s); }),
              u"Give the status page's own address, like status.example.com, without ? or #."_s);
    EXPECT_NE(statusPageProblem([] { StatusPageAddress::from(u"http://status.example.org"_s); }), u"accepted"_s);
    // A user name and password in the address are refused even over https.
    EXPECT_NE(statusPageProblem([] { StatusPageAddress::from(u"https://user:pw@status.example.org"_s); }),
              u"accepted"_s);
}

TEST(StatusPageWords, WordsTonesAndRanks)
{
    using W = StatusPageWords::Word;
    // A missing status is Unknown and neutral, so the absence of data never looks like good news.
    EXPECT_EQ(StatusPageWords::component(std::nullopt), (W{u"Unknown"_s, Tone::neutral}));
    EXPECT_EQ(StatusPageWords::component(u"operational"_s), (W{u"Operational"_s, Tone::success}));
    // The tone depends on the exact spelling: operational is a success, but Operational is an
    // unknown word and stays neutral, though both read the same.
    EXPECT_EQ(StatusPageWords::component(u"Operational"_s), (W{u"Operational"_s, Tone::neutral}));
    // An unknown status is still made readable: hyphens and underscores become spaces and the
    // first letter is capitalized. partial-outage becomes "Partial outage" with the neutral tone.
    EXPECT_EQ(StatusPageWords::component(u"partial-outage"_s), (W{u"Partial outage"_s, Tone::neutral}));
    EXPECT_EQ(StatusPageWords::component(u"major_outage"_s), (W{u"Major outage"_s, Tone::failed}));
    EXPECT_EQ(StatusPageWords::component(u"under_maintenance"_s), (W{u"Under maintenance"_s, Tone::progress}));
    // An empty status is not a missing one: it gives an empty word, not Unknown.
    EXPECT_EQ(StatusPageWords::component(QString()), (W{QString(), Tone::neutral}));
    // An incident without a status counts as open, whereas a component without one is Unknown.
    EXPECT_EQ(StatusPageWords::incident(std::nullopt), (W{u"Open"_s, Tone::open}));
    EXPECT_EQ(StatusPageWords::incident(u"in_progress"_s), (W{u"In progress"_s, Tone::progress}));
    EXPECT_EQ(StatusPageWords::incident(u"postmortem"_s), (W{u"Postmortem"_s, Tone::success}));
    EXPECT_EQ(StatusPageWords::incident(u"investigating"_s), (W{u"Investigating"_s, Tone::failed}));
    EXPECT_EQ(StatusPageWords::incident(u"identified"_s), (W{u"Identified"_s, Tone::warning}));
    EXPECT_EQ(StatusPageWords::indicator(std::nullopt), (W{u"Unknown"_s, Tone::neutral}));
    // The indicator none means that nothing is wrong, so it is worded as Operational.
    EXPECT_EQ(StatusPageWords::indicator(u"none"_s), (W{u"Operational"_s, Tone::success}));
    EXPECT_EQ(StatusPageWords::indicator(u"critical"_s), (W{u"Critical"_s, Tone::failed}));
    EXPECT_EQ(StatusPageWords::indicator(u"maintenance"_s), (W{u"Maintenance"_s, Tone::progress}));
    // The word is shown in the case it came in. Both none and an empty text give no impact at all,
    // so there is nothing to display.
    EXPECT_EQ(StatusPageWords::impact(u"MAJOR"_s), u"MAJOR impact"_s);
    EXPECT_FALSE(StatusPageWords::impact(u"none"_s));
    EXPECT_FALSE(StatusPageWords::impact(QString()));
    // Ranks are what the impact and level words of a query compare. Unlike the tones they ignore
    // case, so MAJOR is 2, one below critical.
    EXPECT_EQ(StatusPageWords::rank(u"MAJOR"_s), 2);
    EXPECT_EQ(StatusPageWords::rank(u"critical"_s), 3);
    EXPECT_EQ(StatusPageWords::rank(u"none"_s), 0);
    // Maintenance ranks with none at 0, as does a missing value, so it stays below a major or
    // critical threshold.
    EXPECT_EQ(StatusPageWords::rank(u"maintenance"_s), 0);
    EXPECT_EQ(StatusPageWords::rank(std::nullopt), 0);
}

TEST(StatusPageQuery, ReadsEachKindsWordsBeforeAnyRequest)
{
    // Words are separated by spaces or line breaks, a blank line is skipped, and case is folded:
    // MAJOR is stored as major and -UPDATES turns updates off.
    const StatusPageQuery incidents(u"statuspage.incidents"_s, u"page:github\nimpact:MAJOR\n\n-UPDATES"_s);
    EXPECT_EQ(incidents.level, u"major"_s);
    EXPECT_FALSE(incidents.updates);
    // The component word may be repeated; the ids are collected in the order they are written.
    const StatusPageQuery components(u"statuspage.components"_s, u"page:github component:a component:db-2.x_y"_s);
    EXPECT_EQ(components.components, (QStringList{u"a"_s, u"db-2.x_y"_s}));
    // Building the query is the whole action: the constructor throws on bad text, so no provider
    // or host is needed here.
    const auto problem = [](const QString &kind, const QString &text) {
        return statusPageProblem([&] { StatusPageQuery(kind, text); });
    };
    // The message quotes the folded value, severe, not the typed Severe.
    EXPECT_EQ(problem(u"statuspage.incidents"_s, u"page:github impact:Severe"_s),
              u"impact:severe is not one of minor, major or critical."_s);
    // The page is missing here too, but the bad impact is reported first. Only when the other
    // words are good does the missing page come up, as in the next check.
    EXPECT_EQ(problem(u"statuspage.incidents"_s, u"impact:severe"_s),
              u"impact:severe is not one of minor, major or critical."_s);
    EXPECT_EQ(problem(u"statuspage.incidents"_s, u"impact:major"_s),
              u"Say which status page: page:github, or page:status.example.com."_s);
    // Dots are allowed inside an id, as in db-2.x_y above, but .. is refused.
    EXPECT_EQ(problem(u"statuspage.components"_s, u"page:github component:.."_s),
              u"component:.. is not a component id: pick the components from the list."_s);
    // Only ASCII letters count, so an accented one is refused.
    EXPECT_EQ(problem(u"statuspage.components"_s, u"page:github component:caf\u00E9"_s),
              u"component:caf\u00E9 is not a component id: pick the components from the list."_s);
    EXPECT_EQ(problem(u"statuspage.other"_s, u"page:github"_s),
              u"statuspage.other is not a monitor type this version runs."_s);
    // Each kind has its own words: -updates does not fit components, and component does not fit
    // status. The page may be given only once.
    EXPECT_NE(problem(u"statuspage.components"_s, u"page:github -updates"_s), u"accepted"_s);
    EXPECT_NE(problem(u"statuspage.status"_s, u"page:github component:x"_s), u"accepted"_s);
    EXPECT_NE(problem(u"statuspage.status"_s, u"page:github page:openai"_s), u"accepted"_s);
}

StatusPageSummary statusPageSummary()
{
    // Both dereferences rely on the fixture being present and valid JSON. The provider tests serve
    // the same file over loopback, so rows and requests are checked against the same data.
    const QByteArray body = TestSupport::readFixture(u"statuspage/summary.json"_s);
    return Wire::decode<StatusPageSummary>(JsonReader(*JSONValue::parse(body)));
}

TEST(StatusPageRows, BuildsEachKindsRowsFromTheSummary)
{
    const StatusPageSummary summary = statusPageSummary();
    const ResultSet all = StatusPageRows::incidents(summary, StatusPageQuery(u"statuspage.incidents"_s, u"page:github"_s));
    ASSERT_EQ(all.rows.size(), 3);
    // The columns are page name, page address, id, name, status, impact, update id, update text,
    // updated, created, components and link. Times are seconds since 1970 as text: 1715341200 is
    // 11:40 UTC on 10 May 2024 and 1715338500 is 10:55 on that day.
    EXPECT_EQ(all.rows[0],
              (ResultRow{u"GitHub"_s, u"https://www.githubstatus.com"_s, u"inc1"_s, u"Disruption with Git"_s,
                         u"identified"_s, u"major"_s, u"u3"_s, u"The cause is known & fixed soon."_s, u"1715341200"_s,
                         u"1715338500"_s, u"Git Operations"_s, u"https://stspg.io/abc"_s}));
    // An incident without components gives an empty text here, not a missing value.
    EXPECT_EQ(all.rows[1][10], QString());
    // This link is built from the page address, /incidents/ and the incident's id, where the first
    // row carries a short link.
    EXPECT_EQ(all.rows[1][11], u"https://www.githubstatus.com/incidents/inc2"_s);
    EXPECT_EQ(all.rows[1][8], u"1715333400"_s); // no update: the incident's own updated_at
    // impact sets a minimum, so major would let critical through as well; one of the three
    // incidents reaches it.
    const ResultSet major =
        StatusPageRows::incidents(summary, StatusPageQuery(u"statuspage.incidents"_s, u"page:github impact:major -updates"_s));
    ASSERT_EQ(major.rows.size(), 1);
    // With -updates the update id is missing from the row while the text of the update stays. The
    // provider describes this setting as "new ones only".
    EXPECT_EQ(major.rows[0][6], std::nullopt);
    EXPECT_EQ(major.rows[0][7], u"The cause is known & fixed soon."_s);

    const ResultSet components =
        StatusPageRows::components(summary, StatusPageQuery(u"statuspage.components"_s, u"page:github"_s));
    QStringList names;
    // The dereference needs a name in each row, since a column can be missing.
    for (const ResultRow &row : components.rows)
        names.append(*row[3]);
    EXPECT_EQ(names, (QStringList{u"Git Operations"_s, u"Actions"_s, u"Codespaces"_s}));
    // Column 4 holds the name of the group a component belongs to, and column 8 falls back to the
    // page's own address.
    EXPECT_EQ(components.rows[0][4], u"Core"_s);
    EXPECT_EQ(components.rows[0][8], u"https://www.githubstatus.com"_s);
    EXPECT_EQ(StatusPageRows::components(
                  summary, StatusPageQuery(u"statuspage.components"_s, u"page:github -maintenance component:grp1 component:c3"_s))
                  .rows.size(),
              1); // the first group named grp1 (the second is operational), never Actions under maintenance

    const ResultSet status = StatusPageRows::status(summary, StatusPageQuery(u"statuspage.status"_s, u"page:github"_s));
    ASSERT_EQ(status.rows.size(), 1);
    // The whole page becomes one row. Component names are joined with commas and incident names
    // with semicolons, and the maintenance window is listed among the incidents.
    EXPECT_EQ(status.rows[0], (ResultRow{u"GitHub"_s, u"https://www.githubstatus.com"_s, u"major"_s,
                                         u"Partial System Outage"_s, u"Git Operations, Actions, Codespaces"_s,
                                         u"Disruption with Git; Slow Actions; Maintenance window"_s,
                                         u"https://www.githubstatus.com"_s}));
    // The page's indicator is major, rank 2, which is below critical at 3, so there is no row at
    // all instead of a row with a lower level.
    EXPECT_TRUE(
        StatusPageRows::status(summary, StatusPageQuery(u"statuspage.status"_s, u"page:github level:critical"_s)).rows.isEmpty());
}

// Puts a loopback server in the place of two status page hosts, one listed and one not, and gives
// each test its own connector store. store takes its path from home, so home must stay declared
// above it.
class StatusPageProviderTest : public ::testing::Test {
protected:
    StatusPageProviderTest() : page(QStringList{u"www.githubstatus.com"_s, u"status.example.org"_s}) {}

    void serve(const std::string &path, std::string body, int status = 200, httplib::Headers headers = {})
    {
        // The handler runs later, when a request arrives, so it captures by value: references to
        // body and headers would dangle once serve() has returned.
        page.routes().Get(path, [=](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            // Every answer is labelled as JSON, even the HTML one, so a refusal there must come
            // from the content and not from its type.
            res.set_content(body, "application/json");
        });
    }
    // A new provider each time, over the one store: a connector added through one instance is
    // found by the next.
    std::shared_ptr<StatusPageProvider> provider()
    {
        return std::make_shared<StatusPageProvider>(store, page.fetcher());
    }
    // Names no connection, so the provider falls back on the saved connector.
    WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    // Needed before a run even though status pages have no sign-in: without a saved connector,
    // run() refuses.
    void addConnector() { provider()->add({{u"name"_s, u"status"_s}}); }

    WebTest::HostedServiceFixture page;
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
};

TEST_F(StatusPageProviderTest, AConnectorIsANameAndItsTestSendsNothing)
{
    // No path is served. The request count of 0 at the end shows that testing, adding and the
    // refused run stay off the network.
    page.start();
    const auto p = provider();
    EXPECT_EQ(p->test({{u"name"_s, u"status"_s}}).summary,
              (QStringList{u"Public status pages: nothing to sign in to"_s,
                           u"49 services listed, or any Statuspage page"_s}));
    // test() and add() apply the same rule for names, so a name that passes the test can also be
    // saved.
    EXPECT_EQ(statusPageProblem([&] { p->test({{u"name"_s, u"1abc"_s}}); }),
              u"The connector name uses letters, digits, _ and -, and starts with a letter."_s);
    // A name ending in a line feed is refused, never saved.
    EXPECT_EQ(statusPageProblem([&] { p->add({{u"name"_s, u"status\n"_s}}); }),
              u"The connector name uses letters, digits, _ and -, and starts with a letter."_s);
    EXPECT_TRUE(store.connectors(u"statuspage"_s).isEmpty());
    // The query is good, so what is refused is the missing connector.
    EXPECT_EQ(statusPageProblem([&] { p->run(monitor(u"statuspage.status"_s, u"page:github"_s), QString()); }),
              u"No Status pages connector yet. Add one in Settings \u203A Connectors."_s);
    // Spaces around the name are trimmed, unlike the line feed above. The form's token is dropped:
    // the settings stay empty.
    p->add({{u"name"_s, u" status "_s}, {u"token"_s, u"ignored"_s}});
    const auto saved = store.connector(u"statuspage"_s, u"status"_s);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->settings.isEmpty());
    EXPECT_EQ(p->connectors().front().detail, u"Public status pages"_s);
    EXPECT_EQ(page.server().requestCount(), 0u);
}

TEST_F(StatusPageProviderTest, ACheckIsExactlyOneRequestAndRemembersTheNames)
{
    const std::string summary = TestSupport::readFixture(u"statuspage/summary.json"_s).toStdString();
    serve("/api/v2/summary.json", summary);
    page.start();
    addConnector();
    const auto p = provider();
    // Flattens the facts of a monitor to "label: value". The provider p is the same throughout the
    // test, before and after its run.
    const auto facts = [&](const QString &kind, const QString &body) {
        QStringList out;
        for (const ItemDetailFact &fact : p->context(monitor(kind, body)))
            out.append(fact.label + u": "_s + fact.value);
        return out;
    };
    // GitHub's name is known before any request has been made, because the page is a listed
    // service.
    EXPECT_EQ(facts(u"statuspage.incidents"_s, u"page:github impact:critical -updates"_s),
              (QStringList{u"Page: GitHub"_s, u"Watching: Critical impact and up, new ones only"_s}));
    const QueryAnswer answer = p->run(monitor(u"statuspage.components"_s, u"page:github"_s), u"quenlark:x"_s);
    EXPECT_EQ(answer.result.rows.size(), 3);
    EXPECT_TRUE(answer.isComplete);
    // Counts the description above along with the run, so describing a monitor must not send
    // anything. The assertion also guards front() on the next line.
    ASSERT_EQ(page.server().requests().size(), 1u);
    const auto request = page.server().requests().front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/api/v2/summary.json");
    EXPECT_EQ(request.header("Accept"), "application/json");
    // Pages are public, so the request carries no credentials.
    EXPECT_FALSE(request.has("Authorization"));
    // After the run, c1 is shown by the name that the summary gave it. The page has no zz, so that
    // id is shown as it is.
    EXPECT_EQ(facts(u"statuspage.components"_s, u"page:github -maintenance component:c1 component:zz"_s),
              (QStringList{u"Page: GitHub"_s, u"Watching: Git Operations, zz, maintenance left out"_s}));
    // A page outside the catalog is described by its host and path.
    EXPECT_EQ(facts(u"statuspage.status"_s, u"page:status.example.org/team level:major"_s),
              (QStringList{u"Page: status.example.org/team"_s, u"Watching: Major and worse"_s}));
    // A query that cannot be read is shown as it was typed, with the line break turned into a
    // space. An empty one gives no facts.
    EXPECT_EQ(facts(u"statuspage.incidents"_s, u"impact:major\npage:"_s), QStringList{u"Query: impact:major page:"_s});
    EXPECT_TRUE(facts(u"statuspage.incidents"_s, QString()).isEmpty());

    EXPECT_EQ(p->choices(ChoiceList(u"pages"_s, u"x"_s, {}), std::nullopt).size(), 49);
    // A form whose page is still blank gets an empty list, not an error.
    EXPECT_TRUE(p->choices(ChoiceList(u"components"_s, QString(), {{u"page"_s, u"  "_s}}), std::nullopt).isEmpty());
    const QList<Choice> components = p->choices(ChoiceList(u"components"_s, QString(), {{u"page"_s, u"github"_s}}), std::nullopt);
    // Five choices against the three rows of the run: some entries can be picked without being
    // rows of their own.
    ASSERT_EQ(components.size(), 5);
    EXPECT_EQ(components[0], (Choice{u"c1"_s, u"Git Operations"_s, u"Core"_s}));
    EXPECT_EQ(statusPageProblem([&] { p->choices(ChoiceList(u"incidents"_s, QString(), {}), std::nullopt); }),
              u"Status pages have no list named incidents."_s);
}

TEST_F(StatusPageProviderTest, EveryFailedAnswerHasItsSentence)
{
    const std::string html = "<html><body>Status</body></html>";
    // One scripted answer: the path it is served at and what comes back.
    struct Case {
        std::string path;
        int status;
        std::string body;
        httplib::Headers headers;
    };
    // The position ties three lists together: a case, its sentence in expected, and its letter in
    // letters. A new case needs an entry in each of them at the same place. The last four arrive
    // with status 200 and must fail on their content: HTML, ten bytes more than the limit of 5 *
    // 1024 * 1024 = 5242880, JSON without a page, and a group that is a text.
    const std::vector<Case> cases{
        {"/team/a/api/v2/summary.json", 301, "", {{"Location", "https://evil.example/"}}},
        {"/team/b/api/v2/summary.json", 401, "", {}},
        {"/team/c/api/v2/summary.json", 403, "", {}},
        {"/team/d/api/v2/summary.json", 404, "", {}},
        {"/team/e/api/v2/summary.json", 410, "", {}},
        {"/team/f/api/v2/summary.json", 429, "", {{"Retry-After", "60"}}},
        {"/team/g/api/v2/summary.json", 500, "", {}},
        {"/team/h/api/v2/summary.json", 200, html, {}},
        {"/team/i/api/v2/summary.json", 200, std::string(5 * 1024 * 1024 + 10, ' '), {}},
        {"/team/j/api/v2/summary.json", 200, R"({"components":[]})", {}},
        {"/team/k/api/v2/summary.json", 200, R"({"page":{"name":"X"},"components":[{"id":"a","name":"A","group":"yes"}]})", {}},
    };
    for (const Case &c : cases)
        serve(c.path, c.body, c.status, c.headers);
    page.start();
    addConnector();
    const auto p = provider();
    // Status 404 and 410 share one sentence. The rate limit passes on the 60 from Retry-After.
    // Failures of the transfer name the full path of the summary, while the "not a Statuspage"
    // sentences name only the page.
    const std::vector<QString> expected{
        WebError::moved(u"status.example.org/team/a/api/v2/summary.json"_s, u"https://evil.example/"_s).message(),
        WebError::refused(u"status.example.org/team/b/api/v2/summary.json"_s).message(),
        WebError::forbidden(u"status.example.org/team/c/api/v2/summary.json"_s).message(),
        WebError::notFound(u"status.example.org/team/d/api/v2/summary.json"_s).message(),
        WebError::notFound(u"status.example.org/team/e/api/v2/summary.json"_s).message(),
        HTTPFetchError::rateLimited(u"60"_s).message(),
        WebError::status(u"status.example.org/team/g/api/v2/summary.json"_s, 500).message(),
        u"status.example.org/team/h: this is not a Statuspage status page (its summary.json is not Statuspage JSON)."_s,
        WebError::tooLarge(u"status.example.org/team/i/api/v2/summary.json"_s, 5 * 1024 * 1024).message(),
        u"status.example.org/team/j: this is not a Statuspage status page (its summary.json is not Statuspage JSON)."_s,
        u"status.example.org/team/k: this is not a Statuspage status page (its summary.json is not Statuspage JSON)."_s,
    };
    const std::string letters = "abcdefghijk";
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        // The letter picks the path: index 0 asks for team/a, which redirects, and index 10 for
        // team/k.
        const QString body = u"page:status.example.org/team/"_s + QChar(char16_t(letters[i]));
        EXPECT_EQ(statusPageProblem([&] { p->run(monitor(u"statuspage.status"_s, body), QString()); }), expected[i]);
    }
    // Eleven cases and eleven requests, so a failed answer is not tried again either.
    EXPECT_EQ(page.server().requests().size(), cases.size()); // one request each, no redirect followed
}

TEST_F(StatusPageProviderTest, ItemsFromRowsAndTheirLiveDetails)
{
    const std::string summary = TestSupport::readFixture(u"statuspage/summary.json"_s).toStdString();
    // An incident's details are read from incidents.json, the other two kinds from the summary, so
    // both are served.
    serve("/api/v2/summary.json", summary);
    // The updates are out of order and u0 has no time, which puts the sorting to the test. The
    // short link has a scheme that must not become the item's link.
    serve("/api/v2/incidents.json",
          R"({"incidents":[{"id":"inc1","name":"Disruption with Git","status":"resolved","impact":"major",
              "started_at":"2024-05-10T10:00:00Z","resolved_at":"2024-05-10T11:30:00Z","shortlink":"javascript:x",
              "incident_updates":[{"id":"u1","status":"investigating","body":"Looking","created_at":"2024-05-10T10:00:00Z"},
                                  {"id":"u0","status":"resolved","body":"Gone"},
                                  {"id":"u2","status":"resolved","body":"Fixed <now>","created_at":"2024-05-10T12:00:00Z"}]}]})");
    page.start();
    addConnector();
    const auto p = provider();
    // A row as an alert saved it, with flaws on purpose: UPDATED is not a number and IMPACT is not
    // a known word.
    const SavedFieldValues incidentRow{{u"PAGE_URL"_s, u"https://www.githubstatus.com"_s}, {u"ID"_s, u"inc1"_s},
                                       {u"NAME"_s, u"Disruption"_s}, {u"IMPACT"_s, u"major_x-y"_s},
                                       {u"COMPONENTS"_s, u"Git, API"_s}, {u"UPDATED"_s, u"bad"_s},
                                       {u"CREATED"_s, u"1715338500"_s}, {u"URL"_s, u"https://stspg.io/abc"_s}};
    // item() works from the saved fields alone. There is no status among them, so the state reads
    // Open.
    const ItemDetail row = *p->item(incidentRow, u"statuspage.incidents"_s);
    EXPECT_EQ(row.reference, u"Status page"_s);
    EXPECT_EQ(row.state, u"Open"_s);
    EXPECT_EQ(row.facts, (QList<ItemDetailFact>{{u"Impact"_s, u"Major x y"_s}, {u"Components"_s, u"Git, API"_s}}));
    // UPDATED cannot be read, so the date falls back to CREATED: 1715338500 is 10:55 UTC.
    EXPECT_EQ(row.date, QDateTime::fromSecsSinceEpoch(1715338500, QTimeZone::utc()));

    // detail() asks the page again, and what it says now replaces the saved title and state.
    const ItemDetail live = p->detail(incidentRow, u"statuspage.incidents"_s, std::nullopt);
    EXPECT_TRUE(live.isLive);
    EXPECT_EQ(live.title, u"Disruption with Git"_s);
    EXPECT_EQ(live.state, u"Resolved"_s);
    // From started_at at 10:00 to resolved_at at 11:30 is 1h 30m.
    EXPECT_EQ(live.facts.last(), (ItemDetailFact{u"Lasted"_s, u"1h 30m"_s}));
    ASSERT_EQ(live.comments.size(), 3);
    // The newest update comes first, u2 at 12:00 before u1 at 10:00; the undated u0 goes last.
    EXPECT_EQ(live.comments[0].id, u"u2"_s);
    // The body is escaped before it is wrapped in a paragraph, so markup from the page shows up as
    // text.
    EXPECT_EQ(live.comments[0].html, u"<p>Fixed &lt;now&gt;</p>"_s);
    EXPECT_EQ(live.comments[2].id, u"u0"_s);
    EXPECT_EQ(live.commentsTitle, u"Updates"_s);
    // The live link is not a web address, so the link saved in the row stays.
    EXPECT_EQ(live.url, QUrl(u"https://stspg.io/abc"_s));

    SavedFieldValues gone = incidentRow;
    // An incident the page no longer lists is no error: the saved item is kept and a last fact
    // says so.
    gone[u"ID"_s] = u"old"_s;
    EXPECT_EQ(p->detail(gone, u"statuspage.incidents"_s, std::nullopt).facts.last(),
              (ItemDetailFact{u"Now"_s, u"not among the page's recent incidents"_s}));

    const SavedFieldValues statusRow{{u"PAGE_URL"_s, u"https://www.githubstatus.com"_s}, {u"INDICATOR"_s, u"minor"_s}};
    // The row has no description, so the title is made from the indicator.
    EXPECT_EQ(p->item(statusRow, u"statuspage.status"_s)->title, u"Minor"_s);
    const ItemDetail status = p->detail(statusRow, u"statuspage.status"_s, std::nullopt);
    EXPECT_EQ(status.title, u"Partial System Outage"_s);
    // Unlike the saved row, the live details give each component together with its current status.
    EXPECT_EQ(status.facts.first().value, u"Git Operations (Partial outage), Actions (Under maintenance), "
                                          u"Codespaces (Operational)"_s);

    const SavedFieldValues componentRow{{u"PAGE_URL"_s, u"https://www.githubstatus.com"_s}, {u"ID"_s, u"c1"_s},
                                        {u"NAME"_s, u"Git"_s}, {u"GROUP"_s, u"Core"_s}};
    const ItemDetail component = p->detail(componentRow, u"statuspage.components"_s, std::nullopt);
    QStringList labels;
    for (const auto &fact : component.facts)
        labels.append(fact.label);
    EXPECT_EQ(labels, (QStringList{u"Status now"_s, u"Group"_s, u"Since"_s, u"Incidents"_s, u"Page"_s}));

    // The first pair has no page address, the second a complete row with an unknown kind; both end
    // in the same sentence. The lambda names fields and kind in its capture because structured
    // bindings cannot be captured by the default & in C++17.
    for (const auto &[fields, kind] : std::vector<std::pair<SavedFieldValues, QString>>{
             {{{u"NAME"_s, u"x"_s}}, u"statuspage.incidents"_s}, {incidentRow, u"statuspage.other"_s}})
        EXPECT_EQ(statusPageProblem([&, &fields = fields, &kind = kind] { p->detail(fields, kind, std::nullopt); }),
                  u"This alert's row does not say which status page it is about."_s);
}

TEST(StatusPageQueryForms, ReadAndWriteTheCheckersWords)
{
    StatusPageIncidentsForm incidents{u"github"_s, u"major"_s, false};
    EXPECT_EQ(incidents.query(), u"page:github impact:major -updates"_s);
    // Writing a form and reading it back must give the same form, or opening a monitor for editing
    // would change it.
    EXPECT_EQ(StatusPageIncidentsForm::fromQuery(incidents.query()), incidents);
    EXPECT_EQ(StatusPageIncidentsForm::fromQuery(u"page:github\nimpact:MAJOR -UPDATES"_s), incidents);
    // Text that the form cannot represent gives no form at all, so nothing is dropped silently.
    EXPECT_FALSE(StatusPageIncidentsForm::fromQuery(u"impact:severe"_s));
    // An untouched form writes an empty query, and an empty query reads back as that form.
    EXPECT_EQ(StatusPageIncidentsForm().query(), QString());
    EXPECT_EQ(StatusPageIncidentsForm::fromQuery(QString()), StatusPageIncidentsForm());
    // The space inside the page is removed, since it would split the word in two, and the blank
    // component is skipped. The final false becomes -maintenance.
    StatusPageComponentsForm components{u"git hub"_s, {u"abc"_s, u" "_s, u"def"_s}, false};
    EXPECT_EQ(components.query(), u"page:github component:abc component:def -maintenance"_s);
    EXPECT_FALSE(StatusPageComponentsForm::fromQuery(u"page:a page:b"_s));
    EXPECT_FALSE(StatusPageStatusForm::fromQuery(u"page:github -updates"_s));
    // A form may be read without a page, although StatusPageQuery demands one; the page stays
    // empty and the level is lower-cased.
    EXPECT_EQ(StatusPageStatusForm::fromQuery(u"level:Critical"_s), (StatusPageStatusForm{QString(), u"critical"_s}));
}

} // namespace
