// The PostHog connector above its client: insight and exceptions queries and
// their forms, the insight threshold and new exceptions monitors, the
// provider (form, sign-in test with the key's scopes, facts, insight picker)
// and the items of its rows, against PostHog's US and EU web hosts on
// loopback, with answers shaped as PostHog documents them.

#include "Services/PostHog/PostHogProvider.h"
#include "TelemetryFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TelemetryTest::problem;

namespace {

// The phx_ prefix matters: the connector test expects a key that starts with phc_ to be refused.
// The insight() handler builds its expected Authorization header from this same constant, so the
// stored key and the served check stay in step.
const QString phProviderKey = u"phx_PROVIDERKEY42"_s;

// The clock is frozen at 12:00 UTC on 1 December 2026 and the answers' dates are laid around it. A
// 24h window then starts at 2026-11-30T12:00:00Z, exactly the first_seen of the issue "edge", so
// moving the clock changes which issues are kept.
QDateTime phProviderNow() { return QDateTime(QDate(2026, 12, 1), QTime(12, 0), QTimeZone::utc()); }

// Parsing happens in the constructor, which either yields normalised fields or throws. The refused
// cases compare whole sentences because they are what the user reads.
TEST(PostHogFilters, ReadEachKindsWordsAndRefuseTheRest)
{
    const QString insight = u"posthog.insight"_s;
    const QString exceptions = u"posthog.exceptions"_s;
    // Text holding only whitespace counts as no text. Both kinds must start from the same
    // defaults, since each is compared with one default-constructed object.
    const PostHogFilters defaults(insight, u" \n "_s);
    EXPECT_EQ(defaults, PostHogFilters());
    EXPECT_EQ(PostHogFilters(exceptions, {}), PostHogFilters());
    // Words may be split by spaces, tabs or newlines and their keys ignore case, but the insight's
    // ID keeps its case. A leading plus is accepted, so +2 reads as 2.
    const PostHogFilters below(insight, u"INSIGHT:AaVQ8Ijw\tbelow:10\nseries:+2"_s);
    EXPECT_EQ(below.insight, u"AaVQ8Ijw"_s);
    EXPECT_EQ(below.comparison, u"below"_s);
    EXPECT_EQ(below.threshold, 10.0);
    EXPECT_EQ(below.series, 2);
    // A short ID may hold underscores, hyphens and dots, and a limit may use exponent form: 1e3 is
    // 1000.
    EXPECT_EQ(PostHogFilters(insight, u"insight:ab_c-1.2 above:1e3"_s).threshold, 1000.0);
    // Unlike an insight's ID, the values of lookback and status are lowered, so 7D becomes 7d.
    const PostHogFilters seven(exceptions, u"lookback:7D status:Resolved"_s);
    EXPECT_EQ(seven.lookback, u"7d"_s);
    EXPECT_EQ(seven.status, u"resolved"_s);

    // Each row is a kind, a text and the exact sentence. In the first one the second limit is
    // refused before its x is tried as a number. The ID ".." is refused even though dots are
    // allowed, because the ID becomes a segment of the request path. For a:b the word is cut at
    // its first colon, which leaves a:b as the value, and status:Open is quoted back already
    // lowered.
    const QList<std::tuple<QString, QString, QString>> refused{
        {insight, u"above:1000 below:x"_s, u"Give one limit: above:1000 or below:10, not both."_s},
        {insight, u"above:inf"_s, u"above:inf is not a number."_s},
        {insight, u"below:abc"_s, u"below:abc is not a number."_s},
        {insight, u"series:0"_s, u"series:0 is not a series number from 1, like series:2."_s},
        {insight, u"series:51"_s, u"series:51 is not a series number from 1, like series:2."_s},
        {insight, u"series:two"_s, u"series:two is not a series number from 1, like series:2."_s},
        {insight, u"insight:abc/def"_s, u"insight:abc/def is not an insight's short ID, like insight:AaVQ8Ijw."_s},
        {insight, u"insight:.."_s, u"insight:.. is not an insight's short ID, like insight:AaVQ8Ijw."_s},
        {insight, u"insight:a:b"_s, u"insight:a:b is not an insight's short ID, like insight:AaVQ8Ijw."_s},
        {insight, u"lookback:1h"_s, u"Unknown filter \"lookback:\". Use insight:, above:, below: or series:."_s},
        {insight, u"insight:a insight:b"_s, u"insight: is given twice; give it once."_s},
        {exceptions, u"lookback:2d"_s, u"lookback:2d is not one of 1h, 6h, 24h or 7d."_s},
        {exceptions, u"status:Open"_s, u"status:open is not one of active, resolved or suppressed."_s},
        {exceptions, u"insight:x"_s, u"Unknown filter \"insight:\". Use lookback: or status:."_s},
        {u"posthog.hogql"_s, u""_s, u"posthog.hogql is not a PostHog monitor type this version runs."_s},
    };
    // The init captures give the lambda ordinary references, since C++17 does not let a lambda
    // capture structured bindings by name.
    for (const auto &[kind, text, sentence] : refused)
        EXPECT_EQ(problem([&kind = kind, &text = text] { PostHogFilters(kind, text); }), sentence) << text.toStdString();
    // PostHogFilters takes empty text as its defaults, but a threshold monitor cannot run on them.
    // The missing insight is reported first, and the missing limit only once an insight is named.
    EXPECT_EQ(problem([&] { PostHogInsightThreshold(u""_s); }),
              u"Name the insight: insight: and its short ID, the part after /insights/ in its address."_s);
    EXPECT_EQ(problem([&] { PostHogInsightThreshold(u"insight:AaVQ8Ijw"_s); }),
              u"Give one limit: above:1000 or below:10."_s);
}

// A form turns its fields into query words and fromQuery() turns words into fields. The round trip
// normalises, so the text that comes back may differ from the text that went in.
TEST(PostHogForms, WriteAndReadBackTheirWords)
{
    EXPECT_EQ(PostHogInsightForm().query(), QString());
    // The exceptions form spells out its lookback even when it is the default, while the default
    // status active stays unwritten.
    EXPECT_EQ(PostHogExceptionsForm().query(), u"lookback:24h"_s);
    EXPECT_EQ(PostHogInsightForm::fromQuery({}), PostHogInsightForm());
    EXPECT_EQ(PostHogExceptionsForm::fromQuery({}), PostHogExceptionsForm());
    const auto read = PostHogInsightForm::fromQuery(u"insight:AaVQ8Ijw below:10 series:2"_s);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (PostHogInsightForm{u"AaVQ8Ijw"_s, u"below"_s, u"10"_s, 2}));
    EXPECT_EQ(read->query(), u"insight:AaVQ8Ijw below:10 series:2"_s);
    // fromQuery() reads a query with no limit, or with no insight, although
    // PostHogInsightThreshold would refuse to run it. This lets an unfinished query still fill the
    // form.
    EXPECT_EQ(PostHogInsightForm::fromQuery(u"insight:AaVQ8Ijw"_s)->threshold, QString());
    // The limit's text is rebuilt from the parsed number, so 1e3 comes back as 1000 and 0.50 as
    // 0.5.
    EXPECT_EQ(PostHogInsightForm::fromQuery(u"above:1e3"_s)->threshold, u"1000"_s);
    EXPECT_EQ(PostHogInsightForm::fromQuery(u"above:0.50"_s)->threshold, u"0.5"_s);
    // Spaces inside the ID and around the limit are dropped. A limit that is no number, such as
    // 1,000 or 10k, is left out of the query along with its comparison. Series 1 is the default
    // and is not written, but series 3 is.
    const QList<std::pair<PostHogInsightForm, QString>> written{
        {{u"AaVQ 8Ijw"_s, u"above"_s, u" \t1000 "_s, 1}, u"insight:AaVQ8Ijw above:1000"_s},
        {{u"   "_s, u"above"_s, u"1,000"_s, 1}, QString()},
        {{u"x"_s, u"above"_s, u"10k"_s, 3}, u"insight:x series:3"_s},
        {{u"x"_s, u"above"_s, u"inf"_s, 1}, u"insight:x above:inf"_s},
    };
    for (const auto &[form, query] : written)
        EXPECT_EQ(form.query(), query) << query.toStdString();
    EXPECT_EQ(PostHogInsightForm::fromQuery(u"insight:x above:inf"_s), std::nullopt);
    EXPECT_EQ(PostHogExceptionsForm::fromQuery(u"lookback:7D status:Resolved"_s)->query(), u"lookback:7d status:resolved"_s);
    // A default status typed by hand disappears on the way back, because query() writes only a
    // status other than active.
    EXPECT_EQ(PostHogExceptionsForm::fromQuery(u"status:active lookback:1h"_s)->query(), u"lookback:1h"_s);
    // Text the filters refuse gives nullopt here rather than an exception: an unlisted window, a
    // repeated word, or a word that belongs to the other kind.
    for (const QString &text : {u"lookback:2d"_s, u"lookback:1h lookback:6h"_s, u"insight:x"_s})
        EXPECT_EQ(PostHogExceptionsForm::fromQuery(text), std::nullopt) << text.toStdString();
    EXPECT_EQ(PostHogInsightForm::fromQuery(u"above:1 below:2"_s), std::nullopt);
    EXPECT_EQ(PostHogExceptionsForm::lookbacks(), PostHogFilters::lookbacks());
}

