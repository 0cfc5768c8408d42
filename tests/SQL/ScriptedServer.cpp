/*
 * Plays the server's side of a connection on loopback, over plain TCP or TLS. The ScriptedServer
 * constructor listens and then starts a thread that accepts one client and runs the script with a
 * ScriptedPeer around the socket. What the script or the peer throws is kept as text in m_failure,
 * and finish() joins the thread before reading it, so no lock is needed. ScriptedWire leads a
 * client here whatever address it asks for and records the request.
 */
#include "ScriptedServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int stallMilliseconds = 10000;

// False covers both a timeout and a failed poll. A connection closed by the client counts as
// readable, so the read that follows reports the end.
bool waitReadable(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, stallMilliseconds) > 0;
}

} // namespace

ScriptedPeer::ScriptedPeer(int fd) : m_fd(fd) {}

ScriptedPeer::~ScriptedPeer()
{
    close();
}

// Answers 0 when the connection has ended and throws when the client stalls, so callers can tell
// the two apart.
qsizetype ScriptedPeer::receive(char *into, qsizetype size)
{
    if (m_ssl) {
        SSL *ssl = static_cast<SSL *>(m_ssl);
        for (;;) {
            // Bytes OpenSSL has already decrypted no longer show up in poll, so they are checked
            // first; otherwise this would wait for the socket with data in hand.
            if (SSL_pending(ssl) == 0 && !waitReadable(m_fd))
                throw std::runtime_error("the client stalled");
            const int n = SSL_read(ssl, into, int(size));
            if (n > 0)
                return n;
            const int error = SSL_get_error(ssl, n);
            if (error == SSL_ERROR_WANT_READ)
                continue;
            return 0;
        }
    }
    if (!waitReadable(m_fd))
        throw std::runtime_error("the client stalled");
    const ssize_t n = ::recv(m_fd, into, size_t(size), 0);
    return n > 0 ? n : 0;
}

QByteArray ScriptedPeer::read(qsizetype n)
{
    QByteArray out(n, Qt::Uninitialized);
    qsizetype have = 0;
    while (have < n) {
        const qsizetype got = receive(out.data() + have, n - have);
        if (got == 0)
            throw std::runtime_error("the client closed the connection early");
        have += got;
    }
    return out;
}

QByteArray ScriptedPeer::readUntilClosed(qsizetype limit)
{
    QByteArray out;
    char chunk[4096];
    // A stall ends the reading like a close does, and the bytes received so far are still
    // returned.
    try {
        while (out.size() < limit) {
            const qsizetype got = receive(chunk, sizeof chunk);
            if (got == 0)
                break;
            out.append(chunk, got);
        }
    } catch (const std::runtime_error &) {
    }
    return out;
}

// One call may take only part of the bytes, so the loop goes on from what was sent. On the plain
// path MSG_NOSIGNAL turns a vanished client into an error return instead of a signal that would
// end the test process.
void ScriptedPeer::write(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        ssize_t n;
        if (m_ssl)
            n = SSL_write(static_cast<SSL *>(m_ssl), bytes.constData() + sent, int(bytes.size() - sent));
        else
            n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("the client is gone");
        sent += n;
    }
}

void ScriptedPeer::startTLS(const QString &certificatePath, const QString &keyPath)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    // Stored at once, so that close() frees the context if a later step throws.
    m_ctx = ctx;
    if (SSL_CTX_use_certificate_chain_file(ctx, certificatePath.toLocal8Bit().constData()) != 1
        || SSL_CTX_use_PrivateKey_file(ctx, keyPath.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the test certificate cannot be loaded");
    SSL *ssl = SSL_new(ctx);
    SSL_set_fd(ssl, m_fd);
    if (!waitReadable(m_fd))
        throw std::runtime_error("the client never started TLS");
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        throw std::runtime_error("the TLS handshake failed");
    }
    // Set only after the handshake, because receive() and write() switch to TLS as soon as it is
    // not null.
    m_ssl = ssl;
}

// Each member is reset once released, so a script may close early and the destructor can call this
// again.
void ScriptedPeer::close()
{
    if (m_ssl) {
        SSL_shutdown(static_cast<SSL *>(m_ssl));
        SSL_free(static_cast<SSL *>(m_ssl));
        m_ssl = nullptr;
    }
    if (m_ctx) {
        SSL_CTX_free(static_cast<SSL_CTX *>(m_ctx));
        m_ctx = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

ScriptedServer::ScriptedServer(Script script)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which lets the system pick a free one; getsockname then reads the choice
    // back. Listening starts before the thread does, so a client may connect as soon as the
    // constructor returns.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 1) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this, script = std::move(script)] {
        try {
            if (!waitReadable(m_listener))
                throw std::runtime_error("no client connected");
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                throw std::runtime_error("accept failed");
            // Lives inside the try block, so the connection is closed when the script returns and
            // also when it throws.
            ScriptedPeer peer(fd);
            script(peer);
        } catch (const std::exception &e) {
            m_failure = QString::fromUtf8(e.what());
        }
    });
}

ScriptedServer::~ScriptedServer()
{
    finish();
}

QString ScriptedServer::finish()
{
    // Later calls, including the destructor's, skip the join and just return the stored text. The
    // listener is closed after the join because the thread still polls and accepts on it.
    if (!m_finished) {
        m_finished = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    }
    return m_failure;
}

std::unique_ptr<WireStream> ScriptedWire::open(const QString &host, int port, WireTLS tls, double timeout)
{
    askedHost = host;
    askedPort = port;
    askedTimeout = timeout;
    return m_inner.open(QStringLiteral("127.0.0.1"), m_port, tls, timeout);
}
