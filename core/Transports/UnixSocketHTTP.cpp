#include "Transports/UnixSocketHTTP.h"

#include "Support/Text.h"

#include <QtCore/QStringDecoder>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

// ---------------------------------------------------------------- errors

UnixSocketError UnixSocketError::missing(QString path)
{
    return UnixSocketError(Kind::missing, std::move(path));
}

UnixSocketError UnixSocketError::refused(QString path)
{
    return UnixSocketError(Kind::refused, std::move(path));
}

UnixSocketError UnixSocketError::timedOut(QString path, int seconds)
{
    return UnixSocketError(Kind::timedOut, std::move(path), seconds);
}

UnixSocketError UnixSocketError::tooLarge(QString path, qint64 limit)
{
    return UnixSocketError(Kind::tooLarge, std::move(path), limit);
}

UnixSocketError UnixSocketError::malformed(QString path, QString detail)
{
    return UnixSocketError(Kind::malformed, std::move(path), 0, std::move(detail));
}

UnixSocketError UnixSocketError::system(QString path, QString call, qint32 code)
{
    return UnixSocketError(Kind::system, std::move(path), code, std::move(call));
}

UnixSocketError UnixSocketError::badRequest(QString path, QString request)
{
    return UnixSocketError(Kind::badRequest, std::move(path), 0, std::move(request));
}

QString UnixSocketError::message() const
{
    switch (m_kind) {
    case Kind::missing:
        return QStringLiteral("There is no socket at ") + m_path + QLatin1Char('.');
    case Kind::refused:
        return QStringLiteral("Nothing answers on ") + m_path + QLatin1Char('.');
    case Kind::timedOut:
        return m_path + QStringLiteral(" did not answer within ") + QString::number(m_number)
               + QStringLiteral(" seconds.");
    case Kind::tooLarge:
        return QStringLiteral("The answer on ") + m_path + QStringLiteral(" is over ")
               + QString::number(m_number / 1048576) + QStringLiteral(" MB, so it was not read.");
    case Kind::malformed:
        return QStringLiteral("The answer on ") + m_path + QStringLiteral(" is not HTTP: ") + m_detail
               + QLatin1Char('.');
    case Kind::system:
        return m_detail + QStringLiteral(" on ") + m_path + QStringLiteral(" failed: ")
               + QString::fromStdString(std::generic_category().message(int(m_number))) + QLatin1Char('.');
    case Kind::badRequest:
        // The refused text itself is not shown: it may hold control characters.
        return QStringLiteral("The request for ") + m_path
               + QStringLiteral(" holds a space, a line break or a character outside printable ASCII, so it was "
                                "not sent.");
    }
    return {};
}

CheckErrorCategory UnixSocketError::checkCategory() const
{
    switch (m_kind) {
    case Kind::missing:
    case Kind::refused:
        return CheckErrorCategory::network;
    case Kind::timedOut:
        return CheckErrorCategory::timeout;
    case Kind::tooLarge:
    case Kind::malformed:
        return CheckErrorCategory::server;
    case Kind::badRequest:
        return CheckErrorCategory::configuration;
    case Kind::system:
        if (m_number == EPERM || m_number == EACCES)
            return CheckErrorCategory::permission;
        if (m_number == ENAMETOOLONG)
            return CheckErrorCategory::configuration;
        return CheckErrorCategory::network;
    }
    return CheckErrorCategory::other;
}

// ---------------------------------------------------------------- the exchange

namespace {

// The longest socket path accepted, in bytes, on every platform (the
// smallest address record in use holds 104 bytes with the final NUL).
constexpr qsizetype maximumPathBytes = 103;
constexpr int socketChunkSize = 65536;

class Socket {
public:
    explicit Socket(int fd) : fd(fd) {}
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    const int fd;
};

// The request path goes verbatim into the request line of a socket that is
// often root-equivalent (the container engine): a space, CR or LF would let
// it add header lines or a second request.
bool isSafeRequest(const QString &request)
{
    if (request.isEmpty())
        return false;
    for (QChar c : request) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

int secondsRoundedUp(double timeout)
{
    if (!(timeout > 0))
        return 0;
    return int(std::min(std::ceil(timeout), double(INT_MAX)));
}

void setTimeOuts(int fd, double timeout)
{
    timeval limit{};
    if (timeout > 0) {
        const double whole = std::floor(std::min(timeout, double(INT_MAX)));
        limit.tv_sec = time_t(whole);
        limit.tv_usec = suseconds_t((timeout - whole) * 1000000);
    }
    // A zero time-out means "wait for ever" to the kernel: the shortest real
    // one stands in for it, so a time-out of 0 fails at once instead.
    if (limit.tv_sec == 0 && limit.tv_usec == 0)
        limit.tv_usec = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void connectTo(int fd, const QString &path)
{
    const QByteArray bytes = path.toUtf8();
    if (bytes.size() > maximumPathBytes)
        throw UnixSocketError::system(path, QStringLiteral("connect"), ENAMETOOLONG);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size())); // NUL from the zeroed record
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return;
        if (errno == EINTR)
            continue;
        break;
    }
    if (errno == ECONNREFUSED)
        throw UnixSocketError::refused(path);
    if (errno == ENOENT)
        throw UnixSocketError::missing(path);
    throw UnixSocketError::system(path, QStringLiteral("connect"), errno);
}

} // namespace

