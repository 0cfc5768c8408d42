// The "render" connector against Render's API host on loopback: the query
// words and forms, the cursor paging, both monitors, the sign-in test, the
// pickers, and the items of alert rows with their live details.

#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "Services/Render/RenderMonitors.h"
#include "Services/Render/RenderProvider.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Routes made by answer() want exactly this key as the bearer token, and saveConnector() stores
// the same one, so a request that carries another key ends in a 401 and fails its test.
const QString renderKey = u"rnd_TESTKEY1234567890"_s;

// A fixed clock. The deploys request derives its createdAfter from it: seven days back from
// 2024-05-08 12:00 UTC is 2024-05-01T12:00:00Z, the value the target check spells out.
QDateTime renderNow() { return QDateTime(QDate(2024, 5, 8), QTime(12, 0), QTimeZone::utc()); }

// Turns a thrown QuenlarkError into its message so a test can compare whole sentences. Work that
// does not throw yields "(no error)", which cannot match an expected sentence by accident;
// exceptions of other types pass through and fail the test.
QString renderProblem(const std::function<void()> &work)
{
    try {
        work();
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return u"(no error)"_s;
}

// `extra` is spliced in before the closing brace, so it has to start with a comma. It may repeat a
// key written earlier: the tests count on the later value winning, as when a second "type" turns
// the web service into a static site.
std::string service(const std::string &id, const std::string &name, const std::string &extra = {})
{
    return R"({"id":")" + id + R"(","name":")" + name + R"(","ownerId":"tea-1","type":"web_service",)"
           R"("branch":"main","dashboardUrl":"https://dashboard.render.com/web/)" + id + "\"" + extra + "}";
}

// The times are chosen for the checks: created at 10:00:00.500 to show the fraction being cut,
// started at 10:00:05 and finished at 10:02:05 for a duration of 2m 0s. Inside the raw string the
// \n is a JSON escape, so the decoded commit message has two lines.
std::string deploy(const std::string &id, const std::string &status)
{
    return R"({"id":")" + id + R"(","status":")" + status + R"(","trigger":"new_commit",)"
           R"("commit":{"id":"abcdef0123","message":"Fix login\nmore"},)"
           R"("createdAt":"2024-05-07T10:00:00.500Z","startedAt":"2024-05-07T10:00:05Z","finishedAt":"2024-05-07T10:02:05Z"})";
}

// A list page of `count` wrapped records, the last carrying `cursor` when given.
std::string page(const std::string &key, int count, const std::string &cursor, const std::string &prefix = "d")
{
    std::string body = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            body += ",";
        // Records before the last get the cursors c0, c1 and so on. A client that took its next
        // cursor from any but the last record would therefore ask for the wrong page, and the
        // target check would show it.
        body += R"({"cursor":")" + (i + 1 == count ? cursor : "c" + std::to_string(i)) + R"(",")" + key + "\":"
                + deploy(prefix + std::to_string(i), "build_failed") + "}";
    }
    return body + "]";
}

class RenderTest : public ::testing::Test {
protected:
    RenderTest() : render(u"api.render.com"_s) {}

    // Matches on the path alone, so one route answers every query string sent to it; what was
    // asked is checked through targets(). The tests register their routes before calling
    // render.start().
    void answer(const std::string &path, const std::string &body, int status = 200, httplib::Headers headers = {})
    {
        // Captures by copy, because the handler runs long after the caller's temporary strings are
        // gone.
        render.routes().Get(path, [=](const httplib::Request &req, httplib::Response &res) {
            // Routes added straight through render.routes() skip this key check.
            if (req.get_header_value("Authorization") != "Bearer " + renderKey.toStdString()) {
                res.status = 401;
                return;
            }
            res.status = status;
            for (const auto &[name, value] : headers)
                res.set_header(name.c_str(), value);
            res.set_content(body, "application/json; charset=utf-8");
        });
    }

    RenderClient client() { return RenderAPI::client(renderKey, render.fetcher()); }

