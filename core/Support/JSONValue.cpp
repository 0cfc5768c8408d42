/*
 * Builds, queries, converts and compares JSON trees held in memory. An object is a list of members
 * kept sorted and unique: the constructor and fromMembers establish that through sortMembers,
 * insert and remove preserve it, and indexOf relies on it for its binary search. A value holds one
 * variant alternative whose index is its kind; the factories choose the alternative and the
 * readers test it before touching the payload. Variant trees come in through convertVariant and
 * record members through decode, and both rebuild the tree recursively with the same factories.
 */
#include "Support/JSONValue.h"

#include "Support/JSONInternal.h"
#include "Support/Text.h"
#include "Support/Whitespaces.h"
#include "Support/WebError.h"

#include <QtCore/QVariant>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// UTF-16 units compared in Unicode scalar order: surrogates (which stand for
// scalars above U+FFFF) move above U+E000..U+FFFF.
inline char16_t scalarOrderKey(char16_t u)
{
    if (u < 0xD800)
        return u;
    // The three ranges map onto separate ranges, so different units never get the same key. For
    // example 0xFF5E becomes 0xF75E, while 0xD83D, the first half of U+1F600, becomes 0xF83D and
    // so sorts after it.
    return u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
}


} // namespace

namespace JSONInternal {

// The first differing unit decides, through scalarOrderKey. Sorting, searching and inserting must
// all use this one order, or binary searches would miss members that are present.
int compareNames(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return scalarOrderKey(pa[i]) < scalarOrderKey(pb[i]) ? -1 : 1;
    }
    // All shared units are equal here, so a name that is a prefix of the other sorts first: "ab"
    // before "abc". Zero means the names are identical.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Sorts by name and keeps the last of members that share a name, as a
// reader that assigns members one by one would.
void sortMembers(QList<JSONMember> &members)
{
    auto less = [](const JSONMember &a, const JSONMember &b) { return compareNames(a.name, b.name) < 0; };
    // Input already in order is left untouched. is_sorted lets equal neighbours pass, so
    // uniqueness needs its own check; comparing neighbours is enough because equal names are
    // adjacent once sorted.
    if (std::is_sorted(members.cbegin(), members.cend(), less)) {
        bool unique = true;
        for (qsizetype i = 1; i < members.size() && unique; ++i)
            unique = members[i - 1].name != members[i].name;
        if (unique)
            return;
    }
    // The sort must be stable: members of one name keep their input order, so the last of each run
    // is the latest given. From b=1, a=2, b=3 it makes a=2, b=1, b=3; the loop skips b=1, moves
    // b=3 into slot 1, and the list is cut to two.
    std::stable_sort(members.begin(), members.end(), less);
    qsizetype out = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i].name == members[i + 1].name)
            continue; // a later one of the same name follows
        // Until a duplicate has been skipped both positions are the same, and the test avoids
        // moving a member onto itself.
        if (out != i)
            members[out] = std::move(members[i]);
        ++out;
    }
    members.resize(out);
}

// Gives failed lookups something to refer to: the static lives as long as the program, so the
// reference stays valid whatever happens to the value that was searched.
const JSONValue &sharedNull()
{
    static const JSONValue value;
    return value;
}

} // namespace JSONInternal

using JSONInternal::compareNames;
using JSONInternal::sortMembers;
using JSONInternal::renderDouble;
using JSONInternal::sharedNull;

// ---- JSONObject --------------------------------------------------------------

JSONObject::JSONObject(std::initializer_list<JSONMember> members) : m_members(members)
{
    sortMembers(m_members);
}

// Takes members in whatever order, duplicates included. Collecting a list and sorting it once here
// is cheaper for large objects than repeated insert calls, each of which may shift the members
// behind it.
JSONObject JSONObject::fromMembers(QList<JSONMember> members)
{
    JSONObject object;
    object.m_members = std::move(members);
    sortMembers(object.m_members);
    return object;
}

// Iteration follows the sorted name order, and the iterators are const so that a caller cannot
// rename a member in place and break that order.
JSONObject::const_iterator JSONObject::begin() const
{
    return m_members.cbegin();
}

