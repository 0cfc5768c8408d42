// The web client over a real loopback server: credentials, conditional
// requests from the cache, the body cap, and the mapping of answers.

#include "LoopbackServer.h"
#include "QtPrinting.h"
#include "Transports/WebFetch.h"

#include <gtest/gtest.h>

namespace WebClientTests {

using WebTest::LoopbackServer;

namespace {

QUrl u(const QString &text) { return QUrl(text); }

// GoogleTest builds a fresh fixture for each TEST_F, so the server, its request log and the cache
// start anew and no entry carries over from one test to the next.
class WebClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &r = server.routes();
        // Answers 304 when the client's validator matches, else the page.
        r.Get("/feed", [](const httplib::Request &request, httplib::Response &response) {
            // The ETag goes out with both answers, while X-Answer names the branch that ran, so a
            // test can tell the headers of a 304 from those stored with the full page.
            response.set_header("ETag", "W/\"v1\"");
            if (request.get_header_value("If-None-Match") == "W/\"v1\"") {
                response.status = 304;
                response.set_header("X-Answer", "not modified");
                return;
            }
            response.set_header("X-Answer", "full");
            response.set_content("<rss>first</rss>", "application/rss+xml");
        });
        r.Get("/dated", [](const httplib::Request &request, httplib::Response &response) {
            response.set_header("Last-Modified", "Tue, 01 Apr 2025 10:00:00 GMT");
            // The date is not compared: an If-Modified-Since header with any value gets the 304.
            // The test that uses this route therefore checks the sent date itself.
            if (request.has_header("If-Modified-Since")) {
                response.status = 304;
                return;
            }
            response.set_content("dated", "text/plain");
        });
        // With neither ETag nor Last-Modified, this answer gives a client nothing to ask a
        // conditional question with.
        r.Get("/plain", [](const httplib::Request &, httplib::Response &response) { response.set_content("plain", "text/plain"); });
        r.Get("/gone", [](const httplib::Request &, httplib::Response &response) { response.status = 410; });
        r.Get("/huge", [](const httplib::Request &, httplib::Response &response) {
            // One byte over the limit, while /exact below sits right on it. Together they pin the
            // comparison: the limit itself passes and one byte more is refused.
            response.set_content(std::string(WebClient::bodyLimit + 1, 'h'), "application/octet-stream");
        });
        r.Get("/exact", [](const httplib::Request &, httplib::Response &response) {
            response.set_content(std::string(WebClient::bodyLimit, 'x'), "application/octet-stream");
        });
        // The routes are in place before the server starts, so no request can arrive ahead of its
        // handler. The base URL is read for site after that.
        server.start();
        site = server.baseURL() + QStringLiteral("/");
    }

    // Clients made here share the fixture's fetcher and, unless cached is false, its cache. Two
    // calls to client() therefore give two clients that see the same entries, which the tests of
    // repeated fetches rely on.
    WebClient client(WebAccess access = WebAccess::none(), bool cached = true) const
    {
        return WebClient{fetcher, std::move(access), cached ? cache : nullptr};
    }
    QUrl at(const char *path) const { return u(server.baseURL() + QString::fromLatin1(path)); }
    QString display(const char *path) const { return WebAddress::display(at(path)); }

    LoopbackServer server;
    QString site;
    std::shared_ptr<HTTPFetching> fetcher = std::make_shared<URLSessionFetcher>(5);
    std::shared_ptr<WebCache> cache = std::make_shared<WebCache>();
};

TEST_F(WebClientTest, SendsAcceptUserAgentAndTheKeyOnlyUnderTheSite)
{
    // The site is the /feed address rather than the root, so the two fetches fall on either side
    // of it. No header setting is given, and the bare key is expected in Authorization with
    // "Bearer " in front; the redirect tests further down name X-Key instead.
    const WebAccess access = WebAccess::fromSettings({{QStringLiteral("site"), site + QStringLiteral("feed")}},
                                                     QStringLiteral("key-123"));
    client(access).fetch(at("/feed"), QStringLiteral("application/rss+xml"));
    client(access).fetch(at("/plain"), QStringLiteral("text/plain"));

    const auto requests = server.requests();
    // An assertion that ends the test, because the lines after it index into the list and would
    // read past its end if a request were missing.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Accept"), "application/rss+xml");
    EXPECT_EQ(requests[0].header("User-Agent"), "Quenlark");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer key-123");
    EXPECT_EQ(requests[1].header("Accept"), "text/plain");
    EXPECT_FALSE(requests[1].has("Authorization")); // /plain is not under /feed
}

