#pragma once
// How the raw cells of an answer read to people: dates and timestamps of the
// SQL services shown as dates, a row's one-line title from a "{COLUMN}"
// template, and the whole table as CSV (ResultSet::csv, in CellDisplay.cpp).

#include "Connectors/Rows.h"

#include <QtCore/QString>

#include <optional>

class QTimeZone;

namespace CellFormatter {

// The display text of a cell: "NULL" when absent; dates, times and
// timestamps by the column type; every other cell unchanged. Never fails.
QString display(const ResultCell &cell, const QString &type, const QTimeZone &timeZone);

// A cell as a spreadsheet opens it without running it: text beginning
// with "=", "+", "-", "@", a tab or a carriage return gets a leading "'",
// so a value from an outside service is never taken for a formula. A plain
// number ("-12", "+3.5e2") is left as it is.
QString spreadsheetSafe(const QString &cell);

} // namespace CellFormatter

namespace TitleTemplate {

// A row's title. Without a template: the first three columns as
// "name value" joined by "  ·  ". With one: each "{COLUMN}" placeholder
// replaced by that column's displayed cell (names compared without regard
// to case or surrounding blanks); unknown placeholders stay as written.
QString render(const std::optional<QString> &titleTemplate, const QList<ResultColumn> &columns,
               const ResultRow &row, const QTimeZone &timeZone);

} // namespace TitleTemplate
