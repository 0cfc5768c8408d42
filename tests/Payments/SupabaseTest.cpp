// The "supabase" connector against the management API host on loopback:
// project references, token checks, the query words and forms, the health,
// advisors and read-only SQL monitors, the sign-in test and the failure
// sentences.

#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/Supabase/SupabaseItems.h"
#include "Services/Supabase/SupabaseProvider.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The same value is used three ways: saved as the connector's token, demanded by the stub server
// in answer(), and spelled out inside the 403 body in FailureSentences. All three must change
// together.
const QString supabaseToken = u"sbp_TESTTOKEN0123456789"_s;
// Twenty letters, a to t, which is the length a reference must have. The routes and expected
// sentences below spell it out literally instead of building it from this constant.
const QString supabaseRef = u"abcdefghijklmnopqrst"_s;

// Turns a failure into its message so a test can compare whole sentences. Only QuenlarkError is
// caught; an exception outside that hierarchy goes on to GoogleTest and fails the test there.
QString supabaseProblem(const std::function<void()> &work)
{
    try {
        work();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    // A marker rather than an empty string, so work that unexpectedly succeeds shows up as a
    // readable mismatch.
    return u"(no error)"_s;
}

// Joins a stub server, a connector store and a name cache. A test registers its routes, starts the
// server, calls save() if it needs a stored connector, then runs a provider and inspects sent().
// The store and the name cache belong to the fixture, so they outlast the individual providers a
// test creates.
class SupabaseTest : public ::testing::Test {
protected:
    SupabaseTest() : supabase(u"api.supabase.com"_s) {}

    // Registers one canned JSON reply for a path. A request without the expected bearer token gets
    // an empty 401 instead, so each test using this helper also checks that the token is sent.
    void answer(const std::string &path, const std::string &body, int status = 200)
    {
        // Captures by value because path, body and status belong to the caller, while the handler
        // runs later, when requests arrive.
        const auto reply = [=](const httplib::Request &req, httplib::Response &res) {
            if (req.get_header_value("Authorization") != "Bearer " + supabaseToken.toStdString()) {
                res.status = 401;
                return;
            }
            res.status = status;
            res.set_content(body, "application/json");
        };
        // Both verbs are answered, so a request with the wrong verb would still succeed here.
        // Tests that care about the verb must check the recorded method.
        supabase.routes().Get(path, reply);
        supabase.routes().Post(path, reply);
    }

    SupabaseClient client() { return SupabaseClient(supabaseRef, supabaseToken, supabase.fetcher()); }
    // Builds a new provider on each call. What save() stores through one is visible to the next
    // only because they share the store.
    std::shared_ptr<SupabaseProvider> provider()
    {
        return std::make_shared<SupabaseProvider>(store, supabase.fetcher(), names);
    }
    // Stores the connector "main" from untidy input: a full dashboard address instead of a
    // reference, and a token with a trailing newline. Later checks on the stored settings and the
    // Authorization header rely on both being reduced to their plain form. Saving sends no
    // request, which the request counts below depend on.
    void save()
    {
        provider()->add({{u"project"_s, u"https://supabase.com/dashboard/project/"_s + supabaseRef},
                         {u"name"_s, u"main"_s},
                         {u"token"_s, supabaseToken + u"\n"_s}});
    }
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    std::vector<WebTest::RecordedRequest> sent() { return supabase.server().requests(); }

    WebTest::HostedServiceFixture supabase;
    QTemporaryDir home;
    // Declared after home because its initialiser calls home.filePath(); swapping the two would
    // use the directory object before it is constructed. Secrets go to a memory store, apart from
    // the JSON file.
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    NameCache names;
};

} // namespace

