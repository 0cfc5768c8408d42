/*
 * Opens TCP connections to wire-protocol servers, upgrades them to TLS when asked, and cuts the
 * received bytes into the pieces a protocol parser needs. Opening a stream only records where to
 * go; the first read or write connects, and a TLS request is carried out by the next read or write
 * after it. The socket is non-blocking throughout, and its waits go through one poll helper that
 * takes a deadline. WireReader gathers stream chunks until a requested count is there, and
 * WireCursor then walks through a message already in memory. A refused certificate is remembered
 * by the stream and outranks later errors.
 */
#include "Transports/WireStream.h"

#include "Support/URLError.h"

#include <QtCore/QStringDecoder>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

// ---------------------------------------------------------------- WireTLS

namespace WireTLSs {

const QList<WireTLS> &allCases()
{
    static const QList<WireTLS> cases{WireTLS::verify, WireTLS::require, WireTLS::disable};
    return cases;
}

QString rawValue(WireTLS tls)
{
    switch (tls) {
    case WireTLS::verify:
        return QStringLiteral("verify");
    case WireTLS::require:
        return QStringLiteral("require");
    case WireTLS::disable:
        return QStringLiteral("disable");
    }
    // Reached only for a value outside the enumeration; the switch has no default, so the compiler
    // can warn when a new case is forgotten.
    return {};
}

// Compares with rawValue of each case, so the two directions cannot drift apart. The match is
// exact: "Verify" gives nothing.
std::optional<WireTLS> fromRawValue(QStringView text)
{
    for (WireTLS tls : allCases()) {
        if (text == rawValue(tls))
            return tls;
    }
    return std::nullopt;
}

QString label(WireTLS tls)
{
    switch (tls) {
    case WireTLS::verify:
        return QStringLiteral("Encrypted, certificate verified");
    case WireTLS::require:
        return QStringLiteral("Encrypted, server not verified");
    case WireTLS::disable:
        return QStringLiteral("Not encrypted (this computer only)");
    }
    return {};
}

// Compares text only and looks nothing up. Other spellings of the loopback address, or a name that
// resolves to it, do not count as local.
bool isLocal(QStringView host)
{
    const QString lower = host.toString().toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1")
           || lower == QLatin1String("[::1]");
}

} // namespace WireTLSs

QString WireCertificateError::message() const
{
    return QStringLiteral("The certificate of ") + host + QStringLiteral(" was refused: ") + reason
           + QLatin1Char('.');
}

QString WireCursorError::message() const
{
    return QStringLiteral("A message from the server ended before the field being read.");
}

// ---------------------------------------------------------------- the socket stream

namespace {

using Clock = std::chrono::steady_clock;

// The most one read() hands out; the buffer of this size lives on the stack.
constexpr int streamChunkSize = 65536;

// Zero, negative and NaN time-outs give the present moment, so a wait checks readiness once and
// does not block.
Clock::time_point deadlineAfter(double seconds)
{
    if (!(seconds > 0)) // also NaN
        return Clock::now();
    // Capping at a year keeps huge or infinite values from overflowing the clock's integer ticks
    // in the conversion.
    const double capped = std::min(seconds, 86400.0 * 365);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(capped));
}

// Waits until `fd` is ready for `events` or the deadline passes (false).
// An error or hang-up counts as ready: the next call on the socket tells it.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // Worked out anew in each round, so a signal that interrupts poll does not start the whole
        // wait again. Rounding up turns 0.4 ms left into a wait of 1 ms; rounding down would give
        // 0 and report the time-out early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, events, 0};
        // A negative value would make poll wait without limit, so a deadline already passed
        // becomes 0.
        const int ms = left <= 0 ? 0 : int(std::min<long long>(left, INT_MAX));
        const int n = ::poll(&p, 1, ms);
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

QString systemText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// Sorts system errors into the codes callers distinguish: the host was never reached, an existing
// connection broke, time ran out, or the network is down. Time-out and network-down carry no
// system text, the others do.
URLError errnoError(int error, const QString &host)
{
    switch (error) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
        return URLError(URLError::Code::cannotConnectToHost, host, systemText(error));
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ENOTCONN:
        return URLError(URLError::Code::networkConnectionLost, host, systemText(error));
    case ETIMEDOUT:
        return URLError(URLError::Code::timedOut, host);
    case ENETDOWN:
        return URLError(URLError::Code::notConnectedToInternet, host);
    default:
        return URLError(URLError::Code::unknown, host, systemText(error));
    }
}

