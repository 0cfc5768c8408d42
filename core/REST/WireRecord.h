#pragma once
// Declared wire records: a record lists its fields once, by the service's own
// keys, and gets its decoder and its coding-path messages from that list.
//
//     struct Release : Wire::Record<Release> {
//         qint64 id = 0;
//         std::optional<QString> tagName;
//         std::optional<GitHubLogin> author;
//         QList<Asset> assets;
//         static constexpr auto wire()
//         {
//             return Wire::fields(Wire::field(u"id", &Release::id),
//                                 Wire::field(u"tag_name", &Release::tagName),
//                                 Wire::field(u"author", &Release::author),
//                                 Wire::field({u"links", u"html"}, &Release::page),
//                                 Wire::orDefault(u"assets", &Release::assets));
//         }
//     };
//
// What a field's member type says:
// - std::optional<X>: missing or null leaves it empty; any other value must be an X.
// - anything else: required. Missing fails as "no <path>", null or a value of
//   another kind as "an unexpected <path>" (JSONBody's words).
// - orDefault: missing or null keeps the member's default; a value must fit.
// A key path ({u"a", u"b"}) reads through nested objects; a missing or null
// step counts as the field missing. Members may be QString, bool, qint64,
// int, double, JSONValue, LooseText, another declared record, a record with a
// hand-written decode, and QList or std::optional of any of these.
//
// The keys are matched exactly as the service writes them, whatever the
// client's key decoding: the names in messages are the service's own
// ("total_count", never "totalCount"). Records decoded by hand and declared
// records nest in each other either way, with one coding path.

#include "Support/JSONValue.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <array>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace Wire {

enum class Presence { required, optional, orDefault };

template <typename Record, typename Member>
struct Field {
    std::array<std::u16string_view, 4> keys{};
    int depth = 0;
    Member Record::*member = nullptr;
    Presence presence = Presence::required;
};

template <typename T>
inline constexpr bool isOptional = false;
template <typename T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::initializer_list<std::u16string_view> path, Member Record::*member,
                                      Presence presence)
{
    Field<Record, Member> made;
    for (const std::u16string_view key : path) {
        // More than four steps do not build: the index leaves the array.
        made.keys.at(std::size_t(made.depth)) = key;
        ++made.depth;
    }
    made.member = member;
    made.presence = presence;
    return made;
}

// A field read by key (or key path); optional exactly when its member is a std::optional.
template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::u16string_view key, Member Record::*member)
{
    return field({key}, member, isOptional<Member> ? Presence::optional : Presence::required);
}
template <typename Record, typename Member>
constexpr Field<Record, Member> field(std::initializer_list<std::u16string_view> path, Member Record::*member)
{
    return field(path, member, isOptional<Member> ? Presence::optional : Presence::required);
}
// A field that keeps its member's default when missing or null.
template <typename Record, typename Member>
constexpr Field<Record, Member> orDefault(std::u16string_view key, Member Record::*member)
{
    return field({key}, member, Presence::orDefault);
}
template <typename Record, typename Member>
constexpr Field<Record, Member> orDefault(std::initializer_list<std::u16string_view> path, Member Record::*member)
{
    return field(path, member, Presence::orDefault);
}

template <typename... F>
constexpr std::tuple<F...> fields(F... each)
{
    return std::tuple<F...>(each...);
}

// ---------------------------------------------------------------- decoding

