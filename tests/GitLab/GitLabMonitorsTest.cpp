// The GitLab monitors against GitLab served from loopback under its real
// host names: each kind's exact targets and query order, the token header,
// the one page per project, what makes an answer truncated, and answers
// that cannot be read.

#include "GitLabFixture.h"
#include "Services/GitLab/GitLabMonitors.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Builds one list item. The text in extra lands just before the closing brace, so it has to begin
// with its own comma. The fraction in created_at and the +02:00 offset in updated_at are there to
// test how times are converted.
std::string gitlabMergeRequest(int id, int iid, const std::string &extra = {})
{
    return "{\"id\":" + std::to_string(id) + ",\"iid\":" + std::to_string(iid)
           + ",\"project_id\":3,\"title\":\"Fix\",\"state\":\"opened\",\"author\":{\"username\":\"ann\","
             "\"name\":\"Ann\"},\"assignees\":[{\"username\":\"bob\"},{\"username\":\"cy\"}],\"labels\":[\"bug\",\"ui\"],"
             "\"draft\":false,\"source_branch\":\"feature/x\",\"target_branch\":\"main\","
             "\"created_at\":\"2024-05-01T10:00:00.9999Z\",\"updated_at\":\"2024-05-02T10:00:00+02:00\","
             "\"web_url\":\"https://gitlab.com/acme/api/-/merge_requests/"
           + std::to_string(iid) + "\",\"references\":{\"full\":\"acme/api!" + std::to_string(iid) + "\"}" + extra + "}";
}

// Joins count items into a JSON array, calling item with 0 up to count - 1; a count of 0 gives
// "[]".
std::string gitlabList(int count, const std::function<std::string(int)> &item)
{
    std::string body = "[";
    for (int i = 0; i < count; ++i)
        body += (i ? "," : "") + item(i);
    return body + "]";
}

// Joins a row into one string so a test can compare it whole. An absent cell shows as the
// empty-set sign, which keeps it apart from a cell holding empty text.
QString cellsOf(const ResultSet &result, int row)
{
    QStringList cells;
    for (const ResultCell &cell : result.rows[row])
        cells.append(cell.value_or(u"\u2205"_s));
    return cells.join(u'|');
}

TEST(GitLabChangesRun, ReadsTheUserLevelListWithTheTokenHeaderAndFormsRows)
{
    GitLabTest::Fixture gitlab;
    // The second item has just its three numbers, to show which cells may be missing without
    // failing the run.
    gitlab.answer("/api/v4/merge_requests",
                  "[" + gitlabMergeRequest(11, 42) + R"(,{"id":12,"iid":7,"project_id":3})" + "]");
    gitlab.start();
    // An empty query means scope assigned_to_me and state opened, as the target below shows.
    const GitLabChanges monitor(u""_s, GitLabChanges::Kind::mergeRequests);
    const ResultSet result = monitor.run(gitlab.client());
    // The comparison covers the whole target, so a change in the order of parameters fails here.
    EXPECT_EQ(gitlab.targets(), std::vector<std::string>{"/api/v4/merge_requests?scope=assigned_to_me&state=opened&"
                                                         "order_by=created_at&sort=desc&per_page=100"});
    // auto copies the request, so it does not depend on the list it was taken from.
    const auto request = gitlab.service.server().requests().front();
    EXPECT_EQ(request.header("PRIVATE-TOKEN"), GitLabTest::token.toStdString());
    EXPECT_FALSE(request.has("Authorization"));
    ASSERT_EQ(result.rows.size(), 2);
    // created_at 10:00:00.9999Z becomes 1714557600, with the fraction dropped and not rounded up.
    // updated_at 10:00 at +02:00 is 08:00 UTC, 1714636800. Labels and assignees are each joined
    // into one cell.
    EXPECT_EQ(cellsOf(result, 0), u"acme/api|42|Fix|merge request|opened|ann|bug, ui|bob, cy|false|feature/x|main|"
                                  u"1714557600|1714636800|https://gitlab.com/acme/api/-/merge_requests/42|11|3"_s);
    // Missing labels and assignees give empty text, while other missing fields give absent cells.
    // The project is absent too, because the query names none to fall back on.
    EXPECT_EQ(cellsOf(result, 1), u"\u2205|7|\u2205|merge request|\u2205|\u2205|||\u2205|\u2205|\u2205|\u2205|\u2205|"
                                  u"\u2205|12|3"_s);
    EXPECT_FALSE(result.isTruncated);
}

