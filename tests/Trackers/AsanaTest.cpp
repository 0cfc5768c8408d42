// The "asana" connector against Asana's API host on loopback: the filters and
// forms, the failure hook on every status, offset paging, each kind's
// requests and rows, the pickers and the name cache behind the facts, and
// items from saved rows and read live.

#include "TrackerFixture.h"

#include "Connectors/TaskDue.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Asana/AsanaItems.h"
#include "Services/Asana/AsanaProvider.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The saved connector, the direct clients and the redaction checks share this token, so a leak
// into a message can be found by searching for it.
const QString asanaToken = u"2/1200000000000001/1207777777777777:abcdef0123456789"_s;

// Saturday 30 March 2024, 10:00 UTC: Berlin moves its clocks on the night to Sunday.
QDateTime asanaNow()
{
    // Request cutoffs in the tests come from this fixed instant: completed_since is
    // 2024-03-30T10:00:00Z, and a one-day comment window starts at 2024-03-29T10:00:00Z.
    return QDateTime(QDate(2024, 3, 30), QTime(10, 0), QTimeZone::utc());
}
QTimeZone berlin()
{
    // Berlin is one hour ahead of UTC on the test's day and two hours ahead from the next morning,
    // which is what the due window test relies on.
    return QTimeZone("Europe/Berlin");
}

// The extra text is pasted in as raw JSON members, without a leading comma, so callers must quote
// and escape it themselves.
std::string asanaTask(const std::string &gid, const std::string &extra = {})
{
    // Each raw piece stops just after a value's opening quote and the next one begins with its
    // closing quote, so the gid lands inside the id, the name and the link.
    return R"({"gid":")" + gid + R"(","name":"Task )" + gid + R"(","completed":false,"permalink_url":"https://app.asana.com/0/1/)"
           + gid + "\"" + (extra.empty() ? "" : "," + extra) + "}";
}

// The next argument is raw JSON as well: the default null ends the list, while an object such as
// {"offset":"o2"} names a further page.
std::string asanaPage(const std::vector<std::string> &items, const std::string &next = "null")
{
    std::string body = R"({"data":[)";
    for (size_t i = 0; i < items.size(); ++i)
        body += (i ? "," : "") + items[i];
    return body + R"(],"next_page":)" + next + "}";
}

// With a single workspace, a query that names none resolves to 77. The gid 900 marks whose
// comments count as the user's own and whose mentions count.
const std::string asanaMeOne =
    R"({"data":{"gid":"900","name":"Ada Lovelace","email":"ada@example.com","workspaces":[{"gid":"77","name":"Acme"}]}})";

// Tests that talk to the server register their answers first, then start it, and then run a
// provider against it. The store and the name cache belong to the fixture, so they outlast the
// providers built from them.
class AsanaTest : public ::testing::Test {
protected:
    // The fixture answers under Asana's real host name, so the code under test builds its ordinary
    // URLs and sends its ordinary Host header.
    AsanaTest() : asana(u"app.asana.com"_s) {}

    std::shared_ptr<AsanaProvider> provider()
    {
        // Each call builds a new provider, but all of them share one store and one name cache, so
        // what one saves or learns the others can see. The clock and time zone are fixed to keep
        // results repeatable.
        return std::make_shared<AsanaProvider>(saved.store, asana.fetcher(), &names, [] { return asanaNow(); },
                                               berlin());
    }
    void saveConnector(const QString &name = u"work"_s)
    {
        // The connector is added through a provider of its own; the test's provider finds it
        // because both read the same store.
        provider()->add({{u"name"_s, name}, {u"token"_s, asanaToken}});
    }
    AsanaSession session()
    {
        return AsanaSession{AsanaAPI::client(asanaToken, asana.fetcher()), &names, u"work"_s, asanaNow(), berlin()};
    }
    // Without a connection the definition names no connector, and with one saved connector the
    // runs below still find it.
    static WatchDefinition monitor(const QString &kind, const QString &body, std::optional<QString> connection = {})
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        definition.connection = std::move(connection);
        return definition;
    }
    static QStringList column(const ResultSet &result, const QString &name)
    {
        // Columns are looked up by name so that the checks do not depend on their order.
        qsizetype index = -1;
        for (qsizetype i = 0; i < result.columns.size(); ++i) {
            if (result.columns[i].name == name)
                index = i;
        }
        QStringList values;
        // A null cell becomes "-", which keeps it apart from a cell that holds empty text; the
        // check of TAGS for a task without tags depends on that.
        for (const ResultRow &row : result.rows.toList())
            values.append(row.value(index).value_or(u"-"_s));
        return values;
    }

    TrackerTest::Store saved;
    // Names learned from one answer stay here for later context() calls, which can then show a
    // name in place of an ID.
    NameCache names;
    TrackerTest::Fixture asana;
};

// ---------------------------------------------------------------- filters and forms

TEST(AsanaFilters, ReadsEachKindsWordsAndRefusesWithItsSentence)
{
    // An empty problem means the query must be accepted.
    struct Case {
        QString kind, query, problem;
    };
    // The kind decides which keys are known and how often they may appear: two projects are fine
    // for asana.due but refused for asana.project. within: runs from 0d to 14d and since: from 1h
    // to 7d. A number too long for an integer is reported as out of range like any other, not
    // wrapped round to a small one.
    const QList<Case> cases{
        {u"asana.assigned"_s, u"Assignee:ME"_s, {}},
        {u"asana.assigned"_s, u"assignee:you"_s,
         u"assignee:you: only assignee:me is known; the monitor watches your own tasks."_s},
        {u"asana.assigned"_s, u"within:3d"_s, u"Unknown filter \"within:\". Use assignee:, workspace: or project:."_s},
        {u"asana.due"_s, u"project:1 project:2"_s, {}},
        {u"asana.project"_s, u"project:1 project:2"_s, u"project: is given twice; give it once."_s},
        {u"asana.project"_s, QString(), u"Name the project: project:1202178852626547. Pick it from the list."_s},
        {u"asana.due"_s, u"within:15d"_s, u"within:15d is not a number of days from 0d (today) to 14d, like within:1d."_s},
        {u"asana.due"_s, u"within:3"_s, u"within:3 is not a number of days from 0d (today) to 14d, like within:1d."_s},
        {u"asana.due"_s, u"within:d"_s, u"within:d is not a number of days from 0d (today) to 14d, like within:1d."_s},
        {u"asana.comments"_s, u"since:8d"_s, u"since:8d is outside 1h to 7d."_s},
        {u"asana.comments"_s, u"since:0h"_s, u"since:0h is outside 1h to 7d."_s},
        {u"asana.comments"_s, u"since:99999999999999999d"_s, u"since:99999999999999999d is outside 1h to 7d."_s},
        {u"asana.comments"_s, u"since:2w"_s, u"since:2w is not a time like since:24h or since:2d."_s},
        {u"asana.comments"_s, u"since:h"_s, u"since:h is not a time like since:24h or since:2d."_s},
        {u"asana.comments"_s, u"only:Everyone"_s, u"only:Everyone: only only:mentions is known."_s},
        {u"asana.due"_s, u"workspace:12a4"_s,
         u"workspace:12a4 is not an Asana ID (digits only), like workspace:1202178852626547."_s},
        {u"asana.due"_s, u"project:"_s,
         u"\"project:\" is not a filter: write key:value, like project:1202178852626547. Use assignee:, workspace:, "
         u"project: or within:."_s},
        {u"asana.tasks"_s, QString(), u"asana.tasks is not an Asana monitor type this version runs."_s},
    };
    TrackerTest::Store saved;
    NameCache names;
    // The fetcher is null because checking a query works on its text alone and needs no request.
    const AsanaProvider provider(saved.store, nullptr, &names, [] { return asanaNow(); }, berlin());
    for (const Case &c : cases) {
        const auto problem = provider.queryProblem(c.kind, c.query);
        // An accepted query returns no value, which value_or turns into the empty text the table
        // uses.
        EXPECT_EQ(problem.value_or(QString()), c.problem) << c.kind.toStdString() << " " << c.query.toStdString();
    }
    // An empty query must give the same filters as the default constructor, so the defaults are
    // not kept in two differing places.
    const AsanaFilters defaults(AsanaFilters::keys(u"asana.comments"_s), false, QString());
    EXPECT_EQ(defaults, AsanaFilters());
    // The unit may be in upper case. Comment windows are kept in hours, so 7d is read as 168 and
    // 48h as 48.
    EXPECT_EQ(AsanaFilters(AsanaFilters::keys(u"asana.due"_s), false, u"within:2D"_s).within, 2);
    EXPECT_EQ(AsanaFilters(AsanaFilters::keys(u"asana.comments"_s), false, u"since:7d"_s).sinceHours, 168);
    EXPECT_EQ(AsanaFilters(AsanaFilters::keys(u"asana.comments"_s), false, u"since:48h"_s).sinceHours, 48);
    // Days are written when the hours divide evenly by 24: 48 becomes 2d, while 36 stays 36h.
    for (const auto &[hours, text] : std::vector<std::pair<int, QString>>{{24, u"1d"_s}, {48, u"2d"_s}, {36, u"36h"_s}, {1, u"1h"_s}})
        EXPECT_EQ(AsanaFilters::hoursText(hours), text);
}

