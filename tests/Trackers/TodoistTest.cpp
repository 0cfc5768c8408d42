// The "todoist" connector against Todoist's API host on loopback: filter
// texts and key:value forms, the failure hook, cursor paging, each kind's
// requests and rows, the project picker behind the facts, and items from
// rows and read live.

#include "TrackerFixture.h"

#include "Connectors/WatchDefinition.h"
#include "Services/Todoist/TodoistItems.h"
#include "Services/Todoist/TodoistProvider.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Saved as the connector's secret and sent as the bearer token. The failure test also plants it in
// server replies, where error messages must show <redacted> in its place.
const QString todoistToken = u"0123456789abcdef0123456789abcdef01234567"_s;

// Saturday 30 March 2024, 10:00 UTC; Berlin moves its clocks that night.
QDateTime todoistNow()
{
    // Every provider here gets this fixed clock, so "today" is 30 March. In Berlin it reads 11:00,
    // still UTC+1; a time on the evening of 31 March is already UTC+2.
    return QDateTime(QDate(2024, 3, 30), QTime(10, 0), QTimeZone::utc());
}
QTimeZone todoistZone()
{
    return QTimeZone("Europe/Berlin");
}

std::string todoistTask(const std::string &id, const std::string &extra = {})
{
    return R"({"id":")" + id + R"(","content":"Task )" + id + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}
// `cursor` is pasted in as raw JSON, so a text cursor must bring its own quotes: "\"c1\"" becomes
// a string, while the default becomes a JSON null and ends the paging.
std::string todoistPage(const std::vector<std::string> &items, const std::string &cursor = "null")
{
    std::string body = R"({"results":[)";
    for (size_t i = 0; i < items.size(); ++i)
        body += (i ? "," : "") + items[i];
    return body + R"(],"next_cursor":)" + cursor + "}";
}

class TodoistTest : public ::testing::Test {
protected:
    TodoistTest() : todoist(u"api.todoist.com"_s) {}

    // Each call builds a new provider over the fixture's one store and one name cache, so what one
    // instance saves or learns is there for the next. The cache is passed by pointer and has to
    // outlive the provider.
    std::shared_ptr<TodoistProvider> provider()
    {
        return std::make_shared<TodoistProvider>(saved.store, todoist.fetcher(), &names, [] { return todoistNow(); },
                                                 todoistZone());
    }
    // Saves through a provider of its own. A test that already holds one still finds the
    // connector, because both work on `saved.store`.
    void saveConnector() { provider()->add({{u"name"_s, u"home"_s}, {u"token"_s, todoistToken}}); }
    static WatchDefinition monitor(const QString &kind, const QString &body, std::optional<QString> connection = {})
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        definition.connection = std::move(connection);
        return definition;
    }
    // Reads one column as texts, in row order. A cell without a value comes back as "-", which
    // keeps it apart from an empty text. The name must be one of the result's columns, since
    // `index` starts at -1.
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

    TrackerTest::Store saved;
    NameCache names;
    TrackerTest::Fixture todoist;
};

// ---------------------------------------------------------------- filters and forms

TEST(TodoistFilters, FilterTextsCountWhatPeopleSee)
{
    // Runs of spaces, tabs, line feeds and the Unicode line separator U+2028 each shrink to one
    // space, and the ends are trimmed.
    EXPECT_EQ(TodoistFilters::filterQuery(u"  today\n\n\u2028overdue \t"_s), u"today overdue"_s);
    const auto problem = [](const QString &text) -> QString {
        try {
            (void)TodoistFilters::filterQuery(text);
            return {};
        } catch (const TodoistError &error) {
            return error.message();
        }
    };
    const QString tooLong = u"A Todoist filter is at most 1,024 characters."_s;
    // The limit is inclusive: 1,024 characters pass and one more is refused.
    EXPECT_EQ(problem(QString(1024, u'a')), QString());
    EXPECT_EQ(problem(QString(1025, u'a')), tooLong);
    // "e" with two combining marks is one character; so is a family emoji of seven code points.
    const QString marked = u"e\u0301\u0323"_s;
    // Three emoji held together by two joiners take 2+1+2+1+2 = 8 UTF-16 units. 1,024 copies are
    // 8,192 units and must still pass, so a check on QString::size() would break this.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    EXPECT_EQ(problem(marked.repeated(1024)), QString());
    EXPECT_EQ(problem(marked.repeated(1025)), tooLong);
    EXPECT_EQ(problem(family.repeated(1024)), QString());
    EXPECT_EQ(problem(family.repeated(1025)), tooLong);
    // Nothing is left after trimming, so the answer is the same sentence that an absent filter
    // gets.
    EXPECT_EQ(problem(u"\n \n"_s), u"Write a Todoist filter, like today | overdue."_s);
    // The comma is refused even though it stands inside quotes.
    EXPECT_EQ(problem(u"search: \"a, b\""_s),
              u"One filter at a time: Todoist's API does not take several separated by commas. Use | to join them."_s);
}