    // Builds a new provider on each call over the same store and name cache. Whatever a test
    // expects to survive from one call to the next must have gone through `store` or `names`, not
    // through the provider object.
    std::shared_ptr<RenderProvider> provider()
    {
        return std::make_shared<RenderProvider>(store, render.fetcher(), names, [] { return renderNow(); });
    }
    // Goes through add(), as a form would. The pickers test saves a connector with no /v1/users
    // route in place, so adding must not depend on a successful sign-in.
    void saveConnector(const QString &name = u"main"_s)
    {
        provider()->add({{u"name"_s, name}, {u"token"_s, renderKey}});
    }
    // Leaves `connection` unset; the tests then expect the saved connector, "main", to be used.
    static WatchDefinition monitor(const QString &kind, const QString &body)
    {
        WatchDefinition definition;
        definition.kind = kind;
        definition.body = body;
        return definition;
    }
    // Request targets in the order they arrived, query string included, so tests can check both
    // the order of calls and the exact encoding of parameters.
    std::vector<std::string> targets()
    {
        std::vector<std::string> out;
        for (const auto &request : render.server().requests())
            out.push_back(request.path);
        return out;
    }

    WebTest::HostedServiceFixture render;
    QTemporaryDir home;
    // Takes its path from `home`, so it has to be declared after it: members are built in
    // declaration order and destroyed in reverse, which keeps the directory in place for as long
    // as the store exists.
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    NameCache names;
};

} // namespace

// Constructing RenderFilters is the parse: it either yields the filters or throws the sentence the
// user reads. Repeated services collapse to the first mention, in the order written.
TEST(RenderQuery, WordsAndTheirSentences)
{
    const QString deploys = RenderKindIDs::deploys();
    const QString suspended = RenderKindIDs::suspended();
    EXPECT_EQ(RenderFilters(deploys, u"service:srv-a1 service:srv-b2 service:srv-a1"_s).services,
              (QStringList{u"srv-a1"_s, u"srv-b2"_s}));
    // The filter word is matched in any case, but the ID keeps the case it was typed in.
    EXPECT_EQ(RenderFilters(deploys, u"Service:SRV-A1"_s).services, QStringList{u"SRV-A1"_s});
    // "all" in any case and an empty query both give no workspace, which the suspended monitor
    // takes as every workspace.
    EXPECT_EQ(RenderFilters(suspended, u"workspace:ALL"_s).workspace, std::nullopt);
    EXPECT_EQ(RenderFilters(suspended, QString()).workspace, std::nullopt);
    EXPECT_EQ(RenderFilters(suspended, u"workspace:tea-x9"_s).workspace, u"tea-x9"_s);

    struct Case {
        QString kind, body, sentence;
    };
    // Each row breaks one rule. A comma does not separate services, so "srv-a1,srv-b2" is a single
    // bad ID; a space does separate words, so in "workspace:tea x" the blame falls on "x". IDs
    // made of dots or slashes are refused because a service ID becomes a segment of the request
    // path.
    for (const Case &c : {
             Case{deploys, u"service:srv-a1,srv-b2"_s, u"service:srv-a1,srv-b2 is not a service ID, like service:srv-abc123."_s},
             Case{deploys, u"service:"_s, u"\"service:\" is not a filter: write key:value, like service:srv-abc123. Use service:."_s},
             Case{deploys, u"status:failed"_s, u"Unknown filter \"status:\". Use service:."_s},
             Case{deploys, u"service:.."_s, u"service:.. is not a service ID, like service:srv-abc123."_s},
             Case{suspended, u"workspace:tea-1 workspace:tea-2"_s, u"workspace: is given twice; give it once."_s},
             Case{suspended, u"workspace:tea x"_s, u"\"x\" is not a filter: write key:value, like workspace:tea-abc123. Use workspace:."_s},
             Case{suspended, u"workspace:../x"_s, u"workspace:../x is not a workspace ID, like workspace:tea-abc123."_s},
             Case{u"render.preview"_s, u"service:srv-1"_s, u"render.preview is not a Render monitor type this version runs."_s},
         })
        EXPECT_EQ(renderProblem([&] { RenderFilters(c.kind, c.body); }), c.sentence) << c.body.toStdString();

    // The monitor's own count rules.
    QString eleven;
    // Despite its name the string holds ten services, srv-0 to srv-9; each check below adds the
    // eleventh word.
    for (int i = 0; i < 10; ++i)
        eleven += u"service:srv-"_s + QString::number(i) + u' ';
    // The limit counts distinct services. A second srv-0 leaves ten and passes, while srv-10 makes
    // eleven and is refused.
    EXPECT_EQ(renderProblem([&] { RenderDeploys(eleven + u"service:srv-0"_s, renderNow()); }), u"(no error)"_s);
    EXPECT_EQ(renderProblem([&] { RenderDeploys(eleven + u"service:srv-10"_s, renderNow()); }),
              u"Name 10 services at most; each is asked on every check."_s);
    // The empty text is refused by the monitor, not by the parser: the deploys form below reads
    // the same text as a form with no services.
    EXPECT_EQ(renderProblem([&] { RenderDeploys(QString(), renderNow()); }),
              u"Name a service: service:srv-abc123, one or more. Deploys belong to a service."_s);
}

