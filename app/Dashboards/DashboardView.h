#pragma once
// Turns one computed dashboard into what the pane draws: every text, colour,
// bar and point, as plain values for QML. The views compute nothing; the
// hover readouts are here too.

#include "Metrics/Dashboard.h"

#include <QtCore/QHash>
#include <QtCore/QVariantMap>

namespace DashboardView {

struct Context {
    QHash<QString, QString> providerNames; // provider id -> display name
    int alertLimit = 500;
};

QVariantMap build(const Dashboard &dashboard, const Context &context);

// The headline of each chart while the pointer rests on it.
QVariantMap timelineReadout(const Dashboard &dashboard, const Context &context, int bucket);
QVariantMap backlogReadout(const Dashboard &dashboard, const QDateTime &moment);
QVariantMap responseReadout(const Dashboard &dashboard, int bin);
QVariantMap heatmapReadout(const Heatmap &heatmap, int row, int hour);

// The open count at a moment: the last backlog point at or before it, else
// the first point; 0 for an empty backlog.
qint64 openAlertsAt(const Dashboard &dashboard, const QDateTime &moment);

QVariantMap table(const QStringList &columns, const QList<QStringList> &rows);

} // namespace DashboardView
