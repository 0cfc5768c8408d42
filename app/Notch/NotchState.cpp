/*
 * Works out the island's sizes and positions from its plain state, storing nothing but a cache of
 * card heights. Lengths are computed in shape space at scale 1; slack(), panelSize() and the
 * cards' positions then multiply by sizeScale and add the panel's margins, so sizeScale must not
 * be zero. Card sizes and island length depend on each other: sessionCap() reads cardBudget(),
 * which reads shapeLength() and through it cellSpacing(), so cellSpacing() measures cards at cap 0
 * to keep that chain from looping. New cells come in through updateCells(), which carries the
 * hover over and empties the cache.
 */
#include "Notch/NotchState.h"

#include <algorithm>
#include <cmath>

using NotchLayout::u;

namespace {
constexpr double maxSpacing = 41.75 * u;
constexpr double shapeEnds = 103 * u;
constexpr double slackBase = 95 * u;
constexpr double cardMargin = 24.75 * u;
constexpr double stateHandleDepth = 51.5 * u;
constexpr double handleRadius = 38 * u;
constexpr double wakeMargin = 45 * u;
} // namespace

QSizeF NotchPlacement::panelSize(NotchEdge edge, double length, double depth)
{
    return NotchEdges::isVertical(edge) ? QSizeF(depth, length) : QSizeF(length, depth);
}

bool NotchState::updateCells(QList<NotchCell> next)
{
    // The id is copied before the move, because hoveredCell() points into the list that is about
    // to be replaced.
    std::optional<QString> hoveredId;
    if (const NotchCell *hovered = hoveredCell())
        hoveredId = hovered->id;
    std::optional<int> index;
    if (hoveredId)
        for (int i = 0; i < next.size(); ++i)
            if (next[i].id == *hoveredId) {
                index = i;
                break;
            }
    cells = std::move(next);
    // The cached heights were measured from the old cells and would otherwise still size the panel
    // and the spacing.
    forgetCardHeights();
    // Indices are compared, not ids: a hovered cell that moves from place 2 to 0 counts as a
    // change, because positions follow the index. A hover index outside the old list found no id,
    // so it is cleared here too.
    if (index == hoveredIndex)
        return false;
    hoveredIndex = index;
    return true;
}

// The pointer leads into `cells` and holds only until that list changes. A hover index outside the
// list answers null.
const NotchCell *NotchState::hoveredCell() const
{
    if (hoveredIndex && *hoveredIndex >= 0 && *hoveredIndex < cells.size())
        return &cells[*hoveredIndex];
    return nullptr;
}

std::optional<int> NotchState::agentSessionIndex() const
{
    if (!agentSession)
        return std::nullopt;
    for (int i = 0; i < cells.size(); ++i)
        if (cells[i].id == agentSession->cellId)
            return i;
    return std::nullopt;
}

// The agent card shows while no cell is hovered or its own cell is; hovering another cell hides
// it, and so does the loss of the cell it belongs to.
bool NotchState::showsAgentSession() const
{
    const auto index = agentSessionIndex();
    return isExpanded && index && (!hoveredIndex || *hoveredIndex == *index);
}

// Rounding up keeps a fraction of a point from being cut off: 210.2 gives 211, while 40 gives 96
// and 900 gives 400. slack() reserves room for the same 400.
double NotchState::fittedAgentCardHeight(double content)
{
    return std::clamp(std::ceil(content), 96.0, 400.0);
}

// Divided by the scale so that the later multiplication gives back the hardware's real size: a
// notch 200 wide at scale 2 is 100 in shape space and 200 again when drawn.
std::optional<HardwareNotch> NotchState::joinedNotch() const
{
    if (!hardwareNotch)
        return std::nullopt;
    return HardwareNotch{hardwareNotch->width / sizeScale, hardwareNotch->height / sizeScale};
}