TEST(SupabaseProject, ReferencesAndTokens)
{
    // Surrounding white space is dropped before the reference is checked.
    EXPECT_EQ(SupabaseProject::ref(u"  abcdefghijklmnopqrst\n"_s), supabaseRef);
    // An address works without its scheme and with further path segments after the reference.
    EXPECT_EQ(SupabaseProject::ref(u"supabase.com/dashboard/project/abcdefghijklmnopqrst/settings/general"_s),
              supabaseRef);
    // Capitals are accepted when the reference is part of a host name, and come back in lower
    // case. The next check shows that a bare reference in capitals is refused.
    EXPECT_EQ(SupabaseProject::ref(u"https://ABCDEFGHIJKLMNOPQRST.supabase.co/rest/v1/"_s), supabaseRef);
    const QString tail = u" has no project ref in it: 20 lower-case letters, after /project/ in the dashboard's address."_s;
    EXPECT_EQ(supabaseProblem([] { SupabaseProject::ref(u"ABCDEFGHIJKLMNOPQRST"_s); }), u"ABCDEFGHIJKLMNOPQRST"_s + tail);
    // Nineteen plain letters and an accented one make twenty characters, so the length is right
    // and the refusal comes from the accented letter: only a to z count.
    EXPECT_EQ(supabaseProblem([] { SupabaseProject::ref(u"abcdefghijklmnopqrs\u00E9"_s); }),
              u"abcdefghijklmnopqrs\u00E9"_s + tail);
    // The first /project/ segment has nineteen letters and decides the result; the valid one after
    // it is not used. Only the end of the sentence is compared, so the way the long address is
    // quoted is left open.
    EXPECT_EQ(supabaseProblem([] {
                  SupabaseProject::ref(u"https://supabase.com/project/abcdefghijklmnopqrs/project/abcdefghijklmnopqrst"_s);
              }).right(tail.size()),
              tail);
    // Blank input has its own sentence, since there is no text to quote back.
    EXPECT_TRUE(supabaseProblem([] { SupabaseProject::ref(u" "_s); })
                    .startsWith(u"Paste the project's ref or its dashboard address, like "_s));

    EXPECT_EQ(SupabaseProvider::tokenProblem(supabaseToken), std::nullopt);
    const QString apiKey =
        u"That is a project API key. Paste a personal access token (sbp_\u2026) from Account \u203A Access Tokens."_s;
    // Three shapes of project key get the same advice: one starting with eyJ, and the two sb_
    // prefixes. The sbp_ prefix of a personal token must not be mistaken for either of the latter.
    for (const QString &key : {u"eyJhbGciOiJIUzI1NiJ9.e30.x"_s, u"sb_publishable_abc"_s, u"sb_secret_abc"_s})
        EXPECT_EQ(SupabaseProvider::tokenProblem(key), apiKey) << key.toStdString();
    EXPECT_EQ(SupabaseProvider::tokenProblem(u"sbp_a b"_s), u"The token cannot contain spaces or line breaks."_s);
}

TEST(SupabaseQuery, WordsAndForms)
{
    const QString health = SupabaseKindIDs::health();
    const QString advisors = SupabaseKindIDs::advisors();
    // The services come back as db, pooler although written the other way round, so the order in
    // the query does not matter.
    EXPECT_EQ(SupabaseFilters(health, u"services:pooler,db"_s).services, (QStringList{u"db"_s, u"pooler"_s}));
    EXPECT_EQ(SupabaseFilters(health, u"SERVICES:DB"_s).services, QStringList{u"db"_s});
    // With no level given, errors and warnings are kept and info is left out.
    // AdvisorsKeepTheirLevels relies on this default.
    EXPECT_EQ(SupabaseFilters(advisors, QString()).levels, (QStringList{u"error"_s, u"warn"_s}));
    struct Case {
        QString kind, body, sentence;
    };
    // Each query breaks one rule, and the whole sentence is compared. A trailing comma counts as
    // an empty word and is refused instead of being skipped, a repeated key is refused instead of
    // merged, and an unknown monitor kind fails even with an empty body.
    for (const Case &c : {
             Case{health, u"services:db,"_s, u"services:db,: \"\" is not one of db, auth, rest, realtime, storage or pooler."_s},
             Case{health, u"type:security"_s, u"Unknown filter \"type:\". Use services:."_s},
             Case{health, u"foo"_s, u"\"foo\" is not a filter: write key:value, like services:db,auth. Use services:."_s},
             Case{advisors, u"type:performance type:security"_s, u"type: is given twice; give it once."_s},
             Case{advisors, u"level:critical"_s, u"level:critical: \"critical\" is not one of error, warn or info."_s},
             Case{u"supabase.logs"_s, QString(), u"supabase.logs is not a Supabase monitor type this version runs."_s},
         })
        EXPECT_EQ(supabaseProblem([&] { SupabaseFilters(c.kind, c.body); }), c.sentence) << c.body.toStdString();
    EXPECT_EQ(supabaseProblem([] { SupabaseSQL(u" \n "_s); }),
              u"Write the SQL to run, with schema-qualified names like public.orders."_s);
    // The default form leaves pooler out, though the filter accepts it.
    EXPECT_EQ(SupabaseHealthForm().query(), u"services:db,auth,rest,realtime,storage"_s);
    // No level is written when none is chosen, so the filter's own default of error and warn
    // applies.
    EXPECT_EQ(SupabaseAdvisorsForm().query(), u"type:security"_s);
    EXPECT_EQ((SupabaseAdvisorsForm{{u"security"_s}, {u"error"_s}}).query(), u"type:security level:error"_s);
    EXPECT_EQ(SupabaseAdvisorsForm::fromQuery(u"type:performance,security level:info"_s),
              (SupabaseAdvisorsForm{{u"security"_s, u"performance"_s}, {u"info"_s}}));
}

