/*
 * Writes the fields of a query form as "key:value" words and supports reading them back. The
 * writing helpers give nothing for a field without usable text, and Words::add skips an absent
 * word, so an empty field leaves no trace in the query. For reading, filters hands KeyValueFilters
 * a thrower for the form's own error, and setValue turns the items found into a set or falls back
 * to the default.
 */
#include "Connectors/QueryForms.h"

#include "Support/Text.h"

namespace {

// Thrown only inside KeyValueQueryForms::fromQuery, which turns any failure
// into an absent form.
class FormQueryError : public ProviderError {
public:
    explicit FormQueryError(QString message) : m_message(std::move(message)) {}
    static FormQueryError invalid(QString message) { return FormQueryError(std::move(message)); }
    QString message() const override { return m_message; }
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::query; }

private:
    QString m_message;
};

} // namespace

namespace KeyValueQueryForms {

std::optional<QString> word(const QString &key, const QString &value)
{
    QString kept;
    qsizetype i = 0;
    // codePointAt moves i past the code point it reads, so start to i covers one or two code units
    // and a surrogate pair is kept or dropped whole. The value " my app " gives "key:myapp".
    while (i < value.size()) {
        const qsizetype start = i;
        if (!Text::isWhiteSpace(Text::codePointAt(value, i)))
            kept.append(QStringView(value).mid(start, i - start));
    }
    if (kept.isEmpty())
        return std::nullopt;
    return key + u':' + kept;
}

QStringList words(const QString &key, const QStringList &values)
{
    QStringList result;
    for (const QString &value : values) {
        if (std::optional<QString> each = word(key, value))
            result.append(std::move(*each));
    }
    return result;
}

std::optional<QString> listWord(const QString &key, const QStringList &values)
{
    QStringList items;
    for (const QString &value : values) {
        QString cleaned;
        for (const QChar c : value) {
            // Commas separate the items of the joined word, so one inside an item would look like
            // two items. The values "a b", "," and "c,d" give "key:ab,cd".
            if (c != u',' && !Text::isWhiteSpace(c.unicode()))
                cleaned.append(c);
        }
        if (!cleaned.isEmpty())
            items.append(cleaned);
    }
    if (items.isEmpty())
        return std::nullopt;
    return key + u':' + items.join(u',');
}

std::optional<QString> setWord(const QString &key, const QSet<QString> &chosen, const QStringList &allowed)
{
    QStringList members;
    // Walks the allowed words because a QSet has no fixed order; equal sets thus give equal text.
    // A chosen member that is not allowed is left out without an error.
    for (const QString &each : allowed) {
        if (chosen.contains(each))
            members.append(each);
    }
    if (members.isEmpty())
        return std::nullopt;
    return key + u':' + members.join(u',');
}

QSet<QString> setValue(const KeyValueFilters &filters, const QString &key, const QStringList &allowed,
                       const QSet<QString> &defaultSet)
{
    const QStringList items = filters.items(key, allowed);
    if (items.isEmpty())
        return defaultSet;
    return QSet<QString>(items.cbegin(), items.cend());
}

void throwFormInvalid(const QString &message)
{
    throwInvalid<FormQueryError>(message);
}

KeyValueFilters filters(const QString &query, const QStringList &keys, const QSet<QString> &repeatable,
                        const QStringList &flags)
{
    return KeyValueFilters(query, keys, repeatable, flags, std::nullopt, &throwFormInvalid);
}

Words &Words::add(const std::optional<QString> &word)
{
    if (word)
        m_words.append(*word);
    return *this;
}

Words &Words::add(const QStringList &words)
{
    for (const QString &each : words)
        if (!each.isEmpty())
            m_words.append(each);
    return *this;
}

} // namespace KeyValueQueryForms
