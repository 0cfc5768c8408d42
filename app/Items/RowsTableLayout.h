#pragma once
// The decisions of the read-only table of an answer's rows: the column
// widths fitted to the first rows, the order that puts new rows first, the
// cap on drawn rows, the alignment by column type and the table's height.

#include "Connectors/Rows.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

class QTimeZone;

namespace RowsTableLayout {

constexpr qsizetype shownLimit = 500;
constexpr qsizetype sampledRows = 200;
constexpr double rowHeight = 28;
constexpr double headerHeight = 30;
constexpr double fixedHeightCap = 340;
constexpr double markWidth = 22;
constexpr double cellPadding = 12;

struct Entry {
    qsizetype offset = 0; // the row's index in the answer
    bool isNew = false;
    bool operator==(const Entry &) const = default;
};

// One width per column: the header's characters at 8.2 points or the widest
// of the first 200 displayed cells at 7.3, plus 4, within 56...300.
QList<double> columnWidths(const ResultSet &result, const QTimeZone &timeZone);

// New rows first, each group in answer order, at most 500 entries. Keys
// that cannot be computed mark nothing new.
QList<Entry> orderedRows(const ResultSet &result, const QSet<QString> &newKeys, const QStringList &keyColumns);

// "fixed" and "real" columns are aligned to the trailing edge.
bool isTrailing(const QString &type);

// Rows times 28, plus the 30-point header and its 1-point line.
double contentHeight(qsizetype shownRows);
// The height of a table that does not fill what it is offered.
double fixedHeight(qsizetype shownRows);

// The note under a table that holds more rows than it draws.
std::optional<QString> note(qsizetype totalRows);

} // namespace RowsTableLayout
