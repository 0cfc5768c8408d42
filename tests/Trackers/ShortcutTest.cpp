// The "shortcut" connector against Shortcut's API host on loopback: next
// links, the failure mapping, the search's ten pages, the three kinds'
// requests and rows, the state picker behind the facts, the forms, and
// items from rows and read live.

#include "TrackerFixture.h"

#include "Connectors/WatchDefinition.h"
#include "Services/Shortcut/ShortcutItems.h"
#include "Services/Shortcut/ShortcutProvider.h"
#include "Services/Shortcut/ShortcutQueryForms.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The token holds no spaces or line breaks, since the connector's form refuses such tokens.
// MapsEveryFailedReply also puts it into a server reply to see it redacted.
const QString shortcutToken = u"6b0c5f4e-1234-4abc-9def-shortcut0001"_s;

// The fixed clock the time windows are measured from. Seven days back is 2024-03-23 10:00 UTC and
// three days ahead is 2024-04-02 10:00 UTC; the edge cases below sit on those instants, so moving
// the clock means moving them too.
QDateTime shortcutNow()
{
    return QDateTime(QDate(2024, 3, 30), QTime(10, 0), QTimeZone::utc());
}

// Takes extra as raw JSON members without a leading comma and splices them in after the name. A
// "name" inside extra therefore repeats the key; ItemsFromRowsAndReadLive does this and expects
// the later value to win.
std::string shortcutStory(int id, const std::string &extra = {})
{
    return R"({"id":)" + std::to_string(id) + R"(,"name":"Story )" + std::to_string(id) + "\""
           + (extra.empty() ? "" : "," + extra) + "}";
}
// Takes next as raw JSON, so a link has to bring its own quotes: R"("/api/v3/...")", not the bare
// path. The default is the JSON null that ends a search.
std::string shortcutPage(const std::vector<std::string> &stories, const std::string &next = "null")
{
    std::string body = R"({"data":[)";
    for (size_t i = 0; i < stories.size(); ++i)
        body += (i ? "," : "") + stories[i];
    return body + R"(],"next":)" + next + "}";
}

// Two workflows, so the state picker has to show which one a state belongs to. The last state has
// quotes in its name, which the picker must show and a search by state must refuse.
const std::string shortcutWorkflows =
    R"([{"id":1,"name":"Engineering","states":[{"id":500000011,"name":"In Review","type":"started"},)"
    R"({"id":500000012,"name":"Done","type":"done"}]},{"id":2,"name":"Ops","states":[{"id":500000021,"name":"Triage \"hot\"","type":"unstarted"}]}])";
// Three depths of member: a full profile, one with only a mention name, and one with no profile at
// all. The stories also name m9, who is absent here on purpose and comes out as "Unknown member".
const std::string shortcutMembers =
    R"([{"id":"m1","profile":{"name":"Ada","mention_name":"ada"}},{"id":"m2","profile":{"mention_name":"bo"}},{"id":"m3"}])";

class ShortcutTest : public ::testing::Test {
protected:
    ShortcutTest() : shortcut(u"api.app.shortcut.com"_s) {}

    // Each call builds a new provider over the same store, name cache and loopback fetcher. That
    // is why a connector added through one provider is found by another, and why names read by one
    // call can serve a later one.
    std::shared_ptr<ShortcutProvider> provider()
    {
        return std::make_shared<ShortcutProvider>(saved.store, shortcut.fetcher(), &names, [] { return shortcutNow(); });
    }
    // Adds the connector through a provider of its own and sends no request, so the tests that
    // list exact targets can call it without shifting their indexes.
    void saveConnector() { provider()->add({{u"name"_s, u"eng"_s}, {u"token"_s, shortcutToken}}); }
    // Registers the two name lists that turn state and member IDs into text. The tests call it
    // before start(), like their other routes.
    void serveNames()
    {
        shortcut.answer("/api/v3/workflows", shortcutWorkflows);
        shortcut.answer("/api/v3/members", shortcutMembers);
    }
    static WatchDefinition monitor(const QString &kind, const QString &body, std::optional<QString> connection = {})
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        definition.connection = std::move(connection);
        return definition;
    }
    // Gives one column's values from top to bottom, with "-" standing for a null. That keeps a
    // null apart from an empty string, a difference the row tests check. The name must be one of
    // the result's columns.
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

    // provider() hands out saved.store and the address of names, so these members have to outlive
    // the providers. They do, as each test holds its provider in a local variable.
    TrackerTest::Store saved;
    NameCache names;
    TrackerTest::Fixture shortcut;
};

// ---------------------------------------------------------------- next links