TEST_F(WebClientTest, AnUnchangedPageComesFromTheCache)
{
    const HTTPReply first = client().fetch(at("/feed"), QStringLiteral("*/*"));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header(u"x-answer"), QStringLiteral("full"));

    // This request carries the stored ETag and gets a 304 without a body. The client answers as if
    // the page had come in full: status 200 and the body from the cache, so callers need not
    // handle a 304 for a page that is held.
    const HTTPReply second = client().fetch(at("/feed"), QStringLiteral("*/*"));
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "<rss>first</rss>");
    EXPECT_EQ(second.header(u"x-answer"), QStringLiteral("not modified")); // the 304's own headers

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].has("If-None-Match"));
    EXPECT_EQ(requests[1].header("If-None-Match"), "W/\"v1\"");
    EXPECT_FALSE(requests[1].has("If-Modified-Since"));
    // The 304 refreshes nothing into a second entry: two fetches of one address leave one key.
    EXPECT_EQ(cache->count(), 1);
}

TEST_F(WebClientTest, OnlyALastModifiedValueSendsOnlyIfModifiedSince)
{
    client().fetch(at("/dated"), QStringLiteral("*/*"));
    // The server sends no body with its 304, so the text "dated" in the second reply can come from
    // nowhere but the cache.
    EXPECT_EQ(client().fetch(at("/dated"), QStringLiteral("*/*")).body, "dated");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].header("If-Modified-Since"), "Tue, 01 Apr 2025 10:00:00 GMT");
    EXPECT_FALSE(requests[1].has("If-None-Match"));
}

TEST_F(WebClientTest, AnswersWithoutValidatorsAreNotKept)
{
    // Two fetches are needed: the first has no entry to draw a validator from in any case, so the
    // second is the one that could show a conditional header.
    client().fetch(at("/plain"), QStringLiteral("*/*"));
    client().fetch(at("/plain"), QStringLiteral("*/*"));
    EXPECT_EQ(cache->count(), 0);
    for (const auto &request : server.requests()) {
        EXPECT_FALSE(request.has("If-None-Match"));
        EXPECT_FALSE(request.has("If-Modified-Since"));
    }
}

