/*
 * Sends GET requests over a Unix domain socket, several at a time on one thread, and turns each
 * into a reply or an error. getAll() takes one UnixExchange per request through connecting,
 * sending and reading to done; unixAdvance() makes the moves and poll() does the waiting. An
 * answer ends when the server closes the connection, and only then does reply() parse it. Failures
 * travel as thrown UnixSocketError values up to getAll(), which stores them as outcomes in request
 * order. get() is a getAll() of one request that throws the error instead.
 */
#include "Transports/UnixSocketHTTP.h"

#include "Support/Text.h"
#include "Transports/CheckDeadline.h"

#include <QtCore/QStringDecoder>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <vector>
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
    // The third argument is a number whose meaning depends on the kind: seconds here, a byte limit
    // in tooLarge(), an errno value in system(). message() and checkCategory() read it by kind.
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
    // The detail text is the name of the failed call, which message() puts at the front of its
    // sentence.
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
        // Whole megabytes, rounded down: a limit of 10485760 bytes reads as 10.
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
    // The switch has no default, so a compiler can warn when a new kind is left without a message.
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
        // unixConnect() raises this code itself for a path over maximumPathBytes; only a different
        // path setting cures it, hence configuration.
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
        // The range runs from "!" to "~", so the space (0x20) and DEL (0x7f) fall outside. "/a b"
        // is refused, while "/a%20b" passes.
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

int secondsRoundedUp(double timeout)
{
    // Written as a negation so that NaN gives 0 as well. Otherwise 0.2 becomes 1 and 2.5 becomes
    // 3, so the message never speaks of 0 seconds for a positive time-out.
    if (!(timeout > 0))
        return 0;
    return int(std::min(std::ceil(timeout), double(INT_MAX)));
}

// One exchange of getAll: its socket, what is left to send, what came.
struct UnixExchange {
    // An exchange in waiting has not been started and one in done has its outcome; the three steps
    // between are those getAll() counts as open.
    enum class Step { waiting, connecting, sending, reading, done };
    Step step = Step::waiting;
    int fd = -1;
    QByteArray message;
    // Bytes of message already handed to the kernel; the next send starts at this offset.
    qsizetype written = 0;
    QByteArray answer;
    std::chrono::steady_clock::time_point deadline;
    std::optional<UnixSocketHTTP::Outcome> outcome;

    UnixExchange() = default;
    // The exchange owns its descriptor, and a copy would close it twice.
    UnixExchange(const UnixExchange &) = delete;
    UnixExchange &operator=(const UnixExchange &) = delete;
    ~UnixExchange() { closeSocket(); }
    void closeSocket()
    {
        if (fd >= 0)
            ::close(fd);
        // Cleared so that the destructor does not close the number again after the system has
        // given it to another descriptor.
        fd = -1;
    }
    // Ends the exchange with a reply or an error and releases its socket at once. The counters in
    // getAll() are not touched here; its fail and advance helpers adjust them.
    void finish(UnixSocketHTTP::Outcome result)
    {
        closeSocket();
        outcome = std::move(result);
        step = Step::done;
    }
};

// A time-out of 0 or less fails at once; the scope of a check may shorten it.
std::chrono::steady_clock::time_point unixDeadline(double timeout)
{
    const auto now = std::chrono::steady_clock::now();
    std::chrono::milliseconds budget{0};
    // A time-out of 1.5 becomes 1500 ms. The cap of INT_MAX milliseconds is about 24.8 days, and
    // NaN fails the comparison and leaves 0.
    if (timeout > 0)
        budget = std::chrono::milliseconds(qint64(std::min(timeout * 1000.0, double(INT_MAX))));
    // With a time-out of 10 seconds and 4 seconds left in the check, the exchange gets 4.
    if (const std::optional<CheckScope::Limit> limit = CheckScope::current()) {
        if (limit->cancelled)
            budget = std::chrono::milliseconds(0);
        else
            budget = std::min(budget, limit->remaining);
    }
    return now + budget;
}

