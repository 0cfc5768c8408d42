#pragma once
// The edge bar's geometry: given the edge, the agent dots, the resting dots
// and whether the more part is open, the panel's size and the rectangles of
// everything drawn in it. Panel coordinates: origin top-left, y downwards.

#include "Bar/NotchEdge.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <optional>

struct BarLayout {
    enum class Part { inbox, agents, more };

    NotchEdge edge = NotchEdge::right;
    int dots = 0;
    int restDots = 0;
    bool moreOpen = false;

    bool operator==(const BarLayout &) const = default;

    static constexpr double thickness = 56;
    static constexpr double partThickness = 40;

    QSizeF panelSize() const;
    QRectF tab() const;
    std::optional<QRectF> frame(Part part) const;
    QRectF column() const;
    QList<QRectF> seams() const;
    QPointF restDotCenter(int index) const;
    // The panel's length along the edge while the more part is closed.
    double baseLength() const;

private:
    bool isVertical() const { return NotchEdges::isVertical(edge); }
    double agentsLength() const;
    double foldedColumn() const;
    double tabLength() const;
    double start() const;
    double columnAcross() const;
    QRectF rect(double along, double length, double across, double thick) const;
};
