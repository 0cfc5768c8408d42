#pragma once
// What a cell's hover card says: its title, plan and mark, then either its
// status text or its measured rows, gathered into the groups they are listed
// under (only neighbours merge), and the link it offers.

#include "Notch/NotchCell.h"
#include "Notch/NotchLook.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace NotchTooltip {

struct Group {
    QString id;
    std::optional<QString> title;
    QList<NotchRow> rows;
    bool operator==(const Group &) const = default;
};
QList<Group> groupedWindows(const QList<NotchRow> &windows);

} // namespace NotchTooltip