TEST(RenderQuery, FormsReadAndWriteTheWords)
{
    // The default form writes its choice out as workspace:all instead of leaving the query empty,
    // and reading that text gives the default form back.
    EXPECT_EQ((RenderSuspendedForm{}).query(), u"workspace:all"_s);
    EXPECT_EQ(RenderSuspendedForm::fromQuery(u"workspace:all"_s), RenderSuspendedForm{});
    EXPECT_EQ((RenderSuspendedForm{u"tea-1"_s}).query(), u"workspace:tea-1"_s);
    EXPECT_EQ((RenderSuspendedForm{u"  "_s}).query(), QString());
    // Spaces are taken out even from the middle of an ID, since a space would split the word in
    // two when read back; an entry of only spaces is dropped.
    EXPECT_EQ((RenderDeploysForm{{u"srv-a1"_s, u" "_s, u"srv b2"_s}}).query(), u"service:srv-a1 service:srvb2"_s);
    // Text that does not parse gives no form at all, which a caller can tell apart from the empty
    // form that an empty query gives.
    EXPECT_FALSE(RenderDeploysForm::fromQuery(u"service:"_s));
    EXPECT_EQ(RenderDeploysForm::fromQuery(QString()), RenderDeploysForm{});
    EXPECT_EQ(RenderDeploysForm::fromQuery(u"service:srv-a1 service:srv-b2"_s)->services,
              (QStringList{u"srv-a1"_s, u"srv-b2"_s}));
}

// A reading is the label and tone for a raw status. The match is exact in case: "LIVE" is not the
// known "live", so it is shown as it came, in the neutral tone.
TEST(RenderStates, Readings)
{
    using Tone = ItemDetail::Tone;
    EXPECT_EQ(RenderStates::reading(std::nullopt), std::make_pair(std::optional<QString>(), Tone::neutral));
    EXPECT_EQ(RenderStates::reading(u"pre_deploy_failed"_s), std::make_pair(std::optional(u"Pre-deploy failed"_s), Tone::failed));
    EXPECT_EQ(RenderStates::reading(u"live"_s), std::make_pair(std::optional(u"Live"_s), Tone::success));
    EXPECT_EQ(RenderStates::reading(u"LIVE"_s), std::make_pair(std::optional(u"LIVE"_s), Tone::neutral));
    // The label here is the raw word with its underscores as spaces and a capital first letter,
    // unlike the hyphenated wording given to pre_deploy_failed above.
    EXPECT_EQ(RenderStates::reading(u"pre_deploy_in_progress"_s),
              std::make_pair(std::optional(u"Pre deploy in progress"_s), Tone::progress));
}

