// The "github" connector end to end against GitHub's host on loopback:
// validating and naming connectors, the sign-in test and its repository
// reach, running each kind, the facts beside a monitor, the shared
// repository listing behind the pickers, and items of alert rows.

#include "GitHubFixture.h"
#include "Connectors/WatchDefinition.h"
#include "Services/GitHub/GitHubProvider.h"
#include "Services/GitHub/GitHubRepositories.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace GitHubProviderTests {

using namespace Qt::StringLiterals;
using GitHubTest::Fixture;

namespace {

// Each test works on a connector store in a temporary folder, a repository cache and a loopback
// server, which every provider built by the helper shares. A connector saved through one provider
// is therefore seen by the next, and a listing fetched by one can serve another. A test first
// registers its routes and starts the server, then saves a connector where one is needed and puts
// its questions to the provider. The counter of repository requests shows whether an answer came
// from the cache or the network.
class GitHubProviderTest : public ::testing::Test {
protected:
    // Serves the sign-in answer with its scope and expiry headers, and a repository listing of the
    // given number of pages. Each page repeats the same two repositories, so three pages give six
    // entries.
    void startWithRepositories(int pages = 1)
    {
        github.serve("/user", u"user.json"_s, 200, {{"x-oauth-scopes", "repo, gist"},
                                                      {"github-authentication-token-expiration", "2024-06-01 00:00:00 UTC"}});
        github.service.routes().Get("/user/repos", [this, pages](const httplib::Request &req, httplib::Response &res) {
            // Counted in the handler, on a thread of the server, while the test reads it from its
            // own, hence the atomic.
            ++listings;
            const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
            // The last page has no next link, which ends the series. The others also carry a
            // "last" link to page 99, so a reader must pick its link by rel and not by position or
            // number.
            if (page < pages)
                res.set_header("Link", "<https://api.github.com/user/repos?per_page=100&page=" + std::to_string(page + 1)
                                           + ">; rel=\"next\", <https://api.github.com/user/repos?page=99>; rel=\"last\"");
            res.set_content(R"([{"full_name":"acme/api","private":true,"permissions":{"admin":true,"pull":true}},)"
                            R"({"full_name":"acme/web","private":false}])",
                            "application/json");
        });
        github.start();
    }

    std::shared_ptr<GitHubProvider> provider()
    {
        // The clock is passed in as a function, so time windows are counted from the fixed test
        // time.
        return std::make_shared<GitHubProvider>(store, github.fetcher(), cache, [] { return GitHubTest::now(); });
    }

    // The empty host is stored as github.com. Adding a connector requests no repository listing,
    // so tests can call this without disturbing the counter.
    void saveConnector(const QString &name = u"work"_s)
    {
        provider()->add({{u"name"_s, name}, {u"host"_s, QString()}, {u"token"_s, GitHubTest::token}});
    }

    // Leaves the connection unset, and the run then uses the one saved connector. A test that
    // wants a particular connector sets the name itself.
    WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }

    // Declared before the store, because members are built in this order and the store's path is
    // taken from the folder.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    std::shared_ptr<GitHubRepositoryCache> cache = std::make_shared<GitHubRepositoryCache>();
    Fixture github;
    std::atomic<int> listings{0};
};

