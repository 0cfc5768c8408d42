#pragma once
// Declared query forms: a form lists its fields once, and gets from that list
// its query text, its reading (inside the one frame that turns a refusal into
// an absent form) and the fields the monitor editor binds.
//
//     struct StatusPageComponentsForm {
//         QString page;
//         QStringList components;
//         bool maintenance = true;
//         static auto form()
//         {
//             using F = StatusPageComponentsForm;
//             return DeclaredForms::fields(DeclaredForms::word(u"page", &F::page),
//                                          DeclaredForms::words(u"components", u"component", &F::components),
//                                          DeclaredForms::flagWhenOff(u"maintenance", u"-maintenance",
//                                                                     &F::maintenance));
//         }
//         // Optional: the form's own reading, with the check's parser. It throws
//         // (any QuenlarkError) or answers nothing when the form cannot show the text.
//         static StatusPageComponentsForm read(const QString &query);
//         QUENLARK_DECLARED_FORM(StatusPageComponentsForm);
//     };
//
// A field has the name the editor's view binds and, when it is written, the
// query's key. Its words are written in the order of the declaration:
// - word: "key:value" with the value's white space taken out, nothing when blank;
// - wordUnlessDefault: the same, nothing while the value is the form's default;
// - raw / rawUnlessDefault: "key:value" as the value is (one picked from a list);
// - words: one "key:value" per value that is not blank;
// - list: one "key:a,b" of the values without white space or commas, nothing when none is left;
// - set: "key:a,b" in the order of the allowed words, nothing when none is chosen;
// - setUnlessDefault: the same, nothing while the set is the form's default;
// - number / numberUnlessDefault: "key:3d", a whole number with its unit;
// - fixed: a word always written (no field of the editor's);
// - flagWhenOn / flagWhenOff: the bare word while the flag is on / off;
// - below: the text as it is, on a line of its own below the words (a JSON filter);
// - written: the words of the field's own function;
// - shown: nothing (the editor shows it, another field or the reading words it).
// The words are joined by single spaces, or by the form's `static constexpr
// char16_t separator` (a line break between addresses); a form with a static
// whenBlank() writes its text where no field writes a word ("name:*").
// Without its own read, a form's fields are copied from the check's filters
// (a static filters(query) answering KeyValueFilters), or else read by
// KeyValueFilters over the keys and flags it writes (words fields repeat,
// sets hold allowed words only).
//
// The editor's fields: each member as itself (a set as the list of its members
// in the allowed order, an optional number as null while unset); a field the
// editor leaves out keeps the form's default.

#include "Connectors/QueryForms.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace DeclaredForms {

enum class Writes {
    word, wordUnlessDefault, raw, rawUnlessDefault, words, list, set, setUnlessDefault, number, numberUnlessDefault,
    flagWhenOn, flagWhenOff, below, fixed, written, formWords, shown
};

template <typename Form, typename Member>
struct Field {
    std::u16string_view name; // the editor's field
    std::u16string_view key;  // the query's key, or the flag's word
    Member Form::*member = nullptr;
    Writes writes = Writes::word;
    const QStringList &(*allowed)() = nullptr;   // a set's words, in their order
    QStringList (*own)(const Member &) = nullptr; // a written field's words
    std::u16string_view unit;                     // a number's unit, "d" in "within:3d"
    QStringList (*formWords)(const Form &) = nullptr; // the words of several fields together
    // How the editor shows the value and reads it back, when not as itself.
    QVariant (*toEditor)(const Member &) = nullptr;
    Member (*fromEditor)(const QVariant &) = nullptr;
};

// The member types each write style takes.
template <Writes writes, typename Member>
constexpr bool writable()
{
    switch (writes) {
    case Writes::word:
    case Writes::wordUnlessDefault:
    case Writes::raw:
    case Writes::rawUnlessDefault:
    case Writes::below: return std::is_same_v<Member, QString>;
    case Writes::words:
    case Writes::list: return std::is_same_v<Member, QStringList>;
    case Writes::set:
    case Writes::setUnlessDefault: return std::is_same_v<Member, QSet<QString>>;
    case Writes::number:
    case Writes::numberUnlessDefault: return std::is_same_v<Member, int>;
    case Writes::flagWhenOn:
    case Writes::flagWhenOff: return std::is_same_v<Member, bool>;
    default: return false;
    }
}