TEST_F(RenderTest, PagingStopsOnAShortPageNoCursorOrTheFifthPage)
{
    // The last record does carry a cursor, "z", but 37 records are fewer than the 100 asked for,
    // so the listing must end without following it.
    answer("/v1/short", page("deploy", 37, "z"));
    answer("/v1/full-no-cursor", "[" + std::string(R"({"deploy":)") + deploy("a", "live") + "}]");
    // Serves full pages without end. The cursor names the page, "p0" when none is sent, and page n
    // hands out cursor p(n+1), with record IDs such as p2-17 that stay distinct across pages. Only
    // one digit is read, which is enough for the five pages asked for.
    render.routes().Get("/v1/endless", [](const httplib::Request &req, httplib::Response &res) {
        const std::string at = req.has_param("cursor") ? req.get_param_value("cursor") : "p0";
        const int n = at[1] - '0';
        res.set_content(page("deploy", 100, "p" + std::to_string(n + 1), "p" + std::to_string(n) + "-"), "application/json");
    });
    answer("/v1/empty", "[]");
    answer("/v1/unwrapped", R"([{"cursor":"a","thing":{"id":"x"}}])");
    render.start();

    auto shortList = RenderAPI::pages<RenderDeploy>(client(), u"short"_s, {}, std::nullopt);
    EXPECT_EQ(shortList.items.size(), 37);
    EXPECT_TRUE(shortList.complete);
    EXPECT_TRUE(RenderAPI::pages<RenderDeploy>(client(), u"empty"_s, {}, std::nullopt).complete);
    EXPECT_EQ(RenderAPI::pages<RenderDeploy>(client(), u"full-no-cursor"_s, {}, std::nullopt).items.size(), 1);

    const auto endless = RenderAPI::pages<RenderDeploy>(client(), u"endless"_s, {{u"status"_s, u"x"_s}}, std::nullopt);
    // Five pages of 100 make 500 records. The fifth page was full and offered cursor p5, so the
    // list has to be marked as incomplete.
    EXPECT_EQ(endless.items.size(), 500);
    EXPECT_FALSE(endless.complete);
    std::vector<std::string> endlessTargets;
    // The listings above went to the same server, so their requests are filtered out before
    // counting.
    for (const std::string &target : targets()) {
        if (target.rfind("/v1/endless", 0) == 0)
            endlessTargets.push_back(target);
    }
    ASSERT_EQ(endlessTargets.size(), 5u); // no sixth request
    // The caller's own parameters come first, then the limit, then the cursor. Cursor p1 is the
    // one on the last record of the first page.
    EXPECT_EQ(endlessTargets[0], "/v1/endless?status=x&limit=100");
    EXPECT_EQ(endlessTargets[1], "/v1/endless?status=x&limit=100&cursor=p1");

    // An element with no wrapper key fails the listing on the missing "service".
    const QString unwrapped =
        renderProblem([&] { RenderAPI::pages<RenderDeploy>(client(), u"unwrapped"_s, {}, std::nullopt); });
    EXPECT_EQ(unwrapped, u"The answer could not be read: Render's answer has no [0].service."_s);
}

TEST_F(RenderTest, FailedRepliesInRendersWords)
{
    answer("/v1/services/srv-x1", R"({"message":"not found"})", 404);
    answer("/v1/forbidden", R"({"message":"Forbidden."})", 403);
    answer("/v1/bad", "", 400);
    // The wait is given in Render's ratelimit-reset header, and the test expects to find it in
    // retryAfter().
    answer("/v1/slow-down", "{}", 429, {{"ratelimit-reset", "30"}});
    // A reply that repeats the key back, to check that it does not reach the message shown to the
    // user.
    answer("/v1/echo", R"({"message":"key )" + renderKey.toStdString() + R"( is bad"})", 400);
    render.start();

    // Caught by type instead of through renderProblem(), because the category is checked as well
    // as the text. FAIL() leaves the test when no error comes.
    try {
        client().get<RenderService>(u"services/srv-x1"_s, {}, u"service srv-x1"_s);
        FAIL();
    } catch (const RenderError &error) {
        // The third argument of get() is the label put in front of the sentence; the calls below
        // pass none and get no prefix.
        EXPECT_EQ(error.message(), u"service srv-x1: Not found, or not visible to this token."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::notFound);
    }
    EXPECT_EQ(renderProblem([&] { client().get<RenderService>(u"forbidden"_s, {}, std::nullopt); }),
              u"Not allowed. The workspace may require two-factor authentication, Google sign-in or SAML SSO for API "
              u"keys, or your role may not include it. Render says: Forbidden."_s);
    EXPECT_EQ(renderProblem([&] { client().get<RenderService>(u"bad"_s, {}, std::nullopt); }),
              u"Render refused the request: the request is not valid."_s);
    // A throttled reply arrives as HTTPFetchError, not RenderError; an error of another type would
    // escape this catch and fail the test.
    try {
        client().get<RenderService>(u"slow-down"_s, {}, std::nullopt);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_TRUE(error.isThrottle());
        EXPECT_EQ(error.retryAfter(), u"30"_s);
    }
    const QString echoed = renderProblem([&] { client().get<RenderService>(u"echo"_s, {}, std::nullopt); });
    EXPECT_FALSE(echoed.contains(renderKey)) << echoed.toStdString();
    EXPECT_EQ(RenderError::noConnector(u"prod"_s, {}).message(), u"No Render connector named \"prod\". Available: none."_s);
}

