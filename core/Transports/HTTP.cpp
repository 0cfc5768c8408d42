#include "Transports/HTTP.h"

#include "Support/Text.h"
#include "Transports/CheckDeadline.h"
#include "Support/URLError.h"

#include <QtCore/QSet>
#include <QtCore/QStringDecoder>
#include <curl/curl.h>

#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <mutex>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- replies

std::optional<QString> HTTPReply::header(QStringView name) const
{
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return std::nullopt;
}

HTTPReply HTTPFetching::get(const QUrl &url, const HTTPHeaders &headers, qint64 limit)
{
    HTTPReply reply = get(url, headers);
    if (reply.body.size() > limit)
        throw HTTPBodyTooLarge(limit);
    return reply;
}

HTTPReply HTTPFetching::get(const QUrl &url, const HTTPHeaders &headers, const HTTPLimits &limits)
{
    HTTPReply reply = get(url, headers);
    if (reply.body.size() > limits.bodyBytes)
        throw HTTPBodyTooLarge(limits.bodyBytes);
    return reply;
}

HTTPReply HTTPFetching::post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &body,
                             const HTTPLimits &limits)
{
    HTTPReply reply = post(url, headers, body);
    if (reply.body.size() > limits.bodyBytes)
        throw HTTPBodyTooLarge(limits.bodyBytes);
    return reply;
}

std::optional<HTTPFetchError> HTTPFetchError::check(const HTTPReply &reply)
{
    const int code = reply.status;
    if (code >= 200 && code <= 299)
        return std::nullopt;
    switch (code) {
    case 401:
        return unauthorized();
    case 403:
        // Some services say "out of requests" with a 403 and no requests left.
        if (reply.header(u"x-ratelimit-remaining") == QStringLiteral("0"))
            return rateLimited(reply.header(u"retry-after"));
        return forbidden();
    case 404:
        return notFound();
    case 429:
        return rateLimited(reply.header(u"retry-after"));
    default:
        return status(code);
    }
}

QString UntrustedCertificateError::message() const
{
    const QString name = host().isEmpty() ? QStringLiteral("this address") : host();
    return QStringLiteral("The certificate of ") + name
           + QStringLiteral(" is not trusted by this computer. Add your company's root certificate to the system's "
                            "certificates (update-ca-certificates).");
}

bool Throttling::isThrottle(const std::exception &error)
{
    const auto *quenlark = dynamic_cast<const QuenlarkError *>(&error);
    return quenlark && quenlark->isThrottle();
}

// ---------------------------------------------------------------- the libcurl session

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Thrown out of a request when a caller's header could be used to smuggle
// another header or request line.
[[noreturn]] void refuseHeader(const QString &name)
{
    throw MessageError(QStringLiteral("The request header ") + name
                           + QStringLiteral(" cannot hold a line break or a colon in its name."),
                       CheckErrorCategory::configuration);
}

bool isTokenCharacter(QChar c)
{
    // RFC 9110 tchar.
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    return QStringView(u"!#$%&'*+-.^_`|~").contains(c);
}

} // namespace

struct URLSessionFetcher::Session {
    double timeout = 30;
    HTTPRouting routing;
    std::atomic<CURLSH *> share = nullptr;
    std::once_flag m_started;
    // One lock per kind of shared data, as libcurl asks.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *self)
    {
        static_cast<Session *>(self)->locks[data].lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *self)
    {
        static_cast<Session *>(self)->locks[data].unlock();
    }

    // Nothing of libcurl is touched (nor its library loaded) until the first
    // request: a command that builds every provider but asks nothing of the
    // network never starts it.
    Session(double timeout, HTTPRouting routing) : timeout(timeout), routing(std::move(routing)) {}

    // The shared handle, made at the first request (again after a failed start).
    CURLSH *started()
    {
        std::call_once(m_started, [this] {
            initialiseCurlOnce();
            CURLSH *made = curl_share_init();
            if (!made)
                throw MessageError(QStringLiteral("The network layer could not start."));
            curl_share_setopt(made, CURLSHOPT_LOCKFUNC, &Session::lock);
            curl_share_setopt(made, CURLSHOPT_UNLOCKFUNC, &Session::unlock);
            curl_share_setopt(made, CURLSHOPT_USERDATA, this);
            // Connections, TLS sessions and name lookups are reused; cookies never are.
            curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            share = made;
        });
        return share;
    }
    bool isStarted() const { return share.load() != nullptr; }

