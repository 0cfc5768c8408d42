// The Notion connector: property values as text, the query and its filter,
// row cells, and the checks against Notion's API host on loopback through
// real libcurl (headers on every request, key-sorted bodies, paging, the
// failure mapping, the sign-in test).

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/Notion/NotionItems.h"
#include "Services/Notion/NotionProvider.h"
#include "Services/Notion/NotionQueryForms.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// Besides signing in, this text is planted in a server error below to show that messages reach the
// user with it redacted.
const QString notionToken = u"ntn_0123456789TESTtoken"_s;
// The ID without dashes, 32 characters long. The routes below are registered with this spelling,
// so a request that respelled it would miss them.
const QString notionSource = u"1f2e3d4c5b6a47988796a5b4c3d2e1f0"_s;

NotionValue notionValueOf(const char *json) { return NotionValue::fromJSON(JSONValue::fromData(json)); }

// Returns the error's message, or "(no error)" when the action succeeds, so a refusal that fails
// to happen shows up as a text mismatch. Other exception types pass through and fail the test.
QString notionMessage(const std::function<void()> &action)
{
    try {
        action();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// A fixed clock, noon UTC, that stands in for the current time in the provider and in the filter
// tests: within:1h must then give 11:00 exactly.
QDateTime notionNow() { return QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()); }

} // namespace