TEST(TodoistFilters, KeyValueWordsAndTheirSentences)
{
    // An empty `problem` means the query is accepted. That is why the comparison below turns a
    // missing problem into an empty QString.
    struct Case {
        QString kind, query, problem;
    };
    const QList<Case> cases{
        {u"todoist.due"_s, u"within:15d"_s, u"within:15d is not a number of days from 0d (today) to 14d, like within:1d."_s},
        {u"todoist.due"_s, u"within:-1d"_s, u"within:-1d is not a number of days from 0d (today) to 14d, like within:1d."_s},
        {u"todoist.due"_s, u"priority:p1,"_s, u"priority:p1,: \"\" is not one of p1, p2, p3 or p4."_s},
        {u"todoist.due"_s, u"priority:p1 priority:p2"_s, u"priority: is given twice; give it once."_s},
        {u"todoist.due"_s, u"project:a/b"_s, u"project:a/b is not a project ID, like project:6XGgm6PHrGgMpCFX."_s},
        {u"todoist.project"_s, u"within:1d"_s, u"Unknown filter \"within:\". Use project: or label:."_s},
        {u"todoist.project"_s, u"label:x"_s, u"Name the project: project:6XGgm6PHrGgMpCFX. Pick it from the list."_s},
        {u"todoist.project"_s, u"project:1 project:2"_s, u"project: is given twice; give it once."_s},
        {u"todoist.filter"_s, QString(), u"Write a Todoist filter, like today | overdue."_s},
        {u"todoist.tasks"_s, QString(), u"todoist.tasks is not a Todoist monitor type this version runs."_s},
        {u"todoist.due"_s, u"within:+3d project:1 project:2 label:a label:b"_s, {}},
    };
    TrackerTest::Store saved;
    NameCache names;
    // The fetcher is null because queryProblem has to judge the text alone, without any request.
    const TodoistProvider provider(saved.store, nullptr, &names, [] { return todoistNow(); }, todoistZone());
    for (const Case &c : cases)
        EXPECT_EQ(provider.queryProblem(c.kind, c.query).value_or(QString()), c.problem)
            << c.kind.toStdString() << " " << c.query.toStdString();
    // An empty query means one day ahead. "next 2 days" counts today as its first day, so one day
    // ahead is written as 2, and within:0d needs no such part at all.
    EXPECT_EQ(TodoistFilters(u"todoist.due"_s, QString()).query(), u"overdue | today | next 2 days"_s);
    EXPECT_EQ(TodoistFilters(u"todoist.due"_s, u"within:0d"_s).query(), u"overdue | today"_s);
    // Priorities are lower-cased, sorted and stripped of repeats, so p3,P1,p3 ends as p1,p3.
    EXPECT_EQ(TodoistFilters(u"todoist.due"_s, u"priority:p3,P1,p3"_s).priorities, (QStringList{u"p1"_s, u"p3"_s}));
    TodoistTask task;
    task.labels = QStringList{u"Work"_s, u"home"_s};
    // The API's scale runs against the names people see: 4 is the most urgent and matches p1.
    task.priority = 4;
    EXPECT_TRUE(TodoistFilters(u"todoist.due"_s, u"label:WORK priority:p1"_s).matches(task));
    // The task has no project ID, and an absent value does not satisfy a filter on it.
    EXPECT_FALSE(TodoistFilters(u"todoist.due"_s, u"project:1"_s).matches(task));
    task.labels.reset();
    task.priority.reset();
    EXPECT_FALSE(TodoistFilters(u"todoist.due"_s, u"label:work"_s).matches(task));
    // A task without a priority is not taken for p4, the lowest one; the field has to be present
    // to match.
    EXPECT_FALSE(TodoistFilters(u"todoist.due"_s, u"priority:p4"_s).matches(task));
}