TEST_F(GitHubProviderTest, ValidatesAndNamesConnectors)
{
    const auto p = provider();
    // The scheme is recognised in any case, and the host problem is reported although the token is
    // blank as well.
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"x"_s}, {u"host"_s, u"HTTP://git.acme.corp"_s}, {u"token"_s, QString()}}),
              u"Use https: the token is only ever sent over an encrypted connection."_s);
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"x"_s}, {u"token"_s, u" "_s}}), u"Paste the personal access token."_s);
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"x"_s}, {u"token"_s, u"a b"_s}}),
              u"The token cannot contain spaces or line breaks."_s);
    // Only the presence of a problem is checked here, not its wording: a line break in a name is
    // refused.
    EXPECT_TRUE(p->problemAdding({{u"name"_s, u"\nwork"_s}, {u"token"_s, u"t"_s}}));
    saveConnector();
    const StoredConnector saved = store.connectors(u"github"_s).front();
    // Comparing the whole map also proves that the token is not among the settings. The API
    // address is derived from the host and saved beside it.
    EXPECT_EQ(saved.settings, (QMap<QString, QString>{{u"host"_s, u"github.com"_s}, {u"api"_s, u"https://api.github.com"_s}}));
    EXPECT_EQ(p->connectors().front().detail, u"github.com"_s);
    EXPECT_EQ(p->connectors().front().problem, std::nullopt);

    struct Case {
        QString host;
        QString name;
    };
    // A blank or unusable host suggests "github". Otherwise general labels are passed over:
    // github.acme.corp gives ghe_acme and git.api.example gives ghe_example. With nothing better
    // left, git.api falls back to ghe_git. The port is dropped and a hyphen becomes an underscore,
    // so my-ghe.corp:8443 gives ghe_my_ghe.
    for (const Case &c : {Case{QString(), u"github"_s}, Case{u"github.com"_s, u"github"_s}, Case{u"bad host"_s, u"github"_s},
                          Case{u"github.acme.corp"_s, u"ghe_acme"_s}, Case{u"git.api.example"_s, u"ghe_example"_s},
                          Case{u"git.api"_s, u"ghe_git"_s}, Case{u"my-ghe.corp:8443"_s, u"ghe_my_ghe"_s}})
        EXPECT_EQ(p->suggestedName({{u"host"_s, c.host}}), c.name) << c.host.toStdString();
}

TEST_F(GitHubProviderTest, TestSignsInAndSharesTheTokensRepositoriesWithThePickers)
{
    startWithRepositories();
    const auto p = provider();
    // The values tested carry no connector name and nothing is saved yet, so the listing kept here
    // cannot be filed under a name. The connector saved below has the same host and token and
    // finds it again.
    const ConnectorIdentity identity = p->test({{u"host"_s, QString()}, {u"token"_s, GitHubTest::token}});
    // The expiry and scopes come from the headers of the /user answer. Without those headers the
    // summary stops after the login and the host.
    EXPECT_EQ(identity.summary, (QStringList{u"octocat"_s, u"github.com"_s, u"expires 2024-06-01 00:00:00 UTC"_s,
                                             u"scopes: repo, gist"_s}));
    ASSERT_TRUE(identity.reach);
    EXPECT_EQ(identity.reach->headline, u"This token can read 2 repositories."_s);
    // The admin role is named although pull is granted too, and a repository without permissions
    // shows only its visibility.
    EXPECT_EQ(identity.reach->items,
              (QList<Choice>{{u"acme/api"_s, u"acme/api"_s, u"Private \u00B7 admin role"_s},
                             {u"acme/web"_s, u"acme/web"_s, u"Public"_s}}));
    EXPECT_EQ(identity.reach->hint, std::nullopt); // a classic token
    EXPECT_EQ(listings, 1);

    saveConnector();
    EXPECT_EQ(p->choices(ChoiceList(u"repositories"_s, QString(), {}), std::nullopt).size(), 2);
    EXPECT_EQ(listings, 1); // the test's list serves the picker
    try {
        p->choices(ChoiceList(u"workflows"_s, QString(), {}), std::nullopt);
        FAIL();
    } catch (const GitHubError &error) {
        EXPECT_EQ(error.message(), u"GitHub has no list named workflows."_s);
    }
}

// Two threads ask one provider at the same time. Whether the second joins the running series or
// arrives after it, the server must see only one series.
TEST_F(GitHubProviderTest, TwoPickersShareOneListing)
{
    startWithRepositories(3);
    saveConnector();
    const auto p = provider();
    std::vector<std::thread> pickers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 2; ++i)
        pickers.emplace_back([&] {
            // Six is three pages of two, so a picker that got only part of the series would not be
            // counted.
            if (p->choices(ChoiceList(u"repositories"_s, QString(), {}), u"work"_s).size() == 6)
                ++answered;
        });
    // Both threads must finish before the counters are compared, and a std::thread destroyed while
    // still joinable would end the program.
    for (auto &t : pickers)
        t.join();
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(listings, 3); // one series of three pages for both
}

