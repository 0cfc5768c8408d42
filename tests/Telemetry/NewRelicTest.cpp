// The "newrelic" connector against NerdGraph's US and EU hosts on loopback:
// every failed answer's sentence, the issues query with its cursor paging and
// the opt-in header, NRQL sent only as a variable and made a typed table,
// the form and the saved connector, and the items of issue rows. Only POSTs
// of GraphQL documents reach New Relic, with the key in API-Key.

#include "Services/NewRelic/NewRelicProvider.h"
#include "Services/NewRelic/NewRelicQueryForms.h"
#include "Support/JSONValue.h"
#include "TelemetryFixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using TelemetryTest::problem;

namespace {

// The NRAK- prefix matters: the form refuses a key without it. The graphql() handler below also
// demands exactly this value.
const QString newRelicKey = u"NRAK-TESTKEY0123456789"_s;

// A fixed clock, so the time window written into the issues query can be compared digit by digit.
QDateTime newRelicNow() { return QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()); }

// The GraphQL request a handler received.
struct NewRelicRequest {
    QString query;
    JSONValue variables;
};

// A body that is not a JSON object gives an empty request, whose query matches none of the
// handlers' conditions. The variables are looked up through a pointer because a request may come
// without them.
NewRelicRequest newRelicRequest(const httplib::Request &req)
{
    const auto body = JSONValue::parse(QByteArray::fromStdString(req.body));
    if (!body || !body->isObject())
        return {};
    const JSONValue *variables = body->member(u"variables");
    return {(*body)[u"query"].stringValue(), variables ? *variables : JSONValue()};
}

class NewRelicTest : public ::testing::Test {
protected:
    // Both regions' hosts are set up, so a test picks one by registering its handler there, and a
    // client that goes to the other region finds no answer.
    NewRelicTest() : fixture(QStringList{u"api.newrelic.com"_s, u"api.eu.newrelic.com"_s}) {}

    // Each test starts the fixture before it asks for a client or a provider.
    NewRelicClient client(NewRelicRegion region = NewRelicRegion::us)
    {
        return NewRelicClient(region, AccessToken(newRelicKey), fixture.service.fetcher());
    }
    // The provider works on the fixture's own store, so connectors added after this call are seen
    // by it too. Its clock is the fixed one.
    std::shared_ptr<NewRelicProvider> provider()
    {
        return std::make_shared<NewRelicProvider>(fixture.store, fixture.service.fetcher(), [] { return newRelicNow(); });
    }
    // NerdGraph as documented: the key in API-Key, no Authorization; the
    // issues API only with its opt-in header.
    void graphql(const std::string &host, std::function<std::string(const NewRelicRequest &)> answer)
    {
        // The answer function is copied into the handler, since the handler runs long after
        // graphql() has returned. The variables a test's own lambda refers to must still live as
        // long as the requests.
        fixture.on("POST", host, "/graphql", [answer](const httplib::Request &req, httplib::Response &res) {
            // A wrong or missing key, or an Authorization header beside it, gets a 401, so every
            // test that goes through graphql() also checks how the key is sent.
            if (req.get_header_value("API-Key") != newRelicKey.toStdString() || req.has_header("Authorization")) {
                res.status = 401;
                res.set_content("Unauthorized", "text/plain");
                return;
            }
            const NewRelicRequest request = newRelicRequest(req);
            // The missing opt-in is refused as a GraphQL error in a body with status 200, so a
            // client that looked at the status alone would take it for an answer.
            if (request.query.contains(u"aiIssues"_s)
                && req.get_header_value("nerd-graph-unsafe-experimental-opt-in") != "AiIssues") {
                res.set_content(R"({"errors":[{"message":"aiIssues needs the AiIssues opt-in",)"
                                R"("extensions":{"errorClass":"BAD_USER_INPUT"}}]})",
                                "application/json");
                return;
            }
            res.set_content(answer(request), "application/json");
        });
    }

    TelemetryTest::Fixture fixture;
};

// The extra fields are pasted in after the state, so they must begin with a comma. Nothing is
// escaped: id and priority have to be plain text.
std::string newRelicIssue(const std::string &id, const std::string &priority, const std::string &more = {})
{
    return R"({"issueId":")" + id + R"(","priority":")" + priority + R"(","state":"ACTIVATED")" + more + "}";
}

// Both arguments are raw JSON. The issues are objects joined by commas, without the brackets, and
// an empty string makes an empty list; a cursor that is text must bring its own quotes.
std::string newRelicIssuesAnswer(const std::string &issues, const std::string &cursor = "null")
{
    return R"({"data":{"actor":{"account":{"aiIssues":{"issues":{"issues":[)" + issues + R"(],"nextCursor":)" + cursor
           + "}}}}}}";
}

