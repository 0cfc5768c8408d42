// The GitHub query forms read from and written back to query text, the
// check of a query without a request, and the code-hosting state words.

#include "Services/CodeHosting/CodeHosting.h"
#include "Services/GitHub/GitHubQueryForms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;

namespace {

// Keys and listed values read in any case, but a value outside the list or a second branch: yields
// an empty optional instead of a form with that word dropped.
TEST(GitHubRunsForm, ReadsAndWritesItsWords)
{
    const auto form = GitHubRunsForm::fromQuery(u"repo:acme/api STATUS:Success"_s);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, u"success"_s);
    EXPECT_EQ(form->query(), u"repo:acme/api status:success"_s);
    EXPECT_FALSE(GitHubRunsForm::fromQuery(u"repo:acme/api status:broken"_s));
    EXPECT_FALSE(GitHubRunsForm::fromQuery(u"repo:acme/api branch:main branch:dev"_s));
    // The form accepts a repository with no owner. GitHubQuery::problem is what refuses this same
    // text, in a later test.
    EXPECT_TRUE(GitHubRunsForm::fromQuery(u"repo:acme"_s));
    // Empty text gives an optional holding a default form, not an empty optional, which would
    // compare unequal here.
    EXPECT_EQ(GitHubRunsForm::fromQuery(QString()), GitHubRunsForm());

    GitHubRunsForm written;
    EXPECT_EQ(written.query(), QString());
    // An empty repository entry and a blank actor write no word. The space inside the branch is
    // removed, so the value stays one word of the query: "feature one" becomes "featureone".
    written.repositories = {u"acme/api"_s, QString()};
    written.branch = u"feature one"_s;
    written.actor = u"   "_s;
    EXPECT_EQ(written.query(), u"repo:acme/api branch:featureone"_s);
}

TEST(GitHubReleasesForm, ReadsTheFlagInAnyCase)
{
    const auto form = GitHubReleasesForm::fromQuery(u"repo:a/b -IS:PRERELEASE"_s);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->includesPrereleases);
    EXPECT_EQ(form->query(), u"repo:a/b -is:prerelease"_s);
    // Only the negated flag is a word here, so the form without the minus is refused, not read as
    // the default.
    EXPECT_FALSE(GitHubReleasesForm::fromQuery(u"repo:a/b is:prerelease"_s));
}

TEST(GitHubSecurityForm, ReadsToolsAndSeveritiesAsSets)
{
    const auto form = GitHubSecurityForm::fromQuery(u"org:acme tool:Dependabot,SECRET-SCANNING"_s);
    ASSERT_TRUE(form);
    // The extra parentheses stop the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(form->tools, (QSet<QString>{u"dependabot"_s, u"secret-scanning"_s}));
    // One empty entry in the list refuses the whole query.
    EXPECT_FALSE(GitHubSecurityForm::fromQuery(u"org:acme tool:dependabot,,"_s));
    // A query with no tool: reads as the default set, and the default set writes no tool: back, so
    // the text survives the round trip unchanged.
    const auto plain = GitHubSecurityForm::fromQuery(u"org:acme"_s);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->tools, GitHubSecurityForm::defaultTools());
    EXPECT_EQ(plain->query(), u"org:acme"_s);

    GitHubSecurityForm written;
    written.repositories = {u"acme/api"_s};
    written.organizations = {u"acme"_s};
    // A QSet has no fixed order, so query() has to impose one, or the same form could write
    // different text from run to run.
    written.tools = {u"secret-scanning"_s, u"dependabot"_s};
    written.severities = {u"high"_s, u"critical"_s};
    EXPECT_EQ(written.query(), u"repo:acme/api org:acme tool:dependabot,secret-scanning severity:critical,high"_s);
    // A cleared set writes no word, just as the default tools do.
    written.tools.clear();
    written.severities.clear();
    EXPECT_EQ(written.query(), u"repo:acme/api org:acme"_s);
}

TEST(GitHubSecurityForm, SplitsTargetsKeepingWhatEachWas)
{
    GitHubSecurityForm form;
    // An organization name normally has no slash. Listing other/x here first is what lets
    // setTargets keep it an organization; acme/api, not listed before, goes to the repositories.
    form.organizations = {u"other/x"_s};
    form.setTargets({u"acme/api"_s, u"acme"_s, u"other/x"_s});
    EXPECT_EQ(form.repositories, QStringList{u"acme/api"_s});
    EXPECT_EQ(form.organizations, (QStringList{u"acme"_s, u"other/x"_s}));
    // targets() gives the repositories first, then the organizations.
    EXPECT_EQ(form.targets(), (QStringList{u"acme/api"_s, u"acme"_s, u"other/x"_s}));
}

