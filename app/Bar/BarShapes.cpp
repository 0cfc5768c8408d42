/*
 * Draws the rounded rectangle as a path, joins a plain strip to it along an edge that stays
 * square, and turns the outline into a whole-pixel region.
 */
#include "Bar/BarShapes.h"

#include <QtGui/QPainterPath>
#include <QtGui/QPolygon>

QRegion BarShapes::rounded(const QRectF &rect, double radius, std::optional<NotchEdge> squareEdge)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    if (squareEdge) {
        // The strip is `radius` deep: with a rect from x 0 to 100 and radius 12, the right strip
        // covers 88 to 100.
        QRectF square = rect;
        switch (*squareEdge) {
        case NotchEdge::right: square.setLeft(rect.right() - radius); break;
        case NotchEdge::left: square.setRight(rect.left() + radius); break;
        case NotchEdge::bottom: square.setTop(rect.bottom() - radius); break;
        case NotchEdge::top: square.setBottom(rect.top() + radius); break;
        }
        QPainterPath edge;
        edge.addRect(square);
        path = path.united(edge);
    }
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}