TEST(AsanaForms, RoundTripTheirQueries)
{
    EXPECT_EQ(AsanaTasksForm().query(), u"assignee:me"_s);
    AsanaTasksForm form;
    // The query is written in a fixed order whatever order the fields were set in. since: is
    // missing from the text because the form still holds its default window.
    form.workspace = u"123"_s;
    form.projects = {u"45"_s, u"67"_s};
    form.within = 3;
    form.mentionsOnly = true;
    EXPECT_EQ(form.query(), u"assignee:me workspace:123 project:45 project:67 within:3d only:mentions"_s);
    // Reading the text back must give an equal form, including the default that the text leaves
    // out.
    EXPECT_EQ(AsanaTasksForm::fromQuery(form.query()), form);
    form = AsanaTasksForm();
    // Zero is a real choice, today, and not the same as unset, so within:0d has to be written.
    form.within = 0;
    form.sinceHours = 168;
    EXPECT_EQ(form.query(), u"assignee:me within:0d since:7d"_s);
    // The window is kept as 48 hours and written again as 2d, so the text survives a round trip
    // unchanged.
    const auto read = AsanaTasksForm::fromQuery(u"assignee:me since:2d only:mentions"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sinceHours, 48);
    EXPECT_EQ(read->query(), u"assignee:me since:2d only:mentions"_s);
    // The form covers several kinds at once, so it takes within: and since: together, although a
    // single kind such as asana.assigned refuses within: when its query is checked.
    EXPECT_TRUE(AsanaTasksForm::fromQuery(u"within:3d since:2h"_s));
    // A value that is not an ID gives no form at all, not a form with that part dropped.
    EXPECT_FALSE(AsanaTasksForm::fromQuery(u"workspace:a+b&c=d"_s));
    // An empty query reads as an empty form and is written back as empty text, even though the
    // provider refuses to run a project monitor without a project. The form can therefore show an
    // unfinished choice.
    EXPECT_EQ(AsanaProjectForm::fromQuery(QString()), AsanaProjectForm());
    EXPECT_EQ(AsanaProjectForm::fromQuery(u"project:1202178852626547"_s)->project, u"1202178852626547"_s);
    // Two projects, or a key of another kind, cannot be shown in this form, so reading them fails.
    EXPECT_FALSE(AsanaProjectForm::fromQuery(u"project:1 project:2"_s));
    EXPECT_FALSE(AsanaProjectForm::fromQuery(u"workspace:1"_s));
    EXPECT_EQ(AsanaProjectForm{u"42"_s}.query(), u"project:42"_s);
    EXPECT_EQ(AsanaProjectForm().query(), QString());
}

TEST(AsanaPickerSearch, IgnoresCaseAndDiacritics)
{
    // The typed words need not stand apart in the name: Roadmap contains both road and map, while
    // Road works lacks map.
    EXPECT_TRUE(PickerSearch::matches(u"road map"_s, u"Roadmap Q3"_s));
    EXPECT_FALSE(PickerSearch::matches(u"road map"_s, u"Road works"_s));
    // The accented letter is tried both as one character and as an E followed by the combining
    // mark U+0301; the two forms must compare equal, and equal to a plain e.
    EXPECT_TRUE(PickerSearch::matches(u"CAFE"_s, u"Caf\u00E9 launch"_s));
    EXPECT_TRUE(PickerSearch::matches(u"caf\u00E9"_s, u"CAFE\u0301"_s));
    // A blank search keeps even an entry without a name, while typed text cannot match a missing
    // one.
    EXPECT_TRUE(PickerSearch::matches(u"  "_s, std::nullopt));
    EXPECT_FALSE(PickerSearch::matches(u"x"_s, std::nullopt));
}

// ---------------------------------------------------------------- the client