TEST_F(RenderTest, FailedDeploysOfEachServiceInOrder)
{
    answer("/v1/services/srv-a1", service("srv-a1", "api"));
    // Repeats two keys after the defaults: a null dashboardUrl, which leaves the row with no link,
    // and the static_site type.
    answer("/v1/services/srv-b2", service("srv-b2", "web", R"(,"dashboardUrl":null,"type":"static_site")"));
    // The reply holds more than was asked for: dep-2 is live and dep-3 has only an ID. Both have
    // to be dropped on the client's side, and the bare dep-3 must not fail the decoding of the
    // list.
    answer("/v1/services/srv-a1/deploys",
           "[" + std::string(R"({"cursor":"1","deploy":)") + deploy("dep-1", "build_failed") + "},"
               + R"({"cursor":"2","deploy":)" + deploy("dep-2", "live") + "},"
               + R"({"cursor":"3","deploy":{"id":"dep-3"}}])");
    answer("/v1/services/srv-b2/deploys", "[" + std::string(R"({"deploy":)") + deploy("dep-4", "update_failed") + "}]");
    render.start();

    // Rows follow the order of services in the query: dep-1 of srv-a1, then dep-4 of srv-b2.
    const ResultSet result = RenderDeploys(u"service:srv-a1 service:srv-b2"_s, renderNow()).run(client());
    EXPECT_EQ(result.columns, PipelineRuns::columns());
    ASSERT_EQ(result.rows.size(), 2);
    EXPECT_FALSE(result.isTruncated);
    EXPECT_EQ(result.rows.cell(0, 14), u"dep-1"_s);
    EXPECT_EQ(result.rows.cell(0, 5), u"build_failed"_s);
    EXPECT_EQ(result.rows.cell(0, 3), u"Web service"_s);
    EXPECT_EQ(result.rows.cell(0, 11), u"1715076000"_s); // fraction cut
    // The link is the service's dashboardUrl with /deploys/ and the deploy's ID added, which is
    // why srv-b2, without a dashboardUrl, has none.
    EXPECT_EQ(result.rows.cell(0, 13), u"https://dashboard.render.com/web/srv-a1/deploys/dep-1"_s);
    EXPECT_EQ(result.rows.cell(1, 14), u"dep-4"_s);
    EXPECT_EQ(result.rows.cell(1, 3), u"Static site"_s);
    EXPECT_EQ(result.rows.cell(1, 13), std::nullopt);
    // Request 0 was the lookup of the service itself. The three failed states go as one
    // comma-separated value, with commas and colons percent-encoded.
    EXPECT_EQ(targets()[1], "/v1/services/srv-a1/deploys?status=build_failed%2Cupdate_failed%2Cpre_deploy_failed"
                            "&createdAfter=2024-05-01T12%3A00%3A00Z&limit=100");
}

// The first service is answered in full and has a failed deploy, yet the run throws instead of
// returning that row, so a partial answer is never mistaken for a whole one. The label in the
// sentence says which service is missing.
TEST_F(RenderTest, AMissingServiceFailsTheWholeCheck)
{
    answer("/v1/services/srv-a1", service("srv-a1", "api"));
    answer("/v1/services/srv-a1/deploys", "[" + std::string(R"({"deploy":)") + deploy("dep-1", "build_failed") + "}]");
    answer("/v1/services/srv-b2", R"({"message":"not found"})", 404);
    render.start();
    EXPECT_EQ(renderProblem([&] { RenderDeploys(u"service:srv-a1 service:srv-b2"_s, renderNow()).run(client()); }),
              u"service srv-b2: Not found, or not visible to this token."_s);
}

