/*
 * Maps a pointer position to its nearest screen edge and computes the resting rectangle on an
 * edge.
 */
#include "Notch/EdgeDropZones.h"

#include <algorithm>

namespace EdgeDropZones {

NotchEdge edge(QPointF p, QSizeF size)
{
    // The order has to match the `NotchEdge` values, as the index is cast to one. At (1900, 500)
    // on 1920 by 1080 the distances are 20, 1900, 500 and 580, so index 0 wins.
    const double distances[] = {size.width() - p.x(), p.x(), p.y(), size.height() - p.y()};
    const double nearest = *std::min_element(std::begin(distances), std::end(distances));
    for (int i = 0; i < 4; ++i)
        if (distances[i] == nearest)
            return NotchEdge(i);
    return NotchEdge::right;
}

QRectF zone(NotchEdge edge, QSizeF size, double d, double l)
{
    const double w = size.width(), h = size.height();
    switch (edge) {
    case NotchEdge::right: return QRectF(w - d, (h - l) / 2, d, l);
    case NotchEdge::left: return QRectF(0, (h - l) / 2, d, l);
    case NotchEdge::top: return QRectF((w - l) / 2, 0, l, d);
    case NotchEdge::bottom: return QRectF((w - l) / 2, h - d, l, d);
    }
    return {};
}

} // namespace EdgeDropZones
