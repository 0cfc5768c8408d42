// The libcurl fetcher against real loopback servers, the status
// classification and the query encoding.

#include "LoopbackServer.h"
#include "QtPrinting.h"
#include "TestSupport/TestCertificates.h"
#include "TestSupport/TestSupport.h"
#include "Transports/HTTP.h"
#include "Support/JSONValue.h"
#include "Support/URLError.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace HTTPFetchTests {

using WebTest::LoopbackServer;

namespace {

QUrl at(const LoopbackServer &server, const QString &path) { return QUrl(server.baseURL() + path); }

// The body stays empty because these cases differ only in status and headers.
HTTPReply replyWith(int status, HTTPHeaders headers = {})
{
    return HTTPReply{status, std::move(headers), QByteArray()};
}

// ---------------------------------------------------------------- classification

TEST(HTTPFetchErrorTest, ClassifiesStatuses)
{
    struct Case {
        int status;
        HTTPHeaders headers;
        std::optional<HTTPFetchError> expected;
    };
    // Anything from 300 up is an error here, redirects included. A 403 counts as rate limited only
    // when the remaining count is exactly "0": "5", "00" and " 0" stay forbidden. The header name
    // matches in either case, and Retry-After is kept as text, whether it holds seconds or a date.
    // A 429 needs no header.
    const QList<Case> cases = {
        {200, {}, std::nullopt},
        {204, {}, std::nullopt},
        {299, {}, std::nullopt},
        {300, {}, HTTPFetchError::status(300)},
        {302, {{QStringLiteral("Location"), QStringLiteral("https://elsewhere.example/")}}, HTTPFetchError::status(302)},
        {400, {}, HTTPFetchError::status(400)},
        {401, {}, HTTPFetchError::unauthorized()},
        {402, {}, HTTPFetchError::status(402)},
        {403, {}, HTTPFetchError::forbidden()},
        {403, {{QStringLiteral("X-RateLimit-Remaining"), QStringLiteral("5")}}, HTTPFetchError::forbidden()},
        {403, {{QStringLiteral("X-RateLimit-Remaining"), QStringLiteral("00")}}, HTTPFetchError::forbidden()},
        {403, {{QStringLiteral("X-RateLimit-Remaining"), QStringLiteral(" 0")}}, HTTPFetchError::forbidden()},
        {403,
         {{QStringLiteral("X-RateLimit-Remaining"), QStringLiteral("0")}, {QStringLiteral("Retry-After"), QStringLiteral("60")}},
         HTTPFetchError::rateLimited(QStringLiteral("60"))},
        {403, {{QStringLiteral("x-ratelimit-remaining"), QStringLiteral("0")}}, HTTPFetchError::rateLimited()},
        {404, {}, HTTPFetchError::notFound()},
        {405, {}, HTTPFetchError::status(405)},
        {429, {}, HTTPFetchError::rateLimited()},
        {429, {{QStringLiteral("retry-after"), QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT")}},
         HTTPFetchError::rateLimited(QStringLiteral("Wed, 21 Oct 2015 07:28:00 GMT"))},
        {500, {}, HTTPFetchError::status(500)},
        {503, {}, HTTPFetchError::status(503)},
    };
    for (const Case &c : cases) {
        const auto error = HTTPFetchError::check(replyWith(c.status, c.headers));
        // Compared first, so a case where just one side has an error fails here, and the values
        // are read only when both exist.
        EXPECT_EQ(error.has_value(), c.expected.has_value()) << c.status;
        if (error && c.expected) {
            EXPECT_TRUE(*error == *c.expected) << c.status << ": " << error->message().toStdString();
        }
    }
}

TEST(HTTPFetchErrorTest, SentencesCategoriesAndThrottling)
{
    struct Case {
        HTTPFetchError error;
        QString sentence;
        CheckErrorCategory category;
        bool throttle;
    };
    // The sentence for a bare status just names the number, but the category depends on it: 504
    // and 408 are timeouts, 503 is a server error, and 418 and 302 fall under other. Only the
    // rate-limited errors count as throttling.
    const QList<Case> cases = {
        {HTTPFetchError::unauthorized(), QStringLiteral("The token was refused. Check it has not expired or been revoked."),
         CheckErrorCategory::auth, false},
        {HTTPFetchError::forbidden(), QStringLiteral("Not allowed. The token may lack a permission."),
         CheckErrorCategory::permission, false},
        {HTTPFetchError::forbidden(QStringLiteral("Resource not accessible by integration")),
         QStringLiteral("Not allowed: Resource not accessible by integration. The token may lack a permission."),
         CheckErrorCategory::permission, false},
        {HTTPFetchError::notFound(), QStringLiteral("Not found, or not visible to this token."), CheckErrorCategory::notFound, false},
        {HTTPFetchError::rateLimited(QStringLiteral("60")),
         QStringLiteral("Rate limited; retry after 60. The next check will try again."), CheckErrorCategory::rateLimited, true},
        {HTTPFetchError::rateLimited(), QStringLiteral("Rate limited. The next check will try again."),
         CheckErrorCategory::rateLimited, true},
        {HTTPFetchError::status(503), QStringLiteral("The server answered HTTP 503."), CheckErrorCategory::server, false},
        {HTTPFetchError::status(504), QStringLiteral("The server answered HTTP 504."), CheckErrorCategory::timeout, false},
        {HTTPFetchError::status(408), QStringLiteral("The server answered HTTP 408."), CheckErrorCategory::timeout, false},
        {HTTPFetchError::status(418), QStringLiteral("The server answered HTTP 418."), CheckErrorCategory::other, false},
        {HTTPFetchError::status(302), QStringLiteral("The server answered HTTP 302."), CheckErrorCategory::other, false},
        {HTTPFetchError::unreadable(QStringLiteral("not an HTTP response")),
         QStringLiteral("The answer could not be read: not an HTTP response."), CheckErrorCategory::server, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.error.message(), c.sentence);
        EXPECT_EQ(c.error.checkCategory(), c.category) << c.sentence.toStdString();
        EXPECT_EQ(c.error.isThrottle(), c.throttle) << c.sentence.toStdString();
        // The general check must agree with the error's own answer, and below it must say no to an
        // unrelated exception.
        EXPECT_EQ(Throttling::isThrottle(c.error), c.throttle);
    }
    // The detail text is part of equality, so a bare forbidden differs from one with a reason.
    EXPECT_FALSE(HTTPFetchError::forbidden() == HTTPFetchError::forbidden(QStringLiteral("x")));
    EXPECT_FALSE(Throttling::isThrottle(std::runtime_error("plain")));
}

TEST(HTTPReplyTest, HeaderLookupIgnoresCase)
{
    const HTTPReply reply{200, {{QStringLiteral("Content-Type"), QStringLiteral("text/plain")}}, QByteArray()};
    EXPECT_EQ(reply.header(u"content-type"), QStringLiteral("text/plain"));
    EXPECT_EQ(reply.header(u"CONTENT-TYPE"), QStringLiteral("text/plain"));
    // A missing header is nullopt, which keeps it apart from a header present with an empty value.
    EXPECT_EQ(reply.header(u"etag"), std::nullopt);
}

// ---------------------------------------------------------------- encoding

TEST(URLEncodingTest, EncodesQueryItems)
{
    using Item = URLEncoding::QueryItem;
    struct Case {
        QList<Item> items;
        std::optional<QString> expected;
    };
    // Letters, digits and ~._- pass through; the rest is percent-encoded as UTF-8 bytes, so é
    // becomes %C3%A9 and the emoji four bytes. An item without a value still gets its equals sign.
    // A lone surrogate such as 0xD800 has no UTF-8 form, so the whole query is refused, while an
    // empty list is a valid empty query.
    const QList<Case> cases = {
        {{}, QString()},
        {{{QStringLiteral("q"), QStringLiteral("a b&c")}, {QStringLiteral("page"), std::nullopt}},
         QStringLiteral("q=a%20b%26c&page=")},
        {{{QStringLiteral("v"), QStringLiteral("~._-")}}, QStringLiteral("v=~._-")},
        {{{QStringLiteral("v"), QStringLiteral("é")}}, QStringLiteral("v=%C3%A9")},
        {{{QStringLiteral("v"), QStringLiteral("+=/:?")}}, QStringLiteral("v=%2B%3D%2F%3A%3F")},
        {{{QStringLiteral("a b"), QStringLiteral("")}}, QStringLiteral("a%20b=")},
        {{{QStringLiteral("v"), QStringLiteral("😀")}}, QStringLiteral("v=%F0%9F%98%80")},
        {{{QStringLiteral("v"), QString(QChar(0xD800))}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(URLEncoding::query(c.items), c.expected);
}

TEST(URLEncodingTest, ReplacesTheQueryOfAnAddress)
{
    const QUrl base(QStringLiteral("https://api.example.test/search?old=1"));
    // No items means no change, so old=1 stays. With items, the old query is replaced as a whole,
    // not added to.
    EXPECT_EQ(URLEncoding::url(base, {}), base);
    const auto url = URLEncoding::url(base, {{QStringLiteral("q"), QStringLiteral("a+b c")}});
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->toEncoded(), QByteArray("https://api.example.test/search?q=a%2Bb%20c"));
    // 0xDC00 is the other half of a surrogate pair and fails alone in the same way, which leaves
    // no address at all.
    EXPECT_EQ(URLEncoding::url(base, {{QStringLiteral("q"), QString(QChar(0xDC00))}}), std::nullopt);
}

TEST(JSONBodyTest, RendersCodingPaths)
{
    // An empty path means the fault is at the top level, and it is named "shape" instead of being
    // left blank.
    EXPECT_EQ(JSONBody::path({}), QStringLiteral("shape"));
    // The middle part has an index, so it is drawn from the number as [3] and its text "Index 3"
    // is ignored.
    EXPECT_EQ(JSONBody::path({{QStringLiteral("data"), std::nullopt}, {QStringLiteral("Index 3"), 3}, {QStringLiteral("id"), std::nullopt}}),
              QStringLiteral("data.[3].id"));
}

// The interface's own limit check, for fetchers without a streaming one.
TEST(HTTPFetchingTest, DefaultLimitChecksTheWholeBody)
{
    // Overrides just the calls without a limit, so a get with a limit runs the interface's own
    // version, which calls this one and then measures the body. The using line is needed because
    // an override named get hides the inherited overloads.
    struct Fixed final : HTTPFetching {
        QByteArray body;
        HTTPReply get(const QUrl &, const HTTPHeaders &) override { return HTTPReply{200, {}, body}; }
        HTTPReply post(const QUrl &, const HTTPHeaders &, const QByteArray &) override { return {}; }
        using HTTPFetching::get;
    } fixed;
    fixed.body = QByteArray(10, 'x');
    // The limit is inclusive: 10 bytes pass a limit of 10, and 11 bytes throw.
    EXPECT_EQ(fixed.get(QUrl(QStringLiteral("https://a.example.test/")), {}, 10).body.size(), 10);
    fixed.body = QByteArray(11, 'x');
    try {
        fixed.get(QUrl(QStringLiteral("https://a.example.test/")), {}, 10);
        FAIL() << "an 11-byte body passed a limit of 10";
    } catch (const HTTPBodyTooLarge &error) {
        EXPECT_EQ(error.limit, 10);
    }
}

// ---------------------------------------------------------------- the fetcher on loopback

class FetcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto &r = server.routes();
        r.Get(R"(/status/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
            response.status = std::stoi(request.matches[1]);
            response.set_header("X-Seen", "yes");
            // HTTP allows no body with 204 or 304, so none is set for them.
            if (response.status != 204 && response.status != 304)
                response.set_content("body of " + std::string(request.matches[1]), "text/plain");
        });
        r.Get("/echo", [](const httplib::Request &, httplib::Response &response) { response.set_content("ok", "text/plain"); });
        r.Post("/echo", [](const httplib::Request &request, httplib::Response &response) {
            response.status = 201;
            response.set_content(request.body, "application/octet-stream");
        });
        r.Get("/headers", [](const httplib::Request &, httplib::Response &response) {
            response.set_header("X-Mixed-Case", "one");
            response.set_header("X-Twice", "a");
            // A second call with the same name adds another field instead of replacing the first,
            // which gives the client a repeated header to join.
            response.set_header("X-Twice", "b");
        });
        r.Get(R"(/bytes/(\d+))", [](const httplib::Request &request, httplib::Response &response) {
            response.set_content(std::string(std::stoul(request.matches[1]), 'b'), "application/octet-stream");
        });
        server.start();
    }

    LoopbackServer server;
    // Declared after the server, so it is destroyed first and its open connections close before
    // the server stops.
    URLSessionFetcher fetcher{5};
};

TEST_F(FetcherTest, EveryStatusComesBackAsAReply)
{
    // The fetcher throws for none of these, 4xx and 5xx included. Turning a status into an error
    // is the separate step HTTPFetchError::check.
    for (const int status : {200, 204, 304, 400, 401, 403, 404, 418, 429, 500, 503}) {
        const HTTPReply reply = fetcher.get(at(server, QStringLiteral("/status/") + QString::number(status)), {});
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.header(u"x-seen"), QStringLiteral("yes")) << status;
        if (status != 204 && status != 304) {
            EXPECT_EQ(reply.body, "body of " + QByteArray::number(status));
        }
    }
}

// Made is not started: libcurl is set up by the first request, so building
// every provider (each with its fetcher) costs nothing of the network layer.
TEST_F(FetcherTest, TheNetworkLayerStartsAtTheFirstRequest)
{
    EXPECT_FALSE(fetcher.isStarted());
    // A second fetcher, never used, shows that starting belongs to each object: the first one's
    // request must not mark this one as started.
    URLSessionFetcher unused(30);
    EXPECT_FALSE(unused.isStarted());
    EXPECT_EQ(fetcher.get(at(server, QStringLiteral("/status/200")), {}).status, 200);
    EXPECT_TRUE(fetcher.isStarted());
    EXPECT_FALSE(unused.isStarted());
}

// What goes over the wire, byte for byte: the caller's headers and what HTTP
// itself needs (Host, Content-Length), nothing libcurl would add by itself.
TEST(FetcherWireTest, SendsOnlyTheCallersHeaders)
{
    // The zero length completes the answer at once, and closing keeps the connection from being
    // reused for another request.
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    URLSessionFetcher fetcher(5);
    {
        WebTest::RawServer raw(ok);
        fetcher.get(QUrl(raw.baseURL() + QStringLiteral("/path?q=1")), {{QStringLiteral("X-Key"), QStringLiteral("k1")}});
        // The whole request is compared, so the Accept line libcurl sends by default would fail
        // the test.
        EXPECT_EQ(raw.received(), "GET /path?q=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(raw.port())
                                      + "\r\nX-Key: k1\r\n\r\n");
    }
    {
        // Large enough that libcurl would otherwise ask "Expect: 100-continue".
        const QByteArray big(4096, 'p');
        WebTest::RawServer raw(ok);
        fetcher.post(QUrl(raw.baseURL() + QStringLiteral("/post")),
                     {{QStringLiteral("X-Key"), QStringLiteral("k2")}, {QStringLiteral("X-Empty"), QString()}}, big);
        // A header with an empty value is still sent, as the name and a colon. X-Empty comes out
        // before X-Key although it was given second. No Content-Type appears, though libcurl by
        // default adds a form type to a post.
        EXPECT_EQ(raw.received(), "POST /post HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(raw.port())
                                      + "\r\nX-Empty:\r\nX-Key: k2\r\nContent-Length: 4096\r\n\r\n" + big.toStdString());
    }
}

TEST_F(FetcherTest, CallerHeadersReplaceLibcurlDefaults)
{
    // Both names given here are ones libcurl fills in by itself for a post, so the caller's values
    // have to take their place.
    const HTTPReply posted = fetcher.post(at(server, QStringLiteral("/echo")),
                 {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}, {QStringLiteral("Accept"), QStringLiteral("application/json")}},
                 QByteArrayLiteral("{}"));
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "{}");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    // Reading the value alone could miss a second Content-Type sent beside the caller's, so the
    // fields are counted too.
    EXPECT_EQ(requests[0].headers.count("Content-Type"), 1u);
}