TEST_F(RenderTest, SuspendedServicesOfAWorkspaceOrOfAll)
{
    // Only srv-1 counts as suspended. "Suspended" with a capital on srv-2 and the absent field on
    // srv-3 are both left out, although the request already asks for suspended services only.
    const std::string services =
        "[" + std::string(R"({"service":)")
        + service("srv-1", "api", R"(,"suspended":"suspended","suspenders":["billing","user"],"updatedAt":"2024-01-02T03:04:05.678Z")")
        + R"(},{"service":)" + service("srv-2", "web", R"(,"suspended":"Suspended")") + R"(},{"service":)"
        + service("srv-3", "cron", "") + "}]";
    answer("/v1/services", services);
    render.start();

    const ResultSet all = RenderSuspended(RenderFilters(RenderKindIDs::suspended(), u"workspace:all"_s)).run(client());
    ASSERT_EQ(all.rows.size(), 1);
    EXPECT_EQ(all.rows.cell(0, 3), u"billing,user"_s);
    // The update time in whole seconds: 2024-01-02T03:04:05.678Z is 1704164645, its fraction cut.
    EXPECT_EQ(all.rows.cell(0, 5), u"1704164645"_s);
    (void)RenderSuspended(RenderFilters(RenderKindIDs::suspended(), u"workspace:tea-x9"_s)).run(client());
    // Every workspace means sending no ownerId; a named one adds it between the state and the
    // limit.
    EXPECT_EQ(targets()[0], "/v1/services?suspended=suspended&limit=100");
    EXPECT_EQ(targets()[1], "/v1/services?suspended=suspended&ownerId=tea-x9&limit=100");
}

TEST_F(RenderTest, TheConnectorSignsInRunsAndRemembersNames)
{
    answer("/v1/users", R"({"name":"Ann","email":"ann@acme.test"})");
    answer("/v1/owners", R"([{"cursor":"a","owner":{"id":"tea-1","name":"Acme","type":"team"}},)"
                         R"({"cursor":"b","owner":{"id":"usr-1","name":"Ann","type":"user"}}])");
    answer("/v1/services/srv-a1", service("srv-a1", "api"));
    answer("/v1/services/srv-a1/deploys", "[" + std::string(R"({"deploy":)") + deploy("dep-1", "build_failed") + "}]");
    render.start();

    // The key is checked before the name.
    EXPECT_EQ(renderProblem([&] { provider()->add({{u"name"_s, QString()}, {u"token"_s, QString()}}); }),
              u"Paste the API key."_s);
    EXPECT_EQ(renderProblem([&] { provider()->add({{u"name"_s, u"x"_s}, {u"token"_s, u"rnd_a b"_s}}); }),
              u"The key cannot contain spaces or line breaks."_s);

    // Blanks around a pasted key are trimmed, here two spaces before and a line break after, while
    // the space inside "rnd_a b" above is refused.
    const ConnectorIdentity identity = provider()->test({{u"token"_s, u"  "_s + renderKey + u"\n"_s}});
    EXPECT_EQ(identity.summary, (QStringList{u"Ann \u00B7 ann@acme.test"_s, u"Workspaces: Acme, Ann"_s}));

    saveConnector();
    EXPECT_EQ(provider()->connectors().first().detail, u"render.com"_s);
    // Two queries in one body, separated by a blank line; the context gathers the services of
    // both.
    const WatchDefinition deploys = monitor(RenderKindIDs::deploys(), u"service:srv-a1\n\nservice:srv-2"_s);
    // Nothing has been run yet, so the name cache is empty and the bare IDs are shown.
    EXPECT_EQ(provider()->context(deploys),
              (QList<ItemDetailFact>{{u"Services"_s, u"srv-a1, srv-2"_s}, {u"Watching"_s, u"Failed deploys"_s}}));
    const QueryAnswer answered = provider()->run(monitor(RenderKindIDs::deploys(), u"service:srv-a1"_s), QString());
    EXPECT_EQ(answered.result.rows.size(), 1);
    // The run looked the service up and filed its name under ID, kind and connector.
    EXPECT_EQ(names.name(u"srv-a1"_s, {u"render.service"_s}, u"main"_s), u"api"_s);
    // The same context now reads "api" from the cache; srv-2 has not been looked up and keeps its
    // ID.
    EXPECT_EQ(provider()->context(deploys),
              (QList<ItemDetailFact>{{u"Services"_s, u"api, srv-2"_s}, {u"Watching"_s, u"Failed deploys"_s}}));
    EXPECT_EQ(provider()->context(monitor(RenderKindIDs::suspended(), u"workspace:all"_s)),
              (QList<ItemDetailFact>{{u"Workspace"_s, u"Every workspace"_s}, {u"Watching"_s, u"Suspended services"_s}}));
    // A kind that is not Render's gets the plain query as its only fact, with the line breaks
    // folded into one space.
    EXPECT_EQ(provider()->context(monitor(u"vercel.deployments"_s, u"a\n\nb"_s)),
              (QList<ItemDetailFact>{{u"Query"_s, u"a b"_s}}));

    // A bad query fails before any connector is looked for; a missing one names what exists.
    EXPECT_EQ(renderProblem([&] { provider()->run(monitor(RenderKindIDs::deploys(), u"status:x"_s), QString()); }),
              u"Unknown filter \"status:\". Use service:."_s);
    WatchDefinition elsewhere = monitor(RenderKindIDs::deploys(), u"service:srv-a1"_s);
    elsewhere.connection = u"prod"_s;
    // This query is good, so the check goes on to the connector, and the sentence lists the saved
    // ones.
    EXPECT_EQ(renderProblem([&] { provider()->run(elsewhere, QString()); }),
              u"No Render connector named \"prod\". Available: main."_s);
    EXPECT_EQ(provider()->queryProblem(u"vercel.deployments"_s, u"x"_s),
              u"vercel.deployments is not a Render monitor type this version runs."_s);
}

