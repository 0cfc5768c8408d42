#pragma once
// JSONValue: the untyped JSON tree of answers whose shape is not known in
// advance (HTTP monitor bodies, JSON samples, free-form analytics cells).
//
// Numbers are held as decimal text made from the parsed number, never as a
// double: an integer written as digits keeps exactly those digits (however
// long), any other number is the shortest text that reads back as the same
// double. Objects keep their members sorted by Unicode scalar order of the
// names, so lookups are binary searches and serialisation is deterministic.
//
// JsonReader decodes typed wire records from a tree: each record offers
//     static T decode(const JsonReader &reader);
// and a failure throws JSONDecodingError with the coding path that led there.

#include "Support/Errors.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>
#include <optional>
#include <variant>

class QVariant;
class JSONValue;
class JsonReader;
struct JSONMember;

// The readable text of a JSON decoding error's location.
namespace JSONBody {

struct CodingKey {
    QString stringValue;
    std::optional<qint64> intValue; // list positions
    bool operator==(const CodingKey &) const = default;
};

// "shape" for an empty path, else keys joined by "." with positions as "[n]":
// "items.[0].name".
QString path(const QList<CodingKey> &codingPath);

} // namespace JSONBody

// The members of a JSON object, always sorted by name in Unicode scalar
// order with unique names.
class JSONObject {
public:
    using const_iterator = QList<JSONMember>::const_iterator;

    JSONObject() = default;
    // Later members win over earlier ones of the same name.
    JSONObject(std::initializer_list<JSONMember> members);
    static JSONObject fromMembers(QList<JSONMember> members);

    qsizetype size() const { return m_members.size(); }
    bool isEmpty() const { return m_members.isEmpty(); }
    const_iterator begin() const;
    const_iterator end() const;
    const QList<JSONMember> &members() const { return m_members; }
    QStringList names() const;

    // The member's value, or nullptr when there is none of that name.
    const JSONValue *find(QStringView name) const;
    bool contains(QStringView name) const { return find(name) != nullptr; }

    // Adds the member, replacing the value of one with the same name.
    void insert(QString name, JSONValue value);
    bool remove(QStringView name);

    bool operator==(const JSONObject &other) const;

private:
    friend class JSONParser;
    qsizetype indexOf(QStringView name) const;
    QList<JSONMember> m_members;
};

enum class JSONFormat {
    compact, // no white space: {"a":"x","b":[1,2]}
    pretty,  // two-space indents, " : " between a name and its value
};

class JSONValue {
public:
    // The cases, in their declared order ("bool" is a C++ keyword).
    enum class Kind : quint8 { boolean, number, string, array, object, null };
    using Array = QList<JSONValue>;

    JSONValue() noexcept : m_data(std::in_place_index<5>) {}

    static JSONValue fromBool(bool value);
    // `text` must already be a JSON number's text.
    static JSONValue fromNumberText(QString text);
    static JSONValue fromInteger(qint64 value);
    // A finite double as numberText gives it; infinities and not-a-number
    // have no JSON form and give null.
    static JSONValue fromDouble(double value);
    static JSONValue fromString(QString text);
    static JSONValue fromArray(Array elements);
    static JSONValue fromObject(JSONObject members);

    // Parses JSON bytes (UTF-8 only; a bare top-level scalar is accepted;
    // nesting deeper than 512 arrays or objects is refused). Throws
    // WebError::invalid("The answer is not JSON") on any failure.
    static JSONValue fromData(QByteArrayView bytes);
    // The same, answering none instead of throwing.
    static std::optional<JSONValue> parse(QByteArrayView bytes);
    // The same, but every number keeps its text exactly as written ("1.0",
    // "1E2"), for readers that tell integers from floating-point numbers by
    // how they were written.
    static std::optional<JSONValue> parseKeepingNumberText(QByteArrayView bytes);

    // Converts a variant tree (booleans, numbers, texts, lists, maps with text
    // keys, null); anything else, and non-finite numbers, become null.
    static JSONValue fromVariant(const QVariant &value);
    // The same conversion, but none when any part has no JSON form.
    static std::optional<JSONValue> fromVariantChecked(const QVariant &value);

    // The text stored for a double: whole numbers below 1e15 in magnitude as
    // their digits ("3", "0" for -0.0), everything else in the shortest
    // rendering that reads back as the same double ("0.1", "1e+15", "inf").
    static QString numberText(double value);

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isNumber() const { return kind() == Kind::number; }
    bool isString() const { return kind() == Kind::string; }
    bool isArray() const { return kind() == Kind::array; }
    bool isObject() const { return kind() == Kind::object; }
    bool isNull() const { return kind() == Kind::null; }

    // Payload readers: the payload of the matching case, else an empty
    // value (false, empty text, empty array or object).
    bool boolValue() const;
    const QString &numberValue() const;
    const QString &stringValue() const;
    const Array &arrayValue() const;
    const JSONObject &objectValue() const;

    // Lookups that never fail: a missing member or element, or a value of the
    // wrong kind, gives nullptr / a shared null value.
    const JSONValue *member(QStringView name) const;
    const JSONValue &operator[](QStringView name) const;
    const JSONValue &operator[](qsizetype index) const;
    // Elements of an array or members of an object; 0 for anything else.
    qsizetype size() const;

    // Display text: a string as it is, a number's text, "true"/"false",
    // "null", and the compact serialisation of an array or object.
    QString text() const;
    QString pretty() const;
    QString serialized(JSONFormat format) const;
    // The serialisation as UTF-8 bytes (for files and request bodies).
    QByteArray data(JSONFormat format = JSONFormat::compact) const;