TEST_F(NewRelicTest, EveryFailedAnswerHasItsSentence)
{
    struct Case {
        int status;
        std::string body;
        httplib::Headers headers;
        QString message;
        bool throttle = false;
    };
    // The first row's reply repeats the key inside its message, and the expected sentence has
    // <redacted> there.
    const std::string key = newRelicKey.toStdString();
    const QString keyRefused = NewRelicError::keyRefused().message();
    // A GraphQL error under status 200 is sorted by its errorClass or code, in either case of
    // letters. An errorClass that is present wins: SERVER_ERROR beside code FORBIDDEN stays a
    // plain refusal. Status 429 wins over an UNAUTHENTICATED class in the body. A 403 reads as a
    // refused key unless its body holds a usable error, whose message is then quoted.
    const std::vector<Case> cases{
        {200, R"({"errors":[{"message":"Account )" + key + R"( is forbidden","extensions":{"errorClass":"FORBIDDEN"}}]})", {},
         HTTPFetchError::forbidden(u"Account <redacted> is forbidden"_s).message()},
        {200, R"({"errors":[{"message":"who","extensions":{"code":"unauthenticated"}}]})", {}, keyRefused},
        {200, R"({"errors":[{"message":"slow down","extensions":{"errorClass":"TOO_MANY_REQUESTS"}}]})",
         {{"Retry-After", "7"}}, HTTPFetchError::rateLimited(u"7"_s).message(), true},
        {200, R"({"errors":[{"message":"NRQL Syntax Error"}]})", {}, u"New Relic refused the query: NRQL Syntax Error"_s},
        {200, R"({"errors":[{}]})", {}, u"New Relic refused the query."_s},
        {200, R"({"errors":[{"extensions":{"errorClass":"SERVER_ERROR","code":"FORBIDDEN"}}]})", {},
         u"New Relic refused the query."_s},
        {401, "<html>nope</html>", {}, keyRefused},
        {403, "not json", {}, keyRefused},
        {403, R"({"errors":[{"message":"no","extensions":{"code":"FORBIDDEN"}}]})", {}, HTTPFetchError::forbidden(u"no"_s).message()},
        {429, R"({"errors":[{"message":"x","extensions":{"errorClass":"UNAUTHENTICATED"}}]})", {},
         HTTPFetchError::rateLimited().message(), true},
        {429, "", {{"Retry-After", "30"}}, HTTPFetchError::rateLimited(u"30"_s).message(), true},
        {500, "oops", {}, HTTPFetchError::status(500).message()},
        {200, "{not json", {}, HTTPFetchError::unreadable(u"New Relic's answer is not JSON"_s).message()},
        {200, R"({"data":{}})", {}, HTTPFetchError::unreadable(u"New Relic's answer has no data.actor"_s).message()},
    };
    // Rows are served in order, one for each request, so query() must send exactly one request per
    // call for the index here to keep step with the loop below.
    size_t next = 0;
    fixture.on("POST", "api.newrelic.com", "/graphql", [&](const httplib::Request &, httplib::Response &res) {
        const Case &c = cases[next++];
        res.status = c.status;
        for (const auto &[name, value] : c.headers)
            res.set_header(name.c_str(), value);
        res.set_content(c.body, "application/json");
    });
    fixture.start();
    const NewRelicClient nr = client();
    // The smallest record that can be asked for: it needs only actor, of whatever shape. The last
    // row, whose data is empty, fails on exactly that field and so names data.actor.
    struct Identity : Wire::Record<Identity> {
        JSONValue actor;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"actor", &Identity::actor)); }
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            nr.query<Identity>(u"{ actor { user { name } } }"_s, {}, std::nullopt);
            ADD_FAILURE();
        } catch (const QuenlarkError &error) {
            EXPECT_EQ(error.message(), cases[i].message);
            EXPECT_EQ(error.isThrottle(), cases[i].throttle);
        }
    }
    const auto request = fixture.service.server().requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("API-Key"), key);
    EXPECT_FALSE(request.has("Authorization"));
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The description gives the endpoint and leaves the key out.
    EXPECT_EQ(nr.description(), u"NewRelicClient(https://api.newrelic.com/graphql)"_s);
    EXPECT_EQ(NewRelicError::noConnector(u"prod"_s, {}).message(), u"No New Relic connector is named prod. Available: none."_s);
    // The table compares against keyRefused() itself, which would hold for whatever wording it
    // had; the words are pinned down here.
    EXPECT_EQ(keyRefused, u"New Relic refused the key. Check it is a User key (NRAK-\u2026) that has not been deleted, and "
                          u"that the region is the account's."_s);
}

