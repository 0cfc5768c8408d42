/*
 * Draws the island's outline in its own frame, with x as depth (0 faces into the screen, d lies on
 * the edge) and y as length. path() reads depth and length from the rectangle, has radii() fit the
 * curves to them, and then maps each point to the edge in use.
 */
#include "Notch/SideNotchShape.h"

#include <algorithm>
#include <limits>

SideNotchShape::Radii SideNotchShape::radii(double d, double l) const
{
    const double flare = joining ? 14 * NotchLayout::u : curlRadius;
    const double cap = joining ? joining->height / 2 : std::numeric_limits<double>::max();
    // The order matters: the corner is sized first, the flare gets the depth that is left, and the
    // corner then shrinks to the length left between the flares. With d 40, l 50, a flare of 20
    // and a corner of 30, r0 is 20, fl 20 and rc (50 - 40) / 2 = 5.
    const double r0 = std::max(0.0, std::min({d / 2, cap, cornerRadius}));
    const double fl = std::max(0.0, std::min({d - r0, l / 2, flare}));
    const double rc = std::max(0.0, std::min((l - 2 * fl) / 2, r0));
    return {fl, rc};
}

namespace {
// Qt's arcTo measures angles counter-clockwise on a y-down canvas, so the
// clockwise-on-screen angles of the outline are negated.
void arc(QPainterPath &path, QPointF centre, double r, double from, double to)
{
    // Without a radius the next lineTo runs straight to the corner point, so the outline stays
    // connected.
    if (r <= 0)
        return;
    path.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -from, -(to - from));
}
} // namespace

QPainterPath SideNotchShape::path(const QRectF &rect) const
{
    const bool vertical = NotchEdges::isVertical(edge);
    const double d = vertical ? rect.width() : rect.height();
    const double l = vertical ? rect.height() : rect.width();
    const auto [fl, rc] = radii(d, l);

    QPainterPath canonical;
    canonical.moveTo(d, 0);
    arc(canonical, {d - fl, 0}, fl, 0, 90);
    canonical.lineTo(rc, fl);
    arc(canonical, {rc, fl + rc}, rc, 270, 180);
    canonical.lineTo(0, l - fl - rc);
    arc(canonical, {rc, l - fl - rc}, rc, 180, 90);
    canonical.lineTo(d - fl, l - fl);
    arc(canonical, {d - fl, l}, fl, 270, 360);
    canonical.closeSubpath();

    auto map = [&](QPointF q) -> QPointF {
        switch (edge) {
        case NotchEdge::right: break;
        case NotchEdge::left: q = QPointF(d - q.x(), q.y()); break;
        case NotchEdge::top: q = QPointF(q.y(), d - q.x()); break;
        case NotchEdge::bottom: q = QPointF(q.y(), q.x()); break;
        }
        return q + rect.topLeft();
    };
    QPainterPath mapped;
    for (int i = 0; i < canonical.elementCount(); ++i) {
        const QPainterPath::Element e = canonical.elementAt(i);
        if (e.isMoveTo()) {
            mapped.moveTo(map(e));
        } else if (e.isLineTo()) {
            mapped.lineTo(map(e));
        } else if (e.isCurveTo()) {
            // A curve is stored as three elements, its two control points and its end, so the two
            // after this one are consumed here.
            mapped.cubicTo(map(e), map(canonical.elementAt(i + 1)), map(canonical.elementAt(i + 2)));
            i += 2;
        }
    }
    return mapped;
}
