#pragma once
// Pictures of the Dashboards pane from a 500-alert fixture (light and dark)
// and of a monitor's history chart, for scripts/screenshots.

#include <QtCore/QString>

namespace DashboardScreenshots {
void render(const QString &folder);
}
