#pragma once
// A one-connection TCP server on 127.0.0.1 that plays a written script from
// the server's side of a database protocol, for answers a real server never
// gives. The script runs on its own thread; every read gives up after a few
// seconds so a client that stops talking fails the test instead of hanging it.

#include "Support/Clock.h"
#include "Transports/WireStream.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class ScriptedPeer {
public:
    explicit ScriptedPeer(int fd);
    ~ScriptedPeer();

    // Exactly n bytes from the client; throws when it closes or stalls.
    QByteArray read(qsizetype n);
    // Whatever arrives until the client closes (or stalls), at most `limit` bytes.
    QByteArray readUntilClosed(qsizetype limit = 1 << 20);
    void write(const QByteArray &bytes);
    // Takes the server's side of a TLS handshake on this connection.
    void startTLS(const QString &certificatePath, const QString &keyPath);
    void close();

private:
    qsizetype receive(char *into, qsizetype size);

    int m_fd;
    void *m_ctx = nullptr; // SSL_CTX
    void *m_ssl = nullptr; // SSL
};

class ScriptedServer {
public:
    using Script = std::function<void(ScriptedPeer &)>;

    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    int port() const { return m_port; }
    // Waits for the script to end; answers what went wrong in it, empty when
    // it ran through.
    QString finish();

private:
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    QString m_failure;
    bool m_finished = false;
};

// Opens streams to a scripted server whatever host is asked for, so host
// rules (local or not) can be tried against it.
class ScriptedWire : public WireConnecting {
public:
    explicit ScriptedWire(int port, QString caFile = {}) : m_port(port) { m_inner.caFile = std::move(caFile); }

    std::unique_ptr<WireStream> open(const QString &host, int port, WireTLS tls, double timeout) override;

    QString askedHost;
    int askedPort = 0;
    double askedTimeout = 0;

private:
    int m_port;
    URLSessionWire m_inner;
};

// A clock a script moves forward from its own thread, so a session's time
// budget runs out after so many turns of the server rather than seconds.
class SteppingClock final : public Clock {
public:
    QDateTime now() const override { return m_start.addMSecs(m_elapsed.load()); }
    void advance(qint64 seconds) { m_elapsed += seconds * 1000; }

private:
    const QDateTime m_start = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
    std::atomic<qint64> m_elapsed{0};
};
