/*
 * Builds and paints a card with a curved tail on one side. The item's rectangle is split into a
 * body and a strip one tail depth wide, the tail is placed in that strip, and both are merged into
 * one outline. Every helper treats a direction it doesn't recognise like "down", so their results
 * still fit together.
 */
#include "Notch/NotchCardShapeItem.h"

#include "Notch/NotchCards.h"

#include <QtGui/QPainter>

using NotchCards::cornerRadius;
using NotchCards::tailBase;
using NotchCards::tailDepth;

namespace NotchCardShape {

namespace {
bool horizontal(const QString &direction)
{
    return direction == QLatin1String("leading") || direction == QLatin1String("trailing");
}
} // namespace

// The curve is written once in tail-local coordinates and `at` maps it to the screen. With depth
// 10 and cross 20 it runs from (0, 0) to the tip at (10, 10) and back to (0, 20).
QPainterPath tail(const QString &d, const QRectF &f)
{
    // Tail-local: depth from the base to the tip, cross along the base.
    const bool h = horizontal(d);
    const double depth = h ? f.width() : f.height();
    const double cross = h ? f.height() : f.width();
    auto at = [&](double a, double c) {
        if (d == QLatin1String("leading"))
            return QPointF(f.left() + a, f.top() + c);
        if (d == QLatin1String("trailing"))
            return QPointF(f.right() - a, f.top() + c);
        if (d == QLatin1String("up"))
            return QPointF(f.left() + c, f.top() + a);
        return QPointF(f.left() + c, f.bottom() - a);
    };
    QPainterPath path(at(0, 0));
    // The first control point lies on the base line, so the tail leaves the card's edge without a
    // kink. The second curve mirrors the first about the middle of the base.
    path.cubicTo(at(0, 0.25 * cross), at(0.58 * depth, 0.38 * cross), at(depth, cross / 2));
    path.cubicTo(at(0.58 * depth, 0.62 * cross), at(0, 0.75 * cross), at(0, cross));
    path.closeSubpath();
    return path;
}

QRectF body(const QString &d, const QRectF &r)
{
    if (d == QLatin1String("leading"))
        return r.adjusted(0, 0, -tailDepth, 0);
    if (d == QLatin1String("trailing"))
        return r.adjusted(tailDepth, 0, 0, 0);
    if (d == QLatin1String("up"))
        return r.adjusted(0, 0, 0, -tailDepth);
    return r.adjusted(0, tailDepth, 0, 0);
}

QPainterPath silhouette(const QString &d, const QRectF &r, double tailOffset)
{
    const QRectF b = body(d, r);
    const bool h = horizontal(d);
    // The offset is measured from the middle of the side the tail sits on, so the limit uses that
    // side's length. The body is trimmed only across this axis, so it shares its centre with the
    // full rectangle.
    const double offset = NotchCards::clampedTailOffset(tailOffset, h ? b.height() : b.width());
    QRectF frame;
    if (h) {
        const double x = d == QLatin1String("leading") ? b.right() : r.left();
        frame = QRectF(x, r.center().y() - tailBase / 2 + offset, tailDepth, tailBase);
    } else {
        const double y = d == QLatin1String("up") ? b.bottom() : r.top();
        frame = QRectF(r.center().x() - tailBase / 2 + offset, y, tailBase, tailDepth);
    }
    QPainterPath card;
    card.addRoundedRect(b, cornerRadius, cornerRadius);
    // Uniting the shapes removes the shared base edge; otherwise the rim would be stroked across
    // the joint.
    QPainterPath whole = card.united(tail(d, frame));
    whole.setFillRule(Qt::WindingFill);
    return whole;
}

} // namespace NotchCardShape

NotchCardShapeItem::NotchCardShapeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &NotchCardShapeItem::shapeChanged, this, [this] { update(); });
    // Resizes go through shapeChanged, not straight to update(), because bodyRect depends on the
    // size and its bindings must be told too.
    connect(this, &QQuickItem::widthChanged, this, &NotchCardShapeItem::shapeChanged);
    connect(this, &QQuickItem::heightChanged, this, &NotchCardShapeItem::shapeChanged);
}

QRectF NotchCardShapeItem::bodyRect() const
{
    return NotchCardShape::body(m_direction, QRectF(0, 0, width(), height()));
}

void NotchCardShapeItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF rect(0, 0, width(), height());
    const QPainterPath outline = NotchCardShape::silhouette(m_direction, rect, m_tailOffset);
    painter->fillPath(outline, m_color);
    if (m_rimColor.alpha() > 0) {
        painter->setPen(QPen(m_rimColor, 1));
        painter->drawPath(outline);
    }
    if (m_borderColor.alpha() > 0) {
        painter->setPen(QPen(m_borderColor, 1));
        painter->setBrush(Qt::NoBrush);
        // Moving in by half the pen's width keeps the 1-wide stroke inside the body: its left edge
        // is centred at 0.5 and covers 0 to 1.
        painter->drawRoundedRect(bodyRect().adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    }
}
