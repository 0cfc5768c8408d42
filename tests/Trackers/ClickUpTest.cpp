// The "clickup" connector against ClickUp's API host on loopback: filters and
// forms, the failure hook with its Workspace codes and reset times, page
// numbers, each kind's requests and rows, the pickers and the name cache
// behind the facts, and items from rows and read live.

#include "TrackerFixture.h"

#include "Connectors/TaskDue.h"
#include "Connectors/WatchDefinition.h"
#include "Services/ClickUp/ClickUpItems.h"
#include "Services/ClickUp/ClickUpProvider.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Stands in one failure answer as well, where MapsEveryFailedReplyWithItsCodes expects it to come
// back as <redacted>.
const QString clickUpToken = u"pk_4242_TESTTOKEN0123456789"_s;

// Saturday 30 March 2024, 10:00 UTC; Berlin changes its clocks that night.
QDateTime clickUpNow()
{
    return QDateTime(QDate(2024, 3, 30), QTime(10, 0), QTimeZone::utc());
}
QTimeZone clickUpZone()
{
    return QTimeZone("Europe/Berlin");
}
// Dates go into the answers as epoch milliseconds. The tests put them in both as JSON numbers and
// as quoted text.
std::string clickUpMillis(const QDateTime &date)
{
    return std::to_string(date.toMSecsSinceEpoch());
}
// The year is fixed to that of clickUpNow, and the hour is Berlin wall time, so hours on 31 March
// after the change are UTC+2.
QDateTime berlinAt(int month, int day, int hour = 12)
{
    return QDateTime(QDate(2024, month, day), QTime(hour, 0), clickUpZone());
}

// Both arguments go in unescaped, so id must not need JSON escaping. extra is raw member text
// without a leading comma: id "1" with extra "priority":2 gives {"id":"1","name":"Task
// 1","priority":2}.
std::string clickUpTask(const std::string &id, const std::string &extra = {})
{
    return R"({"id":")" + id + R"(","name":"Task )" + id + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

// Builds one page with IDs from up to from + count - 1, so clickUpPage(100, 100) holds 100 to 199.
// last is written raw: pass true or false to get a JSON boolean, or leave it empty to omit
// last_page, which makes the reader judge by the page's length.
std::string clickUpPage(int count, int from = 0, const std::string &last = {})
{
    std::string body = R"({"tasks":[)";
    for (int i = 0; i < count; ++i)
        body += (i ? "," : "") + clickUpTask(std::to_string(from + i));
    return body + "]" + (last.empty() ? "" : R"(,"last_page":)" + last) + "}";
}

// The ID 183 returns as the assignees[] parameter of the task requests, and 9012 below returns in
// their paths, which is how the tests see that the answers are used.
const std::string clickUpUserOne = R"({"user":{"id":183,"username":"ann","email":"ann@example.com"}})";
const std::string clickUpTeamOne = R"({"teams":[{"id":"9012","name":"Acme"}]})";

// Shares one saved store, one name cache and one loopback host among the providers of a test. A
// test registers its answers, calls start(), takes a provider and then saves a connector if the
// calls need a token. The host records the requests, so targets() shows both what was asked and in
// which order.
class ClickUpTest : public ::testing::Test {
protected:
    ClickUpTest() : clickup(u"api.clickup.com"_s) {}

    // Each call builds a new provider over the same store and cache, so what one saves another
    // sees. The clock and zone are fixed here, which makes windows, overdue states and request
    // dates repeatable.
    std::shared_ptr<ClickUpProvider> provider()
    {
        return std::make_shared<ClickUpProvider>(saved.store, clickup.fetcher(), &names, [] { return clickUpNow(); },
                                                 clickUpZone());
    }
    // Adds the connector through a provider of its own. Tests call this after taking theirs, which
    // works because both read the same store. Adding sends no request; otherwise the exact target
    // lists in the tests would be off.
    void saveConnector() { provider()->add({{u"name"_s, u"work"_s}, {u"token"_s, clickUpToken}}); }
    // Without a connection the monitor names no connector, and the provider settles on the one
    // that saveConnector stored.
    static WatchDefinition monitor(const QString &kind, const QString &body, std::optional<QString> connection = {})
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        definition.connection = std::move(connection);
        return definition;
    }
    // Reads one column of the result as text. A null cell becomes "-" so that it stays distinct
    // from an empty text, a difference the CREATOR check in AssignedFiltersByStatusAndWritesPeople
    // relies on.
    static QStringList column(const ResultSet &result, const QString &name)
    {
        qsizetype index = -1;
        for (qsizetype i = 0; i < result.columns.size(); ++i) {
            if (result.columns[i].name == name)
                index = i;
        }
        QStringList values;
        for (const ResultRow &row : result.rows.toList())
            values.append(row.value(index).value_or(u"-"_s));
        return values;
    }

    // Providers are built on the store and the cache, so both have to outlive them. As fixture
    // members they last beyond the shared pointers held in a test body.
    TrackerTest::Store saved;
    NameCache names;
    TrackerTest::Fixture clickup;
};

// ---------------------------------------------------------------- filters and forms

