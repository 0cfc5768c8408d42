#pragma once
// The forms the editor shows for Airtable queries: base, table and view
// with a formula, and the same with a window for recent changes.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct AirtableRecordsForm {
    QString base;
    QString table;
    QString view;
    QString formula;

    static std::optional<AirtableRecordsForm> fromQuery(const QString &text);
    QString query() const;
    bool operator==(const AirtableRecordsForm &) const = default;
};

struct AirtableChangesForm {
    QString base;
    QString table;
    QString view;
    QString formula;
    QString within = defaultWindow();

    static const QStringList &windows();
    static QString defaultWindow() { return QStringLiteral("24h"); }
    // "1 hour", "7 days".
    static QString label(const QString &window);
    static std::optional<AirtableChangesForm> fromQuery(const QString &text);
    QString query() const;
    bool operator==(const AirtableChangesForm &) const = default;
};
