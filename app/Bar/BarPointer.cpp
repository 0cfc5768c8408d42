/*
 * Decides one poll of the pointer without keeping state: step() compares the Input with what is
 * under the pointer and returns the changes as Actions. While folded, only the tab matters. While
 * expanded, it settles the hovered part, then the row, then the preview card, and last the fold
 * timer, each stage using the results of those before it. idleWaitMs() and distanceOutside() serve
 * to space out the polls while the pointer is far away.
 */
#include "Bar/BarPointer.h"

#include <algorithm>
#include <cmath>

namespace BarPointer {

namespace {
QRectF onScreen(const QRectF &r, const QPointF &origin)
{
    return r.translated(origin);
}

// Hit tests include the far edges: a pointer on the boundary is inside.
bool contains(const QRectF &r, const QPointF &p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}
} // namespace

Actions step(const Input &in)
{
    Actions out;
    out.awaySince = in.awaySince;
    const QPointF p = in.pointer;
    if (!in.expanded) {
        if (contains(grown(onScreen(in.layout.tab(), in.panelOrigin), tabMargin), p))
            out.expand = true;
        return out;
    }

    std::optional<BarLayout::Part> part;
    // The parts lie 8 apart but each grows by 6, so their hit areas overlap by 4; the earlier part
    // in this list wins there.
    for (BarLayout::Part candidate : {BarLayout::Part::inbox, BarLayout::Part::agents, BarLayout::Part::more}) {
        const auto frame = in.layout.frame(candidate);
        if (frame && contains(grown(onScreen(*frame, in.panelOrigin), partMargin), p)) {
            part = candidate;
            break;
        }
    }
    const bool overSide = in.side && contains(grown(*in.side, sideMargin), p);
    const bool overColumn = contains(grown(onScreen(in.layout.column(), in.panelOrigin), columnMargin), p);
    const bool overCard = in.card && contains(*in.card, p);
    auto wantsSide = [&](BarLayout::Part which) {
        if (in.cardOpened)
            return false;
        switch (which) {
        case BarLayout::Part::inbox: return true;
        case BarLayout::Part::agents: return in.hasAgents;
        case BarLayout::Part::more: return in.showsSettings;
        }
        return false;
    };
    // Row frames are relative to the side panel, so the pointer is moved into its coordinates.
    // This reads in.side unchecked: call it only when overSide holds.
    auto rowAt = [&]() -> std::optional<QString> {
        const QPointF local = p - in.side->topLeft();
        for (auto it = in.rowFrames.cbegin(); it != in.rowFrames.cend(); ++it)
            if (contains(it.value(), local))
                return it.key();
        return std::nullopt;
    };

    std::optional<QString> row;
    std::optional<BarLayout::Part> hoveredNow = in.hovered;
    if (part) {
        // The same part counts again when its side panel should be showing but is not, which
        // brings the panel back.
        if (!in.hovered || *in.hovered != *part || (wantsSide(*part) && !in.side)) {
            out.setHovered = true;
            out.hovered = part;
            hoveredNow = part;
            if (*part != BarLayout::Part::more || in.showsSettings) {
                out.showSide = true;
            } else {
                out.closeSide = true;
                if (in.previewed && !in.previewKept)
                    out.closeCard = true;
            }
        }
        if (overSide)
            row = rowAt();
    } else if (overSide) {
        row = rowAt();
    } else {
        const bool peeking = in.peekUntil && *in.peekUntil > in.now;
        // The column's margin is wider than a part's, so crossing between parts does not clear the
        // hover. Once it is cleared, in.hovered is empty and the closing is not repeated.
        if (!overColumn && !overCard && in.hovered && !peeking) {
            out.setHovered = true;
            out.hovered = std::nullopt;
            hoveredNow = std::nullopt;
            out.closeSide = true;
            if (in.previewed && !in.previewKept)
                out.closeCard = true;
        }
    }

    if (row != in.hoveredRow) {
        out.setRow = true;
        out.row = row;
        // Uses hoveredNow, so a part entered in this very step already counts.
        if (hoveredNow == BarLayout::Part::agents && row)
            out.previewAgent = row;
    }

    // in.previewKept is the state before this step; the local copy lets a card reached just now
    // hold the bar open below.
    bool kept = in.previewKept;
    if (in.previewed) {
        if (overCard) {
            out.keepPreview = true;
            kept = true;
        } else if (!overSide && !kept) {
            out.closeCard = true;
        }
    }

    // An opened or kept card holds the bar unfolded and clears the timer, unless the card has been
    // moved.
    if ((in.cardOpened || kept) && !in.cardMoved) {
        out.awaySince.reset();
        return out;
    }
    const bool inside = overSide || overColumn || (overCard && !in.cardMoved);
    const bool peeking = in.peekUntil && *in.peekUntil > in.now;
    if (inside || peeking) {
        out.awaySince.reset();
        return out;
    }
    // The first step outside only notes the time. A later one folds once 350 ms have passed: not
    // at 340, but at 370. Any step inside in between starts the wait afresh.
    if (!out.awaySince) {
        out.awaySince = in.now;
    } else if (out.awaySince->msecsTo(in.now) >= foldDelayMs) {
        out.fold = true;
        out.awaySince.reset();
    }
    return out;
}

int idleWaitMs(double distance, int shortest)
{
    constexpr double pointsPerMs = 3.0;
    constexpr int longest = 1000;
    // Written as a negation so that a NaN distance also takes the shortest wait.
    if (!(distance > 0))
        return shortest;
    // 600 points give 200 ms; from 3000 on the wait stays at 1000. std::clamp needs shortest to be
    // no more than 1000.
    return int(std::clamp(distance / pointsPerMs, double(shortest), double(longest)));
}

double distanceOutside(const QRectF &r, const QPointF &p)
{
    // Each axis gives 0 between the two sides: 3 points off to the right and 4 below make a
    // distance of 5.
    const double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    const double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

} // namespace BarPointer