TEST_F(RenderTest, PickersListWorkspacesAndSearchServices)
{
    // The type must be exactly "team" to be labelled Team; "Team" on the second owner falls to
    // Personal.
    answer("/v1/owners", R"([{"owner":{"id":"tea-1","name":"Acme","type":"team"}},)"
                         R"({"owner":{"id":"usr-1","name":"Ann","type":"Team"}}])");
    // The blank workspace field passed below must count as not set, so no ownerId may be sent.
    // Names, IDs and a null type are varied to exercise the search.
    render.routes().Get("/v1/services", [](const httplib::Request &req, httplib::Response &res) {
        EXPECT_FALSE(req.has_param("ownerId"));
        res.set_content("[" + std::string(R"({"service":)") + service("srv-1", "prod-api") + R"(},{"service":)"
                            + service("srv-prod", "Api", R"(,"type":null)") + R"(},{"service":)"
                            + service("srv-3", "api") + "}]",
                        "application/json");
    });
    render.start();
    saveConnector();

    EXPECT_EQ(provider()->choices(ChoiceList(u"workspaces"_s, {}, {}), std::nullopt),
              (QList<Choice>{{u"tea-1"_s, u"Acme"_s, u"Team"_s}, {u"usr-1"_s, u"Ann"_s, u"Personal"_s}}));
    // Listing a picker also fills the name cache, so a later context can show the workspace by
    // name.
    EXPECT_EQ(names.name(u"tea-1"_s, {u"render.workspace"_s}, u"main"_s), u"Acme"_s);
    // Each search word has to occur, in any case, in the name or the ID. "prod-api" has both in
    // its name, "Api" has prod in its ID srv-prod, and srv-3 named "api" lacks prod. A null type
    // leaves the choice without a detail.
    EXPECT_EQ(provider()->choices(ChoiceList(u"services"_s, u"API prod"_s, {{u"workspace"_s, u"  "_s}}), std::nullopt),
              (QList<Choice>{{u"srv-1"_s, u"prod-api"_s, u"Web service"_s}, {u"srv-prod"_s, u"Api"_s, std::nullopt}}));
    EXPECT_EQ(provider()->choices(ChoiceList(u"services"_s, u"   "_s, {}), std::nullopt).size(), 3);
    EXPECT_EQ(renderProblem([&] { provider()->choices(ChoiceList(u"repos"_s, {}, {}), std::nullopt); }),
              u"Render has no list named repos."_s);
    // With both the list and the connector unknown, the connector is reported: it is resolved
    // before the list's name is looked at.
    EXPECT_EQ(renderProblem([&] { provider()->choices(ChoiceList(u"repos"_s, {}, {}), u"other"_s); }),
              u"No Render connector named \"other\". Available: main."_s);
}

