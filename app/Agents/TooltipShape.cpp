/*
 * Computes the outline of a card with a tail on one side and paints it as a Qt Quick item. The
 * free functions hold no state: body cuts the tail's strip off the rectangle, clampedTailOffset
 * limits how far the tail slides, and silhouette joins both into one path. TooltipShapeItem keeps
 * the direction, offset and colours and sends every change through shapeChanged, which repaints.
 * Its reported body and offset come from the same functions as the drawing, so QML layout and
 * paint agree.
 */
#include "Agents/TooltipShape.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace TooltipGeometry {

// The match is exact and case-sensitive; any other text gives nothing, which leaves the choice of
// a fallback to the caller.
std::optional<Direction> directionFromRawValue(const QString &raw)
{
    if (raw == QLatin1String("leading"))
        return Direction::leading;
    if (raw == QLatin1String("trailing"))
        return Direction::trailing;
    if (raw == QLatin1String("up"))
        return Direction::up;
    if (raw == QLatin1String("down"))
        return Direction::down;
    return std::nullopt;
}

QString rawValue(Direction direction)
{
    switch (direction) {
    case Direction::leading: return QStringLiteral("leading");
    case Direction::trailing: return QStringLiteral("trailing");
    case Direction::up: return QStringLiteral("up");
    case Direction::down: break;
    }
    return QStringLiteral("down");
}

bool isHorizontal(Direction direction)
{
    return direction == Direction::leading || direction == Direction::trailing;
}

double clampedTailOffset(double side, double offset)
{
    // Half the side, less a corner and half the tail's base. A side of 100 leaves 50 - 18.6 -
    // 16.4, about 15, so an offset of 40 becomes 15 and -40 becomes -15. Below a side of about 70
    // the limit is 0 and the tail stays in the middle.
    const double limit = std::max(0.0, side / 2 - cornerRadius - tailBase / 2);
    return std::min(limit, std::max(-limit, offset));
}

QPainterPath tailPath(const QRectF &frame, Direction direction)
{
    // Worked along two axes: depth from the base to the tip, cross along
    // the base; each direction maps them onto the frame.
    const bool horizontal = isHorizontal(direction);
    const double depth = horizontal ? frame.width() : frame.height();
    const double cross = horizontal ? frame.height() : frame.width();
    // Depth 0 lies on the card's side and full depth at the tip, so trailing and down count back
    // from the frame's right and bottom edges.
    const auto point = [&](double d, double c) {
        switch (direction) {
        case Direction::leading: return QPointF(frame.left() + d, frame.top() + c);
        case Direction::trailing: return QPointF(frame.right() - d, frame.top() + c);
        case Direction::up: return QPointF(frame.left() + c, frame.top() + d);
        case Direction::down: break;
        }
        return QPointF(frame.left() + c, frame.bottom() - d);
    };
    QPainterPath path(point(0, 0));
    // The first control point lies on the base, so the curve leaves along the card's edge and
    // blends into it before turning to the tip.
    path.cubicTo(point(0, 0.25 * cross), point(0.58 * depth, 0.38 * cross), point(depth, cross / 2));
    // Mirrors the first curve about the middle of the base (0.38 against 0.62, 0.25 against 0.75);
    // change both together or the tail leans.
    path.cubicTo(point(0.58 * depth, 0.62 * cross), point(0, 0.75 * cross), point(0, cross));
    path.closeSubpath();
    return path;
}

QRectF body(Direction direction, const QRectF &rect)
{
    switch (direction) {
    // The tail points back at the cell, so the strip is cut from the side facing it: a leading
    // card 200 wide keeps about 171.8 for its body and 28.2 for the tail on its right.
    case Direction::leading: return rect.adjusted(0, 0, -tailDepth, 0);
    case Direction::trailing: return rect.adjusted(tailDepth, 0, 0, 0);
    case Direction::up: return rect.adjusted(0, 0, 0, -tailDepth);
    case Direction::down: break;
    }
    return rect.adjusted(0, tailDepth, 0, 0);
}

