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

// One server answers every host of the fixture (a region's hosts, a
// self-hosted address beside the public one): one certificate names them
// all, and the routing has one connect-to entry per host. A handler tells
// them apart by the request's "Host" header.
class HostedServiceFixture {
public:
    explicit HostedServiceFixture(QString host) : HostedServiceFixture(QStringList{std::move(host)}) {}
    // The first host is the fixture's host(); at least one is needed.
    explicit HostedServiceFixture(QStringList hosts)
        : m_hosts(std::move(hosts)),
          m_certificates(TestSupport::makeTestCertificates(m_dir.path(), m_hosts, {QStringLiteral("127.0.0.1")})),
          m_server(m_certificates.valid.chainPath, m_certificates.valid.keyPath)
    {
        // Answers go out at once rather than waiting on the client's
        // acknowledgement, so a test's time is the client's.
        m_server.routes().set_tcp_nodelay(true);
    }

    // Add routes before start().
    httplib::Server &routes() { return m_server.routes(); }
    void start() { m_server.start(); }
    LoopbackServer &server() { return m_server; }

    const QString &host() const { return m_hosts.front(); }
    const QStringList &hosts() const { return m_hosts; }
    QString caFile() const { return m_certificates.caCertificatePath; }
    // "<host>:443:127.0.0.1:<port>" for the first host, or the one named.
    QString connectTo() const { return connectTo(host()); }
    QString connectTo(const QString &host) const
    {
        return host + QStringLiteral(":443:127.0.0.1:") + QString::number(m_server.port());
    }
    // Every host to this server, under the test authority.
    HTTPRouting routing() const
    {
        QStringList entries;
        for (const QString &each : m_hosts)
            entries.append(connectTo(each));
        return HTTPRouting{caFile(), entries};
    }
    // A real libcurl fetcher that reaches this server under the hosts' names.
    std::shared_ptr<URLSessionFetcher> fetcher(double idleTimeout = 10) const
    {
        return std::make_shared<URLSessionFetcher>(idleTimeout, routing());
    }

    // The requests that named `host` (its "Host" header, any port dropped).
    std::vector<RecordedRequest> requestsTo(const QString &host) const
    {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &request : m_server.requests()) {
            const QString named = QString::fromStdString(request.header("Host")).section(u':', 0, 0);
            if (named.compare(host, Qt::CaseInsensitive) == 0)
                out.push_back(request);
        }
        return out;
    }

private:
    QStringList m_hosts;
    QTemporaryDir m_dir;
    TestSupport::TestCertificateSet m_certificates;
    LoopbackServer m_server;
};

} // namespace WebTest
