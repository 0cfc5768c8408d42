#pragma once
// Renders the inbox whose selected alert kept items of a service (its detail
// shows item rows and the chosen item's card) into a PNG file, from fixtures
// in a temporary folder (nothing of the user's is read).

#include <QtCore/QString>

namespace InboxScreenshots {
void renderItems(const QString &folder);
}