// The tests share one order: register routes on the fixture, call fixture.start(), then make
// requests. The connector store and the name cache are members, so each test begins with both
// empty and providers built in it share them.
class PostHogProviderTest : public ::testing::Test {
protected:
    PostHogProviderTest() : fixture(QStringList{u"us.posthog.com"_s, u"eu.posthog.com"_s}) {}
    // This client skips the store and the provider, so monitor classes can be run directly without
    // a saved connector.
    PostHogClient client()
    {
        return PostHogClient(PostHogPlace::from(u"https://eu.posthog.com/project/42"_s), phProviderKey,
                             fixture.service.fetcher());
    }
    // The provider works on the fixture's own store, so a connector added after this call is still
    // seen by it. The name cache is passed by address and must outlive the provider, which holds
    // because tests keep the provider in a local.
    std::shared_ptr<PostHogProvider> provider()
    {
        return std::make_shared<PostHogProvider>(fixture.store, fixture.service.fetcher(), &names,
                                                 [] { return phProviderNow(); });
    }
    // The address must name the same host and project as the routes, eu.posthog.com and 42. Tests
    // that check behaviour without a connector do so before calling this.
    void save()
    {
        fixture.store.add(StoredConnector{u"posthog"_s, u"ph"_s, {{u"address"_s, u"https://eu.posthog.com/project/42"_s}},
                                          true, std::nullopt},
                          phProviderKey);
    }
    // Serves one insight under its short id; every request must carry the key.
    void insight(const std::string &shortID, std::string body)
    {
        // The body is captured by value because the handler runs when a request arrives, long
        // after insight() has returned and its parameter is gone.
        fixture.on("GET", "eu.posthog.com", "/api/projects/42/insights/" + shortID + "/",
                   [body](const httplib::Request &req, httplib::Response &res) {
                       // A request with another key, or without refresh=blocking, gets a 400
                       // instead of the insight. Dropping either one therefore breaks every test
                       // that reads an insight through this route.
                       if (req.get_header_value("Authorization") != "Bearer " + phProviderKey.toStdString()
                           || req.get_param_value("refresh") != "blocking") {
                           res.status = 400;
                           return;
                       }
                       res.set_content(body, "application/json");
                   });
    }
    TelemetryTest::Fixture fixture;
    NameCache names;
};

