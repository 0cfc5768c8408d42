#pragma once
// The table every provider answers with, and the row keys by which the watch
// engine tells which rows are new. The key bytes are a stored format: the
// watch state keeps them between checks, so they must never change.

#include "Connectors/ResultRows.h"
#include "Connectors/RowDigest.h"
#include "Support/Errors.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class JSONValue;
class JsonReader;
class QTimeZone;
struct NewRow;

struct ResultColumn {
    QString name;
    QString type; // always lower case

    ResultColumn() = default;
    // The type is stored lower-cased.
    ResultColumn(QString name, const QString &type);

    bool operator==(const ResultColumn &) const = default;
};

struct ResultSet {
    QList<ResultColumn> columns;
    ResultRows rows;
    bool isTruncated = false;

    ResultSet() = default;
    ResultSet(QList<ResultColumn> columns, ResultRows rows, bool isTruncated)
        : columns(std::move(columns)), rows(std::move(rows)), isTruncated(isTruncated) {}

    // Rebuilds a table from the rows an alert kept: the distinct field names in
    // first-seen order become "text" columns.
    static ResultSet fromRows(const QList<NewRow> &rows);

    // The table as CSV, cells shown as people see them (CellDisplay.cpp).
    // Every CSV handed to people or their spreadsheets keeps formulas inert
    // (CellFormatter::spreadsheetSafe); `kept` is for text only an agent reads.
    enum class Formulas { neutralised, kept };
    QString csv(const QTimeZone &timeZone, Formulas formulas = Formulas::neutralised) const;

    bool operator==(const ResultSet &) const = default;
};

// A row as an alert keeps it: its key, its title and its displayed cells.
struct NewRow {
    struct Field {
        QString name;
        QString value;

        JSONValue toJSON() const;
        static Field decode(const JsonReader &reader);

        bool operator==(const Field &) const = default;
    };

    QString id; // the row key
    QString title;
    QList<Field> fields;

    // The fields by name; the first of a repeated name wins.
    QHash<QString, QString> values() const;

    // {"fields": [{"name": ..., "value": ...}], "id": ..., "title": ...};
    // every key is required when read, and fields keep their order.
    JSONValue toJSON() const;
    static NewRow decode(const JsonReader &reader);

    bool operator==(const NewRow &) const = default;
};

class RowIdentityError : public QuenlarkError {
public:
    enum class Case { missingKeyColumn };

    static RowIdentityError missingKeyColumn(QString key, QStringList available);

    Case errorCase() const { return Case::missingKeyColumn; }
    const QString &key() const { return m_key; }
    const QStringList &available() const { return m_available; }

    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::configuration; }

    bool operator==(const RowIdentityError &other) const
    {
        return m_key == other.m_key && m_available == other.m_available;
    }

private:
    RowIdentityError(QString key, QStringList available)
        : m_key(std::move(key)), m_available(std::move(available)) {}

    QString m_key;
    QStringList m_available;
};

namespace RowIdentity {

// The column positions a key is made of: every column without key names,
// otherwise the first column matching each name without regard to case.
// Throws RowIdentityError when a name matches no column.
QList<qsizetype> columnIndices(const QStringList &keyColumns, const QList<ResultColumn> &columns);

// One SHA-256 digest per row, in row order: the row keys as the engine
// compares them. Throws RowIdentityError when a key column is missing.
QList<RowDigest> digests(const ResultSet &result, const QStringList &keyColumns);

// One lowercase hexadecimal SHA-256 row key per row, in row order (the hex
// of digests()). Throws RowIdentityError when a key column is missing.
QStringList keys(const ResultSet &result, const QStringList &keyColumns);

// The key of one row over the given positions.
QString key(const ResultRow &row, const QList<qsizetype> &positions);

// Positions of the rows whose keys were not known before, ascending; of
// several rows sharing a new key only the first is reported.
QList<qsizetype> entering(const QStringList &keys, const QSet<QString> &previous);
QList<qsizetype> entering(const QList<RowDigest> &digests, const RowKeySet &previous);

} // namespace RowIdentity