TEST_F(WebClientTest, A304WithoutAnEntryIsAMoveWithoutTarget)
{
    // Without a cache the validator is never sent, so prime the server by hand.
    const HTTPReply reply = fetcher->get(at("/feed"), {{QStringLiteral("If-None-Match"), QStringLiteral("W/\"v1\"")}});
    ASSERT_EQ(reply.status, 304);
    // failure() is handed the raw 304. In fetch() a cached page would have turned that status into
    // a 200 first, so a 304 that gets this far has no page behind it and is reported like a
    // redirect that names no target.
    const auto failure = client(WebAccess::none(), false).failure(reply, at("/feed"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(std::get<WebError>(*failure) == WebError::moved(display("/feed"), std::nullopt));
}

TEST_F(WebClientTest, SignedAndAnonymousFetchesUseSeparateEntries)
{
    const WebAccess signedAccess = WebAccess::fromSettings({{QStringLiteral("site"), site}}, QStringLiteral("key-123"));
    client().fetch(at("/feed"), QStringLiteral("*/*"));
    client(signedAccess).fetch(at("/feed"), QStringLiteral("*/*"));
    // The signed key is the encoded address plus " signed". An encoded URL holds no raw space, so
    // the suffix cannot collide with the key of another address. With one entry for both, the
    // second fetch would send the first one's ETag, get a 304 and return the body stored for the
    // anonymous client.
    const QString plainKey = QString::fromUtf8(at("/feed").toEncoded());
    EXPECT_EQ(cache->keys(), (QList<QString>{plainKey, plainKey + QStringLiteral(" signed")}));
    // The signed fetch found no entry of its own, so it sent no validator.
    EXPECT_FALSE(server.requests().at(1).has("If-None-Match"));
}

TEST_F(WebClientTest, BodiesOverFiveMebibytesAreNotRead)
{
    EXPECT_EQ(client().fetch(at("/exact"), QStringLiteral("*/*")).body.size(), WebClient::bodyLimit);
    try {
        client().fetch(at("/huge"), QStringLiteral("*/*"));
        // FAIL() records the failure and returns from the test, so the handler below deals with
        // what the client threw and not with this line.
        FAIL() << "a body over the cap was read";
    } catch (const WebError &error) {
        // 5242880 is 5 * 1024 * 1024, which the sentence for the user gives as 5 MB.
        EXPECT_TRUE(error == WebError::tooLarge(display("/huge"), 5242880));
        EXPECT_EQ(error.message(), display("/huge") + QStringLiteral(" answered more than 5 MB, so it was not read. Watch a smaller address."));
    }
}

TEST_F(WebClientTest, RefusesToSendAKeyOverPlainHttpToAnotherComputer)
{
    // intranet.example.test is served by the loopback server, so a key sent
    // by mistake would be seen there.
    const auto routed = std::make_shared<URLSessionFetcher>(
        5, HTTPRouting{QString(), {QStringLiteral("intranet.example.test:80:127.0.0.1:") + QString::number(server.port())}});
    // The fields are filled in directly, without fromSettings, so the refusal has to come from
    // fetch(). value holds the complete header value including "Bearer ", and secret holds the
    // bare key.
    WebAccess access;
    access.site = u(QStringLiteral("http://intranet.example.test/"));
    access.header = QStringLiteral("Authorization");
    access.value = AccessToken(QStringLiteral("Bearer key-123"));
    access.secret = AccessToken(QStringLiteral("key-123"));
    const WebClient plain{routed, access, nullptr};
    try {
        plain.fetch(u(QStringLiteral("http://intranet.example.test/plain")), QStringLiteral("*/*"));
        FAIL() << "a key went over plain http";
    } catch (const WebError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Use https:// for intranet.example.test: plain http is only for this computer (localhost)."));
    }
    // The exception alone would not prove enough, since it could also be thrown after the request
    // had gone out. A count of zero shows that the refusal comes before anything is sent.
    EXPECT_EQ(server.requestCount(), 0u);

    // Without a key the same address is fetched.
    const WebClient anonymous{routed, WebAccess::none(), nullptr};
    // This also proves that the route to the loopback server works. Otherwise the zero above could
    // mean just that the host was never reachable.
    EXPECT_EQ(anonymous.fetch(u(QStringLiteral("http://intranet.example.test/plain")), QStringLiteral("*/*")).body, "plain");
}

TEST_F(WebClientTest, A410IsNotFound)
{
    const WebClient c = client();
    // fetch() hands back an error status as an ordinary reply; it is check() that turns it into an
    // exception. Callers that skip check() have to look at the status themselves.
    const HTTPReply reply = c.fetch(at("/gone"), QStringLiteral("*/*"));
    EXPECT_EQ(reply.status, 410);
    try {
        c.check(reply, at("/gone"));
        FAIL() << "a 410 passed";
    } catch (const WebError &error) {
        // The sentence says 404 although the server answered 410: notFound() takes the address and
        // no status, so both statuses share one wording.
        EXPECT_EQ(error.message(), QStringLiteral("Nothing at ") + display("/gone") + QStringLiteral(" (HTTP 404)."));
    }
}

// ---------------------------------------------------------------- failures

HTTPReply clientReplyWith(int status, HTTPHeaders headers = {}) { return HTTPReply{status, std::move(headers), QByteArray()}; }

TEST(WebClientFailureTest, MapsStatuses)
{
    const QUrl from(QStringLiteral("https://api.example.com/v1/status"));
    const QString address = QStringLiteral("api.example.com/v1/status");
    // failure() works from the reply and the address it is given, so this client needs neither a
    // fetcher nor a cache. Using either of them there would dereference null in these tests.
    const WebClient client{nullptr, WebAccess::none(), nullptr};
    struct Case {
        int status;
        HTTPHeaders headers;
        std::optional<WebFailure> expected;
    };
    const QList<Case> cases = {
        {200, {}, std::nullopt},
        {299, {}, std::nullopt},
        {301, {{QStringLiteral("Location"), QStringLiteral("/v2/status")}},
         WebError::moved(address, QStringLiteral("https://api.example.com/v2/status"))},
        {302, {{QStringLiteral("location"), QStringLiteral("https://new.example.com:8443/x?y=1")}},
         WebError::moved(address, QStringLiteral("https://new.example.com:8443/x?y=1"))},
        {302, {}, WebError::moved(address, std::nullopt)},
        {307, {{QStringLiteral("Location"), QString()}}, WebError::moved(address, std::nullopt)},
        {304, {}, WebError::moved(address, std::nullopt)},
        {401, {}, WebError::refused(address)},
        {403, {}, WebError::forbidden(address)},
        {403, {{QStringLiteral("X-RateLimit-Remaining"), QStringLiteral("7")}}, WebError::forbidden(address)},
        {403, {{QStringLiteral("X-RateLimit-Remaining"), QStringLiteral("0")}, {QStringLiteral("Retry-After"), QStringLiteral("30")}},
         HTTPFetchError::rateLimited(QStringLiteral("30"))},
        {429, {}, HTTPFetchError::rateLimited()},
        {404, {}, WebError::notFound(address)},
        {410, {}, WebError::notFound(address)},
        {418, {}, WebError::status(address, 418)},
        {500, {}, WebError::status(address, 500)},
    };
    for (const Case &c : cases) {
        const auto failure = client.failure(clientReplyWith(c.status, c.headers), from);
        // Presence is compared first, because the lines below dereference both optionals once a
        // failure exists.
        ASSERT_EQ(failure.has_value(), c.expected.has_value()) << c.status;
        if (!failure)
            continue;
        // The index tells which error type the variant holds. It must match before std::get reads
        // the expected value, as std::get throws on the wrong type.
        ASSERT_EQ(failure->index(), c.expected->index()) << c.status;
        if (const auto *web = std::get_if<WebError>(&*failure)) {
            EXPECT_TRUE(*web == std::get<WebError>(*c.expected)) << c.status << ": " << web->message().toStdString();
        } else {
            const auto &http = std::get<HTTPFetchError>(*failure);
            EXPECT_TRUE(http == std::get<HTTPFetchError>(*c.expected)) << c.status;
            EXPECT_TRUE(http.isThrottle());
        }
    }
}

TEST(WebClientFailureTest, RedirectTargetsNeverShowTheKey)
{
    // The key contains a space, a plus, a slash and an equals sign, which a URL can write in more
    // than one way. Searching a target for the key's literal text would miss most of those
    // spellings.
    const WebAccess access = WebAccess::fromSettings(
        {{QStringLiteral("site"), QStringLiteral("https://api.example.com")}, {QStringLiteral("header"), QStringLiteral("X-Key")}},
        QStringLiteral("s3cr3t key+/="));
    const WebClient client{nullptr, access, nullptr};
    const QUrl from(QStringLiteral("https://api.example.com/feed"));
    struct Case {
        QString location;
        QString target;
    };
    // The space appears as %20 or +, the other signs raw or escaped, and the escapes in upper or
    // lower case, also mixed within one target as in the last case. Just the key is replaced: in
    // the third case &x=1 after it survives, and in the last one /next does.
    const QList<Case> cases = {
        {QStringLiteral("https://login.example.com/?token=s3cr3t%20key+/="), QStringLiteral("https://login.example.com/?token=<redacted>")},
        {QStringLiteral("https://login.example.com/?token=s3cr3t%20key%2B%2F%3D"), QStringLiteral("https://login.example.com/?token=<redacted>")},
        {QStringLiteral("https://login.example.com/?token=s3cr3t+key%2b%2f%3d&x=1"), QStringLiteral("https://login.example.com/?token=<redacted>&x=1")},
        {QStringLiteral("/k/s3cr3t%20key+%2F%3D/next"), QStringLiteral("https://api.example.com/k/<redacted>/next")},
    };
    for (const Case &c : cases) {
        const auto failure = client.failure(clientReplyWith(302, {{QStringLiteral("Location"), c.location}}), from);
        ASSERT_TRUE(failure.has_value());
        const WebError &error = std::get<WebError>(*failure);
        EXPECT_EQ(error.to(), c.target) << c.location.toStdString();
        // Looking for the first part of the key also catches a redaction that replaced only some
        // of it.
        EXPECT_FALSE(error.message().contains(QStringLiteral("s3cr3t"))) << error.message().toStdString();
    }
}

TEST(WebClientFailureTest, RedirectTargetsAreRedactedAsTheServerWroteThem)
{
    // Keys the URL parser would change: an escape it decodes, and letters a
    // host loses to lower case.
    const QUrl from(QStringLiteral("https://api.example.com/feed"));
    struct Case {
        QString key;
        QString location;
        QString target;
    };
    // %41 is the escape for A, so parsing first would turn tok%41xyz into tokAxyz, which no longer
    // matches the key. Likewise the host Key123ABC would become key123abc. The replacement
    // therefore has to happen on the Location text before it is parsed and resolved.
    const QList<Case> cases = {
        {QStringLiteral("tok%41xyz"), QStringLiteral("/cb?t=tok%41xyz"), QStringLiteral("https://api.example.com/cb?t=<redacted>")},
        {QStringLiteral("Key123ABC"), QStringLiteral("https://Key123ABC.example.com/x"),
         QStringLiteral("https://<redacted>.example.com/x")},
    };
    for (const Case &c : cases) {
        const WebAccess access = WebAccess::fromSettings(
            {{QStringLiteral("site"), QStringLiteral("https://api.example.com")}, {QStringLiteral("header"), QStringLiteral("X-Key")}},
            c.key);
        const WebClient client{nullptr, access, nullptr};
        const auto failure = client.failure(clientReplyWith(302, {{QStringLiteral("Location"), c.location}}), from);
        ASSERT_TRUE(failure.has_value());
        const WebError &error = std::get<WebError>(*failure);
        EXPECT_EQ(error.to(), c.target) << c.location.toStdString();
        // Ignoring case matters for the second key, which a parsed host would show in lower case.
        // The check after this one covers the first key with its escape decoded.
        EXPECT_FALSE(error.message().contains(QStringLiteral("key123abc"), Qt::CaseInsensitive)) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(QStringLiteral("tokAxyz"))) << error.message().toStdString();
    }
}

// ---------------------------------------------------------------- the cache alone

HTTPReply validated(int n, qsizetype bodySize = 1)
{
    // The number becomes the quoted ETag, so the reply has a validator to be kept by and a test
    // can tell which reply an entry came from. The default body of one byte keeps the byte budget
    // out of tests that count entries.
    return HTTPReply{200, {{QStringLiteral("ETag"), QStringLiteral("\"") + QString::number(n) + u'"'}}, QByteArray(bodySize, 'c')};
}

QUrl page(int n) { return QUrl(QStringLiteral("https://example.test/p/") + QString::number(n)); }

TEST(WebCacheTest, TheOldestStoredKeyLeavesFirst)
{
    // The default cache holds 200 entries, so the loop fills it exactly and nothing has been
    // dropped yet.
    WebCache cache;
    for (int n = 1; n <= 200; ++n)
        cache.keep(validated(n), page(n), WebAccess::none());
    // Stored again: it keeps its first place, so it still leaves first.
    cache.keep(validated(1000), page(1), WebAccess::none());
    // The replacement took effect although the position did not change. This lookup does not move
    // the entry either: page 1 is read here and is still the one to leave when page 201 arrives.
    EXPECT_EQ(cache.kept(page(1), WebAccess::none())->etag, QStringLiteral("\"1000\""));
    cache.keep(validated(201), page(201), WebAccess::none());
    EXPECT_EQ(cache.count(), 200);
    EXPECT_EQ(cache.kept(page(1), WebAccess::none()), std::nullopt);
    EXPECT_TRUE(cache.kept(page(2), WebAccess::none()).has_value());
    EXPECT_TRUE(cache.kept(page(201), WebAccess::none()).has_value());
}

TEST(WebCacheTest, HoldsNoMoreThanItsByteBudget)
{
    // The budget is 1048576 bytes and each body has 307200. Three bodies make 921600 and fit, a
    // fourth would make 1228800, so after ten pages 8, 9 and 10 remain and page 8 is at the front.
    constexpr qint64 budget = 1024 * 1024;
    WebCache cache(200, budget);
    for (int n = 1; n <= 10; ++n)
        cache.keep(validated(n, 300 * 1024), page(n), WebAccess::none());
    EXPECT_LE(cache.bytes(), budget);
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.keys().front(), QString::fromUtf8(page(8).toEncoded()));

    // Replacing an entry counts its new size, not both.
    WebCache small(200, budget);
    small.keep(validated(1, 600 * 1024), page(1), WebAccess::none());
    small.keep(validated(2, 600 * 1024), page(1), WebAccess::none());
    EXPECT_EQ(small.count(), 1);
    // Both bodies together would be 1228800 bytes, one is 614400. The bound of 716800 lies between
    // them and leaves bytes() room to count more than the body. The count of 1 alone would not
    // show whether the old size was taken off.
    EXPECT_LT(small.bytes(), 700 * 1024);
    // The shared cache has the same budget.
    EXPECT_EQ(WebCache::defaultByteBudget, 64 * 1024 * 1024);
}