TEST_F(AsanaTest, MapsEveryFailedReplyToItsSentenceCategoryAndThrottle)
{
    const std::string token = asanaToken.toStdString();
    // Of several errors in a reply, the first one's message is the one shown.
    asana.answer("/api/1.0/tasks/400", R"({"errors":[{"message":"workspace: Not a recognized ID."},{"message":"x"}]})", 400);
    // A 400 whose body is not JSON must still give a readable sentence, with none of the page's
    // markup in it.
    asana.answer("/api/1.0/tasks/4000", "<html>bad</html>", 400, {}, "text/html");
    asana.answer("/api/1.0/tasks/401", R"({"errors":[{"message":"Not Authorized"}]})", 401);
    asana.answer("/api/1.0/tasks/402", R"({"errors":[{"message":"Premium only."}]})", 402);
    // The reply repeats the token, so the test can see it replaced by <redacted> before it reaches
    // a message.
    asana.answer("/api/1.0/tasks/403", R"({"errors":[{"message":"Forbidden for )" + token + R"(."}]})", 403);
    asana.answer("/api/1.0/tasks/4030", "nope", 403);
    // A 403 with no requests remaining is a rate limit and not a lost permission: it must be
    // marked as a throttle and keep the 30 second wait.
    asana.answer("/api/1.0/tasks/4031", "{}", 403, {{"X-RateLimit-Remaining", "0"}, {"Retry-After", "30"}});
    asana.answer("/api/1.0/tasks/404", R"({"errors":[{"message":"Not found"}]})", 404);
    asana.answer("/api/1.0/tasks/429", "{}", 429, {{"Retry-After", "30"}});
    asana.answer("/api/1.0/tasks/4290", "{}", 429);
    asana.answer("/api/1.0/tasks/500", "{}", 500);
    // The redirect points to a different host, so following it would send a request, and perhaps
    // the token, away from Asana.
    asana.answer("/api/1.0/tasks/302", "", 302, {{"Location", "https://evil.test/"}});
    // A sign-in page served with status 200 must be reported as unreadable, not taken for a task.
    asana.answer("/api/1.0/tasks/200", "<!doctype html><p>Sign in</p>", 200, {}, "text/html");
    // This JSON is cut off in the middle, while the next answer is well formed but lacks the gid a
    // task must have; the two give different sentences.
    asana.answer("/api/1.0/tasks/201", R"({"data":{"gid":"1",)", 200);
    asana.answer("/api/1.0/tasks/202", R"({"data":{"name":"no id"}})", 200);
    // This body is larger than the 1024 byte cap set near the end of the test, and is asked for
    // only after that.
    asana.answer("/api/1.0/tasks/203", R"({"data":{"gid":"1","notes":")" + std::string(4096, 'x') + "\"}}", 200);
    asana.start();

    // The about text names what was asked for. The 403 and 404 sentences put it in front, and
    // without it they begin directly.
    struct Case {
        QString path;
        std::optional<QString> about;
        QString message;
        CheckErrorCategory category;
        bool throttle = false;
    };
    const QString notAllowed = u"You may have lost access to it."_s;
    const QList<Case> cases{
        {u"400"_s, u"task"_s, u"Asana refused the request: workspace: Not a recognized ID."_s, CheckErrorCategory::query},
        {u"4000"_s, u"task"_s, u"Asana refused the request: the request is not valid."_s, CheckErrorCategory::query},
        {u"401"_s, u"task"_s,
         u"The token was refused: it may be mistyped, deleted, expired, or turned off by your organization's admins. "
         u"Create a new one in the Asana developer console (https://app.asana.com/0/my-apps)."_s,
         CheckErrorCategory::auth},
        {u"402"_s, u"task"_s, u"Asana answers this only on a paid plan: Premium only."_s, CheckErrorCategory::permission},
        {u"403"_s, u"project Roadmap"_s,
         u"project Roadmap: not allowed. "_s + notAllowed + u" Asana says: Forbidden for <redacted>."_s,
         CheckErrorCategory::permission},
        {u"4030"_s, std::nullopt, u"Not allowed. "_s + notAllowed, CheckErrorCategory::permission},
        {u"4031"_s, u"task"_s, u"Rate limited; retry after 30 s. The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"404"_s, u"task"_s, u"task: Not found, or not visible to this token."_s, CheckErrorCategory::notFound},
        {u"404"_s, std::nullopt, u"Not found, or not visible to this token."_s, CheckErrorCategory::notFound},
        {u"429"_s, u"task"_s, u"Rate limited; retry after 30 s. The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"4290"_s, u"task"_s, u"Rate limited. The next check will try again."_s, CheckErrorCategory::rateLimited, true},
        {u"500"_s, u"task"_s, u"The server answered HTTP 500."_s, CheckErrorCategory::server},
        {u"302"_s, u"task"_s, u"The server answered HTTP 302."_s, CheckErrorCategory::other},
        {u"200"_s, u"task"_s, u"The answer could not be read: Asana's answer is not JSON."_s, CheckErrorCategory::server},
        {u"201"_s, u"task"_s, u"The answer could not be read: Asana's answer is not JSON."_s, CheckErrorCategory::server},
        {u"202"_s, u"task"_s, u"The answer could not be read: Asana's answer has no data.gid."_s,
         CheckErrorCategory::server},
    };
    AsanaClient client = AsanaAPI::client(asanaToken, asana.fetcher());
    for (const Case &c : cases) {
        try {
            (void)AsanaAPI::one<AsanaTask>(client, u"tasks/"_s + c.path, {}, c.about);
            // Reaching this line means that nothing was thrown; without it a wrongly accepted
            // answer would pass unnoticed.
            ADD_FAILURE() << "no failure for " << c.path.toStdString();
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), c.message) << c.path.toStdString();
            EXPECT_EQ(error.checkCategory(), c.category) << c.path.toStdString();
            EXPECT_EQ(error.isThrottle(), c.throttle) << c.path.toStdString();
            // This holds for each status, not just for the reply that repeats the token.
            EXPECT_FALSE(error.message().contains(asanaToken));
        }
    }
    // One request each: the 302 was not followed.
    EXPECT_EQ(asana.requests().size(), size_t(cases.size()));
    // A body over the client's cap is refused unread.
    client.limits().bodyBytes = 1024;
    try {
        (void)AsanaAPI::one<AsanaTask>(client, u"tasks/203"_s, {}, u"task"_s);
        ADD_FAILURE() << "a body over the cap was read";
    } catch (const HTTPFetchError &error) {
        // The cap is enforced while fetching, so the error is an HTTPFetchError and not one about
        // the answer's contents, yet its message still names Asana.
        EXPECT_EQ(error.kind(), HTTPFetchError::Kind::unreadable);
        EXPECT_TRUE(error.message().contains(u"Asana"_s)) << error.message().toStdString();
    }
    const auto first = asana.requests().front();
    EXPECT_EQ(first.header("Authorization"), "Bearer " + token);
    EXPECT_TRUE(asana.onlyGets());
}