TEST(ShortcutNextLinks, OnlyRelativePathsUnderTheAPI)
{
    // The query must keep its percent-encoding. If %2B were decoded to a bare plus, a server would
    // read it as a space and the next page would answer another search.
    const QUrl accepted = ShortcutAPI::next(u"/api/v3/search/stories?query=a%2Bb&next=x%3D1"_s);
    EXPECT_EQ(accepted.toString(QUrl::FullyEncoded),
              u"https://api.app.shortcut.com/api/v3/search/stories?query=a%2Bb&next=x%3D1"_s);
    // Each link breaks the rule in its own way: an absolute URL, even on the right host; a host
    // after a double slash; dot segments, plain or as %2e; an empty segment; another API version;
    // no leading slash; backslashes; a fragment.
    for (const QString &link : {u"https://api.app.shortcut.com/api/v3/search/stories?next=1"_s,
                                u"//evil.test/api/v3/search/stories"_s, u"/api/v3/..//evil.test/"_s,
                                u"/api/v3/../../x"_s, u"/api/v3/%2e%2e/x"_s, u"/api/v3//evil.test/x"_s,
                                u"/api/v2/search"_s, u"api/v3/search"_s, u"/api/v3/x\\..\\y"_s, u"/api/v3/x#y"_s}) {
        // A plain EXPECT_THROW would not show the message, so the error is caught by hand.
        // ADD_FAILURE marks a link that was accepted, and the loop goes on to the others.
        try {
            (void)ShortcutAPI::next(link);
            ADD_FAILURE() << link.toStdString();
        } catch (const HTTPFetchError &error) {
            EXPECT_EQ(error.message(), u"The answer could not be read: Shortcut's next page is not on its API."_s)
                << link.toStdString();
        }
    }
}

// Serves a first page whose next link is bad and checks that the search throws instead of
// following it. The query text picks the link: "abs", "slash", and for anything else the one that
// climbs out with dot segments.
TEST_F(ShortcutTest, BadNextLinksFailBeforeAnyRequestLeaves)
{
    // Atomic because the handler runs on the server's thread while the test reads the count on its
    // own.
    std::atomic<int> evil{0};
    shortcut.service.routes().Get("/api/v3/search/stories", [&](const httplib::Request &req, httplib::Response &res) {
        const std::string query = req.get_param_value("query");
        // The three bad links carry next=2, so a request with this parameter means that one was
        // followed to this route.
        if (req.has_param("next")) {
            ++evil;
            res.set_content(shortcutPage({}), "application/json");
            return;
        }
        const std::string link = query == "abs"    ? R"("https://api.app.shortcut.com/api/v3/search/stories?next=2")"
                                 : query == "slash" ? R"("//evil.test/api/v3/search/stories?next=2")"
                                                    : R"("/api/v3/..//evil.test/?next=2")";
        res.set_content(shortcutPage({shortcutStory(1)}, link), "application/json");
    });
    shortcut.start();
    const ShortcutClient client = ShortcutAPI::client(shortcutToken, shortcut.fetcher());
    for (const QString &query : {u"abs"_s, u"slash"_s, u"climb"_s})
        EXPECT_THROW((void)ShortcutAPI::search(client, query), HTTPFetchError) << query.toStdString();
    EXPECT_EQ(evil.load(), 0);
    // Three searches, three requests: one first page each and nothing after it. This also catches
    // a followed link that reached some other path and so missed the counter.
    EXPECT_EQ(shortcut.requests().size(), 3u);
}