TEST_F(FetcherTest, RefusesHeadersThatWouldSmuggleLines)
{
    // A line break in a value or a name would start a new header or even a new request, and a
    // space is not allowed in a header name. A bare line feed is refused as well as a full CR LF.
    const QList<HTTPHeaders> bad = {
        {{QStringLiteral("X-Key"), QStringLiteral("k\r\nX-Injected: 1")}},
        {{QStringLiteral("X-Key"), QStringLiteral("k\nGET / HTTP/1.1")}},
        {{QStringLiteral("X-Key: 1\r\nX-Other"), QStringLiteral("v")}},
        {{QStringLiteral("Bad Name"), QStringLiteral("v")}},
    };
    for (const HTTPHeaders &headers : bad)
        EXPECT_THROW(fetcher.get(at(server, QStringLiteral("/echo")), headers), MessageError);
    // The refusal comes before anything is sent, so the server has seen no request.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FetcherTest, KeepsHeaderNamesAsSentAndJoinsRepeatedFields)
{
    const HTTPReply reply = fetcher.get(at(server, QStringLiteral("/headers")), {});
    // Looks up the stored key with its exact spelling, unlike header(), which ignores case.
    EXPECT_TRUE(reply.headers.contains(QStringLiteral("X-Mixed-Case")));
    EXPECT_EQ(reply.header(u"x-mixed-case"), QStringLiteral("one"));
    // The values are joined with a comma and a space in the order the server sent them.
    EXPECT_EQ(reply.header(u"X-Twice"), QStringLiteral("a, b"));
}

TEST_F(FetcherTest, BodyLimitAcceptsExactlyTheLimit)
{
    EXPECT_EQ(fetcher.get(at(server, QStringLiteral("/bytes/10")), {}, 10).body, QByteArray(10, 'b'));
    // Zero is a real limit, not a sign for unlimited: an empty body passes it, and the one-byte
    // body below does not.
    EXPECT_EQ(fetcher.get(at(server, QStringLiteral("/bytes/0")), {}, 0).body, QByteArray());
    for (const auto &[path, limit] : {std::pair{"/bytes/11", 10}, std::pair{"/bytes/1", 0}}) {
        try {
            fetcher.get(at(server, QString::fromLatin1(path)), {}, limit);
            ADD_FAILURE() << path << " passed a limit of " << limit;
        } catch (const HTTPBodyTooLarge &error) {
            EXPECT_EQ(error.limit, limit);
        }
    }
}

TEST(FetcherStreamTest, BodyLimitStopsAnEndlessAnswerMidStream)
{
    // In pieces of 64 KiB the server would need 4096 writes to reach its 256 MiB, while the limit
    // of 100 KiB is passed within the second piece.
    constexpr size_t chunk = 64 * 1024;
    constexpr size_t most = 256 * 1024 * 1024; // what the server would send if nobody stopped it
    // Written on the server's thread and read by the test, hence atomic. This and the promise are
    // declared before the server, so they outlive its handlers.
    std::atomic<size_t> written{0};
    std::promise<void> finished;
    LoopbackServer server;
    server.routes().Get("/endless", [&](const httplib::Request &, httplib::Response &response) {
        // A chunked answer announces no length up front, so the fetcher can only find the excess
        // by counting bytes as they arrive.
        response.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink &sink) {
            static const std::string data(chunk, 'e');
            // Stops at the cap or when a write fails, which is how the closed connection shows up
            // here.
            if (written >= most || !sink.write(data.data(), data.size())) {
                sink.done();
                return written < most;
            }
            written += chunk;
            return true;
        }, [&](bool) { finished.set_value(); });
    });
    server.start();

    URLSessionFetcher fetcher(5);
    try {
        fetcher.get(at(server, QStringLiteral("/endless")), {}, 100 * 1024);
        FAIL() << "an endless answer passed the limit";
    } catch (const HTTPBodyTooLarge &error) {
        EXPECT_EQ(error.limit, 100 * 1024);
    }
    // The server notices the closed connection; it never got to send it all.
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Compared with the cap and not the limit, because socket buffers can take in more than the
    // client ever reads.
    EXPECT_LT(written.load(), most);
}