// Turns one property value per row into text. A null or missing value gives empty text rather than
// an error, as for a null select, a checkbox without its value or a status without a name. An
// unhandled type such as button is empty too, so one odd column does not spoil a row.
TEST(NotionValuesTest, EveryTypeWordAsText)
{
    // Whole numbers lose their fraction (-3.0 becomes -3) and large ones go to exponent form (1e15
    // becomes 1e+15). Lists skip members without a name, so a, unnamed, c gives "a, c". A formula
    // follows its stated type: the empty string wins over the number 3 beside it. A rollup without
    // a type takes its number 4 over the empty array. A relation is counted, but an object where
    // the list should be gives nothing. A user without an id gives no text even when a name is
    // there.
    const QList<std::pair<const char *, QString>> cases = {
        {R"({"type":"title","title":[{"plain_text":""},{"plain_text":"Launch"}]})", u"Launch"_s},
        {R"({"type":"rich_text","rich_text":[{"plain_text":"a "},{"href":null},{"plain_text":"b"}]})", u"a b"_s},
        {R"({"type":"number","number":42})", u"42"_s},
        {R"({"type":"number","number":-3.0})", u"-3"_s},
        {R"({"type":"number","number":2.5})", u"2.5"_s},
        {R"({"type":"number","number":0.1})", u"0.1"_s},
        {R"({"type":"number","number":1e15})", u"1e+15"_s},
        {R"({"type":"number","number":null})", u""_s},
        {R"({"type":"select","select":{"name":"High"}})", u"High"_s},
        {R"({"type":"select","select":null})", u""_s},
        {R"({"type":"status","status":{"id":"x"}})", u""_s},
        {R"({"type":"multi_select","multi_select":[{"name":"a"},{"id":"1"},{"name":"c"}]})", u"a, c"_s},
        {R"({"type":"date","date":{"start":"2024-05-01","end":"2024-05-03"}})", u"2024-05-01 \u2192 2024-05-03"_s},
        {R"({"type":"date","date":{"start":"2024-05-01T10:00:00.000+02:00"}})", u"2024-05-01T10:00:00.000+02:00"_s},
        {R"({"type":"checkbox","checkbox":false})", u"No"_s},
        {R"({"type":"checkbox"})", u""_s},
        {R"({"type":"url","url":"https://a.test/x"})", u"https://a.test/x"_s},
        {R"({"type":"email","email":"a@b.test"})", u"a@b.test"_s},
        {R"({"type":"phone_number","phone_number":"+1 555"})", u"+1 555"_s},
        {R"({"type":"created_time","created_time":"2024-05-01T10:00:00.000Z"})", u"2024-05-01T10:00:00.000Z"_s},
        {R"({"type":"last_edited_by","last_edited_by":{"id":"u1","name":"Ada"}})", u"Ada"_s},
        {R"({"type":"created_by","created_by":{"name":"Ada"}})", u""_s},
        {R"({"type":"files","files":[{"name":"a.pdf"},{"name":"b.png"}]})", u"a.pdf, b.png"_s},
        {R"({"type":"relation","relation":[{"id":"p1"}]})", u"1 page"_s},
        {R"({"type":"relation","relation":[]})", u"0 pages"_s},
        {R"({"type":"relation","relation":{}})", u""_s},
        {R"({"type":"unique_id","unique_id":{"prefix":"ENG","number":7}})", u"ENG-7"_s},
        {R"({"type":"unique_id","unique_id":{"number":7}})", u"7"_s},
        {R"({"type":"verification","verification":{"state":"verified_by-owner"}})", u"Verified by owner"_s},
        {R"({"type":"formula","formula":{"type":"string","string":"","number":3}})", u""_s},
        {R"({"type":"formula","formula":{"type":"boolean","boolean":true}})", u"Yes"_s},
        {R"({"type":"rollup","rollup":{"type":"array","array":[{"type":"title","title":[{"plain_text":"A"}]},{"type":"title","title":[]}]}})", u"A"_s},
        {R"({"type":"rollup","rollup":{"number":4,"array":[]}})", u"4"_s},
        {R"({"type":"rollup","rollup":{"array":[{"title":[]}]}})", u""_s},
        {R"({"type":"button","button":{}})", u""_s},
    };
    for (const auto &[json, text] : cases)
        EXPECT_EQ(notionValueOf(json).text, text) << json;
    // The second person has no name and is left out of both the text and the list. Bo, below, has
    // a name but no id and is left out of the list as well.
    const NotionValue people =
        notionValueOf(R"({"type":"people","people":[{"id":"u1","name":"Ada"},{"id":"u2"}]})");
    EXPECT_EQ(people.text, u"Ada"_s);
    EXPECT_EQ(people.people, QStringList{u"Ada"_s});
    EXPECT_TRUE(notionValueOf(R"({"type":"people","people":[{"name":"Bo"}]})").people.isEmpty());
    // Unlike an empty value, a value without its type word, or one that is not an object, is an
    // error.
    EXPECT_THROW(notionValueOf(R"({"number":1})"), JSONDecodingError);
    EXPECT_THROW(notionValueOf(R"([1])"), JSONDecodingError);
}

// NotionQuery::checked reads a monitor's text and throws a message for the user when it cannot be
// run; notionFilter then builds the filter that goes to the API. Neither step needs the server.
TEST(NotionQueryTest, ReadingCheckingAndTheFilterSent)
{
    // Each entry holds the kind, the query text and the exact message. An empty object is refused
    // as a filter just like an array. The message for within:2D says 2d, because the value is
    // lowercased before it is compared.
    const QList<std::tuple<QString, QString, QString>> refused = {
        {u"notion.rows"_s, u"source:abc"_s,
         u"source:abc is not a data source ID: 32 letters and digits, with or without dashes. Pick the database in the form."_s},
        {u"notion.rows"_s, u"source:.."_s,
         u"source:.. is not a data source ID: 32 letters and digits, with or without dashes. Pick the database in the form."_s},
        {u"notion.rows"_s, u""_s,
         u"Pick a database: source: and its data source ID on the first line, like source:1f2e3d4c5b6a47988796a5b4c3d2e1f0."_s},
        {u"notion.rows"_s, u"source:"_s + notionSource + u"\n[1]"_s,
         u"The filter is not a JSON object like {\"property\":\"Status\",\"status\":{\"equals\":\"Done\"}}: Notion's filter, as its API takes it."_s},
        {u"notion.rows"_s, u"source:"_s + notionSource + u"\n{}"_s,
         u"The filter is not a JSON object like {\"property\":\"Status\",\"status\":{\"equals\":\"Done\"}}: Notion's filter, as its API takes it."_s},
        {u"notion.edited"_s, u"source:"_s + notionSource + u" within:2D"_s, u"within:2d is not one of 1h, 6h, 24h or 7d."_s},
        {u"notion.edited"_s, u"source:"_s + notionSource + u" by:me"_s, u"by:me: only by:others is known."_s},
        {u"notion.comments"_s, u"page:"_s + notionSource + u"\n{}"_s, u"Comments take no filter: only page: and by:others."_s},
        {u"notion.comments"_s, u""_s, u"Add a page: page: and its ID, like page:1f2e3d4c5b6a47988796a5b4c3d2e1f0."_s},
        {u"notion.pages"_s, u""_s, u"notion.pages is not a Notion monitor type this version runs."_s},
    };
    // The bindings get names of their own in the capture list, because not every compiler lets a
    // lambda capture structured bindings directly.
    for (const auto &[kind, text, message] : refused)
        EXPECT_EQ(notionMessage([&kind = kind, &text = text] { NotionQuery::checked(kind, text); }), message) << text.toStdString();
    // The dashed spelling of an ID passes as well; one digit more makes 33 and is refused.
    EXPECT_TRUE(NotionQuery::isID(u"1f2e3d4c-5b6a-4798-8796-a5b4c3d2e1f0"_s));
    EXPECT_FALSE(NotionQuery::isID(u"1f2e3d4c-5b6a-4798-8796-a5b4c3d2e1f0a"_s));
    // Eleven times the same page: repeats are not merged before the limit of ten is applied, so
    // this is refused.
    QString eleven;
    for (int i = 0; i < 11; ++i)
        eleven += u"page:"_s + notionSource + u" "_s;
    EXPECT_EQ(notionMessage([&] { NotionQuery::checked(u"notion.comments"_s, eleven); }),
              u"Watch 10 pages at most: each is its own request."_s);
    EXPECT_EQ(NotionQuery::checked(u"notion.edited"_s, u"source:"_s + notionSource + u" within:7D by:OTHERS"_s).within,
              u"7d"_s);
    EXPECT_EQ(NotionQuery::checked(u"notion.edited"_s, u"source:"_s + notionSource).within, u"24h"_s);
    // A second line of blanks counts as no filter; otherwise the rule that comments take none
    // would refuse it.
    EXPECT_EQ(NotionQuery::checked(u"notion.comments"_s, u"page:"_s + notionSource + u"\n   "_s).pages.size(), 1);

    // Gives the filter as compact JSON with sorted keys, as of the fixed clock, or "(none)" when
    // the query needs no filter at all.
    const auto sent = [](const QString &kind, const QString &text) {
        const auto filter = NotionQuery::checked(kind, text).notionFilter(notionNow());
        return filter ? JSONValue::fromObject(*filter).serialized(JSONFormat::compact) : u"(none)"_s;
    };
    const QString head = u"source:"_s + notionSource;
    // The user's own top-level "and" takes the person as one more member.
    EXPECT_EQ(sent(u"notion.rows"_s, head + u" person:Owner\n{\"and\":[{\"a\":1},{\"b\":2}]}"_s),
              u"{\"and\":[{\"a\":1},{\"b\":2},{\"people\":{\"contains\":\"me\"},\"property\":\"Owner\"}]}"_s);
    // A top-level "or" cannot take the person as a further member without widening the match, so
    // it becomes one member of a new "and" beside the person.
    EXPECT_EQ(sent(u"notion.rows"_s, head + u" person:Owner\n{\"or\":[{\"a\":1}]}"_s),
              u"{\"and\":[{\"or\":[{\"a\":1}]},{\"people\":{\"contains\":\"me\"},\"property\":\"Owner\"}]}"_s);
    // Without a person the user's filter goes out unchanged, even with a key beside "and".
    EXPECT_EQ(sent(u"notion.rows"_s, head + u"\n{\"and\":[{\"a\":1}],\"x\":2}"_s), u"{\"and\":[{\"a\":1}],\"x\":2}"_s);
    EXPECT_EQ(sent(u"notion.rows"_s, head), u"(none)"_s);
    // Noon less one hour gives 11:00, written in UTC with milliseconds.
    EXPECT_EQ(sent(u"notion.edited"_s, head + u" within:1h"_s),
              u"{\"last_edited_time\":{\"on_or_after\":\"2026-12-17T11:00:00.000Z\"},\"timestamp\":\"last_edited_time\"}"_s);
}

TEST(NotionRowsTest, StatusSummaryAndCells)
{
    // Wraps the given properties in a page with the id p1 and runs the real decoder, so these
    // tests also cover how a page is read.
    const auto page = [](const char *properties) {
        return JsonReader(JSONValue::fromData(QByteArray(QByteArray(R"({"id":"p1","properties":)") + properties + "}")))
            .decode<NotionPage>();
    };
    const NotionPage stage = page(R"({"Stage":{"type":"select","select":{"name":"Review"}},"Phase":{"type":"select","select":{"name":"B"}},)"
                                  R"("Priority":{"type":"select","select":{"name":"High"}},"Area":{"type":"select","select":{"name":"Docs"}},)"
                                  R"("Zed":{"type":"number","number":1},"Name":{"type":"title","title":[{"plain_text":"  "}]}})");
    // The page has no property of type status, so a select stands in for it. The name decides:
    // Stage qualifies, while Phase, also a select, does not, as the phase page below confirms.
    EXPECT_EQ(NotionRows::status(stage), (std::pair{u"Stage"_s, u"Review"_s}));
    // The property already shown as status is passed in and left out. The rest come sorted by
    // name, whatever their order in the JSON; three are shown and Zed is not among them.
    EXPECT_EQ(NotionRows::summary(stage, u"Stage"_s), u"Area: Docs \u00B7 Phase: B \u00B7 Priority: High"_s);
    // A title of blanks counts as no title, which leaves callers free to put their own fallback in
    // its place. A title with text keeps its outer spaces, as " Hi " shows below.
    EXPECT_EQ(stage.title(), std::nullopt);
    const NotionPage phase = page(R"({"Phase":{"type":"select","select":{"name":"B"}},"S":{"type":"status","status":{"name":" "}}})");
    // The status property holds a blank name and is passed over, and Phase is no substitute, so
    // there is no status.
    EXPECT_EQ(NotionRows::status(phase), std::nullopt);
    // The limit for a summary value lies at 40 characters: A has 41 and is dropped whole, not
    // shortened, while B with exactly 40 stays.
    const QString forty(40, u'x');
    const NotionPage longText = page(QString(u"{\"A\":{\"type\":\"select\",\"select\":{\"name\":\""_s + forty
                                             + u"y\"}},\"B\":{\"type\":\"select\",\"select\":{\"name\":\""_s + forty
                                             + u"\"}}}"_s).toUtf8().constData());
    EXPECT_EQ(NotionRows::summary(longText, std::nullopt), u"B: "_s + forty);
    // A page must have its properties object. A single property may lack its id, which then stays
    // empty, as the next page shows.
    EXPECT_THROW(JsonReader(JSONValue::fromData(R"({"id":"p1"})")).decode<NotionPage>(), JSONDecodingError);
    const NotionPage noID = page(R"({"T":{"type":"title","title":[{"plain_text":" Hi "}]}})");
    EXPECT_EQ(noID.properties.entries.first().second.id, std::nullopt);
    EXPECT_EQ(noID.title(), u" Hi "_s);
}

namespace {

// Runs the provider against a loopback server that answers as the API host. A test registers its
// routes, starts the fixture, saves the connector and then calls the provider; handlers run on the
// server's threads, which is why the tests guard what they share with them.
class NotionServiceTest : public ::testing::Test {
protected:
    NotionServiceTest() : fixture(u"api.notion.com"_s) {}

    // Each call builds a new provider over the same store, name cache and server, so a connector
    // saved through one is found by the next.
    std::shared_ptr<NotionProvider> provider()
    {
        return std::make_shared<NotionProvider>(store, fixture.fetcher(), &names, [] { return notionNow(); });
    }
    // Saving sends no request of its own; the detail test below counts on that when it expects
    // three requests in total.
    void saveConnector() { provider()->add({{u"name"_s, u"work"_s}, {u"token"_s, notionToken}}); }
    // No connection is set, so the monitor runs on the one saved connector, "work".
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    // Every request carried the three headers.
    void expectHeaders()
    {
        // Checks the requests recorded so far and passes on an empty list, so it belongs after the
        // calls it is meant to cover.
        for (const auto &request : fixture.server().requests()) {
            EXPECT_EQ(request.header("Authorization"), "Bearer " + notionToken.toStdString()) << request.path;
            EXPECT_EQ(request.header("Notion-Version"), "2026-03-11") << request.path;
            EXPECT_EQ(request.header("Content-Type"), "application/json") << request.path;
        }
    }

    // Members are built in the order they are declared: the store takes its file path from home,
    // so home must come first.
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    NameCache names;
    WebTest::HostedServiceFixture fixture;
};

// Builds one page of query results: with n = 1 its id is p1 and its title "Row 1".
std::string notionPageJSON(int n, const std::string &editor = "u9")
{
    return R"({"id":"p)" + std::to_string(n) + R"(","url":"https://www.notion.so/p)" + std::to_string(n)
           + R"(","last_edited_by":{"id":")" + editor + R"("},"properties":{"Name":{"id":"title","type":"title","title":[{"plain_text":"Row )"
           + std::to_string(n) + R"("}]}}})";
}

} // namespace

