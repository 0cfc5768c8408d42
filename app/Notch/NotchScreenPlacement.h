#pragma once
// Where the island's panel goes on a screen. The arithmetic runs in y-up
// global coordinates (origin at the bottom-left of the primary screen, y
// upward); the desktop's own top-left coordinates are converted once, at the
// platform's door, with `flipped`.

#include "Bar/NotchEdge.h"
#include "Notch/NotchState.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

struct NotchScreen {
    QString id;   // stable identity; empty when the screen has none
    QRectF frame; // y-up global coordinates
    std::optional<HardwareNotch> hardwareNotch;
    bool operator==(const NotchScreen &) const = default;
};

namespace NotchScreenPlacement {

// Between y-down (the desktop's) and y-up coordinates; its own inverse.
QRectF flipped(const QRectF &rect, double primaryHeight);
QPointF flipped(QPointF point, double primaryHeight);

// The display choice: the screen with that id, else the first one.
const NotchScreen *choose(const QList<NotchScreen> &screens, const QString &wantedId);

// The panel's frame (y-up) for a panel of `size` on `edge` of `screen`.
// `slack` lets the panel hang past the screen's ends; `trailingExtent` keeps
// the orb on screen at the trailing end.
QRectF frame(NotchEdge edge, QSizeF size, double alongOffset, double slack, double trailingExtent, const QRectF &screen);
// The stretch of the panel's length that lies on the screen, measured down
// from the panel's top on side edges and right from its left on the others.
std::optional<AlongRange> visibleRange(NotchEdge edge, const QRectF &panel, const QRectF &screen);

// Rounds to the nearest whole point, halves away from zero.
double roundHalfAway(double value);

} // namespace NotchScreenPlacement
