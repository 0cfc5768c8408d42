// The Sentry monitor queries: their words, the searches they send (projects
// by numeric id, as Sentry's searches take them), the issue and release rows,
// and when an answer is capped.

#include "SentryFixture.h"
#include "Services/Sentry/SentryQueryForms.h"

#include <gtest/gtest.h>

namespace SentryMonitorsTests {

using namespace Qt::StringLiterals;
using SentryTest::Fixture;

namespace {

// Returns the message with which build refuses its input, or "accepted" if it does not throw, so a
// missing refusal shows up as a plain text mismatch. Errors other than SentryError pass through
// and fail the test.
QString refusal(const std::function<void()> &build)
{
    try {
        build();
    } catch (const SentryError &error) {
        EXPECT_EQ(error.kind(), SentryError::Kind::invalid);
        return error.message();
    }
    return u"accepted"_s;
}

// Project and environment words become request parameters, so they must leave the search text; the
// remaining words keep their order.
TEST(SentryFilters, TakesProjectAndEnvironmentWordsOutAndRefusesBadOnes)
{
    // Any run of white space separates words, and quotes do not hold them together, so "a b"
    // becomes two words. The keys ignore case but the values keep theirs: Prod stays apart from
    // production.
    const SentryFilters filters(u"PROJECT:api  environment:production\tlevel:error\n\"a b\" Environment:Prod"_s);
    EXPECT_EQ(filters.projects, QStringList{u"api"_s});
    EXPECT_EQ(filters.environments, (QStringList{u"production"_s, u"Prod"_s}));
    EXPECT_EQ(filters.words, (QStringList{u"level:error"_s, u"\"a"_s, u"b\""_s}));
    const QString slug = u" is not a project slug, like project:checkout: lower-case letters, digits, - and _."_s;
    EXPECT_EQ(refusal([] { SentryFilters(u"project:Api"_s); }), u"project:Api"_s + slug);
    EXPECT_EQ(refusal([] { SentryFilters(u"project:"_s); }), u"project:"_s + slug);
    const QString env = u" is not an environment name, like environment:production."_s;
    EXPECT_EQ(refusal([] { SentryFilters(u"environment:"_s); }), u"environment:"_s + env);
    EXPECT_EQ(refusal([] { SentryFilters(u"environment:a/b"_s); }), u"environment:a/b"_s + env);
    // Two words are bad here, and the first one in the text is the one reported.
    EXPECT_EQ(refusal([] { SentryFilters(u"environment:a\"b project:Bad"_s); }), u"environment:a\"b"_s + env);
}

// One query text can become several searches. For regressions each state gets its own, while the
// other kinds here give a single one.
TEST(SentryIssueSearch, BuildsEachKindsSearches)
{
    const auto searches = [](const QString &text, const QString &kind) {
        return SentryIssueSearch(text, kind).searches;
    };
    EXPECT_EQ(searches(QString(), u"sentry.issues"_s), QStringList{u"is:unresolved"_s});
    EXPECT_EQ(searches(u"project:api level:error  firstSeen:-24h"_s, u"sentry.issues"_s),
              QStringList{u"level:error firstSeen:-24h"_s});
    // The text names escalating first, yet the searches come out in a fixed order, regressed
    // first. Naming one state limits the kind to one search, and naming none means both, with the
    // other words repeated in each.
    EXPECT_EQ(searches(u"is:escalating is:regressed"_s, u"sentry.regressions"_s),
              (QStringList{u"is:regressed"_s, u"is:escalating"_s}));
    EXPECT_EQ(searches(u"is:REGRESSED"_s, u"sentry.regressions"_s), QStringList{u"is:regressed"_s});
    EXPECT_EQ(searches(u"is:Escalating level:error"_s, u"sentry.regressions"_s),
              QStringList{u"is:escalating level:error"_s});
    EXPECT_EQ(searches(u"level:error"_s, u"sentry.regressions"_s),
              (QStringList{u"is:regressed level:error"_s, u"is:escalating level:error"_s}));
    EXPECT_EQ(searches(QString(), u"sentry.assigned"_s), QStringList{u"assigned:me is:unresolved"_s});
    EXPECT_EQ(searches(u"project:api"_s, u"sentry.outages"_s),
              QStringList{u"is:unresolved issue.type:[monitor_check_in_failure,uptime_domain_failure,metric_issue]"_s});
    // A single monitor type is written without brackets, several as a bracketed list. An empty set
    // gives an empty list, which the outages form below refuses to read back.
    EXPECT_EQ(SentryIssueSearch::outages({SentryOutage::uptime}), u"is:unresolved issue.type:uptime_domain_failure"_s);
    EXPECT_EQ(SentryIssueSearch::outages({}), u"is:unresolved issue.type:[]"_s);
}

// The first issue is complete and mixes number kinds: the count is a number and the user count a
// string. The second has a numeric id, an unreadable user count, a blank assignee, a slug of the
// wrong kind and a script link, and it must still give a row.
std::string sentryIssuesPage()
{
    return R"json([
      {"id":"4321","shortId":"API-1","title":"TypeError: x is undefined","culprit":"app/main.js","level":"error",
       "status":"unresolved","substatus":"regressed","priority":"high","issueCategory":"error","issueType":"error",
       "project":{"slug":"api"},"assignedTo":{"type":"team","name":"backend"},"count":42,"userCount":"12",
       "firstSeen":"2024-05-09T10:00:00.123Z","lastSeen":"2024-05-10T11:00:00Z",
       "permalink":"https://acme.sentry.io/issues/4321/","firstRelease":{"version":7}},
      {"id":4322,"shortId":"API-2","title":"Slow query","userCount":"abc","assignedTo":{"name":"   "},
       "permalink":"javascript:alert(1)","project":{"slug":5},"isUnhandled":"yes"}
    ])json";
}