TEST(TodoistForms, RoundTripWithAnyLabelText)
{
    // The default window is written out rather than left implied, although an empty query would
    // mean the same days.
    EXPECT_EQ(TodoistDueForm().query(), u"within:1d"_s);
    TodoistDueForm form;
    form.within = 2;
    form.priorities = {u"p4"_s, u"p2"_s};
    form.labels = {u"to do"_s};
    // The form writes a normal form: the space in the label is dropped, since a space separates
    // words in the query, and the priorities come out sorted.
    EXPECT_EQ(form.query(), u"within:2d label:todo priority:p2,p4"_s);
    TodoistDueForm odd;
    odd.labels = {u"a+b&c#d|e=f'g"_s};
    odd.projects = {u"6XGg"_s};
    EXPECT_EQ(TodoistDueForm::fromQuery(odd.query()), odd);
    EXPECT_EQ(TodoistProjectForm().query(), QString());
    const TodoistProjectForm project{u"6XGg"_s, {u"x&y"_s}};
    EXPECT_EQ(project.query(), u"project:6XGg label:x&y"_s);
    EXPECT_EQ(TodoistProjectForm::fromQuery(project.query()), project);
    // A query with a word the form has no field for gives no form, instead of one that silently
    // loses the word.
    EXPECT_FALSE(TodoistProjectForm::fromQuery(u"within:1d"_s));
}

TEST(TodoistRecords, DueTextsBecomeDaysAndMoments)
{
    const QTimeZone zone = todoistZone();
    // Builds a task with nothing but a due text, to show how taskDue splits it into a calendar day
    // in `zone` and, where a time is given, a moment in UTC.
    const auto due = [&](const QString &date) {
        TodoistTask task;
        task.due = TodoistTask::Due{};
        task.due->date = date;
        return task.taskDue(zone);
    };
    EXPECT_EQ(due(u"2024-05-01"_s), (TaskDue{u"2024-05-01"_s, std::nullopt}));
    // A time without an offset is read in `zone`: 10:30 in Berlin in May is 08:30 UTC.
    EXPECT_EQ(due(u"2024-05-01T10:30:00"_s),
              (TaskDue{u"2024-05-01"_s, QDateTime(QDate(2024, 5, 1), QTime(10, 30), zone).toUTC()}));
    // A trailing Z marks UTC. 23:30 UTC is 01:30 the next morning in Berlin, so the day becomes 2
    // May while the moment stays the same. The fraction of a second is dropped.
    EXPECT_EQ(due(u"2024-05-01T23:30:00.123456Z"_s),
              (TaskDue{u"2024-05-02"_s, QDateTime(QDate(2024, 5, 1), QTime(23, 30), QTimeZone::utc())}));
    // An unreadable time costs only the moment and the day is kept; an unreadable day, as in the
    // next case, leaves no due at all.
    EXPECT_EQ(due(u"2024-05-01Tlater"_s), (TaskDue{u"2024-05-01"_s, std::nullopt}));
    EXPECT_EQ(due(u"May first"_s), std::nullopt);
    EXPECT_EQ(TodoistTask().taskDue(zone), std::nullopt);
}

// ---------------------------------------------------------------- the client

