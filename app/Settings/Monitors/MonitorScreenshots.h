#pragma once
// Renders the Monitors pane (the list with mixed states, the empty state
// with its templates, the kind step of a service, a monitor's page with its
// rows and an item detail loading) into PNG files, from a temporary watches
// folder (nothing of the user's is read).

#include <QtCore/QString>

namespace MonitorScreenshots {
void render(const QString &folder);
}
