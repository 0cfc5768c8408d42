// The Airtable connector: cells as text, the version of a record's editable
// cells, the query and its formula, and the checks against Airtable's API
// host on loopback through real libcurl (paging, the formula on the wire,
// the failure mapping, the sign-in test).

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/Airtable/AirtableItems.h"
#include "Services/Airtable/AirtableProvider.h"
#include "Services/Airtable/AirtableQueryForms.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

// The tests save this token through saveConnector, expect it in the Authorization header and echo
// it inside a 422 reply, where the error text must show it redacted.
const QString airtableToken = u"patTESTTOKEN.0123456789abcdef"_s;
// The test routes spell this ID out in their paths, so a change here must be made there too, or
// the requests find no route.
const QString airtableBase = u"appAAAAAAAAAAAAAA"_s;

// A fixed clock handed to the provider and to filter(). The cutoffs expected below follow from it:
// one hour back is 11:00 on the same day, and 24 hours back is noon on 16 December.
QDateTime airtableNow() { return QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()); }

// Runs the action and returns the message of the QuenlarkError it throws. An action that throws
// nothing gives "(no error)", so a missing failure shows up as a text mismatch instead of passing.
// Exceptions of unrelated types are not caught and fail the test.
QString airtableMessage(const std::function<void()> &action)
{
    try {
        action();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// Wraps a body in a plain 200 reply, so decoding can be tested without a server.
HTTPReply airtableReply(const QByteArray &body)
{
    HTTPReply reply;
    reply.status = 200;
    reply.body = body;
    return reply;
}

// The order and types of these fields matter to the tests. Cost is at index 1 and gets renamed,
// Notes is last and gets removed, Total is computed by a formula, and fldA (Name) is the primary
// field.
const char *airtableSchemaJSON =
    R"({"tables":[{"id":"tblT","name":"Tasks","primaryFieldId":"fldA","fields":[)"
    R"({"id":"fldA","name":"Name","type":"singleLineText"},{"id":"fldB","name":"Cost","type":"currency"},)"
    R"({"id":"fldC","name":"Total","type":"formula"},{"id":"fldD","name":"Owner","type":"singleCollaborator"},)"
    R"({"id":"fldE","name":"Notes","type":"multilineText"}],"views":[{"id":"viwV","name":"Open","type":"grid"}]}]})";

} // namespace

TEST(AirtableCellsTest, CellsAsTextAndTheVersion)
{
    // One cell for each JSON shape: number, boolean, mixed list, person, attachments, button,
    // null, and an object with no usable text.
    const auto record = AirtableAPI::decode<AirtableRecord>(airtableReply(
        R"({"id":"rec1","fields":{"Name":"Lamp","Cost":3.50,"Total":7,"Done":true,"Tags":["a","",{"name":"b"}],)"
        R"("Owner":{"id":"usr1","email":"ada@acme.test","name":"Ada"},"Files":[{"id":"att1","filename":"a.pdf"},{"filename":"b.png"}],)"
        R"("Go":{"label":"Open","url":"https://x.test"},"Empty":null,"Odd":{"n":1}}})"));
    // The number keeps its written digits, so 3.50 does not become 3.5. An object is shown by its
    // name, filename or label, and empty list entries are dropped, so ["a","",{"name":"b"}] reads
    // "a, b". A null, an object without such a key and a field the record lacks all read as empty
    // text.
    const QList<std::pair<QString, QString>> cells = {
        {u"Cost"_s, u"3.50"_s}, {u"Done"_s, u"Yes"_s},           {u"Tags"_s, u"a, b"_s},  {u"Owner"_s, u"Ada"_s},
        {u"Files"_s, u"a.pdf, b.png"_s}, {u"Go"_s, u"Open"_s},   {u"Empty"_s, u""_s},     {u"Odd"_s, u""_s},
        {u"Missing"_s, u""_s}};
    for (const auto &[name, text] : cells)
        EXPECT_EQ(record.cell(name), text) << name.toStdString();
    // A record without a creation time still decodes, unlike one without an ID, which the last
    // check of this test expects to throw.
    EXPECT_EQ(record.createdTime, std::nullopt);

    const auto schema = AirtableAPI::decode<AirtableSchema>(airtableReply(airtableSchemaJSON));
    const AirtableTable table = *schema.table(u"Tasks"_s);
    // Name, Cost, Owner and Notes enter the hash by field id; the formula does not.
    const auto plain = AirtableAPI::decode<AirtableRecord>(airtableReply(R"({"id":"r","fields":{"Name":"Lamp","Cost":3.50,"Total":7}})"));
    // The version has 16 characters even though this record has no Owner or Notes cell.
    EXPECT_EQ(AirtableRows::version(plain, table).size(), 16);
    AirtableTable noNotes = table;
    noNotes.fields.removeLast();
    // The literal pins the exact hash. A change to what goes into it, or in which order, shows up
    // here even when two records still compare as before.
    EXPECT_EQ(AirtableRows::version(plain, noNotes), u"919efd6359917da9"_s);
    // Only the formula result moves, from 7 to 8. Nobody edited the record, so the version must
    // not change.
    const auto recomputed = AirtableAPI::decode<AirtableRecord>(airtableReply(R"({"id":"r","fields":{"Name":"Lamp","Cost":3.50,"Total":8}})"));
    EXPECT_EQ(AirtableRows::version(recomputed, noNotes), u"919efd6359917da9"_s);
    // A renamed field keeps its id: the version stays.
    AirtableTable renamed = noNotes;
    // Index 1 is Cost with the ID fldB. A record keys its cells by field name, so the value has to
    // be looked up as Price but hashed under fldB.
    renamed.fields[1].name = u"Price"_s;
    const auto renamedRecord = AirtableAPI::decode<AirtableRecord>(airtableReply(R"({"id":"r","fields":{"Name":"Lamp","Price":3.50}})"));
    EXPECT_EQ(AirtableRows::version(renamedRecord, renamed), u"919efd6359917da9"_s);
    // The opposite case: filling Owner, an editable field, does give a new version.
    const auto owned = AirtableAPI::decode<AirtableRecord>(airtableReply(R"({"id":"r","fields":{"Name":"Lamp","Cost":3.50,"Owner":{"name":"Ada"}}})"));
    EXPECT_EQ(AirtableRows::version(owned, noNotes), u"1b86fd571f7c6fdb"_s);

    // The primary cell holds only spaces and Notes spans two lines, which decides what the title
    // and summary columns below contain.
    const auto full = AirtableAPI::decode<AirtableRecord>(airtableReply(
        R"({"id":"r","createdTime":"2026-12-01T10:00:00.000Z","fields":{"Name":"  ","Cost":1,"Owner":{"name":"Ada"},"Notes":"long\ntext"}})"));
    const ResultRow row = AirtableRows::row(full, AirtableQuery::checked(u"airtable.records"_s, u"base:"_s + airtableBase + u" table:Tasks"_s), table);
    // A blank primary cell gives no title at all, not a title made of spaces.
    EXPECT_EQ(row[4], std::nullopt);
    // The summary takes the filled cells other than the primary one. Total is absent from this
    // record, and the multiline Notes cell is left out.
    EXPECT_EQ(row[5], u"Cost: 1 \u00B7 Owner: Ada"_s);
    // The creation time is stored as Unix seconds: 2026-12-01T10:00:00Z is 1796119200.
    EXPECT_EQ(row[6], u"1796119200"_s);
    // The link uses the table's ID, tblT, although the query named the table Tasks.
    EXPECT_EQ(row[8], u"https://airtable.com/appAAAAAAAAAAAAAA/tblT/r"_s);
    EXPECT_THROW(AirtableAPI::decode<AirtableRecord>(airtableReply(R"({"fields":{}})")), HTTPFetchError);
}

TEST(AirtableQueryTest, ReadingCheckingAndTheFormulaSent)
{
    // Each entry is a monitor type, a query and the exact refusal. Values end at a space, so
    // "table:My Tasks" leaves "Tasks" behind as a loose word. within: belongs to airtable.changed
    // alone, which is why airtable.records calls it unknown, and its value is lowercased before it
    // is checked, so 2D is reported as 2d.
    const QList<std::tuple<QString, QString, QString>> refused = {
        {u"airtable.records"_s, u"base:app123 table:Tasks"_s,
         u"base:app123 is not a base ID: it starts with app, as in airtable.com/appXXXXXXXXXXXXXX."_s},
        {u"airtable.records"_s, u"table:Tasks"_s,
         u"Start with the base and the table on the first line, like base:appXXXXXXXXXXXXXX table:tblXXXXXXXXXXXXXX; the formula goes on the lines after."_s},
        {u"airtable.records"_s, u"base:"_s + airtableBase + u" table:My Tasks"_s,
         u"\"Tasks\" is not a filter: write key:value, like base:appXXXXXXXXXXXXXX. Use base:, table: or view:."_s},
        {u"airtable.changed"_s, u"base:"_s + airtableBase + u" table:T within:2D"_s, u"within:2d is not one of 1h, 6h, 24h or 7d."_s},
        {u"airtable.records"_s, u"base:"_s + airtableBase + u" table:T within:1h"_s,
         u"Unknown filter \"within:\". Use base:, table: or view:."_s},
        {u"airtable.other"_s, u""_s, u"airtable.other is not an Airtable monitor type this version runs."_s},
    };
    // The init captures are there because a lambda could not capture a structured binding by name
    // before C++20.
    for (const auto &[kind, text, message] : refused)
        EXPECT_EQ(airtableMessage([&kind = kind, &text = text] { AirtableQuery::checked(kind, text); }), message) << text.toStdString();
    // Keys match in any letter case and the within: value is lowercased, but the table value keeps
    // its case, since Airtable IDs are case-sensitive.
    const AirtableQuery keys = AirtableQuery::checked(u"airtable.changed"_s, u"BASE:appAAAAAAAAAAAAAA Table:tblBBBBBBBBBBBBBB within:7D"_s);
    EXPECT_EQ(keys.table, u"tblBBBBBBBBBBBBBB"_s);
    EXPECT_EQ(keys.within, u"7d"_s);
    const QString head = u"base:"_s + airtableBase + u" table:Tasks"_s;
    // Without within: the window is 24 hours, so the cutoff lies exactly one day before the fixed
    // clock.
    EXPECT_EQ(AirtableQuery::checked(u"airtable.changed"_s, head).filter(airtableNow()),
              u"IS_AFTER(LAST_MODIFIED_TIME(), '2026-12-16T12:00:00.000Z')"_s);
    // The lines after the first are the user's formula. It is trimmed and joined to the time
    // condition with AND, so a record has to meet both.
    EXPECT_EQ(AirtableQuery::checked(u"airtable.changed"_s, head + u" within:1h\n {A} = 1\n"_s).filter(airtableNow()),
              u"AND(IS_AFTER(LAST_MODIFIED_TIME(), '2026-12-17T11:00:00.000Z'), {A} = 1)"_s);
    // Blank lines after the first do not count as a formula, and this monitor type adds no time
    // condition, so the filter is empty.
    EXPECT_EQ(AirtableQuery::checked(u"airtable.records"_s, head + u"\n\n  \n"_s).filter(airtableNow()), QString());
}

namespace {

// Runs the provider against a local server that answers for the API host. The order of the members
// matters: the store's path is built from the temporary folder, so home must be declared before
// store. A test adds its routes, then calls start(), then saves the connector.
class AirtableServiceTest : public ::testing::Test {
protected:
    AirtableServiceTest() : fixture(u"api.airtable.com"_s) {}
    std::shared_ptr<AirtableProvider> provider()
    {
        // Each call builds a new provider over the same store, name cache and clock. What one
        // provider saves is therefore seen by the next, as when saveConnector() is followed by a
        // run.
        return std::make_shared<AirtableProvider>(store, fixture.fetcher(), &names, [] { return airtableNow(); });
    }
    // Saves a connector named work. This sends no request, which the detail test relies on when it
    // counts exactly two.
    void saveConnector() { provider()->add({{u"name"_s, u"work"_s}, {u"token"_s, airtableToken}}); }
    // Leaves the connection unset, in which case the one saved connector is used.
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    QTemporaryDir home;
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    NameCache names;
    WebTest::HostedServiceFixture fixture;
};

} // namespace

TEST_F(AirtableServiceTest, TheFormulaTravelsAsOneValueAndTenPagesAreTheCap)
{
    // The route handlers run on the server's threads, so what they record is guarded by this lock.
    std::mutex lock;
    std::vector<std::string> formulas;
    std::vector<std::string> targets;
    fixture.routes().Get("/v0/meta/bases/appAAAAAAAAAAAAAA/tables", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(airtableSchemaJSON, "application/json");
    });
    // Each page holds one record and always names a next offset, so the paging never ends by
    // itself and the cap alone can stop it. The path has tblT, so the table name in the query must
    // first be resolved through the schema route.
    fixture.routes().Get("/v0/appAAAAAAAAAAAAAA/tblT", [&](const httplib::Request &req, httplib::Response &res) {
        size_t n;
        {
            const std::lock_guard guard(lock);
            // The parameter arrives decoded, while the target keeps the encoded form. Both are
            // kept, to check the value and its escaping separately.
            formulas.push_back(req.get_param_value("filterByFormula"));
            targets.push_back(req.target);
            n = formulas.size();
        }
        res.set_content(R"({"records":[{"id":"rec)" + std::to_string(n) + R"(","fields":{"Name":"Lamp"}}],"offset":"itr)"
                            + std::to_string(n) + R"("})",
                        "application/json");
    });
    fixture.start();
    saveConnector();
    // The plus sign, ampersand, quotes and line break would each damage the query string if sent
    // raw: a plus would be read as a space, and an ampersand would begin another parameter.
    const QString formula = u"AND({Name} = 'a+b & c''s', \nFIND(\"x\", {Notes}))"_s;
    const QueryAnswer answer = provider()->run(
        monitor(u"airtable.records"_s, u"base:"_s + airtableBase + u" table:Tasks view:Open\n"_s + formula + u"\n"_s), u"t"_s);
    // Ten pages of one record give ten rows, and the offset still pending on the tenth page marks
    // the result as truncated.
    EXPECT_TRUE(answer.result.isTruncated);
    EXPECT_EQ(answer.result.rows.size(), 10);
    ASSERT_EQ(formulas.size(), 10u);
    // Each page must carry the same formula, with its inner line break kept and the line break
    // that ended the query trimmed.
    for (const std::string &sent : formulas)
        EXPECT_EQ(sent, formula.toStdString());
    EXPECT_EQ(targets[0].rfind("/v0/appAAAAAAAAAAAAAA/tblT?pageSize=100&view=Open&filterByFormula=", 0), 0u) << targets[0];
    EXPECT_NE(targets[0].find("%2B"), std::string::npos) << targets[0];
    EXPECT_NE(targets[0].find("%26"), std::string::npos) << targets[0];
    // The second request repeats the offset that the first page returned, itr1.
    EXPECT_NE(targets[1].find("&offset=itr1"), std::string::npos) << targets[1];
    EXPECT_EQ(names.name(u"Tasks"_s, {u"airtable.table"_s}, u"work"_s), u"Tasks"_s);
    EXPECT_EQ(names.name(u"Open"_s, {u"airtable.view"_s}, u"work"_s), u"Open"_s);
    // Covers the schema request as well as the ten pages.
    for (const auto &request : fixture.server().requests())
        EXPECT_EQ(request.header("Authorization"), "Bearer " + airtableToken.toStdString());
}