TEST_F(TodoistTest, MapsEveryFailedReply)
{
    const std::string token = todoistToken.toStdString();
    // The token sits in the part of the reply that is quoted to the user, so this case fails if
    // redaction covers only the main error text.
    todoist.answer("/api/v1/t/400", R"({"error":"Invalid argument value.","error_extra":{"argument":"project_id )" + token + R"("}})", 400);
    todoist.answer("/api/v1/t/4000", "", 400);
    todoist.answer("/api/v1/t/401", R"({"error":"Unauthorized"})", 401);
    todoist.answer("/api/v1/t/403", R"({"error":"Forbidden for )" + token + R"("})", 403);
    // A 403 with no requests remaining is a rate limit, not a lost permission, and has to be
    // marked as a throttle.
    todoist.answer("/api/v1/t/4031", "{}", 403, {{"X-RateLimit-Remaining", "0"}});
    todoist.answer("/api/v1/t/404", "{}", 404);
    todoist.answer("/api/v1/t/422", R"({"error":"Nope"})", 422);
    // The body says 12 seconds and the header 30; the body wins. The next path has only the
    // header, which then supplies the 30.
    todoist.answer("/api/v1/t/429", R"({"error_extra":{"retry_after":12}})", 429, {{"Retry-After", "30"}});
    todoist.answer("/api/v1/t/4291", "{}", 429, {{"Retry-After", "30"}});
    todoist.answer("/api/v1/t/500", "{}", 500);
    // The status is fine, but the task lacks its required content. That must surface as a server
    // error, not as a task with a blank title.
    todoist.answer("/api/v1/t/200", R"({"id":"1"})", 200);
    todoist.start();
    struct Case {
        QString path;
        // Names what was asked for. It opens the 403 and 404 messages; without it the 404 sentence
        // stands alone.
        std::optional<QString> about;
        QString message;
        CheckErrorCategory category;
        bool throttle = false;
    };
    const QList<Case> cases{
        {u"400"_s, u"task"_s, u"Todoist refused the request: Invalid argument value (project_id <redacted>)."_s,
         CheckErrorCategory::query},
        {u"4000"_s, u"task"_s, u"Todoist refused the request: the request is not valid."_s, CheckErrorCategory::query},
        {u"401"_s, u"task"_s,
         u"The token was refused. Copy it again from Todoist \u203A Settings \u203A Integrations \u203A Developer; "
         u"resetting it there ends the old one."_s,
         CheckErrorCategory::auth},
        {u"403"_s, u"project 1"_s,
         u"project 1: not allowed. You may have left the project or lost access to it. Todoist says: Forbidden for "
         u"<redacted>."_s,
         CheckErrorCategory::permission},
        {u"4031"_s, u"task"_s, u"Rate limited. The next check will try again."_s, CheckErrorCategory::rateLimited, true},
        {u"404"_s, u"task"_s, u"task: Not found, or not visible to this token."_s, CheckErrorCategory::notFound},
        {u"404"_s, std::nullopt, u"Not found, or not visible to this token."_s, CheckErrorCategory::notFound},
        {u"422"_s, u"task"_s, u"The server answered HTTP 422."_s, CheckErrorCategory::other},
        {u"429"_s, u"task"_s, u"Rate limited; retry after 12 s. The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"4291"_s, u"task"_s, u"Rate limited; retry after 30 s. The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"500"_s, u"task"_s, u"The server answered HTTP 500."_s, CheckErrorCategory::server},
        {u"200"_s, u"task"_s, u"The answer could not be read: Todoist's answer has no content."_s,
         CheckErrorCategory::server},
    };
    const TodoistClient client = TodoistAPI::client(todoistToken, todoist.fetcher());
    for (const Case &c : cases) {
        try {
            (void)client.get<TodoistTask>(u"t/"_s + c.path, {}, c.about);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), c.message) << c.path.toStdString();
            EXPECT_EQ(error.checkCategory(), c.category) << c.path.toStdString();
            EXPECT_EQ(error.isThrottle(), c.throttle) << c.path.toStdString();
        }
    }
    EXPECT_EQ(todoist.requests().front().header("Authorization"), "Bearer " + token);
}