TEST_F(AsanaTest, PagesByOffsetWithinTheBudget)
{
    // The handlers run on the server's threads while the test reads the counter, so it has to be
    // atomic.
    std::atomic<int> failingCalls{0};
    // The first offset contains + and & on purpose. Sent without encoding, it would arrive as "o
    // 1" plus a separate parameter x, and no branch here would answer it.
    asana.service.routes().Get("/api/1.0/items", [&](const httplib::Request &req, httplib::Response &res) {
        const std::string offset = req.has_param("offset") ? req.get_param_value("offset") : "";
        if (offset.empty())
            res.set_content(asanaPage({R"({"gid":"1"})", R"({"gid":"2"})"}, R"({"offset":"o+1&x"})"), "application/json");
        else if (offset == "o+1&x")
            // An empty page that still names an offset goes on.
            res.set_content(asanaPage({}, R"({"offset":"o2"})"), "application/json");
        else if (offset == "o2")
            res.set_content(asanaPage({R"({"gid":"3"})"}, R"({"offset":""})"), "application/json");
    });
    asana.service.routes().Get("/api/1.0/ends", [&](const httplib::Request &req, httplib::Response &res) {
        const std::string kind = req.get_param_value("end");
        // A list can end in three ways: next_page is null, it is an object without an offset, or
        // its offset is empty. The word "empty" takes the last branch.
        const std::string next = kind == "null" ? "null" : kind == "none" ? "{}" : R"({"offset":""})";
        res.set_content(asanaPage({R"({"gid":"9"})"}, next), "application/json");
    });
    asana.service.routes().Get("/api/1.0/failing", [&](const httplib::Request &, httplib::Response &res) {
        // Two good pages come before the failure, so the caller already holds items when the third
        // request fails.
        if (++failingCalls == 3) {
            res.status = 500;
            return;
        }
        res.set_content(asanaPage({R"({"gid":"1"})"}, R"({"offset":"n)" + std::to_string(failingCalls) + R"("})"),
                        "application/json");
    });
    asana.start();
    const AsanaClient client = AsanaAPI::client(asanaToken, asana.fetcher());

    // A budget of zero pages sends nothing and reports the list as incomplete, since nothing is
    // known about its end.
    const auto none = AsanaAPI::pages<AsanaNamed>(client, u"items"_s, {}, std::nullopt, 0);
    EXPECT_TRUE(none.items.isEmpty());
    EXPECT_FALSE(none.complete);
    EXPECT_TRUE(asana.requests().empty());

    // One page brings two items and an offset. The budget is spent while more remains, so the
    // result must not claim to be complete.
    const auto one = AsanaAPI::pages<AsanaNamed>(client, u"items"_s, {{u"q"_s, u"a+b c&d"_s}}, std::nullopt, 1);
    EXPECT_EQ(one.items.size(), 2);
    EXPECT_FALSE(one.complete);

    // The three pages hold 2, 0 and 1 items. Stopping at the empty page would lose the last one.
    const auto all = AsanaAPI::pages<AsanaNamed>(client, u"items"_s, {{u"q"_s, u"a+b c&d"_s}}, std::nullopt, 10);
    EXPECT_EQ(all.items.size(), 3);
    EXPECT_TRUE(all.complete);
    // The first target comes from the one-page call and the other three from the full one. The
    // caller's parameters are repeated on each page, with the limit and then the offset added
    // after them.
    EXPECT_EQ(asana.targets(), (std::vector<std::string>{
                                   "/api/1.0/items?q=a%2Bb%20c%26d&limit=100",
                                   "/api/1.0/items?q=a%2Bb%20c%26d&limit=100",
                                   "/api/1.0/items?q=a%2Bb%20c%26d&limit=100&offset=o%2B1%26x",
                                   "/api/1.0/items?q=a%2Bb%20c%26d&limit=100&offset=o2",
                               }));
    for (const QString &end : {u"null"_s, u"none"_s, u"empty"_s}) {
        const auto ended = AsanaAPI::pages<AsanaNamed>(client, u"ends"_s, {{u"end"_s, end}}, std::nullopt, 10);
        EXPECT_TRUE(ended.complete) << end.toStdString();
        EXPECT_EQ(ended.items.size(), 1);
    }
    // A failure on a later page throws away the two pages already read; returning them would pass
    // off a broken list as a short one.
    EXPECT_THROW((void)AsanaAPI::pages<AsanaNamed>(client, u"failing"_s, {}, std::nullopt, 10), HTTPFetchError);
    // The count shows that the failed page was neither retried nor skipped.
    EXPECT_EQ(failingCalls.load(), 3);
}

TEST(AsanaRecords, PlaceAndProjects)
{
    AsanaTask task;
    EXPECT_FALSE(task.place());
    EXPECT_TRUE(task.projectIDs().isEmpty());
    // A membership can have a section but no project. place() must pass over it to the first one
    // with a project, and projectIDs() must leave it out.
    AsanaTask::Membership bare, inProject;
    bare.section = AsanaNamed{{}, u"5"_s, u"Loose"_s};
    inProject.project = AsanaNamed{{}, u"7"_s, u"Roadmap"_s};
    inProject.section = AsanaNamed{{}, u"8"_s, u"Doing"_s};
    task.memberships = QList<AsanaTask::Membership>{bare, inProject};
    EXPECT_EQ(task.place(), std::optional<AsanaTask::Membership>(inProject));
    EXPECT_EQ(task.projectIDs(), QStringList{u"7"_s});
}

// ---------------------------------------------------------------- monitors

TEST_F(AsanaTest, DueWindowCountsCalendarDaysAcrossTheClockChange)
{
    asana.answer("/api/1.0/users/me", asanaMeOne);
    // Tasks 5 and 8 have no usable due date, one having none and the other an unreadable time, so
    // they appear in no window.
    asana.answer("/api/1.0/tasks",
                 asanaPage({asanaTask("1", R"("due_on":"2024-03-29")"), asanaTask("2", R"("due_on":"2024-03-30")"),
                            asanaTask("3", R"("due_on":"2024-03-31")"), asanaTask("4", R"("due_on":"2024-04-01")"),
                            asanaTask("5"),
                            // Today at 09:30 Berlin, already past: overdue.
                            asanaTask("6", R"("due_on":"2024-03-30","due_at":"2024-03-30T08:30:00.000Z")"),
                            // Tomorrow 23:30 Berlin (summer time): still tomorrow.
                            asanaTask("7", R"("due_at":"2024-03-31T21:30:00Z","due_on":"2024-03-31")"),
                            asanaTask("8", R"("due_at":"soon")")}));
    asana.start();
    const auto p = provider();
    saveConnector();
    const auto run = [&](const QString &query) { return p->run(monitor(u"asana.due"_s, query), QString()).result; };
    // Without within: the window reaches to the end of tomorrow, here 31 March, and always
    // includes overdue tasks. Task 7 is due 35.5 hours from now, so a window of 24 hours would
    // miss it, while one of calendar days keeps it.
    const ResultSet window1 = run(u"assignee:me"_s);
    EXPECT_EQ(column(window1, u"GID"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"6"_s, u"7"_s}));
    EXPECT_EQ(column(window1, u"DUE_ON"_s), (QStringList{u"2024-03-29"_s, u"2024-03-30"_s, u"2024-03-31"_s,
                                                          u"2024-03-30"_s, u"2024-03-31"_s}));
    // Exact times are written as seconds since 1970: 08:30 UTC on 30 March is 1711787400. A task
    // with just a date leaves the cell null.
    EXPECT_EQ(column(window1, u"DUE_AT"_s), (QStringList{u"-"_s, u"-"_s, u"-"_s, u"1711787400"_s, u"1711920600"_s}));
    EXPECT_FALSE(window1.isTruncated);
    // Zero days still keeps the overdue tasks 1 and 6 beside today's; two days reach 1 April and
    // so add task 4.
    EXPECT_EQ(column(run(u"within:0d"_s), u"GID"_s), (QStringList{u"1"_s, u"2"_s, u"6"_s}));
    EXPECT_EQ(column(run(u"within:2d"_s), u"GID"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"6"_s, u"7"_s}));
    // Target 0 was users/me, which supplied workspace 77. Setting completed_since to the present
    // moment makes Asana leave out tasks already completed.
    EXPECT_EQ(asana.targets()[1], "/api/1.0/tasks?assignee=me&workspace=77&completed_since=2024-03-30T10%3A00%3A00Z"
                                  "&opt_fields=name%2Ccompleted%2Cdue_on%2Cdue_at%2Cassignee.name%2Ccreated_at%2C"
                                  "modified_at%2Cpermalink_url%2Cmemberships.project.name%2Cmemberships.section.name%2C"
                                  "tags.name%2Cparent.name%2Cworkspace.name&limit=100");
    EXPECT_TRUE(asana.onlyGets());
}

