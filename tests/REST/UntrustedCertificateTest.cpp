// A self-hosted service with a certificate from a private authority: refused
// in this platform's words while the system does not trust the authority,
// and read once it does.

#include "HostedServiceFixture.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(UntrustedCertificate, SaysHowToTrustAnInternalAuthority)
{
    WebTest::HostedServiceFixture service(u"git.acme.corp"_s);
    service.routes().Get("/api/v3/user", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"login":"ada"})", "application/json");
    });
    service.start();
    const QUrl url(u"https://git.acme.corp/api/v3/user"_s);

    // The system's own store, which does not hold the fixture's authority.
    URLSessionFetcher untrusting(5, HTTPRouting{QString(), {service.connectTo()}});
    try {
        untrusting.get(url, {{u"Authorization"_s, u"Bearer secret-token"_s}});
        FAIL() << "the certificate was accepted";
    } catch (const URLError &error) {
        EXPECT_EQ(error.code(), URLError::Code::secureConnectionFailed);
        EXPECT_EQ(error.message(), u"The certificate of git.acme.corp is not trusted by this computer. Add your "
                                   u"company's root certificate to the system's certificates (update-ca-certificates)."_s);
        EXPECT_EQ(error.checkCategory(), CheckErrorCategory::configuration);
    }
    EXPECT_EQ(service.server().requestCount(), 0u);

    // Trusted, the same service answers.
    EXPECT_EQ(service.fetcher()->get(url, {}).body, QByteArray(R"({"login":"ada"})"));
}

} // namespace