TEST(GitLabChangesRun, SendsEachProjectAsOneComponentUnderTheInstallationsPath)
{
    GitLabTest::Fixture gitlab;
    // The pattern stands for both projects, since the server matches decoded paths where the
    // project's own slash is a plain one.
    gitlab.answer(R"(/gitlab/api/v4/projects/.+/issues)", "[]");
    gitlab.start();
    // The words are out of order and in mixed case on purpose: the request has a fixed parameter
    // order and lower-case words, but keeps the case of the project path.
    const GitLabChanges monitor(u"scope:ALL State:closed project:Acme/API project:acme/web/shop label:bug label:p1"_s,
                                GitLabChanges::Kind::issues);
    const ResultSet result = monitor.run(gitlab.client(u"https://git.acme.test:8443/gitlab/api/v4"_s));
    // One request per project, in the order typed. The slash within a project is sent as %2F so
    // that the path stays one component, and the two labels travel as one parameter joined by an
    // encoded comma.
    EXPECT_EQ(gitlab.targets(),
              (std::vector<std::string>{
                  "/gitlab/api/v4/projects/Acme%2FAPI/issues?scope=all&state=closed&labels=bug%2Cp1&order_by=created_at"
                  "&sort=desc&per_page=100",
                  "/gitlab/api/v4/projects/acme%2Fweb%2Fshop/issues?scope=all&state=closed&labels=bug%2Cp1&order_by="
                  "created_at&sort=desc&per_page=100"}));
    // The port belongs in the Host header because 8443 is not the default for https.
    for (const auto &request : gitlab.service.requestsTo(u"git.acme.test"_s))
        EXPECT_EQ(request.header("Host"), "git.acme.test:8443");
    EXPECT_TRUE(gitlab.service.requestsTo(u"gitlab.com"_s).empty());
}

TEST(GitLabChangesRun, MarksOnlyAFullPageWithANextPageTruncated)
{
    GitLabTest::Fixture gitlab;
    // 100 items match per_page=100, which makes this a full page. The tests below reuse it and
    // vary only the header.
    const std::string full = gitlabList(100, [](int i) { return gitlabMergeRequest(100 + i, i + 1); });
    gitlab.answer("/api/v4/projects/acme%2Ffull/merge_requests", full, 200, {{"X-Next-Page", "2"}});
    gitlab.answer("/api/v4/projects/acme%2Fblank/merge_requests", full, 200, {{"X-Next-Page", "  "}});
    gitlab.answer("/api/v4/projects/acme%2Fjunk/merge_requests", full, 200, {{"X-Next-Page", "next"}});
    // One item with a next page named: the page is short, so the header must be ignored.
    gitlab.answer("/api/v4/projects/acme%2Fshort/merge_requests", "[" + gitlabMergeRequest(1, 1) + "]", 200,
                  {{"X-Next-Page", "2"}});
    gitlab.start();
    const auto run = [&](const QString &project) {
        return GitLabChanges(u"scope:reviews project:acme/"_s + project, GitLabChanges::Kind::reviews).run(gitlab.client());
    };
    const ResultSet capped = run(u"full"_s);
    EXPECT_TRUE(capped.isTruncated);
    EXPECT_EQ(capped.rows.size(), 100);
    EXPECT_FALSE(run(u"blank"_s).isTruncated);
    EXPECT_FALSE(run(u"junk"_s).isTruncated);
    EXPECT_FALSE(run(u"short"_s).isTruncated);
    // Never a second page.
    EXPECT_EQ(gitlab.targets().size(), 4u);
    for (const std::string &target : gitlab.targets())
        EXPECT_EQ(target.find("page=2"), std::string::npos);
}

