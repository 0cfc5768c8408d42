// GitHub alert rows as items: cards from the saved cells alone, and full
// items read from GitHub's host on loopback.

#include "GitHubFixture.h"
#include "Services/GitHub/GitHubItems.h"
#include "Services/GitHub/GitHubProvider.h"
#include "Services/GitHub/GitHubRepositories.h"
#include "Support/Times.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace GitHubItemsTests {

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;
using GitHubTest::Fixture;

namespace {

// Checks the two ways a GitHub alert row becomes an ItemDetail. The card tests build cells with
// row() and hand them straight to GitHubItems, so they show what can be said from saved text
// alone. The full-item tests go through GitHubProvider::detail, which turns the cells into
// requests that the loopback Fixture answers; their routes are registered before start(), and the
// recorded targets are checked afterwards. The last test covers rows that must be turned away
// before a request is made.
SavedFields row(std::initializer_list<std::pair<QString, QString>> cells)
{
    QHash<QString, QString> values;
    for (const auto &[name, value] : cells)
        values.insert(name, value);
    return SavedFields(values);
}

TEST(GitHubItemCards, IssuesAndReviewRequests)
{
    // Without a NUMBER the row cannot point at an issue, so there is no card at all rather than a
    // partial one.
    EXPECT_FALSE(GitHubItems::issue(row({{u"REPO"_s, u"acme/api"_s}}), false));
    const auto card = GitHubItems::issue(row({{u"REPO"_s, u"acme/api"_s}, {u"NUMBER"_s, u"42"_s},
                                              {u"ASSIGNEES"_s, u"hubot, monalisa"_s}, {u"LABELS"_s, u""_s}}),
                                         false);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->reference, u"acme/api #42"_s);
    // A missing title stays empty for issues, while runs and security alerts fall back to a stock
    // title. QString() equals an empty string in Qt, so null and empty both pass.
    EXPECT_EQ(card->title, QString());
    // The cell is split at the commas and trimmed. A saved row has just the logins, so the second
    // member stays std::nullopt.
    EXPECT_EQ(card->assignees, (QList<ItemDetail::Person>{{u"hubot"_s, std::nullopt}, {u"monalisa"_s, std::nullopt}}));
    // An empty LABELS cell must give no labels, not one label with an empty name.
    EXPECT_TRUE(card->labels.isEmpty());
    // Tells a card made from saved cells from an item just read from the host, where detail()
    // gives true.
    EXPECT_FALSE(card->isLive);
    EXPECT_TRUE(card->remoteImages);

    // With true as the second argument the row needs no STATE cell: it counts as open unless DRAFT
    // says otherwise.
    const auto review = GitHubItems::issue(row({{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"1"_s}}), true);
    EXPECT_EQ(review->state, u"Open"_s);
    EXPECT_EQ(review->tone, Tone::open);
    EXPECT_EQ(GitHubItems::issue(row({{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"1"_s}, {u"DRAFT"_s, u"true"_s}}), true)->state,
              u"Draft"_s);
    // The DRAFT cell is compared exactly, so "TRUE" does not make a draft.
    EXPECT_EQ(GitHubItems::issue(row({{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"1"_s}, {u"DRAFT"_s, u"TRUE"_s}}), true)->state,
              u"Open"_s);
    const auto closed = GitHubItems::issue(
        row({{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"1"_s}, {u"TYPE"_s, u"issue"_s}, {u"STATE"_s, u"closed"_s}}), false);
    EXPECT_EQ(closed->tone, Tone::closed);
    const auto merged = GitHubItems::issue(
        row({{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"1"_s}, {u"TYPE"_s, u"pull request"_s}, {u"STATE"_s, u"merged"_s}}), false);
    EXPECT_EQ(merged->state, u"Merged"_s);
}