    ~Session()
    {
        if (CURLSH *made = share.load())
            curl_share_cleanup(made);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
};

namespace {

struct Transfer {
    HTTPReply reply;
    // A header block is complete once its empty line has been read.
    bool headersComplete = false;
    std::optional<qint64> limit;
    bool tooLarge = false;
    // Set when the check's scope stopped the transfer.
    bool cancelled = false;
    bool pastDeadline = false;
};

// libcurl asks this between its steps of a transfer; a non-zero answer ends it.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(user);
    const std::optional<CheckScope::Limit> limit = CheckScope::current();
    if (!limit)
        return 0;
    transfer->cancelled = limit->cancelled;
    transfer->pastDeadline = limit->remaining.count() <= 0;
    return transfer->cancelled || transfer->pastDeadline ? 1 : 0;
}

// Runs the transfer, waking at least every 100 ms so that a cancelled check
// ends it promptly even while nothing arrives (a plain easy perform would
// wait up to a second between its looks at the progress callback).
CURLcode performTransfer(CURL *handle)
{
    CURLM *multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    if (curl_multi_add_handle(multi, handle) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        if (curl_multi_poll(multi, nullptr, 0, 100, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            result = message->data.result;
    }
    curl_multi_remove_handle(multi, handle);
    curl_multi_cleanup(multi);
    return result;
}

// Starts a fresh reply at every status line: an interim 1xx answer or a
// proxy's CONNECT answer is followed by the real one.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t length = size * count;
    QByteArray line(data, qsizetype(length));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);

    if (line.startsWith("HTTP/")) {
        transfer->reply.headers.clear();
        transfer->headersComplete = false;
        const QList<QByteArray> parts = line.split(' ');
        const auto status = parts.size() >= 2 ? Text::parseInteger(QString::fromLatin1(parts[1])) : std::nullopt;
        transfer->reply.status = status && *status >= 100 && *status <= 999 ? int(*status) : 0;
        return length;
    }
    if (line.isEmpty()) {
        transfer->headersComplete = true;
        const int status = transfer->reply.status;
        const bool hasBody = status >= 200 && status != 204 && status != 304;
        if (transfer->limit && hasBody) {
            // A declared length over the limit is refused before any body byte.
            if (const auto declared = transfer->reply.header(u"content-length")) {
                const auto value = Text::parseInteger(*declared);
                if (value && *value > *transfer->limit) {
                    transfer->tooLarge = true;
                    return 0;
                }
                if (value && *value >= 0)
                    transfer->reply.body.reserve(qsizetype(std::min(*value, *transfer->limit)));
            }
        }
        return length;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded continuation line; it belongs to no field we can name.
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return length;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(line.left(colon));
    const QString value = utf8.decode(line.mid(colon + 1).trimmed());
    if (utf8.hasError())
        return length; // a field that is not text is dropped
    auto &headers = transfer->reply.headers;
    auto existing = headers.find(name);
    if (existing == headers.end())
        headers.insert(name, value);
    else
        existing.value() += QStringLiteral(", ") + value;
    return length;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t length = size * count;
    if (transfer->limit && transfer->reply.body.size() + qint64(length) > *transfer->limit) {
        // Stop mid-stream: an endless answer is never read to its end.
        transfer->tooLarge = true;
        return 0;
    }
    transfer->reply.body.append(data, qsizetype(length));
    return length;
}

struct EasyHandle {
    CURL *handle = curl_easy_init();
    curl_slist *headers = nullptr;
    curl_slist *connectTo = nullptr;
    ~EasyHandle()
    {
        curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
        curl_slist_free_all(connectTo);
    }
};

// The error of a request that got no HTTP reply, in URL-loading terms so the
// watch engine tells a time-out from other network failures.
[[noreturn]] void transportError(CURLcode code, const QString &host, const char *errorBuffer)
{
    QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)).trimmed();
    while (detail.endsWith(u'.'))
        detail.chop(1);
    using Code = URLError::Code;
    switch (code) {
    // The scheme was checked before the request, so an unsupported protocol
    // here is the answer's: libcurl refuses an HTTP/0.9 reply that way.
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw HTTPFetchError::unreadable(QStringLiteral("not an HTTP response"));
    case CURLE_OPERATION_TIMEDOUT:
        throw URLError(Code::timedOut, host);
    case CURLE_URL_MALFORMAT:
        throw URLError(Code::badURL, host, detail);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw URLError(Code::cannotFindHost, host, detail);
    case CURLE_COULDNT_CONNECT:
        throw URLError(Code::cannotConnectToHost, host, detail);
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        throw URLError(Code::networkConnectionLost, host, detail);
    case CURLE_PEER_FAILED_VERIFICATION:
        // The chain did not verify: an unknown or private authority, or a
        // certificate out of its dates. (A certificate for another name
        // also lands here, with its own words, and stays a plain failure.)
        if (detail.startsWith(QStringLiteral("SSL certificate problem")))
            throw UntrustedCertificateError(host, detail);
        throw URLError(Code::secureConnectionFailed, host, detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        throw URLError(Code::secureConnectionFailed, host, detail);
    case CURLE_ABORTED_BY_CALLBACK:
        throw URLError(Code::cancelled, host);
    default:
        throw URLError(Code::unknown, host, detail);
    }
}

QString describeHost(const QUrl &url)
{
    const QString host = url.host();
    return host.isEmpty() ? url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery) : host;
}

} // namespace