TEST_F(AirtableServiceTest, FailuresAndTheSignInTest)
{
    // Guards the status, body and headers, which the test thread changes between calls while
    // server threads read them.
    std::mutex lock;
    int status = 200;
    std::string body;
    httplib::Headers headers;
    // One handler serves both the schema and the list of bases, so set() decides how the next call
    // to either is answered.
    const auto reply = [&](const httplib::Request &, httplib::Response &res) {
        const std::lock_guard guard(lock);
        res.status = status;
        for (const auto &[name, value] : headers)
            res.set_header(name, value);
        res.set_content(body, "application/json");
    };
    fixture.routes().Get("/v0/meta/bases/appAAAAAAAAAAAAAA/tables", reply);
    fixture.routes().Get("/v0/meta/bases", reply);
    // The identity call always succeeds here, so a sign-in test gets past it and its outcome
    // depends on the list of bases.
    fixture.routes().Get("/v0/meta/whoami", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"id":"usrX"})", "application/json");
    });
    fixture.start();
    saveConnector();
    // Headers default to none, so the rate-limit header of one case does not carry over into the
    // next.
    const auto set = [&](int s, std::string b, httplib::Headers h = {}) {
        const std::lock_guard guard(lock);
        status = s;
        body = std::move(b);
        headers = std::move(h);
    };
    const WatchDefinition records = monitor(u"airtable.records"_s, u"base:"_s + airtableBase + u" table:Tasks"_s);
    // A run asks for the schema first, so each failure here comes from that request. The error
    // text is taken from error.message, or from error itself when it is a string, with a general
    // sentence when the body is not JSON. Both rate-limit cases name no waiting time and get 30
    // seconds. A 403 counts as a rate limit when the remaining quota is 0. The last field is the
    // expected isThrottle().
    const QList<std::tuple<int, std::string, httplib::Headers, QString, bool>> cases = {
        {422, R"({"error":{"type":"INVALID_FILTER_BY_FORMULA","message":"Bad formula for )" + airtableToken.toStdString() + R"("}})", {},
         u"Airtable refused the request: Bad formula for <redacted>"_s, false},
        {422, R"({"error":"NOT_FOUND"})", {}, u"Airtable refused the request: NOT_FOUND"_s, false},
        {400, "<html>", {}, u"Airtable refused the request: the request is not valid."_s, false},
        {429, "{}", {}, u"Rate limited; retry after 30 seconds. The next check will try again."_s, true},
        {401, "{}", {}, u"The token was refused. Check it has not been deleted or regenerated at airtable.com/create/tokens."_s, false},
        {403, "{}", {{"x-ratelimit-remaining", "0"}}, u"Rate limited; retry after 30 seconds. The next check will try again."_s, true},
        {404, "{}", {}, u"Base appAAAAAAAAAAAAAA no longer exists in Airtable, or the token was not given it."_s, false},
        {500, "{}", {}, u"The server answered HTTP 500."_s, false},
        {200, R"({"tables":[{"id":"tblT","name":"Other","fields":[]}]})", {},
         u"Table Tasks no longer exists in Airtable, or the token was not given it."_s, false},
        {200, R"({"tables":)", {}, u"The answer could not be read: Airtable's answer is not JSON."_s, false},
    };
    for (const auto &[s, b, h, message, throttle] : cases) {
        set(s, b, h);
        try {
            provider()->run(records, u"t"_s);
            // ADD_FAILURE records the miss without leaving the test, so the remaining cases still
            // run.
            ADD_FAILURE() << s;
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), message) << s;
            EXPECT_EQ(error.isThrottle(), throttle) << s;
        }
    }
    set(403, "{}");
    // The identity call answers 200, so the 403 comes from listing the bases and is turned into
    // advice about the scope.
    EXPECT_EQ(airtableMessage([&] { provider()->test({{u"token"_s, airtableToken}}); }),
              u"The token cannot list its bases: add the scope schema.bases:read at airtable.com/create/tokens."_s);
    set(200, R"({"bases":[{"id":"app1","name":"A"},{"id":"app2","name":"B"},{"id":"app3","name":"C"},{"id":"app4","name":"D"}]})");
    // A token with a trailing line break is still accepted. The user is shown by ID, which is all
    // the identity reply holds, and of the four bases three are named before the ellipsis.
    EXPECT_EQ(provider()->test({{u"token"_s, airtableToken + u"\n"_s}}).summary,
              (QStringList{u"User usrX"_s, u"Reaches 4 bases: A, B, C\u2026"_s}));
    const size_t before = fixture.server().requests().size();
    // The key prefix is enough to refuse this token. The request count below shows that it is
    // turned down before anything is sent.
    EXPECT_EQ(airtableMessage([&] { provider()->test({{u"token"_s, u"keyABC"_s}}); }),
              u"That is a legacy API key, which Airtable no longer accepts. Create a personal access token at airtable.com/create/tokens."_s);
    EXPECT_EQ(fixture.server().requests().size(), before);
    // A monitor that names a connector gets that one or an error listing those available, and does
    // not fall back to work.
    WatchDefinition named = records;
    named.connection = u"home"_s;
    EXPECT_EQ(airtableMessage([&] { provider()->run(named, u"t"_s); }),
              u"No Airtable connector named \"home\". Available: work."_s);
}