TEST_F(TodoistTest, PagesByCursorUpToTen)
{
    // Atomic because the handler runs on the server's side while the test body resets and reads
    // the count.
    std::atomic<int> calls{0};
    todoist.service.routes().Get("/api/v1/tasks/filter", [&](const httplib::Request &req, httplib::Response &res) {
        ++calls;
        const std::string query = req.get_param_value("query");
        const std::string cursor = req.has_param("cursor") ? req.get_param_value("cursor") : "";
        // Four ways for paging to go: a fresh cursor each time, so only the client's own cap can
        // stop it; a reply without next_cursor; a first page with a real cursor; and a second page
        // whose empty cursor means the end.
        if (query == "endless")
            res.set_content(todoistPage({todoistTask(std::to_string(calls))}, "\"c" + std::to_string(calls) + "\""),
                            "application/json");
        else if (query == "missing")
            res.set_content(R"({"results":[)" + todoistTask("1") + "]}", "application/json");
        else if (cursor.empty())
            res.set_content(todoistPage({todoistTask("1")}, R"("a+b")"), "application/json");
        else
            res.set_content(todoistPage({todoistTask("2")}, R"("")"), "application/json");
    });
    todoist.start();
    const TodoistClient client = TodoistAPI::client(todoistToken, todoist.fetcher());
    const auto read = [&](const QString &query) {
        return TodoistAPI::pages<TodoistTask>(client, u"tasks/filter"_s, {{u"query"_s, query}}, std::nullopt);
    };
    // This text goes straight to the client and not through filterQuery, so its comma is not
    // refused. It is there to test the URL encoding.
    const auto two = read(u"#Work & p1 | due: today, = 'x'"_s);
    EXPECT_EQ(two.items.size(), 2);
    EXPECT_TRUE(two.complete);
    // The query and the limit are repeated with the cursor on the second page. The plus in a+b
    // must go out as %2B, because a bare plus in a query string is read as a space.
    EXPECT_EQ(todoist.targets(),
              (std::vector<std::string>{"/api/v1/tasks/filter?query=%23Work%20%26%20p1%20%7C%20due%3A%20today%2C%20%3D%20%27x%27&limit=200",
                                        "/api/v1/tasks/filter?query=%23Work%20%26%20p1%20%7C%20due%3A%20today%2C%20%3D%20%27x%27&limit=200&cursor=a%2Bb"}));
    EXPECT_TRUE(read(u"missing"_s).complete);
    // Three requests have been counted so far; starting again from zero makes the final count that
    // of the endless query alone.
    calls = 0;
    const auto endless = read(u"endless"_s);
    EXPECT_EQ(endless.items.size(), 10);
    // Stopping at the cap keeps the ten items read but reports the list as incomplete, so a caller
    // can tell it from a finished one.
    EXPECT_FALSE(endless.complete);
    EXPECT_EQ(calls.load(), 10);
}

// ---------------------------------------------------------------- monitors