// Each served insight has a different shape, and run() must turn it into a single row, no rows, or
// an error sentence.
TEST_F(PostHogProviderTest, InsightThresholdComparesStrictlyAndReadsTheChosenSeries)
{
    // The name is blank, so derived_name must stand in for it. The aggregated value 42 must win
    // over the last point, 3.
    insight("Agg1", R"({"id":7,"short_id":"Agg1","name":"  ","derived_name":"Pageviews","last_refresh":"2026-12-01T11:59:00Z",)"
                    R"("result":[{"label":"$pageview","data":[1,2,3],"labels":["a","b","c"],"aggregated_value":42}]})");
    // This reply has no short_id and an unreadable refresh time, and only its second series has
    // labels.
    insight("Pts", R"({"id":8,"name":"Signups","result":[{"label":"A","data":[5,100.5]},{"label":"B","data":[1,3],"labels":["x","1-Dec"]}],)"
                   R"("last_refresh":"not a time"})");
    // These three hold no number to compare: the last point is null, the result is no list, or the
    // series has no points.
    insight("Null", R"({"short_id":"Null","result":[{"label":"A","data":[1,null]}]})");
    insight("Text", R"({"short_id":"Text","result":"nope"})");
    insight("Empty", R"({"short_id":"Empty","result":[{"label":"A","data":[]}]})");
    fixture.get("eu.posthog.com", "/api/projects/42/insights/Gone/", R"({"detail":"Not found."})", 404);
    fixture.start();
    const auto run = [&](const QString &query) { return PostHogInsightThreshold(query).run(client()); };
    const ResultSet aggregated = run(u"insight:Agg1 above:41"_s);
    EXPECT_EQ(aggregated.columns.size(), 8);
    ASSERT_EQ(aggregated.rows.size(), 1);
    // An aggregated value covers the whole range, so the period cell stays null although the
    // series has labels. The refresh time is given in epoch seconds: 11:59 UTC on 1 December 2026
    // is 1796126340.
    EXPECT_EQ(aggregated.rows[0], (ResultRow{u"Agg1"_s, u"Pageviews"_s, u"$pageview"_s, u"42"_s, u"above 41"_s, std::nullopt,
                                             u"1796126340"_s, u"https://eu.posthog.com/project/42/insights/Agg1"_s}));
    // The comparison is strict: 42 is neither above 42 nor below it, so both runs give no row.
    // Such a result still carries its eight columns.
    EXPECT_TRUE(run(u"insight:Agg1 above:42"_s).rows.isEmpty());
    EXPECT_TRUE(run(u"insight:Agg1 below:42"_s).rows.isEmpty());
    EXPECT_EQ(run(u"insight:Agg1 above:42"_s).columns.size(), 8);
    // Without a series word the first series is read, and its value is the last point: 100.5 is
    // above 100, while the earlier 5 is ignored.
    const ResultSet point = run(u"insight:Pts above:100"_s);
    ASSERT_EQ(point.rows.size(), 1);
    // No short id in the reply: the asked one names the row, the numeric id the link.
    EXPECT_EQ(point.rows[0], (ResultRow{u"Pts"_s, u"Signups"_s, u"A"_s, u"100.5"_s, u"above 100"_s, std::nullopt,
                                        std::nullopt, u"https://eu.posthog.com/project/42/insights/8"_s}));
    // Series count from 1, so series:2 is B. Its last point, 3, is below 10, and the period is the
    // label at that same position, 1-Dec.
    const ResultSet second = run(u"insight:Pts below:10 series:2"_s);
    ASSERT_EQ(second.rows.size(), 1);
    EXPECT_EQ(second.rows[0][3], u"3"_s);
    EXPECT_EQ(second.rows[0][4], u"below 10"_s);
    EXPECT_EQ(second.rows[0][5], u"1-Dec"_s);
    // A series past the end is an error, not an empty result, which would look like a limit that
    // was not crossed. The sentence names the insight by the reply's numeric ID, 8, as the reply
    // has no short one.
    EXPECT_EQ(problem([&] { run(u"insight:Pts above:1 series:3"_s); }),
              u"Insight 8 has 2 series; series:3 is not one of them."_s);
    // These must fail loudly for the same reason: an empty result would read as "within the
    // limit".
    for (const QString &id : {u"Null"_s, u"Text"_s, u"Empty"_s})
        EXPECT_EQ(problem([&] { run(u"insight:"_s + id + u" above:1"_s); }),
                  u"Insight "_s + id + u" is not a trend with a number to watch. Pick a Trends insight."_s);
    EXPECT_EQ(problem([&] { run(u"insight:Gone above:1"_s); }), u"Insight Gone was not found, or this key cannot see it."_s);
}