TEST_F(NotionServiceTest, RowsPageThroughAKeySortedBodyAndStopAtTen)
{
    std::mutex lock;
    std::vector<std::string> bodies;
    // The source's title is blank, so the answer must show it as "Untitled". The person property
    // is found by its name, Owner.
    fixture.routes().Get("/v1/data_sources/" + notionSource.toStdString(), [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"id":"1f2e3d4c-5b6a-4798-8796-a5b4c3d2e1f0","title":[{"plain_text":"  "}],)"
                        R"("properties":{"Owner":{"id":"o%3A1","name":"Owner","type":"people"}}})",
                        "application/json");
    });
    // Each answer claims that more follow and hands out the next cursor, so the server would go on
    // without end and the provider's own limit has to stop the paging.
    fixture.routes().Post("/v1/data_sources/" + notionSource.toStdString() + "/query",
                          [&](const httplib::Request &req, httplib::Response &res) {
                              size_t n;
                              {
                                  const std::lock_guard guard(lock);
                                  bodies.push_back(req.body);
                                  n = bodies.size();
                              }
                              // The third answer also carries a page in the trash. Ten requests
                              // with one live page each give 10 rows; were the trashed page kept,
                              // there would be 11.
                              res.set_content(R"({"results":[)" + notionPageJSON(int(n))
                                                  + (n == 3 ? R"(,{"id":"t","in_trash":true,"properties":{}})" : "")
                                                  + R"(],"has_more":true,"next_cursor":"c)" + std::to_string(n + 1) + "\"}",
                                              "application/json");
                          });
    fixture.start();
    saveConnector();
    const QueryAnswer answer =
        provider()->run(monitor(u"notion.rows"_s, u"source:"_s + notionSource + u" person:Owner"_s), u"t"_s);
    // Stopping at the limit while the server still has more must mark the result as truncated.
    EXPECT_TRUE(answer.result.isTruncated);
    EXPECT_EQ(answer.result.rows.size(), 10);
    ASSERT_EQ(bodies.size(), 10u);
    // The whole body is compared as text, so the order of keys matters here: filter, page_size,
    // result_type, sorts. The first request carries no cursor; the second sends c2 from the first
    // answer.
    EXPECT_EQ(bodies[0], R"({"filter":{"people":{"contains":"me"},"property":"Owner"},"page_size":100,"result_type":"page",)"
                         R"("sorts":[{"direction":"descending","timestamp":"last_edited_time"}]})");
    EXPECT_NE(bodies[1].find(R"("start_cursor":"c2")"), std::string::npos);
    const ResultRow first = answer.result.rows.toList().first();
    // Column 2 holds the name of the source and column 3 the title of the row.
    EXPECT_EQ(first[2], u"Untitled"_s);
    EXPECT_EQ(first[3], u"Row 1"_s);
    expectHeaders();
    // A run also records the names it has read, under the kind of thing and the connector, with
    // the same "Untitled" fallback as in the rows.
    EXPECT_EQ(names.name(notionSource, {u"notion.source"_s}, u"work"_s), u"Untitled"_s);
    EXPECT_EQ(names.name(u"Owner"_s, {u"notion.property"_s}, u"work"_s), u"Owner"_s);
}