TEST_F(TodoistTest, DueWindowOpenTasksAndProjectNames)
{
    // The server's answer is filtered again on this side. Only y and t remain: "done" is checked,
    // "far" is due on 1 April, one day past the default window, and "none" has no due date.
    todoist.answer("/api/v1/tasks/filter",
                   todoistPage({todoistTask("y", R"("due":{"date":"2024-03-29"},"project_id":"P1","priority":4,"labels":["a","b"])"),
                                todoistTask("done", R"("due":{"date":"2024-03-29"},"checked":true)"),
                                todoistTask("t", R"("due":{"date":"2024-03-31T23:30:00","string":"every day","is_recurring":true},"project_id":"P9")"),
                                todoistTask("far", R"("due":{"date":"2024-04-01"})"),
                                todoistTask("none", R"("description":"  \n ")")}));
    // The same ID comes twice; the first name, Home, is the one kept.
    todoist.answer("/api/v1/projects", todoistPage({R"({"id":"P1","name":"Home"})", R"({"id":"P1","name":"Dup"})"}));
    todoist.answer("/api/v1/tasks", todoistPage({todoistTask("x", R"("checked":true)")}));
    todoist.start();
    const auto p = provider();
    saveConnector();
    const ResultSet result = p->run(monitor(u"todoist.due"_s, QString()), QString()).result;
    EXPECT_EQ(result.columns, TodoistMonitor::columns());
    EXPECT_EQ(column(result, u"ID"_s), (QStringList{u"y"_s, u"t"_s}));
    // The two P1 cells are the project's ID and priority 4 in the form people see. A due date
    // without a time leaves the moment empty.
    EXPECT_EQ(result.rows.toList().front(),
              (ResultRow{u"y"_s, u"Task y"_s, u"Home"_s, u"P1"_s, u"P1"_s, u"a, b"_s, u"2024-03-29"_s, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                         u"https://app.todoist.com/app/task/y"_s}));
    // P9 is not in the project list, so the name stays empty instead of falling back to the ID.
    EXPECT_EQ(column(result, u"PROJECT"_s), (QStringList{u"Home"_s, u"-"_s}));
    EXPECT_EQ(column(result, u"RECURRING"_s), (QStringList{u"-"_s, u"true"_s}));
    EXPECT_EQ(column(result, u"DUE_AT"_s),
              (QStringList{u"-"_s, QString::number(QDateTime(QDate(2024, 3, 31), QTime(23, 30), todoistZone()).toSecsSinceEpoch())}));
    EXPECT_EQ(todoist.targets().front(), "/api/v1/tasks/filter?query=overdue%20%7C%20today%20%7C%20next%202%20days&limit=200");
    // The project's name is known here because the run above listed the projects and left their
    // names in the shared cache.
    EXPECT_EQ(p->context(monitor(u"todoist.due"_s, u"within:2d project:P1 label:waiting priority:p1,p2"_s)),
              (QList<ItemDetailFact>{{u"Due"_s, u"Overdue or due within 2 days"_s},
                                     {u"In"_s, u"Home \u00B7 @waiting \u00B7 P1, P2"_s}}));
    // No task passes: the projects are not listed.
    const size_t before = todoist.requests().size();
    // The only task in this reply is checked, so no row is left that would need a project name.
    const ResultSet none = p->run(monitor(u"todoist.project"_s, u"project:P1"_s), QString()).result;
    EXPECT_TRUE(none.rows.isEmpty());
    EXPECT_EQ(todoist.requests().size() - before, 1u);
    EXPECT_EQ(todoist.targets().back(), "/api/v1/tasks?project_id=P1&limit=200");
    EXPECT_TRUE(todoist.onlyGets());
}

// ---------------------------------------------------------------- the connector

