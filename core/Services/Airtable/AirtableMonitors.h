#pragma once
// One check of an Airtable monitor: the query (base, table, view and window
// on the first line, the formula after), the formula sent, and the rows of
// the table's records with a version of their editable cells.

#include "REST/KindQueries.h"
#include "Services/Airtable/AirtableClient.h"

#include <QtCore/QDateTime>

struct AirtableQuery {
    QString base;
    QString table;
    std::optional<QString> view;
    std::optional<QString> within;
    QString formula;

    // Each kind's words: the changed records' add within:.
    static const KindWords &records();
    static const KindWords &changed();
    // The words read without the final checks (the forms use it).
    static AirtableQuery reading(const QString &text, const KindWords &kind);
    // Read and checked: what every run uses.
    static AirtableQuery checked(const KindWords &kind, const QString &body);
    // AirtableError::unknownKind for a kind other than the two.
    static AirtableQuery checked(const QString &kind, const QString &body);
    static bool isBaseID(const QString &text);
    // The filterByFormula text at `now`; empty for none.
    QString filter(const QDateTime &now) const;

    bool operator==(const AirtableQuery &) const = default;
};

namespace AirtableRows {
const QList<ResultColumn> &columns();
std::optional<QString> title(const AirtableRecord &record, const AirtableTable &table);
std::optional<QString> summary(const AirtableRecord &record, const AirtableTable &table);
// The first 8 bytes of SHA-256 over "fieldId=text" of the editable fields, joined by U+001F, as hex.
QString version(const AirtableRecord &record, const AirtableTable &table);
QString link(const QString &base, const QString &table, const QString &record);
ResultRow row(const AirtableRecord &record, const AirtableQuery &query, const AirtableTable &table);
} // namespace AirtableRows

namespace AirtableChecks {
AirtableTable table(const AirtableClient &client, const AirtableQuery &query);
struct Records {
    ResultSet result;
    AirtableTable table;
};
Records records(const AirtableClient &client, const AirtableQuery &query, const QDateTime &now);
} // namespace AirtableChecks