TEST_F(NotionServiceTest, OnlyThePartialPageOfCommentsIsNamedAndOthersAreLeftOut)
{
    // Differs from the first page's ID in its first digit. The page route builds titles from that
    // digit, so the two are "Plan 1" and "Plan 2" and the warning shows which one it means.
    const std::string second = "2f2e3d4c5b6a47988796a5b4c3d2e1f0";
    // The token belongs to a bot owned by user me1. That owner is the person by:others leaves out,
    // not bot1.
    fixture.routes().Get("/v1/users/me", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"id":"bot1","type":"bot","bot":{"owner":{"type":"user","user":{"id":"me1","name":"Ada"}}}})",
                        "application/json");
    });
    fixture.routes().Get(R"(/v1/pages/(\w+))", [](const httplib::Request &req, httplib::Response &res) {
        res.set_content(R"({"id":")" + std::string(req.matches[1]) + R"(","url":"https://www.notion.so/x",)"
                        R"("properties":{"Name":{"type":"title","title":[{"plain_text":"Plan )" + std::string(req.matches[1]).substr(0, 1) + R"("}]}}})",
                        "application/json");
    });
    std::atomic<int> commentRequests{0};
    // The first page ends after one request, while the second offers a new cursor each time. A
    // request without a cursor returns a comment by me1, later ones return comments by u2.
    fixture.routes().Get("/v1/comments", [&](const httplib::Request &req, httplib::Response &res) {
        ++commentRequests;
        const bool endless = req.get_param_value("block_id") == second;
        const std::string cursor = req.has_param("start_cursor") ? req.get_param_value("start_cursor") : "0";
        res.set_content(R"({"results":[{"id":"c)" + cursor + (endless ? "b" : "a")
                            + R"(","created_by":{"id":")" + (cursor == "0" ? "me1" : "u2")
                            + R"("},"rich_text":[{"plain_text":"hi"}]}],"has_more":)" + (endless ? "true" : "false")
                            + R"(,"next_cursor":"n)" + std::to_string(commentRequests.load()) + "\"}",
                        "application/json");
    });
    fixture.start();
    saveConnector();
    const QueryAnswer answer = provider()->run(
        monitor(u"notion.comments"_s, u"page:"_s + notionSource + u" page:"_s + QString::fromStdString(second) + u" by:others"_s), u"t"_s);
    // A page with too many comments gives a warning that names it, and does not mark the whole
    // result as truncated.
    EXPECT_FALSE(answer.result.isTruncated);
    EXPECT_EQ(answer.warnings,
              QStringList{u"Page Plan 2 has more open comments than the 1,000 read: newer ones on it may be missed."_s});
    // One request for the first page and ten for the second, where the provider stops. That makes
    // 11 comments, and leaving out the two by me1 gives the 9 rows.
    EXPECT_EQ(commentRequests.load(), 11);
    EXPECT_EQ(answer.result.rows.size(), 9); // the first comment of each page is the user's own
    expectHeaders();
}

