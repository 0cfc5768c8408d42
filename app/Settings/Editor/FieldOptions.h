#pragma once
// The rows of the editor's menus: each a value and the label the menu shows.

#include "Support/Text.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <algorithm>
#include <functional>

namespace FieldOptions {

// One row: {"value": value, "label": label}.
inline QVariantMap option(const QVariant &value, const QString &label)
{
    return QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// A row for each word, labelled by `label` ("in_review" → "In review" unless given).
inline QVariantList words(const QStringList &words,
                          const std::function<QString(const QString &)> &label = &Text::wordsOfIdentifier)
{
    QVariantList options;
    for (const QString &word : words)
        options.append(option(word, label(word)));
    return options;
}

// The fixed values with the current one added, once, ascending.
inline QList<qint64> withCurrent(QList<qint64> values, qint64 current)
{
    if (!values.contains(current))
        values.append(current);
    std::sort(values.begin(), values.end());
    return values;
}

} // namespace FieldOptions
