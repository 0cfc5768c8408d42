#include "Notch/NotchCellList.h"

#include <QtCore/QSet>

NotchCellList::NotchCellList(QObject *parent) : QAbstractListModel(parent)
{
    m_leave.setSingleShot(true);
    m_leave.setInterval(leaveMs);
    connect(&m_leave, &QTimer::timeout, this, &NotchCellList::dropLeaving);
}

int NotchCellList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant NotchCellList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Cell &cell = m_rows[index.row()];
    switch (role) {
    case IdRole: return cell.id;
    case LookRole: return cell.look;
    case CentreRole: return cell.centre;
    case LeavingRole: return cell.leaving;
    }
    return {};
}

QHash<int, QByteArray> NotchCellList::roleNames() const
{
    return {{IdRole, "cellId"}, {LookRole, "look"}, {CentreRole, "centre"}, {LeavingRole, "leaving"}};
}

void NotchCellList::update(const QList<Cell> &cells)
{
    QSet<QString> wanted;
    for (const Cell &cell : cells)
        wanted.insert(cell.id);

    // Cells that went: they stay, leaving, until their fade is over.
    bool leaving = false;
    for (int row = 0; row < m_rows.size(); ++row) {
        Cell &cell = m_rows[row];
        if (wanted.contains(cell.id) || cell.leaving)
            continue;
        cell.leaving = true;
        leaving = true;
        ++m_changes;
        Q_EMIT dataChanged(index(row), index(row), {LeavingRole});
    }

    // The staying cells keep their order, or the list starts over.
    QStringList stayingBefore, stayingAfter;
    for (const Cell &cell : m_rows)
        if (wanted.contains(cell.id))
            stayingBefore << cell.id;
    QSet<QString> before(stayingBefore.cbegin(), stayingBefore.cend());
    for (const Cell &cell : cells)
        if (before.contains(cell.id))
            stayingAfter << cell.id;
    if (stayingBefore != stayingAfter) {
        beginResetModel();
        m_rows = cells;
        endResetModel();
        m_changes += int(cells.size());
        return;
    }

    // Walk the new list: a staying cell is brought up to date where it is,
    // a new one is inserted right after the cell before it.
    int row = 0; // where the next wanted cell is looked for
    for (const Cell &cell : cells) {
        int at = row;
        while (at < m_rows.size() && m_rows[at].id != cell.id)
            ++at;
        if (at < m_rows.size()) {
            Cell &kept = m_rows[at];
            QList<int> roles;
            if (kept.look != cell.look)
                roles << LookRole;
            if (kept.centre != cell.centre)
                roles << CentreRole;
            if (kept.leaving)
                roles << LeavingRole;
            if (!roles.isEmpty()) {
                kept = cell;
                ++m_changes;
                Q_EMIT dataChanged(index(at), index(at), roles);
            }
            row = at + 1;
            continue;
        }
        // New: before any leaving cells that follow its predecessor.
        beginInsertRows({}, row, row);
        m_rows.insert(row, cell);
        endInsertRows();
        ++m_changes;
        ++row;
    }
    if (leaving)
        m_leave.start();
}

void NotchCellList::dropLeaving()
{
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (!m_rows[row].leaving)
            continue;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }
}

#include "moc_NotchCellList.cpp"