// Runs two searches against one route: a short one that ends by itself after three pages, and an
// endless one that the client has to stop at its limit.
TEST_F(ShortcutTest, SearchReadsTenPagesAndEachStoryOnce)
{
    std::atomic<int> pages{0};
    shortcut.service.routes().Get("/api/v3/search/stories", [&](const httplib::Request &req, httplib::Response &res) {
        const int page = ++pages;
        // Matches only if the query was encoded properly. An unescaped "&" would split the
        // parameter and an unescaped "+" would arrive as a space; either way the request would
        // fall through to the endless branch.
        if (req.get_param_value("query") == "owner:x+y & !is:done") {
            // The second page is empty but still has a next link, so an empty page must not end
            // the search. The third repeats story 2, so the pages hold 1, 2, 2 and 3 and the
            // result holds three items.
            res.set_content(page == 1 ? shortcutPage({shortcutStory(1), shortcutStory(2)}, R"("/api/v3/search/stories?query=owner%3Ax%2By%20%26%20%21is%3Adone&next=b")")
                                      : page == 2 ? shortcutPage({}, R"("/api/v3/search/stories?query=owner%3Ax%2By%20%26%20%21is%3Adone&next=c")")
                                                  : shortcutPage({shortcutStory(2), shortcutStory(3)}),
                            "application/json");
            return;
        }
        // These links carry no query, so following one lands here again. Each page holds a story
        // with a new ID, which means the count of ten items below comes from the page limit and
        // not from dropped duplicates.
        res.set_content(shortcutPage({shortcutStory(page)}, R"("/api/v3/search/stories?next=)" + std::to_string(page) + "\""),
                        "application/json");
    });
    shortcut.start();
    const ShortcutClient client = ShortcutAPI::client(shortcutToken, shortcut.fetcher());
    const auto few = ShortcutAPI::search(client, u"owner:x+y & !is:done"_s);
    EXPECT_EQ(few.items.size(), 3);
    EXPECT_TRUE(few.complete);
    EXPECT_EQ(shortcut.targets().front(),
              "/api/v3/search/stories?query=owner%3Ax%2By%20%26%20%21is%3Adone&page_size=100&detail=slim");
    // The second request is the served link exactly as it came: page_size and detail are put on
    // the first request only.
    EXPECT_EQ(shortcut.targets()[1], "/api/v3/search/stories?query=owner%3Ax%2By%20%26%20%21is%3Adone&next=b");
    // The short search has already moved the counter to three. The endless one needs it back at
    // zero for its page numbers and for the final count.
    pages = 0;
    const auto many = ShortcutAPI::search(client, u"endless"_s);
    EXPECT_EQ(many.items.size(), 10);
    // The tenth page still had a next link, so the result must say that it is not the whole
    // answer.
    EXPECT_FALSE(many.complete);
    EXPECT_EQ(pages.load(), 10);
    EXPECT_EQ(shortcut.requests().front().header("Shortcut-Token"), shortcutToken.toStdString());
}

// Gives each failure its own path and checks the sentence, the category and the throttle flag.
// Four-digit paths are variants of the status in their first three digits: 4030 and 4031 both
// answer 403.
TEST_F(ShortcutTest, MapsEveryFailedReply)
{
    const std::string token = shortcutToken.toStdString();
    shortcut.answer("/api/v3/t/400", "nope", 400);
    // The reply lists name before estimate, but the expected sentence has estimate first: field
    // errors are put in key order, so the text does not depend on the order in the reply.
    shortcut.answer("/api/v3/t/422", R"({"message":"Validation failed","errors":{"name":"is required","estimate":"must be a number"}})", 422);
    // The message already ends in a full stop, and the expected sentence must not end in two.
    shortcut.answer("/api/v3/t/4220", R"({"message":"Bad query."})", 422);
    shortcut.answer("/api/v3/t/401", R"({"message":"x"})", 401);
    shortcut.answer("/api/v3/t/403", R"({"message":"No access for )" + token + R"("})", 403);
    // A message of only dots and spaces says nothing, so the expected text leaves out the
    // "Shortcut says:" part altogether.
    shortcut.answer("/api/v3/t/4030", R"({"message":". ."})", 403);
    // With no requests remaining, a 403 means rate limiting and not a missing permission. It must
    // come out as a throttle, though the status alone would say otherwise.
    shortcut.answer("/api/v3/t/4031", "{}", 403, {{"X-RateLimit-Remaining", "0"}});
    shortcut.answer("/api/v3/t/404", "{}", 404);
    shortcut.answer("/api/v3/t/429", "{}", 429, {{"Retry-After", "60"}});
    shortcut.answer("/api/v3/t/500", "{}", 500);
    shortcut.start();
    // about is the noun a 404 can use: with "story" the sentence speaks of this story, without it
    // the general wording appears. throttle is left false except in the two rate-limit cases.
    struct Case {
        QString path;
        std::optional<QString> about;
        QString message;
        CheckErrorCategory category;
        bool throttle = false;
    };
    // Shared by the two 403 cases that are about permission. One adds the server's own words after
    // it, the other nothing.
    const QString denied = u"Shortcut did not allow this for the token's member. An Observer's token cannot use the API."_s;
    const QList<Case> cases{
        {u"400"_s, std::nullopt, u"Shortcut refused the request: the request is not valid."_s, CheckErrorCategory::query},
        {u"422"_s, std::nullopt,
         u"Shortcut refused the request: Validation failed: estimate must be a number: name is required."_s,
         CheckErrorCategory::query},
        {u"4220"_s, std::nullopt, u"Shortcut refused the request: Bad query."_s, CheckErrorCategory::query},
        {u"401"_s, std::nullopt,
         u"The token was refused. It may have been deleted, or its member removed from the workspace. Create a new "
         u"one in Shortcut \u203A Settings \u203A Your Account \u203A API Tokens."_s,
         CheckErrorCategory::auth},
        {u"403"_s, std::nullopt, denied + u" Shortcut says: No access for <redacted>."_s, CheckErrorCategory::permission},
        {u"4030"_s, std::nullopt, denied, CheckErrorCategory::permission},
        {u"4031"_s, std::nullopt, u"Rate limited. The next check will try again."_s, CheckErrorCategory::rateLimited, true},
        {u"404"_s, u"story"_s, u"This story no longer exists in Shortcut, or the token cannot see it."_s,
         CheckErrorCategory::notFound},
        {u"404"_s, std::nullopt, u"Not found, or not visible to this token."_s, CheckErrorCategory::notFound},
        {u"429"_s, std::nullopt, u"Rate limited; retry after 60. The next check will try again."_s,
         CheckErrorCategory::rateLimited, true},
        {u"500"_s, std::nullopt, u"The server answered HTTP 500."_s, CheckErrorCategory::server},
    };
    const ShortcutClient client = ShortcutAPI::client(shortcutToken, shortcut.fetcher());
    for (const Case &c : cases) {
        try {
            (void)client.get<ShortcutStory>(u"t/"_s + c.path, {}, c.about);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), c.message) << c.path.toStdString();
            EXPECT_EQ(error.checkCategory(), c.category) << c.path.toStdString();
            EXPECT_EQ(error.isThrottle(), c.throttle) << c.path.toStdString();
        }
    }
}