TEST(FetcherRedirectTest, ARedirectIsReturnedAndNotFollowed)
{
    // Started first because the redirect has to name its address.
    LoopbackServer second;
    second.routes().Get("/target", [](const httplib::Request &, httplib::Response &response) { response.set_content("no", "text/plain"); });
    second.start();
    LoopbackServer first;
    const std::string target = QString(second.baseURL() + QStringLiteral("/target")).toStdString();
    first.routes().Get("/moved", [&](const httplib::Request &, httplib::Response &response) {
        response.status = 302;
        response.set_header("Location", target);
        response.set_content("moved", "text/plain");
    });
    first.start();

    URLSessionFetcher fetcher(5);
    // The request carries a token, so the zero count on the second server also shows that the
    // token did not travel to another address.
    const HTTPReply reply = fetcher.get(at(first, QStringLiteral("/moved")), {{QStringLiteral("Authorization"), QStringLiteral("Bearer secret-key")}});
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.header(u"location"), QString::fromStdString(target));
    EXPECT_EQ(reply.body, "moved");
    EXPECT_EQ(first.requestCount(), 1u);
    EXPECT_EQ(second.requestCount(), 0u);
    // The fetcher hands the redirect back as a plain reply, and check() then reports it as an
    // error with its status.
    EXPECT_TRUE(HTTPFetchError::check(reply) == HTTPFetchError::status(302));
}

