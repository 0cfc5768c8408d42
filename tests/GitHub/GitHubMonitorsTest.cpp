// The five GitHub monitor kinds against recorded answers on a loopback TLS
// server under GitHub's own host name: the requests they send, the columns
// and rows they answer, and when an answer is truncated.

#include "GitHubFixture.h"
#include "Services/GitHub/GitHubMonitors.h"

#include <gtest/gtest.h>

namespace GitHubMonitorsTests {

using namespace Qt::StringLiterals;
using GitHubTest::Fixture;

namespace {

// The tests build a monitor from the text a user would type, run it through a fixture's client and
// compare both the requests the server logged and the ResultSet that came back. Text a monitor
// cannot use is refused in its constructor, so those tests need no server. Where there is one,
// routes are registered before start(), and the log grows with every run, so checks on the whole
// log must come before the next run on that fixture. GitHubTest::now() stands in for the clock and
// keeps the time windows fixed. Rows hold optional text: a null cell means GitHub gave no value,
// which is not the same as an empty string.
QStringList names(const QList<ResultColumn> &columns)
{
    QStringList out;
    // Joining name and type as "REPO:text" lets one list comparison pin the names, the types and
    // the order of the columns together.
    for (const ResultColumn &column : columns)
        out.append(column.name + u':' + column.type);
    return out;
}

// Runs a constructor expected to refuse its text and hands back the message of the GitHubError.
// When nothing is thrown it answers "accepted", so a wrongly accepted query shows up as a readable
// mismatch, and a test can also ask for acceptance. Any other exception type passes through and
// fails the test.
QString invalid(const std::function<void()> &build)
{
    try {
        build();
    } catch (const GitHubError &error) {
        EXPECT_EQ(error.kind(), GitHubError::Kind::invalid);
        return error.message();
    }
    return u"accepted"_s;
}

// Runs of spaces and line breaks become one space and the ends are trimmed. The flag marks a
// review-request search, which gets "is:pr" put in front unless the text already limits itself to
// pull requests.
TEST(GitHubIssueSearch, NormalisesTheSearchAndAddsIsPrOnlyForReviewRequests)
{
    EXPECT_EQ(GitHubIssueSearch(u"repo:acme/api  is:issue\nis:open   label:bug "_s, false).query,
              u"repo:acme/api is:issue is:open label:bug"_s);
    EXPECT_EQ(GitHubIssueSearch(u"user-review-requested:@me is:open -is:draft"_s, true).query,
              u"is:pr user-review-requested:@me is:open -is:draft"_s);
    // The check for an existing pull request filter ignores case and also knows type:pull-request,
    // while the text itself keeps the spelling that was typed.
    EXPECT_EQ(GitHubIssueSearch(u"IS:PR review-requested:@me"_s, true).query, u"IS:PR review-requested:@me"_s);
    EXPECT_EQ(GitHubIssueSearch(u"type:pull-request x"_s, true).query, u"type:pull-request x"_s);
    // Text made only of white space counts as empty. The example in the message follows the flag,
    // so each kind of search suggests a query that suits it.
    EXPECT_EQ(invalid([] { GitHubIssueSearch(u" \t "_s, false); }),
              u"Write a GitHub search, like repo:acme/api is:issue is:open."_s);
    EXPECT_EQ(invalid([] { GitHubIssueSearch(QString(), true); }),
              u"Write a GitHub search, like user-review-requested:@me is:open."_s);
}

TEST(GitHubIssueSearch, AnswersOneRowPerItemAndMarksAPartialResult)
{
    Fixture github;
    github.serve("/search/issues", u"search-issues.json"_s);
    github.start();
    const ResultSet issues = GitHubIssueSearch(u"repo:acme/api is:open"_s, false).run(github.client());
    // The whole log is compared, which also proves that one run sends one request. The search is
    // percent-encoded: a colon becomes %3A, a slash %2F and a space %20.
    ASSERT_EQ(github.targets(), (std::vector<std::string>{
                                    "/search/issues?q=repo%3Aacme%2Fapi%20is%3Aopen&sort=created&order=desc"
                                    "&per_page=100&advanced_search=true"}));
    EXPECT_EQ(github.requests().front().header("Authorization"), "Bearer " + GitHubTest::token.toStdString());
    EXPECT_EQ(github.requests().front().header("X-GitHub-Api-Version"), "2022-11-28");
    EXPECT_EQ(names(issues.columns),
              (QStringList{u"REPO:text"_s, u"NUMBER:text"_s, u"TITLE:text"_s, u"TYPE:text"_s, u"STATE:text"_s,
                           u"AUTHOR:text"_s, u"LABELS:text"_s, u"ASSIGNEES:text"_s, u"CREATED:timestamp_ltz"_s,
                           u"UPDATED:timestamp_ltz"_s, u"URL:text"_s, u"ID:text"_s}));
    EXPECT_TRUE(issues.isTruncated); // 250 matches, 3 returned
    // An assertion rather than an expectation, because the lines below index into the rows and
    // must not run on a shorter list.
    ASSERT_EQ(issues.rows.size(), 3);
    // Times are answered as seconds since 1970 in text form: 1714557600 is 2024-05-01 10:00 UTC.
    // Several labels or assignees share one cell, joined by a comma and a space.
    EXPECT_EQ(issues.rows[0], (ResultRow{u"acme/api"_s, u"42"_s, u"Crash on start"_s, u"issue"_s, u"open"_s,
                                         u"octocat"_s, u"urgent, p1"_s, u"hubot, monalisa"_s, u"1714557600"_s,
                                         u"1714638600"_s, u"https://github.com/acme/api/issues/42"_s, u"1001"_s}));
    // A merged pull request reads "merged", whereas the third item, a pull request that was not
    // merged, reads "closed". Having no labels or assignees gives an empty string, but the missing
    // update time gives null.
    EXPECT_EQ(issues.rows[1], (ResultRow{u"acme/web"_s, u"7"_s, u"Add dark mode"_s, u"pull request"_s, u"merged"_s,
                                         u"monalisa"_s, QString(), QString(), u"1714381200"_s, std::nullopt,
                                         u"https://github.com/acme/web/pull/7"_s, u"1002"_s}));
    EXPECT_EQ(issues.rows[2][0], std::nullopt);
    EXPECT_EQ(issues.rows[2][3], u"pull request"_s);
    EXPECT_EQ(issues.rows[2][4], u"closed"_s);

    // The same recorded items are read again as review requests. TYPE, STATE, LABELS and ASSIGNEES
    // give way to a single DRAFT column, so twelve columns become nine. This run comes after the
    // check of the log, which expects exactly one request.
    const ResultSet reviews = GitHubIssueSearch(u"review-requested:@me"_s, true).run(github.client());
    EXPECT_EQ(names(reviews.columns),
              (QStringList{u"REPO:text"_s, u"NUMBER:text"_s, u"TITLE:text"_s, u"AUTHOR:text"_s, u"DRAFT:text"_s,
                           u"CREATED:timestamp_ltz"_s, u"UPDATED:timestamp_ltz"_s, u"URL:text"_s, u"ID:text"_s}));
    // The first item is a plain issue and has no draft state, so the cell is null rather than
    // "false".
    EXPECT_EQ(reviews.rows[0][4], std::nullopt);
    EXPECT_EQ(reviews.rows[1][4], u"false"_s);
}

TEST(GitHubIssueSearch, CompleteWhenAllMatchesCame)
{
    Fixture github;
    // One match reported and one item returned means nothing was left behind. The item carries
    // nothing but an id and still becomes a row, so the other fields may be absent without failing
    // the run.
    github.answer("/search/issues", R"({"total_count":1,"incomplete_results":false,"items":[{"id":5}]})");
    github.start();
    const ResultSet answer = GitHubIssueSearch(u"is:open"_s, false).run(github.client());
    EXPECT_FALSE(answer.isTruncated);
    EXPECT_EQ(answer.rows.size(), 1);
}

TEST(GitHubWorkflowRuns, RefusesQueriesItCannotRun)
{
    const QDateTime now = GitHubTest::now();
    // Both arguments are fixed here except the text, so each case below reads as the query and the
    // message it earns.
    const auto build = [&](const QString &text) { return invalid([&] { GitHubWorkflowRuns(text, now); }); };
    EXPECT_EQ(build(u"branch:main"_s),
              u"Name a repository: repo:owner/name, then optionally branch:, event:, workflow:, actor: or status:."_s);
    EXPECT_EQ(build(u"repo:acme/api branch:main branch:dev"_s), u"branch: is given twice; give it once."_s);
    // The value ends up as a segment of the request path, as the deploy.yml run further down
    // shows, so a slash in it is refused.
    EXPECT_EQ(build(u"repo:acme/api workflow:a/b"_s),
              u"workflow:a/b is not a workflow file name like deploy.yml, or its ID."_s);
    EXPECT_EQ(build(u"repo:acme/api status:broken"_s),
              u"status:broken is not one GitHub knows. Use failure, timed_out, cancelled, action_required, success, "
              u"neutral, skipped, stale, completed, in_progress, queued, requested, waiting or pending."_s);
    EXPECT_EQ(build(u"repo:acme"_s), u"repo:acme is not owner/name, like repo:acme/api."_s);
    EXPECT_EQ(build(u"open"_s),
              u"\"open\" is not a filter: write key:value, like repo:acme/api. Use repo:, branch:, event:, workflow:, "
              u"actor: or status:."_s);
    // Filter names are compared without regard to case, so "Status:" and "status:" count as the
    // same filter given twice.
    EXPECT_EQ(build(u"repo:acme/api Status:failure status:success"_s), u"status: is given twice; give it once."_s);
}

// Each repository named gets its own request with the same filters, and the rows are gathered into
// one answer.
TEST(GitHubWorkflowRuns, AsksEachRepositoryForItsRunsOfTheLastWeek)
{
    Fixture github;
    github.serve("/repos/acme/api/actions/runs", u"runs.json"_s);
    github.answer("/repos/acme/web/actions/runs", R"({"total_count":0,"workflow_runs":[]})");
    github.start();
    const GitHubWorkflowRuns runs(u"repo:acme/api repo:acme/web branch:main STATUS:FAILURE actor:octo"_s,
                                  GitHubTest::now());
    const ResultSet answer = runs.run(github.client());
    // Parameters go out in a fixed order, status before branch, although the query had branch
    // first, and STATUS:FAILURE is sent in lower case. The created value decodes to
    // ">=2024-05-03T00:00:00Z", the start of the week counted back from the test clock.
    EXPECT_EQ(github.targets().front(), "/repos/acme/api/actions/runs?status=failure&branch=main&actor=octo"
                                        "&created=%3E%3D2024-05-03T00%3A00%3A00Z&per_page=100");
    EXPECT_EQ(github.targets().size(), 2u);
    // Searching with rfind from position 0 can only match at the start, so a result of 0 means
    // "begins with".
    EXPECT_EQ(github.targets().back().rfind("/repos/acme/web/actions/runs?", 0), 0u);
    // One repository with runs left over marks the whole answer as truncated, even though the
    // other one answered completely.
    EXPECT_TRUE(answer.isTruncated); // 150 runs, 2 returned
    EXPECT_EQ(names(answer.columns).size(), 13);
    ASSERT_EQ(answer.rows.size(), 2);
    EXPECT_EQ(answer.rows[0], (ResultRow{u"acme/api"_s, u"CI"_s, u"Fix the build"_s, u"main"_s, u"push"_s,
                                         u"failure"_s, u"128"_s, u"2"_s, u"octocat"_s,
                                         u"acb5820ced9479c074f688cc328bf03f341a511d"_s, u"1714557600"_s,
                                         u"https://github.com/acme/api/actions/runs/30433642"_s, u"30433642"_s}));
    EXPECT_EQ(answer.rows[1][5], u"in_progress"_s); // no conclusion yet: its status
    EXPECT_EQ(answer.rows[1][8], std::nullopt);

    // A second fixture starts with an empty log, so front() is the request of this run. A
    // workflow: filter changes the path instead of adding a parameter, and a query without status:
    // asks for failures.
    Fixture workflow;
    workflow.answer("/repos/acme/api/actions/workflows/deploy.yml/runs", R"({"total_count":0,"workflow_runs":[]})");
    workflow.start();
    GitHubWorkflowRuns(u"repo:acme/api workflow:deploy.yml"_s, GitHubTest::now()).run(workflow.client());
    EXPECT_EQ(workflow.targets().front().rfind("/repos/acme/api/actions/workflows/deploy.yml/runs?status=failure&created=", 0), 0u);
}

// A 403 becomes a GitHubError that carries the repository and the missing permission as separate
// values, so the caller can tell the user which token setting to change. An error of another type
// would not be caught here and would fail the test.
TEST(GitHubWorkflowRuns, NamesTheRepositoryAndActionsPermissionWhenRefused)
{
    Fixture github;
    github.answer("/repos/acme/api/actions/runs", R"({"message":"Resource not accessible by personal access token"})",
                  403);
    github.start();
    try {
        GitHubWorkflowRuns(u"repo:acme/api"_s, GitHubTest::now()).run(github.client());
        FAIL();
    } catch (const GitHubError &error) {
        EXPECT_EQ(error.kind(), GitHubError::Kind::cannotRead);
        EXPECT_EQ(error.text(), u"acme/api"_s);
        EXPECT_EQ(error.needs(), u"Actions"_s);
    }
}

// The release request carries no date, unlike the one for workflow runs, so the window and the
// draft rule are applied to the answer after it arrives.
TEST(GitHubReleases, KeepsPublishedReleasesOfTheWindowNeverDrafts)
{
    Fixture github;
    github.serve("/repos/acme/api/releases", u"releases.json"_s);
    github.start();
    const ResultSet all = GitHubReleases(u"repo:acme/api"_s, GitHubTest::now()).run(github.client());
    EXPECT_EQ(github.targets().front(), "/repos/acme/api/releases?per_page=100");
    EXPECT_EQ(names(all.columns), (QStringList{u"REPO:text"_s, u"TAG:text"_s, u"NAME:text"_s, u"PRERELEASE:text"_s,
                                               u"AUTHOR:text"_s, u"PUBLISHED:timestamp_ltz"_s, u"URL:text"_s,
                                               u"ID:text"_s}));
    EXPECT_FALSE(all.isTruncated);
    QStringList ids;
    // Cell 7 is the ID column. The ids alone show which of the recorded releases were kept and in
    // what order.
    for (const ResultRow &row : all.rows)
        ids.append(*row[7]);
    EXPECT_EQ(ids, (QStringList{u"11"_s, u"12"_s, u"16"_s}));
    EXPECT_EQ(all.rows[0], (ResultRow{u"acme/api"_s, u"v2.1.0"_s, u"Two one"_s, u"false"_s, u"octocat"_s,
                                      u"1714557600"_s, u"https://github.com/acme/api/releases/tag/v2.1.0"_s, u"11"_s}));
    // A release that does not say whether it is a pre-release gets a null cell, and the stable run
    // below still keeps it as 16.
    EXPECT_EQ(all.rows[2][3], std::nullopt);

    // The exclusion is also read without regard to case. It drops 12 and keeps both 11, marked
    // "false", and 16, whose mark is null: only a release known to be a pre-release is left out.
    const ResultSet stable = GitHubReleases(u"repo:acme/api -IS:PRERELEASE"_s, GitHubTest::now()).run(github.client());
    ids.clear();
    for (const ResultRow &row : stable.rows)
        ids.append(*row[7]);
    EXPECT_EQ(ids, (QStringList{u"11"_s, u"16"_s}));

    // The exclusion alone names nothing to ask about, so at least one repo: is required.
    EXPECT_EQ(invalid([] { GitHubReleases(u"-is:prerelease"_s, GitHubTest::now()); }),
              u"Name a repository: repo:owner/name, one or more."_s);
    EXPECT_EQ(invalid([] { GitHubReleases(u"repo:acme/api branch:main"_s, GitHubTest::now()); }),
              u"Unknown filter \"branch:\". Use repo: or -is:prerelease."_s);
    EXPECT_EQ(invalid([] { GitHubReleases(u"open"_s, GitHubTest::now()); }),
              u"\"open\" is not a filter: write key:value, like repo:acme/api. Use repo: or -is:prerelease."_s);
}

// Builds a JSON page of exactly 100 releases, the per_page the monitor asks for, since only a full
// page leaves open whether more follow. The argument is pasted in as raw JSON, so callers bring
// their own quotes or pass a bare null.
std::string fullPage(const QString &lastCreated)
{
    QStringList releases;
    for (int i = 0; i < 100; ++i)
        releases.append(u"{\"id\":%1,\"published_at\":\"2024-05-01T00:00:00Z\",\"created_at\":%2}"_s.arg(i + 1).arg(
            i == 99 ? lastCreated : u"\"2024-05-01T00:00:00Z\""_s));
    return QString(u"["_s + releases.join(u',') + u"]"_s).toStdString();
}

// After a full page, the created_at of the last release decides whether older ones could still
// belong to the window. 2024-03-31 lies before it, so the answer is complete; 2024-04-30 lies
// inside it, so releases may be missing. A null date settles nothing and is treated as truncated.
TEST(GitHubReleases, AFullPageReachingIntoTheWindowTruncates)
{
    struct Case {
        QString lastCreated;
        bool truncated;
    };
    for (const Case &c : {Case{u"\"2024-03-31T00:00:00Z\""_s, false}, Case{u"\"2024-04-30T00:00:00Z\""_s, true},
                          Case{u"null"_s, true}}) {
        Fixture github;
        github.answer("/repos/acme/api/releases", fullPage(c.lastCreated));
        github.start();
        const ResultSet answer = GitHubReleases(u"repo:acme/api"_s, GitHubTest::now()).run(github.client());
        EXPECT_EQ(answer.isTruncated, c.truncated) << c.lastCreated.toStdString();
        // The row count is the same in each case, because rows are chosen by published_at. The
        // release created on 2024-03-31 but published on 2024-05-01 therefore stays.
        EXPECT_EQ(answer.rows.size(), 100);
    }
}

TEST(GitHubSecurityAlerts, RefusesQueriesItCannotRun)
{
    // The braces matter: with parentheses, GitHubSecurityAlerts(text); would declare a new
    // variable called text instead of building a monitor from it.
    const auto build = [](const QString &text) { return invalid([&] { GitHubSecurityAlerts{text}; }); };
    EXPECT_EQ(build(u"org:acme.io"_s), u"org:acme.io is not an organization name, like org:acme."_s);
    EXPECT_EQ(build(u"org:acme_io"_s), u"accepted"_s);
    EXPECT_EQ(build(u"severity:high"_s), u"Name a repository or an organization: repo:owner/name or org:name."_s);
    // With no target given, the missing target is reported rather than the unknown tool.
    EXPECT_EQ(build(u"tool:nope"_s), u"Name a repository or an organization: repo:owner/name or org:name."_s);
    // The trailing comma leaves an empty last entry, which is refused like any unknown tool
    // instead of being skipped.
    EXPECT_EQ(build(u"repo:acme/api tool:dependabot,"_s),
              u"tool:dependabot,: \"\" is not one of dependabot, code-scanning or secret-scanning."_s);
    EXPECT_EQ(build(u"org:acme severity:urgent"_s),
              u"severity:urgent: \"urgent\" is not one of critical, high, medium or low."_s);
    EXPECT_EQ(build(u"org:acme tool:dependabot tool:code-scanning"_s), u"tool: is given twice; give it once."_s);
    EXPECT_EQ(build(u"org:acme label:x"_s), u"Unknown filter \"label:\". Use repo:, org:, tool: or severity:."_s);
}

// Three runs leave six requests, in the order of the tools. Without tool:, only Dependabot and
// code scanning are asked, not secret scanning. For critical,high Dependabot takes both severities
// in one request, while code scanning is asked once for each. The secret scanning request carries
// no severity even though the query names one.
TEST(GitHubSecurityAlerts, ReadsEachTargetAndToolInOrder)
{
    Fixture github;
    github.answer("/orgs/acme/dependabot/alerts", "[]");
    github.answer("/orgs/acme/code-scanning/alerts", "[]");
    github.answer("/repos/acme/api/secret-scanning/alerts", "[]");
    github.start();
    GitHubSecurityAlerts(u"org:acme"_s).run(github.client());
    GitHubSecurityAlerts(u"org:acme severity:critical,high"_s).run(github.client());
    GitHubSecurityAlerts(u"repo:acme/api tool:secret-scanning severity:high"_s).run(github.client());
    EXPECT_EQ(github.targets(),
              (std::vector<std::string>{"/orgs/acme/dependabot/alerts?state=open&per_page=100",
                                        "/orgs/acme/code-scanning/alerts?state=open&per_page=100",
                                        "/orgs/acme/dependabot/alerts?state=open&per_page=100&severity=critical%2Chigh",
                                        "/orgs/acme/code-scanning/alerts?state=open&per_page=100&severity=critical",
                                        "/orgs/acme/code-scanning/alerts?state=open&per_page=100&severity=high",
                                        "/repos/acme/api/secret-scanning/alerts?state=open&per_page=100&hide_secret=true&after="}));
}

// The repository and its organization are read in turn for the same alerts, so the answer must
// merge both without losing an alert that cannot be matched to a repository.
TEST(GitHubSecurityAlerts, AnswersOneRowPerAlertOfEveryTool)
{
    Fixture github;
    github.serve("/repos/Acme/API/dependabot/alerts", u"dependabot-alerts.json"_s);
    github.serve("/repos/Acme/API/code-scanning/alerts", u"code-scanning-alerts.json"_s);
    github.serve("/repos/Acme/API/secret-scanning/alerts", u"secret-scanning-alerts.json"_s);
    github.serve("/orgs/acme/dependabot/alerts", u"dependabot-alerts.json"_s);
    github.answer("/orgs/acme/code-scanning/alerts", "[]");
    github.answer("/orgs/acme/secret-scanning/alerts", R"([{"number":9,"repository":{"full_name":"acme/api"}},{"number":3}])");
    github.start();
    const ResultSet answer =
        GitHubSecurityAlerts(u"repo:Acme/API org:acme tool:dependabot,code-scanning,secret-scanning"_s).run(github.client());
    EXPECT_EQ(names(answer.columns),
              (QStringList{u"REPO:text"_s, u"SEVERITY:text"_s, u"SUMMARY:text"_s, u"SOURCE:text"_s, u"NUMBER:text"_s,
                           u"STATE:text"_s, u"SUBJECT:text"_s, u"IDENTIFIER:text"_s, u"CREATED:timestamp_ltz"_s,
                           u"URL:text"_s}));
    EXPECT_FALSE(answer.isTruncated);
    // Alerts met again through the organization give no second row; an
    // organization alert without a repository has none.
    ASSERT_EQ(answer.rows.size(), 6);
    EXPECT_EQ(answer.rows[0], (ResultRow{u"acme/api"_s, u"high"_s, u"Prototype pollution in lodash"_s, u"dependabot"_s,
                                         u"2"_s, u"open"_s, u"lodash (npm)"_s, u"CVE-2019-10744"_s, u"1714557600"_s,
                                         u"https://github.com/acme/api/security/dependabot/2"_s}));
    // This alert names no repository, so the cell takes the one from the query in the spelling
    // typed there, Acme/API. The row before it shows the spelling from GitHub's answer instead.
    EXPECT_EQ(answer.rows[1], (ResultRow{u"Acme/API"_s, u"low"_s, u"Left pad"_s, u"dependabot"_s, u"1"_s, u"open"_s,
                                         u"left-pad"_s, u"GHSA-aaaa-bbbb-cccc"_s, std::nullopt, std::nullopt}));
    EXPECT_EQ(answer.rows[2], (ResultRow{u"acme/api"_s, u"high"_s, u"Arbitrary file write during zip extraction"_s,
                                         u"code-scanning"_s, u"4"_s, u"open"_s, u"src/app.js:12"_s, u"js/zipslip"_s,
                                         u"1714557600"_s, u"https://github.com/acme/api/security/code-scanning/4"_s}));
    // Secret alerts have no severity, so that cell is null and the summary tells the validity
    // instead.
    EXPECT_EQ(answer.rows[3], (ResultRow{u"acme/api"_s, std::nullopt, u"Validity: active"_s, u"secret-scanning"_s,
                                         u"9"_s, u"open"_s, u"Adafruit IO Key"_s, u"adafruit_io_key"_s,
                                         u"1714557600"_s, u"https://github.com/acme/api/security/secret-scanning/9"_s}));
    // Through the organization: the left-pad alert has no repository there.
    EXPECT_EQ(answer.rows[4][0], std::nullopt);
    EXPECT_EQ(answer.rows[4][4], u"1"_s);
    // A number is enough for a row, and each other value GitHub left out becomes null. Only the
    // source is filled in by the monitor itself.
    EXPECT_EQ(answer.rows[5], (ResultRow{std::nullopt, std::nullopt, std::nullopt, u"secret-scanning"_s, u"3"_s,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

// Covers the three ways a next link ends the reading: the page limit, a link without a cursor, and
// a link to another host.
TEST(GitHubSecurityAlerts, StopsAtTenCursorPagesOrAtANumberedLink)
{
    Fixture github;
    github.service.routes().Get("/orgs/acme/dependabot/alerts", [](const httplib::Request &req, httplib::Response &res) {
        // The first request has no cursor and counts as page 0. It answers alert 1 and points to
        // after=1, and so on without end. The tenth request has after=9 and answers alert 10, and
        // its link to after=10 is not followed. Each page has its own alert number, so ten pages
        // give ten distinct rows.
        const int page = req.has_param("after") ? std::stoi(req.get_param_value("after")) : 0;
        res.set_header("Link", "<https://api.github.com/orgs/acme/dependabot/alerts?per_page=100&after="
                                   + std::to_string(page + 1) + ">; rel=\"next\"");
        res.set_content(R"([{"number":)" + std::to_string(page + 1) + "}]", "application/json");
    });
    github.service.routes().Get("/orgs/numbered/dependabot/alerts", [](const httplib::Request &, httplib::Response &res) {
        // This link offers page=2 and no after cursor. It is not followed, but it proves that more
        // exists, so the single row comes back marked as truncated.
        res.set_header("Link", "<https://api.github.com/orgs/numbered/dependabot/alerts?page=2>; rel=\"next\"");
        res.set_content(R"([{"number":1}])", "application/json");
    });
    github.service.routes().Get("/orgs/away/dependabot/alerts", [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Link", "<https://evil.example/steal?after=x>; rel=\"next\"");
        res.set_content(R"([{"number":1}])", "application/json");
    });
    github.start();
    const ResultSet ten = GitHubSecurityAlerts(u"org:acme tool:dependabot"_s).run(github.client());
    EXPECT_EQ(ten.rows.size(), 10);
    EXPECT_TRUE(ten.isTruncated);
    // Checked before the other two runs, which would add their own requests to the same log.
    EXPECT_EQ(github.requests().size(), 10u);

    const ResultSet numbered = GitHubSecurityAlerts(u"org:numbered tool:dependabot"_s).run(github.client());
    EXPECT_EQ(numbered.rows.size(), 1);
    EXPECT_TRUE(numbered.isTruncated);

    // A next link that leaves the API host is an error for the whole run, not a truncated answer,
    // and so the rows already read are not returned.
    try {
        GitHubSecurityAlerts(u"org:away tool:dependabot"_s).run(github.client());
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.message(), u"The answer could not be read: GitHub pointed the next page away from api.github.com."_s);
    }
}

// A result missing one series would look like a repository without alerts, so the run throws
// instead of returning what it has.
TEST(GitHubSecurityAlerts, OneRefusedSeriesFailsTheWholeCheck)
{
    Fixture github;
    github.answer("/repos/acme/api/secret-scanning/alerts", "[]");
    github.answer("/repos/acme/web/secret-scanning/alerts", R"({"message":"Forbidden"})", 403);
    github.answer("/repos/acme/bad/dependabot/alerts", R"([{"state":"open"}])");
    github.start();
    // acme/api answers an empty list first, and the refusal of acme/web still ends the run.
    EXPECT_THROW(GitHubSecurityAlerts(u"repo:acme/api repo:acme/web tool:secret-scanning"_s).run(github.client()),
                 GitHubError);
    try {
        GitHubSecurityAlerts(u"repo:acme/bad tool:dependabot"_s).run(github.client());
        FAIL();
    } catch (const HTTPFetchError &error) {
        // The number is the one field an alert cannot lack. The detail gives the place in the
        // JSON, here the first element of the array, and the type is HTTPFetchError because the
        // request was answered but its content could not be used.
        EXPECT_EQ(error.detail(), u"GitHub's answer has no [0].number"_s);
    }
}

} // namespace

} // namespace GitHubMonitorsTests