URLSessionFetcher::URLSessionFetcher(double timeout, HTTPRouting routing)
    : m_session(std::make_shared<Session>(timeout, std::move(routing)))
{
}

URLSessionFetcher::~URLSessionFetcher() = default;

double URLSessionFetcher::timeout() const { return m_session->timeout; }

bool URLSessionFetcher::isStarted() const { return m_session->isStarted(); }

static HTTPReply perform(URLSessionFetcher::Session &session, const QUrl &url, const HTTPHeaders &headers,
                         const QByteArray *postBody, std::optional<qint64> limit,
                         std::optional<double> totalSeconds = std::nullopt)
{
    const QString host = describeHost(url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        throw URLError(URLError::Code::badURL, host, QStringLiteral("only http and https addresses are read"));

    CURLSH *const share = session.started();
    EasyHandle easy;
    if (!easy.handle)
        throw MessageError(QStringLiteral("The network layer could not start a request."));
    CURL *h = easy.handle;
    Transfer transfer;
    transfer.limit = limit;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    const QByteArray address = url.toEncoded();
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);

    // An idle time-out, not a cap on a transfer that keeps moving: the
    // connection must open in time, and then at least one byte must arrive
    // every `timeout` seconds.
    const long timeoutMs = std::max(1L, long(std::ceil(session.timeout * 1000)));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, (timeoutMs + 999) / 1000));
    // A cap on the whole exchange, for answers that keep trickling, and
    // never past the check's own deadline.
    std::optional<long> totalMs;
    if (totalSeconds)
        totalMs = std::max(1L, long(std::ceil(*totalSeconds * 1000)));
    if (const std::optional<CheckScope::Limit> check = CheckScope::current()) {
        if (check->cancelled)
            throw URLError(URLError::Code::cancelled, host);
        if (check->remaining.count() <= 0)
            throw CheckBudgetError::now(host);
        totalMs = std::min(totalMs.value_or(LONG_MAX), long(check->remaining.count()));
    }
    if (totalMs)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, *totalMs);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    if (!session.routing.caFile.isEmpty()) {
        const QByteArray caFile = session.routing.caFile.toLocal8Bit();
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData()); // libcurl copies option strings
    }
    for (const QString &entry : session.routing.connectTo)
        easy.connectTo = curl_slist_append(easy.connectTo, entry.toUtf8().constData());
    if (easy.connectTo)
        curl_easy_setopt(h, CURLOPT_CONNECT_TO, easy.connectTo);

    // Only the caller's headers go out (libcurl adds Host and, for a body,
    // Content-Length). Names are matched without regard to case; the last
    // spelling of a name wins, as with a set-value request.
    QMap<QString, std::pair<QString, QString>> chosen;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString &name = it.key();
        if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), isTokenCharacter))
            refuseHeader(name.isEmpty() ? QStringLiteral("with an empty name") : name);
        const QString &value = it.value();
        if (value.contains(u'\r') || value.contains(u'\n') || value.contains(QChar(0)))
            refuseHeader(name);
        chosen.insert(name.toLower(), {name, value});
    }
    auto addLine = [&](const QByteArray &line) { easy.headers = curl_slist_append(easy.headers, line.constData()); };
    for (const auto &[name, value] : std::as_const(chosen)) {
        // "Name;" is libcurl's way to send a header with an empty value.
        addLine(value.isEmpty() ? QByteArray(name.toUtf8() + ';') : QByteArray(name.toUtf8() + ": " + value.toUtf8()));
    }
    // "Name:" removes a header libcurl would otherwise add by itself.
    if (!chosen.contains(QStringLiteral("accept")))
        addLine("Accept:");
    if (postBody) {
        if (!chosen.contains(QStringLiteral("content-type")))
            addLine("Content-Type:");
        if (!chosen.contains(QStringLiteral("expect")))
            addLine("Expect:");
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, easy.headers);

    if (postBody) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, postBody->constData());
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

    const CURLcode code = performTransfer(h);
    if (transfer.tooLarge)
        throw HTTPBodyTooLarge(*limit);
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.cancelled)
        throw URLError(URLError::Code::cancelled, host);
    if (code == CURLE_ABORTED_BY_CALLBACK && transfer.pastDeadline)
        throw CheckBudgetError::now(host);
    // libcurl's own cap was set to the check's time left: once that is gone,
    // the check's budget ended the request, not the host.
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // (Within a few milliseconds: the clocks of the two are not the same.)
        if (const auto check = CheckScope::current(); check && check->remaining.count() <= 50)
            throw CheckBudgetError::now(host);
    }

    if (code != CURLE_OK)
        transportError(code, host, errorBuffer);

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0)
        throw HTTPFetchError::unreadable(QStringLiteral("not an HTTP response"));
    transfer.reply.status = int(status);
    CheckScope::notePage();
    return std::move(transfer.reply);
}