TEST_F(AsanaTest, AssignedKeepsTasksOfTheNamedProjectsAndWritesTheirColumns)
{
    asana.answer("/api/1.0/users/me", asanaMeOne);
    // Task 1 is in projects 2 and 3, and task 2 is in none. The first membership has no project
    // and one tag has no name, to show that both are passed over.
    asana.answer("/api/1.0/tasks",
                 asanaPage({asanaTask("1", R"("memberships":[{"section":{"gid":"5","name":"Loose"}},)"
                                           R"({"project":{"gid":"2","name":"Web"},"section":{"gid":"6","name":"Doing"}},)"
                                           R"({"project":{"gid":"3","name":"Ops"}}],)"
                                           R"("tags":[{"gid":"t1","name":"a"},{"gid":"t2"},{"gid":"t3","name":"b"}],)"
                                           R"("assignee":{"gid":"900","name":"Ada"},"created_at":"2024-03-01T10:00:00.250Z")"),
                            asanaTask("2")}));
    asana.start();
    const auto p = provider();
    saveConnector();
    // One matching project is enough: task 1 is in 2 but not in 1, and is kept. Task 2 is dropped.
    const ResultSet result = p->run(monitor(u"asana.assigned"_s, u"assignee:me project:1 project:2"_s), QString()).result;
    // The row count must hold before front() is called, since an empty list has no first row.
    ASSERT_EQ(result.rows.size(), 1);
    EXPECT_EQ(result.columns, AsanaMonitor::taskColumns());
    // Web and Doing come from the first membership that has a project. The creation time loses its
    // 250 milliseconds and becomes 1709287200; details the answer did not give stay null.
    EXPECT_EQ(result.rows.toList().front(),
              (ResultRow{u"1"_s, u"Task 1"_s, u"Web"_s, u"Doing"_s, u"Ada"_s, std::nullopt, std::nullopt, u"a, b"_s,
                         std::nullopt, std::nullopt, u"1709287200"_s, std::nullopt, u"https://app.asana.com/0/1/1"_s}));
    const ResultSet all = p->run(monitor(u"asana.assigned"_s, QString()), QString()).result;
    // Without project: both tasks stay. A task without tags has empty text in TAGS, not null,
    // which the helper would show as "-".
    EXPECT_EQ(column(all, u"TAGS"_s), (QStringList{u"a, b"_s, QString()}));
}

TEST_F(AsanaTest, TaskListsStopAtTenPagesAndSaySoOnlyWhenMoreRemain)
{
    std::atomic<int> pages{0};
    // One counter supplies the page number, the task's gid and the offset, so the rows differ.
    // Project 1 always names another page, while project 2 ends with its third.
    asana.service.routes().Get(R"(/api/1.0/projects/(\d+)/tasks)", [&](const httplib::Request &req, httplib::Response &res) {
        const int page = ++pages;
        const bool endless = req.matches[1] == "1";
        const std::string next = endless || page < 3 ? R"({"offset":"p)" + std::to_string(page) + R"("})" : "null";
        res.set_content(asanaPage({asanaTask(std::to_string(page),
                                             R"("memberships":[{"project":{"gid":")" + std::string(req.matches[1])
                                                 + R"(","name":"Roadmap"}}])")},
                                  next),
                        "application/json");
    });
    asana.start();
    const auto p = provider();
    saveConnector();
    // Ten pages of one row each use up the budget while an offset is still waiting, so the result
    // is marked as cut.
    const ResultSet endless = p->run(monitor(u"asana.project"_s, u"project:1"_s), QString()).result;
    EXPECT_EQ(pages.load(), 10);
    EXPECT_EQ(endless.rows.size(), 10);
    EXPECT_TRUE(endless.isTruncated);
    EXPECT_EQ(asana.targets().front(),
              "/api/1.0/projects/1/tasks?completed_since=2024-03-30T10%3A00%3A00Z&opt_fields=name%2Ccompleted%2Cdue_on"
              "%2Cdue_at%2Cassignee.name%2Ccreated_at%2Cmodified_at%2Cpermalink_url%2Cmemberships.project.name%2C"
              "memberships.section.name%2Ctags.name%2Cparent.name%2Cworkspace.name&limit=100");
    // The counter must go back to zero: continuing from 10, project 2 would end on its first page,
    // because 11 is not below 3.
    pages = 0;
    const ResultSet whole = p->run(monitor(u"asana.project"_s, u"project:2"_s), QString()).result;
    EXPECT_EQ(whole.rows.size(), 3);
    EXPECT_FALSE(whole.isTruncated);
    // The project's name reaches the facts beside the monitor.
    EXPECT_EQ(p->context(monitor(u"asana.project"_s, u"project:2"_s)),
              (QList<ItemDetailFact>{{u"Project"_s, u"Roadmap"_s}}));
    EXPECT_EQ(p->context(monitor(u"asana.project"_s, u"project:3"_s)),
              (QList<ItemDetailFact>{{u"Project"_s, u"project 3"_s}}));
}

TEST_F(AsanaTest, CommentsReadEveryStoryPageSoTheNewestCommentIsSeen)
{
    // The stories answer oldest first and ignore any order or date asked
    // for: the newest comment is on the second page.
    asana.answer("/api/1.0/users/me", asanaMeOne);
    std::vector<std::string> tasks;
    // Task i was changed at minute i after 09:00, so a higher number is more recent. The 31st gets
    // the gid a/b, which is not made of digits and cannot be used in a request path.
    for (int i = 1; i <= 31; ++i)
        tasks.push_back(asanaTask(i == 31 ? "a/b" : std::to_string(i),
                                  R"("modified_at":"2024-03-30T09:)" + std::string(i < 10 ? "0" : "") + std::to_string(i)
                                      + R"(:00Z","memberships":[{"project":{"gid":"2","name":"Web"}}])"));
    asana.answer("/api/1.0/tasks", asanaPage(tasks));
    asana.service.routes().Get(R"(/api/1.0/tasks/(\d+)/stories)", [&](const httplib::Request &req, httplib::Response &res) {
        // Only task 30 has stories, so each comment in the result must have come from its two
        // pages.
        if (req.matches[1] != "30") {
            res.set_content(asanaPage({}), "application/json");
            return;
        }
        if (!req.has_param("offset")) {
            // The first comment is too old. The second lies exactly on the cutoff, 24 hours before
            // now, and is left out too, so the window does not include its own start.
            res.set_content(asanaPage({R"({"gid":"s1","resource_subtype":"comment_added","text":"old","created_at":"2024-03-20T10:00:00Z"})",
                                       R"({"gid":"s2","resource_subtype":"comment_added","text":"edge","created_at":"2024-03-29T10:00:00Z"})"},
                                      R"({"offset":"more"})"),
                            "application/json");
            return;
        }
        // Of these, s3 is not a comment and s4 was written by the user, 900. s5 mentions the user
        // through the link in its HTML, which its plain text does not show, and s6 mentions
        // nobody.
        res.set_content(
            asanaPage({R"({"gid":"s3","resource_subtype":"assigned","text":"assigned","created_at":"2024-03-30T09:00:00Z"})",
                       R"({"gid":"s4","resource_subtype":"comment_added","text":"mine","created_by":{"gid":"900","name":"Ada"},"created_at":"2024-03-30T09:10:00Z"})",
                       R"({"gid":"s5","resource_subtype":"comment_added","text":"Looks good","html_text":"<body><a data-asana-gid=\"900\">@Ada</a></body>","created_by":{"gid":"901","name":"Bo"},"created_at":"2024-03-30T09:20:00Z"})",
                       R"({"gid":"s6","resource_subtype":"comment_added","text":"newest","created_by":{"gid":"902","name":"Cy"},"created_at":"2024-03-30T09:30:00Z"})"}),
            "application/json");
    });
    asana.start();
    const auto p = provider();
    saveConnector();
    const ResultSet result = p->run(monitor(u"asana.comments"_s, u"assignee:me"_s), QString()).result;
    EXPECT_EQ(result.columns, AsanaMonitor::commentColumns());
    // The rows run newest first, although Asana sent them oldest first.
    EXPECT_EQ(column(result, u"STORY_ID"_s), (QStringList{u"s6"_s, u"s5"_s}));
    // A mention is the text "true"; without one the cell is null, not "false".
    EXPECT_EQ(column(result, u"MENTION"_s), (QStringList{u"-"_s, u"true"_s}));
    EXPECT_EQ(column(result, u"GID"_s), (QStringList{u"30"_s, u"30"_s}));
    EXPECT_EQ(column(result, u"PROJECT"_s), (QStringList{u"Web"_s, u"Web"_s}));
    // 31 matching tasks: the 30 most recently changed are read, and the answer says it is cut.
    EXPECT_TRUE(result.isTruncated);
    std::vector<std::string> storyTargets;
    for (const std::string &target : asana.targets()) {
        if (target.find("/stories") != std::string::npos)
            storyTargets.push_back(target);
    }
    // The task "a/b" was the newest, and is passed over without a request;
    // task 1 is the 31st; task 30's stories take two pages.
    EXPECT_EQ(storyTargets.size(), 30u);
    EXPECT_EQ(storyTargets.front(), "/api/1.0/tasks/30/stories?opt_fields=resource_subtype%2Ctext%2Chtml_text%2C"
                                    "created_by.name%2Ccreated_at&limit=100");
    // Asana is asked just for tasks changed within the comment window, which spares reading the
    // stories of the rest.
    EXPECT_EQ(asana.targets()[1].find("&modified_since=2024-03-29T10%3A00%3A00Z&limit=100") != std::string::npos, true);
    // The window of 1d equals the default, so the mention filter alone removes s6.
    const ResultSet mentions = p->run(monitor(u"asana.comments"_s, u"only:mentions since:1d"_s), QString()).result;
    EXPECT_EQ(column(mentions, u"STORY_ID"_s), QStringList{u"s5"_s});
}