JSONObject::const_iterator JSONObject::end() const
{
    return m_members.cend();
}

QStringList JSONObject::names() const
{
    QStringList names;
    names.reserve(m_members.size());
    for (const auto &member : m_members)
        names.append(member.name);
    return names;
}

qsizetype JSONObject::indexOf(QStringView name) const
{
    qsizetype low = 0;
    qsizetype high = m_members.size();
    // The name, if present, lies in the half-open range from low up to but not including high. An
    // empty object starts with an empty range and gives -1 at once.
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        const int order = compareNames(m_members[mid].name, name);
        if (order == 0)
            return mid;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

const JSONValue *JSONObject::find(QStringView name) const
{
    const qsizetype at = indexOf(name);
    // The pointer leads into the member list itself, so it must not be kept across an insert, a
    // remove or the end of the object.
    return at < 0 ? nullptr : &m_members[at].value;
}

void JSONObject::insert(QString name, JSONValue value)
{
    // Finds the first member whose name is not less than the new one, which is either the member
    // to replace or the place where insertion keeps the list sorted.
    auto at = std::lower_bound(m_members.begin(), m_members.end(), name,
                               [](const JSONMember &m, const QString &n) { return compareNames(m.name, n) < 0; });
    if (at != m_members.end() && at->name == name) {
        at->value = std::move(value);
        return;
    }
    m_members.insert(at, JSONMember{std::move(name), std::move(value)});
}

bool JSONObject::remove(QStringView name)
{
    const qsizetype at = indexOf(name);
    if (at < 0)
        return false;
    // Taking out one member leaves the others in order, so no new sort is needed.
    m_members.removeAt(at);
    return true;
}

bool JSONObject::operator==(const JSONObject &other) const
{
    // Both lists are sorted and unique, so comparing them position by position ignores the order
    // in which members were added.
    return m_members == other.m_members;
}

// ---- JSONValue ---------------------------------------------------------------

JSONValue JSONValue::fromBool(bool value)
{
    JSONValue v;
    v.m_data.emplace<0>(value);
    return v;
}

JSONValue JSONValue::fromNumberText(QString text)
{
    JSONValue v;
    // Alternatives are chosen by index because numbers and strings are both held as QString; the
    // type alone could not tell which is meant. The index also becomes the kind, so it must match
    // the order of Kind.
    v.m_data.emplace<1>(std::move(text));
    return v;
}

JSONValue JSONValue::fromInteger(qint64 value)
{
    return fromNumberText(QString::number(value));
}

JSONValue JSONValue::fromDouble(double value)
{
    // Tested before numberText, which would otherwise hand back "inf" or "nan" as the number's
    // text.
    if (!std::isfinite(value))
        return JSONValue();
    return fromNumberText(numberText(value));
}

JSONValue JSONValue::fromString(QString text)
{
    JSONValue v;
    v.m_data.emplace<2>(std::move(text));
    return v;
}

JSONValue JSONValue::fromArray(Array elements)
{
    JSONValue v;
    v.m_data.emplace<3>(std::move(elements));
    return v;
}

JSONValue JSONValue::fromObject(JSONObject members)
{
    JSONValue v;
    v.m_data.emplace<4>(std::move(members));
    return v;
}

namespace {

// An empty optional means that some part has no JSON form, which is different from a null
// JSONValue. With strict set, one such part anywhere ends the whole conversion; without it the
// part becomes null and its siblings are kept.
std::optional<JSONValue> convertVariant(const QVariant &value, bool strict)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return JSONValue();
    case QMetaType::Bool:
        return JSONValue::fromBool(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return JSONValue::fromInteger(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        // Unsigned values skip fromInteger because its qint64 cannot hold the upper half of their
        // range: 18446744073709551615 keeps its digits this way.
        return JSONValue::fromNumberText(QString::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            if (strict)
                return std::nullopt;
            return JSONValue();
        }
        // Unlike numberText, renderDouble keeps the sign of negative zero, giving "-0". A float is
        // widened first, so 0.1f comes out as 0.10000000149011612.
        return JSONValue::fromNumberText(renderDouble(d));
    }
    case QMetaType::QString:
        return JSONValue::fromString(value.toString());
    case QMetaType::QStringList: {
        JSONValue::Array elements;
        const QStringList list = value.toStringList();
        elements.reserve(list.size());
        for (const auto &text : list)
            elements.append(JSONValue::fromString(text));
        return JSONValue::fromArray(std::move(elements));
    }
    case QMetaType::QVariantList: {
        JSONValue::Array elements;
        const QVariantList list = value.toList();
        elements.reserve(list.size());
        for (const auto &element : list) {
            auto converted = convertVariant(element, strict);
            if (!converted)
                return std::nullopt;
            elements.append(std::move(*converted));
        }
        return JSONValue::fromArray(std::move(elements));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QList<JSONMember> members;
        auto add = [&](const QString &name, const QVariant &member) {
            auto converted = convertVariant(member, strict);
            if (!converted)
                return false;
            members.append(JSONMember{name, std::move(*converted)});
            return true;
        };
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                if (!add(it.key(), it.value()))
                    return std::nullopt;
            }
        } else {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
                if (!add(it.key(), it.value()))
                    return std::nullopt;
            }
        }
        // Sorting is needed for both containers: a hash has no fixed order, and a map orders its
        // keys by UTF-16 unit, which differs from scalar order once surrogates are involved.
        return JSONValue::fromObject(JSONObject::fromMembers(std::move(members)));
    }
    // Types without a case above end up here, a QByteArray for instance.
    default:
        if (strict)
            return std::nullopt;
        return JSONValue();
    }
}

} // namespace