// The constructor does the checking, so neither a server nor a client is needed to see a query
// refused.
TEST(GitLabChangesRun, RefusesBadQueriesBeforeAnyRequest)
{
    // Each kind has its own vocabulary. state: is unknown to reviews and -is: to issues, and
    // merged is no state of an issue. scope:all is valid for merge requests only with a project
    // beside it, and for reviews not at all.
    const QList<std::tuple<QString, GitLabChanges::Kind, QString>> cases{
        {u"scope:all"_s, GitLabChanges::Kind::mergeRequests,
         u"scope:all needs a project: name one or more with project:group/name."_s},
        {u"scope:all project:acme/api"_s, GitLabChanges::Kind::reviews,
         u"scope:all is not one of reviews."_s},
        {u"state:merged"_s, GitLabChanges::Kind::reviews,
         u"Unknown filter \"state:\". Use scope:, project:, label: or -is:draft."_s},
        {u"-is:draft"_s, GitLabChanges::Kind::issues,
         u"Unknown filter \"-is:\". Use scope:, state:, project: or label:."_s},
        {u"state:opened state:closed"_s, GitLabChanges::Kind::issues, u"state: is given twice; give it once."_s},
        {u"state:merged"_s, GitLabChanges::Kind::issues, u"state:merged is not one of opened, closed or all."_s},
        {u"project:acme"_s, GitLabChanges::Kind::issues,
         u"project:acme is not a project path, like project:acme/api or project:acme/web/shop."_s},
    };
    for (const auto &[text, kind, sentence] : cases) {
        try {
            GitLabChanges(text, kind);
            FAIL() << text.toStdString();
        } catch (const GitLabError &error) {
            EXPECT_EQ(error.message(), sentence);
            // A query refused here counts as configuration, whereas a request GitLab itself
            // rejects with 400 is mapped to the query category.
            EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
        }
    }
    const GitLabChanges drafts(u"-IS:DRAFT"_s, GitLabChanges::Kind::mergeRequests);
    // The draft parameter comes third, after scope and state.
    EXPECT_EQ(drafts.parameters.at(2).name, u"draft"_s);
}

TEST(GitLabPipelinesRun, ReadsSevenDaysOfEachProjectNewestFirst)
{
    GitLabTest::Fixture gitlab;
    gitlab.answer("/api/v4/projects/acme%2Fapi/pipelines",
                  R"([{"id":900,"iid":12,"project_id":3,"status":"failed","source":"push","ref":"main","sha":"abcdef1234",
                      "name":"Build","created_at":"2024-05-09T10:00:00Z","updated_at":"2024-05-09T10:05:00.5Z",
                      "web_url":"https://gitlab.com/acme/api/-/pipelines/900"},{"id":899,"project_id":3}])");
    gitlab.start();
    // The time is passed in so the seven-day window has a fixed start: 12:00 UTC on 10 May gives
    // updated_after 2024-05-03T12:00:00Z, with its colons encoded in the target.
    const GitLabPipelines monitor(u"project:acme/api ref:Main source:schedule STATUS:Failed"_s, GitLabTest::now());
    const ResultSet result = monitor.run(gitlab.client());
    EXPECT_EQ(gitlab.targets(), std::vector<std::string>{"/api/v4/projects/acme%2Fapi/pipelines?status=failed&ref=Main&"
                                                         "source=schedule&updated_after=2024-05-03T12%3A00%3A00Z&"
                                                         "order_by=id&sort=desc&per_page=100"});
    ASSERT_EQ(result.rows.size(), 2);
    // The fixture answers by path alone, so this push pipeline comes back although source:schedule
    // was asked for, and the row is kept. Narrowing by source and ref is left to the server.
    EXPECT_EQ(cellsOf(result, 0), u"acme/api|12|failed|main|push|abcdef1234|Build|1715248800|1715249100|"
                                  u"https://gitlab.com/acme/api/-/pipelines/900|900|3"_s);
    // The project cell is filled even though the item has no address or name to read it from: it
    // comes from the project in the query.
    EXPECT_EQ(cellsOf(result, 1), u"acme/api|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|\u2205|899|3"_s);
    // Refused in turn for no project, an unknown status and a repeated ref.
    for (const QString &bad : {u"ref:main"_s, u"project:acme/api status:broken"_s, u"project:a/b ref:x ref:y"_s}) {
        EXPECT_THROW(GitLabPipelines(bad, GitLabTest::now()), GitLabError) << bad.toStdString();
    }
}

