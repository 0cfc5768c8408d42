#pragma once
// Renders the Connectors pane (empty and with connectors), the provider
// picker (all providers, and a search that matches nothing), the connector
// form with a failed sign-in test, the delete sheet and the About pane into
// PNG files,
// from connectors stored in a temporary folder with secrets in memory.

#include <QtCore/QString>

namespace ConnectorScreenshots {
void render(const QString &folder);
}
