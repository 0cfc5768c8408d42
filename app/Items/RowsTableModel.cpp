/*
 * Holds a copy of a result set and serves it to views as a list of drawn rows plus column
 * descriptions. `set` replaces the data, widths, order and marks together, and the readers combine
 * them by index. A drawn row reaches its cells through its entry's offset into the answer, because
 * ordering can move rows.
 */
#include "Items/RowsTableModel.h"

#include "Connectors/CellDisplay.h"

RowsTableModel::RowsTableModel(QObject *parent) : QAbstractListModel(parent) {}

void RowsTableModel::set(const ResultSet &result, const QSet<QString> &newKeys, const QStringList &keyColumns,
                         const QTimeZone &timeZone)
{
    // The members change inside the reset, so views drop their old indexes first; `changed`
    // follows once the new state is complete.
    beginResetModel();
    m_result = result;
    m_timeZone = timeZone;
    m_widths = RowsTableLayout::columnWidths(result, timeZone);
    m_entries = RowsTableLayout::orderedRows(result, newKeys, keyColumns);
    // Looks at the entries left after the cap, so the mark column appears just when a drawn row
    // needs it.
    m_marks = std::any_of(m_entries.cbegin(), m_entries.cend(), [](const auto &entry) { return entry.isNew; });
    endResetModel();
    Q_EMIT changed();
}

int RowsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QStringList RowsTableModel::cells(int row) const
{
    QStringList texts;
    // `row` is a drawn position and must be within the entries: if answer row 7 is the sole new
    // one, drawn row 0 has offset 7.
    const qsizetype offset = m_entries.at(row).offset;
    for (qsizetype column = 0; column < m_result.columns.size(); ++column) {
        const ResultCell cell = column < m_result.rows.cellCount(offset) ? m_result.rows.cell(offset, column)
                                                                          : ResultCell();
        texts.append(CellFormatter::display(cell, m_result.columns.at(column).type, m_timeZone));
    }
    return texts;
}

QVariant RowsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const auto &entry = m_entries.at(index.row());
    switch (role) {
    case CellsRole: return cells(index.row());
    case MissingRole: {
        QVariantList missing;
        // A cell beyond a short row's end counts as missing too, which keeps this list as long as
        // the one from `cells`.
        for (qsizetype column = 0; column < m_result.columns.size(); ++column)
            missing.append(column >= m_result.rows.cellCount(entry.offset) ||
                           m_result.rows.isAbsent(entry.offset, column));
        return missing;
    }
    case IsNewRole: return entry.isNew;
    // Striping follows the drawn position, not the offset, so the stripes alternate even when new
    // rows have moved up.
    case StripedRole: return index.row() % 2 == 1;
    case OffsetRole: return qlonglong(entry.offset);
    default: return {};
    }
}

QHash<int, QByteArray> RowsTableModel::roleNames() const
{
    return {{CellsRole, "cells"}, {MissingRole, "missing"}, {IsNewRole, "isNew"}, {StripedRole, "striped"},
            {OffsetRole, "offset"}};
}

QVariantList RowsTableModel::columns() const
{
    QVariantList list;
    for (qsizetype column = 0; column < m_result.columns.size(); ++column)
        list.append(QVariantMap{{QStringLiteral("name"), m_result.columns.at(column).name},
                                {QStringLiteral("width"), m_widths.value(column)},
                                {QStringLiteral("trailing"), RowsTableLayout::isTrailing(m_result.columns.at(column).type)}});
    return list;
}

double RowsTableModel::contentWidth() const
{
    // Widths of 56 and 100 without marks give 6 + 80 + 124 = 210; with marks, 226.
    double width = m_marks ? RowsTableLayout::markWidth : 6;
    for (double column : m_widths)
        width += column + 2 * RowsTableLayout::cellPadding;
    return width;
}

#include "moc_RowsTableModel.cpp"
