// The HTTP / JSON connector over a TLS server on loopback under two hosts:
// value, list and page monitors, the key only under its site, the answers
// that end a check, the live details and the connector's test.

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "HostedServiceFixture.h"
#include "QtPrinting.h"
#include "Services/Feeds/RSSProvider.h"
#include "Services/Web/HTTPProvider.h"
#include "Support/WebError.h"
#include "Transports/WebFetch.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shared by the tests that look for the key in request headers and by those that check it stays
// out of error messages.
const QString httpTestKey = u"sk_live_HTTPMONITOR123"_s;

// SetUp starts a fresh server for each test, and the helpers act on it through short-lived
// providers. What lasts between calls is the connector file in dir and the secrets object, so a
// connector added through one provider is found by the next.
class HTTPProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &r = fixture.routes();
        r.Get("/v1/status", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"status":"ok","count":7,"items":[{"state":"up"},{"state":"down"},{"state":"up"}]})",
                            "application/json");
        });
        // Four elements, each unlike the others: a complete one, one with a blank title and an
        // unusable link, one without an id, and a bare number that is not an object at all.
        r.Get("/v1/orders", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"J({"data":[{"id":1,"name":"First","html_url":"https://shop.example.org/o/1"},)J"
                            R"J({"id":2,"title":"  ","summary":"Second","link":"javascript:alert(1)"},)J"
                            R"J({"uid":"x"}, 5]})J",
                            "application/json");
        });
        // The path begins with the same characters as /v1 without lying under it. It answers
        // normally, so a key wrongly allowed here would show up as a check that succeeds.
        r.Get("/v10/secret", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"status":"v10"})", "application/json");
        });
        r.Get("/v1/html", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><body>hi</body></html>", "text/html; charset=utf-8");
        });
        // The key is placed in the Location header on purpose, so that a message quoting the
        // target has something to redact.
        r.Get("/v1/moved", [](const httplib::Request &, httplib::Response &res) {
            res.status = 302;
            res.set_header("Location", "https://other.example.net/next?key=" + httpTestKey.toStdString());
        });
        // The brackets add two bytes to the padding, so this body is two over the limit, while
        // /v1/exact pads with bodyLimit - 2 and lands on it exactly. Both are valid JSON, an empty
        // array, so size alone decides the outcome.
        r.Get("/v1/huge", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("[" + std::string(WebClient::bodyLimit, ' ') + "]", "application/json");
        });
        r.Get("/v1/exact", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("[" + std::string(WebClient::bodyLimit - 2, ' ') + "]", "application/json");
        });
        // A 403 can also mean refused credentials. The remaining count of 0 and the Retry-After
        // header mark this one as a rate limit instead.
        r.Get("/v1/limited", [](const httplib::Request &, httplib::Response &res) {
            res.status = 403;
            res.set_header("X-RateLimit-Remaining", "0");
            res.set_header("Retry-After", "30");
        });
        r.Get("/v1/down", [](const httplib::Request &, httplib::Response &res) { res.status = 503; });
        r.Get("/v1/denied", [](const httplib::Request &, httplib::Response &res) { res.status = 401; });
        // The title has outer spaces, an entity and a UTF-8 letter, the phrase has a non-breaking
        // space, and "sold-out" stands only in an attribute. The page checks depend on each of
        // these details.
        r.Get("/product", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<html><head><title>  Caf\xC3\xA9 &amp; Mugs </title></head><body><p>In&nbsp;stock "
                            "now</p><a data-state=\"sold-out\">x</a></body></html>",
                            "text/html");
        });
        // The site root answers 404 so that the connector test can show that a server which
        // answers at all counts as reached.
        r.Get("/", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
        });
        fixture.start();
    }

    LocalConnectorStore store() const
    {
        // Each call opens the same file again, so edits made to it on disk are seen, while the
        // secrets stay in the one shared object.
        return LocalConnectorStore(dir.filePath(u"connectors.json"_s), secrets);
    }
    HTTPProvider provider() const { return HTTPProvider(store(), fixture.fetcher()); }
    void addConnector(const QString &name, const QString &site, const std::optional<QString> &key,
                      const QString &header = {})
    {
        FormValues values{{u"name"_s, name}, {u"site"_s, site}};
        if (key)
            values.insert(u"secret"_s, *key);
        if (!header.isEmpty())
            values.insert(u"header"_s, header);
        provider().add(values);
    }
    // Runs one check the way a saved monitor would, on a new provider. Tests with a single
    // connector leave connection empty; once there are several, they name the one they mean.
    QueryAnswer run(const QString &kind, const QString &body, const std::optional<QString> &connection = std::nullopt)
    {
        WatchDefinition definition;
        definition.id = u"watch.sql"_s;
        definition.kind = kind;
        definition.body = body;
        definition.connection = connection;
        return provider().run(definition, u"quenlark:watch.sql"_s);
    }
    // Gives the message of a failed check, or "(no failure)", so a check that unexpectedly
    // succeeds appears as a plain text mismatch. Other exception types are not caught and fail the
    // test by themselves.
    QString failure(const QString &kind, const QString &body, const std::optional<QString> &connection = std::nullopt)
    {
        try {
            run(kind, body, connection);
            return u"(no failure)"_s;
        } catch (const QuenlarkError &error) {
            return error.message();
        }
    }
    std::vector<WebTest::RecordedRequest> requests() { return fixture.server().requests(); }

    WebTest::HostedServiceFixture fixture{QStringList{u"api.example.com"_s, u"shop.example.org"_s}};
    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(HTTPProviderTest, NoConnectorSentences)
{
    EXPECT_EQ(failure(u"http.value"_s, u"url:https://api.example.com/v1/status path:$.status"_s),
              u"No HTTP / JSON connector yet. Add one in Settings \u203A Connectors."_s);
    addConnector(u"web"_s, {}, std::nullopt);
    EXPECT_EQ(failure(u"http.value"_s, u"url:https://api.example.com/v1/status path:$.status"_s, u"other"_s),
              u"No HTTP / JSON connector named \"other\". Available: web."_s);
    // Both checks ended before anything was sent: choosing the connector comes ahead of fetching.
    EXPECT_TRUE(requests().empty());
}