// Follows one run from slugs to rows: the project list is fetched once to find the ids, both
// searches use them, and the results are merged by issue.
TEST(SentryIssueSearch, SendsProjectIdsAndAnswersOneRowPerIssue)
{
    Fixture sentry;
    sentry.projects("de.sentry.io");
    // The escalating search returns a bare API-1. If it replaced the full one from the regressed
    // search, the first row's title and dates would vanish. The rfind call with position 0 tests
    // for a prefix.
    sentry.on("de.sentry.io", "/api/0/organizations/acme/issues/", [](const httplib::Request &req, httplib::Response &res) {
        // Both regression searches find API-1.
        res.set_content(req.get_param_value("query").rfind("is:escalating", 0) == 0 ? R"([{"id":"4321","shortId":"API-1"}])"
                                                                                    : sentryIssuesPage(),
                        "application/json");
    });
    sentry.start();
    // Held outside the session because both runs must share it; session() makes a new memory when
    // given none.
    const auto memory = std::make_shared<SentryRegions>();
    const QueryAnswer answer =
        SentryIssueSearch(u"project:web project:api environment:production level:error"_s, u"sentry.regressions"_s)
            .answer(sentry.session(memory));
    // The ids follow the order of the words, web before api, hence 12 before 11.
    EXPECT_EQ(sentry.targets(),
              (std::vector<std::string>{
                  "de.sentry.io /api/0/organizations/acme/projects/?per_page=100",
                  "de.sentry.io /api/0/organizations/acme/issues/?query=is%3Aregressed%20level%3Aerror&sort=new"
                  "&limit=100&project=12&project=11&environment=production",
                  "de.sentry.io /api/0/organizations/acme/issues/?query=is%3Aescalating%20level%3Aerror&sort=new"
                  "&limit=100&project=12&project=11&environment=production"}));
    EXPECT_EQ(answer.result.columns.size(), 17);
    EXPECT_EQ(answer.result.columns[13].type, u"timestamp_ltz"_s);
    EXPECT_FALSE(answer.result.isTruncated);
    EXPECT_TRUE(answer.warnings.isEmpty());
    ASSERT_EQ(answer.result.rows.size(), 2);
    // A team assignee is marked with #, and times become epoch seconds with the fraction dropped:
    // 10:00:00.123 on 9 May is 1715248800.
    EXPECT_EQ(answer.result.rows[0],
              (ResultRow{u"API-1"_s, u"TypeError: x is undefined"_s, u"app/main.js"_s, u"error"_s, u"unresolved"_s,
                         u"regressed"_s, u"high"_s, u"error"_s, u"error"_s, u"api"_s, u"#backend"_s, u"42"_s, u"12"_s,
                         u"1715248800"_s, u"1715338800"_s, u"https://acme.sentry.io/issues/4321/"_s, u"4321"_s}));
    const ResultRow &second = answer.result.rows[1];
    EXPECT_EQ(second[9], std::nullopt);  // a project slug of another kind counts as absent
    EXPECT_EQ(second[10], std::nullopt); // a blank assignee shows nothing
    EXPECT_EQ(second[12], std::nullopt); // "abc" users
    // The javascript link is not taken over; the address is built from the organization and the
    // issue's id instead.
    EXPECT_EQ(second[15], u"https://sentry.io/organizations/acme/issues/4322/"_s);
    EXPECT_EQ(second[16], u"4322"_s);

    // The ids are remembered: a second run asks for the issues alone.
    SentryIssueSearch(u"project:api"_s, u"sentry.issues"_s).answer(sentry.session(memory));
    EXPECT_EQ(sentry.targets().back(),
              "de.sentry.io /api/0/organizations/acme/issues/?query=is%3Aunresolved&sort=new&limit=100&project=11");
    // Three requests from the first run and one from the second, so the project list was not
    // fetched again.
    EXPECT_EQ(sentry.requests().size(), 4u);
}

