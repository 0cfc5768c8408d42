#pragma once
// The island's outline on a screen edge: a slab along the edge with rounded
// corners facing into the screen and concave flares where it leaves the
// edge. Built once for the right edge, then mirrored or turned onto the
// actual edge. Joined to a hardware notch it takes the notch's proportions.

#include "Bar/NotchEdge.h"
#include "Notch/NotchState.h"

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

struct SideNotchShape {
    NotchEdge edge = NotchEdge::right;
    std::optional<HardwareNotch> joining;
    double curlRadius = 51.5 * NotchLayout::u;
    double cornerRadius = 39.4 * NotchLayout::u;

    struct Radii {
        double flare = 0;
        double corner = 0;
    };
    // The radii used in a rectangle of that depth and length.
    Radii radii(double depth, double length) const;
    // The closed outline in `rect`'s coordinates (y down).
    QPainterPath path(const QRectF &rect) const;
};