// The maker of the fields of one write style: (name, key, member), with a
// set's allowed words or a number's unit after the member; (name, member)
// when the key is the editor's name.
template <Writes writes>
struct Maker {
    template <typename Form, typename Member, typename... Detail>
    constexpr Field<Form, Member> operator()(std::u16string_view name, std::u16string_view key, Member Form::*member,
                                             Detail... detail) const
    {
        static_assert(writable<writes, Member>(), "this write style does not take this member type");
        Field<Form, Member> made{name, key, member, writes};
        if constexpr (std::is_same_v<Member, int>)
            ((made.unit = std::u16string_view(detail)), ...);
        else
            ((made.allowed = detail), ...);
        return made;
    }
    template <typename Form, typename Member>
    constexpr Field<Form, Member> operator()(std::u16string_view name, Member Form::*member) const
    {
        return (*this)(name, name, member);
    }
};

// "key:value" with the value's white space taken out, nothing when blank.
inline constexpr Maker<Writes::word> word;
inline constexpr Maker<Writes::wordUnlessDefault> wordUnlessDefault;
// "key:value" exactly as the value is (a value picked from a list).
inline constexpr Maker<Writes::raw> raw;
inline constexpr Maker<Writes::rawUnlessDefault> rawUnlessDefault;
// One "key:a,b" word of the values, each without white space or commas;
// one "key:value" per value.
inline constexpr Maker<Writes::list> list;
inline constexpr Maker<Writes::words> words;
// "key:a,b": (name, key, member, the allowed words in their order).
inline constexpr Maker<Writes::set> set;
inline constexpr Maker<Writes::setUnlessDefault> setUnlessDefault;
// A whole number written with its unit: (name, key, member, u"d") writes "within:3d".
inline constexpr Maker<Writes::number> number;
inline constexpr Maker<Writes::numberUnlessDefault> numberUnlessDefault;
// The bare word (the key) while the flag is on / off.
inline constexpr Maker<Writes::flagWhenOn> flagWhenOn;
inline constexpr Maker<Writes::flagWhenOff> flagWhenOff;
// A text on its own line below the words, as it is (a JSON filter, a
// formula); the key names nothing.
inline constexpr Maker<Writes::below> below;

// A word the form always writes, such as "assignee:me"; no field of the editor's.
template <typename Form>
constexpr Field<Form, bool> fixed(std::u16string_view word)
{
    return {{}, word, nullptr, Writes::fixed};
}
template <typename Form, typename Member>
constexpr Field<Form, Member> written(std::u16string_view name, Member Form::*member,
                                      QStringList (*own)(const Member &))
{
    return {name, {}, member, Writes::written, nullptr, own};
}
template <typename Form, typename Member>
constexpr Field<Form, Member> written(std::u16string_view name, Member Form::*member,
                                      const QStringList &(*allowed)(), QStringList (*own)(const Member &))
{
    return {name, {}, member, Writes::written, allowed, own};
}
// Words written from several fields together (a rule and its limit); no field of the editor's.
template <typename Form>
constexpr Field<Form, bool> also(QStringList (*words)(const Form &))
{
    Field<Form, bool> made{{}, {}, nullptr, Writes::formWords};
    made.formWords = words;
    return made;
}
// A field the editor shows other than as itself: `to` gives the editor's value, `from` reads it back.
template <typename Form, typename Member>
constexpr Field<Form, Member> edited(Field<Form, Member> field, QVariant (*to)(const Member &),
                                     Member (*from)(const QVariant &))
{
    field.toEditor = to;
    field.fromEditor = from;
    return field;
}
template <typename Form, typename Member>
constexpr Field<Form, Member> shown(std::u16string_view name, Member Form::*member)
{
    return {name, {}, member, Writes::shown};
}
// A set the editor shows in its allowed order and the form writes itself.
template <typename Form>
constexpr Field<Form, QSet<QString>> shownSet(std::u16string_view name, QSet<QString> Form::*member,
                                              const QStringList &(*allowed)())
{
    return {name, {}, member, Writes::shown, allowed};
}

// "key:value", or "key:otherwise" while the value is empty (a blank value writes nothing).
inline QStringList wordOr(std::u16string_view key, const QString &value, std::u16string_view otherwise)
{
    const QString name = QStringView(key.data(), qsizetype(key.size())).toString();
    const QString shown = value.isEmpty() ? QStringView(otherwise.data(), qsizetype(otherwise.size())).toString() : value;
    if (const std::optional<QString> word = KeyValueQueryForms::word(name, shown))
        return {*word};
    return {};
}
template <typename... F>
constexpr std::tuple<F...> fields(F... each)
{
    return std::tuple<F...>(each...);
}

