// The rules every hosted service keeps, each run through the real quenlark
// executable with `--check` against services that page differently: Linear
// (a GraphQL cursor posted in the body) and Vercel (an "until" address
// item), with Databricks for a kind of a long budget and GitHub for an
// address edited by hand. One fixture per rule: a repeated cursor or page,
// a server still starting, an empty query, a 400 about the token, a secret
// echoed raw, percent-encoded and in Base64 (and in Retry-After), and a host
// edited in connectors.json after the token was saved.

#include "Connectors/AppIdentity.h"
#include "Connectors/Secrets.h"
#include "HostedServiceFixture.h"
#include "TestSupport/TestSupport.h"
#include "platform/Secrets/SecretServiceStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Runs the real executable's --check in throwaway homes against loopback servers and compares its
// printed report, its request count and sometimes its exit code. A RulesService holds a provider's
// host, token and kinds, and a function that installs one scenario's route. rulesCheck installs
// that route on a fixture, starts it and hands over to rulesCheckHome, which writes
// connectors.json and a watch, stores the token in the keyring and calls rulesRunCheck to launch
// the process. The tests own the atomic request counters that the server's handlers increment, so
// a counter can be read after its fixture is gone.
void rulesWrite(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing folders, and a fresh home has no watches folder yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT_TRUE returns from the function it stands in, so this helper has to return void. The
    // file is closed when it goes out of scope, which puts its bytes in place before a process is
    // started.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::string rulesBase64(const std::string &text) { return QByteArray::fromStdString(text).toBase64().toStdString(); }
std::string rulesPercent(const std::string &text)
{
    // An underscore is unreserved and would normally stay as it is. Naming it in the third
    // argument forces it to %5F, so lin_api becomes lin%5Fapi and differs from the raw form.
    return QUrl::toPercentEncoding(QString::fromStdString(text), {}, "_").toStdString();
}

// The echoes a careless service puts in an error: the token raw, percent-
// encoded and in Base64.
std::string rulesEchoes(const std::string &token)
{
    // The Base64 echo covers the whole header value. "Bearer " is seven bytes and Base64 works in
    // groups of three, so its last byte shares a group with the token's first two: a plain search
    // for the encoded token alone would not find it here.
    return token + " / " + rulesPercent(token) + " / " + rulesBase64("Bearer " + token);
}

// One service as the rules meet it: its host, connector, token, and how it
// answers each rule's fixture.
struct RulesService {
    QString provider;
    QString host;
    std::string token;
    QString kind;       // a kind whose query may be empty
    QString strictKind; // one that needs a query
    QString noun;       // the kind's rows, plural
    // Installs the routes of one scenario.
    std::function<void(httplib::Server &, const std::string &scenario, std::atomic<int> &requests)> routes;
};

// Gives the inside of a nodes array, fifty objects joined by commas without the brackets, so
// callers wrap it. With first = 1 the rows run from id-1 and ENG-1 to id-50 and ENG-50.
std::string rulesLinearPage(int first)
{
    std::string nodes;
    for (int i = 0; i < 50; ++i)
        nodes += (i ? "," : "") + std::string(R"({"id":"id-)") + std::to_string(first + i) + R"(","identifier":"ENG-)"
                 + std::to_string(first + i) + "\"}";
    return nodes;
}

// The static is built on first use and lives to the end of the program, so pointers to it stay
// valid and tests can tell services apart by address.
const RulesService &rulesLinear()
{
    static const RulesService service{
        u"linear"_s, u"api.linear.app"_s, "lin_api_rules0123456789abcdef", u"linear.issues"_s, u"linear.triage"_s,
        u"issues"_s,
        [](httplib::Server &server, const std::string &scenario, std::atomic<int> &requests) {
            // This body runs when a test installs the routes, after the static is complete, so it
            // may call rulesLinear() again. The token is copied because the handler outlives this
            // call; the counter is held by reference.
            const std::string token = rulesLinear().token;
            server.Post("/graphql", [scenario, token, &requests](const httplib::Request &, httplib::Response &res) {
                // Counted before the scenario is looked at, so a refused or slow request counts
                // too.
                ++requests;
                if (scenario == "repeated") {
                    // Says more exists, and names the same cursor every time.
                    res.set_content(R"({"data":{"issues":{"nodes":[)" + rulesLinearPage(1)
                                        + R"(],"pageInfo":{"hasNextPage":true,"endCursor":"c1"}}}})",
                                    "application/json");
                } else if (scenario == "empty") {
                    // The same fifty rows, but the page says nothing follows, so one request is
                    // enough.
                    res.set_content(R"({"data":{"issues":{"nodes":[)" + rulesLinearPage(1)
                                        + R"(],"pageInfo":{"hasNextPage":false}}}})",
                                    "application/json");
                } else if (scenario == "starting") {
                    // Still starting: no answer before the check's budget ends.
                    std::this_thread::sleep_for(std::chrono::seconds(6));
                    res.status = 503;
                } else if (scenario == "token400") {
                    // Linear refuses a key with a 400 and its authentication code.
                    res.status = 400;
                    // The status alone could as well mean a bad query. The code under extensions
                    // is what marks this as a refused key.
                    res.set_content(R"({"errors":[{"message":"Authentication required, not authenticated",)"
                                    R"("extensions":{"code":"AUTHENTICATION_ERROR"}}]})",
                                    "application/json");
                } else if (scenario == "echo") {
                    // No error status is set here: GraphQL reports a failed query in the errors
                    // list, with data null.
                    res.set_content(R"({"data":null,"errors":[{"message":"Unknown team for )" + rulesEchoes(token)
                                        + R"("}]})",
                                    "application/json");
                } else if (scenario == "retry") {
                    res.status = 429;
                    // Retry-After holds a number of seconds or an HTTP date, and the token is
                    // neither.
                    res.set_header("Retry-After", token);
                }
            });
        }};
    return service;
}