double NotchState::content(int k, double spacing) const
{
    // k cells have k - 1 gaps; without the guard, zero cells would yield one negative gap.
    return k >= 1 ? k * NotchLayout::cellAlong(edge, lines) + (k - 1) * spacing : 0;
}

double NotchState::endSpread(int k) const
{
    const auto joined = joinedNotch();
    if (!joined)
        return 0;
    // A wing is at least 34 points once scaled. With a joined width of 200, wings of 40 and a base
    // of 220, each end grows by (280 - 220) / 2 = 30; a base that is already long enough grows by
    // 0.
    const double wing = std::max(34 / sizeScale, 90.9 * u);
    const double base = NotchLayout::padStart(edge) + content(k, maxSpacing) + NotchLayout::padEnd(edge) + shapeEnds;
    return std::max((joined->width + 2 * wing - base) / 2, 0.0);
}

// Only the side edges squeeze the gaps, since there the cells stack along the screen's height.
// Fewer than two cells have no gap to share out, which also keeps k - 1 from being a zero divisor.
double NotchState::cellSpacing(int k) const
{
    if (!NotchEdges::isVertical(edge) || screenSize.height() <= 0 || k < 2)
        return maxSpacing;
    // Cap 0 is deliberate: asking sessionCap() here would lead back to this function through
    // cardBudget() and shapeLength().
    const double card = cells.isEmpty() ? NotchLayout::maxCardHeight(0, false, false, false, lines) : contentCardHeight(0);
    const double reserve = std::max(slackBase * sizeScale, std::max(card, 0.0) / 2 + cardMargin);
    const double fixed = NotchLayout::padStart(edge) + k * NotchLayout::cellAlong(edge, lines) + NotchLayout::padEnd(edge) + shapeEnds;
    // The screen less a reserve at both ends is brought to shape space, and what the fixed parts
    // leave is shared by the gaps: 60 left over for 4 cells gives 3 gaps of 20. A negative rest
    // becomes 0, so cells touch but do not overlap.
    const double spacing = ((screenSize.height() - 2 * reserve) / sizeScale - fixed) / (k - 1);
    return std::clamp(spacing, 0.0, maxSpacing);
}

double NotchState::cellPitch() const
{
    return NotchLayout::cellAlong(edge, lines) + cellSpacing(cellCount());
}

double NotchState::shapeLength(int k) const
{
    return NotchLayout::padStart(edge) + content(k, cellSpacing(k)) + NotchLayout::padEnd(edge) + shapeEnds
        + 2 * endSpread(k);
}

double NotchState::referenceCard(int k) const
{
    // The cap has to be the one the cards are listed with, or the panel would be sized for another
    // number of session rows.
    const int cap = sessionCap(k);
    return cells.isEmpty() ? NotchLayout::maxCardHeight(cap, hasTokenUsage(), hasPlan(), hasResetCredits(), lines)
                           : contentCardHeight(cap);
}

// Panel points kept free before and after the shape, so that a card centred on a ring near the end
// still has half its length there. Along a side edge that length is the card's height, along top
// and bottom its width.
double NotchState::slack(int k) const
{
    const double card = referenceCard(k);
    double reach;
    if (NotchEdges::isVertical(edge))
        reach = (hasAgentCards() ? std::max(card, 400.0) : std::max(card, 0.0)) / 2 + cardMargin;
    else
        reach = (hasAgentCards() ? 560.0 : 300 * u) / 2 + cardMargin;
    return std::max(slackBase * sizeScale, reach);
}

QSizeF NotchState::panelSize(int k) const
{
    const double card = referenceCard(k);
    const double length = shapeLength(k) * sizeScale + 2 * slack(k);
    const double notchHeight = joinedNotch() ? joinedNotch()->height : 0;
    // Only the island's own depth scales; the card's depth is added in plain points.
    const double depth = (notchHeight + NotchLayout::bodyDepth(edge, lines)) * sizeScale
        + NotchLayout::tooltipDepth(edge, card, hasAgentCards());
    return NotchPlacement::panelSize(edge, length, depth);
}