// PostHog is asked for issues by date, but the monitor checks first_seen again against its own
// clock before it keeps a row.
TEST_F(PostHogProviderTest, ExceptionsKeepIssuesFirstSeenInTheWindow)
{
    // The handler holds both locals by reference: a run appends its request body to bodies, and
    // the test changes answer between runs to serve something else.
    std::vector<std::string> bodies;
    std::string answer;
    fixture.on("POST", "eu.posthog.com", "/api/projects/42/query/", [&](const httplib::Request &req, httplib::Response &res) {
        bodies.push_back(req.body);
        res.set_content(answer, "application/json");
    });
    fixture.start();
    const auto run = [&](const QString &query) {
        return PostHogExceptions(PostHogFilters(u"posthog.exceptions"_s, query), phProviderNow()).run(client());
    };
    // The window opens at 12:00 on 30 November. i23 came an hour later and edge exactly then, so
    // both stay; old came an hour earlier and goes. An issue whose first_seen has no time of day,
    // or is absent, is dropped as well.
    answer = R"({"results":[)"
             R"({"id":"i23","name":"TypeError","description":"x is undefined","status":"active","first_seen":"2026-11-30T13:00:00.000+00:00",)"
             R"("last_seen":"2026-12-01T11:00:00Z","library":"web","aggregations":{"occurrences":12.0,"users":2.5,"sessions":1}},)"
             R"({"id":"edge","first_seen":"2026-11-30T12:00:00Z"},)"
             R"({"id":"old","first_seen":"2026-11-30T11:00:00Z"},)"
             R"({"id":"day","first_seen":"2026-12-01"},{"id":"none"}],"hasMore":true})";
    const ResultSet set = run({});
    // The body is compared as one string, so the order of its keys counts: they are sorted by name
    // at each level.
    EXPECT_EQ(bodies.back(), R"({"query":{"dateRange":{"date_from":"-24h"},"kind":"ErrorTrackingQuery","limit":100,)"
                             R"("orderBy":"first_seen","orderDirection":"DESC","status":"active","volumeResolution":0,)"
                             R"("withAggregations":true},"refresh":"blocking"})");
    ASSERT_EQ(set.rows.size(), 2);
    // The answer says hasMore, yet the result is complete: issues come newest first and this page
    // already reaches old, which lies before the window. Later pages could only hold older ones.
    EXPECT_FALSE(set.isTruncated);
    // Times become epoch seconds. Whole counts lose their decimals, so 12.0 is written 12, while
    // 2.5 is kept.
    EXPECT_EQ(set.rows[0], (ResultRow{u"i23"_s, u"TypeError"_s, u"x is undefined"_s, u"active"_s, u"1796043600"_s,
                                      u"1796122800"_s, u"12"_s, u"2.5"_s, u"web"_s,
                                      u"https://eu.posthog.com/project/42/error_tracking/i23"_s}));
    EXPECT_EQ(set.rows[1][0], u"edge"_s);
    // Missing aggregations leave a null cell rather than a zero, which would claim that nothing
    // happened.
    EXPECT_EQ(set.rows[1][6], std::nullopt);
    answer = R"({"results":[{"id":"a","first_seen":"2026-12-01T10:00:00Z"}],"hasMore":true})";
    // The only issue here is inside the seven days and hasMore is set, so further matches may
    // exist and the result is marked truncated.
    const ResultSet all = run(u"lookback:7d status:resolved"_s);
    EXPECT_TRUE(all.isTruncated);
    EXPECT_NE(bodies.back().find(R"("date_from":"-7d")"), std::string::npos);
    EXPECT_NE(bodies.back().find(R"("status":"resolved")"), std::string::npos);
    // An issue without an ID fails the whole run instead of being skipped, and the sentence
    // mentions the field.
    answer = R"({"results":[{"name":"no id"}]})";
    EXPECT_NE(problem([&] { run({}); }).indexOf(u"id"_s), -1);
}