TEST(AirtableItemsTest, CardsFromSavedRows)
{
    // The summary is split at the middle dots and then at the first colon of each part, so "Note:
    // a: b" becomes the fact Note with the value "a: b". The flag true gives the Edited state.
    const auto card = AirtableItems::record(
        SavedFields({{u"ID"_s, u"rec1"_s}, {u"SUMMARY"_s, u"Cost: 3.50 \u00b7 Note: a: b \u00b7 Owner: Ann"_s}}), true);
    ASSERT_TRUE(card);
    // The row has neither table nor title, so the reference falls back to "Record" and the title
    // to the record's ID.
    EXPECT_EQ(card->reference, u"Record"_s);
    EXPECT_EQ(card->title, u"rec1"_s);
    EXPECT_EQ(card->state, u"Edited"_s);
    EXPECT_EQ(card->tone, ItemDetail::Tone::progress);
    EXPECT_EQ(card->facts, (QList<ItemDetailFact>{{u"Cost"_s, u"3.50"_s}, {u"Note"_s, u"a: b"_s}, {u"Owner"_s, u"Ann"_s}}));
    // The glance takes two of the three facts.
    EXPECT_EQ(card->glance.size(), 2);
    // Without an ID there is no card, even when a title is present.
    EXPECT_EQ(AirtableItems::record(SavedFields({{u"TITLE"_s, u"x"_s}}), false), std::nullopt);
}