TEST(NewRelicIssueFilters, ReadTheWordsAndRefuseTheRest)
{
    // No filter at all means activated issues only, not issues in every state.
    EXPECT_EQ(NewRelicIssueFilters(QString()).stateFilter(), u"states: [ACTIVATED]"_s);
    // States and priorities come out in an order of their own, not the typed one, and keys and
    // values are read without regard to case: "created,activated" gives ACTIVATED first.
    EXPECT_EQ(NewRelicIssueFilters(u"state:created,activated"_s).stateFilter(), u"states: [ACTIVATED, CREATED]"_s);
    EXPECT_EQ(NewRelicIssueFilters(u"PRIORITY:High,CRITICAL"_s).priorities, (QStringList{u"critical"_s, u"high"_s}));
    // Each sentence quotes the offending word back. A key given twice is refused rather than
    // merged, and the gap between two commas counts as an empty value, which is refused too
    // instead of being skipped.
    const std::vector<std::pair<QString, QString>> refused{
        {u"priority:critical priority:high"_s, u"priority: is given twice; give it once."_s},
        {u"severity:high"_s, u"Unknown filter \"severity:\". Use priority: or state:."_s},
        {u"critical"_s, u"\"critical\" is not a filter: write key:value, like priority:critical,high. Use priority: or state:."_s},
        {u"state:closed"_s, u"state:closed: \"closed\" is not one of activated or created."_s},
        {u"priority:critical,,high"_s, u"priority:critical,,high: \"\" is not one of critical, high, medium or low."_s},
    };
    // The braces are needed: with parentheses the statement would declare a new variable called
    // text instead of parsing the filter. The capture is spelled out because text is a structured
    // binding, which a lambda could not capture by name before C++20.
    for (const auto &[text, sentence] : refused)
        EXPECT_EQ(problem([&text = text] { NewRelicIssueFilters{text}; }), sentence) << text.toStdString();
    // The window is the 30 days before now, in milliseconds: 1700000000000 less 30 times 86400000
    // is 1697408000000. The state filter is placed in the document word for word.
    EXPECT_EQ(NewRelicIssues::document(1234567, u"states: [ACTIVATED]"_s, std::nullopt, newRelicNow()).split(u'\n')[1],
              u"  actor { account(id: 1234567) { aiIssues { issues(timeWindow: {startTime: 1697408000000, endTime: "
              u"1700000000000}, filter: {states: [ACTIVATED]}) {"_s);
    // A cursor travels only as a string literal, whatever it holds.
    EXPECT_TRUE(NewRelicIssues::document(1, u"x"_s, u"\"}) {"_s, newRelicNow()).contains(u"cursor: \"\\\"}) {\", "_s));

    // A fresh form has activated chosen. The priorities are a set with no order, yet the query
    // text lists them in a fixed one, so the same choice always gives the same text.
    NewRelicIssuesForm form;
    EXPECT_EQ(form.query(), u"state:activated"_s);
    form.priorities = {u"low"_s, u"critical"_s};
    EXPECT_EQ(form.query(), u"priority:critical,low state:activated"_s);
    // With every state cleared, the form's query reads back as activated, the default, so an empty
    // choice of states does not survive the round trip.
    form.states.clear();
    EXPECT_EQ(NewRelicIssuesForm::fromQuery(form.query())->states, QSet<QString>{u"activated"_s});
    EXPECT_EQ(NewRelicIssuesForm::fromQuery(u"priority:critical,high state:activated"_s)->query(),
              u"priority:critical,high state:activated"_s);
    // Text that the filters would refuse gives no form at all, rather than one with the unknown
    // word left out.
    EXPECT_FALSE(NewRelicIssuesForm::fromQuery(u"state:closed"_s));
}

TEST_F(NewRelicTest, IssuesPageByCursorAndFilterByPriorityHere)
{
    // Counts requests, to show that paging stops after the second page.
    int pages = 0;
    graphql("api.eu.newrelic.com", [&](const NewRelicRequest &request) {
        ++pages;
        // The first page ignores the priority filter and returns all three issues, so dropping i2
        // (LOW) and i3 (no priority) is the client's own work. The title list begins with blanks,
        // which must be passed over to reach "Disk full".
        if (!request.query.contains(u"cursor:"_s))
            return newRelicIssuesAnswer(
                newRelicIssue("i1", "CRITICAL", R"(,"title":["","  ","Disk full"],"entityNames":["web","db","web"],)"
                                                R"("entityTypes":["HOST","APPLICATION","HOST"])")
                    + "," + newRelicIssue("i2", "LOW") + R"(,{"issueId":"i3","title":"CPU"})",
                R"("c\"1")");
        // The cursor's value is c"1, so the next query has to escape the quote again. If it did
        // not, this condition would fail and the bare {} below would be the answer. The blank
        // cursor given back here ends the paging as a complete result.
        if (request.query.contains(u"cursor: \"c\\\"1\""_s))
            return newRelicIssuesAnswer(newRelicIssue("i4", "Critical", R"(,"title":42)"), R"("   ")");
        return std::string("{}");
    });
    fixture.start();
    const NewRelicIssues query{NewRelicIssueFilters(u"priority:critical"_s)};
    const ResultSet result = query.run(client(NewRelicRegion::eu), 42, newRelicNow());
    EXPECT_EQ(pages, 2);
    EXPECT_FALSE(result.isTruncated);
    // Four issues came and two pass the filter. Entity names keep their repeats, while entity
    // types are made unique and sorted.
    ASSERT_EQ(result.rows.size(), 2);
    EXPECT_EQ(result.rows[0], (ResultRow{u"i1"_s, u"Disk full"_s, u"CRITICAL"_s, u"ACTIVATED"_s, u"web, db, web"_s,
                                         u"APPLICATION, HOST"_s}));
    // "Critical" matches the filter whatever its case and is shown as it was sent. A title that is
    // a number is no title, hence the null cell, while missing entity lists give empty text rather
    // than null.
    EXPECT_EQ(result.rows[1], (ResultRow{u"i4"_s, std::nullopt, u"Critical"_s, u"ACTIVATED"_s, QString(), QString()}));
    // The opt-in header has to go with every page, not just the first.
    for (const auto &request : fixture.service.server().requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("nerd-graph-unsafe-experimental-opt-in"), "AiIssues");
    }
}