TEST(GitHubRepositoryList, SaysHowFarATokenReaches)
{
    GitHubRepositoryList one{{GitHubRepository{u"a/b"_s, false, std::nullopt}}, true};
    EXPECT_EQ(one.reach(true, u"github.com"_s).headline, u"This token can read 1 repository."_s);
    EXPECT_EQ(one.reach(true, u"github.com"_s).hint,
              u"Missing one? Add it under Repository access on the token's page on github.com."_s);
    GitHubRepositoryList many;
    // A list marked incomplete says "at least", because its length is only a lower bound.
    for (int i = 0; i < 1000; ++i)
        many.repositories.append(GitHubRepository{u"a/b"_s + QString::number(i), false, std::nullopt});
    many.complete = false;
    // The number is formatted through QLocale here too, since the grouping of its digits depends
    // on the locale the test runs in.
    EXPECT_EQ(many.reach(false, u"h"_s).headline,
              u"This token can read at least "_s + QLocale().toString(1000) + u" repositories."_s);
    // A default list is empty but counts as complete, so the headline states plainly that nothing
    // can be read and the reach is marked as a problem.
    const ConnectorReach none = GitHubRepositoryList{}.reach(false, u"h"_s);
    EXPECT_EQ(none.headline, u"This token can't read any repository."_s);
    EXPECT_EQ(none.hint, u"Its account owns no repository, and none is shared with it or reached through an organization."_s);
    EXPECT_TRUE(none.isProblem);
    EXPECT_TRUE(GitHubRepositoryList{}.reach(true, u"git.acme.corp"_s).hint->contains(u"on its page on git.acme.corp. "_s));

    // Two of the permissions are true, yet the text names a single role, the stronger one. Unknown
    // permissions are left empty and do not count as granted.
    GitHubRepository write{u"a/b"_s, true, GitHubRepository::Permissions{false, std::nullopt, true, std::nullopt, true}};
    EXPECT_EQ(write.choice().detail, u"Private \u00B7 write role"_s);
}

// The sign-in itself succeeded, so a failed listing is reported in the reach and does not make the
// test throw. A picker has nothing else to show and passes the error on.
TEST_F(GitHubProviderTest, AFailedListingStillSignsInAndIsNotKept)
{
    github.serve("/user", u"user.json"_s);
    github.service.routes().Get("/user/repos", [this](const httplib::Request &, httplib::Response &res) {
        ++listings;
        res.status = 500;
    });
    github.start();
    const auto p = provider();
    const ConnectorIdentity identity = p->test({{u"token"_s, GitHubTest::token}});
    EXPECT_EQ(identity.summary, (QStringList{u"octocat"_s, u"github.com"_s}));
    EXPECT_EQ(identity.reach->headline, u"Couldn't list the repositories this token can read."_s);
    EXPECT_EQ(identity.reach->hint, u"The server answered HTTP 500."_s);
    EXPECT_TRUE(identity.reach->isProblem);
    saveConnector();
    EXPECT_THROW(p->choices(ChoiceList(u"repositories"_s, QString(), {}), std::nullopt), HTTPFetchError);
    EXPECT_THROW(p->choices(ChoiceList(u"repositories"_s, QString(), {}), std::nullopt), HTTPFetchError);
    // One request from the test and one from each picker call: a failure is not cached, so the
    // next call tries again.
    EXPECT_EQ(listings, 3);
}