// ---------------------------------------------------------------- queries and forms

TEST(ShortcutQueries, ParseEachKindWithItsSentences)
{
    // An empty problem means that the query is accepted, because value_or below turns "no problem"
    // into an empty string.
    struct Case {
        QString kind, query, problem;
    };
    // The two kinds allow different windows: 2d is refused for a state but listed for iterations,
    // and 14d the other way round. The last two cases pass: 7D in capitals, and an iteration query
    // left empty, which falls back to its default window.
    const QList<Case> cases{
        {u"shortcut.stories"_s, u" \n\t"_s, u"Write a search, like owner:me !is:done. Shortcut's search operators all work."_s},
        {u"shortcut.state"_s, QString(), u"Pick a workflow state: state: and its ID, like state:500000011."_s},
        {u"shortcut.state"_s, u"state:5a"_s, u"state:5a is not a workflow state ID, like state:500000011."_s},
        {u"shortcut.state"_s, u"state:5 within:2d"_s, u"within:2d is not one of 1d, 3d, 7d or 14d."_s},
        {u"shortcut.state"_s, u"state:5 within:1d within:3d"_s, u"within: is given twice; give it once."_s},
        {u"shortcut.iteration"_s, u"within:14d"_s, u"within:14d is not one of 1d, 2d, 3d or 7d."_s},
        {u"shortcut.iteration"_s, u"team:x"_s, u"Unknown filter \"team:\". Use within:."_s},
        {u"shortcut.epics"_s, u"x"_s, u"shortcut.epics is not a Shortcut monitor type this version runs."_s},
        {u"shortcut.state"_s, u"state:500000011 within:7D"_s, {}},
        {u"shortcut.iteration"_s, QString(), {}},
    };
    TrackerTest::Store saved;
    NameCache names;
    // No fetcher is given, as checking a query is done on its text alone and needs no request.
    const ShortcutProvider provider(saved.store, nullptr, &names, [] { return shortcutNow(); });
    for (const Case &c : cases)
        EXPECT_EQ(provider.queryProblem(c.kind, c.query).value_or(QString()), c.problem)
            << c.kind.toStdString() << " " << c.query.toStdString();
    // Only a whole owner:me or requester:me term stands for the token's member, in any letter case
    // and with a leading ! or -. A longer word such as owner:meeting, a quoted phrase and a term
    // with a comma attached stay as written.
    const ShortcutSearch search{u"Owner:ME !owner:me -Requester:ME owner:meeting \"owner:me\" owner:me, !is:done"_s};
    EXPECT_TRUE(search.namesMe());
    EXPECT_EQ(search.naming(u"m1"_s),
              u"owner:m1 !owner:m1 -requester:m1 owner:meeting \"owner:me\" owner:me, !is:done"_s);
    EXPECT_FALSE(ShortcutSearch{u"owner:meeting"_s}.namesMe());
    // A run of line breaks becomes one space and trailing spaces go, so a search written over
    // several lines is sent as one.
    EXPECT_EQ(ShortcutRequests::oneLine(u"owner:me\n\n!is:done\r\nteam:x  "_s), u"owner:me !is:done team:x"_s);
}