    // The value of a number or string read as a C-locale double, after
    // trimming space separators and tabs; none for anything else.
    std::optional<double> doubleValue() const;
    // "boolean", "number", "string", "array", "object" or "null".
    QString typeName() const;

    // Decodes a member of a typed record. Numbers are made again from the
    // decoded number: integers within 64 bits as their digits, everything
    // else through numberText.
    static JSONValue decode(const JsonReader &reader);

    bool operator==(const JSONValue &other) const;

private:
    friend class JSONParser;
    // The alternatives follow Kind's order: index() is the kind.
    std::variant<bool, QString, QString, Array, JSONObject, std::monostate> m_data;
};

struct JSONMember {
    QString name;
    JSONValue value;
    bool operator==(const JSONMember &) const = default;
};

// Why a typed record could not be decoded, and where.
class JSONDecodingError : public QuenlarkError {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    JSONDecodingError(Kind kind, QList<JSONBody::CodingKey> codingPath, QString detail,
                      std::optional<QString> missingKey = std::nullopt);
    JSONDecodingError(const JSONDecodingError &other);
    JSONDecodingError &operator=(const JSONDecodingError &other);
    ~JSONDecodingError() override;

    Kind kind() const { return m_kind; }
    // The keys from the root to the failing value (for keyNotFound, to the
    // object that lacks the key).
    QList<JSONBody::CodingKey> codingPath() const;
    // What was wrong, without the location: "Expected a string but found null."
    QString detail() const { return m_detail; }
    // For keyNotFound, the key the object lacks (as the record names it).
    const std::optional<QString> &missingKey() const { return m_missingKey; }
    // The detail followed by the location: "... (at data.[3].id)".
    QString message() const override;

private:
    Kind m_kind;
    QStringList m_names;
    QList<qint64> m_indexes; // -1 for a member name
    QString m_detail;
    std::optional<QString> m_missingKey;
};

// How the member names of an answer map to the names a record asks for.
enum class JSONKeyDecoding {
    useDefaultKeys,       // exactly the same name
    // The answer's snake_case names read as lower camel case: each inner "_"
    // is dropped and the letter after it upper-cased ("avatar_url" fills
    // "avatarUrl"); leading and trailing underscores stay.
    convertFromSnakeCase,
};

// A position in a tree being decoded. Readers are cheap values that point at
// their parent: use a child reader only while the reader it came from lives
// (the usual chained calls inside a decode function do).
class JsonReader {
public:
    explicit JsonReader(const JSONValue &root, JSONKeyDecoding keys = JSONKeyDecoding::useDefaultKeys) noexcept
        : m_value(&root), m_keys(keys) {}

    // The member or element (which may be missing: see isPresent).
    JsonReader member(QStringView name) const noexcept;
    JsonReader element(qsizetype index) const noexcept;

    bool isPresent() const { return m_value != nullptr; }
    // Missing or JSON null.
    bool isNull() const { return m_value == nullptr || m_value->isNull(); }
    // The value here; a shared null value when missing.
    const JSONValue &value() const;
    // Elements of an array, members of an object, else 0.
    qsizetype size() const { return m_value ? m_value->size() : 0; }
    // Member names of an object here (empty for anything else).
    QStringList memberNames() const;

    // Typed reads: fail unless the value is present and of the kind.
    QString string() const;
    bool boolean() const;
    // A number that is a whole number within 64 bits.
    qint64 integer() const;
    double number() const;
    // None when missing or null; a value of another kind fails.
    std::optional<QString> optionalString() const;
    std::optional<bool> optionalBoolean() const;
    std::optional<qint64> optionalInteger() const;
    std::optional<double> optionalNumber() const;

    // Missing fails here; null is left to T (a record fails on it, a
    // JSONValue reads it as null).
    template <typename T>
    T decode() const
    {
        requireExists();
        return T::decode(*this);
    }
    template <typename T>
    std::optional<T> decodeIfPresent() const
    {
        if (isNull())
            return std::nullopt;
        return T::decode(*this);
    }
    // An array of records; fails when the value is not an array.
    template <typename T>
    QList<T> decodeList() const
    {
        requireKind(JSONValue::Kind::array, u"an array");
        QList<T> out;
        const qsizetype n = m_value->size();
        out.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            out.append(element(i).template decode<T>());
        return out;
    }
    template <typename T>
    std::optional<QList<T>> decodeListIfPresent() const
    {
        if (isNull())
            return std::nullopt;
        return decodeList<T>();
    }

    // Fails unless present (null counts as present).
    void requireExists() const;
    // Fails unless present and not null.
    void requirePresent() const;
    // Fails unless the value is of `kind`; `expected` names it ("an array").
    void requireKind(JSONValue::Kind kind, QStringView expected) const;

    [[noreturn]] void fail(JSONDecodingError::Kind kind, const QString &detail) const;
    [[noreturn]] void typeMismatch(QStringView expected) const;

    QList<JSONBody::CodingKey> codingPath() const;

private:
    JsonReader(const JSONValue *value, const JsonReader *parent, QStringView name, qsizetype index) noexcept
        : m_value(value), m_parent(parent), m_name(name), m_index(index), m_keys(parent->m_keys) {}

    const JSONValue *m_value = nullptr;
    const JsonReader *m_parent = nullptr;
    QStringView m_name;
    qsizetype m_index = -1; // -1: reached through a member name (or the root)
    JSONKeyDecoding m_keys = JSONKeyDecoding::useDefaultKeys;
};

// A field that some services send as a string and others as a number
// (identifiers, epoch times), read as text either way.
struct LooseText {
    QString value;
    bool operator==(const LooseText &) const = default;
    // Text as it is, a 64-bit integer as its digits, another number in the
    // shortest rendering; anything else fails with "Neither text nor a number".
    static LooseText decode(const JsonReader &reader);
};