TEST(ClickUpFilters, ReadsEachKindsWordsAndRefusesWithItsSentence)
{
    // An empty problem means the query is accepted, because a missing answer from queryProblem is
    // turned into an empty string before the comparison.
    struct Case {
        QString kind, query, problem;
    };
    // The rows sit on the edges of the rules: words match in any case, 14d passes where 15d does
    // not, space: may repeat for assigned tasks but list: may not for a list monitor. An ID may
    // hold letters, digits, "-", "_" and inner dots, while "..", "/", "&" and accented letters are
    // refused, since IDs end up in request paths and parameters.
    const QList<Case> cases{
        {u"clickup.assigned"_s, u"Assignee:ME space:1 space:2 list:3"_s, {}},
        {u"clickup.assigned"_s, u"assignee:you"_s,
         u"assignee:you: only assignee:me is known; the monitor watches your own tasks."_s},
        {u"clickup.list"_s, u"list:1 list:2"_s, u"list: is given twice; give it once."_s},
        {u"clickup.due"_s, u"workspace:1 workspace:2"_s, u"workspace: is given twice; give it once."_s},
        {u"clickup.assigned"_s, u"within:3d"_s,
         u"Unknown filter \"within:\". Use assignee:, workspace:, space:, list: or status:."_s},
        {u"clickup.list"_s, u"assignee:me"_s, u"Unknown filter \"assignee:\". Use list:."_s},
        {u"clickup.list"_s, QString(), u"Name the list: list:901412345. Pick it from the list."_s},
        {u"clickup.due"_s, u"within:15d"_s, u"within:15d is not a number of days from 0d (today) to 14d, like within:1d."_s},
        {u"clickup.due"_s, u"within:14d"_s, {}},
        {u"clickup.assigned"_s, u"list:abc-DEF_1.2"_s, {}},
        {u"clickup.assigned"_s, u"list:.."_s, u"list:.. is not a List ID, like list:901412345."_s},
        {u"clickup.assigned"_s, u"list:9014/1"_s, u"list:9014/1 is not a List ID, like list:901412345."_s},
        {u"clickup.assigned"_s, u"space:caf\u00E9"_s, u"space:caf\u00E9 is not a Space ID, like space:901412345."_s},
        {u"clickup.assigned"_s, u"workspace:a&b"_s, u"workspace:a&b is not a Workspace ID, like workspace:901412345."_s},
        {u"clickup.tasks"_s, QString(), u"clickup.tasks is not a ClickUp monitor type this version runs."_s},
    };
    TrackerTest::Store saved;
    NameCache names;
    // No fetcher is given, as the queries are judged from their text alone.
    const ClickUpProvider provider(saved.store, nullptr, &names, [] { return clickUpNow(); }, clickUpZone());
    for (const Case &c : cases)
        EXPECT_EQ(provider.queryProblem(c.kind, c.query).value_or(QString()), c.problem)
            << c.kind.toStdString() << " " << c.query.toStdString();
    // Statuses are lowercased, and the empty piece between the two commas is dropped.
    EXPECT_EQ(ClickUpFilters(u"clickup.due"_s, u"status:In_Progress,,Review"_s).statuses,
              (QStringList{u"in_progress"_s, u"review"_s}));
    // A lone underscore normalises to nothing, so it is dropped like an empty piece instead of
    // becoming a status that matches no task.
    EXPECT_EQ(ClickUpFilters(u"clickup.due"_s, u"status:_,open"_s).statuses, QStringList{u"open"_s});
    EXPECT_EQ(ClickUpFilters(u"clickup.due"_s, u"within:2D"_s).within, 2);
    // A run of underscores folds into one, so differently typed spellings compare equal.
    EXPECT_EQ(ClickUpFilters::normalStatus(u"IN__progress"_s), u"in_progress"_s);
    EXPECT_EQ(ClickUpFilters(u"clickup.assigned"_s, QString()), ClickUpFilters());
}

TEST(ClickUpForms, RoundTripTheirQueriesWithAnyStatusText)
{
    // An untouched form still writes assignee:me, so its query is never empty, unlike that of the
    // list form below.
    EXPECT_EQ(ClickUpTasksForm().query(), u"assignee:me"_s);
    ClickUpTasksForm form;
    form.workspace = u"9012"_s;
    form.spaces = {u"90121"_s};
    form.lists = {u"9014"_s, u"9015"_s};
    form.statuses = {u"In Progress"_s, u"review"_s};
    form.within = 3;
    // The words come out in a fixed order whatever order the fields were set in. Spaces and lists
    // repeat their word, while statuses share one word, joined by commas and normalised: "In
    // Progress" is written as in_progress.
    EXPECT_EQ(form.query(),
              u"assignee:me workspace:9012 space:90121 list:9014 list:9015 status:in_progress,review within:3d"_s);
    // Writing is lossy for the spelling of a status, so the form takes the normalised names before
    // the comparison. With "In Progress" still in it, the form read back would differ.
    form.statuses = {u"in_progress"_s, u"review"_s};
    EXPECT_EQ(ClickUpTasksForm::fromQuery(form.query()), form);
    ClickUpTasksForm odd;
    // Characters such as + & # | = and ' pass through the query text unescaped in both directions.
    // Escaping for the web address is a separate matter and must not leak into the saved query.
    odd.statuses = {u"qa+ready&done#1|x=y'z"_s};
    // Zero days means due today and has to be written out, so it stays distinct from a form with
    // no within at all.
    odd.within = 0;
    EXPECT_EQ(odd.query(), u"assignee:me status:qa+ready&done#1|x=y'z within:0d"_s);
    EXPECT_EQ(ClickUpTasksForm::fromQuery(odd.query()), odd);
    const auto read = ClickUpTasksForm::fromQuery(u"assignee:me status:in_progress within:2d"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->query(), u"assignee:me status:in_progress within:2d"_s);
    // A query without assignee:me can still be read into the form; the word is not required.
    EXPECT_EQ(ClickUpTasksForm::fromQuery(u"within:5d"_s)->within, 5);
    EXPECT_EQ(ClickUpListForm::fromQuery(QString()), ClickUpListForm());
    EXPECT_EQ(ClickUpListForm::fromQuery(u"list:901412345"_s)->list, u"901412345"_s);
    EXPECT_EQ(ClickUpListForm().query(), QString());
    // The form has room for one list. A query it cannot hold gives no form at all, rather than one
    // that silently loses a part.
    EXPECT_FALSE(ClickUpListForm::fromQuery(u"list:1 list:2"_s));
    EXPECT_FALSE(ClickUpListForm::fromQuery(u"status:open"_s));
}

// ---------------------------------------------------------------- the client and records

