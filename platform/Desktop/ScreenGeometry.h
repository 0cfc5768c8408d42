#pragma once
// The screens as the bar and the island place themselves on them: a stable
// id for each, its frame and its work area. Placement rules are written in
// y-up coordinates (origin at the primary screen's bottom-left); the
// desktop's top-left coordinates are converted here and nowhere else.

#include <QtCore/QList>
#include <QtCore/QObject>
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

// Says when the screens change: one is added or removed, one moves or
// changes size or work area, or another becomes the primary one. Several
// changes made at once (a resize moves the work area too) are told once,
// after they have all landed; read screens() again then.
class Changes : public QObject {
    Q_OBJECT
public:
    explicit Changes(QObject *parent = nullptr);

Q_SIGNALS:
    void changed();

private:
    void follow(QScreen *screen);
    void schedule();
    bool m_pending = false;
};

} // namespace ScreenGeometry
