#pragma once
// The screens as the bar and the island place themselves on them: a stable
// id for each, its frame and its work area. Placement rules are written in
// y-up coordinates (origin at the primary screen's bottom-left); the
// desktop's top-left coordinates are converted here and nowhere else.

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>

class QScreen;

namespace ScreenGeometry {

struct Screen {
    QString id;       // stable across reconnection; empty when unknown
    QString name;     // as the desktop names it
    QRectF frame;     // y-up
    QRectF visible;   // the work area (without panels and docks), y-up
    bool operator==(const Screen &) const = default;
};

// Manufacturer, model and serial number; the connector's name when the
// screen reports no serial number.
QString id(const QScreen *screen);
// The connected screens, the primary one first.
QList<Screen> screens();

// Between the desktop's coordinates and y-up ones; its own inverse.
QRectF flipped(const QRectF &rect);
QPointF flipped(const QPointF &point);
// The same with a given primary screen height (for tests).
QRectF flipped(const QRectF &rect, double primaryHeight);
QPointF flipped(const QPointF &point, double primaryHeight);

} // namespace ScreenGeometry