TEST_F(ClickUpTest, MapsEveryFailedReplyWithItsCodes)
{
    const std::string token = clickUpToken.toStdString();
    // The client below is given neither a clock nor a zone, so this time is absolute and far
    // ahead, and the expected text is formatted in the system's zone to pass on any machine.
    const qint64 reset = QDateTime(QDate(2030, 1, 2), QTime(15, 45), QTimeZone::utc()).toSecsSinceEpoch();
    // Each path is the status, with a digit added where one status needs several answers. Status
    // alone does not decide: 401 with OAUTH_027 is about the Workspace, not the token, and 403
    // with no requests remaining is a rate limit, not a missing right.
    clickup.answer("/api/v2/t/401", R"({"err":"Token invalid","ECODE":"OAUTH_025"})", 401);
    clickup.answer("/api/v2/t/4010", "{}", 401);
    clickup.answer("/api/v2/t/4011", R"({"err":"Team not authorized","ECODE":"OAUTH_027"})", 401);
    clickup.answer("/api/v2/t/403", R"({"err":"Team not authorized","ECODE":"OAUTH_045"})", 403);
    clickup.answer("/api/v2/t/4031", R"({"err":"You cannot see )" + token + R"(.","ECODE":"ACCESS_001"})", 403);
    clickup.answer("/api/v2/t/4032", "<html/>", 403, {}, "text/html");
    clickup.answer("/api/v2/t/4033", "{}", 403, {{"X-RateLimit-Remaining", "0"}, {"Retry-After", "12"}});
    clickup.answer("/api/v2/t/400", R"({"err":"Bad value.","ECODE":"INPUT_005"})", 400);
    clickup.answer("/api/v2/t/4000", "oops", 400);
    clickup.answer("/api/v2/t/404", R"({"err":"Not found"})", 404);
    clickup.answer("/api/v2/t/429", "{}", 429, {{"X-RateLimit-Reset", std::to_string(reset)}, {"Retry-After", "30"}});
    // "12s" is not a plain number, so the reset header is passed over and Retry-After supplies the
    // 30.
    clickup.answer("/api/v2/t/4291", "{}", 429, {{"X-RateLimit-Reset", "12s"}, {"Retry-After", "30"}});
    clickup.answer("/api/v2/t/4292", "{}", 429);
    clickup.answer("/api/v2/t/500", "{}", 500);
    clickup.answer("/api/v2/t/302", "", 302, {{"Location", "https://evil.test/"}});
    clickup.answer("/api/v2/t/200", "<html>login</html>", 200, {}, "text/html");
    clickup.start();

    const QString workspace = u"Workspace 9012: not authorized for this token. You may have left the Workspace, or "
                              u"its admins may not let your role use a personal API token."_s;
    const QString refused = u"The token was refused. Regenerating it in ClickUp ends the old one: copy it again "
                            u"from Settings \u203A Apps \u203A API Token."_s;
    const QString resetClock =
        DateText::formatter(u"HH:mm"_s, QTimeZone::systemTimeZone()).string(QDateTime::fromSecsSinceEpoch(reset));
    // about names what was asked for and opens some of the messages. category and throttle are
    // compared too, because two failures can differ in kind and not just in wording.
    struct Case {
        QString path;
        std::optional<QString> about;
        QString message;
        CheckErrorCategory category;
        bool throttle = false;
    };
    // The second 4011 row has no subject, so the sentence must start by itself: mid() cuts
    // "Workspace 9012: n" from the front and a capital N replaces it, giving "Not authorized for
    // this token." and the rest. The 400 row shows that the full stop of ClickUp's text is dropped
    // before the code is added: "Bad value." becomes "Bad value (INPUT_005)."
    const QList<Case> cases{
        {u"401"_s, u"Workspace 9012"_s, refused, CheckErrorCategory::auth},
        {u"4010"_s, u"Workspace 9012"_s, refused, CheckErrorCategory::auth},
        {u"4011"_s, u"Workspace 9012"_s, workspace, CheckErrorCategory::permission},
        {u"4011"_s, std::nullopt, u"N"_s + workspace.mid(u"Workspace 9012: n"_s.size()), CheckErrorCategory::permission},
        {u"403"_s, u"Workspace 9012"_s, workspace, CheckErrorCategory::permission},
        {u"4031"_s, u"list 9014"_s,
         u"list 9014: not allowed. You may have lost access to it. ClickUp says: You cannot see <redacted>."_s,
         CheckErrorCategory::permission},
        {u"4032"_s, u"list 9014"_s, u"list 9014: not allowed. You may have lost access to it."_s,
         CheckErrorCategory::permission},
        {u"4033"_s, u"list 9014"_s, u"Rate limited; retry after 12. The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"400"_s, u"task"_s, u"ClickUp refused the request: Bad value (INPUT_005)."_s, CheckErrorCategory::query},
        {u"4000"_s, u"task"_s, u"ClickUp refused the request: the request is not valid."_s, CheckErrorCategory::query},
        {u"404"_s, u"space"_s, u"space: Not found, or not visible to this token."_s, CheckErrorCategory::notFound},
        {u"404"_s, std::nullopt, u"Not found, or not visible to this token."_s, CheckErrorCategory::notFound},
        {u"429"_s, u"task"_s, u"Rate limited; retry after "_s + resetClock + u". The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"4291"_s, u"task"_s, u"Rate limited; retry after 30. The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"4292"_s, u"task"_s, u"Rate limited. The next check will try again."_s, CheckErrorCategory::rateLimited, true},
        {u"500"_s, u"task"_s, u"The server answered HTTP 500."_s, CheckErrorCategory::server},
        {u"302"_s, u"task"_s, u"The server answered HTTP 302."_s, CheckErrorCategory::other},
        {u"200"_s, u"task"_s, u"The answer could not be read: ClickUp's answer is not JSON."_s,
         CheckErrorCategory::server},
    };
    // Uses the client directly, without a provider or a saved connector, so the replies reach the
    // failure hook with the subject given in each row.
    const ClickUpClient client = ClickUpAPI::client(clickUpToken, clickup.fetcher());
    for (const Case &c : cases) {
        try {
            (void)client.get<ClickUpTask>(u"t/"_s + c.path, {}, c.about);
            ADD_FAILURE() << "no failure for " << c.path.toStdString();
        } catch (const QuenlarkError &error) {
            // The catch takes the common base because the rows end in different types: a 404
            // arrives as ClickUpError, a 500 as HTTPFetchError.
            EXPECT_EQ(error.message(), c.message) << c.path.toStdString();
            EXPECT_EQ(error.checkCategory(), c.category) << c.path.toStdString();
            EXPECT_EQ(error.isThrottle(), c.throttle) << c.path.toStdString();
        }
    }
    // One request per row shows that a failed request is not repeated and that the redirect is
    // reported, not followed.
    EXPECT_EQ(clickup.requests().size(), size_t(cases.size()));
    // The personal token is sent bare, with no scheme word such as Bearer before it.
    EXPECT_EQ(clickup.requests().front().header("Authorization"), token);
    // The number is pinned so that a code added or dropped shows up here. The codes below must
    // stay outside the set: OAUTH_025, for one, has to lead to the refused token sentence above,
    // not to the Workspace one.
    EXPECT_EQ(ClickUpError::workspaceCodes().size(), 20);
    for (const QString &code : {u"OAUTH_024"_s, u"OAUTH_025"_s, u"OAUTH_028"_s})
        EXPECT_FALSE(ClickUpError::workspaceCodes().contains(code));
}

// Reading stops at a page with fewer than 100 tasks, at last_page true, or after five pages. In
// the last case the result is marked incomplete unless the fifth page itself shows the end.
TEST_F(ClickUpTest, PagesByNumberUpToFive)
{
    // Atomic because the handler runs on a server thread while the test reads the count from its
    // own.
    std::atomic<int> failing{0};
    // The list's name picks the behaviour. In "two" the second page is full, so just its last_page
    // ends the reading. In "fifth" page 4, the fifth counted from zero, holds 3 tasks. In
    // "failing" the third request gets a 500.
    clickup.service.routes().Get(R"(/api/v2/list/(\w+)/task)", [&](const httplib::Request &req, httplib::Response &res) {
        const std::string list = req.matches[1];
        const int page = std::stoi(req.get_param_value("page"));
        if (list == "short")
            res.set_content(clickUpPage(37), "application/json");
        else if (list == "two")
            res.set_content(page == 0 ? clickUpPage(100) : clickUpPage(100, 100, "true"), "application/json");
        else if (list == "full")
            res.set_content(clickUpPage(100, page * 100, "false"), "application/json");
        else if (list == "fifth")
            res.set_content(clickUpPage(page == 4 ? 3 : 100, page * 100), "application/json");
        else if (list == "failing") {
            if (++failing == 3)
                res.status = 500;
            else
                res.set_content(clickUpPage(100, page * 100), "application/json");
        }
    });
    clickup.start();
    const ClickUpClient client = ClickUpAPI::client(clickUpToken, clickup.fetcher());
    // The given parameters are repeated on each page, and the page number is appended after them.
    const auto read = [&](const QString &list) {
        return ClickUpAPI::tasks(client, u"list/"_s + list + u"/task"_s, {{u"order_by"_s, u"created"_s}}, std::nullopt);
    };
    const auto shortList = read(u"short"_s);
    EXPECT_EQ(shortList.items.size(), 37);
    EXPECT_TRUE(shortList.complete);
    EXPECT_EQ(clickup.targets(), std::vector<std::string>{"/api/v2/list/short/task?order_by=created&page=0"});
    const auto two = read(u"two"_s);
    EXPECT_EQ(two.items.size(), 200);
    EXPECT_TRUE(two.complete);
    EXPECT_EQ(clickup.targets().back(), "/api/v2/list/two/task?order_by=created&page=1");
    // The host's record grows through the whole test, so the requests of this read are counted as
    // a difference.
    const size_t before = clickup.requests().size();
    const auto full = read(u"full"_s);
    // Five pages of 100 with last_page false throughout: 500 tasks are kept, and complete is false
    // because more may follow.
    EXPECT_EQ(full.items.size(), 500);
    EXPECT_FALSE(full.complete);
    EXPECT_EQ(clickup.requests().size() - before, 5u);
    const auto fifth = read(u"fifth"_s);
    // Four full pages and the 3 tasks of the last make 403. Reaching the page limit does not
    // itself mean the result is cut.
    EXPECT_EQ(fifth.items.size(), 403);
    EXPECT_TRUE(fifth.complete);
    // A failure on a later page throws away the 200 tasks already read, so a partial list cannot
    // pass for a whole one. The count of 3 shows that the page was not asked for again.
    EXPECT_THROW((void)read(u"failing"_s), HTTPFetchError);
    EXPECT_EQ(failing.load(), 3);
}

TEST(ClickUpRecords, DatesPrioritiesAndDueDays)
{
    // Decodes a single task without a server, so a refused shape shows as a thrown HTTPFetchError.
    const auto decode = [](const std::string &json) {
        return JSONBody::decode<ClickUpTask>(QByteArray::fromStdString(json), u"ClickUp"_s,
                                             JSONKeyDecoding::useDefaultKeys);
    };
    // Quoted text and a bare number must give the same value; a boolean is refused.
    EXPECT_EQ(decode(clickUpTask("1", R"("date_created":"1700000000000")")).dateCreated->value, u"1700000000000"_s);
    EXPECT_EQ(decode(clickUpTask("1", R"("date_created":1700000000000)")).dateCreated->value, u"1700000000000"_s);
    EXPECT_THROW((void)decode(clickUpTask("1", R"("date_created":true)")), HTTPFetchError);
    // A task without an ID fails to decode, and so does one whose creator has no ID, even though a
    // task may leave the creator out altogether.
    EXPECT_THROW((void)decode(R"({"name":"x"})"), HTTPFetchError);
    EXPECT_THROW((void)decode(clickUpTask("1", R"("creator":{"username":"x"})")), HTTPFetchError);
    // Priority comes as a number or as an object with a name, which is lowercased. Numbers outside
    // the scale, plain text and an empty object decode without an error but leave the name unset,
    // so an odd priority does not cost the whole task.
    const QList<std::pair<std::string, std::optional<QString>>> priorities{
        {"2", u"high"_s}, {R"({"priority":"URGENT"})", u"urgent"_s}, {"0", std::nullopt}, {"5", std::nullopt},
        {R"("high")", std::nullopt}, {"{}", std::nullopt}};
    for (const auto &[json, name] : priorities)
        EXPECT_EQ(decode(clickUpTask("1", R"("priority":)" + json)).priority->name, name) << json;
    const QTimeZone zone = clickUpZone();
    // Zero, empty text, text with a leading space and a missing member all mean no due date. Text
    // is not trimmed before it is read as a number.
    for (const std::string due : {R"("due_date":"0")", R"("due_date":"")", R"("due_date":" 1")", ""})
        EXPECT_FALSE(decode(clickUpTask("1", due)).taskDue(zone)) << due;
    // The day is worked out in the given zone. 23:00 in Berlin on the 31st is after the clock
    // change, thus 21:00 UTC.
    const std::string lateSunday = clickUpMillis(berlinAt(3, 31, 23));
    const auto timed = decode(clickUpTask("1", R"("due_date":")" + lateSunday + "\"")).taskDue(zone);
    ASSERT_TRUE(timed);
    EXPECT_EQ(timed->day, u"2024-03-31"_s);
    EXPECT_EQ(timed->at, berlinAt(3, 31, 23));
    // With due_date_time false the same moment yields just the day. Without that member, as above,
    // the time is kept too.
    const auto day = decode(clickUpTask("1", R"("due_date_time":false,"due_date":)" + lateSunday)).taskDue(zone);
    EXPECT_EQ(day, (TaskDue{u"2024-03-31"_s, std::nullopt}));
}

