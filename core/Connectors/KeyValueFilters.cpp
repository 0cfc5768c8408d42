/*
 * Parses a query of words separated by white space into flags and per-key value lists, and answers
 * lookups on the result. The constructor does all the parsing: each word is tried as a flag first,
 * then as key:value, and the first bad word ends it with an exception. The connector's thrower is
 * kept afterwards, because items() checks a value against its allowed words only when asked and
 * reports a failure the same way. Keys and flags are matched in lower case, while stored values
 * keep theirs.
 */
#include "Connectors/KeyValueFilters.h"

#include "Support/Text.h"

namespace {

// Keys get a colon and flags do not: keys job and lookback with the flag failed give "job:,
// lookback: or failed".
QString knownWords(const QStringList &keys, const QStringList &flags)
{
    QStringList words;
    for (const QString &key : keys)
        words.append(key + u':');
    words.append(flags);
    return KeyValueFilters::list(words);
}

} // namespace

KeyValueFilters::KeyValueFilters(const QString &text, const QStringList &keys, const QSet<QString> &repeatable,
                                 const QStringList &flagWords, const std::optional<QString> &example,
                                 ProviderError::InvalidThrower errors)
    : m_makeError(errors)
{
    const QSet<QString> known(keys.cbegin(), keys.cend());
    const QSet<QString> knownFlags(flagWords.cbegin(), flagWords.cend());
    const auto fail = [&](const QString &message) {
        m_makeError(message);
        // An InvalidThrower never returns; this keeps a faulty one from
        // letting a bad word through.
        throw MessageError(message, CheckErrorCategory::query);
    };

    for (const QString &word : Text::whiteSpaceWords(text)) {
        const QString lower = word.toLower();
        if (knownFlags.contains(lower)) {
            flags.insert(lower);
            continue;
        }
        // Some colon must stand inside the word; the key still ends at the
        // first one, so ":a:b" names the empty key.
        const qsizetype inner = word.mid(1, word.size() - 2).indexOf(u':');
        // The search skips the first and last characters, so "job:" and ":5" fail here. A word
        // that passes has at least one character after its first colon, so no stored value is
        // empty.
        if (word.size() < 3 || inner < 0) {
            QString message = u'"' + word + QStringLiteral("\" is not a filter: write key:value");
            if (example)
                message += QStringLiteral(", like ") + *example;
            fail(message + QStringLiteral(". Use ") + knownWords(keys, flagWords) + u'.');
        }
        const qsizetype colon = word.indexOf(u':');
        const QString key = word.left(colon).toLower();
        if (!known.contains(key))
            fail(QStringLiteral("Unknown filter \"") + key + QStringLiteral(":\". Use ") + knownWords(keys, flagWords)
                 + u'.');
        if (!repeatable.contains(key) && values.contains(key))
            fail(key + QStringLiteral(": is given twice; give it once."));
        values[key].append(word.mid(colon + 1));
    }
}

QString KeyValueFilters::list(const QStringList &items)
{
    // An empty list must leave here, since last() below needs an element.
    if (items.size() <= 1)
        return items.isEmpty() ? QString() : items.first();
    return items.first(items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + items.last();
}

std::optional<QString> KeyValueFilters::first(const QString &key) const
{
    const auto found = values.constFind(key);
    if (found == values.cend() || found->isEmpty())
        return std::nullopt;
    return found->first();
}

QStringList KeyValueFilters::items(const QString &key, const QStringList &allowed) const
{
    const std::optional<QString> value = first(key);
    if (!value)
        return {};
    // Only the key's first value is cut up. "A,,b" becomes "a", "" and "b", so the allowed words
    // must be lower case, and the empty piece fails unless an empty word is allowed.
    const QStringList pieces = value->toLower().split(u',');
    for (const QString &piece : pieces) {
        if (!allowed.contains(piece)) {
            const QString message = key + u':' + *value + QStringLiteral(": \"") + piece
                                    + QStringLiteral("\" is not one of ") + list(allowed) + u'.';
            m_makeError(message);
            throw MessageError(message, CheckErrorCategory::query);
        }
    }
    return pieces;
}

bool KeyValueFilters::isName(QStringView text)
{
    if (text.isEmpty() || text == u"." || text == u"..")
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Explicit ranges keep this to ASCII; QChar::isLetterOrNumber would also accept letters
        // and digits of other scripts.
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
                             || u == u'-' || u == u'_' || u == u'.';
        if (!allowed)
            return false;
    }
    return true;
}
