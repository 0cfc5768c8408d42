/*
 * Turns a reply that fails to parse or decode into an HTTPFetchError worded with the service's
 * name; parsed throws it, while notJSON and unreadable only build it for the caller to throw.
 */
#include "REST/JSONBody.h"

HTTPFetchError JSONBody::notJSON(const QString &service)
{
    return HTTPFetchError::unreadable(service + QStringLiteral("'s answer is not JSON"));
}

HTTPFetchError JSONBody::unreadable(const JSONDecodingError &error, const QString &service)
{
    switch (error.kind()) {
    case JSONDecodingError::Kind::typeMismatch:
    case JSONDecodingError::Kind::valueNotFound:
        return HTTPFetchError::unreadable(service + QStringLiteral("'s answer has an unexpected ")
                                          + path(error.codingPath()));
    case JSONDecodingError::Kind::keyNotFound: {
        // The missing key is added to a copy of the path, so the message names the absent member
        // and not just the object that lacks it.
        QList<CodingKey> where = error.codingPath();
        where.append(CodingKey{error.missingKey().value_or(QString()), std::nullopt});
        return HTTPFetchError::unreadable(service + QStringLiteral("'s answer has no ") + path(where));
    }
    case JSONDecodingError::Kind::dataCorrupted:
        break;
    }
    return notJSON(service);
}

JSONValue JSONBody::parsed(QByteArrayView body, const QString &service)
{
    std::optional<JSONValue> root = JSONValue::parse(body);
    if (!root)
        throw notJSON(service);
    return std::move(*root);
}
