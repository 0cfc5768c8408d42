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

// A row for each fixed value and for the current one (added once), in
// ascending order, labelled by `label`.
inline QVariantList numbers(QList<qint64> values, qint64 current, const std::function<QString(qint64)> &label)
{
    if (!values.contains(current))
        values.append(current);
    std::sort(values.begin(), values.end());
    QVariantList options;
    for (const qint64 value : values)
        options.append(option(value, label(value)));
    return options;
}

} // namespace FieldOptions