double NotchState::restingLength() const
{
    const auto joined = joinedNotch();
    if (!joined)
        return 105 * u;
    // A badge adds 34 drawn points per side whatever the scale: a 200-point notch at scale 2 gives
    // 100 + 2 * 17 = 134, drawn as 268.
    return joined->width + (restingBadge ? 2 * (34 / sizeScale) : 0);
}

double NotchState::restingDepth() const
{
    const auto joined = joinedNotch();
    return joined ? joined->height : 13 * u;
}

// Over a hardware notch the wake area is exactly the resting shape; elsewhere wakeMargin is a
// minimum for the length here, but is added to the depth in wakeDepth().
double NotchState::wakeLength() const
{
    return std::max(restingLength() * sizeScale, joinedNotch() ? 0.0 : wakeMargin);
}

double NotchState::wakeDepth() const
{
    return restingDepth() * sizeScale + (joinedNotch() ? 0.0 : wakeMargin);
}

double NotchState::notchLength() const
{
    return isExpanded ? shapeLength(cellCount()) : restingLength();
}

double NotchState::notchDepth() const
{
    if (!isExpanded)
        return restingDepth();
    return (joinedNotch() ? joinedNotch()->height : 0) + NotchLayout::bodyDepth(edge, lines);
}

// Unlike notchDepth(), this is the unfolded depth even while folded, and already scaled.
double NotchState::notchDrawnDepth() const
{
    return ((joinedNotch() ? joinedNotch()->height : 0) + NotchLayout::bodyDepth(edge, lines)) * sizeScale;
}

double NotchState::ringCenter(int index) const
{
    const int n = cellCount();
    // Half of shapeEnds (51.5 of 103 units) lies before the cells. The step per index must equal
    // cellPitch(), and endSpread() shifts all rings alike, so they stay centred when the shape is
    // widened for a notch.
    return NotchLayout::padStart(edge) + 51.5 * u + 22 + index * (NotchLayout::cellAlong(edge, lines) + cellSpacing(n))
        + endSpread(n);
}

bool NotchState::isOnOrbHandle(double along, double across) const
{
    // The orb sits at the shape's far end and the move handle at its start, both in shape space.
    // The tiny tolerance keeps a point exactly on the rim inside despite rounding.
    return std::hypot(along - shapeLength(cellCount()), across - stateHandleDepth) <= handleRadius + 1e-9;
}

bool NotchState::isOnMoveHandle(double along, double across) const
{
    return showsMoveHandle && std::hypot(along - moveAlong, across - stateHandleDepth) <= handleRadius + 1e-9;
}

double NotchState::tooltipAlong(int index, double length) const
{
    const double centre = slack(cellCount()) + ringCenter(index) * sizeScale;
    if (!visibleAlongRange)
        return centre;
    // The card's centre must stay half its length from either end: in a range of 0 to 500 a card
    // 200 long is held within 100 to 400, so a ring at 40 gives 100. If the card is longer than
    // the range, lo exceeds hi, which std::clamp does not allow, and the range's middle is used.
    const double lo = visibleAlongRange->lo + length / 2, hi = visibleAlongRange->hi - length / 2;
    if (lo <= hi)
        return std::clamp(centre, lo, hi);
    return (visibleAlongRange->lo + visibleAlongRange->hi) / 2;
}

QSizeF NotchState::agentCardExtent() const
{
    const double w = agentCardSize.width(), h = agentCardSize.height();
    return NotchEdges::isVertical(edge) ? QSizeF(h, w) : QSizeF(w, h);
}