// The same scenarios as rulesLinear(), but paging is a GET whose next page is a number in
// pagination.next, and a page has two rows instead of fifty.
const RulesService &rulesVercel()
{
    static const RulesService service{
        u"vercel"_s, u"api.vercel.com"_s, "vcpRULES1234567890abcdef", u"vercel.deployments"_s, u"vercel.domains"_s,
        u"deployments"_s,
        [](httplib::Server &server, const std::string &scenario, std::atomic<int> &requests) {
            const std::string token = rulesVercel().token;
            server.Get("/v7/deployments", [scenario, token, &requests](const httplib::Request &, httplib::Response &res) {
                ++requests;
                // Both scenarios share the two rows and differ in pagination.next. It is 1000 in
                // each "repeated" answer, so the second page points to itself, and null for
                // "empty", which ends the list after one request.
                if (scenario == "repeated" || scenario == "empty") {
                    // "repeated": the same page and the same "next" every time.
                    res.set_content(R"({"deployments":[{"uid":"d1","name":"web","readyState":"ERROR"},)"
                                    R"({"uid":"d2","name":"web","readyState":"ERROR"}],)"
                                        + std::string(scenario == "repeated" ? R"("pagination":{"next":1000}})"
                                                                             : R"("pagination":{"next":null}})"),
                                    "application/json");
                } else if (scenario == "starting") {
                    // Six seconds outlast the 2.25 s that a scale of 0.05 leaves of the default
                    // budget, so the client gives up before the 503 is sent.
                    std::this_thread::sleep_for(std::chrono::seconds(6));
                    res.status = 503;
                } else if (scenario == "token400") {
                    // Vercel marks a refused token in its error body.
                    res.status = 400;
                    // invalidToken tells this 400 apart from a complaint about the query, such as
                    // the one in the "echo" scenario.
                    res.set_content(R"({"error":{"code":"forbidden","message":"Not authorized","invalidToken":true}})",
                                    "application/json");
                } else if (scenario == "echo") {
                    // Unlike Linear's echo, this one comes with an error status, so redaction is
                    // tested on both ways of reporting an error.
                    res.status = 400;
                    res.set_content(R"({"error":{"code":"bad_request","message":"Unknown team for )"
                                        + rulesEchoes(token) + R"("}})",
                                    "application/json");
                } else if (scenario == "retry") {
                    res.status = 429;
                    res.set_header("Retry-After", token);
                }
            });
        }};
    return service;
}