UnixSocketHTTP::Reply UnixSocketHTTP::get(const QString &request) const
{
    // Work on a copy: the value may change on another thread meanwhile.
    const QString socketPath = path;
    const double seconds = timeout;
    const qint64 maximum = limit;

    if (!isSafeRequest(request))
        throw UnixSocketError::badRequest(socketPath, request);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw UnixSocketError::system(socketPath, QStringLiteral("socket"), errno);
    const Socket socket(fd);
    setTimeOuts(fd, seconds);
    connectTo(fd, socketPath);

    const QByteArray message = "GET " + request.toUtf8()
                               + " HTTP/1.0\r\nHost: localhost\r\nUser-Agent: Quenlark\r\n"
                                 "Accept: application/json\r\n\r\n";
    qsizetype written = 0;
    while (written < message.size()) {
        // MSG_NOSIGNAL: a peer that has gone fails the write instead of
        // raising SIGPIPE in the whole process.
        const ssize_t n = ::send(fd, message.constData() + written, size_t(message.size() - written), MSG_NOSIGNAL);
        if (n >= 0) {
            written += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw UnixSocketError::timedOut(socketPath, secondsRoundedUp(seconds));
        throw UnixSocketError::system(socketPath, QStringLiteral("write"), errno);
    }

    QByteArray answer;
    char buffer[socketChunkSize];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n > 0) {
            answer.append(buffer, n);
            if (answer.size() > maximum)
                throw UnixSocketError::tooLarge(socketPath, maximum);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            throw UnixSocketError::timedOut(socketPath, secondsRoundedUp(seconds));
        throw UnixSocketError::system(socketPath, QStringLiteral("read"), errno);
    }
    return reply(socketPath, answer);
}

// ---------------------------------------------------------------- parsing

UnixSocketHTTP::Reply UnixSocketHTTP::reply(const QString &path, const QByteArray &raw)
{
    const qsizetype separator = raw.indexOf("\r\n\r\n");
    if (separator < 0)
        throw UnixSocketError::malformed(path, raw.isEmpty() ? QStringLiteral("it closed without answering")
                                                             : QStringLiteral("it sent no HTTP headers"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString head = decoder(QByteArrayView(raw.constData(), separator));
    QByteArray body = raw.mid(separator + 4);

    const QStringList lines = head.split(QStringLiteral("\r\n"));
    const QString &statusLine = lines.first();
    const QStringList pieces = statusLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::optional<qint64> status;
    if (pieces.size() >= 2 && pieces[0].startsWith(QLatin1String("HTTP/")))
        status = Text::parseInteger(pieces[1], true);
    if (!status || *status < INT_MIN || *status > INT_MAX)
        throw UnixSocketError::malformed(path, QStringLiteral("its status line is \"") + statusLine
                                                   + QLatin1Char('"'));

    Reply result;
    result.status = int(*status);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        result.headers.insert(line.left(colon).toLower(), Text::trimmedSpacesAndTabs(QStringView(line).mid(colon + 1)));
    }

    const QString length = result.headers.value(QStringLiteral("content-length"));
    if (const auto declared = Text::parseInteger(length, true)) {
        if (*declared < 0)
            throw UnixSocketError::malformed(path, QStringLiteral("its Content-Length is ") + length);
        if (body.size() < *declared)
            throw UnixSocketError::malformed(path, QStringLiteral("its answer stopped at ")
                                                       + QString::number(body.size()) + QStringLiteral(" of ")
                                                       + QString::number(*declared) + QStringLiteral(" bytes"));
        body.truncate(qsizetype(*declared));
    }
    result.body = std::move(body);
    return result;
}