double NotchState::agentCardAlong(int index) const
{
    const double along = agentCardExtent().width();
    if (!NotchEdges::isVertical(edge))
        return tooltipAlong(index, along);
    // On side edges the card hangs from its ring instead of being centred on it: with the ring at
    // 200, an inset of 32 and a length of 96 it starts at 168 and has its centre at 216. Its start
    // therefore stays put as the content grows, until the visible range pushes it back.
    const double centre = slack(cellCount()) + ringCenter(index) * sizeScale - agentCardRingInset + along / 2;
    if (!visibleAlongRange || along > visibleAlongRange->hi - visibleAlongRange->lo)
        return centre;
    return std::clamp(centre, visibleAlongRange->lo + along / 2, visibleAlongRange->hi - along / 2);
}

bool NotchState::hasTokenUsage() const
{
    return std::any_of(cells.cbegin(), cells.cend(), [](const NotchCell &c) { return c.tokenUsage; });
}
bool NotchState::hasPlan() const
{
    return std::any_of(cells.cbegin(), cells.cend(), [](const NotchCell &c) { return c.plan.has_value(); });
}
bool NotchState::hasResetCredits() const
{
    return std::any_of(cells.cbegin(), cells.cend(), [](const NotchCell &c) { return c.resetCreditsAvailable > 0; });
}
bool NotchState::hasAgentCards() const
{
    return std::any_of(cells.cbegin(), cells.cend(), [](const NotchCell &c) { return c.opensAgentCards; });
}

// Both maxima are taken separately, so they may come from different cells. Without cells, 4 rows
// in 2 groups are assumed.
std::pair<int, int> NotchState::linesAboveList() const
{
    if (cells.isEmpty())
        return {4, 2};
    int lines = 0, groups = 0;
    for (const NotchCell &cell : cells) {
        lines = std::max(lines, int(cell.windows.size()));
        groups = std::max(groups, cell.windowGroupCount());
    }
    return {lines, groups};
}

double NotchState::cardHeight(const NotchCell &cell, int sessions, int cap) const
{
    const double b = lines.body, t = lines.title;
    double height = std::max(t, 23 * u) + 32 * u + (cell.plan ? b : 0);
    if (cell.blockSummary)
        height += textHeight(*cell.blockSummary) + 10.5 * u;
    const int w = int(cell.windows.size());
    if (cell.localModelName) {
        // The model's name is measured apart from these rows and counts for at most two body
        // lines. With performance and ledger there are 7 + 5 = 12 rows and 11 gaps.
        const int rows = (cell.showsLocalPerformance ? 7 : 4) + (cell.hasLocalLedger ? 5 : 0);
        height += (rows - 1) * 5 * u + rows * b + std::min(textHeight(*cell.localModelName), 2 * b) + 10.5 * u + 10 * u;
    } else if (w >= 1) {
        // The split mirrors the kinds of NotchTooltip::rowKind(): one text line for compact rows,
        // two and a bar for plain ones, three and a bar for money. A change to how a kind is drawn
        // must be made here as well.
        const int compact = cell.compactRowCount();
        const int money = std::min(w, cell.moneyRowCount());
        const int plain = w - compact - money;
        height += (w - 1) * 10 * u + compact * b + plain * (2 * b + 8.4 * u + 5.25 * u + 8.9 * u) + 10.5 * u
            + money * (3 * b + 8.4 * u + 6 * u + 7 * u + 2 * u);
        const int groups = cell.windowGroupCount();
        if (groups >= 1)
            height += groups * (b + 6 * u + 16 * u) + groups * 4 * u;
    } else {
        height += textHeight(cell.statusMessage.value_or(QString())) + 10.5 * u;
    }
    if (cell.resetCreditsAvailable > 0)
        height += 3 * b + 10 * u + 12 * u + 11.25 * u;
    height += NotchLayout::usageDetailHeight(cell.usageDetailGroups, deepSeekPricingEnabled, lines);
    if (cell.tokenUsage)
        height += 2 * b + 152.5 * u + 6 * u + 7.5 * u + 57.5 * u;
    if (sessions >= 1) {
        // Matches sessionList(): 5 sessions at cap 3 count 3 rows, 2 gaps and one more line for
        // the hidden rest.
        const int r = std::clamp(cap, 0, sessions);
        height += std::max(r - 1, 0) * 10 * u + r * (2 * b + 5 * u) + 21.25 * u;
        if (r < sessions)
            height += b + 10 * u;
    }
    if (cell.action)
        height += 38 * u;
    if (!cell.agents.isEmpty())
        height += 53.25 * u;
    return height;
}