TEST(FetcherTimeoutTest, ASilentServerHitsTheIdleTimeout)
{
    std::promise<void> release;
    // Shared, because httplib stores handlers as copyable functions and a plain future cannot be
    // copied into one.
    std::shared_future<void> released = release.get_future().share();
    LoopbackServer server;
    server.routes().Get("/silent", [released](const httplib::Request &, httplib::Response &response) {
        // Holds the request open without a single byte of answer until the test lets go, so the
        // client's timeout of 1 has to end the wait.
        released.wait();
        response.set_content("late", "text/plain");
    });
    server.start();

    URLSessionFetcher fetcher(1);
    try {
        fetcher.get(at(server, QStringLiteral("/silent")), {});
        ADD_FAILURE() << "a silent server answered";
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::timeout);
        EXPECT_EQ(error.host(), QStringLiteral("127.0.0.1"));
    }
    // Must come before the server goes out of scope, since its handler is still blocked on this
    // promise.
    release.set_value();
}

TEST(FetcherFailureTest, AClosedPortIsANetworkFailure)
{
    int port = 0;
    {
        LoopbackServer gone;
        gone.start();
        // The port is remembered and the server destroyed at the end of the block, so the address
        // is a real one with nothing listening on it any more.
        port = gone.port();
    }
    URLSessionFetcher fetcher(5);
    try {
        fetcher.get(QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(port) + QStringLiteral("/")), {});
        FAIL() << "a closed port answered";
    } catch (const URLError &error) {
        // A refused connection has its own code and counts as a network failure, unlike the silent
        // server, which counts as a timeout.
        EXPECT_EQ(error.code(), URLError::Code::cannotConnectToHost);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::network);
    }
}