TEST_F(HTTPProviderTest, ValueRowsForEachMatchAndRule)
{
    addConnector(u"web"_s, {}, std::nullopt);
    // The wildcard gives one row for each match, and each row carries its concrete path, so the
    // second state is reported as $.items[1].state.
    const QueryAnswer every = run(u"http.value"_s, u"url:https://api.example.com/v1/status path:$.items[*].state"_s);
    EXPECT_EQ(every.result.columns, HTTPMonitor::valueColumns());
    ASSERT_EQ(every.result.rows.size(), 3);
    EXPECT_EQ(every.result.rows[1],
              (ResultRow{u"https://api.example.com/v1/status"_s, u"$.items[1].state"_s, u"down"_s, u"down"_s,
                         u"changes"_s, u"string"_s, u"200"_s}));
    EXPECT_TRUE(every.warnings.isEmpty());

    // Under a rule the fourth column says "met" instead of repeating the value, and the fifth
    // holds the rule as written. Here 7 is above 5, so there is a row.
    const QueryAnswer above = run(u"http.value"_s, u"url:https://api.example.com/v1/status path:$.count above:5"_s);
    ASSERT_EQ(above.result.rows.size(), 1);
    EXPECT_EQ(above.result.rows[0][3], u"met"_s);
    EXPECT_EQ(above.result.rows[0][4], u"above:5"_s);
    EXPECT_EQ(above.result.rows[0][5], u"number"_s);
    // The comparison is strict: 7 is not above 7, so no row comes back.
    EXPECT_EQ(run(u"http.value"_s, u"url:https://api.example.com/v1/status path:$.count above:7"_s).result.rows.size(), 0);

    // Without a rule, a path that matches nothing still gives a row, with a null value and the
    // word "missing", so a disappearance counts as a change. With equals:x, below, the same path
    // gives no row.
    const QueryAnswer missing = run(u"http.value"_s, u"url:https://api.example.com/v1/status path:$.gone"_s);
    EXPECT_EQ(missing.warnings, QStringList{u"Nothing at $.gone in the answer of api.example.com/v1/status."_s});
    ASSERT_EQ(missing.result.rows.size(), 1);
    EXPECT_EQ(missing.result.rows[0], (ResultRow{u"https://api.example.com/v1/status"_s, u"$.gone"_s, std::nullopt,
                                                 u"missing"_s, u"changes"_s, std::nullopt, u"200"_s}));
    EXPECT_EQ(run(u"http.value"_s, u"url:https://api.example.com/v1/status path:$.gone equals:x"_s).result.rows.size(), 0);
}