// Two failures that must not pass as an empty answer: a misspelt project, which would otherwise
// look like a project without issues, and an issue that cannot be identified.
TEST(SentryIssueSearch, RefusesAProjectTheOrganizationLacksAndFailsAPageWithoutIds)
{
    Fixture sentry;
    sentry.projects("de.sentry.io");
    sentry.answer("de.sentry.io", "/api/0/organizations/acme/issues/", R"([{"shortId":"X-1"}])");
    sentry.start();
    EXPECT_EQ(refusal([&] { SentryIssueSearch(u"project:nope"_s, u"sentry.issues"_s).answer(sentry.session()); }),
              u"project:nope is not a project of acme that this token can see. Check the slug in the project's "
              u"settings."_s);
    // Without a project filter the issues page is the first thing asked. One entry without an id
    // fails the whole page, as an HTTPFetchError, which refusal() does not catch.
    try {
        SentryIssueSearch(QString(), u"sentry.issues"_s).answer(sentry.session());
        ADD_FAILURE();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.message(), u"The answer could not be read: Sentry's answer has no [0].id."_s);
    }
}

// Running out of requests ends the paging of the current search, not the run: two searches give
// two requests, and neither follows its next link.
TEST(SentryIssueSearch, ARateLimitedSearchLetsTheNextRunAndWarnsOnce)
{
    Fixture sentry;
    sentry.on("de.sentry.io", "/api/0/organizations/acme/issues/", [](const httplib::Request &req, httplib::Response &res) {
        res.set_header("Link", "<https://de.sentry.io/api/0/organizations/acme/issues/?cursor=1>; rel=\"next\"; "
                               "results=\"true\"; cursor=\"1\"");
        // Nothing remains of the allowance although the Link header promises another page, so the
        // answer counts as truncated.
        res.set_header("X-Sentry-Rate-Limit-Remaining", "0");
        // The id is the length of the search text, 12 for is:regressed and 13 for is:escalating,
        // so the two rows are not merged as one issue.
        res.set_content(R"([{"id":")" + std::to_string(req.get_param_value("query").size()) + R"("}])",
                        "application/json");
    });
    sentry.start();
    const QueryAnswer answer = SentryIssueSearch(QString(), u"sentry.regressions"_s).answer(sentry.session());
    EXPECT_EQ(sentry.requests().size(), 2u);
    EXPECT_EQ(answer.result.rows.size(), 2);
    EXPECT_TRUE(answer.result.isTruncated);
    EXPECT_EQ(answer.warnings, QStringList{u"Sentry's rate limit was reached; the next check tries again."_s});
}