// Checks the way from query to form and back. The order of filters in the query does not matter,
// but the form writes state: before within:.
TEST(ShortcutForms, RoundTripTheirQueries)
{
    EXPECT_EQ(ShortcutStateForm().query(), QString());
    EXPECT_EQ(ShortcutStateForm::fromQuery(u"within:3d state:42"_s), (ShortcutStateForm{u"42"_s, u"3d"_s}));
    EXPECT_EQ((ShortcutStateForm{u"42"_s, u"3d"_s}).query(), u"state:42 within:3d"_s);
    // Seven days is the default for a state, so the form leaves it out of the query. The iteration
    // form below does write out its default, within:3d.
    EXPECT_EQ((ShortcutStateForm{u"500000011"_s, u"7d"_s}).query(), u"state:500000011"_s);
    // Spaces inside an ID are dropped, so "5 0 0" is written as state:500.
    EXPECT_EQ((ShortcutStateForm{u"5 0 0"_s, u"7d"_s}).query(), u"state:500"_s);
    EXPECT_FALSE(ShortcutStateForm::fromQuery(u"within:2d"_s));
    // A value that is not a number still reaches the form instead of being dropped, though a query
    // like state:5a is reported as a problem.
    EXPECT_EQ(ShortcutStateForm::fromQuery(u"state:abc"_s)->state, u"abc"_s);
    EXPECT_EQ(ShortcutIterationForm::fromQuery(QString())->query(), u"within:3d"_s);
    EXPECT_FALSE(ShortcutIterationForm::fromQuery(u"within:14d"_s));
    EXPECT_EQ(ShortcutStateForm::label(u"14d"_s), u"14 days"_s);
    EXPECT_EQ(ShortcutIterationForm::label(u"1d"_s), u"1 day"_s);
}

// ---------------------------------------------------------------- monitors and the connector

TEST_F(ShortcutTest, StoriesNamingMeAndTheirRows)
{
    // Answers who "me" is. The provider needs the ID m1 before it can write the search, which is
    // why this request comes first in the targets below.
    shortcut.answer("/api/v3/member", R"({"id":"m1","mention_name":"ada"})");
    // Story 7 fills most columns and has one owner, m9, whom the member list lacks. Story 8 leaves
    // nearly everything out, to show which gaps become null and which become empty text.
    shortcut.answer("/api/v3/search/stories",
                    shortcutPage({shortcutStory(7, R"("workflow_state_id":500000011,"owner_ids":["m1","m9"],"estimate":3,)"
                                                   R"("labels":[{"name":"a"},{"name":"b"}],"blocked":true,"app_url":"https://app.shortcut.com/x/story/7",)"
                                                   R"("deadline":"2024-04-01T00:00:00Z","updated_at":"2024-03-29T10:00:00.5Z")"),
                                  shortcutStory(8, R"("blocked":false)")}));
    serveNames();
    shortcut.start();
    const auto p = provider();
    saveConnector();
    const ResultSet result = p->run(monitor(u"shortcut.stories"_s, u"owner:me\n!is:done"_s), QString()).result;
    EXPECT_EQ(result.columns, ShortcutRows::storyColumns());
    ASSERT_EQ(result.rows.size(), 2);
    // Times become whole seconds since 1970: the deadline 2024-04-01T00:00:00Z is 1711929600, and
    // the half second of updated_at is cut to give 1711706400.
    EXPECT_EQ(result.rows.toList().front(),
              (ResultRow{u"7"_s, u"sc-7"_s, u"Story 7"_s, std::nullopt, u"In Review"_s, u"started"_s,
                         u"Ada, Unknown member"_s, u"3"_s, u"1711929600"_s, u"a, b"_s, u"true"_s, u"1711706400"_s,
                         std::nullopt, u"https://app.shortcut.com/x/story/7"_s, u"500000011"_s}));
    // A story without labels has an empty string here, while one that is not blocked has a null
    // rather than "false". Both differ from what a reader of the rows might expect.
    EXPECT_EQ(column(result, u"LABELS"_s), (QStringList{u"a, b"_s, QString()}));
    EXPECT_EQ(column(result, u"BLOCKED"_s), (QStringList{u"true"_s, u"-"_s}));
    // The order matters: the member, then the search with owner:m1 in place of owner:me and the
    // line break sent as a space, then the two name lists, each read once for both rows.
    EXPECT_EQ(shortcut.targets(),
              (std::vector<std::string>{"/api/v3/member",
                                        "/api/v3/search/stories?query=owner%3Am1%20%21is%3Adone&page_size=100&detail=slim",
                                        "/api/v3/workflows", "/api/v3/members"}));
    EXPECT_TRUE(shortcut.onlyGets());
}

