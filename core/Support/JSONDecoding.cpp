/*
 * Reads typed values out of a parsed JSON tree and reports failures with the path that led to
 * them. Stepping to a member or an element never fails: it yields a reader that remembers its
 * parent and may hold no value. The check comes when a value is read, and it walks back through
 * the parents to find the first step that went wrong. Errors carry that path, which is turned into
 * text for the message.
 */
#include "Support/JSONValue.h"

#include "Support/JSONInternal.h"
#include "Support/Text.h"

#include <QtCore/QStringList>

using namespace Qt::StringLiterals;
using JSONInternal::renderDouble;
using JSONInternal::sharedNull;

// ---- Decoding ---------------------------------------------------------------

JSONDecodingError::JSONDecodingError(Kind kind, QList<JSONBody::CodingKey> codingPath, QString detail,
                                     std::optional<QString> missingKey)
    : m_kind(kind), m_detail(std::move(detail)), m_missingKey(std::move(missingKey))
{
    // The path is kept as two parallel lists, a name and an index for each step, with -1 standing
    // for a step that has no index; codingPath() joins them again.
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

namespace {

// Whether the answer's name `json` reads as `key` once converted from snake
// case, compared without building the converted text.
bool convertsTo(QStringView json, QStringView key)
{
    // Underscores at either end are not word breaks: they are set aside here and must match the
    // key literally.
    qsizetype start = 0;
    while (start < json.size() && json[start] == u'_')
        ++start;
    qsizetype end = json.size();
    while (end > start && json[end - 1] == u'_')
        --end;
    qsizetype k = 0;
    const auto take = [&](QChar c) {
        if (k >= key.size() || key[k] != c)
            return false;
        ++k;
        return true;
    };
    for (qsizetype i = 0; i < start; ++i) {
        if (!take(json[i]))
            return false;
    }
    bool upper = false;
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = json[i];
        // A run of underscores raises just the next letter, so "avatar_url" and "avatar__url" both
        // read as "avatarUrl".
        if (c == u'_') {
            upper = true;
            continue;
        }
        if (!take(upper ? c.toUpper() : c))
            return false;
        upper = false;
    }
    for (qsizetype i = end; i < json.size(); ++i) {
        if (!take(json[i]))
            return false;
    }
    // The key must be used up too, or "avatar" would match "avatarUrl".
    return k == key.size();
}

// The snake_case spelling most answers use for a camel-case key:
// "avatarUrl" -> "avatar_url".
QString snakeSpelling(QStringView key)
{
    QString out;
    out.reserve(key.size() + 4);
    for (const QChar c : key) {
        if (c.isUpper() && !out.isEmpty()) {
            out.append(u'_');
            out.append(c.toLower());
        } else {
            out.append(c);
        }
    }
    return out;
}

const JSONValue *convertedMember(const JSONValue &object, QStringView key)
{
    if (!object.isObject())
        return nullptr;
    const JSONObject &members = object.objectValue();
    // The usual spellings first, by binary search; then every other name.
    const QString snake = snakeSpelling(key);
    // The conversion is checked again because a key may itself hold an underscore: the key
    // "avatar_url" finds a member of that name, but the name converts to "avatarUrl", so it is not
    // a match.
    if (const JSONValue *found = members.find(snake); found && convertsTo(snake, key))
        return found;
    if (const JSONValue *found = members.find(key); found && convertsTo(key, key))
        return found;
    // Reaches names that snakeSpelling() does not produce: the key "line1" is spelled "line1"
    // there, yet the member "line_1" converts to it.
    for (const JSONMember &member : members) {
        if (member.name.contains(u'_') && convertsTo(member.name, key))
            return &member.value;
    }
    return nullptr;
}

} // namespace

JsonReader JsonReader::member(QStringView name) const noexcept
{
    const JSONValue *found = nullptr;
    if (m_value)
        found = m_keys == JSONKeyDecoding::useDefaultKeys ? m_value->member(name) : convertedMember(*m_value, name);
    // A missing member still gives a reader, so that the failure can name it later. The child
    // points at this reader, which must therefore still exist when the child is read or asked for
    // its path.
    return JsonReader(found, this, name, -1);
}

JsonReader JsonReader::element(qsizetype index) const noexcept
{
    const JSONValue *element = nullptr;
    // An index out of range, or a value that is not an array, gives a reader without a value;
    // requireExists() explains which it was.
    if (m_value && m_value->isArray() && index >= 0 && index < m_value->size())
        element = &m_value->arrayValue()[index];
    return JsonReader(element, this, {}, index);
}

const JSONValue &JsonReader::value() const
{
    // A missing value and a real null look alike here; requireExists() tells them apart.
    return m_value ? *m_value : sharedNull();
}

QStringList JsonReader::memberNames() const
{
    return m_value ? m_value->objectValue().names() : QStringList();
}

QList<JSONBody::CodingKey> JsonReader::codingPath() const
{
    QList<JSONBody::CodingKey> path;
    // Climbs from this reader to the root, putting each step in front. The root has no parent and
    // adds nothing, so element 2 of the root's "items" gives "items", then "Index 2".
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
        // A name asked of something that is not an object is reported as the wrong kind, not as a
        // missing key.
        m_parent->requireKind(JSONValue::Kind::object, u"an object");
        // The path stops at the container, and the key travels separately; the array case below
        // includes the index in its path.
        throw JSONDecodingError(JSONDecodingError::Kind::keyNotFound, m_parent->codingPath(),
                                u"No value for the key \""_s + m_name.toString() + u"\"."_s, m_name.toString());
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
    // The matching case returns before any error text is built. Otherwise the order decides the
    // error: missing first, then null, and only then a value of the wrong kind.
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
    // Tried on the text first, because a double cannot hold every 64-bit integer: 9007199254740993
    // would come back as 9007199254740992.
    if (auto integer = Text::parseInteger(text))
        return *integer;
    // A whole number written with a fraction or an exponent ("3.0", "1e+3").
    const auto d = m_value->doubleValue();
    // The lower bound, -2^63, is included since a qint64 holds it; 2^63 is one past the largest,
    // so it is excluded before the cast, which would be undefined. "3.0" gives 3, while "3.5"
    // fails the rounding test.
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
    // Only null is excused: a value of another kind still fails in string(). The other optional
    // readers follow the same rule.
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
        // Whole numbers keep their integer spelling, so an identifier sent as 42 and one sent as
        // "42" give the same text.
        if (auto integer = Text::parseInteger(value.numberValue()))
            return {QString::number(*integer)};
        return {renderDouble(value.doubleValue().value_or(0))};
    }
    // Booleans, null, arrays, objects and missing values all end here.
    reader.fail(JSONDecodingError::Kind::typeMismatch, u"Neither text nor a number"_s);
}

// ---- Decoding paths ---------------------------------------------------------

QString JSONBody::path(const QList<CodingKey> &codingPath)
{
    // An empty path means the root itself, which has no name to show.
    if (codingPath.isEmpty())
        return QStringLiteral("shape");
    QStringList parts;
    parts.reserve(codingPath.size());
    for (const CodingKey &key : codingPath) {
        // Indexes are bracketed but still joined by dots, so "items" and index 2 read as
        // "items.[2]".
        if (key.intValue)
            parts.append(u'[' + QString::number(*key.intValue) + u']');
        else
            parts.append(key.stringValue);
    }
    return parts.join(u'.');
}

