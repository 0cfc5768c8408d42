#pragma once
// Reading a hosted service's reply body into its wire record: the one place
// where a reply that cannot be read gets its words. Every failure becomes
// HTTPFetchError::unreadable headed by the service's name and, where the
// decoder names one, the path of the offending value; the decoder's own
// diagnostics and the body's values never reach the message.

#include "Support/JSONValue.h"
#include "Transports/HTTP.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>

namespace JSONBody {

// How a record type is read from the root: T::decode, or an array of them.
template <typename T>
struct Root {
    static T decode(const JsonReader &reader) { return reader.decode<T>(); }
};
template <typename T>
struct Root<QList<T>> {
    static QList<T> decode(const JsonReader &reader) { return reader.decodeList<T>(); }
};

// "<service>'s answer is not JSON" as the transport's unreadable error.
HTTPFetchError notJSON(const QString &service);
// The decoding failure in the service's words: "... has an unexpected <path>"
// for a wrong type or a null, "... has no <path>" for a missing member, and
// "... is not JSON" for anything else.
HTTPFetchError unreadable(const JSONDecodingError &error, const QString &service);
// The body as a JSON tree, or notJSON.
JSONValue parsed(QByteArrayView body, const QString &service);

template <typename T>
T decode(QByteArrayView body, const QString &service, JSONKeyDecoding keys)
{
    const JSONValue root = parsed(body, service);
    try {
        return Root<T>::decode(JsonReader(root, keys));
    } catch (const JSONDecodingError &error) {
        throw unreadable(error, service);
    } catch (const HTTPFetchError &) {
        throw;
    } catch (const std::exception &) {
        throw notJSON(service);
    }
}

} // namespace JSONBody
