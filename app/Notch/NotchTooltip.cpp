#include "Notch/NotchTooltip.h"

namespace NotchTooltip {

QList<Group> groupedWindows(const QList<NotchRow> &windows)
{
    QList<Group> groups;
    for (const NotchRow &row : windows) {
        const bool joins = !groups.isEmpty() && groups.last().title == row.group;
        if (joins) {
            groups.last().rows << row;
            continue;
        }
        groups << Group{row.group.value_or(row.id), row.group, {row}};
    }
    return groups;
}

} // namespace NotchTooltip
