#pragma once
// Renders the Alerts pane (its list, a two-column alert page, a compact
// page) and an item card with rich text into PNG files, from fixtures
// stored in a temporary folder (nothing of the user's is read).

#include <QtCore/QString>

namespace AlertScreenshots {
void render(const QString &folder);
}
