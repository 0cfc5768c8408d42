#pragma once
// Renders the Alerts pane (its list, a two-column alert page, a compact
// page) and an item card with rich text into PNG files, from fixtures
// stored in a temporary folder (nothing of the user's is read).

#include <QtCore/QString>
#include <QtCore/QUuid>

namespace AlertScreenshots {
void render(const QString &folder);
// The page of the alert "Large orders" over the agent dock; the caller
// installs the agent views' hub, with a session on that alert, and the dock.
void renderDocked(const QString &folder);
// The alert the docked page shows.
QUuid dockedAlert();
}
