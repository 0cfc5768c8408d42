#pragma once
// Pictures of the welcome window at every step (and with a tool connected
// and a connector form open) and of the tour's card at its kinds of step,
// from a watch center in a temporary folder.

#include <QtCore/QString>

namespace OnboardingScreenshots {
void render(const QString &folder);
}