TEST_F(AirtableServiceTest, ARecordDetailResolvesItsTableByIdAndShowsEveryField)
{
    fixture.routes().Get("/v0/meta/bases/appAAAAAAAAAAAAAA/tables", [](const httplib::Request &, httplib::Response &res) {
        // The table was renamed since the alert; its id still finds it.
        std::string schema = airtableSchemaJSON;
        // The length 7 covers the word and its two quotes, so exactly one whole JSON string is
        // replaced.
        schema.replace(schema.find("\"Tasks\""), 7, "\"Jobs\"");
        // The new name contains HTML characters, which the heading in the body must escape.
        schema.replace(schema.find("\"Notes\""), 7, "\"Notes & <more>\"");
        res.set_content(schema, "application/json");
    });
    fixture.routes().Get("/v0/appAAAAAAAAAAAAAA/tblT/recX", [](const httplib::Request &, httplib::Response &res) {
        // The Total cell is only a space, so it must not show up as a fact.
        res.set_content(R"({"id":"recX","createdTime":"2026-12-01T10:00:00.000Z","fields":{"Name":"Lamp","Cost":3.50,
            "Owner":{"id":"usr1","name":"Ann"},"Total":" ","Notes & <more>":"line one\nline two"}})",
                        "application/json");
    });
    fixture.routes().Get("/v0/appAAAAAAAAAAAAAA/tblT/recGone", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content(R"({"error":"NOT_FOUND"})", "application/json");
    });
    fixture.start();
    saveConnector();
    const auto airtable = provider();
    // The saved row still has the old table name next to the ID.
    SavedFieldValues row{{u"BASE"_s, airtableBase}, {u"TABLE_ID"_s, u"tblT"_s}, {u"TABLE"_s, u"Tasks"_s},
                         {u"ID"_s, u"recX"_s}};
    const ItemDetail item = airtable->detail(row, u"airtable.records"_s, std::nullopt);
    // The reference is the table's current name from the schema, not the one saved in the row.
    EXPECT_EQ(item.reference, u"Jobs"_s);
    EXPECT_EQ(item.title, u"Lamp"_s);
    EXPECT_EQ(item.state, std::nullopt);
    EXPECT_EQ(item.tone, ItemDetail::Tone::neutral);
    EXPECT_EQ(item.facts, (QList<ItemDetailFact>{{u"Cost"_s, u"3.50"_s}, {u"Owner"_s, u"Ann"_s}}));
    // The multiline field goes into the body under its own heading instead of the facts. Its text
    // and name are escaped, and the line break becomes a br element.
    EXPECT_EQ(item.bodyHTML, u"<h4>Notes &amp; &lt;more&gt;</h4>\n<p>line one<br>line two</p>"_s);
    EXPECT_EQ(item.url, QUrl(u"https://airtable.com/appAAAAAAAAAAAAAA/tblT/recX"_s));
    EXPECT_TRUE(item.isLive);
    // One request for the schema and one for the record.
    EXPECT_EQ(fixture.server().requests().size(), 2u);

    row[u"ID"_s] = u"recGone"_s;
    // A 404 for the record is reported as a missing record, whereas a 404 for the schema names the
    // base.
    EXPECT_EQ(airtableMessage([&] { airtable->detail(row, u"airtable.changed"_s, std::nullopt); }),
              u"This record no longer exists in Airtable, or the token was not given it."_s);
    const auto count = fixture.server().requests().size();
    // A value that does not look like a base ID is refused from the row alone, so the request
    // count stays the same.
    row[u"BASE"_s] = u"tblT"_s;
    EXPECT_EQ(airtableMessage([&] { airtable->detail(row, u"airtable.records"_s, std::nullopt); }),
              u"This alert's row does not say which Airtable record it is."_s);
    EXPECT_EQ(fixture.server().requests().size(), count);
    EXPECT_FALSE(airtable->hasItems(u"airtable.bases"_s));
}