TEST_F(NotionServiceTest, FailuresAndTheSignInTest)
{
    std::mutex lock;
    int status = 200;
    std::string body;
    httplib::Headers headers;
    // One handler serves both routes with whatever set last stored. It takes the lock because it
    // runs on a server thread while the test changes the reply.
    const auto reply = [&](const httplib::Request &, httplib::Response &res) {
        const std::lock_guard guard(lock);
        res.status = status;
        for (const auto &[name, value] : headers)
            res.set_header(name, value);
        res.set_content(body, "application/json");
    };
    fixture.routes().Get("/v1/users/me", reply);
    fixture.routes().Get(R"(/v1/data_sources/.*)", reply);
    // The search reports one data source and more to come, which the sign-in summary turns into "1
    // database+".
    fixture.routes().Post("/v1/search", [&](const httplib::Request &req, httplib::Response &res) {
        EXPECT_EQ(req.body, R"({"filter":{"property":"object","value":"data_source"},"page_size":100})");
        res.set_content(R"({"results":[{"object":"data_source","id":"d1"}],"has_more":true,"next_cursor":"x"})",
                        "application/json");
    });
    fixture.start();
    saveConnector();
    // Replaces status, body and headers together. Headers default to none, so the rate limit
    // header of one case does not leak into the next.
    const auto set = [&](int s, std::string b, httplib::Headers h = {}) {
        const std::lock_guard guard(lock);
        status = s;
        body = std::move(b);
        headers = std::move(h);
    };
    const WatchDefinition rows = monitor(u"notion.rows"_s, u"source:"_s + notionSource);
    // Each case holds status, body, headers, message and whether it counts as throttling. The
    // token echoed by the server comes back redacted. A 400 without readable JSON falls back to a
    // general sentence. A 403 means missing rights, unless x-ratelimit-remaining is 0, which makes
    // it a rate limit to be retried. A 200 with broken JSON is still a failure.
    const QList<std::tuple<int, std::string, httplib::Headers, QString, bool>> cases = {
        {400, R"({"object":"error","code":"validation_error","message":"Bad filter for )" + notionToken.toStdString() + R"(."})", {},
         u"Notion refused the request: Bad filter for <redacted>."_s, false},
        {400, "<html>", {}, u"Notion refused the request: the request is not valid."_s, false},
        {401, "{}", {}, u"The token was refused. It may have expired or been revoked, or your workspace's admins no longer "_s
                        u"allow personal access tokens for you. Create a new one in Notion's Developer portal."_s, false},
        {403, "{}", {}, u"This database: not allowed. The token cannot read it; an internal integration also needs the "_s
                        u"Read content and Read comments capabilities."_s, false},
        {403, "{}", {{"x-ratelimit-remaining", "0"}}, u"Rate limited. The next check will try again."_s, true},
        {404, "{}", {}, u"This database was not found. It was deleted, or it is not shared with this token: for an "_s
                        u"internal integration, add it under \u2022\u2022\u2022 \u203A Connections."_s, false},
        {500, "{}", {}, u"The server answered HTTP 500."_s, false},
        {200, "{\"id\":", {}, u"The answer could not be read: Notion's answer is not JSON."_s, false},
    };
    for (const auto &[s, b, h, message, throttle] : cases) {
        set(s, b, h);
        // Caught here rather than through notionMessage, because isThrottle is checked along with
        // the text. A run that succeeds is recorded as a failure and the loop goes on.
        try {
            provider()->run(rows, u"t"_s);
            ADD_FAILURE() << s;
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), message) << s;
            EXPECT_EQ(error.isThrottle(), throttle) << s;
        }
    }
    set(200, R"({"id":"b1","type":"bot","name":"Watcher","bot":{"owner":{"type":"workspace"},"workspace_name":"Acme"}})");
    // The pasted token ends in a line break and must be trimmed: expectHeaders at the end compares
    // the header sent with the bare token. A bot owned by the workspace has no person behind it,
    // hence the line about "me".
    EXPECT_EQ(provider()->test({{u"token"_s, notionToken + u"\n"_s}}).summary,
              (QStringList{u"Internal integration Watcher"_s, u"Workspace Acme"_s,
                           u"As an integration it is not you: \"assigned to me\" and \"not by me\" do not apply."_s,
                           u"Sees 1 database+"_s}));
    // A token of blanks is treated as missing.
    EXPECT_EQ(notionMessage([&] { provider()->test({{u"token"_s, u"  "_s}}); }), u"Paste the token."_s);
    EXPECT_EQ(notionMessage([&] { provider()->run(monitor(u"notion.rows"_s, u"source:"_s + notionSource), u"t"_s); }).isEmpty(), false);
    WatchDefinition named = rows;
    // An unknown connector name is an error that lists the saved ones; the monitor does not fall
    // back to the single connector, as it does when no name is set.
    named.connection = u"Work2"_s;
    EXPECT_EQ(notionMessage([&] { provider()->run(named, u"t"_s); }),
              u"No Notion connector named \"Work2\". Available: work"_s);
    expectHeaders();
}

namespace {

// Decodes a block from JSON as the API sends it, whereas notionBlockOf builds one directly for the
// HTML tests.
NotionBlock notionBlock(const char *json) { return JsonReader(JSONValue::fromData(json)).decode<NotionBlock>(); }

NotionBlock notionBlockOf(const QString &type, const QString &text, std::optional<bool> checked = std::nullopt)
{
    return NotionBlock{type, text, checked};
}

const std::string notionPageID = "0a1b2c3d4e5f40718293a4b5c6d7e8f9";

} // namespace

