/*
 * Runs a small blocking server for tests, over TCP or a Unix socket, one connection at a time on
 * its own thread. A constructor binds and listens, then start launches run, which passes an
 * accepted socket to the handler and closes it afterwards. The handler can talk through
 * readExactly and writeAll, or wrap the socket in a TLSServerConnection, which must be gone before
 * the handler returns. The thread and the destructor share m_current under m_lock, so that
 * stopping can break off a connection in progress.
 */
#include "LoopbackServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

// The port stays 0 in the address, so the kernel picks a free one and getsockname tells which. If
// the socket, bind or listen fails, no thread is started and the destructor has nothing to join.
LoopbackServer::LoopbackServer(Handler handler, const char *host) : m_handler(std::move(handler))
{
    const bool ipv6 = std::strchr(host, ':') != nullptr;
    const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (ipv6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
        a->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, host, &a->sin6_addr);
        size = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&address);
        a->sin_family = AF_INET;
        ::inet_pton(AF_INET, host, &a->sin_addr);
        size = sizeof *a;
    }
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) < 0 || ::listen(fd, 8) < 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    m_port = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port)
                  : ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    start(fd);
}

LoopbackServer::LoopbackServer(const QString &path, Handler handler) : m_handler(std::move(handler))
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    // Copies at most one byte less than the field holds, so the zeroed struct supplies the final
    // NUL.
    std::memcpy(address.sun_path, bytes.constData(), std::min<size_t>(bytes.size(), sizeof address.sun_path - 1));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 || ::listen(fd, 8) < 0) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    start(fd);
}

void LoopbackServer::start(int listener)
{
    m_listener = listener;
    m_thread = std::thread([this] { run(); });
}

// Order matters: m_stop first, then the shutdown, which wakes a handler blocked on its socket,
// then the join. The listener is closed last because run still polls it.
LoopbackServer::~LoopbackServer()
{
    m_stop = true;
    {
        std::lock_guard guard(m_lock);
        if (m_current >= 0)
            ::shutdown(m_current, SHUT_RDWR);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void LoopbackServer::run()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // Gives up after 50 ms without a client, so an idle server soon sees m_stop.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A receive or send blocked for 10 s fails, so a silent client can't hold the thread for
        // good.
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        {
            std::lock_guard guard(m_lock);
            m_current = fd;
        }
        ++m_accepted;
        // If the destructor took the lock before m_current was set, it had nothing to shut down,
        // but m_stop was already true; the handler is then skipped.
        if (!m_stop)
            m_handler(fd);
        {
            // Cleared before the close, since the number may be reused at once and the destructor
            // would shut down the wrong socket.
            std::lock_guard guard(m_lock);
            m_current = -1;
        }
        ::close(fd);
    }
}

// Returns fewer bytes if the client closes, fails or times out. It asks for no more than is
// missing, so later bytes stay in the socket: for 70000, a full first read of 65536 leaves 4464.
QByteArray readExactly(int fd, qsizetype count)
{
    QByteArray data;
    char buffer[65536];
    while (data.size() < count) {
        const ssize_t n = ::recv(fd, buffer, size_t(std::min<qsizetype>(sizeof buffer, count - data.size())), 0);
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

void writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += n;
    }
}

TLSServerConnection::TLSServerConnection(int fd, const TLSServerOptions &options)
{
    // OpenSSL's socket BIO writes with write(): a client that has gone would
    // stop the test process with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (options.maxVersion) {
        // Old protocol versions need the lowest security level to be offered at all.
        SSL_CTX_set_security_level(ctx, 0);
        // Zero stands for the lowest version the library supports.
        SSL_CTX_set_min_proto_version(ctx, 0);
        SSL_CTX_set_max_proto_version(ctx, options.maxVersion);
    }
    const bool loaded =
        SSL_CTX_use_certificate_chain_file(ctx, options.certificate.chainPath.toLocal8Bit().constData()) == 1
        && SSL_CTX_use_PrivateKey_file(ctx, options.certificate.keyPath.toLocal8Bit().constData(), SSL_FILETYPE_PEM)
               == 1;
    if (loaded) {
        m_ssl = SSL_new(ctx);
        SSL_set_fd(m_ssl, fd);
        // Blocks until the handshake ends. Unless it succeeds, read returns nothing and write
        // sends nothing.
        m_ok = SSL_accept(m_ssl) == 1;
    }
    SSL_CTX_free(ctx); // the SSL object keeps its own reference
    // The error queue belongs to the thread, so leftovers could confuse a later connection.
    ERR_clear_error();
}

// Sends the closing alert only after a completed handshake. The descriptor stays open, for run to
// close.
TLSServerConnection::~TLSServerConnection()
{
    if (m_ssl) {
        if (m_ok)
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
}

QByteArray TLSServerConnection::serverName() const
{
    const char *name = m_ssl ? SSL_get_servername(m_ssl, TLSEXT_NAMETYPE_host_name) : nullptr;
    return name ? QByteArray(name) : QByteArray();
}

QByteArray TLSServerConnection::read(qsizetype count)
{
    QByteArray data;
    char buffer[16384];
    while (m_ok && data.size() < count) {
        const int n = SSL_read(m_ssl, buffer, int(std::min<qsizetype>(sizeof buffer, count - data.size())));
        if (n <= 0)
            break;
        data.append(buffer, n);
    }
    return data;
}

void TLSServerConnection::write(const QByteArray &data)
{
    qsizetype done = 0;
    while (m_ok && done < data.size()) {
        const int n = SSL_write(m_ssl, data.constData() + done, int(data.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}