TEST_F(GitHubProviderTest, RunsEachKindOnTheNamedConnector)
{
    github.serve("/search/issues", u"search-issues.json"_s);
    github.serve("/repos/acme/api/actions/runs", u"runs.json"_s);
    github.serve("/repos/acme/api/releases", u"releases.json"_s);
    github.answer("/orgs/acme/dependabot/alerts", "[]");
    github.answer("/orgs/acme/code-scanning/alerts", "[]");
    github.start();
    saveConnector();
    const auto p = provider();
    EXPECT_EQ(p->run(monitor(u"github.issues"_s, u"is:open"_s), u"t"_s).result.rows.size(), 3);
    // The column count tells the two searches apart, since both read the same recorded items: nine
    // columns are those of review requests.
    EXPECT_EQ(p->run(monitor(u"github.review-requests"_s, u"is:open"_s), u"t"_s).result.columns.size(), 9);
    EXPECT_EQ(p->run(monitor(u"github.workflow-runs"_s, u"repo:acme/api"_s), u"t"_s).result.rows.size(), 2);
    EXPECT_EQ(p->run(monitor(u"github.releases"_s, u"repo:acme/api"_s), u"t"_s).result.rows.size(), 3);
    // Without tool: only two tools are asked, so the two organization routes above are enough.
    // Empty lists make a complete answer with no rows, not an error.
    const QueryAnswer alerts = p->run(monitor(u"github.security-alerts"_s, u"org:acme"_s), u"t"_s);
    EXPECT_TRUE(alerts.isComplete);
    EXPECT_TRUE(alerts.result.rows.isEmpty());

    // A connection name that matches nothing is refused with the names that exist, instead of
    // falling back to the only connector.
    WatchDefinition other = monitor(u"github.workflow-runs"_s, u"repo:acme/api"_s);
    other.connection = u"home"_s;
    try {
        p->run(other, u"t"_s);
        FAIL();
    } catch (const GitHubError &error) {
        EXPECT_EQ(error.message(), u"No GitHub connector named \"home\". Available: work."_s);
    }
    try {
        p->run(monitor(u"github.other"_s, u"x"_s), u"t"_s);
        FAIL();
    } catch (const GitHubError &error) {
        EXPECT_EQ(error.message(), u"github.other is not a GitHub monitor type this version runs."_s);
    }
}

// No connector is saved and the server is not started, so the message about the query can only
// appear if the text is checked first.
TEST_F(GitHubProviderTest, RefusesAQueryBeforeLookingForAConnector)
{
    try {
        provider()->run(monitor(u"github.releases"_s, u"-is:prerelease"_s), u"t"_s);
        FAIL();
    } catch (const GitHubError &error) {
        EXPECT_EQ(error.message(), u"Name a repository: repo:owner/name, one or more."_s);
    }
}

// The facts are read from the definition alone, so no connector or server is set up here.
TEST_F(GitHubProviderTest, DescribesAMonitorsSetting)
{
    const auto p = provider();
    using F = QList<ItemDetailFact>;
    // A line break separates filters just as a space does. status:failure is what a query without
    // status: asks for anyway, so it is not listed, while status:success below is. Two
    // repositories share one fact with a plural label.
    EXPECT_EQ(p->context(monitor(u"github.workflow-runs"_s, u"repo:acme/api\nbranch:main status:failure"_s)),
              (F{{u"Repository"_s, u"acme/api"_s}, {u"Branch"_s, u"main"_s}}));
    EXPECT_EQ(p->context(monitor(u"github.workflow-runs"_s, u"repo:a/b repo:c/d status:success"_s)),
              (F{{u"Repositories"_s, u"a/b, c/d"_s}, {u"Status"_s, u"success"_s}}));
    EXPECT_EQ(p->context(monitor(u"github.releases"_s, u"repo:a/b -is:prerelease"_s)),
              (F{{u"Repository"_s, u"a/b"_s}, {u"Pre-releases"_s, u"Left out"_s}}));
    // Tools and severity are shown even when the query leaves them out, so the reader sees what
    // the defaults cover.
    EXPECT_EQ(p->context(monitor(u"github.security-alerts"_s, u"org:acme"_s)),
              (F{{u"Organization"_s, u"acme"_s}, {u"Tools"_s, u"Dependabot, Code scanning"_s}, {u"Severity"_s, u"Any"_s}}));
    // Severities are listed from the most serious down, whatever order they were typed in.
    EXPECT_EQ(p->context(monitor(u"github.security-alerts"_s, u"org:acme severity:low,critical"_s)).last(),
              (ItemDetailFact{u"Severity"_s, u"Critical, Low"_s}));
    EXPECT_EQ(p->context(monitor(u"github.issues"_s, u"  repo:acme/api\n\nis:open "_s)),
              (F{{u"Search"_s, u"repo:acme/api is:open"_s}}));
}

} // namespace

} // namespace GitHubProviderTests