// Keeps the oldest reason, the first one queued, and empties the rest of the thread's queue so
// that old entries do not colour a later failure. Returns an empty text when nothing was queued.
QString openSSLReason()
{
    QString text;
    while (const unsigned long code = ERR_get_error()) {
        if (text.isEmpty()) {
            const char *reason = ERR_reason_error_string(code);
            text = reason ? QString::fromUtf8(reason) : QStringLiteral("error %1").arg(code);
        }
    }
    return text;
}

// A socket BIO that sends with MSG_NOSIGNAL: OpenSSL's own socket BIO writes
// with write(), and a peer that has gone would raise SIGPIPE in this process.
int bioWrite(BIO *bio, const char *data, int size)
{
    // handshake() stores the descriptor itself in the BIO's data pointer; it is a number, not an
    // address to follow.
    const int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
    // The retry flag is what makes SSL_get_error answer SSL_ERROR_WANT_WRITE. Without it a full
    // send buffer would look like a broken connection; left over from an earlier call, it would
    // hide a real error.
    BIO_clear_retry_flags(bio);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return int(n);
}

int bioRead(BIO *bio, char *data, int size)
{
    const int fd = int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    const ssize_t n = ::recv(fd, data, size_t(size), 0);
    BIO_clear_retry_flags(bio);
    // Remembers the peer's end so that bioControl can answer OpenSSL's end-of-file question, which
    // tells an ended connection from a failed read.
    if (n == 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return int(n);
}

long bioControl(BIO *bio, int command, long, void *)
{
    // Flush has to report success although nothing is buffered here, because OpenSSL flushes
    // during the handshake and takes 0 as a failure. Commands not handled answer 0, OpenSSL's
    // usual reply for unsupported ones.
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    default:
        return 0;
    }
}

int bioCreate(BIO *bio)
{
    // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD *socketMethod()
{
    // Built once, under the language's thread-safe initialisation of statics, and never freed,
    // since the BIOs made from it refer to it.
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                     "quenlark wire socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        BIO_meth_set_create(m, bioCreate);
        return m;
    }();
    return method;
}

// One client context per trust source, made on first use and kept for the
// life of the process: loading a certificate store costs more than a
// handshake. The environment's SSL_CERT_FILE/SSL_CERT_DIR are part of the key
// so a changed setting is honoured.
SSL_CTX *clientContext(const QString &caFile, QString *problem)
{
    // The prefixes keep a chosen file apart from the system store, and the line break keeps the
    // two environment values apart. The key holds the file's path, not its content, so a context
    // already made for a path is reused as it is.
    QByteArray key;
    if (!caFile.isEmpty())
        key = "file:" + caFile.toUtf8();
    else
        key = "system:" + qgetenv("SSL_CERT_FILE") + '\n' + qgetenv("SSL_CERT_DIR");

    static std::mutex lock;
    static std::map<QByteArray, SSL_CTX *> contexts;
    // Held while the certificates load, so that two threads asking for the same source do not both
    // build a context.
    std::lock_guard guard(lock);
    if (auto found = contexts.find(key); found != contexts.end())
        return found->second;

    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        *problem = openSSLReason();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // With the first option, a peer that closes without a close_notify is reported as a normal
    // end, which read() returns as empty data. The second turns down renegotiation requested by
    // the peer.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    // Partial writes let write() count progress after each record and renew its deadline. The
    // moving buffer mode lets a retry pass a different address for the same bytes.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    const bool loaded = caFile.isEmpty() ? SSL_CTX_set_default_verify_paths(ctx) == 1
                                         : SSL_CTX_load_verify_file(ctx, caFile.toLocal8Bit().constData()) == 1;
    if (!loaded) {
        *problem = QStringLiteral("the trusted certificates cannot be read: ") + openSSLReason();
        // A failed context is not stored, so the next connection tries to load the certificates
        // again.
        SSL_CTX_free(ctx);
        return nullptr;
    }
    // The map keeps its own reference for good; each SSL object takes another, so freeing a
    // connection leaves the context alive.
    contexts.emplace(key, ctx);
    return ctx;
}