// Connects without blocking. False while the server's queue is full (try
// again later); throws the refusals.
bool unixConnect(int fd, const QString &path)
{
    const QByteArray bytes = path.toUtf8();
    // Checked before the copy, so that the path and its final NUL (104 bytes at most) fit in
    // sun_path.
    if (bytes.size() > maximumPathBytes)
        throw UnixSocketError::system(path, QStringLiteral("connect"), ENAMETOOLONG);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size())); // NUL from the zeroed record
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return true;
        if (errno == EINTR)
            continue;
        break;
    }
    // A Unix socket answers EAGAIN when the connection cannot be made right now. No attempt stays
    // pending in that case, so poll() could not announce it and connect() has to be called again.
    if (errno == EAGAIN || errno == EINPROGRESS)
        return false;
    // The socket file exists but nobody listens on it; ENOENT below means there is no such file.
    if (errno == ECONNREFUSED)
        throw UnixSocketError::refused(path);
    if (errno == ENOENT)
        throw UnixSocketError::missing(path);
    throw UnixSocketError::system(path, QStringLiteral("connect"), errno);
}

// Moves one exchange on as far as it goes without waiting.
void unixAdvance(UnixExchange &exchange, const QString &path, qint64 maximum)
{
    using Step = UnixExchange::Step;
    // Each step falls through to the next, so one call can connect, send and read when the server
    // is quick. An early return leaves the step as it is, and the next call resumes there.
    if (exchange.step == Step::connecting) {
        if (!unixConnect(exchange.fd, path))
            return;
        exchange.step = Step::sending;
    }
    while (exchange.step == Step::sending) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would by default end the process.
        const ssize_t n = ::send(exchange.fd, exchange.message.constData() + exchange.written,
                                 size_t(exchange.message.size() - exchange.written), MSG_NOSIGNAL);
        if (n >= 0) {
            // A send may take only part: if 60 of 100 bytes went out, the loop continues at offset
            // 60 and reading starts once written reaches 100.
            exchange.written += n;
            if (exchange.written == exchange.message.size())
                exchange.step = Step::reading;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        throw UnixSocketError::system(path, QStringLiteral("write"), errno);
    }
    char buffer[socketChunkSize];
    while (exchange.step == Step::reading) {
        const ssize_t n = ::recv(exchange.fd, buffer, sizeof buffer, 0);
        if (n == 0) {
            // reply() may throw for a malformed answer; finish() is then not reached, and getAll()
            // closes the exchange through its fail helper.
            exchange.finish(UnixSocketHTTP::reply(path, exchange.answer));
            return;
        }
        if (n > 0) {
            exchange.answer.append(buffer, n);
            // The limit covers headers and body together. An answer of exactly maximum bytes
            // passes, and at most one chunk more than that is ever held.
            if (exchange.answer.size() > maximum)
                throw UnixSocketError::tooLarge(path, maximum);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        throw UnixSocketError::system(path, QStringLiteral("read"), errno);
    }
}

} // namespace

UnixSocketHTTP::Reply UnixSocketHTTP::get(const QString &request) const
{
    // One request always gives exactly one outcome, so first() is valid.
    QList<Outcome> outcomes = getAll({request}, 1);
    if (auto *error = std::get_if<UnixSocketError>(&outcomes.first()))
        throw *error;
    return std::get<Reply>(std::move(outcomes.first()));
}

