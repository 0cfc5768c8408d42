/*
 * Assembles GraphQL request bodies as compact JSON, converting loosely typed variables first, and
 * quotes text with the same serialiser.
 */
#include "Transports/GraphQL.h"

#include <QtCore/QVariant>

using namespace Qt::StringLiterals;

namespace GraphQL {

std::optional<QByteArray> body(const QString &query, const QVariantMap &variables)
{
    auto converted = JSONValue::fromVariantChecked(QVariant(variables));
    if (!converted)
        return std::nullopt;
    // The JSONObject argument selects the overload below, so this call does not recurse.
    return body(query, converted->objectValue());
}

QByteArray body(const QString &query, const JSONObject &variables)
{
    const JSONObject document{
        {u"query"_s, JSONValue::fromString(query)},
        {u"variables"_s, JSONValue::fromObject(variables)},
    };
    return JSONValue::fromObject(document).data(JSONFormat::compact);
}

} // namespace GraphQL

namespace GraphQLText {

// For example, a"b comes back as "a\"b", outer quotes included, so callers add none.
QString literal(QStringView text)
{
    // The compact serialisation of a string is exactly the literal wanted.
    return JSONValue::fromString(text.toString()).serialized(JSONFormat::compact);
}

} // namespace GraphQLText