TEST_F(NewRelicTest, IssuesStopAtTenPagesAndANullListFails)
{
    int pages = 0;
    // The account number picks the behavior: 7 has null in place of its issues, 8 is null itself,
    // 9 has an empty list, and the rest page without end.
    graphql("api.newrelic.com", [&](const NewRelicRequest &request) {
        if (request.query.contains(u"account(id: 7)"_s))
            return std::string(R"({"data":{"actor":{"account":{"aiIssues":null}}}})");
        if (request.query.contains(u"account(id: 8)"_s))
            return std::string(R"({"data":{"actor":{"account":null}}})");
        if (request.query.contains(u"account(id: 9)"_s))
            return newRelicIssuesAnswer({});
        // Each page brings a new issue and a new cursor (p1 with next1, p2 with next2), so neither
        // a repeat nor a missing cursor can end the run. Only the cap of ten pages does, and the
        // result is then marked truncated.
        ++pages;
        return newRelicIssuesAnswer(newRelicIssue("p" + std::to_string(pages), "HIGH"),
                                    R"("next)" + std::to_string(pages) + R"(")");
    });
    fixture.start();
    const NewRelicIssues query{NewRelicIssueFilters(QString())};
    const ResultSet capped = query.run(client(), 1, newRelicNow());
    EXPECT_EQ(pages, 10);
    EXPECT_TRUE(capped.isTruncated);
    EXPECT_EQ(capped.rows.size(), 10);
    // A null issues list must not read as "no issues": that would re-baseline
    // the monitor and every open issue would alert again on the next check.
    EXPECT_EQ(problem([&] { query.run(client(), 7, newRelicNow()); }),
              HTTPFetchError::unreadable(u"New Relic's answer has no actor.account.aiIssues.issues"_s).message());
    // A null account is told apart from a null issues list: its sentence names the account.
    EXPECT_EQ(problem([&] { query.run(client(), 8, newRelicNow()); }), NewRelicError::noAccount(u"8"_s).message());
    const ResultSet empty = query.run(client(), 9, newRelicNow());
    EXPECT_TRUE(empty.rows.isEmpty());
    EXPECT_FALSE(empty.isTruncated);
    // An empty list is a real answer and still has its six columns, so the shape of the result
    // does not depend on whether there are issues.
    EXPECT_EQ(empty.columns.size(), 6);
}

