#pragma once
// The untyped half of every REST client: address building, the headers of a
// request, the caps on an answer, the check that a finished address is the
// service's own, and the redaction of secrets. RESTClient<E> adds the
// service's error type on top.

#include "Support/AccessToken.h"
#include "Transports/HTTP.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

// Replaces every secret of a client in a text.
using RESTRedactor = std::function<QString(const QString &)>;

namespace RESTDefaults {
// An answer's body may hold at most 32 MiB as delivered (after any
// decompression); the largest page a service sends is far below that.
constexpr qint64 bodyBytes = 32 * 1024 * 1024;
// A request may take at most two minutes from start to last byte, however
// steadily an answer trickles.
constexpr double totalSeconds = 120;
} // namespace RESTDefaults

class RESTConnection {
public:
    // Adds "Accept: application/json" and "User-Agent: Quenlark" unless the
    // headers hold exactly those names; drops empty secrets.
    RESTConnection(QUrl base, HTTPHeaders headers, const QStringList &secrets, std::shared_ptr<HTTPFetching> http);

    const QUrl &base() const { return m_base; }
    QString baseText() const;
    const HTTPHeaders &headers() const { return m_headers; }
    const QList<AccessToken> &secrets() const { return m_secrets; }
    const std::shared_ptr<HTTPFetching> &http() const { return m_http; }

    HTTPLimits limits{RESTDefaults::bodyBytes, RESTDefaults::totalSeconds};

    // Percent-encodes each component (unreserved characters and "@" kept) and
    // appends them and the query to the base; nothing for an empty, "." or
    // ".." component or a text that is no absolute address.
    std::optional<QUrl> url(const QStringList &components, const QList<URLEncoding::QueryItem> &query) const;
    // A path text cut at every "/", empty pieces dropped.
    static QStringList pathComponents(QStringView path);

    // Why the client's credentials may not go to a finished address: another
    // scheme, host or port than the base's (unless the host is allowed by
    // name), or a plain-http base that is not this computer.
    std::optional<QString> addressProblem(const QUrl &url, const QString &service,
                                          const QStringList &allowedHosts) const;

    // The requests through the transport under the caps. A body over the cap
    // throws HTTPFetchError::unreadable naming the service; every other
    // transport failure passes unchanged.
    HTTPReply get(const QUrl &url, const HTTPHeaders &extra, const QString &service) const;
    HTTPReply post(const QUrl &url, const QByteArray &json, const QString &service) const;

    // Every secret, and the Base64 credentials of a Basic header, as "<redacted>".
    QString redact(QString text) const;
    // The reply with its header values and body redacted.
    HTTPReply redacted(const HTTPReply &reply) const;
    // A service's message as errors carry it: redacted, then stripped of
    // full stops, spaces and line feeds at both ends; nothing when empty.
    std::optional<QString> said(const std::optional<QString> &message) const;

    // The "message" member of a JSON object body; nothing when the body is
    // not such an object or the member is missing or null.
    static std::optional<QString> defaultMessage(QByteArrayView body);

private:
    QUrl m_base;
    HTTPHeaders m_headers;
    QList<AccessToken> m_secrets;
    std::shared_ptr<HTTPFetching> m_http;
    QStringList m_redactions; // the secrets, then derived forms of them
};