// The outcome of one process. exitCode stays -1 when the process did not start or did not finish
// in time.
struct RulesRun {
    QString out;
    QString err;
    int exitCode = -1;
    QString all() const { return out + err; }
};

// `quenlark --check` of the watches in `home`, reaching every host of the
// fixture on loopback.
RulesRun rulesRunCheck(const QString &home, const WebTest::HostedServiceFixture &fixture,
                       const QString &budgetScale = {})
{
    QProcess process;
    // Starts from the test's own environment, so what the keyring session set up there reaches the
    // child. The inserts then replace single values.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUENLARK_HOME"_s, home);
    env.insert(u"QUENLARK_TEST_HTTP_CA_FILE"_s, fixture.caFile());
    env.insert(u"QUENLARK_TEST_HTTP_CONNECT_TO"_s, fixture.routing().connectTo.join(u' '));
    if (!budgetScale.isEmpty())
        env.insert(u"QUENLARK_TEST_BUDGET_SCALE"_s, budgetScale);
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QUENLARK_EXECUTABLE), {u"--check"_s});
    RulesRun run;
    // False also when the program cannot be started. The result is then empty, so a comparison
    // with the expected text fails instead of the test hanging.
    if (!process.waitForFinished(120000))
        return run;
    // The temporary path differs between runs; replacing it with HOME lets a test compare the
    // whole text. stderr keeps the real path.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).replace(home, u"HOME"_s);
    run.err = QString::fromUtf8(process.readAllStandardError());
    run.exitCode = process.exitCode();
    return run;
}

// A home with one connector of `provider` (its secret in the keyring) and one
// watch, checked once.
RulesRun rulesCheckHome(const WebTest::HostedServiceFixture &fixture, const QString &provider, const QString &settings,
                        const std::string &token, const QByteArray &watch, const QString &budgetScale = {})
{
    // Has to outlive the run, because the folder is deleted when this function returns.
    QTemporaryDir dir;
    const QString home = dir.path();
    // The random part of the folder's name goes into the connector name, and so into the keyring
    // account, which keeps runs that share a keyring apart.
    const QString name = provider + u'-' + QFileInfo(home).fileName();
    // Settings go in as a complete JSON object, such as {}. The three-argument arg() fills the
    // places in one pass, so a percent sign in a value is not taken for another place.
    rulesWrite(home + u"/connectors.json"_s, u"[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"%2\",\"settings\":%3}]"_s
                                                 .arg(name, provider, settings)
                                                 .toUtf8());
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    // The account has to match the provider and name written to connectors.json above.
    const QString account = provider + u'/' + name;
    secrets->setSecret(QString::fromStdString(token), account);
    rulesWrite(home + u"/watches/rules.sql"_s, watch);
    const RulesRun run = rulesRunCheck(home, fixture, budgetScale);
    // Removed after the run, as the program needs the secret during it. The "/destination" entry
    // is cleared too, although this helper does not write it.
    secrets->removeSecret(account);
    secrets->removeSecret(account + u"/destination"_s);
    return run;
}

// Routes go in before start(), and the fixture stays alive until the check has ended.
RulesRun rulesCheck(const RulesService &service, const std::string &scenario, const QByteArray &watch,
                    std::atomic<int> &requests, const QString &budgetScale = {})
{
    WebTest::HostedServiceFixture fixture(service.host);
    service.routes(fixture.routes(), scenario, requests);
    fixture.start();
    return rulesCheckHome(fixture, service.provider, u"{}"_s, service.token, watch, budgetScale);
}

bool rulesKeyringReady()
{
    return qEnvironmentVariable("QUENLARK_TEST_SECRET_SERVICE") == u"1";
}

// A macro and not a function, because FAIL and GTEST_SKIP return from the function they are
// written in, and that must be the test body. Where servers are required a missing keyring fails
// the test; elsewhere the test is skipped.
#define RULES_NEED_KEYRING()                                                                                           \
    if (!rulesKeyringReady()) {                                                                                        \
        if (TestSupport::serversRequired())                                                                            \
            FAIL() << "scripts/test did not provide its private keyring";                                              \
        GTEST_SKIP() << "needs the private keyring that scripts/test starts";                                          \
    }