TEST_F(HTTPProviderTest, ItemRowsKeysTitlesAndLinks)
{
    addConnector(u"web"_s, {}, std::nullopt);
    const QueryAnswer answer = run(u"http.items"_s, u"url:https://api.example.com/v1/orders items:$.data"_s);
    ASSERT_EQ(answer.result.rows.size(), 4);
    // The columns are address, list path, key path, key, title, link and the element as JSON. The
    // key path is null because the query named none. The JSON has its members in alphabetical
    // order, not in the order the server sent them.
    EXPECT_EQ(answer.result.rows[0],
              (ResultRow{u"https://api.example.com/v1/orders"_s, u"$.data"_s, std::nullopt, u"1"_s, u"First"_s,
                         u"https://shop.example.org/o/1"_s,
                         u"{\"html_url\":\"https://shop.example.org/o/1\",\"id\":1,\"name\":\"First\"}"_s}));
    // A blank title is passed over; a link that is not http(s) is no link.
    EXPECT_EQ(answer.result.rows[1][4], u"Second"_s);
    EXPECT_EQ(answer.result.rows[1][5], std::nullopt);
    // No id: the whole element is its key, and the title.
    EXPECT_EQ(answer.result.rows[2][3], u"{\"uid\":\"x\"}"_s);
    EXPECT_EQ(answer.result.rows[2][4], u"{\"uid\":\"x\"}"_s);
    // An element that is not an object serves as its own key, here the text of the number.
    EXPECT_EQ(answer.result.rows[3][3], u"5"_s);

    // Writing $.data[*] selects the same four elements as $.data, and the short key:uid is stored
    // as the path $.uid.
    const QueryAnswer keyed = run(u"http.items"_s, u"url:https://api.example.com/v1/orders items:$.data[*] key:uid title:name"_s);
    ASSERT_EQ(keyed.result.rows.size(), 4);
    EXPECT_EQ(keyed.result.rows[2][2], u"$.uid"_s);
    EXPECT_EQ(keyed.result.rows[2][3], u"x"_s);
    EXPECT_EQ(keyed.result.rows[1][4], keyed.result.rows[1][3]); // title path matched nothing: the key
    const QueryAnswer none = run(u"http.items"_s, u"url:https://api.example.com/v1/orders items:$.nothing"_s);
    EXPECT_EQ(none.warnings, QStringList{u"Nothing at $.nothing in the answer of api.example.com/v1/orders."_s});
}

TEST_F(HTTPProviderTest, PageChecks)
{
    addConnector(u"web"_s, {}, std::nullopt);
    // With no check in the query, a 200 answer means nothing is wrong, so there is no row. A page
    // monitor returns a row only when its condition holds.
    EXPECT_EQ(run(u"http.page"_s, u"url:https://shop.example.org/product"_s).result.rows.size(), 0);
    // No route exists for /missing, so the server answers 404, which is not in the list 200,301
    // and gives a row.
    const QueryAnswer failing = run(u"http.page"_s, u"url:https://shop.example.org/missing status:200,301"_s);
    ASSERT_EQ(failing.result.rows.size(), 1);
    EXPECT_EQ(failing.result.rows[0], (ResultRow{u"https://shop.example.org/missing"_s, u"status"_s, u"404"_s,
                                                 u"404"_s, std::nullopt, std::nullopt, std::nullopt}));
    // The phrase decodes to "IN STOCK" and matches "In&nbsp;stock", so case is ignored and a
    // non-breaking space counts as a space. The row keeps the phrase as typed, and the title is
    // trimmed and decoded.
    const QueryAnswer says = run(u"http.page"_s, u"url:https://shop.example.org/product contains:IN+STOCK"_s);
    ASSERT_EQ(says.result.rows.size(), 1);
    EXPECT_EQ(says.result.rows[0], (ResultRow{u"https://shop.example.org/product"_s, u"contains"_s, u"met"_s,
                                              u"200"_s, u"IN STOCK"_s, u"Caf\u00E9 & Mugs"_s, u"text/html"_s}));
    // Found in an attribute of the raw page, after the plain text failed.
    EXPECT_EQ(run(u"http.page"_s, u"url:https://shop.example.org/product lacks:sold-out"_s).result.rows.size(), 0);
    // This phrase is neither in the text nor in the markup, so the page does lack it and the row
    // appears.
    EXPECT_EQ(run(u"http.page"_s, u"url:https://shop.example.org/product lacks:cafe+au+lait"_s).result.rows.size(), 1);
    // A phrase check needs a successful answer.
    EXPECT_EQ(failure(u"http.page"_s, u"url:https://shop.example.org/missing contains:x"_s),
              u"Nothing at shop.example.org/missing (HTTP 404)."_s);
}

