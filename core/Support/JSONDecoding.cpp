#include "Support/JSONValue.h"

#include "Support/JSONInternal.h"
#include "Support/Text.h"

#include <QtCore/QStringList>

using namespace Qt::StringLiterals;
using JSONInternal::renderDouble;
using JSONInternal::sharedNull;

// ---- Decoding ---------------------------------------------------------------

JSONDecodingError::JSONDecodingError(Kind kind, QList<JSONBody::CodingKey> codingPath, QString detail)
    : m_kind(kind), m_detail(std::move(detail))
{
    for (const auto &key : codingPath) {
        m_names.append(key.stringValue);
        m_indexes.append(key.intValue ? *key.intValue : -1);
    }
}

JSONDecodingError::JSONDecodingError(const JSONDecodingError &other) = default;
JSONDecodingError &JSONDecodingError::operator=(const JSONDecodingError &other) = default;
JSONDecodingError::~JSONDecodingError() = default;

QList<JSONBody::CodingKey> JSONDecodingError::codingPath() const
{
    QList<JSONBody::CodingKey> path;
    path.reserve(m_names.size());
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        JSONBody::CodingKey key{m_names[i], std::nullopt};
        if (m_indexes[i] >= 0)
            key.intValue = m_indexes[i];
        path.append(std::move(key));
    }
    return path;
}

QString JSONDecodingError::message() const
{
    if (m_names.isEmpty())
        return m_detail;
    return m_detail + u" (at "_s + JSONBody::path(codingPath()) + u')';
}

JsonReader JsonReader::member(QStringView name) const noexcept
{
    return JsonReader(m_value ? m_value->member(name) : nullptr, this, name, -1);
}

JsonReader JsonReader::element(qsizetype index) const noexcept
{
    const JSONValue *element = nullptr;
    if (m_value && m_value->isArray() && index >= 0 && index < m_value->size())
        element = &m_value->arrayValue()[index];
    return JsonReader(element, this, {}, index);
}

const JSONValue &JsonReader::value() const
{
    return m_value ? *m_value : sharedNull();
}

QStringList JsonReader::memberNames() const
{
    return m_value ? m_value->objectValue().names() : QStringList();
}

QList<JSONBody::CodingKey> JsonReader::codingPath() const
{
    QList<JSONBody::CodingKey> path;
    for (const JsonReader *r = this; r && r->m_parent; r = r->m_parent) {
        if (r->m_index >= 0)
            path.prepend(JSONBody::CodingKey{u"Index "_s + QString::number(r->m_index), r->m_index});
        else
            path.prepend(JSONBody::CodingKey{r->m_name.toString(), std::nullopt});
    }
    return path;
}

void JsonReader::fail(JSONDecodingError::Kind kind, const QString &detail) const
{
    throw JSONDecodingError(kind, codingPath(), detail);
}

namespace {

QString withArticle(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::null:
        return u"null"_s;
    case JSONValue::Kind::array:
    case JSONValue::Kind::object:
        return u"an "_s + value.typeName();
    default:
        return u"a "_s + value.typeName();
    }
}

} // namespace

void JsonReader::requireExists() const
{
    if (m_value || !m_parent)
        return;
    // Report the first missing step from the root, at the container that
    // should have held it.
    m_parent->requireExists();
    const JSONValue &container = *m_parent->m_value;
    if (m_index < 0) {
        m_parent->requireKind(JSONValue::Kind::object, u"an object");
        throw JSONDecodingError(JSONDecodingError::Kind::keyNotFound, m_parent->codingPath(),
                                u"No value for the key \""_s + m_name.toString() + u"\"."_s);
    }
    m_parent->requireKind(JSONValue::Kind::array, u"an array");
    fail(JSONDecodingError::Kind::valueNotFound,
         u"Expected a value but the array has "_s + QString::number(container.size()) + u" elements."_s);
}

void JsonReader::requirePresent() const
{
    requireExists();
    if (m_value->isNull())
        fail(JSONDecodingError::Kind::valueNotFound, u"Expected a value but found null."_s);
}

void JsonReader::typeMismatch(QStringView expected) const
{
    fail(JSONDecodingError::Kind::typeMismatch,
         u"Expected "_s + expected + u" but found "_s + withArticle(value()) + u'.');
}

void JsonReader::requireKind(JSONValue::Kind kind, QStringView expected) const
{
    if (m_value && m_value->kind() == kind)
        return;
    requireExists();
    if (m_value->isNull())
        fail(JSONDecodingError::Kind::valueNotFound, u"Expected "_s + expected + u" but found null."_s);
    typeMismatch(expected);
}

QString JsonReader::string() const
{
    requireKind(JSONValue::Kind::string, u"a string");
    return m_value->stringValue();
}

bool JsonReader::boolean() const
{
    requireKind(JSONValue::Kind::boolean, u"a boolean");
    return m_value->boolValue();
}

qint64 JsonReader::integer() const
{
    requireKind(JSONValue::Kind::number, u"an integer");
    const QString &text = m_value->numberValue();
    if (auto integer = Text::parseInteger(text))
        return *integer;
    // A whole number written with a fraction or an exponent ("3.0", "1e+3").
    const auto d = m_value->doubleValue();
    if (d && std::isfinite(*d) && std::round(*d) == *d && *d >= -9223372036854775808.0
        && *d < 9223372036854775808.0)
        return qint64(*d);
    fail(JSONDecodingError::Kind::dataCorrupted, u"The number "_s + text + u" is not a 64-bit integer."_s);
}

double JsonReader::number() const
{
    requireKind(JSONValue::Kind::number, u"a number");
    return m_value->doubleValue().value_or(0);
}

std::optional<QString> JsonReader::optionalString() const
{
    if (isNull())
        return std::nullopt;
    return string();
}

std::optional<bool> JsonReader::optionalBoolean() const
{
    if (isNull())
        return std::nullopt;
    return boolean();
}

std::optional<qint64> JsonReader::optionalInteger() const
{
    if (isNull())
        return std::nullopt;
    return integer();
}

std::optional<double> JsonReader::optionalNumber() const
{
    if (isNull())
        return std::nullopt;
    return number();
}

LooseText LooseText::decode(const JsonReader &reader)
{
    const JSONValue &value = reader.value();
    if (reader.isPresent() && value.isString())
        return {value.stringValue()};
    if (reader.isPresent() && value.isNumber()) {
        if (auto integer = Text::parseInteger(value.numberValue()))
            return {QString::number(*integer)};
        return {renderDouble(value.doubleValue().value_or(0))};
    }
    reader.fail(JSONDecodingError::Kind::typeMismatch, u"Neither text nor a number"_s);
}

// ---- Decoding paths ---------------------------------------------------------

QString JSONBody::path(const QList<CodingKey> &codingPath)
{
    if (codingPath.isEmpty())
        return QStringLiteral("shape");
    QStringList parts;
    parts.reserve(codingPath.size());
    for (const CodingKey &key : codingPath) {
        if (key.intValue)
            parts.append(u'[' + QString::number(*key.intValue) + u']');
        else
            parts.append(key.stringValue);
    }
    return parts.join(u'.');
}