QList<UnixSocketHTTP::Outcome> UnixSocketHTTP::getAll(const QStringList &requests, int inFlight) const
{
    using Step = UnixExchange::Step;
    using namespace std::chrono;
    // Work on a copy: the value may change on another thread meanwhile.
    const QString socketPath = path;
    const double seconds = timeout;
    const qint64 maximum = limit;
    // With 0 or less nothing would ever be started and the loop below would not end.
    inFlight = std::max(inFlight, 1);

    // Sized once and never resized: the references and the pointers in watchedExchanges stay valid
    // throughout.
    std::vector<UnixExchange> exchanges(size_t(requests.size()));
    // The index of the first request not yet started. It equals open plus finished after every
    // start and every ending.
    qsizetype next = 0;
    qsizetype open = 0;
    qsizetype finished = 0;
    std::vector<pollfd> watched;
    std::vector<UnixExchange *> watchedExchanges;

    // Only for an exchange counted as open: it moves one from open to finished.
    auto fail = [&](UnixExchange &exchange, const UnixSocketError &error) {
        exchange.finish(error);
        --open;
        ++finished;
    };
    auto advance = [&](UnixExchange &exchange) {
        try {
            unixAdvance(exchange, socketPath, maximum);
        } catch (const UnixSocketError &error) {
            fail(exchange, error);
            return;
        }
        if (exchange.step == Step::done) {
            --open;
            ++finished;
        }
    };

    while (finished < requests.size()) {
        // Start what the limit allows.
        while (open < inFlight && next < requests.size()) {
            UnixExchange &exchange = exchanges[size_t(next)];
            const QString &request = requests[next];
            ++next;
            ++open;
            // The clock starts here and not when getAll() is called, so time spent queued behind
            // others is not charged to a request.
            exchange.deadline = unixDeadline(seconds);
            if (!isSafeRequest(request)) {
                fail(exchange, UnixSocketError::badRequest(socketPath, request));
                continue;
            }
            // Non-blocking, since one thread serves all exchanges and a blocking call on one would
            // hold up the rest. Close-on-exec keeps the descriptor out of programs started
            // meanwhile.
            exchange.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (exchange.fd < 0) {
                fail(exchange, UnixSocketError::system(socketPath, QStringLiteral("socket"), errno));
                continue;
            }
            // HTTP/1.0 without keep-alive has the server close after its answer, which is how
            // unixAdvance() recognises the end. It also rules out chunked bodies, which reply()
            // does not decode.
            exchange.message = "GET " + request.toUtf8()
                               + " HTTP/1.0\r\nHost: localhost\r\nUser-Agent: Quenlark\r\n"
                                 "Accept: application/json\r\n\r\n";
            exchange.step = Step::connecting;
            advance(exchange);
        }
        // Every request may already have ended during the start above, leaving nothing to wait
        // for.
        if (finished == requests.size())
            break;

        // Wait for the open ones, at most until the earliest deadline.
        const auto now = steady_clock::now();
        auto wake = now + milliseconds(100); // a cancelled check is seen this often
        bool retryConnect = false;
        watched.clear();
        watchedExchanges.clear();
        for (UnixExchange &exchange : exchanges) {
            // Finished exchanges are passed over, so an answer completed before this look counts
            // even if its deadline has gone by.
            if (exchange.step == Step::waiting || exchange.step == Step::done)
                continue;
            if (exchange.deadline <= now) {
                fail(exchange, UnixSocketError::timedOut(socketPath, secondsRoundedUp(seconds)));
                continue;
            }
            wake = std::min(wake, exchange.deadline);
            if (exchange.step == Step::connecting) {
                // Left out of the poll set, because an unconnected socket has no event that says
                // when to try again; the shorter wait below replaces it.
                retryConnect = true;
                continue;
            }
            // Both lists grow together: watched[i] belongs to watchedExchanges[i].
            watched.push_back(pollfd{exchange.fd, short(exchange.step == Step::sending ? POLLOUT : POLLIN), 0});
            watchedExchanges.push_back(&exchange);
        }
        // Cancellation is reported as a time-out. Requests still queued are started by the next
        // pass, but unixDeadline() gives them a zero budget, so they get no waiting time.
        if (const std::optional<CheckScope::Limit> scope = CheckScope::current(); scope && scope->cancelled) {
            for (UnixExchange &exchange : exchanges)
                if (exchange.step != Step::waiting && exchange.step != Step::done)
                    fail(exchange, UnixSocketError::timedOut(socketPath, secondsRoundedUp(seconds)));
            continue;
        }
        // All open exchanges have just expired; go back and start queued ones instead of sleeping.
        if (open == 0)
            continue;
        if (retryConnect)
            wake = std::min(wake, now + milliseconds(5));
        // The cast drops fractions, so 4.7 ms left becomes 4 and then 5. Without the added one,
        // the last fraction of a millisecond would be spent in a busy loop of zero waits.
        const int wait = int(std::max<qint64>(0, duration_cast<milliseconds>(wake - now).count() + 1));
        // The set may be empty when every open exchange is still connecting; poll() then just
        // sleeps for the wait.
        const int ready = ::poll(watched.data(), nfds_t(watched.size()), wait);
        if (ready < 0 && errno != EINTR) {
            // Saved first, as closing the sockets in fail() can overwrite errno.
            const int code = errno;
            for (UnixExchange &exchange : exchanges)
                if (exchange.step != Step::waiting && exchange.step != Step::done)
                    fail(exchange, UnixSocketError::system(socketPath, QStringLiteral("poll"), code));
            continue;
        }
        // Any event counts, hang-ups and errors included: the send or recv in unixAdvance() finds
        // out what happened. After an interrupted poll the events are still zero from their
        // set-up, so nothing is moved here.
        for (size_t i = 0; i < watched.size(); ++i)
            if (watched[i].revents != 0)
                advance(*watchedExchanges[i]);
        for (UnixExchange &exchange : exchanges)
            if (exchange.step == Step::connecting)
                advance(exchange);
    }

    QList<Outcome> outcomes;
    outcomes.reserve(requests.size());
    // The loop ends only when every request is finished, and finishing always sets the outcome, so
    // each one can be dereferenced.
    for (UnixExchange &exchange : exchanges)
        outcomes.append(std::move(*exchange.outcome));
    return outcomes;
}

