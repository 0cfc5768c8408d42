#pragma once
// The shared machinery of the per-kind query forms: records that a monitor
// editor shows as controls, read from a "key:value" query and written back.
// Each connector declares its own forms (keys, fixed words, defaults) with
// this machinery.

#include "Connectors/KeyValueFilters.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <concepts>
#include <optional>

// A form: defaults from F(), read with F::fromQuery (nothing when the text
// does not parse for the kind or holds a value not accepted, with no reason
// given), and written with query().
template <typename F>
concept KeyValueQueryForm = std::default_initializable<F> && std::equality_comparable<F>
                            && requires(const F form, const QString text) {
                                   { F::fromQuery(text) } -> std::same_as<std::optional<F>>;
                                   { form.query() } -> std::convertible_to<QString>;
                               };

namespace KeyValueQueryForms {

// "key:value" with every white-space character taken out of the value;
// nothing when no character is left. No quoting is added.
std::optional<QString> word(const QString &key, const QString &value);
// One word per value that is not blank, in order.
QStringList words(const QString &key, const QStringList &values);
// A list as one word: "key:a,b", each value without white space or commas,
// empty ones dropped; nothing when none is left.
std::optional<QString> listWord(const QString &key, const QStringList &values);
// A set field as one word: the chosen members in the order of the allowed
// words, joined by commas; nothing when none is chosen.
std::optional<QString> setWord(const QString &key, const QSet<QString> &chosen, const QStringList &allowed);

// A set field read through KeyValueFilters::items: nothing given means the
// default set. Throws the filters' error for a word not allowed.
QSet<QString> setValue(const KeyValueFilters &filters, const QString &key, const QStringList &allowed,
                       const QSet<QString> &defaultSet);

// The error a form's parse fails with inside fromQuery; never seen outside.
[[noreturn]] void throwFormInvalid(const QString &message);

// A query read with a check's vocabulary for a form: a word the vocabulary
// refuses throws the form's error.
KeyValueFilters filters(const QString &query, const QStringList &keys, const QSet<QString> &repeatable,
                        const QStringList &flags);

// A form's text: its words in order joined by single spaces.
class Words {
public:
    Words &add(const std::optional<QString> &word);
    Words &add(const QStringList &words); // the words that are not empty
    QString text(QChar separator = u' ') const { return m_words.join(separator); }

private:
    QStringList m_words;
};

// Reads a form: parses the query with the form's vocabulary, then lets
// `fill` set the fields from the filters. `fill` answers false, or throws a
// QuenlarkError, when a value is not acceptable; the form is then absent.
template <KeyValueQueryForm F, typename Fill>
std::optional<F> fromQuery(const QString &query, const QStringList &keys, const QSet<QString> &repeatable,
                           const QStringList &flags, Fill fill)
{
    try {
        const KeyValueFilters filters(query, keys, repeatable, flags, std::nullopt, &throwFormInvalid);
        F form;
        if (!fill(filters, form))
            return std::nullopt;
        return form;
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

} // namespace KeyValueQueryForms
