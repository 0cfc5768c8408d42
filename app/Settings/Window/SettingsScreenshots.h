#pragma once
// Renders the settings window with each section, a nested page, the
// collapsed sidebar, and the control kit on one page, into PNG files of a
// folder, from fixtures (nothing of the user's is read).

#include <QtCore/QString>

namespace SettingsScreenshots {
void render(const QString &folder);
}