TEST(NotionItemsTest, CardsOfPageAndCommentRows)
{
    // The row has no title, so the card takes the ID, p1, in its place. The summary is split at
    // its middle dots: "loose" has no colon and so becomes no fact, but it does count towards the
    // glance, which keeps the first two of the three parts.
    const auto card = NotionItems::page(SavedFields({{u"ID"_s, u"p1"_s},
                                                     {u"SOURCE_NAME"_s, u"Roadmap"_s},
                                                     {u"STATUS"_s, u"Not started"_s},
                                                     {u"PEOPLE"_s, u"Ann, Bob"_s},
                                                     {u"SUMMARY"_s, u"Area: Docs \u00b7 loose \u00b7 Priority: High"_s}}),
                                        false);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->reference, u"Roadmap"_s);
    EXPECT_EQ(card->title, u"p1"_s);
    EXPECT_EQ(card->tone, ItemDetail::Tone::open);
    EXPECT_EQ(card->facts, (QList<ItemDetailFact>{{u"Area"_s, u"Docs"_s}, {u"Priority"_s, u"High"_s}}));
    EXPECT_EQ(card->glance, (QStringList{u"Area: Docs"_s, u"loose"_s}));
    EXPECT_EQ(card->assignees.size(), 2);
    // A row without an ID gives no card, even with a title.
    EXPECT_EQ(NotionItems::page(SavedFields({{u"TITLE"_s, u"x"_s}}), false), std::nullopt);

    // The title is the first line of the body that has text, here the third line. With no page
    // title in the row, the reference reads "Page".
    const auto comment = NotionItems::comment(SavedFields({{u"COMMENT_ID"_s, u"c1"_s}, {u"BODY"_s, u"\n\nFirst\nsecond"_s}}));
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->title, u"First"_s);
    EXPECT_EQ(comment->reference, u"Page"_s);
    EXPECT_TRUE(comment->bodyHTML.has_value());
    // Without a body the title is built from the comment's ID, and the HTML is absent rather than
    // empty.
    const auto bare = NotionItems::comment(SavedFields({{u"COMMENT_ID"_s, u"c2"_s}}));
    EXPECT_EQ(bare->title, u"Comment c2"_s);
    EXPECT_EQ(bare->bodyHTML, std::nullopt);
}

TEST(NotionItemsTest, TonesAndBlocksAsHTML)
{
    // Two of these hold competing words: "Stuck on review" must be failed although "In review"
    // means progress, and "Not started" must be open. An unknown or missing status is neutral.
    const std::pair<std::optional<QString>, ItemDetail::Tone> tones[] = {
        {u"Not started"_s, ItemDetail::Tone::open},     {u"Completed"_s, ItemDetail::Tone::success},
        {u"Stuck on review"_s, ItemDetail::Tone::failed}, {u"In review"_s, ItemDetail::Tone::progress},
        {u"Waiting"_s, ItemDetail::Tone::neutral},       {std::nullopt, ItemDetail::Tone::neutral}};
    for (const auto &[status, tone] : tones)
        EXPECT_EQ(NotionItems::tone(status), tone) << status.value_or(u"-"_s).toStdString();

    // Neighbouring items share a list as long as the tag stays the same: a bullet and a to-do go
    // into one ul, and the numbered item closes it and opens an ol. A to-do without a checked
    // value gets the empty box. A divider leaves no trace, and heading_3 becomes h4. Text is
    // escaped in code blocks too, so a literal "&lt;" turns into "&amp;lt;".
    EXPECT_EQ(NotionItems::html({notionBlockOf(u"bulleted_list_item"_s, u"a"_s),
                                 notionBlockOf(u"to_do"_s, u"b"_s),
                                 notionBlockOf(u"numbered_list_item"_s, u"c"_s),
                                 notionBlockOf(u"paragraph"_s, u"x < y & \"z\""_s),
                                 notionBlockOf(u"heading_3"_s, u"H"_s),
                                 notionBlockOf(u"to_do"_s, u"done"_s, true),
                                 notionBlockOf(u"divider"_s, QString()),
                                 notionBlockOf(u"code"_s, u"&lt;"_s)}),
              u"<ul>\n<li>a</li>\n<li>\u2610 b</li>\n</ul>\n<ol>\n<li>c</li>\n</ol>\n"
              u"<p>x &lt; y &amp; &quot;z&quot;</p>\n<h4>H</h4>\n<ul>\n<li>\u2611 done</li>\n</ul>\n<pre>&amp;lt;</pre>"_s);
    // Blocks that yield no HTML give no value at all, so a caller can tell that there is no body
    // to show.
    EXPECT_EQ(NotionItems::html({notionBlockOf(u"paragraph"_s, QString()), notionBlockOf(u"image"_s, QString())}),
              std::nullopt);

    const NotionBlock todo = notionBlock(R"({"type":"to_do","to_do":{"rich_text":[{"plain_text":"a"},{"plain_text":"b"}],"checked":true}})");
    EXPECT_EQ(todo.text, u"ab"_s);
    EXPECT_EQ(todo.checked, true);
    // Fields of the wrong type are read as absent: a string in place of the text list gives empty
    // text, and 1 is not taken for true. A missing type, below, is an error.
    const NotionBlock odd = notionBlock(R"({"type":"quote","quote":{"rich_text":"not a list","checked":1}})");
    EXPECT_EQ(odd.type, u"quote"_s);
    EXPECT_EQ(odd.text, QString());
    EXPECT_EQ(odd.checked, std::nullopt);
    EXPECT_THROW(notionBlock(R"({"paragraph":{}})"), JSONDecodingError);
}

