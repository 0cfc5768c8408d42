/*
 * Turns the notch state into panel-local rectangles and points, so hit testing and drawing share
 * one geometry. The arithmetic runs in two edge-neutral numbers, a distance along the edge and a
 * depth away from it; edgeRect and edgePoint turn these into x and y for the current edge, and
 * along and across turn a point back. Shape measures from the state are multiplied by sizeScale
 * and shifted by slack. The state is held by reference, so it must outlive this object, and each
 * query reads its current values.
 */
#include "Notch/NotchRegions.h"

#include <cmath>

using NotchLayout::u;

namespace {
constexpr double handleDepth = 51.5 * u;
constexpr double handleSquare = 2 * 38 * u;
constexpr double cardGap = 14 * u;
constexpr double tailDepth = 37.5 * u;
constexpr double cardLength = 300 * u;
constexpr double resetCardStandardHeight = 105 * u;
constexpr double sideHalfDepth = (300 * u + 37.5 * u) / 2;
constexpr double sideCardDepth = 300 * u + 37.5 * u + 14 * u;   // 264.376...
constexpr double flatTooltipExtra = 37.5 * u + 14 * u;          // 38.735...
} // namespace

// The depth is measured inward from the edge, so right and bottom subtract both inset and depth.
// In a panel 400 wide on the right edge, inset 50 and depth 100 give x from 250 to 350.
QRectF NotchRegions::edgeRect(double p, double l, double e, double d) const
{
    const double w = m_panel.width(), h = m_panel.height();
    switch (m.edge) {
    case NotchEdge::right: return QRectF(w - e - d, p, d, l);
    case NotchEdge::left: return QRectF(e, p, d, l);
    case NotchEdge::top: return QRectF(p, e, l, d);
    case NotchEdge::bottom: return QRectF(p, h - e - d, l, d);
    }
    return {};
}

QPointF NotchRegions::edgePoint(double a, double d) const
{
    const double w = m_panel.width(), h = m_panel.height();
    switch (m.edge) {
    case NotchEdge::right: return {w - d, a};
    case NotchEdge::left: return {d, a};
    case NotchEdge::top: return {a, d};
    case NotchEdge::bottom: return {a, h - d};
    }
    return {};
}

QPointF NotchRegions::mapped(double a, double d) const { return edgePoint(a, d); }

double NotchRegions::along(QPointF q) const { return NotchEdges::isVertical(m.edge) ? q.y() : q.x(); }

double NotchRegions::across(QPointF q) const
{
    switch (m.edge) {
    case NotchEdge::right: return m_panel.width() - q.x();
    case NotchEdge::left: return q.x();
    case NotchEdge::top: return q.y();
    case NotchEdge::bottom: return m_panel.height() - q.y();
    }
    return 0;
}

QRectF NotchRegions::notchRect() const
{
    const int n = m.cellCount();
    return edgeRect(m.slack(n), m.shapeLength(n) * m.sizeScale, 0, m.notchDepth() * m.sizeScale);
}

// Centres the pill on the unfolded shape: with a scaled length of 300 and a wake length of 100 it
// starts 100 past the slack.
QRectF NotchRegions::pillRect() const
{
    const int n = m.cellCount();
    const double l = m.shapeLength(n) * m.sizeScale;
    return edgeRect(m.slack(n) + (l - m.wakeLength()) / 2, m.wakeLength(), 0, m.wakeDepth());
}

QRectF NotchRegions::openRect() const
{
    const int n = m.cellCount();
    return edgeRect(m.slack(n), m.shapeLength(n) * m.sizeScale, 0, m.notchDrawnDepth());
}

QRectF NotchRegions::handleRect() const
{
    const int n = m.cellCount();
    const double s = m.slack(n), k = m.sizeScale;
    // The centre follows sizeScale but the square's side does not, so a smaller island keeps the
    // same grab area of 76 u around each handle.
    auto square = [&](double a) {
        const QPointF c = edgePoint(s + a * k, handleDepth * k);
        return QRectF(c.x() - handleSquare / 2, c.y() - handleSquare / 2, handleSquare, handleSquare);
    };
    QRectF rect = square(m.shapeLength(n));
    if (m.showsMoveHandle)
        rect = rect.united(square(NotchState::moveAlong));
    return rect;
}

QRectF NotchRegions::island() const { return m.isExpanded ? notchRect().united(handleRect()) : pillRect(); }

// The state tests handles in unscaled units counted from the shape's start, so slack is taken off
// before dividing by the scale.
bool NotchRegions::isOverOrb(QPointF q) const
{
    return m.isOnOrbHandle((along(q) - m.slack(m.cellCount())) / m.sizeScale, across(q) / m.sizeScale);
}

bool NotchRegions::isOverMoveHandle(QPointF q) const
{
    return m.isOnMoveHandle((along(q) - m.slack(m.cellCount())) / m.sizeScale, across(q) / m.sizeScale);
}