TEST_F(RenderTest, ItemsAndLiveDetails)
{
    answer("/v1/services/srv-a1", service("srv-a1", "api"));
    answer("/v1/services/srv-a1/deploys/dep-1", deploy("dep-1", "build_failed"));
    answer("/v1/services/srv-a1/deploys/dep-gone", R"({"message":"gone"})", 404);
    answer("/v1/services/srv-gone", R"({"message":"gone"})", 410);
    answer("/v1/services/srv-up", service("srv-up", "api-2"));
    render.start();
    saveConnector();
    const auto p = provider();

    // The row as saved with the alert, keyed by column names in capitals. PROJECT_ID and ID are
    // what a live detail needs to find the service and the deploy again.
    const SavedFieldValues deployRow{{u"PROJECT"_s, u"api"_s}, {u"PROJECT_ID"_s, u"srv-a1"_s}, {u"ID"_s, u"dep-1"_s},
                                     {u"STATE"_s, u"build_failed"_s}, {u"MESSAGE"_s, u"Fix login"_s},
                                     {u"TARGET"_s, u"Web service"_s}};
    const auto quick = p->item(deployRow, RenderKindIDs::deploys());
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->reference, u"api \u00B7 Web service"_s);
    EXPECT_EQ(quick->title, u"Fix login"_s);
    EXPECT_EQ(quick->state, u"Build failed"_s);

    // Fetches the service and then the deploy. The branch comes from the service; the commit is
    // cut to seven characters, and 10:00:05 to 10:02:05 gives 2m 0s.
    const ItemDetail live = p->detail(deployRow, RenderKindIDs::deploys(), std::nullopt);
    EXPECT_TRUE(live.isLive);
    EXPECT_EQ(live.facts, (QList<ItemDetailFact>{{u"Branch"_s, u"main"_s}, {u"Commit"_s, u"abcdef0"_s},
                                                 {u"Duration"_s, u"2m 0s"_s}, {u"Trigger"_s, u"New commit"_s}}));

    SavedFieldValues goneDeploy = deployRow;
    goneDeploy.insert(u"ID"_s, u"dep-gone"_s);
    EXPECT_EQ(renderProblem([&] { p->detail(goneDeploy, RenderKindIDs::deploys(), std::nullopt); }),
              u"This deploy no longer exists on Render."_s);
    SavedFieldValues goneService = deployRow;
    // This service answers 410 where the deploy above answered 404; both read as an item that no
    // longer exists.
    goneService.insert(u"PROJECT_ID"_s, u"srv-gone"_s);
    const size_t before = render.server().requests().size();
    EXPECT_EQ(renderProblem([&] { p->detail(goneService, RenderKindIDs::deploys(), std::nullopt); }),
              u"This service no longer exists on Render."_s);
    EXPECT_EQ(render.server().requests().size(), before + 1); // the deploy is not asked for
    SavedFieldValues hostile = deployRow;
    // An ID that would change the request path is refused before anything is sent, so the request
    // count below stays where it was.
    hostile.insert(u"ID"_s, u"../x"_s);
    EXPECT_EQ(renderProblem([&] { p->detail(hostile, RenderKindIDs::deploys(), std::nullopt); }),
              u"This alert's row does not say which Render item it is."_s);
    EXPECT_EQ(render.server().requests().size(), before + 1);

    // The saved row says api, while srv-up is by now called api-2 and its reply has no suspended
    // field.
    const SavedFieldValues suspendedRow{{u"ID"_s, u"srv-up"_s}, {u"SERVICE"_s, u"api"_s},
                                        {u"SUSPENDERS"_s, u"billing,stuck_crashlooping"_s}, {u"BRANCH"_s, u"main"_s}};
    const auto held = p->item(suspendedRow, RenderKindIDs::suspended());
    ASSERT_TRUE(held);
    EXPECT_EQ(held->reference, u"Service"_s);
    EXPECT_EQ(held->state, u"Suspended"_s);
    // Each suspender is put into words and joined with a comma and a space: stuck_crashlooping
    // reads as "crash loop".
    EXPECT_EQ(held->facts.first(), (ItemDetailFact{u"Suspended by"_s, u"billing, crash loop"_s}));
    EXPECT_EQ(held->glance, QStringList{u"by billing, crash loop"_s});
    // An ID alone is too little to build an item from, so none is returned.
    EXPECT_FALSE(p->item({{u"ID"_s, u"srv-1"_s}}, RenderKindIDs::suspended()));

    // Resumed since: the live name, no suspenders, success.
    const ItemDetail resumed = p->detail(suspendedRow, RenderKindIDs::suspended(), std::nullopt);
    EXPECT_EQ(resumed.title, u"api-2"_s);
    EXPECT_EQ(resumed.state, u"Resumed"_s);
    EXPECT_EQ(resumed.tone, ItemDetail::Tone::success);
    // The "Suspended by" fact of the saved row must be gone once the live answer shows the service
    // running.
    EXPECT_EQ(resumed.facts, (QList<ItemDetailFact>{{u"Branch"_s, u"main"_s}}));
    EXPECT_TRUE(resumed.glance.isEmpty());
    EXPECT_TRUE(resumed.isLive);
}