TEST_F(NotionServiceTest, APageDetailReadsItsBlocksOnceAndItsCommentsWithoutClaimingNoneOnFailure)
{
    std::mutex lock;
    int commentStatus = 200;
    fixture.routes().Get("/v1/pages/" + notionPageID, [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"id":"p","url":"https://www.notion.so/p","created_time":"2026-12-01T10:00:00.000Z",
            "properties":{"Name":{"type":"title","title":[{"plain_text":"Launch"}]},
              "ID":{"type":"unique_id","unique_id":{"prefix":"TASK","number":7}},
              "Status":{"type":"status","status":{"name":"In progress"}},
              "Owner":{"type":"people","people":[{"object":"user","id":"u1","name":"Ann"}]},
              "Area":{"type":"select","select":{"name":"Docs"}},
              "Empty":{"type":"rich_text","rich_text":[]}}})",
                        "application/json");
    });
    // Claims that more blocks follow, so the request count below can show that the provider stops
    // after the first answer.
    fixture.routes().Get("/v1/blocks/" + notionPageID + "/children", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"results":[{"type":"paragraph","paragraph":{"rich_text":[{"plain_text":"Body"}]}}],
            "has_more":true,"next_cursor":"more"})",
                        "application/json");
    });
    // Answers with comments or with a 403, depending on commentStatus, which the test changes
    // halfway through.
    fixture.routes().Get("/v1/comments", [&](const httplib::Request &req, httplib::Response &res) {
        const std::lock_guard guard(lock);
        res.status = commentStatus;
        if (commentStatus != 200) {
            res.set_content(R"({"object":"error","status":403,"code":"restricted_resource","message":"no"})",
                            "application/json");
            return;
        }
        // has_more without a cursor ends the list, complete.
        res.set_content(R"({"results":[{"id":"c1","rich_text":[{"plain_text":"a"}],"display_name":{"resolved_name":"Ann"}},
            {"id":"c2","rich_text":[{"plain_text":"b"}]}],"has_more":true,"next_cursor":null})",
                        "application/json");
        EXPECT_EQ(req.get_param_value("block_id"), notionPageID);
    });
    fixture.start();
    saveConnector();
    const auto notion = provider();
    // A comment row names its page in PAGE_ID; COMMENT_ID picks out the comment that raised the
    // alert, so c2 is the highlighted one.
    const SavedFieldValues row{{u"PAGE_ID"_s, QString::fromStdString(notionPageID)}, {u"COMMENT_ID"_s, u"c2"_s}};
    const ItemDetail item = notion->detail(row, u"notion.comments"_s, std::nullopt);
    EXPECT_EQ(item.reference, u"TASK-7"_s);
    EXPECT_EQ(item.title, u"Launch"_s);
    EXPECT_EQ(item.state, u"In progress"_s);
    EXPECT_EQ(item.tone, ItemDetail::Tone::progress);
    EXPECT_EQ(item.bodyHTML, u"<p>Body</p>"_s);
    // Facts come sorted by name. The status is shown as the state and the title as the title, so
    // neither is repeated here, and the empty text property is dropped.
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Area"_s, u"Docs"_s}, {u"ID"_s, u"TASK-7"_s}, {u"Owner"_s, u"Ann"_s}}));
    ASSERT_EQ(item.comments.size(), 2);
    EXPECT_FALSE(item.comments[0].isHighlighted);
    EXPECT_TRUE(item.comments[1].isHighlighted);
    EXPECT_EQ(item.commentCount, 2);
    EXPECT_TRUE(item.glance.isEmpty());
    ASSERT_EQ(item.assignees.size(), 1);
    EXPECT_EQ(item.assignees[0].name, u"Ann"_s);
    // Page, one block request (more blocks are not read), one comment request.
    EXPECT_EQ(fixture.server().requests().size(), 3u);
    expectHeaders();

    {
        const std::lock_guard guard(lock);
        commentStatus = 403;
    }
    // When the comments cannot be read the page is still shown. The count stays unset rather than
    // 0, which would claim that there are none, and a last fact says why.
    const ItemDetail unread = notion->detail(row, u"notion.comments"_s, std::nullopt);
    EXPECT_TRUE(unread.comments.isEmpty());
    EXPECT_EQ(unread.commentCount, std::nullopt);
    EXPECT_EQ(unread.facts.last(), (ItemDetailFact{u"Comments"_s, u"Notion's comments on this page could not be read."_s}));

    // The ID becomes part of the request path, so "../x" is refused before a request goes out. A
    // comment row with nothing but ID is refused too. The unchanged count proves that the server
    // was not asked.
    const auto count = fixture.server().requests().size();
    EXPECT_EQ(notionMessage([&] { notion->detail({{u"ID"_s, u"../x"_s}}, u"notion.rows"_s, std::nullopt); }),
              u"This alert's row does not say which Notion page it is."_s);
    EXPECT_EQ(notionMessage([&] { notion->detail({{u"ID"_s, u"p1"_s}}, u"notion.comments"_s, std::nullopt); }),
              u"This alert's row does not say which Notion page it is."_s);
    EXPECT_EQ(fixture.server().requests().size(), count);
}