TEST_F(HTTPProviderTest, AnswersThatEndACheck)
{
    // The short paths below are joined to the connector's site, so /html is fetched from /v1/html.
    addConnector(u"web"_s, u"https://api.example.com/v1"_s, httpTestKey);
    const auto value = [&](const char *path) {
        return failure(u"http.value"_s, u"url:"_s + QString::fromLatin1(path) + u" path:$.a"_s);
    };
    EXPECT_EQ(value("/html"), u"api.example.com/v1/html: the answer is not JSON (text/html; charset=utf-8)."_s);
    // The redirect is reported rather than followed, and the target is quoted with the key
    // replaced.
    const QString moved = value("/moved");
    EXPECT_EQ(moved, u"api.example.com/v1/moved moved to https://other.example.net/next?key=<redacted>. Use that "
                     u"address; redirects are not followed."_s);
    EXPECT_FALSE(moved.contains(httpTestKey));
    EXPECT_EQ(value("/huge"),
              u"api.example.com/v1/huge answered more than 5 MB, so it was not read. Watch a smaller address."_s);
    EXPECT_EQ(value("/exact"), u"(no failure)"_s); // exactly 5 MiB is read
    // A server error and refused credentials get different sentences, because only the second can
    // be mended in the connector.
    EXPECT_EQ(value("/down"), u"api.example.com/v1/down answered HTTP 503."_s);
    EXPECT_EQ(value("/denied"), u"api.example.com/v1/denied refused the credentials (HTTP 401). Check the "
                                   u"connector's key or password, or add one."_s);
    // This calls run() directly because failure() keeps only the message, and here the kind of
    // error is what matters. FAIL() is reached only if nothing is thrown.
    try {
        run(u"http.value"_s, u"url:/limited path:$.a"_s);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.kind(), HTTPFetchError::Kind::rateLimited);
    }
}

TEST_F(HTTPProviderTest, TheKeyGoesOnlyUnderItsSite)
{
    addConnector(u"web"_s, u"https://api.example.com/v1"_s, httpTestKey);
    EXPECT_EQ(run(u"http.value"_s, u"url:/status path:$.status"_s).result.rows[0][2], u"ok"_s);
    // With no header named in the connector, the key travels in Authorization behind the word
    // Bearer.
    const std::string sent = requests().back().header("Authorization");
    EXPECT_EQ(sent, "Bearer " + httpTestKey.toStdString());

    // /v10 is not under /v1; neither are dot segments, plain or encoded, nor user information.
    const QStringList outside = {u"https://api.example.com/v10/secret"_s, u"https://api.example.com/v1/../v10/secret"_s,
                                 u"https://api.example.com/v1/%2e%2e/v10/secret"_s,
                                 u"https://shop.example.org/product"_s};
    for (const QString &address : outside) {
        const QString problem = failure(u"http.value"_s, u"url:"_s + address + u" path:$.status"_s);
        // The text after << is built only when the expectation fails, to tell which address it
        // was.
        EXPECT_TRUE(problem.contains(u"the only site this connector's key is sent to. Use another connector for it."_s))
            << address.toStdString() << " " << problem.toStdString();
    }
    EXPECT_EQ(failure(u"http.value"_s, u"url:https://me:pw@api.example.com/v1/status path:$.status"_s),
              u"Leave the user and password out of the address: give them to the connector."_s);
    EXPECT_EQ(failure(u"http.value"_s, u"url:http://api.example.com/v1/status path:$.status"_s),
              u"Use https:// for api.example.com: plain http is only for this computer (localhost)."_s);
    // The one request is the successful check at the top. Each refusal since then came before any
    // connection was made, so the key had no chance to leave.
    EXPECT_EQ(requests().size(), 1u);

    // A site without a key reads other hosts, sending nothing.
    addConnector(u"open"_s, u"https://api.example.com/v1"_s, std::nullopt);
    // This connector has the same site but no key, so the address refused above is allowed. It has
    // to be named, since there are now two connectors.
    run(u"http.value"_s, u"url:https://api.example.com/v10/secret path:$.status"_s, u"open"_s);
    EXPECT_FALSE(requests().back().has("Authorization"));
    // A path without a site is refused.
    addConnector(u"bare"_s, {}, std::nullopt);
    EXPECT_EQ(failure(u"http.value"_s, u"url:/v1/status path:$.status"_s, u"bare"_s),
              u"/v1/status is a path: give the whole address, or pick a connector with a site."_s);
}

