#pragma once
// The query language of most hosted-service and local-source monitors: words
// "key:value" and a few bare flag words, such as "job:123456 lookback:24h".
// Each connector gives its vocabulary; failures are the connector's own
// invalid-query error, so the check log shows the connector's error.

#include "Connectors/Connectors.h"

#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class KeyValueFilters {
public:
    // Parses the text. `keys` and `flags` are lower case, keys in the order
    // messages list them; `example` is a sample word such as "job:123456".
    // Throws through `errors` (made with throwInvalid<E>) on the first word
    // that fails; there are no partial results.
    KeyValueFilters(const QString &text, const QStringList &keys, const QSet<QString> &repeatable,
                    const QStringList &flags, const std::optional<QString> &example,
                    ProviderError::InvalidThrower errors);

    template <ProviderErrorType E>
    static KeyValueFilters parse(const QString &text, const QStringList &keys, const QSet<QString> &repeatable = {},
                                 const QStringList &flags = {}, const std::optional<QString> &example = std::nullopt)
    {
        return KeyValueFilters(text, keys, repeatable, flags, example, &throwInvalid<E>);
    }

    // Values per lower-case key, in text order, each in its own letter case.
    QMap<QString, QStringList> values;
    // The flag words given, lower-cased.
    QSet<QString> flags;

    // "", "a", "a or b", "a, b or c".
    static QString list(const QStringList &items);
    // The first value given for the key (passed in lower case).
    std::optional<QString> first(const QString &key) const;
    // The key's first value, lower-cased and cut at every comma (empty pieces
    // kept), each piece one of the allowed words; empty when the key is not
    // given. Throws the connector's invalid error naming the first piece that
    // is not allowed.
    QStringList items(const QString &key, const QStringList &allowed) const;
    // Not empty, not "." or "..", and only ASCII letters, digits, "-", "_"
    // and ".": safe to put into a request path.
    static bool isName(QStringView text);

private:
    ProviderError::InvalidThrower m_makeError;
};