// A service added here goes through each test that loops over this list, so its routes have to
// answer the scenarios those tests name.
const QList<const RulesService *> &rulesServices()
{
    static const QList<const RulesService *> list{&rulesLinear(), &rulesVercel()};
    return list;
}

// Two header lines, then the query. The calls below pass an empty query, which leaves a file of
// just the header.
QByteArray rulesWatch(const QString &kind, const QString &query)
{
    return (u"-- name: Rules\n-- kind: "_s + kind + u'\n' + query).toUtf8();
}

} // namespace

// The first answer names c1 or 1000 as the next page. The second request asks for it and is given
// the same name again, and there the run has to stop and treat the list as incomplete.
TEST(CheckServiceRules, ARepeatedCursorOrPageEndsTheListIncompleteWithNoRowTwice)
{
    RULES_NEED_KEYRING();
    for (const RulesService *service : rulesServices()) {
        SCOPED_TRACE(service->provider.toStdString());
        std::atomic<int> requests{0};
        const RulesRun run = rulesCheck(*service, "repeated", rulesWatch(service->kind, {}), requests);
        // Two identical pages must count once: 50 rows and not 100 for Linear, 2 and not 4 for
        // Vercel.
        const int rows = service == &rulesVercel() ? 2 : 50;
        EXPECT_EQ(run.out, u"Watches: HOME/watches\n\u2713 Rules (rules.sql): ran OK, %1 matching %2\n"
                           u"  warning: More than the %1 rows fetched match, so nothing is compared. Narrow the query.\n"_s
                               .arg(rows)
                               .arg(service->noun))
            << run.all().toStdString();
        // The page named twice is read twice, never ten times.
        EXPECT_EQ(requests.load(), 2);
    }
}

// Two halves: a slow kind with a longer budget must get its answer, and services on the default
// budget must be cut off with a message about that budget.
TEST(CheckServiceRules, AKindHoldsToItsOwnBudgetAndACheckItsBudgetEndsSaysSo)
{
    RULES_NEED_KEYRING();
    // Every budget at a twentieth: the default 45 s is 2.25 s, a Databricks
    // statement's 200 s is 10 s.
    const QString scale = u"0.05"_s;

    // A warehouse still starting for three polls (3.5 s of pauses, past the
    // default budget) answers within the kind's own.
    const std::string token = "dapiRULES0123456789";
    const QString host = u"dbc-rules0test-1a2b.cloud.databricks.com"_s;
    WebTest::HostedServiceFixture workspace(host);
    std::atomic<int> polls{0};
    // total_row_count agrees with the two rows in data_array, and the expected report has no
    // warning about missing rows.
    const std::string done = R"({"statement_id":"s-1","status":{"state":"SUCCEEDED"},"manifest":{"schema":{"columns":[)"
                             R"({"name":"ID","type_name":"LONG"}]},"total_row_count":2},)"
                             R"("result":{"data_array":[["1"],["2"]]}})";
    // The first answer is already PENDING, so the rows can come only from polling the statement's
    // own address.
    workspace.routes().Post("/api/2.0/sql/statements", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"statement_id":"s-1","status":{"state":"PENDING"}})", "application/json");
    });
    workspace.routes().Get("/api/2.0/sql/statements/s-1", [&](const httplib::Request &, httplib::Response &res) {
        // The increment comes first: polls 1 and 2 are below 3 and get PENDING, poll 3 gets the
        // result.
        res.set_content(++polls < 3 ? std::string(R"({"statement_id":"s-1","status":{"state":"PENDING"}})") : done,
                        "application/json");
    });
    workspace.start();
    const RulesRun started =
        rulesCheckHome(workspace, u"databricks"_s, u"{\"host\":\"%1\",\"warehouse\":\"w1\"}"_s.arg(host), token,
                       "-- name: Rules\n-- kind: databricks.custom-sql\nSELECT id AS ID FROM t\n", scale);
    EXPECT_EQ(started.out, u"Watches: HOME/watches\n\u2713 Rules (rules.sql): ran OK, 2 matching rows\n"_s)
        << started.all().toStdString();
    // Exactly three: the run neither gave up early nor asked again after SUCCEEDED.
    EXPECT_EQ(polls.load(), 3);

    // A server that is still starting when the default budget ends: the check
    // says its budget ended it, not that the network timed out.
    for (const RulesService *service : rulesServices()) {
        SCOPED_TRACE(service->provider.toStdString());
        std::atomic<int> requests{0};
        const RulesRun run = rulesCheck(*service, "starting", rulesWatch(service->kind, {}), requests, scale);
        // The budget of 2.25 s is shown as 3, a whole number rounded up.
        EXPECT_EQ(run.out, u"Watches: HOME/watches\n\u2717 Rules (rules.sql): could not run (timeout): The check "
                           u"ran out of its 3-second budget before its first answer.\n"_s)
            << run.all().toStdString();
    }
}

