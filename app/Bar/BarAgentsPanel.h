#pragma once
// The bar's agents panel: the agents grouped by project in the order first
// seen, each row's help text and end button, and the part of a row's frame
// the pointer can reach. A row scrolled partly out of the list's view only
// answers the pointer over its visible part, and one scrolled out of view
// not at all, so a hidden row can never be hovered or previewed.

#include "Bar/BarModel.h"

#include <QtCore/QRectF>

namespace BarAgentsPanel {

struct Project {
    QString name;
    QList<BarModel::Agent> agents;
    bool operator==(const Project &) const = default;
};

QList<Project> projects(const QList<BarModel::Agent> &agents);
// "asks you", "working", "done", "idle".
QString statusWord(BarModel::Agent::Status status);
// The kind's full name, " · " and the status word.
QString help(const BarModel::Agent &agent);
// "End its process" or "Put it away".
QString endHelp(const BarModel::Agent &agent);
// The row's frame cut to the list's visible rectangle; none when nothing of
// it shows.
std::optional<QRectF> reachable(const QRectF &row, const QRectF &visibleList);

} // namespace BarAgentsPanel