TEST(GitHubItemCards, RunsReleasesAndSecurityAlerts)
{
    EXPECT_EQ(GitHubItems::run(row({{u"REPO"_s, u"acme/api"_s}, {u"WORKFLOW"_s, u"CI"_s}, {u"RUN"_s, u"128"_s}}))->reference,
              u"acme/api \u00B7 CI #128"_s);
    // The parts of the reference that have no cell drop out together with their separators: first
    // " #128", then the workflow name with its dot.
    EXPECT_EQ(GitHubItems::run(row({{u"REPO"_s, u"acme/api"_s}, {u"WORKFLOW"_s, u"CI"_s}}))->reference,
              u"acme/api \u00B7 CI"_s);
    const auto bare = GitHubItems::run(row({{u"REPO"_s, u"acme/api"_s}}));
    EXPECT_EQ(bare->reference, u"acme/api"_s);
    EXPECT_EQ(bare->title, u"Workflow run"_s);

    // No PRERELEASE cell means an ordinary published release, and the tag serves as the title when
    // there is no other.
    const auto published = GitHubItems::release(row({{u"REPO"_s, u"a/b"_s}, {u"TAG"_s, u"v1"_s}}));
    EXPECT_EQ(published->state, u"Published"_s);
    EXPECT_EQ(published->tone, Tone::success);
    EXPECT_EQ(published->title, u"v1"_s);
    EXPECT_EQ(published->facts, (QList<ItemDetail::Fact>{{u"Tag"_s, u"v1"_s}}));
    EXPECT_EQ(GitHubItems::release(row({{u"REPO"_s, u"a/b"_s}, {u"TAG"_s, u"v1"_s}, {u"PRERELEASE"_s, u"true"_s}}))->tone,
              Tone::warning);
    // The tag is what names a release, so a row without one gives no card.
    EXPECT_FALSE(GitHubItems::release(row({{u"REPO"_s, u"a/b"_s}})));

    // The SUMMARY text "Validity: active" is split at the colon into a fact's label and value.
    // With no severity in the row, the state falls back to Open.
    const auto secret = GitHubItems::securityAlert(row({{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"9"_s},
                                                        {u"SOURCE"_s, u"secret-scanning"_s},
                                                        {u"SUMMARY"_s, u"Validity: active"_s}}));
    EXPECT_EQ(secret->reference, u"a/b \u00B7 Secret scanning #9"_s);
    EXPECT_EQ(secret->title, u"Security alert"_s);
    EXPECT_EQ(secret->facts, (QList<ItemDetail::Fact>{{u"Validity"_s, u"active"_s}}));
    EXPECT_EQ(secret->state, u"Open"_s);
    EXPECT_EQ(secret->tone, Tone::warning);
    // An unknown source still gets a card under the general word "Alert", since a card needs no
    // address. detail() is stricter, because there the source decides which address is asked.
    const auto unknown = GitHubItems::securityAlert(
        row({{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"1"_s}, {u"SOURCE"_s, u"npm"_s}, {u"SUBJECT"_s, u"thing"_s}}));
    EXPECT_EQ(unknown->reference, u"a/b \u00B7 Alert #1"_s);
    EXPECT_EQ(unknown->title, u"thing"_s);
    // While the alert is open its severity takes the place of the state, and critical is toned as
    // failed where high is just a warning. SUBJECT is used twice, as the title and as the Package
    // fact.
    const auto dependabot = GitHubItems::securityAlert(
        row({{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"2"_s}, {u"SOURCE"_s, u"dependabot"_s}, {u"SEVERITY"_s, u"critical"_s},
             {u"SUBJECT"_s, u"lodash (npm)"_s}, {u"IDENTIFIER"_s, u"CVE-1"_s}}));
    EXPECT_EQ(dependabot->title, u"lodash (npm)"_s);
    EXPECT_EQ(dependabot->state, u"Critical"_s);
    EXPECT_EQ(dependabot->tone, Tone::failed);
    EXPECT_EQ(dependabot->facts, (QList<ItemDetail::Fact>{{u"Package"_s, u"lodash (npm)"_s}, {u"Advisory"_s, u"CVE-1"_s}}));
}