// Both ends of a cell's span count as hits, and the search runs upward, so a point on the border
// of two cells goes to the lower index.
std::optional<int> NotchRegions::cellIndex(double a) const
{
    const int n = m.cellCount();
    const double s = m.slack(n), k = m.sizeScale, half = m.cellPitch() * k / 2;
    for (int i = 0; i < n; ++i)
        if (std::abs(a - (s + m.ringCenter(i) * k)) <= half)
            return i;
    return std::nullopt;
}

double NotchRegions::tooltipLength(const NotchCell &cell) const
{
    return NotchEdges::isVertical(m.edge) ? m.cardHeight(cell) : cardLength;
}

// The rectangle starts at the notch's drawn depth, so it takes in the gap and the tail and leaves
// no dead strip between island and card. On a flat edge a card 100 high gives a depth of 100 +
// 38.735 = 138.735. On a side edge the height runs along the edge and the depth is fixed.
std::optional<QRectF> NotchRegions::tooltipRect(int i) const
{
    if (i < 0 || i >= m.cellCount())
        return std::nullopt;
    const double c = m.cardHeight(m.cells[i]);
    const bool side = NotchEdges::isVertical(m.edge);
    const double l = side ? c : cardLength;
    const double d = side ? sideCardDepth : c + flatTooltipExtra;
    return edgeRect(m.tooltipAlong(i, l) - l / 2, l, m.notchDrawnDepth(), d);
}

std::optional<QRectF> NotchRegions::agentCardRect() const
{
    const auto index = m.agentSessionIndex();
    if (!index)
        return std::nullopt;
    const QSizeF extent = m.agentCardExtent();
    const double l = extent.width();
    return edgeRect(m.agentCardAlong(*index) - l / 2, l, m.notchDrawnDepth(), extent.height() + flatTooltipExtra);
}

// Without an index the card is placed at cell 0, and until a height is known the standard 105 u
// stands in.
QRectF NotchRegions::resetCardRect(std::optional<int> index) const
{
    const int i = index.value_or(0);
    const bool side = NotchEdges::isVertical(m.edge);
    const double height = m.resetCardHeight.value_or(resetCardStandardHeight);
    const double l = side ? height : cardLength;
    const double d = side ? sideCardDepth : height + tailDepth + cardGap;
    return edgeRect(m.tooltipAlong(i, l) - l / 2, l, m.notchDrawnDepth(), d);
}

// An empty session index compares unequal to any number, so the tooltip is then used.
std::optional<QRectF> NotchRegions::cardRect(int index) const
{
    if (m.showsAgentSession() && m.agentSessionIndex() == index)
        return agentCardRect();
    return tooltipRect(index);
}

QList<QRectF> NotchRegions::interactive(bool resetAlert, std::optional<int> resetIndex) const
{
    QList<QRectF> rects{island()};
    if (m.showsAgentSession())
        if (const auto card = agentCardRect())
            rects << *card;
    if (m.isExpanded && resetAlert)
        rects << resetCardRect(resetIndex);
    if (m.isExpanded && m.hoveredIndex)
        if (const auto card = cardRect(*m.hoveredIndex))
            rects << *card;
    return rects;
}

double NotchRegions::ring(int index) const
{
    return m.slack(m.cellCount()) + m.ringCenter(index) * m.sizeScale;
}

QPointF NotchRegions::orbCentre() const
{
    const int n = m.cellCount();
    return mapped(m.slack(n) + m.shapeLength(n) * m.sizeScale, handleDepth * m.sizeScale);
}

QPointF NotchRegions::moveCentre() const
{
    return mapped(m.slack(m.cellCount()) + NotchState::moveAlong * m.sizeScale, handleDepth * m.sizeScale);
}

// Centres card and tail without the gap, so this point lies half a gap (7 u) deeper than the
// centre of tooltipRect. Unlike tooltipRect it does not check the index, which must name an
// existing cell.
QPointF NotchRegions::tooltipCentre(int index) const
{
    const NotchCell &cell = m.cells[index];
    const bool side = NotchEdges::isVertical(m.edge);
    const double half = side ? sideHalfDepth : (m.cardHeight(cell) + tailDepth) / 2;
    return mapped(m.tooltipAlong(index, tooltipLength(cell)), half + m.notchDrawnDepth() + cardGap);
}

// Zero when the card is centred on its ring. With the ring at 120 and the card's centre at 150 it
// is -30, which puts the tail 30 before the centre.
double NotchRegions::tooltipTailOffset(int index) const
{
    return ring(index) - m.tooltipAlong(index, tooltipLength(m.cells[index]));
}

QPointF NotchRegions::resetCardCentre(int index) const
{
    const bool side = NotchEdges::isVertical(m.edge);
    const double height = m.resetCardHeight.value_or(resetCardStandardHeight);
    const double a = m.tooltipAlong(index, side ? height : cardLength);
    return mapped(a, (side ? sideHalfDepth : (height + tailDepth) / 2) + m.notchDrawnDepth() + cardGap);
}

double NotchRegions::agentCardTailOffset(int index) const { return ring(index) - m.agentCardAlong(index); }

QPointF NotchRegions::agentCardCentre(int index) const
{
    return mapped(m.agentCardAlong(index), m.notchDrawnDepth() + cardGap + (m.agentCardExtent().height() + tailDepth) / 2);
}