TEST(GitLabReleasesRun, KeepsThirtyDaysAndJudgesCoverageByTheOldestItem)
{
    GitLabTest::Fixture gitlab;
    // The date is the caller's choice because it decides both whether a release is kept and
    // whether the page covers the window.
    const auto release = [](const std::string &tag, const std::string &date) {
        return R"({"tag_name":")" + tag + R"(","name":"v)" + tag + R"(","released_at":")" + date
               + R"(","author":{"username":"ann"},"_links":{"self":"https://gitlab.com/acme/api/-/releases/)" + tag
               + "\"}}";
    };
    // 29 days, 31 days, tomorrow.
    gitlab.answer("/api/v4/projects/acme%2Fapi/releases",
                  "[" + release("2.0", "2024-05-11T12:00:00Z") + "," + release("1.1", "2024-04-11T12:00:00Z") + ","
                      + release("1.0", "2024-04-09T12:00:00Z") + R"(,{"tag_name":"nodate"}])");
    // With now at 10 May 12:00 the window starts on 10 April 12:00. These 100 releases all lie
    // inside it, so a next page could hold more that belong.
    const std::string recent = gitlabList(100, [&](int) { return release("r", "2024-04-30T00:00:00Z"); });
    // The last item, from 1 March, lies before the window. The page therefore reaches past its
    // start, and the next page cannot matter.
    const std::string old = gitlabList(100, [&](int i) {
        return release("o", i == 99 ? "2024-03-01T00:00:00Z" : "2024-05-01T00:00:00Z");
    });
    gitlab.answer("/api/v4/projects/acme%2Frecent/releases", recent, 200, {{"X-Next-Page", "2"}});
    gitlab.answer("/api/v4/projects/acme%2Fold/releases", old, 200, {{"X-Next-Page", "2"}});
    // The four tags cover a date taken from the commit, a date of the tag's own, one outside the
    // window and none at all.
    gitlab.answer("/api/v4/projects/acme%2Fapi/repository/tags",
                  R"([{"name":"rc/1","commit":{"author_name":"Ann","created_at":"2024-05-01T10:00:00Z",
                       "web_url":"https://gitlab.com/acme/api/-/commit/abc"}},
                      {"name":"1.0.0","created_at":"2024-05-02T10:00:00.999Z","commit":{}},
                      {"name":"old","created_at":"2023-01-01T00:00:00Z"},{"name":"undated"}])",
                  200, {{"X-Next-Page", "2"}});
    gitlab.start();
    const ResultSet result = GitLabReleases(u"project:acme/api"_s, GitLabTest::now()).run(gitlab.client());
    ASSERT_EQ(result.rows.size(), 1);
    // Only 1.1, 29 days old, is left. The release dated tomorrow, the one 31 days old and the one
    // without a date are dropped.
    EXPECT_EQ(cellsOf(result, 0), u"acme/api|1.1|v1.1|release|ann|1712836800|https://gitlab.com/acme/api/-/releases/1.1"_s);
    EXPECT_FALSE(result.isTruncated);
    EXPECT_TRUE(GitLabReleases(u"project:acme/recent"_s, GitLabTest::now()).run(gitlab.client()).isTruncated);
    EXPECT_FALSE(GitLabReleases(u"project:acme/old"_s, GitLabTest::now()).run(gitlab.client()).isTruncated);

    // Tags: a short page with a spurious next page is whole.
    const ResultSet tags = GitLabReleases(u"IS:TAG project:acme/api"_s, GitLabTest::now()).run(gitlab.client());
    // back() is the latest request, so this line must directly follow the tags run. The target
    // carries no date, which means the 30 days are applied after the answer arrives.
    EXPECT_EQ(gitlab.targets().back(), "/api/v4/projects/acme%2Fapi/repository/tags?order_by=updated&sort=desc&per_page=100");
    ASSERT_EQ(tags.rows.size(), 2);
    // This tag has no date of its own, so the commit supplies it along with the author. The slash
    // in the name is encoded in the link, or it would read as a further path segment.
    EXPECT_EQ(cellsOf(tags, 0), u"acme/api|rc/1|rc/1|tag|Ann|1714557600|https://gitlab.com/acme/api/-/tags/rc%2F1"_s);
    // The tag's own date is used here, with its fraction dropped. The empty commit leaves author
    // and link absent.
    EXPECT_EQ(cellsOf(tags, 1), u"acme/api|1.0.0|1.0.0|tag|\u2205|1714644000|\u2205"_s);
    EXPECT_FALSE(tags.isTruncated);
    try {
        GitLabReleases(u"is:tag"_s, GitLabTest::now());
        FAIL();
    } catch (const GitLabError &error) {
        EXPECT_EQ(error.message(), u"Name a project: project:group/name, one or more."_s);
    }
}

