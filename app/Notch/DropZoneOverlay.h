#pragma once
// The click-through window that covers one screen while the island is
// dragged to another edge, showing the four drop zones. Made on the first
// `show`, updated in place by later ones, dropped by `hide`.

#include <QtCore/QRectF>

#include <memory>
#include <optional>

#include "Bar/NotchEdge.h"

class QQuickView;

class DropZoneOverlay {
public:
    DropZoneOverlay();
    ~DropZoneOverlay();

    // `screen` in the desktop's top-left-origin coordinates.
    void show(const QRectF &screen, std::optional<NotchEdge> target, double restingDepth, double restingLength,
              bool reduceMotion);
    void hide();
    QQuickView *view() const { return m_view.get(); }

private:
    std::unique_ptr<QQuickView> m_view;
};