TEST(SupabaseSQLAnswer, ColumnsInWrittenOrderAndNumbersAsWritten)
{
    // The first row covers each kind of value. 1.10 must keep its final zero, and the twenty-digit
    // number is beyond both a signed 64-bit integer and the exact range of a double, so passing
    // either through a numeric type would change its text.
    const ResultSet table = SupabaseClient::table(
        R"([{"b":1.10,"a":"x\"y","meta":{"z":1,"a":[true]},"big":12345678901234567890,"n":null,"t":true},)"
        R"({"a":"2"}])");
    ASSERT_EQ(table.columns.size(), 6);
    QStringList names;
    for (const ResultColumn &column : table.columns)
        names.append(column.name);
    EXPECT_EQ(names, (QStringList{u"b"_s, u"a"_s, u"meta"_s, u"big"_s, u"n"_s, u"t"_s}));
    // Only top-level keys keep their written order. The nested object is written out again with
    // its keys sorted, so z, a becomes a, z. A JSON null becomes an empty cell, not the text
    // "null".
    EXPECT_EQ(table.rows[0], (ResultRow{u"1.10"_s, u"x\"y"_s, u"{\"a\":[true],\"z\":1}"_s,
                                        u"12345678901234567890"_s, std::nullopt, u"true"_s}));
    // Cells are placed by column name, not position: this row's only key, a, lands in the second
    // column and the absent ones stay empty.
    EXPECT_EQ(table.rows[1], (ResultRow{std::nullopt, u"2"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(table.isTruncated);
    EXPECT_TRUE(SupabaseClient::table("[]").columns.isEmpty());
    // Three rows against a cap of two: two are kept and the flag records that more existed.
    const ResultSet capped = SupabaseClient::table(R"([{"a":1},{"a":2},{"a":3}])", 2);
    EXPECT_EQ(capped.rows.size(), 2);
    EXPECT_TRUE(capped.isTruncated);
    // The first key ends in an escaped backslash, so the quote after it closes the string; reading
    // that quote as escaped would run past the key. The x inside k2 is not listed, as only the
    // outer object's keys count.
    EXPECT_EQ(JSONObjectKeys::first(R"([{"k\\":"v","k2":{"x":1}}])"), (QStringList{u"k\\"_s, u"k2"_s}));
    EXPECT_TRUE(supabaseProblem([] { SupabaseClient::table(R"({"a":1})"); }).contains(u"Supabase's answer"_s));
}

TEST_F(SupabaseTest, SQLGoesOnlyToTheReadOnlyPath)
{
    // This is the only route registered, so SQL sent to another path would find no answer.
    answer("/v1/projects/abcdefghijklmnopqrst/database/query/read-only", R"([{"id":1,"email":"a@b.test"}])");
    supabase.start();
    save();
    // From here on the local variable hides the fixture's answer() method, so further routes could
    // not be added by that name in this test.
    const QueryAnswer answer = provider()->run(monitor(SupabaseKindIDs::sql(), u"\n select 1 \n"_s), {});
    EXPECT_EQ(answer.result.rows.size(), 1);
    const auto requests = sent();
    // Exactly one request shows that neither saving nor preparing the query contacts the server.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/v1/projects/abcdefghijklmnopqrst/database/query/read-only");
    // The blank space and line breaks around the SQL are trimmed before sending.
    EXPECT_EQ(requests[0].body, R"({"query":"select 1"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The newline that save() put after the token must not reach the header.
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + supabaseToken.toStdString());
}

TEST_F(SupabaseTest, FailureSentences)
{
    struct Case {
        int status;
        std::string body;
        QString sentence;
    };
    // Sentences are matched as fragments, so "500" only requires the status to appear. The two 500
    // cases differ by message: a permission error reads as a refused query, an unrelated one as a
    // plain server failure. The 403 reply echoes the token, which must come out redacted. The last
    // case is a successful status whose body is an object where an array of rows is expected.
    const std::vector<Case> cases{
        {400, R"({"message":"syntax error at or near \"selec\"."})",
         u"Supabase refused the query: syntax error at or near \"selec\""_s},
        {400, "", u"Supabase refused the query: the request is not valid"_s},
        {401, "{}", u"The access token was refused. Check it has not expired or been revoked. Create a new one at "
                    u"supabase.com/dashboard/account/tokens."_s},
        {403, R"({"message":"token sbp_TESTTOKEN0123456789 lacks it"})",
         u"Not allowed: token <redacted> lacks it. Your role in the project's organization may not include it."_s},
        {404, "{}", u"The read-only query endpoint answered 404 for project abcdefghijklmnopqrst"_s},
        {500, R"({"message":"ERROR: permission denied for table secrets"})",
         u"Supabase refused the query: ERROR: permission denied for table secrets"_s},
        {500, R"({"message":"boom"})", u"500"_s},
        {540, "", u"Project abcdefghijklmnopqrst is paused. Resume it in its dashboard "
                  u"(https://supabase.com/dashboard/project/abcdefghijklmnopqrst), then its monitors run again."_s},
        {544, "", u"Project abcdefghijklmnopqrst did not answer in time (HTTP 544)"_s},
        {200, R"({"rows":[]})", u"Supabase's answer has an unexpected whole"_s},
    };
    // The index is shared between the handler and the loop, so one route can serve every case. It
    // moves on only after the call has returned, so a repeated request within a case would get the
    // same reply.
    auto at = std::make_shared<size_t>(0);
    supabase.routes().Post("/v1/projects/abcdefghijklmnopqrst/database/query/read-only",
                           [&cases, at](const httplib::Request &, httplib::Response &res) {
                               res.status = cases[*at].status;
                               res.set_content(cases[*at].body, "application/json");
                           });
    supabase.start();
    for (; *at < cases.size(); ++*at) {
        // Uses the client directly, so no connector has to be saved first.
        const QString problem = supabaseProblem([&] { client().readOnly(u"select 1"_s); });
        EXPECT_TRUE(problem.contains(cases[*at].sentence)) << problem.toStdString();
    }
    // A 403 with no requests left is a rate limit.
    supabase.routes().Get("/v1/projects/abcdefghijklmnopqrst", [](const httplib::Request &, httplib::Response &res) {
        res.status = 403;
        res.set_header("x-ratelimit-remaining", "0");
    });
    // Caught by hand because supabaseProblem() keeps only the message, while the throttle flag is
    // on the typed error. The 403 in the table above has no such header and is reported as missing
    // permission.
    try {
        // An empty path suffix addresses the project itself.
        client().get<SupabaseProjectRecord>(QString());
        FAIL() << "no failure";
    } catch (const HTTPFetchError &error) {
        EXPECT_TRUE(error.isThrottle());
    }
}