// "[::1]" is how an IPv6 address is written beside a port; the socket and
// the certificate check want the bare address.
QString bareHost(const QString &host)
{
    if (host.size() > 2 && host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

// Parses the text without any lookup. The answer decides whether the handshake sends a server name
// and which kind of certificate entry must match.
bool isIPAddress(const QByteArray &host)
{
    in6_addr v6;
    in_addr v4;
    return inet_pton(AF_INET, host.constData(), &v4) == 1 || inet_pton(AF_INET6, host.constData(), &v6) == 1;
}

// One connection and its state, without a lock of its own. It moves from unconnected to connected
// to encrypted inside prepare(), and close() ends it for good: a closed stream does not reconnect.
class SocketWireStream final : public WireStream {
public:
    SocketWireStream(QString host, int port, WireTLS tls, double timeout, QString caFile)
        : m_host(std::move(host)), m_port(port), m_tls(tls), m_timeout(timeout), m_caFile(std::move(caFile))
    {
    }

    ~SocketWireStream() override { close(); }

    // Returns whatever is available, at most one chunk, and blocks only when nothing is. Empty
    // data means that the peer has ended the connection. One deadline covers connecting, handshake
    // and waiting together.
    QByteArray read() override
    {
        const auto deadline = callDeadline();
        prepare(deadline);
        // A peer that never stops sending keeps the socket (or TLS's own
        // buffer) ready, so no wait below would ever see the deadline: it is
        // checked before every chunk handed out, not only when one is awaited.
        checkDeadline();
        char buffer[streamChunkSize];
        for (;;) {
            if (m_ssl) {
                size_t got = 0;
                // SSL_get_error looks at the thread's error queue as well as the result, so an
                // entry left by an earlier operation would make a harmless "try again" look fatal.
                ERR_clear_error();
                if (SSL_read_ex(m_ssl, buffer, sizeof buffer, &got) == 1)
                    return QByteArray(buffer, qsizetype(got));
                const int error = SSL_get_error(m_ssl, 0);
                // The peer has finished sending; the empty answer matches what recv gives for a
                // plain socket below.
                if (error == SSL_ERROR_ZERO_RETURN)
                    return {};
                waitOrFail(error, deadline);
                continue;
            }
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n >= 0)
                return QByteArray(buffer, qsizetype(n));
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                fail(errnoError(errno, m_host));
            if (!waitFor(m_fd, POLLIN, deadline))
                fail(URLError(URLError::Code::timedOut, m_host));
        }
    }

    // Returns only when everything has been handed to the socket. Empty data still connects and
    // runs a pending handshake, because prepare() comes first.
    void write(const QByteArray &data) override
    {
        auto deadline = callDeadline();
        prepare(deadline);
        qsizetype done = 0;
        while (done < data.size()) {
            if (m_ssl) {
                size_t sent = 0;
                ERR_clear_error();
                if (SSL_write_ex(m_ssl, data.constData() + done, size_t(data.size() - done), &sent) == 1) {
                    done += qsizetype(sent);
                    // Each bit of progress renews the time-out, so it limits a stall and not the
                    // whole transfer: a large message over a slow line may take longer than
                    // m_timeout. A deadline set by setDeadline still cuts it short.
                    deadline = callDeadline();
                    continue;
                }
                waitOrFail(SSL_get_error(m_ssl, 0), deadline);
                continue;
            }
            const ssize_t n = ::send(m_fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
            if (n >= 0) {
                done += n;
                deadline = callDeadline();
                continue;
            }
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                fail(errnoError(errno, m_host));
            if (!waitFor(m_fd, POLLOUT, deadline))
                fail(URLError(URLError::Code::timedOut, m_host));
        }
    }

    // Only notes the wish; the next read or write performs the handshake. The stream does not
    // encrypt by itself, whatever its WireTLS value, so the protocol code has to call this at the
    // point where the server expects TLS. Once TLS is running, another call changes nothing.
    void startTLS() override
    {
        if (!m_ssl)
            m_tlsPending = true;
    }

    void setDeadline(Clock::time_point deadline) override { m_deadline = deadline; }

    void checkDeadline() override
    {
        // Looks at the deadline from setDeadline alone, not at the time-out of a call, and does
        // nothing when none is set.
        if (m_deadline && Clock::now() >= *m_deadline)
            fail(URLError(URLError::Code::timedOut, m_host));
    }

    void close() override
    {
        // TLS goes first because its farewell still travels through the socket. The farewell is
        // skipped after a refused certificate or an unfinished handshake, when there is no session
        // to end. SSL_free also frees the BIO, but the BIO does not own the descriptor, so that is
        // closed separately. Calling close() twice is harmless, which the destructor relies on.
        if (m_ssl) {
            if (!m_refused && !m_tlsPending)
                SSL_shutdown(m_ssl); // one non-blocking try at a polite close_notify
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        m_closed = true;
    }

private:
    // The time-out from now, cut short by the deadline when one is set.
    Clock::time_point callDeadline() const
    {
        const Clock::time_point byTimeout = deadlineAfter(m_timeout);
        return m_deadline ? std::min(byTimeout, *m_deadline) : byTimeout;
    }

    // Once a certificate was refused, any other error is only a consequence, so the refusal is
    // thrown in its place.
    [[noreturn]] void fail(const URLError &error) const
    {
        if (m_refused)
            throw *m_refused;
        throw error;
    }

    // Connects on first use and runs a requested handshake, each bounded by
    // the call's deadline.
    void prepare(Clock::time_point deadline)
    {
        // Tested before m_closed, so a caller that closes the stream and tries again still learns
        // about the certificate instead of a mere cancellation.
        if (m_refused)
            throw *m_refused;
        if (m_closed)
            throw URLError(URLError::Code::cancelled, m_host);
        if (m_fd < 0)
            connectSocket(deadline);
        if (m_tlsPending)
            handshake(deadline);
    }

    void connectSocket(Clock::time_point deadline)
    {
        // connectTo may send the socket elsewhere, but errors go on naming m_host, the host the
        // user asked for.
        const QByteArray name = bareHost(m_connectHost.isEmpty() ? m_host : m_connectHost).toUtf8();
        const QByteArray service = QByteArray::number(m_connectPort > 0 ? m_connectPort : m_port);
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        addrinfo *found = nullptr;
        const int lookup = ::getaddrinfo(name.constData(), service.constData(), &hints, &found);
        if (lookup != 0) {
            const QString why = QString::fromUtf8(gai_strerror(lookup));
            // For this one result the real cause is in errno, not in the resolver's own code.
            if (lookup == EAI_SYSTEM)
                fail(errnoError(errno, m_host));
            fail(URLError(lookup == EAI_NONAME || lookup == EAI_AGAIN || lookup == EAI_FAIL || lookup == EAI_NODATA
                              ? URLError::Code::cannotFindHost
                              : URLError::Code::unknown,
                          m_host, why));
        }
        // Frees the address list on every way out, including the exceptions thrown by fail().
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

        int lastError = ECONNREFUSED;
        for (addrinfo *a = found; a; a = a->ai_next) {
            // Non-blocking from the start, so that connect returns at once and the deadline
            // governs the wait. Close-on-exec keeps child processes from inheriting the
            // connection.
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) {
                lastError = errno;
                continue;
            }
            int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
            if (result < 0 && (errno == EINPROGRESS || errno == EINTR)) {
                // The deadline covers the whole address list. Once it has passed there is no time
                // left for the next address, so the call ends here; a refused address only moves
                // the loop on.
                if (!waitFor(fd, POLLOUT, deadline)) {
                    ::close(fd);
                    fail(URLError(URLError::Code::timedOut, m_host));
                }
                // Writable means that the attempt has finished, not that it succeeded. SO_ERROR
                // holds the outcome, which is copied into result and errno so that the code below
                // treats immediate and delayed connects alike.
                int error = 0;
                socklen_t size = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
                    error = errno;
                result = error == 0 ? 0 : -1;
                errno = error;
            }
            if (result == 0) {
                // The wire protocols send small messages and wait for answers.
                const int on = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                m_fd = fd;
                return;
            }
            // Saved before closing, which may change errno. When every address fails, the last
            // one's error is reported.
            lastError = errno;
            ::close(fd);
        }
        fail(errnoError(lastError, m_host));
    }

    void handshake(Clock::time_point deadline)
    {
        QString problem;
        SSL_CTX *ctx = clientContext(m_caFile, &problem);
        if (!ctx)
            fail(URLError(URLError::Code::secureConnectionFailed, m_host, problem));
        m_ssl = SSL_new(ctx);
        BIO *bio = m_ssl ? BIO_new(socketMethod()) : nullptr;
        // A missing BIO stands for either failure, since none is created when SSL_new gave
        // nothing.
        if (!bio)
            fail(URLError(URLError::Code::secureConnectionFailed, m_host, openSSLReason()));
        BIO_set_data(bio, reinterpret_cast<void *>(intptr_t(m_fd)));
        // The same BIO serves both directions, and m_ssl owns it from here on.
        SSL_set_bio(m_ssl, bio, bio);
        SSL_set_connect_state(m_ssl);

        // The name checked is always m_host, never the connectTo target, so a redirected
        // connection must still present the certificate of the original host.
        const QByteArray name = bareHost(m_host).toUtf8();
        const bool address = isIPAddress(name);
        // Server name indication carries names only, never addresses.
        if (!address)
            SSL_set_tlsext_host_name(m_ssl, name.constData());
        // Only `require` accepts an unverified server. Any other mode takes the checking branch,
        // `disable` too if a handshake is requested with it.
        if (m_tls == WireTLS::require) {
            SSL_set_verify(m_ssl, SSL_VERIFY_NONE, nullptr);
        } else {
            SSL_set_verify(m_ssl, SSL_VERIFY_PEER, nullptr);
            // Turns down certificate names whose wildcard covers just part of a label, such as
            // "db*.example"; a whole label "*.example" still matches.
            SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            // An address has to match an IP entry of the certificate and a name a DNS entry, so
            // each needs its own call. If the expectation cannot be set, the handshake must not
            // start, or any certificate with a valid chain would pass for this host.
            const bool set = address ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), name.constData()) == 1
                                     : SSL_set1_host(m_ssl, name.constData()) == 1;
            if (!set)
                fail(URLError(URLError::Code::badURL, m_host, QStringLiteral("the host cannot be checked")));
        }

        for (;;) {
            ERR_clear_error();
            const int result = SSL_connect(m_ssl);
            if (result == 1)
                break;
            const int error = SSL_get_error(m_ssl, result);
            if (m_tls != WireTLS::require) {
                // Looked at before the general error handling, because OpenSSL reports a refused
                // certificate as an ordinary protocol failure. The verdict stays X509_V_OK until a
                // check fails, so a handshake that is merely waiting passes on.
                const long verdict = SSL_get_verify_result(m_ssl);
                if (verdict != X509_V_OK) {
                    const char *text = X509_verify_cert_error_string(verdict);
                    m_refused = WireCertificateError(
                        m_host, text && *text ? QString::fromUtf8(text) : QStringLiteral("it is not trusted"));
                    throw *m_refused;
                }
            }
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                if (!waitFor(m_fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                    fail(URLError(URLError::Code::timedOut, m_host));
                continue;
            }
            if (error == SSL_ERROR_SYSCALL && errno != 0)
                fail(errnoError(errno, m_host));
            QString reason = openSSLReason();
            // An empty queue with no system error means that the peer simply closed the
            // connection, for example because it does not speak TLS on this port.
            if (reason.isEmpty())
                reason = QStringLiteral("the server ended the connection during the handshake");
            fail(URLError(URLError::Code::secureConnectionFailed, m_host, reason));
        }
        // Cleared only after success. Until then close() sees an unfinished handshake and sends no
        // farewell.
        m_tlsPending = false;
    }

    // After SSL_read/SSL_write asked to be called again, waits for the
    // socket; any other outcome fails the call.
    void waitOrFail(int error, Clock::time_point deadline)
    {
        // Waits for the direction TLS asks for, which need not be the caller's: a write may first
        // have to read a protocol message, and a read may have to send one.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (!waitFor(m_fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
                fail(URLError(URLError::Code::timedOut, m_host));
            return;
        }
        if (error == SSL_ERROR_SYSCALL && errno != 0 && errno != EAGAIN)
            fail(errnoError(errno, m_host));
        QString reason = openSSLReason();
        fail(URLError(URLError::Code::networkConnectionLost, m_host, reason));
    }

public:
    // Where the socket connects instead, while the certificate is still
    // checked against m_host (URLSessionWire::connectTo).
    QString m_connectHost;
    // 0 means that no other port was given, and m_port is used.
    int m_connectPort = 0;

private:
    QString m_host;
    int m_port;
    WireTLS m_tls;
    // In seconds, for a single call and not for the life of the stream.
    double m_timeout;
    QString m_caFile;
    // Owned by the stream; -1 before connecting and after close(), so prepare() has to test
    // m_closed first to keep a closed stream from connecting again.
    int m_fd = -1;
    SSL *m_ssl = nullptr;
    bool m_tlsPending = false;
    bool m_closed = false;
    // A fixed moment that limits calls across the stream, unlike m_timeout, which starts anew with
    // each call.
    std::optional<Clock::time_point> m_deadline;
    // Set once when the certificate is refused; every later failure reports it.
    std::optional<WireCertificateError> m_refused;
};

} // namespace