TEST_F(TodoistTest, ConnectorFormTestPickerAndFacts)
{
    todoist.answer("/api/v1/user", R"({"id":"9","full_name":"Ada","email":"ada@example.com","is_premium":true,"tz_info":{"timezone":"America/New_York"}})");
    todoist.answer("/api/v1/projects", todoistPage({R"({"id":"P1","name":"Home Work","is_shared":true})",
                                                    R"({"id":"P2","name":"Homework Archive"})",
                                                    R"({"id":"P3","name":"Errands"})"}));
    todoist.start();
    const auto p = provider();
    // Both fields are wrong here, but the missing token is the problem reported.
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"bad\nname"_s}}), u"Paste the API token."_s);
    // Pasted tokens often bring stray white space; the stored secret below has to equal the bare
    // token.
    p->add({{u"name"_s, u" home "_s}, {u"token"_s, u" "_s + todoistToken + u"\n"_s}});
    const StoredConnector stored = saved.store.connectors(u"todoist"_s).front();
    // The settings hold the API address alone. The token is kept apart from them and is read back
    // through secret().
    EXPECT_EQ(stored.settings, (QMap<QString, QString>{{u"api"_s, u"https://api.todoist.com/api/v1"_s}}));
    EXPECT_EQ(saved.store.secret(stored), todoistToken);
    // The third line appears because the account's zone differs from the one the provider was
    // given.
    EXPECT_EQ(p->test({{u"token"_s, todoistToken}}).summary,
              (QStringList{u"Ada \u00B7 ada@example.com"_s, u"Todoist Pro"_s,
                           u"Todoist's time zone is America/New_York, this computer's Europe/Berlin: times without a "
                           u"zone read in this computer's."_s}));
    // This must come before the picker is used: no project list has been read yet, so the fact can
    // show only the ID.
    EXPECT_EQ(p->context(monitor(u"todoist.project"_s, u"project:P1 label:x"_s)),
              (QList<ItemDetailFact>{{u"Project"_s, u"P1"_s}, {u"Labels"_s, u"@x"_s}}));
    // Each typed word must occur somewhere in the name, in any case. "wo" is found inside
    // "Homework", so P2 matches too; Errands has neither word.
    EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, u"ho WO"_s, {}), std::nullopt),
              (QList<Choice>{{u"P1"_s, u"Home Work"_s, u"Shared"_s}, {u"P2"_s, u"Homework Archive"_s, std::nullopt}}));
    // Accents are ignored as well as case, so the same two projects match.
    EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, u"H\u00D4ME"_s, {}), std::nullopt).size(), 2);
    // The same monitor as before now shows a name, since listing the choices filled the cache.
    EXPECT_EQ(p->context(monitor(u"todoist.project"_s, u"project:P1 label:x"_s)).front(),
              (ItemDetailFact{u"Project"_s, u"Home Work"_s}));
    EXPECT_EQ(p->context(monitor(u"todoist.filter"_s, u"today\n| overdue"_s)),
              (QList<ItemDetailFact>{{u"Filter"_s, u"today | overdue"_s}}));
    try {
        (void)p->choices(ChoiceList(u"labels"_s, QString(), {}), std::nullopt);
        ADD_FAILURE();
    } catch (const TodoistError &error) {
        EXPECT_EQ(error.message(), u"Todoist has no list named labels."_s);
    }
    // The saved "api" setting, edited to another host or to http, changes nothing.
    for (const QString &edited : {u"https://evil.test/api/v1"_s, u"http://api.todoist.com/api/v1"_s}) {
        // edit() swaps one text for another in the saved data. The loop puts the original back at
        // its end, because the next round looks for that same text.
        saved.edit(u"https://api.todoist.com/api/v1"_s, edited);
        EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, QString(), {}), std::nullopt).size(), 3);
        saved.edit(edited, u"https://api.todoist.com/api/v1"_s);
    }
    // Covers the requests sent while the setting was edited as well, so it shows the token went to
    // no other host.
    for (const auto &request : todoist.requests())
        EXPECT_EQ(request.header("Host"), "api.todoist.com");
}

// ---------------------------------------------------------------- items