// The scenario stays the same and the kind changes: the first kind lists without a filter, the
// strict one has its file rejected.
TEST(CheckServiceRules, AnEmptyQueryRunsForAKindThatGivesItAMeaningAndNotForOneThatDoesNot)
{
    RULES_NEED_KEYRING();
    for (const RulesService *service : rulesServices()) {
        SCOPED_TRACE(service->provider.toStdString());
        std::atomic<int> requests{0};
        const RulesRun ran = rulesCheck(*service, "empty", rulesWatch(service->kind, {}), requests);
        const int rows = service == &rulesVercel() ? 2 : 50;
        EXPECT_EQ(ran.out, u"Watches: HOME/watches\n\u2713 Rules (rules.sql): ran OK, %1 matching %2\n"_s.arg(rows).arg(
                               service->noun))
            << ran.all().toStdString();
        EXPECT_EQ(requests.load(), 1);

        std::atomic<int> none{0};
        const RulesRun refused = rulesCheck(*service, "empty", rulesWatch(service->strictKind, {}), none);
        EXPECT_EQ(refused.out, u"Watches: HOME/watches\n\u2717 rules.sql: the file is invalid: The file has no SQL "
                               u"after its header.\n"_s)
            << refused.all().toStdString();
        // Zero requests show that the file was refused while being read, not by the service.
        EXPECT_EQ(none.load(), 0);
    }
}

// A 400 often points at the query, and then the watch file would be blamed. Here the body names
// the token as the cause, so the error must be an authentication failure and the file still counts
// as valid.
TEST(CheckServiceRules, ARefusalOfTheTokenIsTheChecksFailureNotABrokenFile)
{
    RULES_NEED_KEYRING();
    for (const RulesService *service : rulesServices()) {
        SCOPED_TRACE(service->provider.toStdString());
        std::atomic<int> requests{0};
        const RulesRun run = rulesCheck(*service, "token400", rulesWatch(service->kind, {}), requests);
        EXPECT_TRUE(run.out.startsWith(u"Watches: HOME/watches\n\u2717 Rules (rules.sql): could not run "
                                       u"(authentication): The token was refused."_s))
            << run.all().toStdString();
        EXPECT_FALSE(run.out.contains(u"the file is invalid"_s)) << run.out.toStdString();
        EXPECT_EQ(run.exitCode, 1);
    }
}

TEST(CheckServiceRules, ASecretEchoedRawEncodedOrInRetryAfterNeverReachesTheOutput)
{
    RULES_NEED_KEYRING();
    for (const RulesService *service : rulesServices()) {
        SCOPED_TRACE(service->provider.toStdString());
        const std::string token = service->token;
        // The same three strings that rulesEchoes() sends. For Vercel the first two are equal, as
        // its token has no character that gets encoded.
        const QStringList forms{QString::fromStdString(token), QString::fromStdString(rulesPercent(token)),
                                QString::fromStdString(rulesBase64("Bearer " + token))};

        std::atomic<int> requests{0};
        const RulesRun echoed = rulesCheck(*service, "echo", rulesWatch(service->kind, {}), requests);
        // The service's words about the query stay, and each echo is
        // redacted (what is left of an encoded one is the encoded "Bearer "
        // or an encoded "_" before it, never the token).
        EXPECT_TRUE(echoed.out.contains(u"refused the request: Unknown team for <redacted> / "_s))
            << echoed.all().toStdString();
        // One mark for each echo: raw, percent-encoded and Base64.
        EXPECT_EQ(echoed.out.count(u"<redacted>"_s), 3) << echoed.all().toStdString();
        for (const QString &form : forms)
            EXPECT_FALSE(echoed.all().contains(form)) << form.toStdString() << "\n" << echoed.all().toStdString();

        const RulesRun limited = rulesCheck(*service, "retry", rulesWatch(service->kind, {}), requests);
        // A Retry-After that is no wait is not repeated at all.
        EXPECT_EQ(limited.out, u"Watches: HOME/watches\n\u2717 Rules (rules.sql): could not run (rate limit): Rate "
                               u"limited. The next check will try again.\n"_s)
            << limited.all().toStdString();
        for (const QString &form : forms)
            EXPECT_FALSE(limited.all().contains(form)) << form.toStdString();
    }
}