HTTPReply URLSessionFetcher::get(const QUrl &url, const HTTPHeaders &headers)
{
    return perform(*m_session, url, headers, nullptr, std::nullopt);
}

HTTPReply URLSessionFetcher::post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &body)
{
    return perform(*m_session, url, headers, &body, std::nullopt);
}

HTTPReply URLSessionFetcher::get(const QUrl &url, const HTTPHeaders &headers, qint64 limit)
{
    return perform(*m_session, url, headers, nullptr, std::max<qint64>(0, limit));
}

HTTPReply URLSessionFetcher::get(const QUrl &url, const HTTPHeaders &headers, const HTTPLimits &limits)
{
    return perform(*m_session, url, headers, nullptr, std::max<qint64>(0, limits.bodyBytes), limits.totalSeconds);
}

HTTPReply URLSessionFetcher::post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &body,
                                  const HTTPLimits &limits)
{
    return perform(*m_session, url, headers, &body, std::max<qint64>(0, limits.bodyBytes), limits.totalSeconds);
}

// ---------------------------------------------------------------- query encoding

QStringView URLEncoding::unreserved()
{
    return u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
}

std::optional<QString> URLEncoding::encode(QStringView text)
{
    // A lone surrogate has no UTF-8 form.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (c.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        const bool keep = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-'
            || b == '.' || b == '_' || b == '~';
        if (keep) {
            out.append(QLatin1Char(char(b)));
        } else {
            out.append(u'%');
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return out;
}

std::optional<QString> URLEncoding::query(const QList<QueryItem> &items)
{
    QStringList pairs;
    pairs.reserve(items.size());
    for (const QueryItem &item : items) {
        const auto name = encode(item.name);
        const auto value = encode(item.value.value_or(QString()));
        if (!name || !value)
            return std::nullopt;
        pairs.append(*name + u'=' + *value);
    }
    return pairs.join(u'&');
}

std::optional<QUrl> URLEncoding::url(const QUrl &base, const QList<QueryItem> &items)
{
    if (items.isEmpty())
        return base;
    const auto encoded = query(items);
    if (!encoded || !base.isValid())
        return std::nullopt;
    QUrl result = base;
    // The text is already fully encoded and holds only unreserved characters,
    // "%XX", "=" and "&", which QUrl keeps exactly as given.
    result.setQuery(*encoded, QUrl::StrictMode);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