// ---------------------------------------------------------------- parsing

UnixSocketHTTP::Reply UnixSocketHTTP::reply(const QString &path, const QByteArray &raw)
{
    // The first blank line ends the headers; the body may contain the same four bytes without
    // harm.
    const qsizetype separator = raw.indexOf("\r\n\r\n");
    if (separator < 0)
        throw UnixSocketError::malformed(path, raw.isEmpty() ? QStringLiteral("it closed without answering")
                                                             : QStringLiteral("it sent no HTTP headers"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Only the head is decoded as text, with bad bytes replaced; the body stays as raw bytes.
    const QString head = decoder(QByteArrayView(raw.constData(), separator));
    QByteArray body = raw.mid(separator + 4);

    const QStringList lines = head.split(QStringLiteral("\r\n"));
    // split() gives at least one element even for an empty head, which then fails the status
    // check.
    const QString &statusLine = lines.first();
    const QStringList pieces = statusLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::optional<qint64> status;
    // "HTTP/1.0 200 OK" splits into three pieces and gives 200; the reason phrase is not needed.
    if (pieces.size() >= 2 && pieces[0].startsWith(QLatin1String("HTTP/")))
        status = Text::parseInteger(pieces[1], true);
    // The bounds make the conversion to int below exact; they do not limit the status to codes
    // HTTP defines.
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
        // Names are stored in lower case, so "Content-Length: 42" is found as "content-length"
        // with the value "42" whatever the server's spelling.
        result.headers.insert(line.left(colon).toLower(), Text::trimmedSpacesAndTabs(QStringView(line).mid(colon + 1)));
    }

    const QString length = result.headers.value(QStringLiteral("content-length"));
    // When no length can be read, the body is everything up to the close.
    if (const auto declared = Text::parseInteger(length, true)) {
        if (*declared < 0)
            throw UnixSocketError::malformed(path, QStringLiteral("its Content-Length is ") + length);
        // Detects a connection that closed early: 120 bytes of a declared 500 are an error, not a
        // short body.
        if (body.size() < *declared)
            throw UnixSocketError::malformed(path, QStringLiteral("its answer stopped at ")
                                                       + QString::number(body.size()) + QStringLiteral(" of ")
                                                       + QString::number(*declared) + QStringLiteral(" bytes"));
        // Bytes beyond the declared length are dropped: with a length of 5, "hello\n" is kept as
        // "hello".
        body.truncate(qsizetype(*declared));
    }
    result.body = std::move(body);
    return result;
}