// ---------------------------------------------------------------- monitors

TEST_F(ClickUpTest, DueTasksAskForTheWindowAndKeepWhatFalls)
{
    clickup.answer("/api/v2/user", clickUpUserOne);
    clickup.answer("/api/v2/team", clickUpTeamOne);
    clickup.answer("/api/v2/team/9012/task",
                   R"({"tasks":[)" + clickUpTask("y", R"("due_date":")" + clickUpMillis(berlinAt(3, 29)) + "\"") + ","
                       + clickUpTask("t", R"("due_date":)" + clickUpMillis(berlinAt(3, 30, 20))) + ","
                       + clickUpTask("past", R"("due_date":)" + clickUpMillis(berlinAt(3, 30, 9))) + ","
                       + clickUpTask("m", R"("due_date":)" + clickUpMillis(berlinAt(3, 31, 23))) + ","
                       + clickUpTask("d", R"("due_date":)" + clickUpMillis(berlinAt(4, 1)) + R"(,"due_date_time":false)")
                       + "," + clickUpTask("none") + R"(]})");
    clickup.start();
    const auto p = provider();
    saveConnector();
    const ResultSet result = p->run(monitor(u"clickup.due"_s, u"assignee:me"_s), QString()).result;
    // The order of the answer is kept. "past" was due at 09:00 and it is now 11:00 in Berlin; it
    // stays, as do tasks from earlier days.
    EXPECT_EQ(column(result, u"ID"_s), (QStringList{u"y"_s, u"t"_s, u"past"_s, u"m"_s}));
    EXPECT_EQ(column(result, u"DUE_ON"_s),
              (QStringList{u"2024-03-29"_s, u"2024-03-30"_s, u"2024-03-30"_s, u"2024-03-31"_s}));
    // The end is taken from the calendar in Berlin, not by adding hours. Midnight on 30 March plus
    // 48 hours would be 01:00 on 1 April, because the 31st has 23 hours.
    const qint64 windowEnd = QDateTime(QDate(2024, 3, 31), QTime(23, 59, 59), clickUpZone()).toMSecsSinceEpoch();
    // The first two requests fetch the user and the Workspace, whose IDs this one needs. %5B%5D is
    // "[]" in its encoded form.
    EXPECT_EQ(clickup.targets()[2], "/api/v2/team/9012/task?assignees%5B%5D=183&subtasks=true&order_by=created"
                                    "&due_date_lt=" + std::to_string(windowEnd) + "&page=0");
    // With 0d the window closes at the end of today, so "m", due tomorrow, falls out while the
    // overdue task stays.
    EXPECT_EQ(column(p->run(monitor(u"clickup.due"_s, u"within:0d"_s), QString()).result, u"ID"_s),
              (QStringList{u"y"_s, u"t"_s, u"past"_s}));
    EXPECT_TRUE(clickup.onlyGets());
}