TEST(SentryReleases, ReadsProjectsOnlyAndKeepsTheLastThirtyDaysOnce)
{
    // These refusals come from the constructor, before a session exists. An environment alone does
    // not replace the required project.
    EXPECT_EQ(refusal([] { SentryReleases(QString(), SentryTest::now()); }),
              u"Name a project: project:slug, one or more, then optionally environment:name."_s);
    EXPECT_EQ(refusal([] { SentryReleases(u"environment:production"_s, SentryTest::now()); }),
              u"Name a project: project:slug, one or more, then optionally environment:name."_s);
    // Releases take no search words; the first one left over is named in the message. A malformed
    // project word is reported ahead of it, as the next check shows.
    EXPECT_EQ(refusal([] { SentryReleases(u"project:api foo bar"_s, SentryTest::now()); }),
              u"\"foo\" is not a filter of new releases: write project:slug, and optionally environment:name."_s);
    EXPECT_TRUE(refusal([] { SentryReleases(u"project:Api foo"_s, SentryTest::now()); }).startsWith(u"project:Api is not"_s));

    Fixture sentry;
    sentry.projects("de.sentry.io");
    // since = 2024-04-10T12:00:00Z
    sentry.on("de.sentry.io", "/api/0/organizations/acme/releases/", [](const httplib::Request &req, httplib::Response &res) {
        // The second page repeats a release from the first and ends one second before the limit.
        // That old release stops the reading, so the third page offered by the header is not
        // requested, and the answer still counts as complete.
        if (req.has_param("cursor")) {
            res.set_content(R"([{"version":"1.0?x=1#f%2F..","dateCreated":"2024-05-01T00:00:00Z"},
                                {"version":"old","dateCreated":"2024-04-10T11:59:59Z"}])",
                            "application/json");
            res.set_header("Link", "<https://de.sentry.io/api/0/organizations/acme/releases/?cursor=2>; "
                                   "rel=\"next\"; results=\"true\"");
            return;
        }
        res.set_header("Link", "<https://de.sentry.io/api/0/organizations/acme/releases/?cursor=1>; rel=\"next\"; "
                               "results=\"true\"");
        // The undated release is dropped, while edge lies exactly on the limit and is kept without
        // ending the reading. A project entry without a slug is skipped, leaving just web.
        res.set_content(R"([{"id":9,"version":"2.0","newGroups":3,"dateCreated":"2024-05-09T00:00:00Z",
                             "dateReleased":"2024-05-09T01:00:00Z","projects":[{"slug":"web"},{"name":"x"}]},
                            {"version":"nodate"},
                            {"version":"1.0?x=1#f%2F..","dateCreated":"2024-05-01T00:00:00Z"},
                            {"version":"edge","dateCreated":"2024-04-10T12:00:00Z"}])",
                        "application/json");
    });
    sentry.start();
    const QueryAnswer answer =
        SentryReleases(u"project:web project:api environment:production"_s, SentryTest::now()).answer(sentry.session());
    // The next page is asked by the address in the Link header as it stands, so the project and
    // environment parameters are not added again.
    EXPECT_EQ(sentry.targets(),
              (std::vector<std::string>{
                  "de.sentry.io /api/0/organizations/acme/projects/?per_page=100",
                  "de.sentry.io /api/0/organizations/acme/releases/?per_page=100&project=12&project=11"
                  "&environment=production",
                  "de.sentry.io /api/0/organizations/acme/releases/?cursor=1"}));
    EXPECT_FALSE(answer.result.isTruncated);
    ASSERT_EQ(answer.result.rows.size(), 3);
    EXPECT_EQ(answer.result.rows[0],
              (ResultRow{u"2.0"_s, u"web"_s, u"3"_s, u"1715212800"_s, u"1715216400"_s,
                         u"https://sentry.io/organizations/acme/releases/2.0/"_s, u"9"_s}));
    EXPECT_EQ(answer.result.rows[1][0], u"1.0?x=1#f%2F.."_s);
    // In the link the version is encoded as one path component, while column 0 keeps it as Sentry
    // gave it.
    EXPECT_EQ(answer.result.rows[1][5], u"https://sentry.io/organizations/acme/releases/1.0%3Fx%3D1%23f%252F../"_s);
    EXPECT_EQ(answer.result.rows[1][6], std::nullopt);
    EXPECT_EQ(answer.result.rows[2][0], u"edge"_s);
}

