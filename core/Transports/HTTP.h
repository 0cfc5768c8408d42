#pragma once
// HTTP fetching: the one interface every hosted-service connector, the web
// client and the usage report reach the network through, its libcurl
// implementation, and the common classification of a reply's status.
//
// The fetcher never interprets a status: every reply comes back whatever its
// code, and the caller applies HTTPFetchError::check (or its own rules) and
// throws what it returns. Redirects are never followed, so credentials set by
// a caller never reach another address.

#include "Support/Errors.h"
#include "Support/URLError.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <memory>
#include <optional>

// Header fields, name to value.
using HTTPHeaders = QMap<QString, QString>;

struct HTTPReply {
    int status = 0;
    // Names as the server wrote them (case not normalised). A field that
    // came several times under exactly one name holds its values joined by ", ".
    HTTPHeaders headers;
    QByteArray body;

    // The value of the header whose name equals `name` ignoring case.
    std::optional<QString> header(QStringView name) const;

    bool operator==(const HTTPReply &) const = default;
};

// Caps on one request: the most body bytes read (as delivered, after any
// decompression) and the longest the whole exchange may take. A body over
// the cap throws HTTPBodyTooLarge; running out of time throws the
// transport's time-out error.
struct HTTPLimits {
    qint64 bodyBytes = 0;
    double totalSeconds = 0;
};

class HTTPFetching {
public:
    virtual ~HTTPFetching() = default;

    virtual HTTPReply get(const QUrl &url, const HTTPHeaders &headers) = 0;
    virtual HTTPReply post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &body) = 0;
    // A GET whose body may hold at most `limit` bytes; throws HTTPBodyTooLarge
    // beyond. The default fetches the whole body and then checks its size.
    // (A subclass that overrides only the two-argument get should add
    // `using HTTPFetching::get;` so this one stays visible through it.)
    virtual HTTPReply get(const QUrl &url, const HTTPHeaders &headers, qint64 limit);
    // Requests under both caps. The defaults send the plain request and check
    // the body's size afterwards (they cannot stop a request in time).
    virtual HTTPReply get(const QUrl &url, const HTTPHeaders &headers, const HTTPLimits &limits);
    virtual HTTPReply post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &body,
                           const HTTPLimits &limits);
};

// The common failures a reply's status means.
class HTTPFetchError : public QuenlarkError {
public:
    enum class Kind { unauthorized, forbidden, notFound, rateLimited, status, unreadable };

    static HTTPFetchError unauthorized();
    static HTTPFetchError forbidden(std::optional<QString> detail = std::nullopt);
    static HTTPFetchError notFound();
    // The wait is kept only when it reads as one (see waitText).
    static HTTPFetchError rateLimited(std::optional<QString> retryAfter = std::nullopt);
    // A wait as a server wrote it (seconds, a clock time, a date), trimmed;
    // none for any other text, which may carry what the server echoed.
    static std::optional<QString> waitText(const std::optional<QString> &text);
    static HTTPFetchError status(int code);
    static HTTPFetchError unreadable(QString detail);

    Kind kind() const { return m_kind; }
    // forbidden's detail, or unreadable's.
    const std::optional<QString> &detail() const { return m_detail; }
    const std::optional<QString> &retryAfter() const { return m_retryAfter; }
    // status's code; 0 for the other cases.
    int code() const { return m_code; }

    // The error a reply's status means, or none for a 2xx success.
    static std::optional<HTTPFetchError> check(const HTTPReply &reply);

    QString message() const override;
    CheckErrorCategory checkCategory() const override;
    bool isThrottle() const override { return m_kind == Kind::rateLimited; }

    bool operator==(const HTTPFetchError &other) const;

private:
    explicit HTTPFetchError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    std::optional<QString> m_detail;
    std::optional<QString> m_retryAfter;
    int m_code = 0;
};

// A body larger than a caller's limit. Callers that set a limit report it in
// their own words; message() is only a fallback.
class HTTPBodyTooLarge : public QuenlarkError {
public:
    explicit HTTPBodyTooLarge(qint64 limit) : limit(limit) {}
    qint64 limit;

    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::query; }
    bool operator==(const HTTPBodyTooLarge &other) const { return limit == other.limit; }
};