JSONValue JSONValue::fromVariant(const QVariant &value)
{
    // Without strict every path yields a value, so value_or only unwraps the optional.
    return convertVariant(value, false).value_or(JSONValue());
}

std::optional<JSONValue> JSONValue::fromVariantChecked(const QVariant &value)
{
    return convertVariant(value, true);
}

QString JSONValue::numberText(double value)
{
    // The finite and range tests must come before the cast, since converting a double outside the
    // range of qint64 is undefined. Below 1e15 each whole number is exact in a double, so 3.0
    // gives "3" and -0.0 gives "0", while 2.5 falls through to renderDouble.
    if (std::isfinite(value) && std::fabs(value) < 1e15 && std::round(value) == value)
        return QString::number(qint64(value));
    return renderDouble(value);
}

bool JSONValue::boolValue() const
{
    const bool *b = std::get_if<0>(&m_data);
    return b && *b;
}

const QString &JSONValue::numberValue() const
{
    // A static fallback lets the function return a reference even when the kind does not match.
    // The other reference readers below do the same.
    static const QString empty;
    const QString *text = std::get_if<1>(&m_data);
    return text ? *text : empty;
}

const QString &JSONValue::stringValue() const
{
    static const QString empty;
    const QString *text = std::get_if<2>(&m_data);
    return text ? *text : empty;
}

const JSONValue::Array &JSONValue::arrayValue() const
{
    static const Array empty;
    const Array *array = std::get_if<3>(&m_data);
    return array ? *array : empty;
}

const JSONObject &JSONValue::objectValue() const
{
    static const JSONObject empty;
    const JSONObject *object = std::get_if<4>(&m_data);
    return object ? *object : empty;
}

const JSONValue *JSONValue::member(QStringView name) const
{
    const JSONObject *object = std::get_if<4>(&m_data);
    return object ? object->find(name) : nullptr;
}

const JSONValue &JSONValue::operator[](QStringView name) const
{
    const JSONValue *found = member(name);
    // Falling back to the shared null lets lookups be chained: if the first name is missing, the
    // next lookup runs on null and gives null again.
    return found ? *found : sharedNull();
}

const JSONValue &JSONValue::operator[](qsizetype index) const
{
    const Array *array = std::get_if<3>(&m_data);
    if (!array || index < 0 || index >= array->size())
        return sharedNull();
    return array->at(index);
}

