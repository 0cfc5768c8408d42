/*
 * Computes the panel's frame on a chosen screen and the part of it that is visible, as pure
 * functions without shared state. Callers bring desktop coordinates through flipped first, since
 * frame and visibleRange count y upward.
 */
#include "Notch/NotchScreenPlacement.h"

#include <algorithm>
#include <cmath>

namespace NotchScreenPlacement {

QRectF flipped(const QRectF &rect, double primaryHeight)
{
    return QRectF(rect.x(), primaryHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flipped(QPointF point, double primaryHeight) { return QPointF(point.x(), primaryHeight - point.y()); }

const NotchScreen *choose(const QList<NotchScreen> &screens, const QString &wantedId)
{
    if (!wantedId.isEmpty())
        for (const NotchScreen &screen : screens)
            if (!screen.id.isEmpty() && screen.id == wantedId)
                return &screen;
    return screens.isEmpty() ? nullptr : &screens.first();
}

double roundHalfAway(double value) { return std::round(value); }

namespace {
// std::clamp is undefined when the bounds cross, as they can for a panel longer than its screen;
// the lower bound wins then.
double clamped(double centre, double lower, double upper)
{
    return lower > upper ? lower : std::clamp(centre, lower, upper);
}
} // namespace

QRectF frame(NotchEdge edge, QSizeF size, double a, double s, double t, const QRectF &f)
{
    // The tiny subtraction keeps floating-point noise from adding a point: 300.0000000001 stays
    // 300, while 300.2 becomes 301.
    const double w = std::ceil(size.width() - 1e-9), h = std::ceil(size.height() - 1e-9);
    double x = 0, y = 0;
    // y-up: the screen's top is f.bottom() in Qt's terms, so name them plainly.
    const double minX = f.left(), maxX = f.left() + f.width(), minY = f.top(), maxY = f.top() + f.height();
    if (NotchEdges::isVertical(edge)) {
        x = edge == NotchEdge::right ? maxX - w : minX;
        // With y upward, a positive offset moves the panel down, and the trailing end is the
        // bottom.
        y = clamped((minY + maxY) / 2 - h / 2 - a, minY - s + t, maxY - h + s);
    } else {
        x = clamped((minX + maxX) / 2 - w / 2 + a, minX - s, maxX - w + s - t);
        y = edge == NotchEdge::top ? maxY - h : minY;
    }
    return QRectF(roundHalfAway(x), roundHalfAway(y), w, h);
}

std::optional<AlongRange> visibleRange(NotchEdge edge, const QRectF &panel, const QRectF &screen)
{
    const QRectF cut = panel.intersected(screen);
    if (cut.isEmpty())
        return std::nullopt;
    // A panel from y -50 to 950 on a screen starting at 0 gives the range 0 to 950.
    const double panelMaxY = panel.top() + panel.height();
    if (NotchEdges::isVertical(edge))
        return AlongRange{panelMaxY - (cut.top() + cut.height()), panelMaxY - cut.top()};
    return AlongRange{cut.left() - panel.left(), cut.left() + cut.width() - panel.left()};
}

} // namespace NotchScreenPlacement
