#pragma once
// The only road to Linear: one GraphQL POST per call with the personal API
// key as the whole Authorization header, the answer's "errors" mapped onto the
// shared failures, the usage warnings of the rate-limit headers, and the
// connector's own error.

#include "REST/RESTConnection.h"
#include "REST/ServiceErrors.h"
#include "Support/Clock.h"
#include "Transports/GraphQL.h"

#include <QtCore/QUrl>

namespace LinearNames {
// Constants: the key only ever goes to Linear's own API host.
inline QString apiHost() { return QStringLiteral("api.linear.app"); }
inline QString webHost() { return QStringLiteral("linear.app"); }
// "https://api.linear.app/graphql"
const QUrl &endpoint();
} // namespace LinearNames

enum class LinearErrorKind { invalid, noConnector, refused, unknownKind, gone };

class LinearError : public ServiceErrorTable<LinearError, LinearErrorKind> {
public:
    using Kind = LinearErrorKind;

    static LinearError refused(QStringList texts);
    static LinearError gone() { return of(Kind::gone); }

    const QStringList &texts() const { return m_texts; }
    static const Rows &rows();
    bool operator==(const LinearError &other) const { return sameBase(other) && m_texts == other.m_texts; }

    static QString service() { return QStringLiteral("Linear"); }

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    QStringList m_texts;
};

// One element of an answer's "errors"; members of another shape make the
// whole list unreadable (and so count as none).
struct LinearGraphQLError : Wire::Record<LinearGraphQLError> {
    struct Extensions : Wire::Record<Extensions> {
        std::optional<QString> code, userPresentableMessage;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"code", &Extensions::code),
                                Wire::field(u"userPresentableMessage", &Extensions::userPresentableMessage));
        }
    };
    std::optional<QString> message;
    std::optional<Extensions> extensions;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"message", &LinearGraphQLError::message),
                            Wire::field(u"extensions", &LinearGraphQLError::extensions));
    }
};

class LinearClient {
public:
    template <typename T>
    struct Reply {
        T data;
        QStringList warnings;
    };

    LinearClient(const QString &key, std::shared_ptr<HTTPFetching> http, NowFunction now = systemNow());

    // "LinearClient(https://api.linear.app/graphql)": never the key.
    QString description() const;

    // One POST of the document with its variables; the decoded "data" and
    // the usage warnings, or the failure the answer means.
    template <typename T>
    Reply<T> query(const QString &document, const JSONObject &variables = {}) const
    {
        const HTTPReply reply = send(document, variables);
        try {
            return Reply<T>{JSONBody::decode<GraphQL::Answer<T>>(reply.body, service(),
                                                                  JSONKeyDecoding::useDefaultKeys)
                                .data,
                            limitWarnings(reply)};
        } catch (const HTTPFetchError &error) {
            throw redacted(error);
        }
    }

    // The posted reply once its errors and status are known to be fine.
    HTTPReply send(const QString &document, const JSONObject &variables) const;

    // Throws the error a non-empty list of GraphQL errors means for this reply.
    [[noreturn]] void failure(const QList<LinearGraphQLError> &errors, const HTTPReply &reply) const;
    // The wait of a rate-limited reply ("1m 30s"), from the reset of the exhausted bucket.
    std::optional<QString> retryAfter(const HTTPReply &reply) const;
    // At most two warnings, requests first, for a bucket below a tenth of its limit.
    static QStringList limitWarnings(const HTTPReply &reply);
    // A header value that is wholly a finite number; none otherwise (" 10" included).
    static std::optional<double> headerNumber(const HTTPReply &reply, const QString &name);

    QString redact(const QString &text) const { return m_connection.redact(text); }
    HTTPLimits &limits() { return m_connection.limits; }

    static QString service() { return QStringLiteral("Linear"); }

private:
    HTTPFetchError redacted(const HTTPFetchError &error) const;

    RESTConnection m_connection;
    NowFunction m_now;
};
