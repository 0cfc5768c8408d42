/*
 * Builds the coding paths and errors of declared wire records, and reads the numbers and loose
 * text that need more than a kind check. Steps live on the stacks of the calling readers and are
 * only linked here; they become a list when an error is thrown, so a successful read builds no
 * path.
 */
#include "REST/WireRecord.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace Wire::Detail {

// The chain runs from the innermost step outwards, so for name in element 2 of assets the loop
// gathers name, Index 2, assets, and the reversal puts assets first. A null `at` gives the prefix
// alone.
QList<JSONBody::CodingKey> path(const Context &context, const Step *at)
{
    QList<JSONBody::CodingKey> steps;
    for (const Step *step = at; step; step = step->parent) {
        if (step->index >= 0)
            steps.append(JSONBody::CodingKey{u"Index "_s + QString::number(step->index), step->index});
        else
            steps.append(JSONBody::CodingKey{QStringView(step->key.data(), qsizetype(step->key.size())).toString(),
                                             std::nullopt});
    }
    std::reverse(steps.begin(), steps.end());
    return context.prefix + steps;
}

// The path stops at the object that lacks the key; the key itself goes into the message and the
// error's missing key.
void missing(const Context &context, const Step *object, std::u16string_view key)
{
    const QString name = QStringView(key.data(), qsizetype(key.size())).toString();
    throw JSONDecodingError(JSONDecodingError::Kind::keyNotFound, path(context, object),
                            u"No value for the key \""_s + name + u"\"."_s, name);
}

void unexpected(const Context &context, const Step *at, const JSONValue &value, QStringView expected)
{
    if (value.isNull())
        throw JSONDecodingError(JSONDecodingError::Kind::valueNotFound, path(context, at),
                                u"Expected "_s + expected + u" but found null."_s);
    throw JSONDecodingError(JSONDecodingError::Kind::typeMismatch, path(context, at),
                            u"Expected "_s + expected + u" but found "_s + value.typeName() + u'.');
}

void rethrow(const Context &context, const Step *at, const JSONDecodingError &error)
{
    throw JSONDecodingError(error.kind(), path(context, at) + error.codingPath(), error.detail(),
                            error.missingKey());
}

qint64 integer(const JSONValue &value, const Context &context, const Step *at)
{
    if (!value.isNumber())
        unexpected(context, at, value, u"an integer");
    try {
        // This reader is given the value alone, so the steps above it have to be added in the
        // catch.
        return JsonReader(value).integer();
    } catch (const JSONDecodingError &error) {
        rethrow(context, at, error);
    }
}

double number(const JSONValue &value, const Context &context, const Step *at)
{
    if (!value.isNumber())
        unexpected(context, at, value, u"a number");
    return value.doubleValue().value_or(0);
}

LooseText looseText(const JSONValue &value, const Context &context, const Step *at)
{
    try {
        return LooseText::decode(JsonReader(value));
    } catch (const JSONDecodingError &error) {
        rethrow(context, at, error);
    }
}

int Reader<int>::read(const JSONValue &value, const Context &context, const Step *at)
{
    const qint64 whole = integer(value, context, at);
    // Checked before the cast, which would otherwise change the value silently: 2147483647 passes,
    // 2147483648 throws.
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        throw JSONDecodingError(JSONDecodingError::Kind::dataCorrupted, path(context, at),
                                u"The number "_s + QString::number(whole) + u" is out of range."_s);
    return int(whole);
}

} // namespace Wire::Detail
