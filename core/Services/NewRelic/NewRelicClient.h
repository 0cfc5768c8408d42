#pragma once
// The bottom of the New Relic connector: the US and EU data regions, the
// connector's error with its sentences, and the client that sends one
// NerdGraph document with a User key and reads its answer.

#include "REST/ServiceErrors.h"
#include "Support/AccessToken.h"
#include "Transports/GraphQL.h"

#include <QtCore/QUrl>

enum class NewRelicErrorKind { invalid, noConnector, noAccount, refused, unknownKind, keyRefused, gone };

class NewRelicError : public ServiceErrorTable<NewRelicError, NewRelicErrorKind> {
public:
    using Kind = NewRelicErrorKind;

    static NewRelicError noAccount(QString account) { return of(Kind::noAccount, std::move(account)); }
    static NewRelicError refused(QStringList messages);
    static NewRelicError keyRefused() { return of(Kind::keyRefused); }
    static NewRelicError gone() { return of(Kind::gone); }

    static const Rows &rows();
    bool operator==(const NewRelicError &other) const { return sameBase(other); }

    static QString service() { return QStringLiteral("New Relic"); }

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
};

enum class NewRelicRegion { us, eu };

namespace NewRelicRegions {
QString rawValue(NewRelicRegion region);
std::optional<NewRelicRegion> fromRawValue(QStringView text);
QString apiHost(NewRelicRegion region);
QString webHost(NewRelicRegion region);
// https://<API host>/graphql
QUrl endpoint(NewRelicRegion region);
// https://<web host>
QUrl web(NewRelicRegion region);
// "NRAK-", the start of every User key.
QString userKeyPrefix();
} // namespace NewRelicRegions

// One entry of an answer's "errors".
struct NewRelicGraphQLError : Wire::Record<NewRelicGraphQLError> {
    std::optional<QString> message, errorClass, code;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"message", &NewRelicGraphQLError::message),
                            Wire::field({u"extensions", u"errorClass"}, &NewRelicGraphQLError::errorClass),
                            Wire::field({u"extensions", u"code"}, &NewRelicGraphQLError::code));
    }
};

class NewRelicClient {
public:
    NewRelicClient(NewRelicRegion region, AccessToken key, std::shared_ptr<HTTPFetching> http)
        : region(region), key(std::move(key)), http(std::move(http))
    {
    }
    NewRelicRegion region;
    AccessToken key;
    std::shared_ptr<HTTPFetching> http;
    // The caps on an answer; tests lower them.
    HTTPLimits limits{RESTDefaults::bodyBytes, RESTDefaults::totalSeconds};

    // "NewRelicClient(https://api.newrelic.com/graphql)": never the key.
    QString description() const;
    QString redact(QString text) const;

    // POSTs the document with its variables (the opt-in header when given)
    // and decodes the answer's "data" as T.
    template <typename T>
    T query(const QString &document, const JSONObject &variables, const std::optional<QString> &optIn) const
    {
        const HTTPReply reply = post(document, variables, optIn);
        return JSONBody::decode<GraphQL::Answer<T>>(reply.body, NewRelicError::service(),
                                                    JSONKeyDecoding::useDefaultKeys)
            .data;
    }
    // The error an answer's errors and status make.
    RESTError<NewRelicError> failure(const QList<NewRelicGraphQLError> &errors, const HTTPReply &reply) const;

private:
    // One exchange; throws on GraphQL errors and failed statuses.
    HTTPReply post(const QString &document, const JSONObject &variables, const std::optional<QString> &optIn) const;
};