// A form may read back just the queries it can write in full. Accepting an extra word would lose
// it when the form is saved, so fromQuery returns nothing for such text.
TEST(SentryQueryForms, ReadOnlyWhatTheyWrite)
{
    SentryRegressionsForm regressions;
    // The states are held in an unordered set, yet the text has to come out in a fixed order.
    EXPECT_EQ(regressions.query(), u"is:regressed is:escalating"_s);
    // White space inside a name would split it into two words, so it is removed: "w eb" becomes
    // web, and a blank environment is left out.
    regressions.projects = {u"api"_s, u"w eb"_s};
    regressions.environments = {u"production"_s, u" "_s};
    EXPECT_EQ(regressions.query(), u"project:api project:web environment:production is:regressed is:escalating"_s);
    EXPECT_EQ(SentryRegressionsForm::fromQuery(u"is:Escalating"_s)->states, QSet<QString>{u"escalating"_s});
    EXPECT_FALSE(SentryRegressionsForm::fromQuery(u"is:regressed is:regressed"_s));
    EXPECT_FALSE(SentryRegressionsForm::fromQuery(u"is:regressed level:error"_s));
    EXPECT_EQ(SentryRegressionsForm::fromQuery(u"project:api"_s)->states.size(), 2);
    // An empty choice of states does not survive the round trip: it reads back as both, like a
    // query that names none.
    regressions.states.clear();
    EXPECT_EQ(SentryRegressionsForm::fromQuery(regressions.query())->states.size(), 2);

    SentryAssignedForm assigned;
    EXPECT_EQ(assigned.query(), u"assigned:me is:unresolved"_s);
    assigned.includesSuggested = true;
    EXPECT_EQ(assigned.query(), u"assigned_or_suggested:me is:unresolved"_s);
    // Word order and letter case do not matter, but both words are required, once each.
    EXPECT_FALSE(SentryAssignedForm::fromQuery(u"is:unresolved ASSIGNED:ME"_s)->includesSuggested);
    EXPECT_FALSE(SentryAssignedForm::fromQuery(u"assigned:me"_s));
    EXPECT_FALSE(SentryAssignedForm::fromQuery(u"assigned:me is:unresolved is:unresolved"_s));

    SentryOutagesForm outages;
    EXPECT_EQ(outages.query(), u"is:unresolved issue.type:[monitor_check_in_failure,uptime_domain_failure]"_s);
    outages.monitors = {SentryOutage::uptime};
    EXPECT_EQ(SentryOutagesForm::fromQuery(outages.query())->monitors, QSet<SentryOutage>{SentryOutage::uptime});
    // A bracketed list of one type is also read, though a single type is accepted without brackets
    // too.
    EXPECT_EQ(SentryOutagesForm::fromQuery(u"issue.type:[monitor_check_in_failure] is:unresolved"_s)->monitors,
              QSet<SentryOutage>{SentryOutage::cron});
    // An empty list, an unknown type, a repeated type, a trailing comma and a missing type filter
    // are all refused.
    for (const QString &refused :
         {u"is:unresolved issue.type:[]"_s, u"is:unresolved issue.type:[cron]"_s,
          u"is:unresolved issue.type:metric_issue,metric_issue"_s, u"is:unresolved issue.type:metric_issue,"_s,
          u"is:unresolved"_s})
        EXPECT_FALSE(SentryOutagesForm::fromQuery(refused)) << refused.toStdString();
    // An empty query reads as all three monitor types, matching the search it would run, whereas a
    // new form starts with two.
    EXPECT_EQ(SentryOutagesForm::fromQuery(QString())->monitors.size(), 3);

    EXPECT_TRUE(SentryReleasesForm::fromQuery(u"project:api environment:production"_s));
    EXPECT_FALSE(SentryReleasesForm::fromQuery(u"project:api is:unresolved"_s));
}

} // namespace

} // namespace SentryMonitorsTests