// One form is tested again and again while the flags below change what the server allows, so the
// order of the steps matters.
TEST_F(PostHogProviderTest, TheConnectorRefusesAProjectKeyAndNamesWhatTheKeyLacks)
{
    // The handlers read these flags by reference at each request, so flipping one changes the next
    // ph->test() call without a new route.
    bool queryAllowed = false;
    bool insightsAllowed = false;
    bool userFails = false;
    fixture.get("us.posthog.com", "/api/projects/12345/", R"({"id":12345,"name":"Shop"})");
    fixture.on("GET", "us.posthog.com", "/api/users/@me/", [&](const httplib::Request &, httplib::Response &res) {
        if (userFails)
            res.status = 500;
        else
            res.set_content(R"({"email":"ann@acme.test","first_name":" "})", "application/json");
    });
    fixture.on("POST", "us.posthog.com", "/api/projects/12345/query/", [&](const httplib::Request &, httplib::Response &res) {
        if (!queryAllowed) {
            res.status = 403;
            res.set_content(R"({"detail":"API key missing required scope 'query:read'"})", "application/json");
            return;
        }
        res.set_content(R"({"columns":["1"],"results":[[1]]})", "application/json");
    });
    fixture.on("GET", "us.posthog.com", "/api/projects/12345/insights/", [&](const httplib::Request &req, httplib::Response &res) {
        // The scope probe has to ask for a single insight. Any other limit is answered as if the
        // scope were missing.
        if (!insightsAllowed || req.get_param_value("limit") != "1") {
            res.status = 403;
            res.set_content(R"({"detail":"API key missing required scope 'insight:read'"})", "application/json");
            return;
        }
        res.set_content(R"({"results":[]})", "application/json");
    });
    fixture.start();
    const auto ph = provider();
    FormValues form{{u"address"_s, u" us.i.posthog.com/project/12345/insights/ "_s},
                    {u"name"_s, u"  shop "_s},
                    {u"key"_s, u"\n "_s + phProviderKey + u" \n"_s}};
    const QString lacks = u" read: HogQL and exceptions need Query, thresholds need Insight."_s;
    // The first name is blank, so the e-mail address identifies the user. Both probes are refused
    // with 403, yet test() succeeds and reports the gaps in its last line.
    EXPECT_EQ(ph->test(form).summary, (QStringList{u"ann@acme.test"_s, u"Project: Shop \u00B7 us.posthog.com"_s,
                                                   u"The key lacks Query and Insight"_s + lacks}));
    queryAllowed = true;
    EXPECT_EQ(ph->test(form).summary.last(), u"The key lacks Insight"_s + lacks);
    insightsAllowed = true;
    userFails = true;
    // A failing user lookup only removes the user's line. With both scopes granted there is no
    // line about lacks either, which leaves the project alone.
    EXPECT_EQ(ph->test(form).summary, (QStringList{u"Project: Shop \u00B7 us.posthog.com"_s}));
    // The name comes from the project number in the address; without an address only the plain
    // service name is left.
    EXPECT_EQ(ph->suggestedName(form), u"posthog-12345"_s);
    EXPECT_EQ(ph->suggestedName({}), u"posthog"_s);
    const ConnectorDraft draft = ph->draft(form, {});
    EXPECT_EQ(draft.connector.name, u"shop"_s);
    // The settings hold just the cleaned address. The key travels apart from them, in the draft's
    // secret.
    EXPECT_TRUE(draft.connector.settings == (QMap<QString, QString>{{u"address"_s, u"https://us.posthog.com/project/12345"_s}}));
    EXPECT_EQ(draft.secret, phProviderKey);
    // The stored connectors are read again at each call, so the same lambda answers differently
    // once a connector has been added below. "accepted" is what problem() gives when nothing is
    // thrown.
    const auto refused = [&](const QString &field, const QString &value) {
        FormValues values = form;
        values[field] = value;
        return problem([&] { ph->draft(values, fixture.store.connectors(u"posthog"_s)); });
    };
    EXPECT_EQ(refused(u"key"_s, u"phc_projectkey"_s),
              u"That is the project API key, which only sends events. Create a personal API key (phx_\u2026)."_s);
    EXPECT_EQ(problem([&] {
                  FormValues values = form;
                  values[u"key"_s] = u"phc_projectkey"_s;
                  ph->test(values);
              }),
              u"That is the project API key, which only sends events. Create a personal API key (phx_\u2026)."_s);
    EXPECT_NE(refused(u"key"_s, u"phx_a b"_s), u"accepted"_s);
    // Here localhost is only the user part before the @ and the real host is evil.test, so plain
    // http must be refused.
    EXPECT_EQ(refused(u"address"_s, u"http://localhost@evil.test/project/1"_s),
              u"Use an https:// address: the key must not travel in clear."_s);
    fixture.store.add(draft.connector, draft.secret);
    // Names clash without regard to case: SHOP collides with the stored shop, while shop2 is free.
    EXPECT_NE(refused(u"name"_s, u"SHOP"_s), u"accepted"_s);
    EXPECT_EQ(refused(u"name"_s, u"shop2"_s), u"accepted"_s);
    // A stored connector without an address must still be listed, with a problem in place of its
    // detail, so that the user can find and edit it.
    fixture.store.add(StoredConnector{u"posthog"_s, u"broken"_s, {}, false, std::nullopt}, phProviderKey);
    const QList<Connector> listed = ph->connectors();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].detail, u"us.posthog.com \u00B7 project 12345"_s);
    EXPECT_EQ(listed[1].detail, std::nullopt);
    EXPECT_EQ(listed[1].problem, u"Its project address is missing; edit the connector."_s);
    // Every request stayed on the web host; the ingestion host was never asked.
    for (const std::string &target : fixture.targets())
        EXPECT_EQ(target.rfind("us.posthog.com ", 0), 0u) << target;
}

