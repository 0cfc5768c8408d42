#pragma once
// Renders the Connectors pane (empty and with connectors), the provider
// picker (all providers, the whole of it so every mark shows, and a search
// that matches nothing), the connector
// form with a failed sign-in test, the delete sheet and the About pane into
// PNG files,
// from connectors stored in a temporary folder with secrets in memory.

#include <QtCore/QString>

namespace ConnectorScreenshots {
// `pickerMarksOnly`: only the whole picker, for a second run at another scale.
void render(const QString &folder, bool pickerMarksOnly = false);
}
