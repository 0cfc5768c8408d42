/*
 * Works out how a hover card's tail is placed and shaped, and paints it as a Qt Quick item. The
 * namespace functions are pure: they turn a direction name into the enum, clamp the tail's offset
 * and build the outline for a frame. The item keeps the direction as the enum and converts to and
 * from text in its property accessors. A setter signals only when the value really changes, the
 * constructor ties those signals to a repaint, and paint() builds the path anew from the current
 * size.
 */
#include "Agents/TooltipTail.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace TooltipGeometry {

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

bool isHorizontal(Direction direction)
{
    return direction == Direction::leading || direction == Direction::trailing;
}

double clampedTailOffset(double side, double offset)
{
    // With a side of 200 the limit is 100 - 18.6 - 16.4, about 65, so an offset of 80 becomes 65
    // and -80 becomes -65. A side shorter than about 70 leaves no room; the outer max then makes
    // the limit 0 and the tail sits in the middle.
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
    // Depth 0 lies on the base's edge: left for leading, right for trailing, top for up, bottom
    // for down.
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
    // The second curve mirrors the first about cross / 2. Each has a control point at depth 0, so
    // the outline leaves and rejoins the base along the card's side, without a corner.
    path.cubicTo(point(0, 0.25 * cross), point(0.58 * depth, 0.38 * cross), point(depth, cross / 2));
    path.cubicTo(point(0.58 * depth, 0.62 * cross), point(0, 0.75 * cross), point(0, cross));
    path.closeSubpath();
    return path;
}

} // namespace TooltipGeometry

TooltipTailItem::TooltipTailItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &TooltipTailItem::directionChanged, this, [this] { update(); });
    connect(this, &TooltipTailItem::colorChanged, this, [this] { update(); });
}

void TooltipTailItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(TooltipGeometry::tailPath(QRectF(0, 0, width(), height()), m_direction), m_color);
}

QString TooltipTailItem::direction() const
{
    switch (m_direction) {
    case TooltipGeometry::Direction::leading: return QStringLiteral("leading");
    case TooltipGeometry::Direction::trailing: return QStringLiteral("trailing");
    case TooltipGeometry::Direction::up: return QStringLiteral("up");
    case TooltipGeometry::Direction::down: break;
    }
    return QStringLiteral("down");
}

void TooltipTailItem::setDirection(const QString &direction)
{
    // An unknown name is ignored and the old direction stays.
    const auto parsed = TooltipGeometry::directionFromRawValue(direction);
    if (!parsed || *parsed == m_direction)
        return;
    m_direction = *parsed;
    Q_EMIT directionChanged();
}

void TooltipTailItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
}