// ---------------------------------------------------------------- text

TEST(WebTextTest, DecodesCharacterReferences)
{
    // Decoding is a single pass: &amp;amp; gives &amp; and is not read again. A reference that
    // cannot be decoded stays as written: a hex digit in a decimal number, a capital X, a lone
    // surrogate such as D800, a value above 10FFFF, an unknown name. 99999999999 does not fit in
    // 32 bits, so it must be rejected rather than wrap round to some other character.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("&#x41;&#65;"), QStringLiteral("AA")},
        {QStringLiteral("&#6a;"), QStringLiteral("&#6a;")},
        {QStringLiteral("&#xD800;"), QStringLiteral("&#xD800;")},
        {QStringLiteral("&#X41;"), QStringLiteral("&#X41;")},
        {QStringLiteral("&#x110000;"), QStringLiteral("&#x110000;")},
        {QStringLiteral("&#99999999999;"), QStringLiteral("&#99999999999;")},
        {QStringLiteral("&#x1F600;"), QStringLiteral("😀")},
        {QStringLiteral("&amp;amp;"), QStringLiteral("&amp;")},
        {QStringLiteral("&amp;lt;"), QStringLiteral("&lt;")},
        {QStringLiteral("a&nbsp;b &lt;c&gt; &quot;d&quot; &#39;e&apos; &hellip;&mdash;&ndash;"),
         QStringLiteral("a b <c> \"d\" 'e' \u2026\u2014\u2013")},
        {QStringLiteral("&lsquo;x&rsquo; &ldquo;y&rdquo;"), QStringLiteral("\u2018x\u2019 \u201Cy\u201D")},
        {QStringLiteral("&unknown; &"), QStringLiteral("&unknown; &")},
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(WebText::entities(html), text) << html.toStdString();
}