// The steps build on each other: first no connector, then a saved one, then an insight run whose
// name later calls reuse.
TEST_F(PostHogProviderTest, RunsEveryKindAndDescribesItsMonitors)
{
    insight("AaVQ8Ijw", R"({"short_id":"AaVQ8Ijw","name":"Checkout errors","result":[{"label":"A","data":[2000]}]})");
    // The picker's query parameters are joined into one string so that a single comparison can
    // check all three.
    std::string search;
    fixture.on("GET", "eu.posthog.com", "/api/projects/42/insights/", [&](const httplib::Request &req, httplib::Response &res) {
        search = req.get_param_value("saved") + "|" + req.get_param_value("limit") + "|" + req.get_param_value("search");
        // The first insight has a blank name and falls back to its derived one. The second has no
        // short ID, so nothing could refer to it and it is left out of the choices.
        res.set_content(R"({"results":[{"id":1,"short_id":"s1","name":" ","derived_name":"Pageview count"},)"
                        R"({"id":2,"name":"No short id"},{"id":3,"short_id":"s3","name":"Revenue"}]})",
                        "application/json");
    });
    std::string sent;
    fixture.on("POST", "eu.posthog.com", "/api/projects/42/query/", [&](const httplib::Request &req, httplib::Response &res) {
        sent = req.body;
        res.set_content(R"({"columns":["event","n"],"results":[["$pageview",1200]],"hasMore":false})", "application/json");
    });
    fixture.start();
    const auto ph = provider();
    // This has to come before save(): run() needs a connector and throws, while context() still
    // answers, naming the connector instead of the project.
    EXPECT_EQ(problem([&] { ph->run(TelemetryTest::monitor(u"posthog.hogql"_s, u"SELECT 1"_s), {}); }),
              u"No PostHog connector yet. Add one in Settings \u203A Connectors."_s);
    EXPECT_EQ(ph->context(TelemetryTest::monitor(u"posthog.hogql"_s, {})),
              (QList<ItemDetailFact>{{u"Connector"_s, u"default"_s}}));
    save();
    // The tag is passed to run() but must not reach the HogQL request body. Numbers in the answer
    // come back as text, 1200 as "1200".
    const QueryAnswer hogql = ph->run(TelemetryTest::monitor(u"posthog.hogql"_s, u"SELECT event, count() AS n FROM events"_s), u"tag"_s);
    EXPECT_EQ(hogql.result.rows, (ResultRows{{u"$pageview"_s, u"1200"_s}}));
    EXPECT_EQ(sent.find("tag"), std::string::npos);
    // The insight has not been run yet, so its short ID stands in for the name. Index 0 of the
    // facts is the project, which is why later checks look at index 1.
    EXPECT_EQ(ph->context(TelemetryTest::monitor(u"posthog.insight"_s, u"insight:AaVQ8Ijw above:1000 series:2"_s)),
              (QList<ItemDetailFact>{{u"Project"_s, u"eu.posthog.com \u00B7 project 42"_s},
                                     {u"Insight"_s, u"AaVQ8Ijw"_s},
                                     {u"Alerts"_s, u"above 1000 \u00B7 series 2"_s}}));
    // This run brings back the insight's name. The context() call after it then shows "Checkout
    // errors" where it showed the ID before, so the two checks cannot be swapped.
    const QueryAnswer crossed = ph->run(TelemetryTest::monitor(u"posthog.insight"_s, u"insight:AaVQ8Ijw above:1000"_s), {});
    ASSERT_EQ(crossed.result.rows.size(), 1);
    EXPECT_EQ(ph->context(TelemetryTest::monitor(u"posthog.insight"_s, u"insight:AaVQ8Ijw\nabove:1000"_s))[1],
              (ItemDetailFact{u"Insight"_s, u"Checkout errors"_s}));
    EXPECT_EQ(ph->context(TelemetryTest::monitor(u"posthog.exceptions"_s, u"status:suppressed lookback:7d"_s))[1],
              (ItemDetailFact{u"Watching"_s, u"Suppressed issues first seen in 7d"_s}));
    // Runs of whitespace shrink to one space, so a query of several lines fits in a single fact.
    EXPECT_EQ(ph->context(TelemetryTest::monitor(u"posthog.hogql"_s, u"SELECT 1\n\nFROM events"_s))[1],
              (ItemDetailFact{u"HogQL"_s, u"SELECT 1 FROM events"_s}));
    // queryProblem() returns the sentence instead of throwing, and nullopt means the query can
    // run. Empty text passes for exceptions because that kind has defaults for everything.
    EXPECT_EQ(ph->queryProblem(u"posthog.traces"_s, {}), u"posthog.traces is not a PostHog monitor type this version runs."_s);
    EXPECT_EQ(ph->queryProblem(u"posthog.insight"_s, u"insight:x"_s), u"Give one limit: above:1000 or below:10."_s);
    EXPECT_EQ(ph->queryProblem(u"posthog.exceptions"_s, {}), std::nullopt);
    EXPECT_EQ(ph->queryProblem(u"posthog.hogql"_s, u"DELETE FROM events"_s), u"HogQL monitors only read: start with SELECT or WITH."_s);
    // The typed text goes to PostHog as the search, limited to saved insights and 100 results. A
    // choice carries the short ID as its value, since that is what the insight: word takes.
    const QList<Choice> choices = ph->choices(ChoiceList(u"insights"_s, u"page view"_s, {}), std::nullopt);
    EXPECT_EQ(search, "true|100|page view");
    EXPECT_EQ(choices, (QList<Choice>{{u"s1"_s, u"Pageview count"_s, u"s1"_s}, {u"s3"_s, u"Revenue"_s, u"s3"_s}}));
    EXPECT_EQ(problem([&] { ph->choices(ChoiceList(u"dashboards"_s, {}, {}), std::nullopt); }),
              u"PostHog has no list named dashboards."_s);
    EXPECT_EQ(ph->monitorKinds().size(), 3);
    // The check goes by position, so reordering the kinds would test a different one.
    EXPECT_FALSE(ph->monitorKinds()[2].defaultInterval.has_value());
}

