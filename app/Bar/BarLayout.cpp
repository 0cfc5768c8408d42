/*
 * Works in lengths along the screen edge and offsets across it, which rect() turns into x and y
 * for the edge in use. The inbox, agents and more parts follow one another from start() with gaps
 * of 8. Their lengths recur as plain numbers in several methods, so a changed part or gap must be
 * changed in each.
 */
#include "Bar/BarLayout.h"

#include <algorithm>

double BarLayout::agentsLength() const
{
    // Three dots give 27 for the dots, 22 for the gaps and 24 of padding: 73.
    return dots >= 1 ? 9.0 * dots + 11.0 * (dots - 1) + 24 : 0;
}

double BarLayout::foldedColumn() const
{
    return 40 + 8 + (dots >= 1 ? agentsLength() + 8 : 0) + 40;
}

double BarLayout::tabLength() const
{
    const int r = std::max(restDots, 1);
    // One or two dots stay at the minimum of 48; three give 21 + 16 + 26 = 63.
    return std::max(7.0 * r + 8.0 * (r - 1) + 26, 48.0);
}

double BarLayout::baseLength() const
{
    return std::max(foldedColumn(), tabLength()) + 32;
}

double BarLayout::start() const
{
    // baseLength() ignores moreOpen, so the inbox and agents parts keep their place when the more
    // part unfolds.
    return (baseLength() - foldedColumn()) / 2;
}

double BarLayout::columnAcross() const
{
    // 16 plus the part thickness of 40 fills the panel's 56, which puts the column flush with the
    // panel's right or bottom side.
    return edge == NotchEdge::right || edge == NotchEdge::bottom ? 16 : 0;
}

QRectF BarLayout::rect(double along, double length, double across, double thick) const
{
    return isVertical() ? QRectF(across, along, thick, length) : QRectF(along, across, length, thick);
}

QSizeF BarLayout::panelSize() const
{
    // 144 is what the more part gains in frame() when it opens, from 40 to 184.
    const double length = baseLength() + (moreOpen ? 144 : 0);
    return isVertical() ? QSizeF(thickness, length) : QSizeF(length, thickness);
}

QRectF BarLayout::tab() const
{
    const double t = tabLength();
    const double across = edge == NotchEdge::right || edge == NotchEdge::bottom ? 36 : 0;
    return rect((baseLength() - t) / 2, t, across, 20);
}

std::optional<QRectF> BarLayout::frame(Part part) const
{
    const double s = start();
    switch (part) {
    case Part::inbox: return rect(s, 40, columnAcross(), partThickness);
    case Part::agents:
        if (dots < 1)
            return std::nullopt;
        return rect(s + 48, agentsLength(), columnAcross(), partThickness);
    case Part::more:
        return rect(s + 48 + (dots >= 1 ? agentsLength() + 8 : 0), moreOpen ? 184 : 40, columnAcross(), partThickness);
    }
    return std::nullopt;
}

QRectF BarLayout::column() const
{
    const double length = (dots >= 1 ? agentsLength() + 8 : 0) + (moreOpen ? 232 : 88);
    return rect(start(), length, columnAcross(), partThickness);
}

QList<QRectF> BarLayout::seams() const
{
    QList<QRectF> frames{*frame(Part::inbox)};
    if (const auto agents = frame(Part::agents))
        frames << *agents;
    frames << *frame(Part::more);
    QList<QRectF> result;
    for (qsizetype i = 0; i + 1 < frames.size(); ++i) {
        const QRectF &first = frames[i];
        const QRectF &second = frames[i + 1];
        if (isVertical())
            result << QRectF(first.center().x() - 9, (first.bottom() + second.top()) / 2, 18, 1);
        else
            result << QRectF((first.right() + second.left()) / 2, first.center().y() - 9, 1, 18);
    }
    return result;
}

QPointF BarLayout::restDotCenter(int index) const
{
    const int r = std::max(restDots, 1);
    const double span = 7.0 * r + 8.0 * (r - 1);
    const QRectF t = tab();
    // Dots are 7 wide and 15 apart from centre to centre. A single dot in a tab of 48 lands at
    // 20.5 + 3.5 = 24, its middle.
    const double offset = (tabLength() - span) / 2 + 3.5 + 15.0 * index;
    return isVertical() ? QPointF(t.center().x(), t.top() + offset) : QPointF(t.left() + offset, t.center().y());
}