// Checks the port and sets up the stream without touching the network, so an unreachable host
// shows only at the first read or write.
std::unique_ptr<WireStream> URLSessionWire::open(const QString &host, int port, WireTLS tls, double timeout)
{
    if (port < 1 || port > 65535)
        throw URLError(URLError::Code::badURL, host,
                       QStringLiteral("port ") + QString::number(port) + QStringLiteral(" is outside 1 to 65535"));
    auto stream = std::make_unique<SocketWireStream>(host, port, tls, timeout, caFile);
    // The closing colon makes the port match as a whole: "db:543:" is no prefix of
    // "db:5432:localhost:6000". For host "db" and port 5432, that entry leaves "localhost:6000" as
    // the target.
    const QString from = host + u':' + QString::number(port) + u':';
    for (const QString &entry : connectTo) {
        if (!entry.startsWith(from, Qt::CaseInsensitive))
            continue;
        const QString target = entry.mid(from.size());
        // Splitting at the last colon keeps an IPv6 target whole: "[::1]:6000" gives "[::1]" and
        // 6000, and connectSocket() strips the brackets. A port that is not a number becomes 0,
        // which keeps the original port.
        const qsizetype colon = target.lastIndexOf(u':');
        if (colon > 0) {
            stream->m_connectHost = target.left(colon);
            stream->m_connectPort = target.mid(colon + 1).toInt();
        }
        // The first entry for this host and port decides, even when its target has no usable form
        // and the stream connects to the original host.
        break;
    }
    return stream;
}