TEST_F(ClickUpTest, AssignedFiltersByStatusAndWritesPeople)
{
    clickup.answer("/api/v2/user", clickUpUserOne);
    // Task "a" tries the fallbacks: a person without a username is shown by email, then as "User
    // 42". The tag without a name is skipped. Task "b" spells the same status with an underscore,
    // and "c" and "d" are there to be filtered out.
    clickup.answer(
        "/api/v2/team/77/task",
        R"({"tasks":[)"
            + clickUpTask("a", R"("status":{"status":"In Progress","type":"custom"},"assignees":[{"id":1,"username":"ann"},)"
                               R"({"id":2,"email":"bo@example.com"},{"id":42}],"folder":{"id":"5","name":"Secret","hidden":true},)"
                               R"("list":{"id":9014,"name":"Sprint"},"date_created":"1700000000123","date_updated":"soon",)"
                               R"("tags":[{"name":"x"},{},{"name":"y"}],"priority":1,"team_id":"77")")
            + "," + clickUpTask("b", R"("status":{"status":"in_progress"},"creator":{"id":3,"username":""})") + ","
            + clickUpTask("c", R"("status":{"status":"review"})") + "," + clickUpTask("d") + "]}");
    clickup.start();
    const auto p = provider();
    saveConnector();
    const ResultSet result =
        p->run(monitor(u"clickup.assigned"_s, u"workspace:77 status:in_progress space:1 space:2 list:3"_s), QString())
            .result;
    EXPECT_EQ(result.columns, ClickUpMonitor::columns());
    ASSERT_EQ(result.rows.size(), 2);
    // The creation date drops from milliseconds to whole seconds, 1700000000123 to 1700000000. The
    // hidden folder's name "Secret" and the unreadable date "soon" do not reach the row, and what
    // is missing is null instead of empty.
    EXPECT_EQ(result.rows.toList().front(),
              (ResultRow{u"a"_s, std::nullopt, u"Task a"_s, u"In Progress"_s, u"custom"_s, u"urgent"_s, u"Sprint"_s,
                         u"9014"_s, std::nullopt, u"ann, bo@example.com, User 42"_s, std::nullopt, u"x, y"_s,
                         std::nullopt, std::nullopt, u"1700000000"_s, std::nullopt, u"77"_s, std::nullopt}));
    // A task with nobody assigned gives an empty text. For the creator, null means that none was
    // sent, while an empty username is kept as it stands.
    EXPECT_EQ(column(result, u"ASSIGNEES"_s), (QStringList{u"ann, bo@example.com, User 42"_s, QString()}));
    EXPECT_EQ(column(result, u"CREATOR"_s), (QStringList{u"-"_s, QString()}));
    // A given Workspace asks for no team list.
    EXPECT_EQ(clickup.targets(),
              (std::vector<std::string>{"/api/v2/user",
                                        "/api/v2/team/77/task?assignees%5B%5D=183&subtasks=true&order_by=created"
                                        "&space_ids%5B%5D=1&space_ids%5B%5D=2&list_ids%5B%5D=3&include_closed=true&page=0"}));
}