// item() builds a light page from the saved row alone, so it works before save(). detail() asks
// PostHog again and shows the present state.
TEST_F(PostHogProviderTest, ItemsOfCrossingsAndIssues)
{
    // The series Web has 20 points but only 15 labels, so its last five points have no period. It
    // is listed second, so choosing the first series by mistake would give 1 instead of 20.
    insight("AbC123", R"({"short_id":"AbC123","name":"Signups","description":"Daily signups","last_refresh":"2026-12-01T11:00:00Z",)"
                      R"("result":[{"label":"Other","data":[1]},{"label":"Web","data":[)"
                      R"(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20],"labels":["l1","l2","l3","l4","l5","l6","l7",)"
                      R"("l8","l9","l10","l11","l12","l13","l14","l15"]}]})");
    std::vector<std::string> bodies;
    std::string answer;
    fixture.on("POST", "eu.posthog.com", "/api/projects/42/query/", [&](const httplib::Request &req, httplib::Response &res) {
        bodies.push_back(req.body);
        res.set_content(answer, "application/json");
    });
    fixture.start();
    const auto ph = provider();
    EXPECT_FALSE(ph->hasItems(u"posthog.hogql"_s));
    EXPECT_TRUE(ph->hasItems(u"posthog.insight"_s));
    EXPECT_EQ(ph->item({{u"N"_s, u"1"_s}}, u"posthog.hogql"_s), std::nullopt);
    // No connector is saved yet, but the sentence is about the row: the row's ID is checked before
    // a connector is looked for. An ID such as ../x fails too, as it would alter the request path.
    EXPECT_EQ(problem([&] { ph->detail({{u"NAME"_s, u"Signups"_s}}, u"posthog.insight"_s, std::nullopt); }),
              u"This alert's row does not say which PostHog item it is."_s);
    EXPECT_EQ(problem([&] { ph->detail({{u"INSIGHT"_s, u"../x"_s}}, u"posthog.insight"_s, std::nullopt); }),
              u"This alert's row does not say which PostHog item it is."_s);
    EXPECT_EQ(problem([&] { ph->detail({{u"N"_s, u"1"_s}}, u"posthog.hogql"_s, std::nullopt); }),
              u"posthog.hogql is not a PostHog monitor type this version runs."_s);

    // The row has neither a name nor a series, so the short ID serves as title and "Insight" as
    // reference.
    const SavedFieldValues crossing{{u"INSIGHT"_s, u"AbC123"_s}, {u"CONDITION"_s, u"above 1000"_s},
                                    {u"VALUE"_s, u"1250"_s}, {u"PERIOD"_s, u"1-Dec-2026"_s}};
    const auto light = ph->item(crossing, u"posthog.insight"_s);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->title, u"AbC123"_s);
    EXPECT_EQ(light->reference, u"Insight"_s);
    EXPECT_EQ(light->state, u"Above 1000"_s);
    EXPECT_EQ(light->tone, ItemDetail::Tone::warning);
    EXPECT_EQ(light->facts, (QList<ItemDetailFact>{{u"Value"_s, u"1250"_s}, {u"Limit"_s, u"Above 1000"_s},
                                                   {u"Period"_s, u"1-Dec-2026"_s}}));
    EXPECT_EQ(light->glance, QStringList{u"Now 1250"_s});
    EXPECT_FALSE(light->isLive);

    save();
    SavedFieldValues web = crossing;
    // The row's SERIES picks the series by its label. Its latest value is 20, which is no longer
    // below 10, so the page says "Back over" in the success tone.
    web[u"SERIES"_s] = u"Web"_s;
    web[u"CONDITION"_s] = u"below 10"_s;
    const ItemDetail back = ph->detail(web, u"posthog.insight"_s, std::nullopt);
    EXPECT_EQ(back.state, u"Back over"_s);
    EXPECT_EQ(back.tone, ItemDetail::Tone::success);
    EXPECT_EQ(back.reference, u"Web"_s);
    EXPECT_EQ(back.title, u"Signups"_s);
    EXPECT_EQ(back.glance, QStringList{u"Now 20"_s});
    EXPECT_EQ(back.url, QUrl(u"https://eu.posthog.com/project/42/insights/AbC123"_s));
    EXPECT_TRUE(back.isLive);
    ASSERT_TRUE(back.bodyHTML);
    // Only the last 12 of the 20 points are listed, oldest first, so the table begins at point 9.
    // Points 16 to 20 keep their rows with an empty period.
    EXPECT_TRUE(back.bodyHTML->startsWith(u"<h4>Latest points</h4>\n<table>\n<tr><th>Period</th><th>Value</th></tr>\n"
                                          u"<tr><td>l9</td><td>9</td></tr>"_s));
    EXPECT_TRUE(back.bodyHTML->endsWith(u"<tr><td>l15</td><td>15</td></tr>\n<tr><td></td><td>16</td></tr>\n"
                                        u"<tr><td></td><td>17</td></tr>\n<tr><td></td><td>18</td></tr>\n"
                                        u"<tr><td></td><td>19</td></tr>\n<tr><td></td><td>20</td></tr>\n</table>"_s));
    // The same 20 is below 30, so the limit is still crossed and the warning stays.
    web[u"CONDITION"_s] = u"below 30"_s;
    const ItemDetail still = ph->detail(web, u"posthog.insight"_s, std::nullopt);
    EXPECT_EQ(still.state, u"Below 30"_s);
    EXPECT_EQ(still.tone, ItemDetail::Tone::warning);
    // 20 is not above 20, so the strict comparison of the monitor holds here too and the alert
    // counts as over.
    web[u"CONDITION"_s] = u"above 20"_s;
    EXPECT_EQ(ph->detail(web, u"posthog.insight"_s, std::nullopt).state, u"Back under"_s);
    // Without a number there is nothing to compare, so the row's own words are shown as the state.
    web[u"CONDITION"_s] = u"above"_s;
    EXPECT_EQ(ph->detail(web, u"posthog.insight"_s, std::nullopt).state, u"Above"_s);

    // The description starts with blank lines and has two lines of text; the title takes only the
    // first line that has any. A status other than the known ones loses its underscore and gets
    // the neutral tone, and a count of 1 is written in the singular.
    const SavedFieldValues issue{{u"ISSUE_ID"_s, u"i23"_s}, {u"NAME"_s, u"TypeError"_s},
                                 {u"DESCRIPTION"_s, u"\n\nx is undefined\nat line 2"_s}, {u"STATUS"_s, u"pending_release"_s},
                                 {u"OCCURRENCES"_s, u"1"_s}, {u"USERS"_s, u"3"_s}, {u"FIRST_SEEN"_s, u"1796043600"_s}};
    const auto lightIssue = ph->item(issue, u"posthog.exceptions"_s);
    ASSERT_TRUE(lightIssue);
    EXPECT_EQ(lightIssue->title, u"TypeError: x is undefined"_s);
    EXPECT_EQ(lightIssue->state, u"Pending release"_s);
    EXPECT_EQ(lightIssue->tone, ItemDetail::Tone::neutral);
    EXPECT_EQ(lightIssue->reference, u"Exception"_s);
    EXPECT_EQ(lightIssue->glance, (QStringList{u"1 event"_s, u"3 users"_s}));
    ASSERT_EQ(lightIssue->facts.size(), 1);
    EXPECT_EQ(lightIssue->facts[0].label, u"First seen"_s);

    // These are 30 numbered frames, whose line number equals their index, so the expected text
    // shows which ones were kept and in what order.
    QString frames;
    for (int i = 1; i <= 30; ++i)
        frames += (i > 1 ? u","_s : QString()) + u"{\"filename\":\"app.js\",\"function\":\"f"_s + QString::number(i)
                  + u"\",\"lineno\":"_s + QString::number(i) + u'}';
    // The value holds characters that HTML must escape and a Windows line break. Two more frames
    // follow the 30: one with only a line number, and one with a function but no file.
    const QString properties = u"{\"$current_url\":\"https://shop.test/cart\",\"$exception_list\":[{\"type\":\"TypeError\","
                               u"\"value\":\"a < b & \\\"c\\\"\\r\\nnext\",\"stacktrace\":{\"frames\":["_s
                               + frames + u",{\"lineno\":7},{\"function\":\"g\",\"lineno\":9}]}}]}"_s;
    JSONObject event;
    event.insert(u"properties"_s, JSONValue::fromString(properties));
    // The last event's properties are sent as a string that itself holds JSON, so detail() has to
    // parse them a second time.
    const QString found = u"{\"results\":[{\"id\":\"i23\",\"name\":\"TypeError\",\"status\":\"active\",\"library\":\"web\","
                          u"\"first_seen\":\"2026-11-30T13:00:00Z\",\"aggregations\":{\"occurrences\":40,\"users\":1,"
                          u"\"sessions\":5},\"last_event\":{\"properties\":"_s
                          + JSONValue::fromString(properties).serialized(JSONFormat::compact) + u"}}]}"_s;
    answer = found.toStdString();
    const ItemDetail full = ph->detail(issue, u"posthog.exceptions"_s, std::nullopt);
    // The lookup asks for one issue by ID over 30 days with any status, so an issue resolved since
    // the alert is still found. Unlike the monitor's query it also asks for the last event, the
    // source of the stack.
    EXPECT_EQ(bodies.back(), R"({"query":{"dateRange":{"date_from":"-30d"},"issueId":"i23","kind":"ErrorTrackingQuery",)"
                             R"("limit":1,"orderBy":"first_seen","orderDirection":"DESC","status":"all","volumeResolution":0,)"
                             R"("withAggregations":true,"withLastEvent":true},"refresh":"blocking"})");
    // The live status, active, replaces the pending_release saved in the row.
    EXPECT_EQ(full.state, u"New"_s);
    EXPECT_EQ(full.tone, ItemDetail::Tone::failed);
    EXPECT_EQ(full.reference, u"web"_s);
    EXPECT_EQ(full.glance, (QStringList{u"40 events"_s, u"1 user"_s}));
    EXPECT_EQ(full.url, QUrl(u"https://eu.posthog.com/project/42/error_tracking/i23"_s));
    QStringList labels;
    // The value of the "seen" fact is blanked, so only its label and place are compared.
    for (const ItemDetailFact &fact : full.facts)
        labels.append(fact.label + u'=' + (fact.label.contains(u"seen"_s) ? QString() : fact.value));
    EXPECT_EQ(labels, (QStringList{u"First seen="_s, u"Events, 30 days=40"_s, u"Users, 30 days=1"_s,
                                   u"Sessions, 30 days=5"_s, u"Page=https://shop.test/cart"_s, u"Library=web"_s}));
    ASSERT_TRUE(full.bodyHTML);
    // Frames are printed in reverse of the order received, so g, the last one sent, comes first. A
    // missing function shows as ?, and a missing file leaves only the line number.
    EXPECT_TRUE(full.bodyHTML->startsWith(u"<h4>Last exception</h4>\n<pre>TypeError: a &lt; b &amp; &quot;c&quot;\nnext\n"
                                          u"  at g (9)\n  at ? (7)\n  at f30 (app.js:30)\n"_s))
        << full.bodyHTML->toStdString();
    // Of the 32 frames 12 are printed: g, the nameless one, and f30 down to f21.
    EXPECT_TRUE(full.bodyHTML->endsWith(u"  at f21 (app.js:21)</pre>"_s)) << full.bodyHTML->toStdString();

    // PostHog answering with another issue than the row's: no stranger's
    // stack under this row's title, the issue is not found.
    answer = R"({"results":[{"id":"other","name":"RangeError","status":"active"}]})";
    EXPECT_EQ(problem([&] { ph->detail(issue, u"posthog.exceptions"_s, std::nullopt); }),
              u"Issue TypeError was not found, or this key cannot see it."_s);
    answer = R"({"results":[]})";
    // The row has no name this time, so the sentence falls back to the issue's ID.
    EXPECT_EQ(problem([&] { ph->detail({{u"ISSUE_ID"_s, u"i9"_s}}, u"posthog.exceptions"_s, std::nullopt); }),
              u"Issue i9 was not found, or this key cannot see it."_s);
    // A line number sent as text drops the stack, not the page.
    answer = R"({"results":[{"id":"i23","last_event":{"properties":"{\"$current_url\":\"https://shop.test/\",\"$exception_list\":[{\"stacktrace\":{\"frames\":[{\"lineno\":\"7\"}]}}]}"}}]})";
    const ItemDetail noStack = ph->detail(issue, u"posthog.exceptions"_s, std::nullopt);
    EXPECT_EQ(noStack.bodyHTML, std::nullopt);
    EXPECT_EQ(noStack.facts.last(), (ItemDetailFact{u"Page"_s, u"https://shop.test/"_s}));
    // The reply has no library, so the reference falls back to the general word.
    EXPECT_EQ(noStack.reference, u"Exception"_s);
}

} // namespace
