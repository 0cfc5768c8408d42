#pragma once
// A server on a loopback TCP port or a Unix socket that runs a handler on a
// thread for each connection it accepts, and TLS on an accepted socket.

#include "TestSupport/TestCertificates.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

struct ssl_st;

class LoopbackServer {
public:
    using Handler = std::function<void(int fd)>;

    // Listens on a free port of a loopback address ("127.0.0.1", "127.0.0.2", "::1").
    explicit LoopbackServer(Handler handler, const char *address = "127.0.0.1");
    // Listens on a Unix socket at `path`.
    LoopbackServer(const QString &path, Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    bool listening() const { return m_listener >= 0; }
    int port() const { return m_port; }
    int accepted() const { return m_accepted; }

private:
    void start(int listener);
    void run();

    int m_listener = -1;
    int m_port = 0;
    Handler m_handler;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::mutex m_lock;
    int m_current = -1; // the connection being handled, shut down when stopping
    std::thread m_thread;
};

// Blocking helpers for handlers. Each accepted socket has 10-second send and
// receive time-outs, so a handler never outlives a failed test by much.
QByteArray readExactly(int fd, qsizetype count);
void writeAll(int fd, const QByteArray &data);

// TLS on an accepted socket, server side.
struct TLSServerOptions {
    TestSupport::CertificateFiles certificate;
    // Highest protocol version offered (0: the library's highest).
    int maxVersion = 0;
};

class TLSServerConnection {
public:
    // Runs the handshake; ok() tells whether it succeeded.
    TLSServerConnection(int fd, const TLSServerOptions &options);
    ~TLSServerConnection();
    bool ok() const { return m_ok; }
    // The server name the client indicated, or empty.
    QByteArray serverName() const;
    QByteArray read(qsizetype count);
    void write(const QByteArray &data);

private:
    ssl_st *m_ssl = nullptr;
    bool m_ok = false;
};