TEST_F(SupabaseTest, HealthReadsTheProjectThenItsServices)
{
    // Shared with the handler so the project's status can change between runs while the server
    // keeps going.
    auto status = std::make_shared<std::string>("COMING_UP");
    supabase.routes().Get("/v1/projects/abcdefghijklmnopqrst", [status](const httplib::Request &, httplib::Response &res) {
        // The reply carries a different ref on purpose: the expected row below holds the
        // connector's own reference, not this one.
        res.set_content(R"({"ref":"other","name":"Shop","region":"eu-west-1","status":")" + *status + "\"}",
                        "application/json");
    });
    // Three near matches: auth is a true problem, rest has its status in lower case, and pooler is
    // unhealthy but not among the default services.
    answer("/v1/projects/abcdefghijklmnopqrst/health",
           R"([{"name":"auth","status":"UNHEALTHY","error":"timeout"},{"name":"rest","status":"unhealthy"},)"
           R"({"name":"pooler","status":"UNHEALTHY"}])");
    supabase.start();
    save();
    const auto provider = this->provider();
    const ResultSet coming = provider->run(monitor(SupabaseKindIDs::health(), QString()), {}).result;
    ASSERT_EQ(coming.rows.size(), 1);
    EXPECT_EQ(coming.rows[0], (ResultRow{u"Shop"_s, supabaseRef, u"project"_s, u"COMING_UP"_s, u"Not up yet."_s,
                                         u"https://supabase.com/dashboard/project/abcdefghijklmnopqrst"_s}));
    // A project that is still coming up yields one project row, and its services are not asked
    // about: only the project request was sent.
    EXPECT_EQ(sent().size(), 1u);
    *status = "ACTIVE_UNHEALTHY";
    const ResultSet sick = provider->run(monitor(SupabaseKindIDs::health(), QString()), {}).result;
    // Only auth remains. The lower-case status of rest does not count as unhealthy, and pooler is
    // dropped because the query did not ask for it.
    ASSERT_EQ(sick.rows.size(), 1);
    EXPECT_EQ(sick.rows[0][2], u"auth"_s);
    EXPECT_EQ(sick.rows[0][4], u"timeout"_s);
    EXPECT_EQ(sent().back().path, "/v1/projects/abcdefghijklmnopqrst/health?services=db%2Cauth%2Crest%2Crealtime%2Cstorage");
    // Neither db nor rest yields a problem row here, yet the project itself says ACTIVE_UNHEALTHY.
    // A project row is returned instead, so the trouble is not lost.
    const ResultSet others = provider->run(monitor(SupabaseKindIDs::health(), u"services:db,rest"_s), {}).result;
    ASSERT_EQ(others.rows.size(), 1);
    EXPECT_EQ(others.rows[0][4], u"Up, but a service is unhealthy."_s);
    // "Shop" was never typed in by the user; the connector list shows the name learned from the
    // earlier replies.
    EXPECT_EQ(provider->connectors().first().detail, u"Shop"_s);
    // Needed because answer() would have accepted a POST as well.
    for (const auto &request : sent())
        EXPECT_EQ(request.method, "GET");
}