// A server certificate the system does not trust (an unknown or private
// authority, expired or not yet valid). It is the transport's
// secureConnectionFailed error, worded for a self-hosted service with an
// internal certificate authority, which works once the system trusts it.
class UntrustedCertificateError : public URLError {
public:
    explicit UntrustedCertificateError(QString host, QString detail = {})
        : URLError(Code::secureConnectionFailed, std::move(host), std::move(detail))
    {
    }
    // "The certificate of <host> is not trusted by this computer. Add your
    // company's root certificate to the system's certificates
    // (update-ca-certificates)."
    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::configuration; }
};

// Rate-limit failures mark themselves with QuenlarkError::isThrottle; this
// asks it of any exception.
namespace Throttling {
bool isThrottle(const std::exception &error);
}

// Where a fetcher's connections really go, for tests that serve a service's
// real host name from a loopback fixture server with a test certificate
// authority. Production fetchers leave it empty: the system's trust store
// and the address's own host are used.
struct HTTPRouting {
    // A PEM file of the certificate authorities to trust instead of the system's.
    QString caFile;
    // libcurl connect-to entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT".
    QStringList connectTo;
};

// The production fetcher, over libcurl. One instance is shared by every
// connector; its connections, TLS sessions and name lookups are reused across
// requests and threads. No cookies, no cache, nothing written to disk, no
// redirect followed, TLS verification always on, http and https only.
//
// A request that gets no HTTP reply (no connection, a failed TLS check,
// nothing arriving within the idle time-out) throws URLError
// (Support/URLError.h); a body over a caller's limit throws HTTPBodyTooLarge;
// an answer that is not HTTP throws HTTPFetchError::unreadable. A request
// sent inside a CheckScope (Transports/CheckDeadline.h) never runs past the
// check's deadline (URLError timedOut) and ends within a fraction of a
// second once the check is cancelled (URLError cancelled). A caller's
// header that could smuggle another line is refused with a MessageError
// before anything is sent.
class URLSessionFetcher final : public HTTPFetching {
public:
    // `timeout` is an idle time-out in seconds: the longest the connection may
    // take to open, or a request may wait for data, before it fails. It is
    // not a cap on a long transfer that keeps moving.
    explicit URLSessionFetcher(double timeout, HTTPRouting routing = {});
    ~URLSessionFetcher() override;
    URLSessionFetcher(const URLSessionFetcher &) = delete;
    URLSessionFetcher &operator=(const URLSessionFetcher &) = delete;

    HTTPReply get(const QUrl &url, const HTTPHeaders &headers) override;
    HTTPReply post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &body) override;
    HTTPReply get(const QUrl &url, const HTTPHeaders &headers, qint64 limit) override;
    HTTPReply get(const QUrl &url, const HTTPHeaders &headers, const HTTPLimits &limits) override;
    HTTPReply post(const QUrl &url, const HTTPHeaders &headers, const QByteArray &body,
                   const HTTPLimits &limits) override;

    double timeout() const;
    // Whether a request has started the network layer (libcurl) yet.
    bool isStarted() const;

    struct Session; // the shared libcurl state, defined beside the requests

private:
    std::shared_ptr<Session> m_session;
};

// Query items and their percent-encoding: every character outside the RFC
// 3986 unreserved set is written as UTF-8 "%XX" (upper-case hex), so a space
// is "%20" and "+" is "%2B" (QUrlQuery leaves "+", which services read as a space).
namespace URLEncoding {

struct QueryItem {
    QString name;
    std::optional<QString> value;
    bool operator==(const QueryItem &) const = default;
};

// "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"
QStringView unreserved();

// Percent-encodes one text; none when it is not valid Unicode (a lone surrogate).
std::optional<QString> encode(QStringView text);

// "name=value" pairs joined by "&"; none when an item cannot be encoded.
std::optional<QString> query(const QList<QueryItem> &items);

// The base with its query replaced by the encoded items; the base unchanged
// when there are none; none when the items or the address cannot be formed.
std::optional<QUrl> url(const QUrl &base, const QList<QueryItem> &items);

} // namespace URLEncoding