TEST_F(NewRelicTest, ARepeatedCursorEndsTheIssuesIncompleteWithNoIssueTwice)
{
    // Each account is one service that misbehaves: by the cursor it is sent
    // ("" for the first page, "*" for any other), the issues it gives and the
    // cursor it names.
    struct Case {
        qint64 account;
        std::map<QString, std::pair<std::string, std::string>> pages;
        // The ids expected in the result, each once and in the order first met, followed by the
        // number of requests after which the client must stop.
        QStringList ids;
        int requests;
    };
    const std::string i1 = newRelicIssue("i1", "HIGH"), i2 = newRelicIssue("i2", "LOW"), i3 = newRelicIssue("i3", "HIGH");
    // Account 1 stops because its second page has nothing new, although c2 was never seen. Account
    // 2 keeps i2 from its second page, drops the repeated i1, and stops because c1 is named again.
    // Account 3 goes from c1 to c2 and back to c1: its third page still adds i3, and no fourth
    // request follows.
    const QList<Case> cases{
        // Every cursor answered with the first page again, under a new cursor.
        {1, {{u""_s, {i1 + "," + i2, "c1"}}, {u"*"_s, {i1 + "," + i2, "c2"}}}, {u"i1"_s, u"i2"_s}, 2},
        // New issues beside old ones, on a page naming the cursor just sent.
        {2, {{u""_s, {i1, "c1"}}, {u"c1"_s, {i2 + "," + i1, "c1"}}}, {u"i1"_s, u"i2"_s}, 2},
        // A cursor met again two pages later.
        {3, {{u""_s, {i1, "c1"}}, {u"c1"_s, {i2, "c2"}}, {u"c2"_s, {i3, "c1"}}}, {u"i1"_s, u"i2"_s, u"i3"_s}, 3},
    };
    // Takes the text between the quotes after cursor:, where 9 is the length of the mark being
    // searched for. For cursor: "c1" that gives c1; with no cursor it gives empty text, the key of
    // the first page.
    const auto cursorOf = [](const QString &query) {
        const qsizetype at = query.indexOf(u"cursor: \""_s);
        if (at < 0)
            return QString();
        const qsizetype start = at + 9;
        return query.mid(start, query.indexOf(u'"', start) - start);
    };
    QHash<qint64, int> requests;
    graphql("api.newrelic.com", [&](const NewRelicRequest &request) {
        for (const Case &c : cases) {
            if (request.query.contains(u"account(id: "_s + QString::number(c.account) + u")"_s)) {
                ++requests[c.account];
                const auto page = c.pages.find(cursorOf(request.query));
                // A cursor without an entry of its own falls back to "*". Accounts 2 and 3 have no
                // such entry, so a cursor they never named makes at() throw instead of getting a
                // page.
                const auto &[issues, next] = page != c.pages.end() ? page->second : c.pages.at(u"*"_s);
                return newRelicIssuesAnswer(issues, "\"" + next + "\"");
            }
        }
        return std::string("{}");
    });
    fixture.start();
    const NewRelicIssues query{NewRelicIssueFilters(QString())};
    for (const Case &c : cases) {
        const ResultSet result = query.run(client(), c.account, newRelicNow());
        QStringList ids;
        for (const ResultRow &row : result.rows)
            ids.append(row[0].value_or(QString()));
        EXPECT_EQ(ids, c.ids) << c.account;
        // Each of these runs broke off at a repeat, so the list may lack issues and must say so
        // instead of passing for complete.
        EXPECT_TRUE(result.isTruncated) << c.account;
        EXPECT_EQ(requests.value(c.account), c.requests) << c.account;
    }
}

