#pragma once
// The shared pieces of the GraphQL clients: the request body, the shapes in
// which an answer's data and errors are read, and string literals for query
// texts that are built as text.
//
// A client reads an answer in this order: errorsIn(body) first (a body that
// cannot be read counts as having no errors) and its own error when the list
// is not empty, whatever the status; then the status; only then the body as
// Answer<T>.

#include "Support/JSONValue.h"

#include <QtCore/QVariantMap>
#include <optional>

namespace GraphQL {

// {"query": ..., "variables": {...}} written compactly; an empty variables
// map still gives an empty object. None when a variable has no JSON form (a
// date, bytes, a non-finite number ...): callers turn that into their error.
std::optional<QByteArray> body(const QString &query, const QVariantMap &variables = {});
QByteArray body(const QString &query, const JSONObject &variables);

// An answer's "data", decoded as T; missing or null fails the decode.
template <typename T>
struct Answer {
    T data;

    static Answer decode(const JsonReader &reader)
    {
        reader.requireKind(JSONValue::Kind::object, u"an object");
        return Answer{reader.member(u"data").template decode<T>()};
    }
};

// An answer's "errors" as E records; absent or null gives no list. Every
// other member ("data", "extensions") is ignored.
template <typename E>
struct Errors {
    std::optional<QList<E>> errors;

    static Errors decode(const JsonReader &reader)
    {
        reader.requireKind(JSONValue::Kind::object, u"an object");
        return Errors{reader.member(u"errors").template decodeListIfPresent<E>()};
    }
};

// The errors a body reports; none for a body that is not JSON or whose
// errors cannot be read as E.
template <typename E>
QList<E> errorsIn(QByteArrayView body)
{
    const auto value = JSONValue::parse(body);
    if (!value)
        return {};
    try {
        return JsonReader(*value).decode<Errors<E>>().errors.value_or(QList<E>());
    } catch (const JSONDecodingError &) {
        return {};
    }
}

} // namespace GraphQL

namespace GraphQLText {

// The text as a JSON (and GraphQL) string literal with its double quotes:
// quotes and backslashes escaped, control characters as escapes, the slash
// and non-ASCII characters as they are.
QString literal(QStringView text);

} // namespace GraphQLText