TEST(GitLabTodosRun, NarrowsByOneActionOnTheServerAndSeveralHere)
{
    GitLabTest::Fixture gitlab;
    // The route answers with these same four items whatever the query says, so a smaller result
    // can only come from narrowing done after the answer.
    gitlab.answer("/api/v4/todos", R"([
        {"id":1,"action_name":"review_requested","target_type":"MergeRequest","project":{"id":3,"path_with_namespace":"acme/api"},
         "target":{"iid":42,"title":"Fix"},"author":{"username":"ann"},"body":"Fix it","created_at":"2024-05-01T10:00:00Z",
         "target_url":"https://gitlab.com/acme/api/-/merge_requests/42"},
        {"id":2,"action_name":"mentioned","target_type":"Issue","target":{},"body":"ping"},
        {"id":3,"action_name":"build_failed","target_type":"Commit"},
        {"id":4}])");
    gitlab.start();
    const ResultSet all = GitLabTodos(u""_s).run(gitlab.client());
    EXPECT_EQ(all.rows.size(), 4);
    EXPECT_EQ(cellsOf(all, 0), u"1|review_requested|MergeRequest|acme/api|42|Fix|ann|Fix it|1714557600|"
                               u"https://gitlab.com/acme/api/-/merge_requests/42|3"_s);
    // With no title in the target, the body "ping" fills the title cell as well as its own.
    EXPECT_EQ(cellsOf(all, 1), u"2|mentioned|Issue|\u2205|\u2205|ping|\u2205|ping|\u2205|\u2205|\u2205"_s);
    // Two actions leave the target without an action parameter, as the list of targets shows, and
    // the four items are cut to two here.
    const ResultSet two = GitLabTodos(u"action:review_requested,mentioned"_s).run(gitlab.client());
    EXPECT_EQ(two.rows.size(), 2);
    // A single action and the type are sent to the server, with alert becoming
    // AlertManagement::Alert. They are applied to the answer as well: item 3 has the action
    // build_failed, but its type is Commit, so no row is left.
    const ResultSet one = GitLabTodos(u"STATE:DONE action:build_failed type:alert"_s).run(gitlab.client());
    EXPECT_EQ(one.rows.size(), 0);
    EXPECT_EQ(gitlab.targets(), (std::vector<std::string>{
                                    "/api/v4/todos?state=pending&per_page=100",
                                    "/api/v4/todos?state=pending&per_page=100",
                                    "/api/v4/todos?state=done&per_page=100&action=build_failed&type=AlertManagement%3A%3AAlert"}));
    try {
        GitLabTodos(u"type:pipeline"_s);
        FAIL();
    } catch (const GitLabError &error) {
        EXPECT_EQ(error.message(), u"type:pipeline: \"pipeline\" is not one of merge_request, issue, commit, epic, "
                                   u"alert, design or vulnerability."_s);
    }
    EXPECT_THROW(GitLabTodos(u"state:all"_s), GitLabError);
    // An empty entry between commas refuses the whole list.
    EXPECT_THROW(GitLabTodos(u"action:assigned,,mentioned"_s), GitLabError);
}