namespace Detail {

// One step of the path being read, on the stack of the reading functions.
struct Step {
    const Step *parent = nullptr;
    std::u16string_view key; // empty for a position
    qsizetype index = -1;
};

struct Context {
    QList<JSONBody::CodingKey> prefix; // the path of the reader the record was decoded from
};

QList<JSONBody::CodingKey> path(const Context &context, const Step *at);
[[noreturn]] void missing(const Context &context, const Step *object, std::u16string_view key);
// A null reads as value-not-found, any other kind as a type mismatch.
[[noreturn]] void unexpected(const Context &context, const Step *at, const JSONValue &value,
                             QStringView expected);
// A hand-written decoder's error, moved under the path it was reached by.
[[noreturn]] void rethrow(const Context &context, const Step *at, const JSONDecodingError &error);

qint64 integer(const JSONValue &value, const Context &context, const Step *at);
double number(const JSONValue &value, const Context &context, const Step *at);
LooseText looseText(const JSONValue &value, const Context &context, const Step *at);

template <typename T>
concept Declared = requires { T::wire(); };
template <typename T>
concept HandWritten = requires(const JsonReader &reader) {
    { T::decode(reader) } -> std::convertible_to<T>;
};

template <typename T>
struct Reader;

template <typename T>
T read(const JSONValue &value, const Context &context, const Step *at)
{
    return Reader<T>::read(value, context, at);
}

// A field may belong to a base of the record (members shared by several records).
template <typename Record, typename Owner, typename Member>
    requires std::derived_from<Record, Owner>
void readField(Record &record, const Field<Owner, Member> &field, const JSONValue &object, const Context &context,
               const Step *at)
{
    std::array<Step, 4> steps;
    const JSONValue *container = &object;
    const Step *parent = at;
    for (int i = 0; i < field.depth; ++i) {
        const std::u16string_view key = field.keys[std::size_t(i)];
        steps[std::size_t(i)] = Step{parent, key, -1};
        const Step *here = &steps[std::size_t(i)];
        const JSONValue *value = container->member(QStringView(key.data(), qsizetype(key.size())));
        if (!value || value->isNull()) {
            if (field.presence != Presence::required)
                return;
            if (!value)
                missing(context, parent, key);
            unexpected(context, here, *value, u"a value");
        }
        if (i + 1 == field.depth) {
            if constexpr (isOptional<Member>)
                record.*field.member = read<typename Member::value_type>(*value, context, here);
            else
                record.*field.member = read<Member>(*value, context, here);
            return;
        }
        if (!value->isObject())
            unexpected(context, here, *value, u"an object");
        container = value;
        parent = here;
    }
}

template <typename T>
struct Reader {
    static T read(const JSONValue &value, const Context &context, const Step *at)
    {
        if constexpr (Declared<T>) {
            if (!value.isObject())
                unexpected(context, at, value, u"an object");
            T record{};
            std::apply([&](const auto &...field) { (readField(record, field, value, context, at), ...); },
                       T::wire());
            return record;
        } else {
            static_assert(HandWritten<T>, "A wire member needs a declared record, a decode function or a JSON type.");
            try {
                return T::decode(JsonReader(value));
            } catch (const JSONDecodingError &error) {
                rethrow(context, at, error);
            }
        }
    }
};

template <>
struct Reader<QString> {
    static QString read(const JSONValue &value, const Context &context, const Step *at)
    {
        if (!value.isString())
            unexpected(context, at, value, u"a string");
        return value.stringValue();
    }
};
template <>
struct Reader<bool> {
    static bool read(const JSONValue &value, const Context &context, const Step *at)
    {
        if (!value.isBool())
            unexpected(context, at, value, u"a boolean");
        return value.boolValue();
    }
};
template <>
struct Reader<qint64> {
    static qint64 read(const JSONValue &value, const Context &context, const Step *at)
    {
        return integer(value, context, at);
    }
};
template <>
struct Reader<int> {
    static int read(const JSONValue &value, const Context &context, const Step *at);
};
template <>
struct Reader<double> {
    static double read(const JSONValue &value, const Context &context, const Step *at)
    {
        return number(value, context, at);
    }
};
template <>
struct Reader<JSONValue> {
    static JSONValue read(const JSONValue &value, const Context &, const Step *) { return value; }
};
template <>
struct Reader<LooseText> {
    static LooseText read(const JSONValue &value, const Context &context, const Step *at)
    {
        return looseText(value, context, at);
    }
};
template <typename T>
struct Reader<std::optional<T>> {
    static std::optional<T> read(const JSONValue &value, const Context &context, const Step *at)
    {
        if (value.isNull())
            return std::nullopt;
        return Reader<T>::read(value, context, at);
    }
};
template <typename T>
struct Reader<QList<T>> {
    static QList<T> read(const JSONValue &value, const Context &context, const Step *at)
    {
        if (!value.isArray())
            unexpected(context, at, value, u"an array");
        const JSONValue::Array &elements = value.arrayValue();
        QList<T> out;
        out.reserve(elements.size());
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const Step step{at, {}, i};
            out.append(Reader<T>::read(elements[i], context, &step));
        }
        return out;
    }
};

} // namespace Detail

// A value read from where the reader stands: a declared record, or any type
// the members may have. Missing fails as the reader's own decode does.
template <typename T>
T decode(const JsonReader &reader)
{
    reader.requireExists();
    return Detail::read<T>(reader.value(), Detail::Context{reader.codingPath()}, nullptr);
}

// The base of a declared record: gives it the decode that JsonReader,
// JSONBody and the REST client call.
template <typename T>
struct Record {
    static T decode(const JsonReader &reader) { return Wire::decode<T>(reader); }
};

} // namespace Wire