// problem() returns the sentence to show, or nullopt when it has nothing to report.
TEST(GitHubQuery, ChecksEveryKindWithoutARequest)
{
    EXPECT_EQ(GitHubQuery::problem(u"github.workflow-runs"_s, u"repo:acme"_s),
              u"repo:acme is not owner/name, like repo:acme/api."_s);
    EXPECT_EQ(GitHubQuery::problem(u"github.issues"_s, u"   "_s),
              u"Write a GitHub search, like repo:acme/api is:issue is:open."_s);
    // The key is quoted in lower case, whatever was typed.
    EXPECT_EQ(GitHubQuery::problem(u"github.releases"_s, u"repo:acme/api State:open"_s),
              u"Unknown filter \"state:\". Use repo: or -is:prerelease."_s);
    EXPECT_EQ(GitHubQuery::problem(u"github.security-alerts"_s, u"org:acme"_s), std::nullopt);
    EXPECT_EQ(GitHubQuery::problem(u"github.nope"_s, u"x"_s),
              u"github.nope is not a GitHub monitor type this version runs."_s);
    // A kind outside the github. prefix is not judged here, even with empty text, while an unknown
    // github. kind is refused above.
    EXPECT_EQ(GitHubQuery::problem(u"gitlab.issues"_s, u""_s), std::nullopt);
}

// The merged flag (fourth argument) outranks the word, and so does the draft flag (third). After
// them the word decides, and for closed also the second argument and the reason.
TEST(CodeHosting, ReadsReviewStates)
{
    using CodeHosting::reviewState;
    using S = CodeHosting::State;
    const std::optional<QString> none;
    EXPECT_EQ(reviewState(u"open"_s, true, false, true, none), S(u"Merged"_s, Tone::closed));
    EXPECT_EQ(reviewState(none, false, true, false, none), S(u"Draft"_s, Tone::neutral));
    EXPECT_EQ(reviewState(none, false, false, false, none), S(std::nullopt, Tone::neutral));
    EXPECT_EQ(reviewState(u"open"_s, false, false, false, none), S(u"Open"_s, Tone::open));
    // Words match by exact case: "Open" takes the path of unknown words, which keeps a readable
    // label but gives the neutral tone.
    EXPECT_EQ(reviewState(u"Open"_s, false, false, false, none), S(u"Open"_s, Tone::neutral));
    // With the second argument true, closed has the failed tone and the reason is ignored. With it
    // false, not_planned and duplicate replace the label.
    EXPECT_EQ(reviewState(u"closed"_s, true, false, false, u"not_planned"_s), S(u"Closed"_s, Tone::failed));
    EXPECT_EQ(reviewState(u"closed"_s, false, false, false, u"not_planned"_s), S(u"Not planned"_s, Tone::neutral));
    EXPECT_EQ(reviewState(u"closed"_s, false, false, false, u"duplicate"_s), S(u"Duplicate"_s, Tone::neutral));
    EXPECT_EQ(reviewState(u"closed"_s, false, false, false, u"completed"_s), S(u"Closed"_s, Tone::closed));
    EXPECT_EQ(reviewState(u"locked"_s, false, false, false, none), S(u"Locked"_s, Tone::neutral));
    EXPECT_EQ(reviewState(u"locked"_s, false, true, false, none), S(u"Draft"_s, Tone::neutral));
}

TEST(CodeHosting, ReadsRunStatesAndFacts)
{
    using CodeHosting::runState;
    using S = CodeHosting::State;
    EXPECT_EQ(runState(u"failure"_s), S(u"Failed"_s, Tone::failed));
    // Words without a label of their own get underscores turned to spaces and a capital first
    // letter. The tone is chosen separately, so this one is still failed.
    EXPECT_EQ(runState(u"startup_failure"_s), S(u"Startup failure"_s, Tone::failed));
    EXPECT_EQ(runState(u"cancelled"_s), S(u"Cancelled"_s, Tone::neutral));
    EXPECT_EQ(runState(u"action_required"_s), S(u"Action required"_s, Tone::warning));
    EXPECT_EQ(runState(u"in_progress"_s), S(u"In progress"_s, Tone::progress));
    EXPECT_EQ(runState(u"success"_s), S(u"Succeeded"_s, Tone::success));
    // Empty and absent stay distinct in the label.
    EXPECT_EQ(runState(QString()), S(QString(), Tone::neutral));
    EXPECT_EQ(runState(std::nullopt), S(std::nullopt, Tone::neutral));

    const QString sha = u"acb5820ced9479c074f688cc328bf03f341a511d"_s;
    // The commit is cut to its first seven characters. Attempt is listed for 3 but not for 1, and
    // empty or absent values add no fact, as the next check shows.
    EXPECT_EQ(CodeHosting::runFacts(u"main"_s, sha, u"push"_s, 3),
              (QList<ItemDetail::Fact>{{u"Branch"_s, u"main"_s}, {u"Commit"_s, u"acb5820"_s}, {u"Event"_s, u"push"_s},
                                       {u"Attempt"_s, u"3"_s}}));
    EXPECT_EQ(CodeHosting::runFacts(QString(), std::nullopt, std::nullopt, 1), QList<ItemDetail::Fact>());
}

} // namespace
