#pragma once
// What a service said in a failed reply, where its body keeps the words at
// one place: a string member, or a member within members.

#include "Support/JSONValue.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <initializer_list>
#include <optional>

namespace SaidText {

// The string at `path` ({u"error", u"message"}) of a JSON body; none when the
// body is not JSON or nothing there is a string.
inline std::optional<QString> at(QByteArrayView body, std::initializer_list<QStringView> path)
{
    const std::optional<JSONValue> root = JSONValue::parse(body);
    const JSONValue *value = root ? &*root : nullptr;
    for (const QStringView name : path)
        value = value ? value->member(name) : nullptr;
    if (!value || !value->isString())
        return std::nullopt;
    return value->stringValue();
}

} // namespace SaidText
