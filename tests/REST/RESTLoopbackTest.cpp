// The REST client's requests through real libcurl to a TLS fixture server
// on loopback that answers under the service's own host name.

#include "AcmeService.h"
#include "HostedServiceFixture.h"
#include "Support/URLError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Sent by the default client as its bearer credential and also listed as its secret, so the
// redaction tests know exactly which text must not come back.
const QString acmeToken = u"acme_T0ken"_s;

// GoogleTest builds a new fixture for each test, so a test starts with its own service and an
// empty request record. The constructor registers the routes and then starts the service; `client`
// sends through the fetcher the service supplies, and `requests` shows what arrived.
class RESTLoopback : public ::testing::Test {
protected:
    RESTLoopback() : service(u"api.acme.test"_s)
    {
        service.routes().Get("/v1/items/1", [](const httplib::Request &, httplib::Response &res) {
            res.set_content(R"({"item_id":"1","display_name":"One"})", "application/json");
        });
        // Places the request body inside a JSON string without escaping it, so a test has to post
        // something plain such as `42`.
        service.routes().Post("/v1/items", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content(R"({"item_id":")" + req.body + R"("})", "application/json");
        });
        // Points at a route that exists, so a client that followed the redirect would succeed and
        // leave a second request in the record.
        service.routes().Get("/v1/moved", [](const httplib::Request &, httplib::Response &res) {
            res.set_redirect("https://api.acme.test/v1/items/1", 302);
        });
        service.routes().Get("/v1/echo", [](const httplib::Request &req, httplib::Response &res) {
            // A careless service that quotes the credentials it was sent.
            res.status = 400;
            // Quoted in a header as well as in the body, because the error carries both.
            res.set_header("X-Seen", req.get_header_value("Authorization"));
            res.set_content(R"({"message":"bad token )" + req.get_header_value("Authorization") + R"("})",
                            "application/json");
        });
        service.routes().Get("/v1/slow", [](const httplib::Request &, httplib::Response &res) {
            // Keeps moving, a byte at a time, for longer than a request may take.
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink &sink) {
                // Fifty bytes at 100 ms each take about 5 seconds, with no long pause that an idle
                // limit could catch. The loop ends early once the client has hung up.
                for (int i = 0; i < 50 && sink.is_writable(); ++i) {
                    sink.write(" ", 1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                sink.done();
                return true;
            });
        });
        service.routes().Get("/v1/endless", [](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink &sink) {
                const std::string block(16384, ' ');
                // Up to 10000 blocks of 16384 bytes, about 156 MiB, so the client's cap has to end
                // the transfer. A failed write means the client has gone.
                for (int i = 0; i < 10000 && sink.is_writable(); ++i) {
                    if (!sink.write(block.data(), block.size()))
                        break;
                }
                sink.done();
                return true;
            });
        });
        service.start();
    }

    // Returned by value, so a test can change the limits of its own client. The token is listed as
    // a secret whichever headers are passed.
    AcmeClient client(HTTPHeaders headers = {{u"Authorization"_s, u"Bearer "_s + acmeToken}})
    {
        return AcmeClient(QUrl(u"https://api.acme.test/v1"_s), std::move(headers), {acmeToken}, service.fetcher());
    }

    // Hands out a copy of the record as it stands at the call, so call it again after a further
    // request.
    std::vector<WebTest::RecordedRequest> requests() { return service.server().requests(); }

    WebTest::HostedServiceFixture service;
};

TEST_F(RESTLoopback, SendsOneRequestWithExactlyItsHeadersAndDecodesIt)
{
    EXPECT_EQ(client().get<AcmeItem>(QStringList{u"items"_s, u"1"_s}, {}, std::nullopt),
              (AcmeItem{u"1"_s, u"One"_s}));
    // Kept in a local because `request` below refers into it; a reference into the temporary
    // result would dangle.
    const auto all = requests();
    ASSERT_EQ(all.size(), 1u);
    const auto &request = all.front();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/v1/items/1");
    // The complete list of names: a header added along the way, such as `accept-encoding`, would
    // fail this.
    EXPECT_EQ(request.headerNames(), (std::vector<std::string>{"accept", "authorization", "host", "user-agent"}));
    EXPECT_EQ(request.header("User-Agent"), "Quenlark");
    EXPECT_EQ(request.header("Accept"), "application/json");
}