TEST_F(NewRelicTest, NRQLTravelsAsAVariableAndBecomesATypedTable)
{
    // The NRQL is read from the variables alone. Were it written into the document instead, nrql
    // would be empty and the three special replies would never be chosen.
    graphql("api.newrelic.com", [&](const NewRelicRequest &request) {
        const QString nrql = request.variables.isObject() && request.variables.member(u"nrql")
                                 ? request.variables[u"nrql"].stringValue()
                                 : QString();
        if (nrql == u"SELECT null"_s)
            return std::string(R"({"data":{"actor":{"nrql":{"results":null}}}})");
        if (nrql == u"SELECT object"_s)
            return std::string(R"({"data":{"actor":{"nrql":{"results":{}}}}})");
        if (nrql == u"SELECT none"_s)
            return std::string(R"({"data":{"actor":{"nrql":{"results":[]}}}})");
        // The rows disagree on purpose: facet is text in one and a list in the other, count is a
        // number and then null, and each row has a key that the other lacks. The bare 5 at the end
        // is not an object and yields no row.
        return std::string(R"({"data":{"actor":{"nrql":{"results":[)"
                           R"({"facet":"api","appName":"api","count":3,"timestamp":1700000000123,"Zeta":true},)"
                           R"({"facet":["web",1],"appName":"web","count":null,"timestamp":1e300,"beginTimeSeconds":"x"},)"
                           R"(5]}}}})");
    });
    fixture.start();
    // The comment line is dropped and the ends are trimmed. Each line break becomes one space and
    // the indent is kept, which is why three spaces stand before FROM. The quote and braces inside
    // the string pass through unchanged.
    const NewRelicNRQL query(u"-- name: errors\nSELECT count(*)\n  FROM Transaction WHERE name = '\"}) {'\n"_s);
    EXPECT_EQ(query.nrql, u"SELECT count(*)   FROM Transaction WHERE name = '\"}) {'"_s);
    const ResultSet result = query.run(client(), 1234567);
    QStringList names, types;
    for (const ResultColumn &column : result.columns) {
        names.append(column.name);
        types.append(column.type);
    }
    // The columns are the keys of all the rows together: facet first, the others sorted with
    // capitals ahead of small letters, so Zeta comes before appName.
    EXPECT_EQ(names, (QStringList{u"facet"_s, u"Zeta"_s, u"appName"_s, u"beginTimeSeconds"_s, u"count"_s, u"timestamp"_s}));
    // A null does not spoil a column's type, so count stays real. Mixed or boolean values make it
    // text, and beginTimeSeconds is text here because its only value is.
    EXPECT_EQ(types, (QStringList{u"text"_s, u"text"_s, u"text"_s, u"text"_s, u"real"_s, u"timestamp_ltz"_s}));
    ASSERT_EQ(result.rows.size(), 2);
    // Timestamps arrive in milliseconds and are shown in whole seconds: 1700000000123 becomes
    // 1700000000. A key the row lacks is a null cell.
    EXPECT_EQ(result.rows[0], (ResultRow{u"api"_s, u"true"_s, u"api"_s, std::nullopt, u"3"_s, u"1700000000"_s}));
    // A time far beyond any real one is shown as sent, never wrapped.
    EXPECT_EQ(result.rows[1], (ResultRow{uR"(["web",1])"_s, std::nullopt, u"web"_s, u"x"_s, std::nullopt, u"1e+300"_s}));
    const auto sent = JSONValue::parse(QByteArray::fromStdString(fixture.service.server().requests().front().body));
    ASSERT_TRUE(sent);
    // The document depends on the account alone, so it can be compared whole; no part of the
    // user's NRQL is found in it.
    EXPECT_EQ((*sent)[u"query"].stringValue(), NewRelicNRQL::document(1234567));
    EXPECT_FALSE((*sent)[u"query"].stringValue().contains(u"Transaction"_s));
    EXPECT_EQ(NewRelicNRQL::document(1234567).split(u'\n')[1],
              u"  actor { nrql(accounts: [1234567], query: $nrql, timeout: 25) { results } }"_s);
    // Null and non-list results fail; only an empty list is an empty answer.
    EXPECT_EQ(problem([&] { NewRelicNRQL(u"SELECT null"_s).run(client(), 1); }), u"New Relic refused the query."_s);
    EXPECT_EQ(problem([&] { NewRelicNRQL(u"SELECT object"_s).run(client(), 1); }), u"New Relic refused the query."_s);
    EXPECT_TRUE(NewRelicNRQL(u"SELECT none"_s).run(client(), 1).columns.isEmpty());

    EXPECT_EQ(NewRelicNRQL(u"select count(*) from Log"_s).nrql, u"select count(*) from Log"_s);
    // problem() gives "accepted" when nothing is thrown, so this line says that a query may begin
    // with FROM.
    EXPECT_EQ(problem([&] { NewRelicNRQL(u"FROM Transaction SELECT count(*)"_s); }), u"accepted"_s);
    EXPECT_EQ(problem([&] { NewRelicNRQL(u"SHOW EVENT TYPES"_s); }), u"An NRQL query starts with SELECT or FROM."_s);
    // The first word has to be SELECT or FROM as a whole word, so SELECTcount is refused.
    EXPECT_EQ(problem([&] { NewRelicNRQL(u"SELECTcount(*) FROM X"_s); }), u"An NRQL query starts with SELECT or FROM."_s);
    // Comments and blank lines alone count as nothing written, which has a sentence of its own.
    EXPECT_EQ(problem([&] { NewRelicNRQL(u"-- a\n\n  -- b\n"_s); }),
              u"Write the NRQL to run, like SELECT count(*) FROM Transaction."_s);
}

