#pragma once
// Renders the island in its typical states into PNG files, for people to
// look at (scripts/screenshots).

#include <QtCore/QString>

namespace NotchScreenshots {
void render(const QString &folder);
}