TEST_F(AsanaTest, WorkspaceIsTheOnlyOneOrMustBePicked)
{
    // The second workspace has no name, so the message must show its gid, 78, in that place.
    asana.answer("/api/1.0/users/me",
                 R"({"data":{"gid":"900","workspaces":[{"gid":"77","name":"Acme"},{"gid":"78"}]}})");
    asana.start();
    const auto p = provider();
    saveConnector();
    try {
        (void)p->run(monitor(u"asana.assigned"_s, QString()), QString());
        ADD_FAILURE();
    } catch (const AsanaError &error) {
        EXPECT_EQ(error.message(), u"You are in several Asana workspaces (Acme, 78): pick one in the monitor."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
    }
    EXPECT_EQ(AsanaError::pickWorkspace({}).message(),
              u"You are in no Asana workspace: join or create one in Asana, then check again."_s);
    AsanaMe me;
    // A workspace named in the query is used as it is, even when the account's list is empty. With
    // neither, there is nothing to choose and it throws.
    EXPECT_EQ(AsanaAccount::workspace(u"5"_s, me), u"5"_s);
    EXPECT_THROW((void)AsanaAccount::workspace(std::nullopt, me), AsanaError);
}

// ---------------------------------------------------------------- the connector

TEST_F(AsanaTest, DraftsTestsAndNamesUnderOneKey)
{
    asana.answer("/api/1.0/users/me", asanaMeOne);
    asana.start();
    const auto p = provider();
    // The missing token is reported although the draft has a name.
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"x"_s}}), u"Paste the personal access token."_s);
    EXPECT_EQ(p->problemAdding({{u"token"_s, u"a b"_s}}), u"The token cannot contain spaces or line breaks."_s);
    // Spaces and line breaks around the name and token are trimmed before saving, as often happens
    // with pasted text; inside the token they are refused, as the line above shows.
    p->add({{u"name"_s, u" \twork "_s}, {u"token"_s, u"\n"_s + asanaToken + u" "_s}});
    const StoredConnector stored = saved.store.connectors(u"asana"_s).front();
    EXPECT_EQ(stored.name, u"work"_s);
    // The token must not appear among the settings; it is kept apart as the connector's secret.
    EXPECT_EQ(stored.settings, (QMap<QString, QString>{{u"api"_s, u"https://app.asana.com/api/1.0"_s}}));
    EXPECT_EQ(saved.store.secret(stored), asanaToken);
    EXPECT_EQ(p->connectors().front().detail, u"app.asana.com"_s);

    // The test caches the workspace under the name as the draft stores it.
    const ConnectorIdentity identity = p->test({{u"name"_s, u" work\t"_s}, {u"token"_s, asanaToken}});
    // The name and the e-mail address share one line, joined by a middle dot.
    EXPECT_EQ(identity.summary, (QStringList{u"Ada Lovelace \u00B7 ada@example.com"_s, u"Workspace: Acme"_s}));
    EXPECT_EQ(p->context(monitor(u"asana.assigned"_s, u"workspace:77"_s, u"work"_s)),
              (QList<ItemDetailFact>{{u"In"_s, u"Acme"_s}, {u"Watching"_s, u"Assigned to you, incomplete"_s}}));
    // No name is cached for 78, so the ID itself is shown. A line break separates filters just as
    // a space does.
    EXPECT_EQ(p->context(monitor(u"asana.due"_s, u"workspace:78\nwithin:0d"_s)),
              (QList<ItemDetailFact>{{u"In"_s, u"78"_s}, {u"Watching"_s, u"Overdue or due today"_s}}));
    // The window is shown in the form hoursText gives it: 36 hours stay 36h, and the default of 24
    // appears as 1d in the next check.
    EXPECT_EQ(p->context(monitor(u"asana.comments"_s, u"since:36h only:mentions"_s)),
              (QList<ItemDetailFact>{{u"In"_s, u"Your workspace"_s}, {u"Watching"_s, u"Mentions of you \u00B7 last 36h"_s}}));
    EXPECT_EQ(p->context(monitor(u"asana.comments"_s, QString())),
              (QList<ItemDetailFact>{{u"In"_s, u"Your workspace"_s}, {u"Watching"_s, u"Comments by others \u00B7 last 1d"_s}}));
    EXPECT_EQ(p->context(monitor(u"asana.project"_s, QString())), (QList<ItemDetailFact>{{u"Project"_s, u"none"_s}}));
    // A query that cannot be read is shown as it was typed, trimmed, because no sentence can be
    // made from it.
    EXPECT_EQ(p->context(monitor(u"asana.due"_s, u"  within:99d \n"_s)),
              (QList<ItemDetailFact>{{u"Query"_s, u"within:99d"_s}}));
}

TEST_F(AsanaTest, SummariesNameTheWorkspaces)
{
    asana.answer("/api/1.0/users/me", R"({"data":{"gid":"900","name":"Ada","workspaces":[{"gid":"77","name":"Acme"},{"gid":"78","name":"Beta"}]}})");
    asana.start();
    // The draft has no name here, and the account has no e-mail address, so the first line is the
    // name alone with no dot after it.
    EXPECT_EQ(provider()->test({{u"token"_s, asanaToken}}).summary, (QStringList{u"Ada"_s, u"Workspaces: Acme, Beta"_s}));
}