TEST_F(NewRelicTest, TheConnectorIsAnAccountInARegionAndItsTestFindsIt)
{
    // Serves both kinds of request the provider makes here: a query whose document mentions nrql
    // gets one row, anything else gets the user and twelve accounts, of which only number 7 has a
    // name.
    graphql("api.eu.newrelic.com", [&](const NewRelicRequest &request) {
        if (request.query.contains(u"nrql"_s))
            return std::string(R"({"data":{"actor":{"nrql":{"results":[{"count":1}]}}}})");
        std::string accounts;
        for (int i = 1; i <= 12; ++i)
            accounts += std::string(i > 1 ? "," : "") + R"({"id":)" + std::to_string(i) + (i == 7 ? R"(,"name":"Prod"})" : "}");
        return R"({"data":{"actor":{"user":{"name":"Ada","email":"ada@acme.test"},"accounts":[)" + accounts + "]}}}";
    });
    fixture.start();
    const auto nr = provider();
    // The region has a trailing space and capitals, the account a plus sign and zeros. Both are
    // accepted and cleaned up: "EU " becomes eu and "+007" becomes 7.
    const FormValues form{{u"name"_s, u"nr"_s}, {u"region"_s, u"EU "_s}, {u"account"_s, u"+007"_s}, {u"key"_s, newRelicKey}};
    EXPECT_EQ(nr->test(form).summary,
              (QStringList{u"Ada"_s, u"ada@acme.test"_s, u"Account 7 \u00B7 Prod"_s, u"EU region"_s}));
    // Account 42 is not among the twelve. The sentence lists the first ten that the key does
    // reach, so 11 and 12 do not appear.
    FormValues far = form;
    far[u"account"_s] = u"42"_s;
    EXPECT_EQ(problem([&] { nr->test(far); }),
              u"This key cannot reach account 42. It reaches: 1 (unnamed), 2 (unnamed), 3 (unnamed), 4 (unnamed), 5 "
              u"(unnamed), 6 (unnamed), 7 (Prod), 8 (unnamed), 9 (unnamed), 10 (unnamed)."_s);
    // The draft holds the cleaned values, and the key is kept apart from the settings as the
    // secret.
    const ConnectorDraft draft = nr->draft(form, {});
    EXPECT_EQ(draft.connector.settings, (QMap<QString, QString>{{u"account"_s, u"7"_s}, {u"region"_s, u"eu"_s}}));
    EXPECT_EQ(draft.secret, newRelicKey);
    // Changes one field of a form that is otherwise accepted, so the sentence that comes back
    // belongs to that field.
    const auto refused = [&](const QString &field, const QString &value) {
        FormValues values = form;
        values[field] = value;
        return problem([&] { nr->draft(values, {}); });
    };
    EXPECT_EQ(refused(u"region"_s, u"asia"_s), u"Pick the US or the EU region."_s);
    EXPECT_EQ(refused(u"account"_s, u" "_s), u"Enter the account ID, a number like 1234567."_s);
    EXPECT_EQ(refused(u"account"_s, u"0"_s), u"0 is not an account ID: it is a number like 1234567."_s);
    // The account ends up as a bare number inside the GraphQL document, where text like this would
    // close the argument and open a block.
    EXPECT_EQ(refused(u"account"_s, u"1) {"_s), u"1) { is not an account ID: it is a number like 1234567."_s);
    EXPECT_EQ(refused(u"key"_s, u"NRJS-123"_s),
              u"That is not a User key: a User key starts with NRAK-. License and browser keys only send data."_s);
    // The prefix is compared without regard to case.
    EXPECT_EQ(refused(u"key"_s, u"nrak-lower"_s), u"accepted"_s);

    fixture.store.add(StoredConnector{u"newrelic"_s, u"nr"_s, draft.connector.settings, true, std::nullopt}, newRelicKey);
    // The account is checked again when it is loaded, not only when the form is filled in, because
    // it is written into queries from here as well.
    fixture.store.add(StoredConnector{u"newrelic"_s, u"odd"_s, {{u"account"_s, u"1) {"_s}}, false, std::nullopt}, newRelicKey);
    // Stored settings are read more strictly than the form. It takes "EU", but draft() saves eu,
    // so a capitalized region in the store counts as incomplete.
    fixture.store.add(StoredConnector{u"newrelic"_s, u"caps"_s, {{u"account"_s, u"1"_s}, {u"region"_s, u"EU"_s}}, false,
                                      std::nullopt},
                      newRelicKey);
    // An unusable connector stays in the list and carries its problem, so one bad entry does not
    // hide the others.
    const QList<Connector> listed = nr->connectors();
    EXPECT_EQ(listed[0].detail, u"account 7 \u00B7 EU region"_s);
    EXPECT_EQ(listed[1].problem, u"The saved settings of odd are incomplete. Add it again."_s);
    EXPECT_EQ(listed[2].problem, u"The saved settings of caps are incomplete. Add it again."_s);
    // Running a monitor on the unusable connector fails with the very sentence the list shows.
    auto odd = TelemetryTest::monitor(u"newrelic.nrql"_s, u"SELECT 1"_s);
    odd.connection = u"odd"_s;
    EXPECT_EQ(problem([&] { nr->run(odd, {}); }),
              u"The saved settings of odd are incomplete. Add it again."_s);
    EXPECT_EQ(problem([&] { nr->run(TelemetryTest::monitor(u"newrelic.logs"_s, {}), {}); }),
              u"newrelic.logs is not a New Relic monitor type this version runs."_s);
    const QueryAnswer answer = nr->run(TelemetryTest::monitor(u"newrelic.nrql"_s, u"SELECT count(*) FROM X"_s), {});
    EXPECT_EQ(answer.result.rows.size(), 1);
    // An empty issues query is described by its defaults, activated issues of any priority, rather
    // than by a blank.
    EXPECT_EQ(nr->context(TelemetryTest::monitor(u"newrelic.issues"_s, QString())),
              (QList<ItemDetailFact>{{u"Account"_s, u"7 \u00B7 EU"_s}, {u"Issues"_s, u"Activated"_s},
                                     {u"Priority"_s, u"Any priority"_s}}));
    // For display, each run of white space shrinks to one space, so two line breaks become one.
    // The query that is sent keeps its inner spaces.
    EXPECT_EQ(nr->context(TelemetryTest::monitor(u"newrelic.nrql"_s, u"SELECT 1\n\nFROM X"_s)),
              (QList<ItemDetailFact>{{u"Account"_s, u"7 \u00B7 EU"_s}, {u"NRQL"_s, u"SELECT 1 FROM X"_s}}));
    // Returns the sentence instead of throwing it, and nothing at all when the query is
    // acceptable.
    EXPECT_EQ(nr->queryProblem(u"newrelic.issues"_s, u"state:closed"_s),
              u"state:closed: \"closed\" is not one of activated or created."_s);
    EXPECT_EQ(nr->queryProblem(u"newrelic.nrql"_s, u"SELECT 1"_s), std::nullopt);
}