// An edit that leaves the key blank keeps it only while the site is the one
// it was typed for; moved to another site, the key is asked for again
// instead of being sent there. HTTP and feed connectors keep keys alike.
TEST_F(HTTPProviderTest, AKeptKeyStaysWithItsSite)
{
    // Both providers write to the same file and secret store. Secrets are filed under the
    // provider's id and the connector's name, so each can have its own "web".
    const std::vector<std::shared_ptr<const LocallyStoredProvider>> providers{
        std::make_shared<HTTPProvider>(store(), fixture.fetcher()),
        std::make_shared<RSSProvider>(store(), fixture.fetcher())};
    const QString again = u"Type the secret again: it is only sent to the address it was saved for."_s;
    // The unchanged site keeps its key. Another host does not, and neither does /v10 on the same
    // host, which shows that the path counts as part of the site.
    const struct {
        QString site;
        std::optional<QString> problem;
    } cases[] = {
        {u"https://api.example.com/v1"_s, std::nullopt},
        {u"https://shop.example.org"_s, again},
        {u"https://api.example.com/v10"_s, again},
    };
    for (const auto &provider : providers) {
        provider->add({{u"name"_s, u"web"_s}, {u"site"_s, u"https://api.example.com/v1"_s}, {u"secret"_s, httpTestKey}});
        for (const auto &c : cases) {
            EXPECT_EQ(provider->problemUpdating(u"web"_s, {{u"name"_s, u"web"_s}, {u"site"_s, c.site}, {u"secret"_s, QString()}}),
                      c.problem)
                << provider->id().toStdString() << " " << c.site.toStdString();
        }
        // The refused moves above were only asked about, never saved. This saves the original site
        // with a blank secret, which must leave the stored key as it was, not overwrite it with an
        // empty one.
        provider->update(u"web"_s, {{u"name"_s, u"web"_s}, {u"site"_s, u"https://api.example.com/v1"_s}, {u"secret"_s, QString()}});
        EXPECT_EQ(secrets->secret(provider->id() + u"/web"_s), httpTestKey) << provider->id().toStdString();
    }
}