// Shows that the provider filters again what the server returns, for states as well as iterations,
// and that names read by a run change the facts shown afterwards.
TEST_F(ShortcutTest, StateMovesWithinTheWindowAndTheStateName)
{
    serveNames();
    // The search can only give a day and a state's name, so the exact rule is applied to the
    // answer. Story 1 moved exactly seven days ago and stays; story 2 is one second too old, story
    // 3 is in another state, and story 4 has a date without a time.
    shortcut.answer("/api/v3/search/stories",
                    shortcutPage({shortcutStory(1, R"("workflow_state_id":500000011,"moved_at":"2024-03-23T10:00:00Z")"),
                                  shortcutStory(2, R"("workflow_state_id":500000011,"moved_at":"2024-03-23T09:59:59Z")"),
                                  shortcutStory(3, R"("workflow_state_id":500000012,"moved_at":"2024-03-29T10:00:00Z")"),
                                  shortcutStory(4, R"("workflow_state_id":500000011,"moved_at":"2024-03-29")")}));
    // Of the five, the one ending now and the one ending exactly three days from now stay. The
    // others drop out: one ended a second ago, one is already done, and one has an end date
    // without a time.
    shortcut.answer("/api/v3/iterations",
                    R"([{"id":1,"name":"Now","status":"started","end_date":"2024-03-30T10:00:00Z"},)"
                    R"({"id":2,"name":"Edge","status":"started","end_date":"2024-04-02T10:00:00Z","stats":{"num_stories_started":2,"num_stories_backlog":1,"num_points":8}},)"
                    R"({"id":3,"name":"Past","status":"started","end_date":"2024-03-30T09:59:59Z"},)"
                    R"({"id":4,"name":"Done","status":"done","end_date":"2024-03-31T10:00:00Z"},)"
                    R"({"id":5,"name":"Day","status":"started","end_date":"2024-03-31"}])");
    shortcut.start();
    const auto p = provider();
    saveConnector();
    // Nothing has been read yet, so the fact falls back to the bare ID. The same call after the
    // run finds the name "In Review" in the cache.
    EXPECT_EQ(p->context(monitor(u"shortcut.state"_s, u"state:500000011"_s)),
              (QList<ItemDetailFact>{{u"State"_s, u"state 500000011"_s}, {u"Moved within"_s, u"7 days"_s}}));
    const ResultSet moved = p->run(monitor(u"shortcut.state"_s, u"state:500000011"_s), QString()).result;
    EXPECT_EQ(column(moved, u"ID"_s), QStringList{u"1"_s});
    // Two requests go out ahead of the search, as the state's name must be known before it can be
    // written into the query.
    EXPECT_EQ(shortcut.targets()[2],
              "/api/v3/search/stories?query=state%3A%22In%20Review%22%20moved%3A2024-03-23..%2A&page_size=100&detail=slim");
    EXPECT_EQ(p->context(monitor(u"shortcut.state"_s, u"state:500000011 within:14d"_s)),
              (QList<ItemDetailFact>{{u"State"_s, u"In Review"_s}, {u"Moved within"_s, u"14 days"_s}}));
    // Returns the error's message, or an empty string if the run succeeds, so an unexpected
    // success fails the comparison below.
    const auto failing = [&](const QString &query) -> QString {
        try {
            (void)p->run(monitor(u"shortcut.state"_s, query), QString());
            return {};
        } catch (const ShortcutError &error) {
            return error.message();
        }
    };
    EXPECT_EQ(failing(u"state:999"_s), u"No workflow state 999 in this workspace. Pick the state again."_s);
    // The search puts the name between quotes, as in state:"In Review", so a quote within the name
    // would end it early. The run refuses instead of sending a different search.
    EXPECT_EQ(failing(u"state:500000021"_s),
              u"The state Triage \"hot\" has a quote in its name, which Shortcut's search cannot take."_s);
    const ResultSet ending = p->run(monitor(u"shortcut.iteration"_s, QString()), QString()).result;
    EXPECT_EQ(ending.columns, ShortcutRows::iterationColumns());
    EXPECT_EQ(column(ending, u"NAME"_s), (QStringList{u"Now"_s, u"Edge"_s}));
    // Open is started plus backlog, 2 + 1 = 3 for "Edge". Without stats the open count is 0,
    // whereas the points stay null.
    EXPECT_EQ(column(ending, u"OPEN"_s), (QStringList{u"0"_s, u"3"_s}));
    EXPECT_EQ(column(ending, u"POINTS"_s), (QStringList{u"-"_s, u"8"_s}));
    EXPECT_FALSE(ending.isTruncated);
}

