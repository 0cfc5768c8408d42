#include "Bar/BarPlacement.h"

#include <algorithm>

namespace BarPlacement {

QRectF bar(NotchEdge edge, QSizeF size, double foldedLength, const QRectF &frame, const QRectF &visible)
{
    const double w = size.width(), h = size.height(), b = foldedLength;
    // QRectF's top() is the smaller y: in y-up coordinates that is the bottom.
    const double minX = frame.left(), maxX = frame.left() + frame.width();
    const double midX = (minX + maxX) / 2, midY = frame.top() + frame.height() / 2;
    const double vMinX = visible.left(), vMaxX = visible.left() + visible.width();
    const double vMinY = visible.top(), vMaxY = visible.top() + visible.height();
    double x = 0, y = 0;
    switch (edge) {
    case NotchEdge::right: x = maxX - w; y = midY + b / 2 - h; break;
    case NotchEdge::left: x = minX; y = midY + b / 2 - h; break;
    case NotchEdge::top: x = midX - b / 2; y = vMaxY - h; break;
    case NotchEdge::bottom: x = midX - b / 2; y = vMinY; break;
    }
    if (NotchEdges::isVertical(edge))
        y = std::min(vMaxY - h, std::max(y, vMinY));
    else
        x = std::min(vMaxX - w, std::max(x, vMinX));
    return QRectF(x, y, w, h);
}

QRectF beside(NotchEdge edge, const QRectF &anchor, QSizeF size, const std::optional<QRectF> &visible)
{
    const double w = size.width(), h = size.height();
    const double minX = anchor.left(), maxX = anchor.left() + anchor.width();
    const double minY = anchor.top(), maxY = anchor.top() + anchor.height();
    double x = 0, y = 0;
    switch (edge) {
    case NotchEdge::right: x = minX + 12 - w; y = (minY + maxY) / 2 - h / 2; break;
    case NotchEdge::left: x = maxX - 12; y = (minY + maxY) / 2 - h / 2; break;
    case NotchEdge::top: x = (minX + maxX) / 2 - w / 2; y = minY + 12 - h; break;
    case NotchEdge::bottom: x = (minX + maxX) / 2 - w / 2; y = maxY - 12; break;
    }
    if (visible) {
        x = std::min(visible->left() + visible->width() - w, std::max(x, visible->left()));
        y = std::min(visible->top() + visible->height() - h, std::max(y, visible->top()));
    }
    return QRectF(x, y, w, h);
}

QRectF onScreen(const QRectF &r, const QRectF &barFrame)
{
    const double barMaxY = barFrame.top() + barFrame.height();
    return QRectF(barFrame.left() + r.left(), barMaxY - (r.top() + r.height()), r.width(), r.height());
}

QRectF reach(BarLayout layout, const QRectF &barFrame)
{
    layout.moreOpen = true;
    const QSizeF size = layout.panelSize();
    const double y = NotchEdges::isVertical(layout.edge) ? barFrame.top() + barFrame.height() - size.height()
                                                         : barFrame.top();
    const QRectF panel(QPointF(barFrame.left(), y), size);
    return onScreen(layout.column().united(layout.tab()), panel);
}

QPointF moreCenter(const BarLayout &layout, const QRectF &barFrame)
{
    const QRectF more = layout.frame(BarLayout::Part::more).value_or(QRectF());
    return onScreen(QRectF(more.topLeft(), QSizeF(40, 40)), barFrame).center();
}

} // namespace BarPlacement