TEST_F(ClickUpTest, ListTasksOfTheLastWeekAndWorkspaceChoice)
{
    clickup.answer("/api/v2/list/9014/task", clickUpPage(2));
    clickup.answer("/api/v2/user", clickUpUserOne);
    // The second Workspace has no name, so the message below must fall back to its ID.
    clickup.answer("/api/v2/team", R"({"teams":[{"id":"1","name":"Acme"},{"id":"2"}]})");
    clickup.start();
    const auto p = provider();
    saveConnector();
    // A list monitor goes straight to its list, with no request for the user or the Workspaces.
    const ResultSet result = p->run(monitor(u"clickup.list"_s, u"list:9014"_s), QString()).result;
    EXPECT_EQ(result.rows.size(), 2);
    EXPECT_FALSE(result.isTruncated);
    // The start is seven days before the fixed clock, 23 March 10:00 UTC, so the address can be
    // compared in full.
    EXPECT_EQ(clickup.targets().front(), "/api/v2/list/9014/task?subtasks=true&order_by=created&date_created_gt="
                                             + clickUpMillis(clickUpNow().addDays(-7)) + "&page=0");
    // With two Workspaces and none given, the monitor fails and names the choices instead of
    // picking the first.
    try {
        (void)p->run(monitor(u"clickup.assigned"_s, QString()), QString());
        ADD_FAILURE();
    } catch (const ClickUpError &error) {
        EXPECT_EQ(error.message(), u"You are in several Workspaces (Acme, 2): pick one in the monitor."_s);
    }
}

TEST_F(ClickUpTest, IDsFromAnswersAreCheckedBeforeTheyEnterAPath)
{
    clickup.answer("/api/v2/user", clickUpUserOne);
    // IDs in an answer get the same check as typed ones, because they too are placed into request
    // paths. This one would lead the next request to another address.
    clickup.answer("/api/v2/team", R"({"teams":[{"id":"../../user","name":"Odd"}]})");
    clickup.answer("/api/v2/team/9012/space", R"({"spaces":[{"id":"1/../2","name":"Odd space"}]})");
    clickup.start();
    const auto p = provider();
    saveConnector();
    try {
        (void)p->run(monitor(u"clickup.assigned"_s, QString()), QString());
        ADD_FAILURE();
    } catch (const ClickUpError &error) {
        EXPECT_EQ(error.message(), u"ClickUp's answer holds a Workspace ID that is not a plain ID, so nothing is asked with it."_s);
    }
    // The Workspace is given and valid here, so the reading gets as far as the spaces and stops at
    // the odd space ID.
    EXPECT_THROW((void)p->choices(ChoiceList(u"lists"_s, QString(), {{u"workspace"_s, u"9012"_s}}), std::nullopt),
                 ClickUpError);
    // Looks at what was really sent: the check has to come before the request, not after its
    // answer.
    for (const std::string &target : clickup.targets())
        EXPECT_EQ(target.find(".."), std::string::npos) << target;
}

// ---------------------------------------------------------------- the connector

TEST_F(ClickUpTest, DraftsTestsAndNamesUnderOneKey)
{
    clickup.answer("/api/v2/user", clickUpUserOne);
    clickup.answer("/api/v2/team", clickUpTeamOne);
    clickup.answer("/api/v2/team/9012/task", clickUpPage(1));
    clickup.start();
    const auto p = provider();
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"x"_s}}), u"Paste the personal API token."_s);
    // Pasted text often carries blanks or a line break. The name is stored trimmed, and the
    // settings checked below hold the API address but not the token.
    p->add({{u"name"_s, u" work "_s}, {u"token"_s, clickUpToken + u"\n"_s}});
    const StoredConnector stored = saved.store.connectors(u"clickup"_s).front();
    EXPECT_EQ(stored.name, u"work"_s);
    EXPECT_EQ(stored.settings, (QMap<QString, QString>{{u"api"_s, u"https://api.clickup.com/api/v2"_s}}));
    EXPECT_EQ(p->connectors().front().detail, u"app.clickup.com"_s);
    // Tests a draft that is not saved under this spelling. The reply also supplies the Workspace
    // name that the facts below show.
    EXPECT_EQ(p->test({{u"name"_s, u"\twork "_s}, {u"token"_s, clickUpToken}}).summary,
              (QStringList{u"ann \u00B7 ann@example.com"_s, u"Workspace: Acme"_s}));
    // "Acme" appears for connector "work" although the draft was called "\twork ". Names are
    // therefore kept under the trimmed name; with the raw one the fact would show the bare ID.
    EXPECT_EQ(p->context(monitor(u"clickup.assigned"_s, u"workspace:9012"_s, u"work"_s)),
              (QList<ItemDetailFact>{{u"In"_s, u"Acme"_s}, {u"Watching"_s, u"Assigned to you \u00B7 Open"_s}}));
    // With no workspace: the text speaks of "Your Workspace", and the underscores of the statuses
    // turn back into spaces.
    EXPECT_EQ(p->context(monitor(u"clickup.due"_s, u"within:0d status:in_progress,review"_s)),
              (QList<ItemDetailFact>{{u"In"_s, u"Your Workspace"_s},
                                     {u"Watching"_s, u"Overdue or due today \u00B7 in progress, review"_s}}));
    // Nothing has named space 7 or list 9 yet, so their IDs are shown. A missing name is not an
    // error.
    EXPECT_EQ(p->context(monitor(u"clickup.assigned"_s, u"space:7 list:9"_s)),
              (QList<ItemDetailFact>{{u"In"_s, u"space 7, list 9"_s}, {u"Watching"_s, u"Assigned to you \u00B7 Open"_s}}));
    EXPECT_EQ(p->context(monitor(u"clickup.list"_s, QString())), (QList<ItemDetailFact>{{u"List"_s, u"none"_s}}));
    // A query the list monitor cannot take is shown as typed, so the facts still say what was
    // saved.
    EXPECT_EQ(p->context(monitor(u"clickup.list"_s, u"list:1 list:2"_s)),
              (QList<ItemDetailFact>{{u"Query"_s, u"list:1 list:2"_s}}));
    // The saved "api" setting, edited to another host or to http, changes nothing.
    for (const QString &edited : {u"https://evil.test/api/v2"_s, u"http://api.clickup.com/api/v2"_s}) {
        // Changes the saved text behind the provider's back, then runs a monitor. The edit is
        // undone afterwards because the next round looks for the original address again.
        saved.edit(u"https://api.clickup.com/api/v2"_s, edited);
        EXPECT_EQ(p->run(monitor(u"clickup.assigned"_s, QString()), QString()).result.rows.size(), 1);
        saved.edit(edited, u"https://api.clickup.com/api/v2"_s);
    }
    // Covers the requests of the whole test, so the token went to no other host, whatever the
    // setting said.
    for (const auto &request : clickup.requests())
        EXPECT_EQ(request.header("Host"), "api.clickup.com");
}

