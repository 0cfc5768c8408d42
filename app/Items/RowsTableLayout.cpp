/*
 * Works out, without any drawing, how wide and tall a table of rows is and which rows it shows in
 * which order. The functions keep no state between calls. The shown limit ties two of them
 * together: the ordering cuts its list there, and the note appears as soon as the total exceeds
 * it.
 */
#include "Items/RowsTableLayout.h"

#include "Connectors/CellDisplay.h"

#include <QtCore/QTimeZone>

#include <algorithm>

namespace RowsTableLayout {

namespace {

ResultCell cellAt(const ResultRows &rows, qsizetype row, qsizetype column)
{
    // A row may hold fewer cells than there are columns, so the missing ones count as empty cells.
    if (column >= rows.cellCount(row))
        return std::nullopt;
    return rows.cell(row, column);
}

} // namespace

QList<double> columnWidths(const ResultSet &result, const QTimeZone &timeZone)
{
    QList<double> widths;
    const qsizetype sampled = std::min(sampledRows, result.rows.size());
    for (qsizetype column = 0; column < result.columns.size(); ++column) {
        const ResultColumn &info = result.columns.at(column);
        qsizetype longest = 0;
        for (qsizetype row = 0; row < sampled; ++row) {
            const QString text = CellFormatter::display(cellAt(result.rows, row, column), info.type, timeZone);
            longest = std::max(longest, text.size());
        }
        const double header = double(info.name.size()) * 8.2;
        const double content = sampled > 0 ? double(longest) * 7.3 : 0;
        // An 11-character header over 10-character cells gives max(90.2, 73) + 4 = 94.2; a
        // one-character column is raised to 56.
        widths.append(std::clamp(std::max(header, content) + 4, 56.0, 300.0));
    }
    return widths;
}

QList<Entry> orderedRows(const ResultSet &result, const QSet<QString> &newKeys, const QStringList &keyColumns)
{
    QStringList keys;
    if (!newKeys.isEmpty()) {
        try {
            keys = RowIdentity::keys(result, keyColumns);
        } catch (const RowIdentityError &) {
            keys.clear();
        }
    }
    QList<Entry> fresh;
    QList<Entry> rest;
    for (qsizetype row = 0; row < result.rows.size(); ++row) {
        // With no new keys, or after a failed key computation, `keys` is empty and the bounds test
        // sends each row to `rest`.
        const bool isNew = row < keys.size() && newKeys.contains(keys.at(row));
        (isNew ? fresh : rest).append({row, isNew});
    }
    fresh.append(rest);
    // Cutting after the join keeps late new rows: if row 550 of 600 is the one new row, it leads,
    // followed by rows 0 to 498.
    if (fresh.size() > shownLimit)
        fresh.resize(shownLimit);
    return fresh;
}

bool isTrailing(const QString &type)
{
    return type == u"fixed" || type == u"real";
}

double contentHeight(qsizetype shownRows)
{
    return double(shownRows) * rowHeight + headerHeight + 1;
}

double fixedHeight(qsizetype shownRows)
{
    // 11 rows give 339 and fit; 12 would give 367 and are held at 340.
    return std::min(contentHeight(shownRows), fixedHeightCap);
}

std::optional<QString> note(qsizetype totalRows)
{
    if (totalRows <= shownLimit)
        return std::nullopt;
    return QStringLiteral("Showing the first %1 of %2 rows. Export CSV for all of them.")
        .arg(shownLimit)
        .arg(totalRows);
}

} // namespace RowsTableLayout
