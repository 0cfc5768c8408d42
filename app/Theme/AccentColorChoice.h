#pragma once
// The accent colour the user picks for the island, stored by its raw value.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

struct AccentColorChoice {
    enum class Case { system, pink, red, orange, yellow, green, teal, blue, indigo, purple, offWhite };
    Case choice = Case::system;

    static const QList<AccentColorChoice> &allCases();
    // Exactly one of the eleven raw values (case-sensitive), else none.
    static std::optional<AccentColorChoice> fromRaw(const QString &raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    // `system` answers `systemAccent`; `green` follows the appearance.
    QColor color(bool dark, const QColor &systemAccent) const;

    bool operator==(const AccentColorChoice &) const = default;
};