// A site changed in the connector file by hand after its key was first used
// does not get the key: the check asks for it again.
TEST_F(HTTPProviderTest, AKeyIsNotSentToASiteEditedByHand)
{
    addConnector(u"web"_s, u"https://api.example.com/v1"_s, httpTestKey);
    // The key is used once at its proper site before the file changes, so the later refusal comes
    // from the edit and not from a connector that never worked.
    EXPECT_EQ(run(u"http.value"_s, u"url:/status path:$.status"_s).result.rows[0][2], u"ok"_s);

    QFile file(dir.filePath(u"connectors.json"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray saved = file.readAll();
    file.close();
    // Guards the edit itself: if the file spelled the address differently, replace() would change
    // nothing and the test would not be exercising a moved site.
    ASSERT_TRUE(saved.contains("https://api.example.com/v1"));
    saved.replace("https://api.example.com/v1", "https://shop.example.org");
    // The new address is two characters shorter than the old one, so the file has to be cut before
    // writing or leftover bytes would follow the JSON.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(saved);
    file.close();

    const auto before = requests().size();
    EXPECT_EQ(failure(u"http.page"_s, u"url:https://shop.example.org/product"_s),
              u"Type the key again: it is only sent to the address it was saved for."_s);
    // An unchanged count shows that the refusal comes before the fetch, so the new host receives
    // no request at all, with or without the key.
    EXPECT_EQ(requests().size(), before);
}

TEST_F(HTTPProviderTest, TestsTheConnector)
{
    const HTTPProvider http = provider();
    // With no site there is no address to try, so the test describes the setup and sends nothing,
    // as the empty request list confirms.
    EXPECT_EQ(http.test({{u"name"_s, u"web"_s}}).summary,
              (QStringList{u"Public addresses: no key is sent"_s, u"Each monitor names its address"_s}));
    EXPECT_TRUE(requests().empty());
    // The root answers 404 and the test still passes: it reports the status, and an answer is
    // enough to show that the site can be reached.
    EXPECT_EQ(http.test({{u"name"_s, u"web"_s}, {u"site"_s, u"https://api.example.com"_s}, {u"secret"_s, httpTestKey}})
                  .summary,
              (QStringList{u"api.example.com answered HTTP 404"_s, u"Key sent as Authorization"_s}));
    EXPECT_EQ(http.test({{u"name"_s, u"web"_s},
                         {u"site"_s, u"https://api.example.com"_s},
                         {u"secret"_s, httpTestKey},
                         {u"header"_s, u"X-API-Key"_s}})
                  .summary,
              (QStringList{u"api.example.com answered HTTP 404"_s, u"Key sent as X-API-Key"_s}));
    // In a header of the user's choosing the key is sent bare, without the Bearer prefix.
    EXPECT_EQ(requests().back().header("X-API-Key"), httpTestKey.toStdString());
    // Unlike the 404 above, a 401 makes the test fail, even though no key was given.
    try {
        http.test({{u"name"_s, u"web"_s}, {u"site"_s, u"https://api.example.com/v1/denied"_s}});
        FAIL();
    } catch (const WebError &error) {
        EXPECT_EQ(error.kind(), WebError::Kind::refused);
    }
    EXPECT_EQ(http.suggestedName({}), u"web"_s);
}

TEST_F(HTTPProviderTest, ContextFactsAndQueryProblems)
{
    const HTTPProvider http = provider();
    WatchDefinition definition;
    definition.kind = u"http.value"_s;
    definition.body = u"url:https://api.example.com/v1/status\npath:$.count above:5"_s;
    // No connector has been added in this test: the facts come from the query text alone. That is
    // also why /p, below, is shown as a bare path.
    EXPECT_EQ(http.context(definition), (QList<ItemDetailFact>{{u"Address"_s, u"api.example.com/v1/status"_s},
                                                                {u"Watching"_s, u"$.count above 5"_s}}));
    definition.kind = u"http.page"_s;
    definition.body = u"url:/p lacks:Sold+out"_s;
    EXPECT_EQ(http.context(definition), (QList<ItemDetailFact>{{u"Address"_s, u"/p"_s},
                                                                {u"Watching"_s, u"Stops saying \u201CSold out\u201D"_s}}));
    definition.kind = u"http.items"_s;
    definition.body = u"url:/p items:$.data key:id"_s;
    EXPECT_EQ(http.context(definition)[1].value, u"New in $.data by $.id"_s);
    // Text that cannot be read as a query is shown whole, with its line breaks folded into single
    // spaces, instead of causing an error.
    definition.body = u"nonsense\n\nhere"_s;
    EXPECT_EQ(http.context(definition), (QList<ItemDetailFact>{{u"Query"_s, u"nonsense here"_s}}));
    // A bare path passes, because only the wording of the query is judged here. Whether the
    // connector has a site to join it to is found out when the check runs.
    EXPECT_EQ(http.queryProblem(u"http.value"_s, u"url:/x path:a"_s), std::nullopt);
    EXPECT_EQ(http.queryProblem(u"http.value"_s, u"url:/x path:a above:1 below:2"_s),
              u"Give one of above:, below:, equals: or not:, or none to alert on any change."_s);
}

TEST_F(HTTPProviderTest, LiveDetails)
{
    addConnector(u"web"_s, {}, std::nullopt);
    const HTTPProvider http = provider();
    // The row was saved at 9 under above:8. The server now says 7, which is no longer above 8, so
    // the detail reads "Cleared" and its body shows the fresh value, with the old one kept as a
    // fact.
    const ItemDetail value = http.detail({{u"URL"_s, u"https://api.example.com/v1/status"_s},
                                          {u"PATH"_s, u"$.count"_s},
                                          {u"VALUE"_s, u"9"_s},
                                          {u"RULE"_s, u"above:8"_s}},
                                         u"http.value"_s, std::nullopt);
    EXPECT_EQ(value.state, u"Cleared"_s);
    EXPECT_EQ(value.tone, ItemDetail::Tone::success);
    EXPECT_TRUE(value.isLive);
    EXPECT_EQ(value.facts, (QList<ItemDetailFact>{{u"Path"_s, u"$.count"_s},
                                                   {u"Rule"_s, u"above 8"_s},
                                                   {u"Value now"_s, u"7"_s},
                                                   {u"Value when alerted"_s, u"9"_s},
                                                   {u"HTTP status"_s, u"200"_s}}));
    EXPECT_EQ(value.bodyHTML, u"<pre>7</pre>"_s);

    // No element of the list has the key 99, so the alert is "Gone". That is neutral in tone, not
    // a success, since leaving a list is not a recovery.
    const ItemDetail gone = http.detail({{u"URL"_s, u"https://api.example.com/v1/orders"_s},
                                         {u"PATH"_s, u"$.data"_s},
                                         {u"KEY"_s, u"99"_s},
                                         {u"VALUE"_s, u"{\"id\":99}"_s}},
                                        u"http.items"_s, std::nullopt);
    EXPECT_EQ(gone.state, u"Gone"_s);
    EXPECT_EQ(gone.tone, ItemDetail::Tone::neutral);
    EXPECT_EQ(gone.facts.last(), (ItemDetailFact{u"Now"_s, u"no longer in the list"_s}));
    // The row holds no VALUE, so the body can only come from the element found in the fresh
    // answer, its quotes escaped for HTML.
    const ItemDetail there = http.detail({{u"URL"_s, u"https://api.example.com/v1/orders"_s},
                                          {u"PATH"_s, u"$.data"_s},
                                          {u"KEY"_s, u"2"_s}},
                                         u"http.items"_s, std::nullopt);
    EXPECT_EQ(there.state, std::nullopt);
    EXPECT_TRUE(there.bodyHTML->contains(u"&quot;Second&quot;"_s));

    // The alert was that the page lacked "In stock". The page says it now, which clears the alert
    // and makes the last fact "yes".
    const ItemDetail page = http.detail({{u"URL"_s, u"https://shop.example.org/product"_s},
                                         {u"CHECK"_s, u"lacks"_s},
                                         {u"TEXT"_s, u"In stock"_s}},
                                        u"http.page"_s, std::nullopt);
    EXPECT_EQ(page.state, u"Cleared"_s);
    EXPECT_EQ(page.facts.first(), (ItemDetailFact{u"Page title"_s, u"Caf\u00E9 & Mugs"_s}));
    EXPECT_EQ(page.facts.last(), (ItemDetailFact{u"Says it now"_s, u"yes"_s}));

    // Without a URL there is nothing to fetch, so the row itself is reported as incomplete.
    try {
        http.detail({{u"PATH"_s, u"$.a"_s}}, u"http.value"_s, std::nullopt);
        FAIL();
    } catch (const WebError &error) {
        EXPECT_EQ(error.message(), u"This alert's row does not say which address or value it is about."_s);
    }
    // A kind this connector does not know gives no item, not an error.
    EXPECT_EQ(http.item({{u"KEY"_s, u"1"_s}}, u"http.other"_s), std::nullopt);
}

} // namespace

namespace {

// The sample takes the same route as a check, with the same key and the same refusals, but returns
// the whole JSON answer. Its members come back in alphabetical order, though the server sent
// status first.
TEST_F(HTTPProviderTest, SamplesTheAnswerForThePathPicker)
{
    addConnector(u"web"_s, u"https://api.example.com/v1"_s, httpTestKey);
    // The answer as read, numbers kept as written, with the key sent under its site.
    EXPECT_EQ(provider().sample(u"/status"_s, u"web"_s).data(),
              QByteArray(R"({"count":7,"items":[{"state":"up"},{"state":"down"},{"state":"up"}],"status":"ok"})"));
    EXPECT_EQ(requests().back().header("Authorization"), "Bearer " + httpTestKey.toStdString());
    const auto refused = [&](const QString &address) {
        try {
            provider().sample(address, u"web"_s);
        } catch (const QuenlarkError &error) {
            return error.message();
        }
        return u"(no failure)"_s;
    };
    // What a check refuses, the sample refuses too, sending nothing more.
    EXPECT_TRUE(refused(u"https://api.example.com/v10/secret"_s).contains(u"the only site this connector's key is sent to"_s));
    EXPECT_TRUE(refused(u"/html"_s).contains(u"JSON"_s)) << refused(u"/html"_s).toStdString();
    EXPECT_FALSE(refused(u"/moved"_s).contains(httpTestKey));
    EXPECT_NE(refused(u"/huge"_s), u"(no failure)"_s);
    // Four requests: /status, /html, /moved and /huge. The /v10 address was refused before
    // sending, and the second refused() call in the /html line runs only if that expectation
    // fails.
    EXPECT_EQ(requests().size(), 4u);
}

} // namespace