TEST_F(AirtableServiceTest, PickersListBasesTablesAndViews)
{
    fixture.routes().Get("/v0/meta/bases", [](const httplib::Request &, httplib::Response &res) {
        // The invented permission level shows that levels are turned into readable text without a
        // fixed list: "read_only-ish" becomes "Read only ish". A base without a level gets no
        // detail.
        res.set_content(R"({"bases":[{"id":"appAAAAAAAAAAAAAA","name":"Ops","permissionLevel":"read_only-ish"},
            {"id":"appBBBBBBBBBBBBBB","name":"Old"}]})",
                        "application/json");
    });
    fixture.routes().Get("/v0/meta/bases/appAAAAAAAAAAAAAA/tables", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(airtableSchemaJSON, "application/json");
    });
    fixture.start();
    saveConnector();
    const auto airtable = provider();
    // The text passed as the second argument matches neither base, and both are still listed.
    EXPECT_EQ(airtable->choices(ChoiceList(u"bases"_s, u"ignored"_s, {}), std::nullopt),
              (QList<Choice>{{airtableBase, u"Ops"_s, u"Read only ish"_s}, {u"appBBBBBBBBBBBBBB"_s, u"Old"_s, std::nullopt}}));
    EXPECT_EQ(airtable->choices(ChoiceList(u"tables"_s, {}, {{u"base"_s, airtableBase}}), std::nullopt),
              (QList<Choice>{{u"tblT"_s, u"Tasks"_s, u"5 fields"_s}}));
    EXPECT_EQ(airtable->choices(ChoiceList(u"views"_s, {}, {{u"base"_s, airtableBase}, {u"table"_s, u"Tasks"_s}}), std::nullopt),
              (QList<Choice>{{u"viwV"_s, u"Open"_s, u"Grid"_s}}));
    // An unknown table gives an empty list, not an error.
    EXPECT_TRUE(airtable->choices(ChoiceList(u"views"_s, {}, {{u"base"_s, airtableBase}, {u"table"_s, u"Nope"_s}}), std::nullopt)
                    .isEmpty());
    // Listing the views also fills the name cache, so a view's ID can later be shown as its name.
    EXPECT_EQ(names.name(u"viwV"_s, {u"airtable.view"_s}, u"work"_s), u"Open"_s);
    const auto count = fixture.server().requests().size();
    // A malformed base gives an empty list and an unknown list name gives an error. The count
    // below shows that neither sends a request.
    EXPECT_TRUE(airtable->choices(ChoiceList(u"tables"_s, {}, {{u"base"_s, u"tblT/../x"_s}}), std::nullopt).isEmpty());
    EXPECT_EQ(airtableMessage([&] { airtable->choices(ChoiceList(u"fields"_s, {}, {}), std::nullopt); }),
              u"Airtable has no list named fields."_s);
    EXPECT_EQ(fixture.server().requests().size(), count);
}