TEST_F(AsanaTest, TheTokenOnlyEverGoesToAsanasOwnHost)
{
    asana.answer("/api/1.0/users/me", asanaMeOne);
    asana.answer("/api/1.0/tasks", asanaPage({asanaTask("1")}));
    asana.start();
    const auto p = provider();
    saveConnector();
    // Two changes to the saved address are tried: a different host, and the right host without
    // encryption.
    for (const QString &edited : {u"https://evil.test/api/1.0"_s, u"http://app.asana.com/api/1.0"_s}) {
        TrackerTest::Store &s = saved;
        // This rewrites the address inside the stored connector, as if the saved data had been
        // changed outside the app.
        s.edit(u"https://app.asana.com/api/1.0"_s, edited);
        // The run still gets its one row, so the stored address does not decide where the request
        // goes.
        EXPECT_EQ(p->run(monitor(u"asana.assigned"_s, QString()), QString()).result.rows.size(), 1);
        // The original address is put back because the next round looks for that text to replace.
        s.edit(edited, u"https://app.asana.com/api/1.0"_s);
    }
    for (const auto &request : asana.requests())
        EXPECT_EQ(request.header("Host"), "app.asana.com");
}

TEST_F(AsanaTest, BadQueriesAreRefusedBeforeTheConnectorIsLookedFor)
{
    const auto p = provider();
    // The inner try checks the kind and then rethrows, so that EXPECT_THROW can also confirm that
    // something was thrown. No connector is saved, so getting this error and not the missing
    // connector one shows which check comes first.
    EXPECT_THROW(
        {
            try {
                (void)p->run(monitor(u"asana.project"_s, QString()), QString());
            } catch (const AsanaError &error) {
                EXPECT_EQ(error.kind(), AsanaError::Kind::invalid);
                throw;
            }
        },
        AsanaError);
    // This query is valid, so the run gets as far as looking for a connector and reports that
    // there is none.
    try {
        (void)p->run(monitor(u"asana.assigned"_s, QString()), QString());
        ADD_FAILURE();
    } catch (const AsanaError &error) {
        EXPECT_EQ(error.message(), u"No Asana connector yet. Add one in Settings \u203A Connectors."_s);
    }
}

TEST_F(AsanaTest, PickersListAndCacheWorkspacesAndProjects)
{
    asana.answer("/api/1.0/users/me", asanaMeOne);
    asana.answer("/api/1.0/projects",
                 asanaPage({R"({"gid":"1","name":"Roadmap Q3"})", R"({"gid":"2","name":"Road works"})", R"({"gid":"3"})"}));
    asana.start();
    const auto p = provider();
    saveConnector();
    EXPECT_EQ(p->choices(ChoiceList(u"workspaces"_s, QString(), {}), std::nullopt),
              (QList<Choice>{{u"77"_s, u"Acme"_s, std::nullopt}}));
    // The search narrows the list after the answer arrives, so the names it drops can still be
    // cached.
    EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, u"road map"_s, {}), std::nullopt),
              (QList<Choice>{{u"1"_s, u"Roadmap Q3"_s, std::nullopt}}));
    // The workspace chosen in the form takes the place of the account's own. The project without a
    // name is listed too, giving three.
    EXPECT_EQ(p->choices(ChoiceList(u"projects"_s, QString(), {{u"workspace"_s, u"78"_s}}), std::nullopt).size(), 3);
    EXPECT_EQ(asana.targets().back(), "/api/1.0/projects?workspace=78&archived=false&opt_fields=name&limit=100");
    // Dropped by the search, still named for the facts.
    EXPECT_EQ(p->context(monitor(u"asana.due"_s, u"project:2"_s)),
              (QList<ItemDetailFact>{{u"In"_s, u"Road works"_s}, {u"Watching"_s, u"Overdue, today or tomorrow"_s}}));
    try {
        (void)p->choices(ChoiceList(u"teams"_s, QString(), {}), std::nullopt);
        ADD_FAILURE();
    } catch (const AsanaError &error) {
        EXPECT_EQ(error.message(), u"Asana has no list named teams."_s);
    }
}

// ---------------------------------------------------------------- items

TEST_F(AsanaTest, ItemsFromSavedRowsSendNothing)
{
    // The server runs only so that a request sent by mistake would be recorded and caught at the
    // end of the test.
    asana.start();
    const auto p = provider();
    const SavedFieldValues row{{u"GID"_s, u"1"_s},           {u"TASK"_s, u"Ship it"_s},  {u"SECTION"_s, u"Doing"_s},
                               {u"DUE_ON"_s, u"2024-03-29"_s}, {u"PROJECT"_s, u"Web"_s}, {u"ASSIGNEE"_s, u"Ada"_s},
                               {u"TAGS"_s, u"a, b"_s}};
    // For a due monitor the state is the due date, so the section moves to the glance and the
    // facts. 29 March is the day before the fixed clock's date, hence overdue and the failed tone.
    const auto due = p->item(row, u"asana.due"_s);
    ASSERT_TRUE(due);
    EXPECT_EQ(due->state, u"Overdue, Fri 29 Mar"_s);
    EXPECT_EQ(due->tone, ItemDetail::Tone::failed);
    EXPECT_EQ(due->glance, QStringList{u"Doing"_s});
    EXPECT_EQ(due->facts, (QList<ItemDetailFact>{{u"Section"_s, u"Doing"_s}}));
    // The saved text "a, b" is split back into two labels.
    EXPECT_EQ(due->labels.size(), 2);
    // The same row under another kind swaps these roles: the section becomes the state and the due
    // date becomes a fact.
    const auto assigned = p->item(row, u"asana.assigned"_s);
    EXPECT_EQ(assigned->state, u"Doing"_s);
    EXPECT_EQ(assigned->tone, ItemDetail::Tone::open);
    EXPECT_EQ(assigned->facts, (QList<ItemDetailFact>{{u"Due"_s, u"Overdue, Fri 29 Mar"_s}}));
    EXPECT_EQ(p->item(row, u"asana.project"_s)->glance, (QStringList{u"Overdue, Fri 29 Mar"_s, u"Ada"_s}));
    // Without a project the reference falls back to a general label. Without a task name there is
    // nothing to use as a title, so no item is made.
    SavedFieldValues noProject = row;
    noProject.remove(u"PROJECT"_s);
    EXPECT_EQ(p->item(noProject, u"asana.assigned"_s)->reference, u"My tasks"_s);
    noProject.remove(u"TASK"_s);
    EXPECT_FALSE(p->item(noProject, u"asana.assigned"_s));

    // The title is the first line that is not blank, so the leading line breaks are skipped and
    // the rest of the comment is left out.
    const SavedFieldValues comment{{u"COMMENT"_s, u"\n\nLooks good\nmore"_s}, {u"MENTION"_s, u"true"_s}};
    EXPECT_EQ(p->item(comment, u"asana.comments"_s)->title, u"Looks good"_s);
    EXPECT_EQ(p->item(comment, u"asana.comments"_s)->reference, u"Asana"_s);
    EXPECT_EQ(p->item(comment, u"asana.comments"_s)->state, u"Mentioned you"_s);
    // Only the exact text "true" marks a mention; other spellings are read as an ordinary comment.
    for (const QString &other : {u"TRUE"_s, u"yes"_s}) {
        SavedFieldValues plain = comment;
        plain[u"MENTION"_s] = other;
        EXPECT_EQ(p->item(plain, u"asana.comments"_s)->state, u"Comment"_s);
        EXPECT_EQ(p->item(plain, u"asana.comments"_s)->tone, ItemDetail::Tone::open);
    }
    // An unknown kind gives no item, even from a row with all its fields.
    EXPECT_FALSE(p->item(row, u"asana.tasks"_s));
    EXPECT_TRUE(asana.requests().empty());
}

