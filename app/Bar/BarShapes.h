#pragma once
// The shapes the bar's windows are cut to without a compositor.

#include "Bar/NotchEdge.h"

#include <QtCore/QRectF>
#include <QtGui/QRegion>

#include <optional>

namespace BarShapes {

// A rectangle rounded by `radius`, as the pixels a Rectangle of QML covers;
// `squareEdge` keeps the corners on that screen edge square.
QRegion rounded(const QRectF &rect, double radius, std::optional<NotchEdge> squareEdge = std::nullopt);

} // namespace BarShapes
