#pragma once
// A hosted service's real host name served from loopback: an HTTPS fixture
// server with a certificate for the host from a test certificate authority,
// and the routing that sends a fetcher's connections for that host to it
// and trusts that authority. Nothing leaves the machine.

#include "LoopbackServer.h"
#include "TestSupport/TestCertificates.h"
#include "Transports/HTTP.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace WebTest {

class HostedServiceFixture {
public:
    explicit HostedServiceFixture(QString host)
        : m_host(std::move(host)),
          m_certificates(TestSupport::makeTestCertificates(m_dir.path(), {m_host}, {QStringLiteral("127.0.0.1")})),
          m_server(m_certificates.valid.chainPath, m_certificates.valid.keyPath)
    {
    }

    // Add routes before start().
    httplib::Server &routes() { return m_server.routes(); }
    void start() { m_server.start(); }
    LoopbackServer &server() { return m_server; }

    const QString &host() const { return m_host; }
    QString caFile() const { return m_certificates.caCertificatePath; }
    // "<host>:443:127.0.0.1:<port>"
    QString connectTo() const
    {
        return m_host + QStringLiteral(":443:127.0.0.1:") + QString::number(m_server.port());
    }
    HTTPRouting routing() const { return HTTPRouting{caFile(), {connectTo()}}; }
    // A real libcurl fetcher that reaches this server under the host's name.
    std::shared_ptr<URLSessionFetcher> fetcher(double idleTimeout = 10) const
    {
        return std::make_shared<URLSessionFetcher>(idleTimeout, routing());
    }

private:
    QString m_host;
    QTemporaryDir m_dir;
    TestSupport::TestCertificateSet m_certificates;
    LoopbackServer m_server;
};

} // namespace WebTest
