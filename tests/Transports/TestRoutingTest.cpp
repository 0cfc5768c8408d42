// The loopback routing the tests give in the environment reaches every
// fetcher made through TestRouting: the command line's and the application's.
#include "Transports/TestRouting.h"
#include "Transports/WireStream.h"

#include <gtest/gtest.h>

namespace {

TEST(TestRouting, ReadsTheTestVariablesOnceForHTTPAndMail)
{
    qputenv("QUENLARK_TEST_HTTP_CA_FILE", "/tmp/test-ca.pem");
    qputenv("QUENLARK_TEST_HTTP_CONNECT_TO", "api.github.com:443:127.0.0.1:4443  imap.gmail.com:993:127.0.0.1:9993");
    const HTTPRouting http = TestRouting::http();
    EXPECT_EQ(http.caFile, QStringLiteral("/tmp/test-ca.pem"));
    EXPECT_EQ(http.connectTo, (QStringList{QStringLiteral("api.github.com:443:127.0.0.1:4443"),
                                           QStringLiteral("imap.gmail.com:993:127.0.0.1:9993")}));
    const auto wire = std::dynamic_pointer_cast<URLSessionWire>(TestRouting::wire());
    ASSERT_TRUE(wire);
    EXPECT_EQ(wire->caFile, http.caFile);
    EXPECT_EQ(wire->connectTo, http.connectTo);

    qunsetenv("QUENLARK_TEST_HTTP_CA_FILE");
    qunsetenv("QUENLARK_TEST_HTTP_CONNECT_TO");
    EXPECT_TRUE(TestRouting::http().caFile.isEmpty());
    EXPECT_TRUE(TestRouting::http().connectTo.isEmpty());
}

} // namespace
