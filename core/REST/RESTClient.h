#pragma once
// The REST client every hosted-service connector holds: its service's base
// address, the headers every request carries, the secrets that must never
// appear in a message, and the shared HTTP transport. It is typed by the
// connector's own error class E, which names the service, says how the
// service's member names read, and turns a failed reply into one of its own
// errors (or the shared HTTPFetchError where it adds nothing).
//
// A request fails in exactly one of three ways: E (an address that cannot be
// built, or a reply the service's hooks make an error of), the unreadable
// HTTPFetchError (a successful reply that is not the expected record), or
// the transport's own error (no answer at all). Each call sends one request
// at most: no retry, no cache, no redirect followed.

#include "REST/JSONBody.h"
#include "REST/RESTConnection.h"

#include <QtCore/QDebug>

#include <concepts>
#include <functional>
#include <variant>

// The error a failed reply becomes: the service's own, or the shared one.
template <typename E>
using RESTError = std::variant<E, HTTPFetchError>;

// What a service's error class gives the client:
//     static QString service();                 // "GitHub": heads its messages
//     static JSONKeyDecoding keyDecoding();     // how its replies' names read
//     static RESTError<E> failure(reply, classified, said, about, redact);
// and optionally
//     static std::optional<QString> message(QByteArrayView body);  // default: MessageBody
//     static std::optional<RESTError<E>> notData(const HTTPReply &); // default: none
//     static QStringList allowedHosts();  // other hosts that may get its credentials
template <typename E>
concept RESTFailure = ProviderErrorType<E> && requires(const HTTPReply &reply, const HTTPFetchError &classified,
                                                        const std::optional<QString> &text, const RESTRedactor &redact) {
    { E::service() } -> std::convertible_to<QString>;
    { E::keyDecoding() } -> std::same_as<JSONKeyDecoding>;
    { E::failure(reply, classified, text, text, redact) } -> std::same_as<RESTError<E>>;
};

template <typename E>
[[noreturn]] void throwRESTError(const RESTError<E> &error)
{
    if (const E *own = std::get_if<E>(&error))
        throw *own;
    throw std::get<HTTPFetchError>(error);
}

template <RESTFailure E>
class RESTClient {
public:
    RESTClient(QUrl base, HTTPHeaders headers, const QStringList &secrets, std::shared_ptr<HTTPFetching> http)
        : m_connection(std::move(base), std::move(headers), secrets, std::move(http))
    {
    }

    const QUrl &base() const { return m_connection.base(); }
    const HTTPHeaders &headers() const { return m_connection.headers(); }
    const QList<AccessToken> &secrets() const { return m_connection.secrets(); }
    const std::shared_ptr<HTTPFetching> &http() const { return m_connection.http(); }
    // The caps on every answer; tests lower them.
    HTTPLimits &limits() { return m_connection.limits; }
    const HTTPLimits &limits() const { return m_connection.limits; }

    // "<service> API (<base>)": never a header, a secret or the transport.
    QString description() const { return E::service() + QStringLiteral(" API (") + m_connection.baseText() + u')'; }

    // Every secret (and the Base64 form of Basic credentials) as "<redacted>".
    QString redact(const QString &text) const { return m_connection.redact(text); }

    // The address of a path under the base: each component percent-encoded on
    // its own; an empty, "." or ".." component, or a text that does not form
    // an address, throws E::invalid.
    QUrl url(const QStringList &components, const QList<URLEncoding::QueryItem> &query = {}) const
    {
        if (auto made = m_connection.url(components, query))
            return *made;
        throw E::invalid(QStringLiteral("The request cannot be sent to ") + E::service()
                         + QStringLiteral(" as written."));
    }
    // The path as one text, cut at every "/" (empty pieces dropped).
    QUrl url(const QString &path, const QList<URLEncoding::QueryItem> &query = {}) const
    {
        return url(RESTConnection::pathComponents(path), query);
    }

    // Whether the reply may be read as data, and if not the error to throw.
    std::optional<RESTError<E>> failure(const HTTPReply &reply, const std::optional<QString> &about) const
    {
        const std::optional<HTTPFetchError> classified = HTTPFetchError::check(reply);
        if (!classified) {
            if constexpr (requires { E::notData(reply); })
                return E::notData(reply);
            return std::nullopt;
        }
        // The hooks see the reply with every secret already replaced, so no
        // header value or body text they quote can carry one.
        const HTTPReply seen = m_connection.redacted(reply);
        const std::optional<QString> said = m_connection.said(message(seen.body));
        const RESTRedactor redactor = [this](const QString &text) { return m_connection.redact(text); };
        return E::failure(seen, *classified, said, about, redactor);
    }

    // One GET of a finished address with the client's headers and the extra
    // ones (an extra header replaces a client header of exactly its name).
    HTTPReply get(const QUrl &url, const std::optional<QString> &about, const HTTPHeaders &extra = {}) const
    {
        refuseForeign(url);
        HTTPReply reply = m_connection.get(url, extra, E::service());
        if (auto error = failure(reply, about))
            throwRESTError(*error);
        return reply;
    }

    template <typename T>
    T get(const QStringList &path, const QList<URLEncoding::QueryItem> &query, const std::optional<QString> &about) const
    {
        return decode<T>(get(url(path, query), about));
    }
    template <typename T>
    T get(const QString &path, const QList<URLEncoding::QueryItem> &query, const std::optional<QString> &about) const
    {
        return decode<T>(get(url(path, query), about));
    }

    // One POST of a JSON body; "Content-Type" is "application/json".
    HTTPReply post(const QUrl &url, const QByteArray &json, const std::optional<QString> &about) const
    {
        refuseForeign(url);
        HTTPReply reply = m_connection.post(url, json, E::service());
        if (auto error = failure(reply, about))
            throwRESTError(*error);
        return reply;
    }
    template <typename T>
    T post(const QString &path, const QByteArray &json, const std::optional<QString> &about) const
    {
        return decode<T>(post(url(path), json, about));
    }

    // A body decoded with the service's key decoding and name.
    template <typename T>
    static T decode(const HTTPReply &reply)
    {
        return JSONBody::decode<T>(reply.body, E::service(), E::keyDecoding());
    }

private:
    static std::optional<QString> message(const QByteArray &body)
    {
        if constexpr (requires { E::message(QByteArrayView(body)); })
            return E::message(QByteArrayView(body));
        else
            return RESTConnection::defaultMessage(body);
    }

    void refuseForeign(const QUrl &url) const
    {
        QStringList allowed;
        if constexpr (requires { E::allowedHosts(); })
            allowed = E::allowedHosts();
        if (auto problem = m_connection.addressProblem(url, E::service(), allowed))
            throw E::invalid(*problem);
    }

    RESTConnection m_connection;
};

template <RESTFailure E>
QDebug operator<<(QDebug debug, const RESTClient<E> &client)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << client.description();
    return debug;
}