TEST_F(TodoistTest, ItemsFromRowsAndReadLive)
{
    // Due date, priority and deadline differ from the saved row below on purpose, so the checks
    // can tell which source a value came from.
    todoist.answer("/api/v1/tasks/77",
                   todoistTask("77", R"("description":"**Bold**","project_id":"P1","priority":3,"labels":["x"],)"
                                     R"("due":{"date":"2024-03-30","string":"every sat","is_recurring":true},"deadline":{"date":"2024-04-02"})"));
    // One comment for each case: a known author, a deleted comment, an attachment with only a URL,
    // and one without an author whose URL is not a web address.
    todoist.answer("/api/v1/comments",
                   todoistPage({R"({"id":"c1","posted_uid":"u1","content":"hi","posted_at":"2024-03-29T10:00:00Z"})",
                                R"({"id":"c2","posted_uid":"u2","is_deleted":true})",
                                R"({"id":"c3","posted_uid":"u9","file_attachment":{"file_url":"https://files.example.com/a/b%20c.pdf"}})",
                                R"({"id":"c4","file_attachment":{"file_name":"x\"<&>.txt","file_url":"javascript:alert"}})"}));
    todoist.answer("/api/v1/projects/P1/collaborators", todoistPage({R"({"id":"u1","name":"Ann"})"}));
    todoist.answer("/api/v1/tasks/gone", "{}", 404);
    todoist.start();
    const auto p = provider();
    saveConnector();
    // The row's values are plain texts as a monitor stored them. "soon" is no date and so yields
    // no deadline fact; P4 and the second label do not appear in the glance.
    const SavedFieldValues row{{u"ID"_s, u"77"_s},          {u"TASK"_s, u"Water"_s},    {u"PROJECT"_s, u"Home"_s},
                               {u"DUE_ON"_s, u"2024-03-31"_s}, {u"RECURRING"_s, u"true"_s}, {u"DUE_TEXT"_s, u"every sun"_s},
                               {u"DEADLINE"_s, u"soon"_s},     {u"PRIORITY"_s, u"P4"_s},   {u"LABELS"_s, u"x, y"_s}};
    const auto item = p->item(row, u"todoist.due"_s);
    ASSERT_TRUE(item);
    // 31 March is the day after the fixed clock's date.
    EXPECT_EQ(item->state, u"Tomorrow"_s);
    EXPECT_EQ(item->tone, ItemDetail::Tone::open);
    EXPECT_EQ(item->facts, (QList<ItemDetailFact>{{u"Repeats"_s, u"every sun"_s}}));
    EXPECT_EQ(item->glance, QStringList{u"@x"_s});
    // A kind of another connector gets no item, even when the row itself could be read.
    EXPECT_FALSE(p->item(row, u"asana.due"_s));
    // item() works from the row alone. Neither it nor saving the connector may have sent anything
    // up to this point.
    EXPECT_TRUE(todoist.requests().empty());

    const ItemDetail live = p->detail(row, u"todoist.filter"_s, std::nullopt);
    // None of the replies in this test carries the name Home, so it comes from the saved row.
    EXPECT_EQ(live.reference, u"Home"_s);
    // The live due date of 30 March replaces the row's 31 March.
    EXPECT_EQ(live.state, u"Today"_s);
    EXPECT_EQ(live.tone, ItemDetail::Tone::warning);
    EXPECT_EQ(live.glance, (QStringList{u"P2"_s, u"@x"_s}));
    EXPECT_EQ(live.facts, (QList<ItemDetailFact>{{u"Repeats"_s, u"every sat"_s}, {u"Deadline"_s, u"Tue 2 Apr"_s}}));
    // The deleted comment is left out. This is an ASSERT because the lines below index into the
    // list.
    ASSERT_EQ(live.comments.size(), 3);
    EXPECT_EQ(live.comments[0].author->name, u"Ann"_s);
    // u9 is not among the project's collaborators, so a general word stands in for the name. A
    // comment with no poster at all gets no author, as the third one shows.
    EXPECT_EQ(live.comments[1].author->name, u"Collaborator"_s);
    // The reply gives no file name, so the link text is the last part of the URL's path with %20
    // decoded; the address itself stays encoded.
    EXPECT_TRUE(live.comments[1].html.endsWith(
        u"<p><a href=\"https://files.example.com/a/b%20c.pdf\">b c.pdf</a></p>"_s)) << live.comments[1].html.toStdString();
    EXPECT_FALSE(live.comments[2].author);
    EXPECT_FALSE(live.comments[2].html.contains(u"javascript"_s));
    EXPECT_EQ(live.commentCount, 3);
    EXPECT_TRUE(live.isLive);
    try {
        (void)p->detail({{u"ID"_s, u"gone"_s}}, u"todoist.due"_s, std::nullopt);
        ADD_FAILURE();
    } catch (const TodoistError &error) {
        // For a task read by its ID, the client's general 404 sentence is replaced by one that
        // says what probably happened.
        EXPECT_EQ(error.message(), u"This task is no longer active in Todoist: completed or deleted."_s);
    }
    const size_t sent = todoist.requests().size();
    // The ID becomes a part of the request path. An empty one, ".." or one with a slash would
    // address something else, so each is refused before any request is sent, as the unchanged
    // count confirms.
    for (const QString &id : {QString(), u".."_s, u"a/b"_s}) {
        try {
            (void)p->detail({{u"ID"_s, id}}, u"todoist.due"_s, std::nullopt);
            ADD_FAILURE();
        } catch (const TodoistError &error) {
            EXPECT_EQ(error.message(), u"This alert's row does not say which Todoist task it is."_s);
        }
    }
    EXPECT_EQ(todoist.requests().size(), sent);
}

} // namespace