TEST_F(ShortcutTest, ConnectorFormTestAndStatePicker)
{
    shortcut.answer("/api/v3/member",
                    R"({"id":"m1","name":"Ada","mention_name":"ada","role":"Observer","workspace2":{"name":"Acme","url_slug":"acme"}})");
    serveNames();
    shortcut.start();
    const auto p = provider();
    EXPECT_EQ(p->problemAdding({{u"name"_s, u"bad name"_s}}), u"Paste the API token."_s);
    EXPECT_EQ(p->problemAdding({{u"token"_s, u"a b"_s}}), u"The token cannot contain spaces or line breaks."_s);
    // Both form problems are found without asking the server.
    EXPECT_TRUE(shortcut.requests().empty());
    saveConnector();
    // The token must not end up among the connector's plain settings.
    EXPECT_TRUE(saved.store.connectors(u"shortcut"_s).front().settings.isEmpty());
    EXPECT_EQ(p->connectors().front().detail, u"app.shortcut.com"_s);
    EXPECT_EQ(p->test({{u"token"_s, shortcutToken}}).summary,
              (QStringList{u"Ada @ada"_s, u"Acme (acme)"_s,
                           u"Observer: Shortcut may refuse this token's requests; ask to be made a Member."_s}));
    // The states of all workflows come as one list in the order served, each with its workflow's
    // name beside it.
    EXPECT_EQ(p->choices(ChoiceList(u"states"_s, QString(), {}), std::nullopt),
              (QList<Choice>{{u"500000011"_s, u"In Review"_s, u"Engineering"_s},
                             {u"500000012"_s, u"Done"_s, u"Engineering"_s},
                             {u"500000021"_s, u"Triage \"hot\""_s, u"Ops"_s}}));
    EXPECT_EQ(p->context(monitor(u"shortcut.state"_s, u"state:500000012"_s)).front(),
              (ItemDetailFact{u"State"_s, u"Done"_s}));
    // A query of only spaces and line breaks counts as not written and gets a placeholder instead
    // of a blank fact.
    EXPECT_EQ(p->context(monitor(u"shortcut.stories"_s, u"\n \n"_s)),
              (QList<ItemDetailFact>{{u"Query"_s, u"Not written yet"_s}}));
    EXPECT_EQ(p->context(monitor(u"shortcut.iteration"_s, QString())),
              (QList<ItemDetailFact>{{u"Iterations"_s, u"Started, ending within 3 days"_s}}));
    try {
        (void)p->choices(ChoiceList(u"members"_s, QString(), {}), std::nullopt);
        ADD_FAILURE();
    } catch (const ShortcutError &error) {
        EXPECT_EQ(error.message(), u"Shortcut has no list named members."_s);
    }
}

// ---------------------------------------------------------------- items