TEST(GitLabMonitorsRun, FailWithTheSentenceOfABadAnswer)
{
    GitLabTest::Fixture gitlab;
    // Each project below fails in its own way, and its name picks the route, so one server can
    // serve the whole test.
    gitlab.answer("/api/v4/projects/acme%2Fhtml/pipelines", "<html>Sign in</html>", 200, {}, "text/html");
    gitlab.answer("/api/v4/projects/acme%2Fshape/pipelines", R"([{"id":"x","project_id":3}])");
    gitlab.answer("/api/v4/projects/acme%2Fnoid/pipelines", R"([{"project_id":3}])");
    gitlab.answer("/api/v4/projects/acme%2Fmoved/pipelines", "", 302, {{"Location", "https://evil.test/steal"}});
    gitlab.answer("/api/v4/projects/acme%2Fgone/pipelines",
                  "{\"message\":\"404 Project Not Found " + GitLabTest::token.toStdString() + "\"}", 404);
    // 40 MB of blanks is over the 32 MB limit. It is not JSON either, so the sentence expected
    // below shows that the size is judged first.
    gitlab.answer("/api/v4/projects/acme%2Fhuge/pipelines", std::string(40 * 1024 * 1024, ' '));
    gitlab.start();
    // Returns the message of whatever error the run throws, or empty text if it throws none, so a
    // run that wrongly succeeds fails the comparison.
    const auto sentence = [&](const QString &project) {
        try {
            GitLabPipelines(u"project:acme/"_s + project, GitLabTest::now()).run(gitlab.client());
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(sentence(u"html"_s), HTTPFetchError::unreadable(u"GitLab's answer is not JSON"_s).message());
    // The sentence gives the position of the bad value: [0].id is the id of the first item. A
    // value of the wrong type is "unexpected", and a missing one is "has no".
    EXPECT_EQ(sentence(u"shape"_s), HTTPFetchError::unreadable(u"GitLab's answer has an unexpected [0].id"_s).message());
    EXPECT_EQ(sentence(u"noid"_s), HTTPFetchError::unreadable(u"GitLab's answer has no [0].id"_s).message());
    EXPECT_EQ(sentence(u"moved"_s), u"GitLab redirected the request; not followed. Check the host is the https address."_s);
    // The status prefix is removed and the echoed token redacted before GitLab's words are quoted.
    // The subject is the project from the query.
    EXPECT_EQ(sentence(u"gone"_s), u"acme/gone: "_s + HTTPFetchError::notFound().message()
                                       + u" GitLab says: Project Not Found <redacted>."_s);
    EXPECT_EQ(sentence(u"huge"_s), HTTPFetchError::unreadable(u"GitLab's answer is larger than 32 MB"_s).message());
    // No request reached the address named in Location, so the token was not carried there.
    EXPECT_TRUE(gitlab.service.requestsTo(u"evil.test"_s).empty());
}

} // namespace