TEST(AirtableFormsTest, FormsWriteAndReadTheirQueries)
{
    // A form without a base or table writes nothing, not even its preset window.
    EXPECT_EQ(AirtableRecordsForm().query(), QString());
    EXPECT_EQ(AirtableChangesForm().query(), QString());
    AirtableChangesForm changes;
    changes.base = airtableBase;
    // A space would end the filter's value, so it is removed and "My Tasks" is written as MyTasks.
    // The blank view is left out.
    changes.table = u"My Tasks"_s;
    changes.view = u"  "_s;
    changes.within = u"7d"_s;
    EXPECT_EQ(changes.query(), u"base:"_s + airtableBase + u" table:MyTasks within:7d"_s);
    // 24h is the default and is not written. Reading a query without within: gives 24h back, so
    // nothing is lost.
    changes.within = u"24h"_s;
    EXPECT_EQ(changes.query(), u"base:"_s + airtableBase + u" table:MyTasks"_s);
    EXPECT_EQ(AirtableChangesForm::fromQuery(u"table:T"_s)->within, u"24h"_s);
    EXPECT_EQ(AirtableChangesForm::fromQuery(u"WITHIN:6H"_s)->within, u"6h"_s);
    EXPECT_EQ(AirtableChangesForm::label(u"24h"_s), u"24 hours"_s);

    // The formula has a line break of its own. The first line alone is read as filters, and the
    // rest must come back unchanged.
    const QString twoLines = u"base:"_s + airtableBase + u" table:Tasks view:Open\nAND({Done},\n{Cost} > 3)"_s;
    const auto records = AirtableRecordsForm::fromQuery(twoLines);
    ASSERT_TRUE(records);
    EXPECT_EQ(records->view, u"Open"_s);
    EXPECT_EQ(records->formula, u"AND({Done},\n{Cost} > 3)"_s);
    EXPECT_EQ(records->query(), twoLines);

    // With no filters the query keeps its empty first line. Without it the formula would be read
    // as filters.
    const auto bare = AirtableRecordsForm::fromQuery(u"\n{Done}"_s);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->base, QString());
    EXPECT_EQ(bare->query(), u"\n{Done}"_s);

    // The records form does not take within:, a slash in the base, a repeated key or a word
    // without a key. It then returns nothing, so no part of the text is silently dropped.
    for (const QString &text : {u"within:7d"_s, u"base:app/x"_s, u"table:a table:b"_s, u"loose"_s})
        EXPECT_FALSE(AirtableRecordsForm::fromQuery(text)) << text.toStdString();
}