template <typename F>
concept Declared = requires { F::form(); };

namespace Detail {

inline QString text(std::u16string_view view)
{
    return QStringView(view.data(), qsizetype(view.size())).toString();
}

template <typename Member>
QVariant shownValue(const Member &value, const QStringList &(*allowed)())
{
    if constexpr (std::is_same_v<Member, std::optional<qint64>>) {
        return value ? QVariant(*value) : QVariant();
    } else if constexpr (std::is_same_v<Member, QSet<QString>>) {
        QStringList ordered;
        for (const QString &each : allowed())
            if (value.contains(each))
                ordered.append(each);
        return ordered;
    } else {
        return QVariant::fromValue(value);
    }
}

template <typename Member>
Member fieldValue(const QVariant &value)
{
    if constexpr (std::is_same_v<Member, std::optional<qint64>>) {
        // Unset (null) is no number.
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        bool ok = false;
        const qint64 number = value.toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    } else if constexpr (std::is_same_v<Member, QSet<QString>>) {
        const QStringList values = value.toStringList();
        return QSet<QString>(values.cbegin(), values.cend());
    } else if constexpr (std::is_same_v<Member, QStringList>) {
        return value.toStringList();
    } else if constexpr (std::is_same_v<Member, QString>) {
        return value.toString();
    } else if constexpr (std::is_same_v<Member, bool>) {
        return value.toBool();
    } else if constexpr (std::is_same_v<Member, int>) {
        return value.toInt();
    } else if constexpr (std::is_same_v<Member, qint64>) {
        return value.toLongLong();
    } else {
        return value.template value<Member>();
    }
}

template <typename Form, typename Member>
void writeField(KeyValueQueryForms::Words &out, const Form &form, const Field<Form, Member> &field)
{
    const QString key = text(field.key);
    if (field.writes == Writes::fixed) {
        out.add(std::optional<QString>(key));
        return;
    }
    if (field.writes == Writes::formWords) {
        out.add(field.formWords(form));
        return;
    }
    const Member &value = form.*field.member;
    if constexpr (std::is_same_v<Member, int>) {
        if (field.writes == Writes::number
            || (field.writes == Writes::numberUnlessDefault && value != Form().*field.member))
            out.add(KeyValueQueryForms::word(key, QString::number(value) + text(field.unit)));
    }
    if constexpr (std::is_same_v<Member, QString>) {
        if (field.writes == Writes::word
            || (field.writes == Writes::wordUnlessDefault && value != Form().*field.member))
            out.add(KeyValueQueryForms::word(key, value));
        if (field.writes == Writes::raw
            || (field.writes == Writes::rawUnlessDefault && value != Form().*field.member))
            out.add(std::optional<QString>(key + u':' + value));
    }
    if constexpr (std::is_same_v<Member, QStringList>) {
        if (field.writes == Writes::words)
            out.add(KeyValueQueryForms::words(key, value));
        if (field.writes == Writes::list)
            out.add(KeyValueQueryForms::listWord(key, value));
    }
    if constexpr (std::is_same_v<Member, QSet<QString>>) {
        if (field.writes == Writes::set
            || (field.writes == Writes::setUnlessDefault && value != Form().*field.member))
            out.add(KeyValueQueryForms::setWord(key, value, field.allowed()));
    }
    if constexpr (std::is_same_v<Member, bool>) {
        if ((field.writes == Writes::flagWhenOn && value) || (field.writes == Writes::flagWhenOff && !value))
            out.add(std::optional<QString>(key));
    }
    if (field.writes == Writes::written)
        out.add(field.own(value));
}

template <typename Form>
Form fill(const KeyValueFilters &filters);

// The declared reading: the keys and flags the form writes, read by KeyValueFilters.
template <typename Form>
Form readDeclared(const QString &query)
{
    QStringList keys;
    QSet<QString> repeatable;
    QStringList flags;
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    const QString key = text(field.key);
                    switch (field.writes) {
                    case Writes::word:
                    case Writes::wordUnlessDefault:
                    case Writes::raw:
                    case Writes::rawUnlessDefault:
                    case Writes::list:
                    case Writes::set:
                    case Writes::setUnlessDefault: keys.append(key); break;
                    case Writes::words:
                        keys.append(key);
                        repeatable.insert(key);
                        break;
                    case Writes::flagWhenOn:
                    case Writes::flagWhenOff: flags.append(key); break;
                    case Writes::number:
                    case Writes::numberUnlessDefault:
                    case Writes::below:
                    case Writes::fixed:
                    case Writes::formWords:
                    case Writes::written:
                    case Writes::shown: break;
                    }
                }(),
                ...);
        },
        Form::form());
    return fill<Form>(
        KeyValueFilters(query, keys, repeatable, flags, std::nullopt, &KeyValueQueryForms::throwFormInvalid));
}