double NotchState::cardHeight(const NotchCell &cell) const
{
    const int sessions = cell.localModelName ? 0 : sessionCounts.value(cell.key(), 0);
    return cardHeight(cell, sessions, sessionCap(cellCount()));
}

// Each cell is measured with one session more than the cap, so the line for hidden sessions is
// included and the result covers the longest list. The cache is keyed by cap alone: after a change
// to `lines`, `textHeight` or the pricing switch, forgetCardHeights() must run.
double NotchState::contentCardHeight(int cap) const
{
    const auto hit = m_cardHeights.constFind(cap);
    if (hit != m_cardHeights.cend())
        return *hit;
    double tallest = 0;
    for (const NotchCell &cell : cells)
        tallest = std::max(tallest, cardHeight(cell, cell.localModelName ? 0 : cap + 1, cap));
    m_cardHeights.insert(cap, tallest);
    return tallest;
}

double NotchState::cardBudget(int k) const
{
    const double hs = screenSize.height() / sizeScale;
    if (NotchEdges::isVertical(edge))
        return hs - shapeLength(k) - 49.5 * u;
    // On top and bottom the card and the island share the screen's height, so the notch and the
    // body come off first.
    return hs - (joinedNotch() ? joinedNotch()->height : 0) - NotchLayout::bodyDepth(edge, lines) - 37.5 * u - 14 * u;
}

int NotchState::sessionCap(int k) const
{
    // An unset screen size gives no budget to test against, so a fixed cap is used.
    if (screenSize.width() == 0 && screenSize.height() == 0)
        return 4;
    const double b = lines.body, t = lines.title;
    const auto [rows, groups] = linesAboveList();
    const double budget = cardBudget(k);
    const bool anyAgents = std::any_of(cells.cbegin(), cells.cend(), [](const NotchCell &c) { return !c.agents.isEmpty(); });
    const bool anyAction = std::any_of(cells.cbegin(), cells.cend(), [](const NotchCell &c) { return c.action.has_value(); });
    double base = std::max(t, 23 * u) + 32 * u + (hasPlan() ? b : 0);
    if (rows >= 1) {
        base += rows * (2 * b + 8.4 * u + 5.25 * u + 8.9 * u) + 10.5 * u + (rows - 1) * 10 * u;
        if (groups >= 1)
            base += groups * (b + 6 * u + 16 * u) + groups * 4 * u;
    } else {
        base += b + 10.5 * u;
    }
    if (hasResetCredits())
        base += 3 * b + 10 * u + 12 * u + 11.25 * u;
    if (hasTokenUsage())
        base += 2 * b + 152.5 * u + 6 * u + 7.5 * u + 57.5 * u;
    // The need grows with every row, so the first count that does not fit ends the search: if 5
    // rows fit and 6 do not, the answer is 5, and 0 if not even one fits. The line for hidden
    // sessions is counted every time, so it has room when it is needed.
    for (int r = 1; r <= 12; ++r) {
        const double need = base + r * (2 * b + 5 * u) + (r - 1) * 10 * u + 21.25 * u + (b + 10 * u)
            + (anyAction ? 38 * u : 0) + (anyAgents ? 53.25 * u : 0);
        if (need > budget)
            return r - 1;
    }
    return 12;
}

std::optional<NotchActivity> NotchState::activity(const NotchCell &cell) const
{
    const auto found = activities.constFind(cell.key());
    if (found == activities.constEnd())
        return std::nullopt;
    return *found;
}