// ---------------------------------------------------------------- WireReader

WireReader::WireReader(std::shared_ptr<WireStream> stream) : m_stream(std::move(stream)) {}

// Returns exactly `count` bytes, reading as many chunks as that takes. With 3 bytes unread and 10
// wanted, it reads until at least 7 more arrive and keeps any surplus for the next call. A count
// of zero or less reads nothing.
QByteArray WireReader::bytes(qsizetype count)
{
    if (count <= 0)
        return {};
    while (m_buffer.size() - m_start < count) {
        // An empty chunk is the peer's end. Here it falls in the middle of the wanted bytes, so it
        // is an error and not a short answer. Bytes already buffered stay where they are.
        const QByteArray chunk = m_stream->read();
        if (chunk.isEmpty())
            throw URLError(URLError::Code::networkConnectionLost);
        // Drop what was handed out before growing, so the buffer stays near
        // one chunk plus one message instead of the session's whole traffic.
        if (m_start > 0) {
            m_buffer.remove(0, m_start);
            m_start = 0;
        }
        m_buffer.append(chunk);
    }
    // A deep copy, since the buffer behind it is shifted and cleared by later calls.
    QByteArray answer(m_buffer.constData() + m_start, count);
    m_start += count;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return answer;
}

// ---------------------------------------------------------------- WireCursor

std::uint8_t WireCursor::byte()
{
    if (m_index >= m_data.size())
        throw WireCursorError();
    // The unsigned conversion makes 0xFF read as 255 and not as -1 where char is signed.
    return std::uint8_t(m_data[m_index++]);
}

QByteArray WireCursor::take(qsizetype n)
{
    // Compares with what is left instead of adding n to the index, so a huge length taken from a
    // message cannot overflow. With 10 bytes and the index at 6, 4 are allowed and 5 throw. The
    // index does not move on failure.
    if (n < 0 || n > m_data.size() - m_index)
        throw WireCursorError();
    QByteArray bytes(m_data.constData() + m_index, n);
    m_index += n;
    return bytes;
}

// Reads up to the next zero byte and steps over it: "ab", zero, "cd" gives "ab" and leaves the
// index at 3. Without a zero, the rest of the data is the text and nothing is thrown, unlike the
// other reads. Invalid UTF-8 becomes replacement characters.
QString WireCursor::cString()
{
    const qsizetype zero = m_data.indexOf('\0', m_index);
    const qsizetype end = zero < 0 ? m_data.size() : zero;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArrayView(m_data.constData() + m_index, end - m_index));
    m_index = zero < 0 ? m_data.size() : zero + 1;
    return text;
}
