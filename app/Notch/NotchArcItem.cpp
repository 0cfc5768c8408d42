/*
 * Paints an arc, dashed or solid, or a filled disc, inside the largest centred square that fits
 * the item. The property setters share one path that emits a single change signal and schedules a
 * repaint, and a change of size also repaints. Painting builds the arc's path from the current
 * fractions and strokes it with a pen made from the other properties.
 */
#include "Notch/NotchArcItem.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

NotchArcItem::NotchArcItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The lambda is needed because update() takes a default argument, which a direct connection to
    // the member function would not supply.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

// Works from the sweep, not the end angle, so an arc may cross three o'clock: 0.75 to 1.25 is a
// half turn. More than a full turn is cut to one, and `to` at or below `from` gives an empty path.
QPainterPath NotchArcItem::arcPath(double side, double inset, double from, double to)
{
    QPainterPath path;
    const double r = std::max(side / 2 - inset, 0.0);
    const double sweep = std::clamp(to - from, 0.0, 1.0);
    if (r <= 0 || sweep <= 0)
        return path;
    const QRectF circle(side / 2 - r, side / 2 - r, 2 * r, 2 * r);
    // Qt measures angles counter-clockwise from three o'clock; the island's
    // fractions run clockwise on the screen.
    path.arcMoveTo(circle, -from * 360);
    // For 0.75 to 1 the start is -270 degrees, which is twelve o'clock, and the -90 degree sweep
    // runs clockwise to three o'clock.
    path.arcTo(circle, -from * 360, -sweep * 360);
    return path;
}

void NotchArcItem::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    if (side <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    // A disc uses only the inset and colour; fractions, caps, dashes and line width have no effect
    // on it.
    if (m_filled) {
        const double r = std::max(side / 2 - m_inset, 0.0);
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawEllipse(QPointF(side / 2, side / 2), r, r);
        return;
    }
    const QPainterPath path = arcPath(side, m_inset, m_from, m_to);
    if (path.isEmpty())
        return;
    QPen pen(m_color, m_lineWidth);
    pen.setCapStyle(m_roundCaps ? Qt::RoundCap : Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Either length above zero turns dashing on. With line width 2, a dash of 0 and a gap of 6
    // give {0.005, 3}: the tiny minimum keeps a mark to draw, which round caps turn into a dot.
    if (m_dashOn > 0 || m_dashOff > 0)
        // Qt's dashes count in line widths; the island's in points.
        pen.setDashPattern({std::max(m_dashOn, 0.01) / m_lineWidth, m_dashOff / m_lineWidth});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

void NotchArcItem::changed()
{
    Q_EMIT arcChanged();
    update();
}

// The equality check keeps an unchanged value from emitting the signal, so QML bindings are not
// re-evaluated and nothing is repainted for it.
#define NOTCH_ARC_SETTER(name, member, type)                                                                      \
    void NotchArcItem::name(type v)                                                                                  \
    {                                                                                                                \
        if (member == v)                                                                                             \
            return;                                                                                                  \
        member = v;                                                                                                  \
        changed();                                                                                                   \
    }
NOTCH_ARC_SETTER(setFrom, m_from, double)
NOTCH_ARC_SETTER(setTo, m_to, double)
NOTCH_ARC_SETTER(setInset, m_inset, double)
NOTCH_ARC_SETTER(setLineWidth, m_lineWidth, double)
NOTCH_ARC_SETTER(setColor, m_color, const QColor &)
NOTCH_ARC_SETTER(setRoundCaps, m_roundCaps, bool)
NOTCH_ARC_SETTER(setDashOn, m_dashOn, double)
NOTCH_ARC_SETTER(setDashOff, m_dashOff, double)
NOTCH_ARC_SETTER(setFilled, m_filled, bool)
#undef NOTCH_ARC_SETTER

#include "moc_NotchArcItem.cpp"