TEST(GitHubItemCards, SecurityStates)
{
    using S = std::pair<QString, Tone>;
    EXPECT_EQ(GitHubItems::securityState(u"high"_s, u"open"_s), S(u"High"_s, Tone::warning));
    // Severity counts just while the alert is open; once it is fixed or dismissed, the outcome
    // replaces it in both text and tone.
    EXPECT_EQ(GitHubItems::securityState(u"high"_s, u"fixed"_s), S(u"Fixed"_s, Tone::success));
    EXPECT_EQ(GitHubItems::securityState(u"high"_s, u"auto_dismissed"_s), S(u"Dismissed"_s, Tone::neutral));
    EXPECT_EQ(GitHubItems::securityState(std::nullopt, std::nullopt), S(u"Open"_s, Tone::warning));
    EXPECT_EQ(GitHubItems::securityState(u"NOTE"_s, u"open"_s), S(u"Note"_s, Tone::neutral));
    // HIGH keeps its capitals while NOTE above becomes Note, so the two are not normalised alike.
    EXPECT_EQ(GitHubItems::securityState(u"HIGH"_s, u"open"_s), S(u"HIGH"_s, Tone::warning));
}

class GitHubFullItems : public ::testing::Test {
protected:
    // The provider that adds the connector is dropped at once. Later ones find the connector
    // through the shared store.
    GitHubFullItems()
    {
        provider()->add({{u"name"_s, u"work"_s}, {u"token"_s, GitHubTest::token}});
    }
    // Each call makes a new provider with an empty repository cache, so nothing cached by one read
    // can answer for the next.
    std::shared_ptr<GitHubProvider> provider()
    {
        return std::make_shared<GitHubProvider>(store, github.fetcher(), std::make_shared<GitHubRepositoryCache>());
    }
    ItemDetail detail(const QString &kind, std::initializer_list<std::pair<QString, QString>> cells)
    {
        QHash<QString, QString> values;
        for (const auto &[name, value] : cells)
            values.insert(name, value);
        return provider()->detail(values, kind, std::nullopt);
    }

    // Must stay above store, whose initialiser asks it for a path: members are built in the order
    // declared. They are destroyed in reverse, so the directory outlives the store that uses it.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    Fixture github;
};

// Builds a JSON array with the ids first to first + count - 1; comments(101, 1) holds just id 101.
// One arg() call fills both %1 places, so each id also shows in its own text.
std::string comments(int first, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(u"{\"id\":%1,\"body_html\":\"<p>c%1</p>\",\"user\":{\"login\":\"u\"}}"_s.arg(first + i));
    return QString(u"["_s + list.join(u',') + u"]"_s).toStdString();
}

TEST_F(GitHubFullItems, IssueWithItsLatestCommentsAcrossTwoPages)
{
    github.serve("/repos/acme/api/issues/42", u"issue.json"_s);
    // A handler of its own is needed because Fixture::serve gives the same body whatever the
    // query, and here the page number decides.
    github.service.routes().Get("/repos/acme/api/issues/42/comments", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(req.get_param_value("page") == "2" ? comments(101, 1) : comments(1, 100), "application/json");
    });
    github.start();
    const ItemDetail item = detail(u"github.issues"_s, {{u"REPO"_s, u"acme/api"_s}, {u"NUMBER"_s, u"42"_s}});
    // The newest comments are read first. At 100 a page, 101 comments put the last one alone on
    // page 2; that is too few, so page 1 is fetched for the rest.
    EXPECT_EQ(github.targets(), (std::vector<std::string>{"/repos/acme/api/issues/42",
                                                          "/repos/acme/api/issues/42/comments?per_page=100&page=2",
                                                          "/repos/acme/api/issues/42/comments?per_page=100&page=1"}));
    // This media type makes GitHub include the rendered body_html, which the item's body and
    // comments are taken from.
    EXPECT_EQ(github.requests().front().header("Accept"), "application/vnd.github.full+json");
    EXPECT_EQ(item.reference, u"acme/api #42"_s);
    EXPECT_EQ(item.state, u"Not planned"_s);
    EXPECT_EQ(item.commentCount, 101);
    QStringList ids;
    for (const auto &comment : item.comments)
        ids.append(comment.id);
    // The five latest, oldest first, although the pages were fetched the other way round.
    EXPECT_EQ(ids, (QStringList{u"97"_s, u"98"_s, u"99"_s, u"100"_s, u"101"_s}));
    EXPECT_EQ(item.labels, (QList<ItemDetail::Label>{{u"bug"_s, u"f29513"_s}}));
    EXPECT_EQ(item.author->avatar, QUrl(u"https://avatars.githubusercontent.com/u/1?v=4"_s));
    EXPECT_EQ(item.assignees.front().avatar, std::nullopt); // http pictures are refused
    EXPECT_EQ(item.bodyHTML, u"<p>It crashes.</p>"_s);
    EXPECT_TRUE(item.isLive);
}