TEST_F(RESTLoopback, PostsJSONWithItsContentTypeOnly)
{
    // The route returns the posted body as `item_id`, so `42` in the decoded record shows that the
    // body arrived and the answer was read.
    EXPECT_EQ(client().post<AcmeItem>(u"items"_s, "42", std::nullopt).itemId, u"42"_s);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests().front().method, "POST");
    EXPECT_EQ(requests().front().header("Content-Type"), "application/json");
    EXPECT_EQ(requests().front().body, "42");
}

TEST_F(RESTLoopback, SendsNothingForAPathThatLeavesTheBase)
{
    // Taken from `/v1`, this path would climb out to `/admin`. It is refused while the address is
    // built, hence the empty record.
    EXPECT_THROW(client().get<AcmeItem>(u"items/../../admin"_s, {}, std::nullopt), AcmeError);
    EXPECT_TRUE(requests().empty());
}

TEST_F(RESTLoopback, NeverFollowsARedirect)
{
    try {
        client().get(QUrl(u"https://api.acme.test/v1/moved"_s), std::nullopt);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.message(), u"The server answered HTTP 302."_s);
    }
    // One recorded request shows that the target in the `Location` header was not fetched.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(RESTLoopback, RedactsTheTokenAndBasicCredentialsAServiceEchoes)
{
    // The second round sends the token inside a Base64 pair. The client was told only the plain
    // token, so it has to find the encoded form as well.
    for (const HTTPHeaders &headers :
         {HTTPHeaders{{u"Authorization"_s, u"Bearer "_s + acmeToken}},
          HTTPHeaders{{u"Authorization"_s, u"Basic "_s + QString::fromLatin1(QByteArray("me:" + acmeToken.toUtf8()).toBase64())}}}) {
        try {
            client(headers).get(QUrl(u"https://api.acme.test/v1/echo"_s), u"items"_s);
            FAIL();
        } catch (const AcmeError &error) {
            // Checked first, since the absence checks below would also pass on an empty text.
            EXPECT_TRUE(error.text.contains(u"<redacted>"_s)) << error.text.toStdString();
            EXPECT_FALSE(error.text.contains(acmeToken));
            // `mid(6)` cuts off `Basic ` and leaves the encoded pair. For `Bearer ` it leaves a
            // space and the token, which still matches an unredacted echo.
            EXPECT_FALSE(error.text.contains(headers.value(u"Authorization"_s).mid(6)));
            EXPECT_FALSE(error.headers.value(u"X-Seen"_s).contains(headers.value(u"Authorization"_s).mid(6)));
        }
    }
}

TEST_F(RESTLoopback, KeepsATimeOutAsTheTransportsOwnError)
{
    AcmeClient slow = client();
    // Half a second against an answer that takes about five, so the limit on the total time is
    // what ends the request.
    slow.limits().totalSeconds = 0.5;
    try {
        slow.get(QUrl(u"https://api.acme.test/v1/slow"_s), std::nullopt);
        FAIL();
    } catch (const URLError &error) {
        // The transport's error comes through unwrapped, which keeps its code and the timeout
        // category available to the caller.
        EXPECT_EQ(error.code(), URLError::Code::timedOut);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::timeout);
    }
}

TEST_F(RESTLoopback, StopsReadingAnAnswerOverTheCap)
{
    AcmeClient capped = client();
    // 1048576 bytes, reached after 64 of the server's blocks. The message states the cap as `1
    // MB`.
    capped.limits().bodyBytes = 1024 * 1024;
    try {
        capped.get(QUrl(u"https://api.acme.test/v1/endless"_s), std::nullopt);
        FAIL();
    } catch (const HTTPFetchError &error) {
        EXPECT_EQ(error.message(), u"The answer could not be read: Acme's answer is larger than 1 MB."_s);
    }
}

} // namespace