TEST(FetcherFailureTest, OnlyHTTPAndHTTPSAreFetched)
{
    URLSessionFetcher fetcher(5);
    for (const char *address : {"ftp://127.0.0.1/file", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
        try {
            fetcher.get(QUrl(QString::fromLatin1(address)), {});
            ADD_FAILURE() << address << " was fetched";
        } catch (const URLError &error) {
            // The code tells a refused scheme from a failed attempt: had the fetcher tried the ftp
            // address, a connection error would be expected instead of badURL.
            EXPECT_EQ(error.code(), URLError::Code::badURL) << address;
        }
    }
}

TEST(FetcherFailureTest, AnAnswerThatIsNotHTTPIsUnreadable)
{
    WebTest::RawServer garbage("SSH-2.0-NotAWebServer\r\nthis is not http\r\n\r\n");
    URLSessionFetcher fetcher(5);
    try {
        fetcher.get(QUrl(garbage.baseURL() + QStringLiteral("/")), {});
        // The connection itself works, so this is an HTTPFetchError about the content and not a
        // URLError about the network.
        FAIL() << "garbage was read as HTTP";
    } catch (const HTTPFetchError &error) {
        EXPECT_TRUE(error == HTTPFetchError::unreadable(QStringLiteral("not an HTTP response")));
        EXPECT_EQ(error.message(), QStringLiteral("The answer could not be read: not an HTTP response."));
    }
}

// ---------------------------------------------------------------- TLS under a real host name

class TLSFetcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Needs the folder checked above, since the certificate files are written there. The valid
        // certificate has to name the host that hello asks for.
        certificates = TestSupport::makeTestCertificates(folder.path(), {QStringLiteral("api.example.test")}, {});
    }

    // The server comes back already started, so routingTo() can read its port. The caller owns it
    // and must keep it alive while requests run.
    std::unique_ptr<LoopbackServer> serve(const TestSupport::CertificateFiles &files)
    {
        auto server = std::make_unique<LoopbackServer>(files.chainPath, files.keyPath);
        server->routes().Get("/hello", [](const httplib::Request &, httplib::Response &response) {
            response.set_content("hello over tls", "text/plain");
        });
        server->start();
        return server;
    }

    HTTPRouting routingTo(const LoopbackServer &server, bool trustTestCA = true) const
    {
        return HTTPRouting{trustTestCA ? certificates.caCertificatePath : QString(),
                           {QStringLiteral("api.example.test:443:127.0.0.1:") + QString::number(server.port())}};
    }

    QTemporaryDir folder;
    TestSupport::TestCertificateSet certificates;
    const QUrl hello{QStringLiteral("https://api.example.test/hello")};
};

