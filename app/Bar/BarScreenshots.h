#pragma once
// Renders the bar's agent surfaces from fixtures into PNG files of a folder:
// the agents panel with sessions of three projects, an outside agent's
// conversation previewed beside it, and a session's card opened from the bar.

#include <QtCore/QString>
#include <QtGui/QImage>

class QQuickView;

namespace BarScreenshots {
void render(const QString &folder);
// A window as it stands on screen, its clear parts clear.
QImage withClearParts(QQuickView *view);
}