qsizetype JSONValue::size() const
{
    if (const Array *array = std::get_if<3>(&m_data))
        return array->size();
    if (const JSONObject *object = std::get_if<4>(&m_data))
        return object->size();
    return 0;
}

QString JSONValue::text() const
{
    switch (kind()) {
    case Kind::boolean:
        // Scalars are answered directly; a string comes back without the quotes and escapes that
        // serialized would add.
        return boolValue() ? u"true"_s : u"false"_s;
    case Kind::number:
        return numberValue();
    case Kind::string:
        return stringValue();
    case Kind::null:
        return u"null"_s;
    case Kind::array:
    case Kind::object:
        break;
    }
    return serialized(JSONFormat::compact);
}

QString JSONValue::pretty() const
{
    return serialized(JSONFormat::pretty);
}

std::optional<double> JSONValue::doubleValue() const
{
    if (!isNumber() && !isString())
        return std::nullopt;
    const QString trimmed = Text::trimmedWhitespaces(isNumber() ? numberValue() : stringValue());
    if (trimmed.isEmpty())
        return std::nullopt;
    // strtod skips leading white space by itself, so a line break left after trimming would be
    // accepted. Refusing these characters first makes "\n5" give none.
    switch (trimmed.front().unicode()) {
    case u' ': case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case 0:
        return std::nullopt;
    default:
        break;
    }
    // The C library's reading (hexadecimal, "inf", "nan", a leading "+") is
    // the rule here; the C locale is named explicitly so the user's locale,
    // which may use a decimal comma, never takes part.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const QByteArray bytes = trimmed.toUtf8();
    if (bytes.contains('\0'))
        return std::nullopt;
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // The whole text has to be consumed: "12px" stops after "12" and gives none.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

QString JSONValue::typeName() const
{
    switch (kind()) {
    case Kind::boolean: return u"boolean"_s;
    case Kind::number: return u"number"_s;
    case Kind::string: return u"string"_s;
    case Kind::array: return u"array"_s;
    case Kind::object: return u"object"_s;
    case Kind::null: return u"null"_s;
    }
    return u"null"_s;
}

namespace {

// Numbers as a typed decoder reads them: a 64-bit integer keeps its digits,
// anything else goes through a double.
JSONValue decodedCopy(const JSONValue &value)
{
    switch (value.kind()) {
    case JSONValue::Kind::number: {
        // The integer reading is tried first because a double would lose digits: 9007199254740993
        // would come back as 9007199254740992.
        if (auto integer = Text::parseInteger(value.numberValue()))
            return JSONValue::fromInteger(*integer);
        // Number text that doubleValue cannot read becomes 0 here.
        return JSONValue::fromNumberText(JSONValue::numberText(value.doubleValue().value_or(0)));
    }
    case JSONValue::Kind::array: {
        JSONValue::Array elements;
        elements.reserve(value.size());
        for (const auto &element : value.arrayValue())
            elements.append(decodedCopy(element));
        return JSONValue::fromArray(std::move(elements));
    }
    case JSONValue::Kind::object: {
        QList<JSONMember> members;
        members.reserve(value.size());
        for (const auto &member : value.objectValue())
            members.append(JSONMember{member.name, decodedCopy(member.value)});
        // Already in order and unique: copied as they are.
        return JSONValue::fromObject(JSONObject::fromMembers(std::move(members)));
    }
    default:
        return value;
    }
}

} // namespace

JSONValue JSONValue::decode(const JsonReader &reader)
{
    // A missing value must be refused before reader.value() is used, because that returns a shared
    // null for it and absence would pass as an explicit null. fail does not return.
    if (!reader.isPresent())
        reader.fail(JSONDecodingError::Kind::valueNotFound, u"Expected a value but found nothing."_s);
    return decodedCopy(reader.value());
}

bool JSONValue::operator==(const JSONValue &other) const
{
    // The kind is compared first, then the payload, so the number 1 and the string "1" differ.
    // Numbers compare as text: "1.0" and "1" are unequal.
    return m_data == other.m_data;
}