QPainterPath silhouette(Direction direction, const QRectF &rect, double tailOffset)
{
    const QRectF b = body(direction, rect);
    const bool horizontal = isHorizontal(direction);
    // The tail slides along the side it sits on, so the limit comes from the body's height for
    // horizontal directions and from its width otherwise.
    const double offset = clampedTailOffset(horizontal ? b.height() : b.width(), tailOffset);
    QRectF frame;
    if (horizontal) {
        // The frame fills exactly the strip that body cut off, so the tail's base meets the card's
        // edge. Centring on `rect` is the same as centring on the body, which is trimmed only
        // across this axis.
        const double x = direction == Direction::leading ? b.right() : rect.left();
        frame = QRectF(x, rect.center().y() - tailBase / 2 + offset, tailDepth, tailBase);
    } else {
        const double y = direction == Direction::up ? b.bottom() : rect.top();
        frame = QRectF(rect.center().x() - tailBase / 2 + offset, y, tailBase, tailDepth);
    }
    QPainterPath card;
    card.addRoundedRect(b, cornerRadius, cornerRadius);
    // Uniting the paths removes the edge between card and tail, so a stroke along the result does
    // not cross the tail's base.
    QPainterPath whole = card.united(tailPath(frame, direction));
    whole.setFillRule(Qt::WindingFill);
    return whole;
}

} // namespace TooltipGeometry

TooltipShapeItem::TooltipShapeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The colour and offset properties also notify through shapeChanged, so this one connection
    // repaints for them all. Setting those members directly in C++ would not emit it.
    connect(this, &TooltipShapeItem::shapeChanged, this, [this] { update(); });
    // The body and the clamped offset depend on the size, so a resize has to notify their bindings
    // as well as repaint.
    connect(this, &QQuickItem::widthChanged, this, &TooltipShapeItem::shapeChanged);
    connect(this, &QQuickItem::heightChanged, this, &TooltipShapeItem::shapeChanged);
}

void TooltipShapeItem::setDirection(const QString &direction)
{
    const auto parsed = TooltipGeometry::directionFromRawValue(direction);
    // An unknown name keeps the current direction, and an unchanged one emits nothing, which
    // spares a repaint.
    if (!parsed || *parsed == m_direction)
        return;
    m_direction = *parsed;
    Q_EMIT shapeChanged();
}

QRectF TooltipShapeItem::bodyRect() const
{
    return TooltipGeometry::body(m_direction, QRectF(0, 0, width(), height()));
}

double TooltipShapeItem::drawnTailOffset() const
{
    const QRectF b = bodyRect();
    // m_tailOffset keeps the value asked for, so a tail held back on a small card moves further
    // out when the card grows.
    return TooltipGeometry::clampedTailOffset(horizontal() ? b.height() : b.width(), m_tailOffset);
}

void TooltipShapeItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    // The raw offset is passed because silhouette clamps it itself.
    const QPainterPath outline = TooltipGeometry::silhouette(m_direction, QRectF(0, 0, width(), height()), m_tailOffset);
    painter->fillPath(outline, m_color);
    // An alpha of 0, the default for both rim and border, switches that stroke off.
    if (m_rimColor.alpha() > 0) {
        painter->setPen(QPen(m_rimColor, 1));
        painter->drawPath(outline);
    }
    if (m_borderColor.alpha() > 0) {
        // Inside the card's edge, and around the card only, not the tail.
        const double r = TooltipGeometry::cornerRadius;
        painter->setPen(QPen(m_borderColor, 1));
        painter->setBrush(Qt::NoBrush);
        // Moved in by half the pen's width on each side, so the stroke's outer edge falls on the
        // body's edge: a body 100 wide gets a rectangle 99 wide.
        painter->drawRoundedRect(bodyRect().adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
}

#include "moc_TooltipShape.cpp"