TEST_F(GitHubFullItems, RunReleaseAndSecurityAlerts)
{
    github.serve("/repos/acme/api/actions/runs/30433642", u"run.json"_s);
    github.serve("/repos/acme/api/releases/11", u"release.json"_s);
    github.serve("/repos/acme/api/dependabot/alerts/2", u"dependabot-alert.json"_s);
    github.serve("/repos/acme/api/code-scanning/alerts/4", u"code-scanning-alert.json"_s);
    github.serve("/repos/acme/api/secret-scanning/alerts/9", u"secret-scanning-alert.json"_s);
    github.start();
    using F = QList<ItemDetail::Fact>;

    // The ID cell picks the address, while the reference shows the run number 128 from the reply.
    // The two numbers are not interchangeable.
    const ItemDetail run = detail(u"github.workflow-runs"_s, {{u"REPO"_s, u"acme/api"_s}, {u"ID"_s, u"30433642"_s}});
    EXPECT_EQ(run.reference, u"acme/api \u00B7 CI #128"_s);
    EXPECT_EQ(run.state, u"Failed"_s);
    // Facts are compared as an ordered list, so their order matters too. The expected duration
    // comes from the same formatter, which checks the 270 seconds and not their wording.
    EXPECT_EQ(run.facts, (F{{u"Branch"_s, u"main"_s}, {u"Commit"_s, u"acb5820"_s}, {u"Event"_s, u"push"_s},
                            {u"Attempt"_s, u"3"_s}, {u"Duration"_s, Durations::text(270)}}));
    EXPECT_EQ(run.date, QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()));

    const ItemDetail release = detail(u"github.releases"_s, {{u"REPO"_s, u"acme/api"_s}, {u"ID"_s, u"11"_s}});
    EXPECT_EQ(release.title, u"v2.1.0"_s);
    EXPECT_EQ(release.facts, (F{{u"Tag"_s, u"v2.1.0"_s}, {u"Target"_s, u"main"_s}, {u"Assets"_s, u"3"_s}}));

    // NUMBER alone is not enough for a security alert: SOURCE chooses between the three alert
    // addresses served above.
    const ItemDetail dependabot = detail(u"github.security-alerts"_s,
                                         {{u"REPO"_s, u"acme/api"_s}, {u"NUMBER"_s, u"2"_s}, {u"SOURCE"_s, u"dependabot"_s}});
    EXPECT_EQ(dependabot.reference, u"acme/api \u00B7 Dependabot #2"_s);
    EXPECT_EQ(dependabot.state, u"Fixed"_s);
    // The state now says Fixed, so the severity moves into the facts. The open code-scanning alert
    // below shows it as the state and has no such fact.
    EXPECT_EQ(dependabot.facts,
              (F{{u"Severity"_s, u"High"_s}, {u"Package"_s, u"lodash (npm)"_s}, {u"Manifest"_s, u"package-lock.json"_s},
                 {u"Vulnerable"_s, u"< 4.17.12"_s}, {u"Patched in"_s, u"4.17.12"_s},
                 {u"Advisory"_s, u"GHSA-jf85-cpcp-j695 \u00B7 CVE-2019-10744"_s}, {u"CVSS"_s, u"7.0"_s}}));
    // The description is plain text, so it has to be converted before it can serve as bodyHTML.
    EXPECT_EQ(dependabot.bodyHTML, PlainText::html(u"Versions of lodash before 4.17.12 are vulnerable.\n\nUpgrade."_s));

    const ItemDetail code = detail(u"github.security-alerts"_s,
                                   {{u"REPO"_s, u"acme/api"_s}, {u"NUMBER"_s, u"4"_s}, {u"SOURCE"_s, u"code-scanning"_s}});
    EXPECT_EQ(code.state, u"High"_s);
    EXPECT_EQ(code.facts, (F{{u"Rule"_s, u"js/zipslip"_s}, {u"Tool"_s, u"CodeQL 2.4.0"_s},
                             {u"Location"_s, u"src/app.js:42"_s}, {u"Branch"_s, u"main"_s}}));

    const ItemDetail secret = detail(u"github.security-alerts"_s,
                                     {{u"REPO"_s, u"acme/api"_s}, {u"NUMBER"_s, u"9"_s}, {u"SOURCE"_s, u"secret-scanning"_s}});
    EXPECT_EQ(secret.state, u"Resolved"_s);
    EXPECT_EQ(secret.tone, Tone::success);
    EXPECT_EQ(secret.facts, (F{{u"Validity"_s, u"Inactive"_s}, {u"Push protection"_s, u"Bypassed"_s}}));
    // hide_secret asks GitHub to leave the found secret itself out of the reply. back() is the
    // latest request, so this check has to follow the secret-scanning read directly.
    EXPECT_EQ(github.targets().back(), "/repos/acme/api/secret-scanning/alerts/9?hide_secret=true");
}