TEST_F(SupabaseTest, AdvisorsKeepTheirLevels)
{
    // Of the three lints, only the first passes the default levels: the second is INFO and the
    // third has no level at all.
    answer("/v1/projects/abcdefghijklmnopqrst/advisors/security",
           R"({"lints":[{"name":"rls_disabled","title":"RLS disabled","level":"ERROR","cache_key":"k1",)"
           R"("metadata":{"schema":"public","name":"orders"},"observed_at":"2024-05-08T12:00:00Z"},)"
           R"({"name":"x","level":"INFO"},{"name":"y"}]})");
    supabase.start();
    save();
    const ResultSet lints = provider()->run(monitor(SupabaseKindIDs::advisors(), QString()), {}).result;
    ASSERT_EQ(lints.rows.size(), 1);
    // The level stays as the service wrote it, schema and name are joined into public.orders, and
    // the observed time becomes Unix seconds: noon UTC on 8 May 2024 is 1715169600. Absent fields
    // stay empty.
    EXPECT_EQ(lints.rows[0], (ResultRow{u"k1"_s, u"security"_s, u"rls_disabled"_s, u"RLS disabled"_s, u"ERROR"_s,
                                        u"public.orders"_s, std::nullopt, std::nullopt, u"1715169600"_s,
                                        u"https://supabase.com/dashboard/project/abcdefghijklmnopqrst/advisors/security"_s}));
}