TEST_F(TLSFetcherTest, ReachesAServiceHostNameThroughTheTestRouting)
{
    const auto server = serve(certificates.valid);
    URLSessionFetcher fetcher(5, routingTo(*server));
    const HTTPReply reply = fetcher.get(hello, {});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "hello over tls");
    // The real host name arrives, with no loopback address and no port, because 443 is the default
    // for https. The routing changed just the connection.
    EXPECT_EQ(server->requests().at(0).header("Host"), "api.example.test");
}

TEST_F(TLSFetcherTest, RefusesCertificatesThatDoNotVerify)
{
    struct Case {
        const char *what;
        TestSupport::CertificateFiles files;
        bool trustTestCA;
    };
    // Each case spoils one thing. The first three trust the test CA and present a bad certificate;
    // the last presents the good one without trusting its CA.
    const QList<Case> cases = {
        {"expired", certificates.expired, true},
        {"wrong host", certificates.wrongHost, true},
        {"untrusted issuer", certificates.untrusted, true},
        {"test CA not trusted", certificates.valid, false},
    };
    for (const Case &c : cases) {
        const auto server = serve(c.files);
        URLSessionFetcher fetcher(5, routingTo(*server, c.trustTestCA));
        try {
            fetcher.get(hello, {{QStringLiteral("Authorization"), QStringLiteral("Bearer secret-key")}});
            ADD_FAILURE() << c.what << ": the certificate was accepted";
        } catch (const URLError &error) {
            EXPECT_EQ(error.code(), URLError::Code::secureConnectionFailed) << c.what;
            // The error text may be shown or logged, so it must not repeat the token from the
            // request.
            EXPECT_FALSE(error.message().contains(QStringLiteral("secret-key")));
        }
        // The handshake fails before any HTTP is sent, so neither the request nor its token
        // reaches the server.
        EXPECT_EQ(server->requestCount(), 0u) << c.what;
    }
}

TEST_F(TLSFetcherTest, OneFetcherServesManyThreadsAtOnce)
{
    const auto server = serve(certificates.valid);
    URLSessionFetcher fetcher(10, routingTo(*server));
    constexpr int threads = 6;
    constexpr int each = 5;
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The workers share one fetcher by reference, so it and the server must outlive them; the
        // joins below make sure of that.
        workers.emplace_back([&] {
            for (int i = 0; i < each; ++i) {
                // An exception leaving a thread function would end the whole program. Swallowed
                // here, a failed request just leaves good short of its total.
                try {
                    const HTTPReply reply = fetcher.get(hello, {});
                    if (reply.status == 200 && reply.body == "hello over tls")
                        ++good;
                } catch (...) {
                }
            }
        });
    }
    for (auto &worker : workers)
        worker.join();
    // Six threads with five requests each make 30. The server must count the same 30, so a request
    // that was lost or sent twice would show.
    EXPECT_EQ(good.load(), threads * each);
    EXPECT_EQ(server->requestCount(), size_t(threads * each));
}

} // namespace

} // namespace HTTPFetchTests