TEST_F(ShortcutTest, ItemsFromRowsAndReadLive)
{
    // Builds 25 comments. Numbers 3 and 4 are deleted and number 5 is blank, which leaves 22 to
    // count.
    std::string comments = "[";
    for (int i = 1; i <= 25; ++i) {
        const std::string extra = i == 3 ? R"(,"deleted":true)" : i == 4 ? R"(,"deleted":true)" : "";
        const std::string text = i == 5 ? "  \n" : "comment " + std::to_string(i);
        // Comment 5 spells its line break as a JSON escape, because a raw line break is not
        // allowed inside a JSON string.
        comments += (i > 1 ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"author_id":"m1","text":")"
                    + (i == 5 ? "  \\n" : text) + "\"" + extra + "}";
    }
    comments += "]";
    shortcut.answer("/api/v3/stories/7",
                    shortcutStory(7, R"("workflow_state_id":500000012,"owner_ids":["m2"],"requested_by_id":"m1","story_type":"feature",)"
                                     R"("description":"  \n ","iteration_id":4,"comments":)" + comments));
    shortcut.answer("/api/v3/iterations/4",
                    R"({"id":4,"name":"Sprint 4","status":"started","end_date":"2024-04-02T10:00:00Z","stats":{"num_stories_done":5}})");
    // Only story 1 is open. Story 2 is finished by its completed flag, without a state, and story
    // 3 by a state whose type is done, so both ways of being finished are covered.
    shortcut.answer("/api/v3/iterations/4/stories",
                    "[" + shortcutStory(1, R"("name":"A & <b> \"q\"","app_url":"https://app.shortcut.com/x/story/1","owner_ids":["m9"],"workflow_state_id":500000011)") + ","
                        + shortcutStory(2, R"("completed":true)") + "," + shortcutStory(3, R"("workflow_state_id":500000012)") + "]");
    shortcut.answer("/api/v3/stories/9", "{}", 404);
    serveNames();
    shortcut.start();
    const auto p = provider();
    saveConnector();
    // The row has no name, so the title falls back to "Story 7". OWNERS is present but empty,
    // which is what gives "No owner" in the glance.
    const SavedFieldValues row{{u"ID"_s, u"7"_s}, {u"TYPE"_s, u"in_progress"_s}, {u"BLOCKED"_s, u"True"_s},
                               {u"UPDATED"_s, u"1711706400"_s}, {u"OWNERS"_s, QString()}};
    // From here on this local hides the fixture's store of the same name.
    const auto saved = p->item(row, u"shortcut.state"_s);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->reference, u"sc-7"_s);
    EXPECT_EQ(saved->title, u"Story 7"_s);
    EXPECT_EQ(saved->date, QDateTime::fromSecsSinceEpoch(1711706400, QTimeZone::utc()));
    EXPECT_TRUE(saved->labels.isEmpty());
    EXPECT_EQ(saved->facts, (QList<ItemDetailFact>{{u"Type"_s, u"In progress"_s}}));
    EXPECT_EQ(saved->glance, QStringList{u"No owner"_s});
    const auto iteration = p->item({{u"NAME"_s, u"Sprint"_s}, {u"OPEN"_s, u"3"_s}, {u"POINTS"_s, u"20"_s}}, u"shortcut.iteration"_s);
    EXPECT_EQ(iteration->tone, ItemDetail::Tone::warning);
    // The row has no done points, and the missing value counts as 0.
    EXPECT_EQ(iteration->facts.back(), (ItemDetailFact{u"Points done"_s, u"0 of 20"_s}));
    EXPECT_EQ(iteration->glance, (QStringList{u"3 open"_s, u"0 done"_s}));
    // Items built from saved rows send no request; only the detail calls below do.
    EXPECT_TRUE(shortcut.requests().empty());

    const ItemDetail story = p->detail({{u"ID"_s, u"7"_s}}, u"shortcut.stories"_s, std::nullopt);
    EXPECT_EQ(story.state, u"Done"_s);
    EXPECT_EQ(story.tone, ItemDetail::Tone::success);
    EXPECT_EQ(story.author->name, u"Ada"_s);
    EXPECT_FALSE(story.bodyHTML);
    EXPECT_EQ(story.commentCount, 22);
    // The newest 20 of the 22 are kept, oldest first: 6 to 25, with 1 and 2 left out.
    ASSERT_EQ(story.comments.size(), 20);
    EXPECT_EQ(story.comments.front().id, u"6"_s);
    EXPECT_EQ(story.comments.back().id, u"25"_s);
    EXPECT_EQ(story.facts.front(), (ItemDetailFact{u"Type"_s, u"Feature"_s}));
    const ItemDetail card = p->detail({{u"ID"_s, u"4"_s}}, u"shortcut.iteration"_s, std::nullopt);
    // The name's &, angle brackets and quotes must be escaped, since the text goes into HTML. The
    // two finished stories are not listed.
    EXPECT_EQ(card.bodyHTML,
              u"<h4>Still open</h4>\n<ul>\n<li>sc-1 <a href=\"https://app.shortcut.com/x/story/1\">A &amp; &lt;b&gt; "
              u"&quot;q&quot;</a> <em>In Review</em> \u00B7 Unknown member</li>\n</ul>"_s);
    EXPECT_EQ(card.tone, ItemDetail::Tone::success);
    // The open count matches the one open story served, as the stats give none. The 5 done come
    // from the stats, not from the two finished stories in the list.
    EXPECT_EQ(card.glance, (QStringList{u"1 open"_s, u"5 done"_s}));
    EXPECT_EQ(shortcut.targets()[4], "/api/v3/iterations/4/stories?includes_description=false");
    try {
        (void)p->detail({{u"ID"_s, u"9"_s}}, u"shortcut.stories"_s, std::nullopt);
        ADD_FAILURE();
    } catch (const ShortcutError &error) {
        EXPECT_EQ(error.message(), u"This story no longer exists in Shortcut, or the token cannot see it."_s);
    }
    // Remembers the count so that the bad IDs below can be shown to send nothing. "7/1" matters
    // most, as the slash would change the request's path.
    const size_t sent = shortcut.requests().size();
    for (const QString &id : {u"sc-7"_s, QString(), u"7/1"_s}) {
        try {
            (void)p->detail({{u"ID"_s, id}}, u"shortcut.stories"_s, std::nullopt);
            ADD_FAILURE();
        } catch (const ShortcutError &error) {
            EXPECT_EQ(error.message(), u"This alert's row does not say which Shortcut item it is."_s);
        }
    }
    EXPECT_EQ(shortcut.requests().size(), sent);
}

} // namespace