TEST_F(SupabaseTest, TheTestAndTheForm)
{
    answer("/v1/projects/abcdefghijklmnopqrst", R"({"name":"Shop","region":"eu-west-1","status":"ACTIVE_HEALTHY"})");
    // The e-mail is only spaces, so the summary has to fall back to the user name.
    answer("/v1/profile", R"({"username":"ada","primary_email":"  "})");
    supabase.start();
    const auto provider = this->provider();
    const FormValues form{{u"project"_s, supabaseRef}, {u"token"_s, supabaseToken}};
    EXPECT_EQ(provider->test(form).summary, (QStringList{u"ada"_s, u"Shop \u00B7 eu-west-1 \u00B7 Active healthy"_s}));
    // The suggestion takes the first six letters of the reference, abcdef.
    EXPECT_EQ(provider->suggestedName(form), u"supabase-abcdef"_s);
    // Both fields are wrong, and the project is the one reported, so it is checked before the
    // token.
    EXPECT_EQ(supabaseProblem([&] { provider->test({{u"project"_s, u"x"_s}, {u"token"_s, QString()}}); }),
              u"x has no project ref in it: 20 lower-case letters, after /project/ in the dashboard's address."_s);
    // Counted around the next call to show that a project key is refused before any request is
    // made, and so is never sent.
    const size_t before = sent().size();
    EXPECT_TRUE(supabaseProblem([&] { provider->test({{u"project"_s, supabaseRef}, {u"token"_s, u"eyJx"_s}}); })
                    .startsWith(u"That is a project API key."_s));
    EXPECT_EQ(sent().size(), before);
    save();
    // The settings hold the bare reference taken from the address, and the token is not among
    // them.
    EXPECT_EQ(store.connector(u"supabase"_s, u"main"_s)->settings,
              (QMap<QString, QString>{{u"project"_s, supabaseRef}}));
    // An empty query is described by its defaults, in display names: the Data API is the service
    // the query calls rest.
    EXPECT_EQ(provider->context(monitor(SupabaseKindIDs::health(), QString()))[1].value,
              u"Status \u00B7 Database, Auth, Data API, Realtime, Storage"_s);
    EXPECT_EQ(provider->context(monitor(SupabaseKindIDs::advisors(), QString()))[1].value, u"Security \u00B7 Error, Warning"_s);
}

TEST(SupabaseItems, RowsBecomeItems)
{
    // Items are built from saved row fields alone, keyed by upper-case column names, with no
    // server involved.
    const auto auth = SupabaseItems::problem(SavedFields({{u"SERVICE"_s, u"auth"_s}, {u"STATUS"_s, u"UNHEALTHY"_s},
                                                          {u"PROJECT"_s, u"Shop"_s}, {u"DETAIL"_s, u"timeout"_s}}));
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->title, u"Auth unhealthy"_s);
    EXPECT_EQ(auth->state, u"Unhealthy"_s);
    EXPECT_EQ(auth->tone, ItemDetail::Tone::failed);
    EXPECT_EQ(auth->reference, u"Shop"_s);
    // An inactive project is shown as paused, with a warning tone instead of the failed tone of an
    // unhealthy service.
    const auto paused = SupabaseItems::problem(SavedFields({{u"SERVICE"_s, u"project"_s}, {u"STATUS"_s, u"INACTIVE"_s}}));
    ASSERT_TRUE(paused);
    EXPECT_EQ(paused->title, u"Project paused"_s);
    EXPECT_EQ(paused->state, u"Paused"_s);
    EXPECT_EQ(paused->tone, ItemDetail::Tone::warning);
    EXPECT_EQ(SupabaseItems::headline(u"project"_s, u"COMING_UP"_s), u"Project coming up"_s);
    // A row with neither service nor status gives no item, so callers must handle an empty result.
    EXPECT_FALSE(SupabaseItems::problem(SavedFields({{u"PROJECT"_s, u"Shop"_s}})));
    // There is no title field here, so the title is made from the lint's name: rls_disabled
    // becomes "Rls disabled".
    const auto lint = SupabaseItems::lint(SavedFields({{u"CACHE_KEY"_s, u"k"_s}, {u"LINT"_s, u"rls_disabled"_s},
                                                       {u"LEVEL"_s, u"WARN"_s}, {u"TYPE"_s, u"security"_s}}));
    ASSERT_TRUE(lint);
    EXPECT_EQ(lint->title, u"Rls disabled"_s);
    EXPECT_EQ(lint->state, u"Warning"_s);
    EXPECT_EQ(lint->glance, QStringList{u"Security"_s});
}

