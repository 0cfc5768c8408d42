#pragma once
// The byte channel under an IMAP session, and the one that speaks TLS from
// the first byte over the wire stream (no plain text, no STARTTLS): the
// server's certificate is checked against the host name, TLS 1.2 at least,
// and the connect and the handshake run inside the same bounds as every
// read, the read time-out and the check's deadline, so a peer that never
// finishes its handshake cannot hold the account's turn.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class WireConnecting;
class WireStream;

class IMAPChannel {
public:
    virtual ~IMAPChannel() = default;
    // Sends every byte; throws URLError.
    virtual void send(const QByteArray &bytes) = 0;
    // The next 1 to 65,536 bytes; empty when the server closed the stream.
    // Throws URLError timedOut when nothing came within `timeout` seconds.
    virtual QByteArray receive(double timeout) = 0;
    // Ends the connection; harmless when called again.
    virtual void close() = 0;
};

class IMAPConnecting {
public:
    virtual ~IMAPConnecting() = default;
    // A channel to host:port; `timeout` bounds the connect and the handshake
    // as it bounds each read.
    virtual std::unique_ptr<IMAPChannel> open(const QString &host, int port, double timeout) = 0;
};

// IMAP over the wire stream with TLS from the first byte.
class WireIMAPConnector final : public IMAPConnecting {
public:
    explicit WireIMAPConnector(std::shared_ptr<WireConnecting> wire);

    std::unique_ptr<IMAPChannel> open(const QString &host, int port, double timeout) override;

private:
    std::shared_ptr<WireConnecting> m_wire;
};