TEST_F(NotionServiceTest, PickersSearchWithTheTypedTextInsideAKeySortedBody)
{
    std::mutex lock;
    std::vector<std::string> bodies;
    // Answers by order of arrival: the first two requests belong to the list of sources, which
    // spans two answers, and the third to the search for pages. The calls below must keep that
    // order.
    fixture.routes().Post("/v1/search", [&](const httplib::Request &req, httplib::Response &res) {
        size_t n;
        {
            const std::lock_guard guard(lock);
            bodies.push_back(req.body);
            n = bodies.size();
        }
        if (n == 1)
            res.set_content(R"({"results":[{"object":"data_source","id":"s1","title":[{"plain_text":" "}]},
                {"object":"page","id":"x"}],"has_more":true,"next_cursor":"c2"})",
                            "application/json");
        else if (n == 2)
            res.set_content(R"({"results":[{"object":"data_source","id":"s2","title":[{"plain_text":"Roadmap"}]}],"has_more":false})",
                            "application/json");
        else
            res.set_content(R"({"results":[{"object":"page","id":"p1","properties":{
                "A":{"type":"rich_text","rich_text":[]},"Name":{"type":"title","title":[{"plain_text":"Plan"}]}}}]})",
                            "application/json");
    });
    // Two of the three properties hold people. Tag is a select and must not be offered.
    fixture.routes().Get("/v1/data_sources/" + notionSource.toStdString(), [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"id":"s","properties":{"Zed":{"id":"z","name":"Zed","type":"people"},
            "Owner":{"id":"o","name":"Owner","type":"people"},"Tag":{"id":"t","name":"Tag","type":"select"}}})",
                        "application/json");
    });
    fixture.start();
    saveConnector();
    const auto notion = provider();
    // The page mixed into the first answer is left out, and a blank title is offered as
    // "Untitled".
    EXPECT_EQ(notion->choices(ChoiceList(u"sources"_s, {}, {}), std::nullopt),
              (QList<Choice>{{u"s1"_s, u"Untitled"_s, std::nullopt}, {u"s2"_s, u"Roadmap"_s, std::nullopt}}));
    // The typed text holds quotes and braces that would end the string and add keys if it were
    // pasted into the body as it stands. The third body below shows it escaped inside "query".
    EXPECT_EQ(notion->choices(ChoiceList(u"pages"_s, u"a\"}, {\"x"_s, {}), std::nullopt),
              (QList<Choice>{{u"p1"_s, u"Plan"_s, std::nullopt}}));
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], R"({"filter":{"property":"object","value":"data_source"},"page_size":100,)"
                         R"("sort":{"direction":"descending","timestamp":"last_edited_time"}})");
    EXPECT_NE(bodies[1].find(R"("start_cursor":"c2")"), std::string::npos);
    EXPECT_EQ(bodies[2], R"({"filter":{"property":"object","value":"page"},"query":"a\"}, {\"x",)"
                         R"("sort":{"direction":"descending","timestamp":"last_edited_time"}})");
    // Names seen in a picker go into the same cache that a run fills.
    EXPECT_EQ(names.name(u"s2"_s, {u"notion.source"_s}, u"work"_s), u"Roadmap"_s);

    // A choice carries the property's id as its value and the name as its label; the list is
    // sorted by name, so Owner precedes Zed.
    EXPECT_EQ(notion->choices(ChoiceList(u"people"_s, {}, {{u"source"_s, notionSource}}), std::nullopt),
              (QList<Choice>{{u"o"_s, u"Owner"_s, std::nullopt}, {u"z"_s, u"Zed"_s, std::nullopt}}));
    // A malformed source gives an empty list and an unknown list name an error, both without a
    // request. List names are case sensitive: "Pages" is not "pages".
    const auto count = fixture.server().requests().size();
    EXPECT_TRUE(notion->choices(ChoiceList(u"people"_s, {}, {{u"source"_s, u"../x"_s}}), std::nullopt).isEmpty());
    EXPECT_EQ(notionMessage([&] { notion->choices(ChoiceList(u"Pages"_s, {}, {}), std::nullopt); }),
              u"Notion has no list named Pages."_s);
    EXPECT_EQ(fixture.server().requests().size(), count);
    expectHeaders();
}

TEST(NotionFormsTest, FormsWriteAndReadTheirQueries)
{
    // A form without a source or page writes an empty query rather than a broken one.
    EXPECT_EQ(NotionRowsForm().query(), QString());
    EXPECT_EQ(NotionEditedForm().query(), QString());
    EXPECT_EQ(NotionCommentsForm().query(), QString());

    NotionEditedForm edited;
    edited.source = notionSource;
    edited.within = u"7d"_s;
    edited.othersOnly = true;
    edited.filter = u"{\"property\":\"Done\",\"checkbox\":{\"equals\":false}}"_s;
    EXPECT_EQ(edited.query(), u"source:"_s + notionSource + u" within:7d by:others\n"_s + edited.filter);
    // Reading back what a form wrote must give an equal form, or opening and saving a monitor
    // would change its query.
    EXPECT_EQ(NotionEditedForm::fromQuery(edited.query()), edited);
    // The form is more lenient than NotionQuery::checked: it opens on "x", which is no valid ID,
    // and fills in the default of 24h.
    EXPECT_EQ(NotionEditedForm::fromQuery(u"source:x"_s)->within, u"24h"_s);
    EXPECT_EQ(NotionEditedForm::fromQuery(u"within:7D"_s)->within, u"7d"_s);
    // Values that say nothing are not written: 24h is the default, a person of blanks is none, and
    // spaces inside the source are removed, so "ab cd" becomes abcd.
    edited.within = u"24h"_s;
    edited.othersOnly = false;
    edited.filter.clear();
    edited.source = u"ab cd"_s;
    edited.person = u"   "_s;
    EXPECT_EQ(edited.query(), u"source:abcd"_s);
    EXPECT_EQ(NotionEditedForm::label(u"1h"_s), u"1 hour"_s);
    EXPECT_EQ(NotionEditedForm::label(u"7d"_s), u"7 days"_s);

    // The first line holds the keys and the rest is the filter with its own line break kept, which
    // is why one break is counted. A missing source does not keep the form from opening.
    const QString threeLines = u"person:Owner\n{\"and\":[\n{\"property\":\"A\",\"checkbox\":{\"equals\":true}}]}"_s;
    const auto rows = NotionRowsForm::fromQuery(threeLines);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->source, QString());
    EXPECT_EQ(rows->person, u"Owner"_s);
    EXPECT_EQ(rows->filter.count(u'\n'), 1);
    EXPECT_EQ(rows->query(), threeLines);

    // The blank entry in the page list is skipped when the query is written.
    NotionCommentsForm comments{{u"a"_s, u"  "_s, u"b"_s}, true};
    EXPECT_EQ(comments.query(), u"page:a page:b by:others"_s);
    EXPECT_TRUE(NotionCommentsForm::fromQuery(u"page:a\n   "_s));
    // A query the form cannot express gives no form: text after the comment keys, a period of 2h,
    // the unknown key colour, and a slash in the source.
    for (const auto &[kind, text] : {std::pair{u"comments"_s, u"page:a\nmore"_s}, std::pair{u"edited"_s, u"within:2h"_s},
                                     std::pair{u"rows"_s, u"colour:red"_s}, std::pair{u"rows"_s, u"source:a/b"_s}}) {
        const bool opens = kind == u"comments"_s   ? NotionCommentsForm::fromQuery(text).has_value()
                           : kind == u"edited"_s ? NotionEditedForm::fromQuery(text).has_value()
                                                 : NotionRowsForm::fromQuery(text).has_value();
        EXPECT_FALSE(opens) << text.toStdString();
    }
}