TEST_F(SupabaseTest, LiveDetailsSayWhatIsTrueNow)
{
    // The live state deliberately disagrees with the saved rows used below: auth is healthy again,
    // and db is the one failing.
    answer("/v1/projects/abcdefghijklmnopqrst",
           R"({"name":"Shop","region":"eu-west-1","status":"ACTIVE_HEALTHY","database":{"version":"15.1"}})");
    answer("/v1/projects/abcdefghijklmnopqrst/health",
           R"([{"name":"auth","status":"ACTIVE_HEALTHY"},{"name":"db","status":"UNHEALTHY","error":"<b>down</b>"}])");
    answer("/v1/projects/abcdefghijklmnopqrst/advisors/security",
           R"({"lints":[{"name":"rls_disabled","title":"RLS disabled","level":"ERROR","cache_key":"k1",)"
           R"("description":"Tables <exposed>","remediation":"https://supabase.com/docs/guides/rls"}]})");
    supabase.start();
    save();
    const auto provider = this->provider();
    EXPECT_FALSE(provider->hasItems(SupabaseKindIDs::sql()));
    // The saved row says auth is unhealthy. The state and tone come from the live answer, while
    // the title still names the original alert.
    const ItemDetail auth = provider->detail({{u"SERVICE"_s, u"auth"_s}, {u"STATUS"_s, u"UNHEALTHY"_s},
                                              {u"DETAIL"_s, u"timeout"_s}},
                                             SupabaseKindIDs::health(), std::nullopt);
    EXPECT_EQ(auth.state, u"Recovered"_s);
    EXPECT_EQ(auth.tone, ItemDetail::Tone::success);
    EXPECT_EQ(auth.title, u"Auth unhealthy"_s);
    ASSERT_TRUE(auth.bodyHTML);
    // Error text from the service is escaped, so its markup is shown as text and not rendered.
    EXPECT_TRUE(auth.bodyHTML->contains(u"<tr><td>Database</td><td>Unhealthy</td><td>&lt;b&gt;down&lt;/b&gt;</td></tr>"_s));
    // The saved "timeout" is out of date once the service has recovered, so it must not appear
    // among the facts.
    for (const ItemDetailFact &fact : auth.facts)
        EXPECT_NE(fact.label, u"Detail"_s);
    // A detail asks for all six services, pooler included, whereas a monitor with an empty query
    // asks for five.
    EXPECT_EQ(sent().back().path,
              "/v1/projects/abcdefghijklmnopqrst/health?services=db%2Cauth%2Crest%2Crealtime%2Cstorage%2Cpooler");

    // The row holds only a key and a type. The type selects the advisors path, the key finds the
    // lint in the reply, and the rest is read live.
    const ItemDetail lint = provider->detail({{u"CACHE_KEY"_s, u"k1"_s}, {u"TYPE"_s, u"security"_s}},
                                             SupabaseKindIDs::advisors(), std::nullopt);
    EXPECT_EQ(lint.state, u"Error"_s);
    EXPECT_EQ(lint.bodyHTML, u"<p>Tables &lt;exposed&gt;</p>"_s);
    ASSERT_EQ(lint.links.size(), 1);
    EXPECT_EQ(lint.links[0].title, u"How to fix"_s);
    // A key absent from the current reply means the lint is no longer reported, which is shown as
    // fixed and not as an error.
    const ItemDetail fixed = provider->detail({{u"CACHE_KEY"_s, u"gone"_s}, {u"TYPE"_s, u"security"_s}},
                                              SupabaseKindIDs::advisors(), std::nullopt);
    EXPECT_EQ(fixed.state, u"Fixed"_s);
    const size_t before = sent().size();
    // The type becomes part of the request path, so a value that is not a known lint type is
    // refused first; the unchanged request count confirms nothing was sent.
    EXPECT_EQ(supabaseProblem([&] {
                  provider->detail({{u"CACHE_KEY"_s, u"k1"_s}, {u"TYPE"_s, u"../x"_s}}, SupabaseKindIDs::advisors(),
                                   std::nullopt);
              }),
              u"This alert's row does not say which Supabase lint it is."_s);
    EXPECT_EQ(sent().size(), before);
}