// The declared fields of a form from a query's filters.
template <typename Form>
Form fill(const KeyValueFilters &filters)
{
    Form form;
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    using Member = std::remove_cvref_t<decltype(form.*field.member)>;
                    const QString key = text(field.key);
                    if constexpr (std::is_same_v<Member, QString>) {
                        if (const auto value = filters.first(key))
                            form.*field.member = *value;
                    } else if constexpr (std::is_same_v<Member, QStringList>) {
                        if (field.writes == Writes::words)
                            form.*field.member = filters.values.value(key);
                    } else if constexpr (std::is_same_v<Member, QSet<QString>>) {
                        if (field.writes == Writes::set || field.writes == Writes::setUnlessDefault)
                            form.*field.member =
                                KeyValueQueryForms::setValue(filters, key, field.allowed(), form.*field.member);
                    } else if constexpr (std::is_same_v<Member, bool>) {
                        if (field.writes == Writes::flagWhenOn)
                            form.*field.member = filters.flags.contains(key);
                        else if (field.writes == Writes::flagWhenOff)
                            form.*field.member = !filters.flags.contains(key);
                    }
                }(),
                ...);
        },
        Form::form());
    return form;
}

} // namespace Detail

// The declared reading of a form, for a form's own read that checks more;
// throws the form's error for a word it does not take.
template <Declared Form>
Form readFields(const QString &query)
{
    return Detail::readDeclared<Form>(query);
}

// The form a query shows, or nothing when the form cannot show it.
template <Declared Form>
std::optional<Form> fromQuery(const QString &query)
{
    try {
        if constexpr (requires { Form::read(query); })
            return std::optional<Form>(Form::read(query));
        else if constexpr (requires { Form::filters(query); })
            return Detail::fill<Form>(Form::filters(query));
        else
            return Detail::readDeclared<Form>(query);
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

// The query text of a form: its fields' words joined by single spaces (by
// the form's own `separator` when it has one, such as a line break), then
// each text written below them on a line of its own.
template <Declared Form>
QString query(const Form &form)
{
    KeyValueQueryForms::Words out;
    std::apply([&](const auto &...field) { (Detail::writeField(out, form, field), ...); }, Form::form());
    QString text;
    if constexpr (requires { Form::separator; })
        text = out.text(QChar(Form::separator));
    else
        text = out.text();
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(form.*field.member)>, QString>)
                        if (field.writes == Writes::below && !(form.*field.member).isEmpty()) {
                            text += QChar(u'\n');
                            text += form.*field.member;
                        }
                }(),
                ...);
        },
        Form::form());
    if constexpr (requires { Form::whenBlank(); })
        if (text.isEmpty())
            return Form::whenBlank();
    return text;
}

// The fields the editor binds for a form.
template <Declared Form>
QVariantMap editorFields(const Form &form)
{
    QVariantMap fields;
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    if (!field.member)
                        return;
                    fields.insert(Detail::text(field.name), field.toEditor
                                                                ? field.toEditor(form.*field.member)
                                                                : Detail::shownValue(form.*field.member, field.allowed));
                }(),
                ...);
        },
        Form::form());
    return fields;
}

// The form of the editor's fields; a field left out keeps the form's default.
template <Declared Form>
Form fromEditorFields(const QVariantMap &fields)
{
    Form form;
    std::apply(
        [&](const auto &...field) {
            (
                [&] {
                    using Member = std::remove_cvref_t<decltype(form.*field.member)>;
                    const auto found = fields.constFind(Detail::text(field.name));
                    if (field.member && found != fields.cend())
                        form.*field.member =
                            field.fromEditor ? field.fromEditor(*found) : Detail::fieldValue<Member>(*found);
                }(),
                ...);
        },
        Form::form());
    return form;
}

} // namespace DeclaredForms

// Inside a declared form: its reading, its query text and its comparison.
#define QUENLARK_DECLARED_FORM(Form)                                                                               \
    static std::optional<Form> fromQuery(const QString &query) { return DeclaredForms::fromQuery<Form>(query); }   \
    QString query() const { return DeclaredForms::query(*this); }                                                  \
    bool operator==(const Form &) const = default