TEST_F(AsanaTest, LiveDetailReadsTheTaskAndAllItsComments)
{
    // The answer leaves out the task's name, has zero likes and includes a follower without a
    // name. The title falls back to "Task", and neither the likes nor that follower appear in the
    // facts.
    asana.answer("/api/1.0/tasks/55",
                 R"({"data":{"gid":"55","completed":true,"notes":"Line one\n\nLine <two>","num_subtasks":2,"num_likes":0,)"
                 R"("followers":[{"gid":"1"},{"gid":"2","name":"Bo"}],"memberships":[{"project":{"gid":"2","name":"Web"}}]}})");
    asana.service.routes().Get("/api/1.0/tasks/55/stories", [&](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_param("offset"))
            res.set_content(asanaPage({R"({"gid":"c1","resource_subtype":"comment_added","text":"first","created_by":{"gid":"1","name":"Ada"}})",
                                       R"({"gid":"x","resource_subtype":"section_changed","text":"moved"})"},
                                      R"({"offset":"2"})"),
                            "application/json");
        else
            res.set_content(asanaPage({R"({"gid":"c2","resource_subtype":"comment_added","text":"newest"})"}),
                            "application/json");
    });
    asana.answer("/api/1.0/tasks/56", R"({"errors":[{"message":"Not found"}]})", 404);
    asana.start();
    const auto p = provider();
    saveConnector();
    // The row's STORY_ID picks the comment to highlight. c2 is on the second page, so it is found
    // only if all the stories are read.
    const ItemDetail item = p->detail({{u"GID"_s, u"55"_s}, {u"STORY_ID"_s, u"c2"_s}}, u"asana.comments"_s, std::nullopt);
    EXPECT_EQ(item.title, u"Task"_s);
    EXPECT_EQ(item.state, u"Completed"_s);
    EXPECT_EQ(item.tone, ItemDetail::Tone::success);
    EXPECT_EQ(item.reference, u"Web"_s);
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Subtasks"_s, u"2"_s}, {u"Followers"_s, u"Bo"_s}}));
    // A blank line in the notes starts a new paragraph, and angle brackets are escaped so that
    // they show as text and not as tags.
    EXPECT_EQ(item.bodyHTML, u"<p>Line one</p>\n<p>Line &lt;two&gt;</p>"_s);
    ASSERT_EQ(item.comments.size(), 2);
    EXPECT_EQ(item.comments[0].id, u"c1"_s);
    EXPECT_FALSE(item.comments[0].isHighlighted);
    EXPECT_EQ(item.comments[1].id, u"c2"_s);
    EXPECT_TRUE(item.comments[1].isHighlighted);
    // The section_changed story is not a comment and is not counted.
    EXPECT_EQ(item.commentCount, 2);
    EXPECT_TRUE(item.isLive);
    // The task is read first and then its stories. The detail asks for more fields than the lists
    // do: notes, subtasks, likes and followers.
    EXPECT_EQ(asana.targets(),
              (std::vector<std::string>{
                  "/api/1.0/tasks/55?opt_fields=name%2Ccompleted%2Cdue_on%2Cdue_at%2Cassignee.name%2Ccreated_at%2C"
                  "modified_at%2Cpermalink_url%2Cmemberships.project.name%2Cmemberships.section.name%2Ctags.name%2C"
                  "parent.name%2Cworkspace.name%2Cnotes%2Cnum_subtasks%2Cnum_likes%2Cfollowers.name",
                  "/api/1.0/tasks/55/stories?opt_fields=resource_subtype%2Ctext%2Chtml_text%2Ccreated_by.name%2C"
                  "created_at&limit=100",
                  "/api/1.0/tasks/55/stories?opt_fields=resource_subtype%2Ctext%2Chtml_text%2Ccreated_by.name%2C"
                  "created_at&limit=100&offset=2"}));
    try {
        (void)p->detail({{u"GID"_s, u"56"_s}}, u"asana.due"_s, std::nullopt);
        ADD_FAILURE();
    } catch (const AsanaError &error) {
        // The client's general 404 sentence is replaced here by one about the task, while the
        // category stays notFound.
        EXPECT_EQ(error.message(), u"This task no longer exists in Asana, or you can no longer see it."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::notFound);
    }
    // The count is taken now and compared at the end, to prove that the refusals below happen
    // before a request is sent.
    const size_t sent = asana.requests().size();
    // The ID becomes part of the request path, so it must be digits only; "../1" would otherwise
    // lead to a different address.
    for (const QString &gid : {u"12ab"_s, u"../1"_s, QString()}) {
        try {
            (void)p->detail({{u"GID"_s, gid}}, u"asana.due"_s, std::nullopt);
            ADD_FAILURE();
        } catch (const AsanaError &error) {
            EXPECT_EQ(error.message(), u"This alert's row does not say which Asana task it is."_s);
        }
    }
    try {
        (void)p->detail({{u"GID"_s, u"1"_s}}, u"asana.tasks"_s, std::nullopt);
        ADD_FAILURE();
    } catch (const AsanaError &error) {
        // The row's GID is valid here, so the refusal comes from the kind alone.
        EXPECT_EQ(error.kind(), AsanaError::Kind::unknownKind);
    }
    EXPECT_EQ(asana.requests().size(), sent);
}

} // namespace

namespace {

TEST(TrackerNameCache, RememberReplacesWhereRememberIfAbsentKeeps)
{
    NameCache cache;
    const NameCache::Thing project{u"asana.project"_s};
    cache.rememberIfAbsent(u"Old"_s, u"1"_s, project, u"work"_s);
    // An entry is already there, so this second name must be ignored.
    cache.rememberIfAbsent(u"Ignored"_s, u"1"_s, project, u"work"_s);
    EXPECT_EQ(cache.name(u"1"_s, project, u"work"_s), u"Old"_s);
    // remember() replaces the entry, which is how a project renamed in Asana gets its new name.
    cache.remember(u"Renamed"_s, u"1"_s, project, u"work"_s);
    EXPECT_EQ(cache.name(u"1"_s, project, u"work"_s), u"Renamed"_s);
    // An empty name must not wipe out a known one, and an empty ID must not create an entry that
    // later lookups without an ID would find.
    cache.remember(QString(), u"1"_s, project, u"work"_s);
    cache.remember(u"No id"_s, QString(), project, u"work"_s);
    EXPECT_EQ(cache.name(u"1"_s, project, u"work"_s), u"Renamed"_s);
    EXPECT_EQ(cache.name(QString(), project, u"work"_s), std::nullopt);
    // Names are kept per connector: what "work" learned is unknown to "home", even for the same ID
    // and kind.
    EXPECT_EQ(cache.name(u"1"_s, project, u"home"_s), std::nullopt);
}

} // namespace