TEST_F(ClickUpTest, ListPickerSearchesTitlesAndPlaces)
{
    clickup.answer("/api/v2/team", clickUpTeamOne);
    // Space 3 has no name, and its folder has no lists member. Neither may break the reading of
    // the other spaces.
    clickup.answer("/api/v2/team/9012/space",
                   R"({"spaces":[{"id":"1","name":"Road works"},{"id":"2","name":"Ops"},{"id":"3"}]})");
    clickup.answer("/api/v2/space/1/folder", R"({"folders":[{"name":"Q3","lists":[{"id":"11","name":"Sprint 4"}]}]})");
    clickup.answer("/api/v2/space/1/list", R"({"lists":[{"id":"10","name":"Roadmap"}]})");
    clickup.answer("/api/v2/space/2/folder", R"({"folders":[]})");
    clickup.answer("/api/v2/space/2/list", R"({"lists":[{"id":"20","name":"Backlog"}]})");
    clickup.answer("/api/v2/space/3/folder", R"({"folders":[{"name":"Empty"}]})");
    clickup.answer("/api/v2/space/3/list", R"({"lists":[]})");
    clickup.start();
    const auto p = provider();
    saveConnector();
    // The search ignores case and looks at the place as well as the title: "Sprint 4" matches
    // through "Road works / Q3". Lists directly in a space come before those in its folders,
    // though the folders are asked for first.
    EXPECT_EQ(p->choices(ChoiceList(u"lists"_s, u"road"_s, {}), std::nullopt),
              (QList<Choice>{{u"10"_s, u"Roadmap"_s, u"Road works"_s}, {u"11"_s, u"Sprint 4"_s, u"Road works / Q3"_s}}));
    EXPECT_EQ(p->choices(ChoiceList(u"lists"_s, QString(), {}), std::nullopt).size(), 3);
    // The picker has filled the name cache on its way, so list 20 and space 2 now appear by name.
    EXPECT_EQ(p->context(monitor(u"clickup.list"_s, u"list:20"_s)), (QList<ItemDetailFact>{{u"List"_s, u"Backlog"_s}}));
    EXPECT_EQ(p->context(monitor(u"clickup.assigned"_s, u"space:2"_s)),
              (QList<ItemDetailFact>{{u"In"_s, u"Ops"_s}, {u"Watching"_s, u"Assigned to you \u00B7 Open"_s}}));
    EXPECT_EQ(clickup.targets()[2], "/api/v2/space/1/folder?archived=false");
    try {
        (void)p->choices(ChoiceList(u"teams"_s, QString(), {}), std::nullopt);
        ADD_FAILURE();
    } catch (const ClickUpError &error) {
        EXPECT_EQ(error.message(), u"ClickUp has no list named teams."_s);
    }
}

// ---------------------------------------------------------------- items

TEST_F(ClickUpTest, ItemsFromSavedRowsSendNothing)
{
    // No connector is saved and no answer registered: an item has to come from the row alone.
    clickup.start();
    const auto p = provider();
    // These are the columns a monitor run writes, as text. Whether the date is overdue is not
    // stored but judged against the fixed clock, one day later.
    const SavedFieldValues row{{u"ID"_s, u"abc"_s},        {u"TASK"_s, u"Ship"_s},        {u"LIST"_s, u"Sprint"_s},
                               {u"STATUS"_s, u"in_progress"_s}, {u"STATUS_TYPE"_s, u"custom"_s},
                               {u"DUE_ON"_s, u"2024-03-29"_s}, {u"PRIORITY"_s, u"urgent"_s},
                               {u"ASSIGNEES"_s, u"ann, bo"_s}, {u"TAGS"_s, u"x, y"_s}};
    // The kind decides what leads. For a due monitor the state is the date, and status and
    // priority move to the glance and facts; for assigned tasks below the status leads and the
    // date becomes the first fact.
    const auto due = p->item(row, u"clickup.due"_s);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->reference, u"Sprint #abc"_s);
    EXPECT_EQ(due->state, u"Overdue, Fri 29 Mar"_s);
    EXPECT_EQ(due->tone, ItemDetail::Tone::failed);
    EXPECT_EQ(due->glance, (QStringList{u"In progress"_s, u"Urgent"_s}));
    EXPECT_EQ(due->facts, (QList<ItemDetailFact>{{u"Status"_s, u"In progress"_s}, {u"Priority"_s, u"Urgent"_s}}));
    const auto assigned = p->item(row, u"clickup.assigned"_s);
    EXPECT_EQ(assigned->state, u"In progress"_s);
    EXPECT_EQ(assigned->tone, ItemDetail::Tone::progress);
    EXPECT_EQ(assigned->facts.front(), (ItemDetailFact{u"Due"_s, u"Overdue, Fri 29 Mar"_s}));
    EXPECT_EQ(assigned->assignees.size(), 2);
    EXPECT_EQ(assigned->labels.size(), 2);
    // The status type is matched exactly, so "Done" with a capital is an unknown type and stays
    // neutral.
    for (const auto &[type, tone] : std::vector<std::pair<QString, ItemDetail::Tone>>{
             {u"done"_s, ItemDetail::Tone::success}, {u"closed"_s, ItemDetail::Tone::closed},
             {u"open"_s, ItemDetail::Tone::open}, {u"Done"_s, ItemDetail::Tone::neutral}})
        EXPECT_EQ(ClickUpItems::tone(type), tone);
    // A custom ID takes the place of "#abc" in the reference, and without a list no name precedes
    // it. Normal priority is left out of the glance, unlike "urgent" above.
    SavedFieldValues custom = row;
    custom[u"CUSTOM_ID"_s] = u"ENG-7"_s;
    custom.remove(u"LIST"_s);
    custom[u"PRIORITY"_s] = u"normal"_s;
    const auto other = p->item(custom, u"clickup.list"_s);
    EXPECT_EQ(other->reference, u"ENG-7"_s);
    EXPECT_EQ(other->glance, QStringList{u"Overdue, Fri 29 Mar"_s});
    // A row without a title gives no item, and neither does a kind that belongs to another
    // connector.
    custom.remove(u"TASK"_s);
    EXPECT_FALSE(p->item(custom, u"clickup.list"_s));
    EXPECT_FALSE(p->item(row, u"asana.due"_s));
    EXPECT_TRUE(clickup.requests().empty());
}