TEST_F(GitHubFullItems, RowsThatNameNoItemFailBeforeAnyRequest)
{
    // The server runs without routes. The check on requests() at the end is what proves that the
    // rows were refused locally.
    github.start();
    const QString sentence = u"This alert's row does not say which GitHub item it is."_s;
    // Gives the refusal's sentence, or "fetched" when nothing was thrown. Other exception types
    // pass through and fail the test.
    const auto refusal = [&](const QString &kind, std::initializer_list<std::pair<QString, QString>> cells) {
        try {
            detail(kind, cells);
        } catch (const GitHubError &error) {
            return error.message();
        }
        return u"fetched"_s;
    };
    // A repository must be exactly an owner and a name, both filled in. The value becomes part of
    // the request path, so "..", spaces and letters outside ASCII are refused as well.
    for (const QString &repository : {u"acme"_s, u"acme/api/x"_s, u"/api"_s, u"acme/"_s, u"acme/.."_s, u"a b/c"_s,
                                      u"\u00e9/c"_s})
        EXPECT_EQ(refusal(u"github.issues"_s, {{u"REPO"_s, repository}, {u"NUMBER"_s, u"1"_s}}), sentence);
    // RUN holds a usable number, but it does not stand in for an ID that is not numeric.
    EXPECT_EQ(refusal(u"github.workflow-runs"_s, {{u"REPO"_s, u"a/b"_s}, {u"ID"_s, u"abc"_s}, {u"RUN"_s, u"3"_s}}), sentence);
    // Zero is a number but not a valid id.
    EXPECT_EQ(refusal(u"github.releases"_s, {{u"REPO"_s, u"a/b"_s}, {u"ID"_s, u"0"_s}}), sentence);
    // The source must match exactly: "dependabot" is accepted above, the capitalised form is not.
    EXPECT_EQ(refusal(u"github.security-alerts"_s, {{u"REPO"_s, u"a/b"_s}, {u"NUMBER"_s, u"1"_s}, {u"SOURCE"_s, u"Dependabot"_s}}),
              sentence);
    // The row lacks a number too, yet the sentence is about the kind, so the kind is judged before
    // the cells.
    EXPECT_EQ(refusal(u"gitlab.changes"_s, {{u"REPO"_s, u"a/b"_s}}), u"gitlab.changes is not a GitHub monitor type this version runs."_s);
    EXPECT_TRUE(github.requests().empty());
    // For a foreign kind item() comes back empty where detail() throws.
    EXPECT_FALSE(provider()->item({{u"REPO"_s, u"a/b"_s}}, u"gitlab.changes"_s));
}

} // namespace

} // namespace GitHubItemsTests
