#pragma once
// Renders the inbox whose selected alert kept items of a service (its detail
// shows item rows and the chosen item's card) into a PNG file, from fixtures
// in a temporary folder (nothing of the user's is read).

#include <QtCore/QString>
#include <QtCore/QUuid>

#include <memory>

class InboxHubbing;

namespace InboxScreenshots {
void renderItems(const QString &folder);
// The inbox over a fixture hub whose sessions work on the two alerts: the
// first alert's agent asks (session bar, conversation card), the second's
// takes words (the reply field under the card).
void renderAgent(const QString &folder, std::shared_ptr<InboxHubbing> hub, const QUuid &asking, const QUuid &replying);
}