TEST_F(ClickUpTest, LiveDetailReadsTheTaskAndItsComments)
{
    // The Markdown text is blank, so the plain text is used, escaped so that "<b>" shows as text.
    // The hidden folder must not become a fact.
    clickup.answer("/api/v2/task/abc",
                   clickUpTask("abc", R"("markdown_description":"  \n","text_content":"Plain <b>","folder":{"name":"F","hidden":true},)"
                                      R"("status":{"status":"done","type":"done"})"));
    // Comment IDs come as text or as numbers. The authors run through username, email, ID alone
    // and none at all, and "c3" and "c4" have no text yet still count.
    clickup.answer("/api/v2/task/abc/comment",
                   R"({"comments":[{"id":"c1","comment_text":"one","user":{"id":1,"username":"ann"},"date":"1700000000000"},)"
                   R"({"id":2,"comment_text":"two","user":{"id":2,"email":"bo@example.com"}},{"id":"c3","user":{"id":3}},{"id":"c4"}]})");
    clickup.answer("/api/v2/task/gone", "{}", 404);
    clickup.answer("/api/v2/task/nocomments", clickUpTask("nocomments"));
    clickup.answer("/api/v2/task/nocomments/comment", "{}", 404);
    clickup.start();
    const auto p = provider();
    saveConnector();
    const ItemDetail item = p->detail({{u"ID"_s, u"abc"_s}}, u"clickup.assigned"_s, std::nullopt);
    EXPECT_EQ(item.bodyHTML, u"<p>Plain &lt;b&gt;</p>"_s);
    EXPECT_EQ(item.tone, ItemDetail::Tone::success);
    EXPECT_TRUE(item.facts.isEmpty());
    ASSERT_EQ(item.comments.size(), 4);
    // The comments are reversed: the last one in the answer comes first in the item.
    EXPECT_EQ(item.comments[0].id, u"c4"_s);
    EXPECT_FALSE(item.comments[0].author);
    EXPECT_EQ(item.comments[1].author->name, u"User 3"_s);
    EXPECT_EQ(item.comments[2].author->name, u"bo@example.com"_s);
    EXPECT_EQ(item.comments[3].date, QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone::utc()));
    EXPECT_EQ(item.commentCount, 4);
    EXPECT_TRUE(item.isLive);
    // The task is read before its comments, with the Markdown description asked for by name.
    EXPECT_EQ(clickup.targets(), (std::vector<std::string>{"/api/v2/task/abc?include_markdown_description=true",
                                                           "/api/v2/task/abc/comment"}));
    // A 404 on the task itself becomes a sentence about the task being gone.
    try {
        (void)p->detail({{u"ID"_s, u"gone"_s}}, u"clickup.due"_s, std::nullopt);
        ADD_FAILURE();
    } catch (const ClickUpError &error) {
        EXPECT_EQ(error.message(), u"This task no longer exists in ClickUp, or you can no longer see it."_s);
    }
    // When just the comments answer 404, the general message stays, as the task was found. The
    // item is not shown without them.
    try {
        (void)p->detail({{u"ID"_s, u"nocomments"_s}}, u"clickup.due"_s, std::nullopt);
        ADD_FAILURE();
    } catch (const ClickUpError &error) {
        EXPECT_EQ(error.message(), u"task: Not found, or not visible to this token."_s);
    }
    // A row's ID is checked before it enters a path. The unchanged count proves that nothing was
    // sent for "a/b", "a b" or "..".
    const size_t sent = clickup.requests().size();
    for (const QString &id : {u"a/b"_s, u"a b"_s, u".."_s}) {
        try {
            (void)p->detail({{u"ID"_s, id}}, u"clickup.due"_s, std::nullopt);
            ADD_FAILURE();
        } catch (const ClickUpError &error) {
            EXPECT_EQ(error.message(), u"This alert's row does not say which ClickUp task it is."_s);
        }
    }
    EXPECT_EQ(clickup.requests().size(), sent);
}

} // namespace

namespace {

// Calls the failure hook directly so that the clock and zone can be given; the client test above
// has to work with the system's zone.
TEST(ClickUpFailureHook, ResetTimesAsClockTimesElseTheRetryAfterText)
{
    const QDateTime now(QDate(2024, 3, 30), QTime(10, 0), QTimeZone::utc());
    // Leaves a header out when its argument is unset, which is not the same as sending it empty.
    // std::get throws if the hook returns the other error type, so a wrong type also fails the
    // test.
    const auto retry = [&](std::optional<QString> reset, std::optional<QString> after) {
        HTTPReply reply;
        reply.status = 429;
        if (reset)
            reply.headers.insert(u"X-RateLimit-Reset"_s, *reset);
        if (after)
            reply.headers.insert(u"Retry-After"_s, *after);
        const auto error = ClickUpError::failure(reply, *HTTPFetchError::check(reply), std::nullopt, std::nullopt, now,
                                                 clickUpZone());
        return std::get<HTTPFetchError>(error).retryAfter();
    };
    // 1711796400 is 11:00 UTC, an hour after now, and so 12:00 in Berlin, which is still on winter
    // time. The size of the number tells the three forms apart.
    EXPECT_EQ(retry(u"1711796400"_s, u"30"_s), u"12:00"_s);    // epoch seconds
    EXPECT_EQ(retry(u"1711796400000"_s, u"30"_s), u"12:00"_s); // epoch milliseconds
    // 90 seconds after 11:00 in Berlin is 11:01:30, and the seconds are cut, not rounded.
    EXPECT_EQ(retry(u"90"_s, std::nullopt), u"11:01"_s);       // seconds from now
    // A leading space or a zero makes the reset unusable, so the text of Retry-After is passed on
    // unchanged.
    EXPECT_EQ(retry(u" 90"_s, u"30"_s), u"30"_s);
    EXPECT_EQ(retry(u"0"_s, u"30"_s), u"30"_s);
    // With no usable header there is no time at all, and the message leaves that part out.
    EXPECT_EQ(retry(QString(), std::nullopt), std::nullopt);
}

} // namespace
