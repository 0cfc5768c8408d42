#pragma once
// The editor records of "shortcut.state" and "shortcut.iteration" (the story
// search is typed as text), read with the monitors' own parsers.

#include "Connectors/QueryForms.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct ShortcutStateForm {
    QString state;
    QString within = defaultWindow();

    static const QStringList &windows();
    static QString defaultWindow() { return QStringLiteral("7d"); }
    // "1 day", "14 days".
    static QString label(const QString &window);

    static std::optional<ShortcutStateForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const ShortcutStateForm &) const = default;
};

struct ShortcutIterationForm {
    QString within = defaultWindow();

    static const QStringList &windows();
    static QString defaultWindow() { return QStringLiteral("3d"); }
    static QString label(const QString &window);

    static std::optional<ShortcutIterationForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const ShortcutIterationForm &) const = default;
};