TEST_F(NewRelicTest, IssueRowsOpenAsItemsAndLiveDetails)
{
    // Asked for the issue "gone", the service answers with a different one. The provider therefore
    // has to compare the id it gets back, or the detail would show somebody else's issue.
    graphql("api.newrelic.com", [&](const NewRelicRequest &request) {
        if (request.query.contains(u"ids: [\"gone\"]"_s))
            return newRelicIssuesAnswer(newRelicIssue("other", "LOW"));
        return newRelicIssuesAnswer(newRelicIssue("abc", "HIGH", R"(,"title":["Disk full","CPU > 90% & rising"],"entityNames":["web"])"));
    });
    fixture.start();
    // No region is saved with this connector, and the handler exists on the US host only: a
    // missing region means US.
    fixture.store.add(StoredConnector{u"newrelic"_s, u"nr"_s, {{u"account"_s, u"5"_s}}, true, std::nullopt}, newRelicKey);
    const auto nr = provider();
    const SavedFieldValues row{{u"ID"_s, u"abc"_s}, {u"TITLE"_s, u"Disk full"_s}, {u"PRIORITY"_s, u"CRITICAL"_s},
                               {u"STATE"_s, u"ACTIVATED"_s}, {u"ENTITIES"_s, u"web, db, web"_s},
                               {u"ENTITY_TYPES"_s, u"HOST"_s}};
    const auto quick = nr->item(row, u"newrelic.issues"_s);
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->reference, u"Critical"_s);
    EXPECT_EQ(quick->state, u"Activated"_s);
    EXPECT_EQ(quick->tone, ItemDetail::Tone::failed);
    // The first entity and the count of the others. Repeats are counted, so "web, db, web" gives
    // +2.
    EXPECT_EQ(quick->glance, QStringList{u"web +2"_s});
    EXPECT_EQ(quick->facts, (QList<ItemDetailFact>{{u"Entities"_s, u"web, db, web"_s}, {u"Entity types"_s, u"HOST"_s}}));
    // Only issue rows open as items; a row of an NRQL table has none, even if its fields look like
    // an issue's.
    EXPECT_FALSE(nr->hasItems(u"newrelic.nrql"_s));
    EXPECT_FALSE(nr->item(row, u"newrelic.nrql"_s));
    // The state outranks the priority: a closed issue is a success even when critical, and a
    // deactivated one is neutral. With neither known, the tone is plain open.
    EXPECT_EQ(NewRelicItems::tone(u"CRITICAL"_s, u"closed"_s), ItemDetail::Tone::success);
    EXPECT_EQ(NewRelicItems::tone(u"High"_s, u"DEACTIVATED"_s), ItemDetail::Tone::neutral);
    EXPECT_EQ(NewRelicItems::tone(std::nullopt, std::nullopt), ItemDetail::Tone::open);

    // The saved row says CRITICAL but the service now says HIGH, and the tone follows the service:
    // warning, where the saved row alone gave failed.
    const ItemDetail live = nr->detail(row, u"newrelic.issues"_s, std::nullopt);
    EXPECT_TRUE(live.isLive);
    EXPECT_EQ(live.url, QUrl(u"https://one.newrelic.com"_s));
    EXPECT_EQ(live.tone, ItemDetail::Tone::warning);
    // Each title becomes a list entry with its HTML characters escaped, so a title cannot add
    // markup to the page.
    EXPECT_EQ(live.bodyHTML, u"<h4>Incidents</h4>\n<ul>\n<li>Disk full</li>\n<li>CPU &gt; 90% &amp; rising</li>\n</ul>"_s);
    EXPECT_EQ(problem([&] { nr->detail({{u"ID"_s, u"gone"_s}}, u"newrelic.issues"_s, std::nullopt); }),
              NewRelicError::gone().message());
    // The count is taken before two calls that must fail without a request: an id with a space in
    // it, which is refused before it can be written into a document, and a monitor type that has
    // no details.
    const size_t before = fixture.service.server().requests().size();
    EXPECT_EQ(problem([&] { nr->detail({{u"ID"_s, u"a b"_s}}, u"newrelic.issues"_s, std::nullopt); }),
              u"This alert's row does not say which New Relic issue it is."_s);
    EXPECT_EQ(problem([&] { nr->detail(row, u"newrelic.nrql"_s, std::nullopt); }),
              u"newrelic.nrql is not a New Relic monitor type this version runs."_s);
    EXPECT_EQ(fixture.service.server().requests().size(), before);
}

} // namespace