// The connector keeps its name and its saved token while its address changes between two runs. The
// first run must work, and the second must stop before it sends anything.
TEST(CheckServiceRules, ATokenIsNotSentToAnAddressEditedByHandAfterItWasSaved)
{
    RULES_NEED_KEYRING();
    const std::string token = "github_pat_RULES1234567890abcdef";
    // Both hosts lead to the same server, and the API paths of both are answered. A request to the
    // edited address would therefore succeed and be counted, instead of failing to connect and
    // hiding that it was sent.
    WebTest::HostedServiceFixture github(QStringList{u"api.github.com"_s, u"ghe.example.test"_s});
    std::atomic<int> elsewhere{0};
    const auto answer = [&](const httplib::Request &req, httplib::Response &res) {
        // rfind at position 0 is a starts-with test, so a port after the host name does not
        // matter.
        if (req.get_header_value("Host").rfind("ghe.example.test", 0) == 0)
            ++elsewhere;
        res.set_content(R"({"total_count":0,"incomplete_results":false,"items":[]})", "application/json");
    };
    github.routes().Get("/search/issues", answer);
    github.routes().Get("/api/v3/search/issues", answer);
    github.start();

    QTemporaryDir dir;
    const QString home = dir.path();
    const QString name = u"gh-"_s + QFileInfo(home).fileName();
    // Rewrites the whole file under the same connector name, so the keyring account stays the
    // same.
    const auto connectors = [&](const QString &api, const QString &host) {
        rulesWrite(home + u"/connectors.json"_s,
                   u"[{\"isDefault\":true,\"name\":\"%1\",\"provider\":\"github\",\"settings\":{\"api\":\"%2\","
                   u"\"host\":\"%3\"}}]"_s.arg(name, api, host)
                       .toUtf8());
    };
    connectors(u"https://api.github.com"_s, u"github.com"_s);
    const SecretStorePointer secrets = SecretServiceStore::forIdentity(AppIdentity::current());
    const QString account = u"github/"_s + name;
    secrets->setSecret(QString::fromStdString(token), account);
    rulesWrite(home + u"/watches/bugs.sql"_s, "-- name: Bugs\n-- kind: github.issues\nrepo:acme/api is:open\n");

    // Saved before destinations were kept: the first use records github.com.
    const RulesRun first = rulesRunCheck(home, github);
    // The edit must come after the first run. That run ties the token to github.com, which gives
    // the second run an address to compare with.
    connectors(u"https://ghe.example.test/api/v3"_s, u"ghe.example.test"_s);
    const RulesRun moved = rulesRunCheck(home, github);
    secrets->removeSecret(account);
    secrets->removeSecret(account + u"/destination"_s);
    EXPECT_EQ(first.out, u"Watches: HOME/watches\n\u2713 Bugs (bugs.sql): ran OK, 0 matching items\n"_s)
        << first.all().toStdString();
    EXPECT_EQ(moved.out, u"Watches: HOME/watches\n\u2717 Bugs (bugs.sql): could not run (authentication): Type the "
                         u"token again: it is only sent to the address it was saved for.\n"_s)
        << moved.all().toStdString();
    // The message alone would not prove it; the counter shows that no search reached the edited
    // host.
    EXPECT_EQ(elsewhere.load(), 0);
}
