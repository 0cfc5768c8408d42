#pragma once
// The four places the island can rest while it is dragged to another edge,
// and the edge a pointer position belongs to. Points and rectangles are
// measured from the screen's top-left corner, y downward.

#include "Bar/NotchEdge.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace EdgeDropZones {
// The nearest edge; ties go to the first of right, left, top, bottom.
NotchEdge edge(QPointF point, QSizeF screen);
// Where the folded island rests on `edge`, centred along it.
QRectF zone(NotchEdge edge, QSizeF screen, double restingDepth, double restingLength);
} // namespace EdgeDropZones
