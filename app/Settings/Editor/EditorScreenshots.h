#pragma once
// Renders the monitor editor from fixtures into PNG files: each query body,
// the test preview with rows and with an error, and the schedule section.

#include <QtCore/QString>

namespace EditorScreenshots {
void render(const QString &folder);
}
