/*
 * Answers questions about a cell by scanning its rows at each call: how many count as compact
 * lines, groups or money rows, and which row the main and the weekly ring stand for.
 */
#include "Notch/NotchCell.h"

#include <QtCore/QSet>

int NotchCell::compactRowCount() const
{
    int count = 0;
    for (const NotchRow &row : windows)
        if (!row.usedFraction && !row.money && (row.used || !row.detail.isEmpty()))
            ++count; // a money row is counted (and drawn) as a money row only
    return count;
}

int NotchCell::windowGroupCount() const
{
    QSet<QString> groups;
    for (const NotchRow &row : windows)
        if (row.group)
            groups.insert(*row.group);
    return int(groups.size());
}

int NotchCell::moneyRowCount() const
{
    int count = 0;
    for (const NotchRow &row : windows)
        count += row.money ? 1 : 0;
    return count;
}

// An id that matches no row gives null, not the first row. The pointer leads into `windows` and is
// good only until that list changes.
const NotchRow *NotchCell::headline() const
{
    if (windows.isEmpty())
        return nullptr;
    if (!headlineID)
        return &windows.first();
    for (const NotchRow &row : windows)
        if (row.id == *headlineID)
            return &row;
    return nullptr;
}

const NotchRow *NotchCell::weeklyWindow() const
{
    // When the headline already is the weekly window this gives null, so one window is not drawn
    // twice.
    if (!weeklyID || (headlineID && *headlineID == *weeklyID))
        return nullptr;
    for (const NotchRow &row : windows)
        if (row.id == *weeklyID)
            return &row;
    return nullptr;
}
