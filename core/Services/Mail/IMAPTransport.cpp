#include "Services/Mail/IMAPTransport.h"

#include "Support/URLError.h"
#include "Transports/CheckDeadline.h"
#include "Transports/WireStream.h"

namespace {

class WireIMAPChannel final : public IMAPChannel {
public:
    explicit WireIMAPChannel(std::unique_ptr<WireStream> stream) : m_stream(std::move(stream)) {}
    ~WireIMAPChannel() override { close(); }

    void send(const QByteArray &bytes) override
    {
        if (!m_stream)
            throw URLError(URLError::Code::cancelled);
        m_stream->write(bytes);
    }

    QByteArray receive(double) override
    {
        // The stream was opened with the session's time-out for each wait.
        if (!m_stream)
            throw URLError(URLError::Code::cancelled);
        return m_stream->read();
    }

    void close() override
    {
        if (m_stream) {
            m_stream->close();
            m_stream.reset();
        }
    }

private:
    std::unique_ptr<WireStream> m_stream;
};

} // namespace

WireIMAPConnector::WireIMAPConnector(std::shared_ptr<WireConnecting> wire) : m_wire(std::move(wire)) {}

std::unique_ptr<IMAPChannel> WireIMAPConnector::open(const QString &host, int port, double timeout)
{
    std::unique_ptr<WireStream> stream = m_wire->open(host, port, WireTLS::verify, timeout);
    if (const std::optional<CheckScope::Limit> limit = CheckScope::current()) {
        if (limit->cancelled)
            throw URLError(URLError::Code::cancelled, host);
        stream->setDeadline(std::chrono::steady_clock::now() + limit->remaining);
    }
    // TLS before the first byte: the connect and the handshake run on the
    // greeting's read, under the time-out and the deadline.
    stream->startTLS();
    return std::make_unique<WireIMAPChannel>(std::move(stream));
}