TEST(WebTextTest, MakesPlainText)
{
    // Script and style elements go together with their contents, whatever the case of the tag and
    // even with a space before the closing bracket. Other tags go but leave their text, and the
    // name has to match as a whole, so scriptx is not taken for script. A br separates words, and
    // runs of white space, U+00A0 included, shrink to one space with none at the ends.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("<SCRIPT type=\"x\">alert(1)</Script >Hello"), QStringLiteral("Hello")},
        {QStringLiteral("one<br>two"), QStringLiteral("one two")},
        {QStringLiteral("<html><head><title>T</title></head><body><style>p{}</style><p>Hi &amp; bye</p><!-- note --></body></html>"),
         QStringLiteral("Hi & bye")},
        {QStringLiteral("  a\n\n\tb\u00A0 c  "), QStringLiteral("a b c")},
        {QStringLiteral("<scriptx>kept</scriptx>"), QStringLiteral("kept")},
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(WebText::plain(html), text) << html.toStdString();
}

TEST(WebTextTest, MakesOneQueryWord)
{
    // White space is trimmed at the ends and becomes + inside. A literal plus must then be written
    // %2B and a percent sign %25, or the receiver would read them as a space and the start of an
    // escape. Blank input gives an empty word; == on QString does not tell null from empty, so
    // either satisfies the last two cases.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("100% up+running now"), QStringLiteral("100%25+up%2Brunning+now")},
        {QStringLiteral("  padded\n"), QStringLiteral("padded")},
        {QStringLiteral("a\tb"), QStringLiteral("a+b")},
        {QStringLiteral(""), QString()},
        {QStringLiteral(" \n "), QString()},
    };
    for (const auto &[text, word] : cases)
        EXPECT_EQ(WebText::word(text), word) << text.toStdString();
}

} // namespace

} // namespace WebClientTests
