/*
 * Pins the island's measurements as numbers: lengths and depths along an edge, ring positions,
 * card sizes, hit areas and the rectangles made from them. state() builds an island with fixed
 * text heights, and the tests vary its edge, cells, screen, notch or scale before asking
 * NotchState or NotchRegions for the result. Many expected values are products of the layout unit
 * u, written out to six decimals. The text measuring test uses the system's own fonts, so it
 * compares with multiples of a line height instead.
 */
#include "Notch/NotchRegions.h"
#include "Notch/NotchState.h"

#include <gtest/gtest.h>

namespace {

using NotchLayout::u;
// The written-out numbers are rounded to six decimals, so the tolerance has to be wider than that
// rounding.
constexpr double geometryEps = 1e-5;

NotchCell geometryCell(const QString &id)
{
    NotchCell c;
    c.id = id;
    c.displayName = id;
    return c;
}

// The state of the worked examples: fixed line heights so the numbers do
// not depend on the machine's fonts.
NotchState state(NotchEdge edge, int cells)
{
    NotchState s;
    s.edge = edge;
    s.lines = {17, 17, 12};
    // Every text counts as one 12-point line whatever its length, matching the third entry of the
    // line heights, so card heights can be added up by hand.
    s.textHeight = [](const QString &) { return 12.0; };
    for (int i = 0; i < cells; ++i)
        s.cells << geometryCell(QStringLiteral("c%1").arg(i));
    return s;
}

TEST(NotchLayoutMetrics, EdgeLengthsAndCardReach)
{
    const NotchLayout::Lines lines{17, 17, 12};
    EXPECT_NEAR(NotchLayout::padStart(NotchEdge::top), NotchLayout::padEnd(NotchEdge::top), geometryEps);
    EXPECT_NEAR(NotchLayout::padStart(NotchEdge::right), 26.136752, geometryEps);
    EXPECT_NEAR(NotchLayout::padEnd(NotchEdge::right), 18.841026, geometryEps);
    EXPECT_NEAR(NotchLayout::bodyDepth(NotchEdge::top, lines), 97.064957, geometryEps);
    EXPECT_NEAR(NotchLayout::bodyDepth(NotchEdge::left, lines), 69.948718, geometryEps);

    // The reach is the card's extent away from the edge plus 51.5u (38.735043). On a side edge
    // that extent is a width, 300u (225.641026) or 560 with agents, so the height of 900 has no
    // effect. On the top edge it is the height: 250 alone, raised to 400 with agents.
    struct Case { NotchEdge edge; double height; bool agents; double reach; };
    for (const Case &c : {Case{NotchEdge::right, 900, false, 264.376068}, Case{NotchEdge::right, 900, true, 598.735043},
                          Case{NotchEdge::top, 250, true, 438.735043}, Case{NotchEdge::top, 250, false, 288.735043}})
        EXPECT_NEAR(NotchLayout::tooltipDepth(c.edge, c.height, c.agents), c.reach, geometryEps) << c.height << c.agents;

    // No entries give no height even with the flag set. Without the flag, one entry and seven take
    // the same room.
    EXPECT_EQ(NotchLayout::usageDetailHeight(0, true, lines), 0);
    EXPECT_EQ(NotchLayout::usageDetailHeight(1, false, lines), NotchLayout::usageDetailHeight(7, false, lines));
    EXPECT_GT(NotchLayout::usageDetailHeight(1, true, lines), NotchLayout::usageDetailHeight(1, false, lines));
}

TEST(NotchLayoutMetrics, BodyTextIsMeasuredInWholeLinesAndTheCacheStaysBounded)
{
    NotchLayout::clearTextCache();
    const double b = NotchLayout::systemLines().body;
    EXPECT_EQ(NotchLayout::bodyTextHeight(QString()), b);
    EXPECT_EQ(NotchLayout::bodyTextHeight(QStringLiteral("word")), b);
    const QString threeLines = QStringLiteral("first\nsecond\nthird");
    EXPECT_EQ(NotchLayout::bodyTextHeight(threeLines), 3 * b);
    const QString wraps = QString(QStringLiteral("wrapping words ")).repeated(40);
    EXPECT_GT(NotchLayout::bodyTextHeight(wraps), 3 * b);

    NotchLayout::clearTextCache();
    for (int i = 0; i < 256; ++i)
        NotchLayout::bodyTextHeight(QString::number(i));
    // The cache holds 256 texts. The next new one empties it and is then stored itself, which
    // leaves a count of 1 rather than 257.
    EXPECT_EQ(NotchLayout::cachedTextCount(), 256);
    NotchLayout::bodyTextHeight(QStringLiteral("one more"));
    EXPECT_EQ(NotchLayout::cachedTextCount(), 1);
}

TEST(NotchLayoutMetrics, StoredNamesParseExactly)
{
    EXPECT_EQ(NotchStyles::surfaceFromRaw(QStringLiteral("darkGlass")), NotchSurfaceStyle::darkGlass);
    // A name has to match as a whole: the tail of "darkGlass" and the head of "onHover" both give
    // no value.
    EXPECT_FALSE(NotchStyles::surfaceFromRaw(QStringLiteral("Glass")));
    EXPECT_EQ(NotchStyles::visibilityFromRaw(QStringLiteral("onHover")), NotchVisibility::onHover);
    EXPECT_FALSE(NotchStyles::visibilityFromRaw(QStringLiteral("onHov")));
    EXPECT_EQ(NotchStyles::rawValue(NotchVisibility::alwaysShow), QStringLiteral("alwaysShow"));
}

TEST(NotchGeometry, TopEdgeUnderAHardwareNotch)
{
    NotchState s = state(NotchEdge::top, 4);
    s.hardwareNotch = HardwareNotch{200, 32};
    EXPECT_NEAR(s.cellSpacing(4), 31.401709, geometryEps);
    EXPECT_EQ(s.endSpread(4), 0);
    // Four cells of 44, three gaps of 31.401709, a pad of 22.488889 at both ends and another
    // 38.735043 outside each pad. The first ring's centre follows from the same parts: 38.735043 +
    // 22.488889 + 22 = 83.223932.
    EXPECT_NEAR(s.shapeLength(4), 392.652991, geometryEps);
    EXPECT_NEAR(s.slack(4), 131.435897, geometryEps);
    // The shape length plus the slack on both sides: 392.652991 + 2 * 131.435897.
    EXPECT_NEAR(s.panelSize().width(), 655.524786, geometryEps);
    const double rings[] = {83.223932, 158.625641, 234.027350, 309.429060};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(s.ringCenter(i), rings[i], geometryEps) << i;
    // Positions along the panel include the slack, ring centres do not: 131.435897 + 158.625641.
    EXPECT_NEAR(s.tooltipAlong(1, 300 * u), 290.061538, geometryEps);
    EXPECT_EQ(s.restingLength(), 200);
    EXPECT_EQ(s.restingDepth(), 32);
    EXPECT_EQ(s.wakeLength(), 200);
    EXPECT_EQ(s.wakeDepth(), 32);
    EXPECT_NEAR(s.panelSize().height(), 129.064957 + 38.735043 + s.contentCardHeight(s.sessionCap(4)), geometryEps);
    s.restingBadge = RestingBadge{1, 0, std::nullopt};
    // The badge widens the resting shape by a wing of 34 on both sides of the 200-wide notch.
    EXPECT_EQ(s.restingLength(), 268);

    NotchState two = state(NotchEdge::top, 2);
    two.hardwareNotch = HardwareNotch{200, 32};
    // Two cells alone would make 241.849573, too short to reach around the notch. Both ends grow
    // by 47.444444 to give 336.738462, and the first ring shifts by the same amount, from
    // 83.223932 to 130.668376. Four cells are already longer than that, hence their spread of 0.
    EXPECT_NEAR(two.endSpread(2), 47.444444, geometryEps);
    EXPECT_NEAR(two.shapeLength(2), 336.738462, geometryEps);
    EXPECT_NEAR(two.ringCenter(0), 130.668376, geometryEps);

    NotchState quarter = state(NotchEdge::top, 2);
    quarter.hardwareNotch = HardwareNotch{50, 8};
    quarter.sizeScale = 0.25; // joined notch 200 wide; wings of 34 / 0.25
    // Lengths here are before scaling, so the notch and wings are divided by 0.25 while the cells
    // keep their full size. The base is 241.849572, and (472 - 241.849572) / 2 gives a spread of
    // about 115.075.
    const double base = 22.488889 * 2 + 2 * 44 + 31.401709 + 77.470085;
    EXPECT_NEAR(quarter.endSpread(2), (200 + 2 * 136 - base) / 2, geometryEps);
}

TEST(NotchGeometry, ShapesWithoutCellsOrNotch)
{
    NotchState s = state(NotchEdge::top, 0);
    EXPECT_NEAR(s.shapeLength(0), 122.447863, geometryEps);
    EXPECT_NEAR(s.restingLength(), 78.974359, geometryEps);
    EXPECT_NEAR(s.restingDepth(), 9.777778, geometryEps);
    EXPECT_NEAR(s.wakeLength(), 78.974359, geometryEps);
    s.sizeScale = 0.3;
    // Scaling alone would give 78.974359 * 0.3 = 23.69, so a minimum of 33.846154 takes over and
    // the folded island stays easy to reach. The wake depth adds that same amount to the scaled
    // resting depth.
    EXPECT_NEAR(s.wakeLength(), 33.846154, geometryEps);
    EXPECT_NEAR(s.wakeDepth(), 9.777778 * 0.3 + 33.846154, geometryEps);
    EXPECT_EQ(s.moveAlong, 0);
    EXPECT_EQ(s.trailingExtent, 29);
}

TEST(NotchGeometry, SideEdgeSpacingClosesUpOnShortScreens)
{
    NotchState s = state(NotchEdge::right, 5);
    EXPECT_NEAR(s.cellSpacing(5), 31.401709, geometryEps); // no screen yet
    s.screenSize = QSizeF(1920, 1080);
    EXPECT_NEAR(s.cellSpacing(1), 31.401709, geometryEps);
    EXPECT_NEAR(s.cellSpacing(5), 31.401709, geometryEps);
    s.screenSize = QSizeF(800, 300);
    // Five cells do not fit a height of 300 with any gap; the spacing stops at 0 instead of
    // turning negative.
    EXPECT_EQ(s.cellSpacing(5), 0);
}

TEST(NotchGeometry, HandlesAreHitWithinTheirRadius)
{
    NotchState s = state(NotchEdge::top, 2);
    // The handles sit at the two ends of the shape, 51.5u deep, with a radius of 38u. A point
    // exactly on the radius still counts.
    const double end = s.shapeLength(2), depth = 51.5 * u, r = 38 * u;
    EXPECT_TRUE(s.isOnOrbHandle(end + r, depth));
    EXPECT_FALSE(s.isOnOrbHandle(end + r + 0.01, depth));
    EXPECT_TRUE(s.isOnMoveHandle(0, depth + r));
    s.showsMoveHandle = false;
    EXPECT_FALSE(s.isOnMoveHandle(0, depth));
}

TEST(NotchGeometry, CardsKeepToTheVisibleStretch)
{
    NotchState s = state(NotchEdge::right, 3);
    s.visibleAlongRange = AlongRange{0, 100};
    EXPECT_EQ(s.tooltipAlong(1, 300), 50); // longer than the stretch: its middle
    s.agentCardSize = QSizeF(560, 400);
    // The agent card begins 32 before its ring, and its middle lies half its 400 height further
    // on. The stretch of 0 to 100 is still set and does not move it.
    const double unclamped = s.slack(3) + s.ringCenter(1) - 32 + 200;
    EXPECT_NEAR(s.agentCardAlong(1), unclamped, geometryEps);

    NotchState top = state(NotchEdge::top, 4);
    top.visibleAlongRange = AlongRange{300, 2000};
    const double half = 300 * u / 2;
    // Centred on its ring the card would start before 300, so it is pushed until its near side
    // touches 300, which puts its middle at 412.820513.
    EXPECT_NEAR(top.tooltipAlong(0, 300 * u), 300 + half, geometryEps);
}

TEST(NotchCardSizing, CapsAndHeights)
{
    NotchState s = state(NotchEdge::top, 0);
    EXPECT_EQ(s.sessionCap(0), 4); // no screen adopted
    EXPECT_EQ(s.linesAboveList(), std::make_pair(4, 2));
    EXPECT_EQ(s.contentCardHeight(3), 0);

    s.cells << geometryCell(QStringLiteral("a"));
    EXPECT_EQ(s.linesAboveList(), std::make_pair(0, 0));
    s.screenSize = QSizeF(1000, 10000);
    // However tall the screen, the cap stops at 12.
    EXPECT_EQ(s.sessionCap(1), 12);

    // One compact row adds one body line and its margin, nothing else.
    NotchCell compact = geometryCell(QStringLiteral("b"));
    NotchCell empty = compact;
    empty.statusMessage = QStringLiteral("x");
    compact.windows << NotchRow{QStringLiteral("w"), QStringLiteral("Rows"), {}, {}, 3.0};
    // The row in one cell and the status message in the other add the same height, so the
    // difference is zero.
    EXPECT_NEAR(s.cardHeight(compact, 0, 0) - s.cardHeight(empty, 0, 0), 0, geometryEps); // b + 10.5u both

    // A budget that admits exactly three rows with the overflow line.
    NotchState fit = state(NotchEdge::top, 1);
    const double b = 12, t = 17;
    // With these line heights 23u (17.299145) beats the 17-point title line, and the base comes to
    // 61.264957.
    const double base = std::max(t, 23 * u) + 32 * u + b + 10.5 * u;
    const double need3 = base + 3 * (2 * b + 5 * u) + 2 * 10 * u + 21.25 * u + b + 10 * u;
    const double chrome = 97.064957 + 37.5 * u + 14 * u;
    // Three rows need 195.094017 and the surroundings take 135.8. The extra point absorbs rounding
    // but is far below the 35.282052 that another row and its gap would need.
    fit.screenSize = QSizeF(1000, need3 + chrome + 1);
    EXPECT_EQ(fit.sessionCap(1), 3);

    // Sessions beyond the cap add the overflow line.
    NotchState withSessions = state(NotchEdge::top, 1);
    // Refers into the cell list, so it must not be used once the list is replaced further down.
    const NotchCell &c = withSessions.cells.first();
    EXPECT_NEAR(withSessions.cardHeight(c, 3, 2) - withSessions.cardHeight(c, 2, 2), b + 10 * u, geometryEps);
    // A local model's cell never counts sessions.
    NotchCell local = geometryCell(QStringLiteral("local"));
    local.localModelName = QStringLiteral("model");
    withSessions.cells = {local};
    withSessions.sessionCounts.insert(QStringLiteral("local"), 5);
    EXPECT_EQ(withSessions.cardHeight(local), withSessions.cardHeight(local, 0, 4));

    // Publishing cells again recomputes what was cached.
    NotchState cached = state(NotchEdge::top, 1);
    // This first call fills the cache, which updateCells() has to drop for the plan's extra 12 to
    // show up.
    const double before = cached.contentCardHeight(2);
    NotchCell planned = geometryCell(QStringLiteral("p"));
    planned.plan = QStringLiteral("Plan");
    cached.updateCells({planned});
    EXPECT_NEAR(cached.contentCardHeight(2), before + 12, geometryEps);
}

TEST(NotchViewModelState, HoverFollowsTheCellAndTheAgentCardFits)
{
    NotchState s = state(NotchEdge::top, 3);
    s.hoveredIndex = 2;
    // The hover stays with the cell's id, not its position: c2 moves from index 2 to 0 and the
    // index follows. When c2 later disappears, the hover is cleared.
    EXPECT_TRUE(s.updateCells({geometryCell(QStringLiteral("c2")), geometryCell(QStringLiteral("c0")), geometryCell(QStringLiteral("c1"))}));
    EXPECT_EQ(s.hoveredIndex, 0);
    EXPECT_FALSE(s.updateCells(s.cells)); // same list: the hover is not reassigned
    s.updateCells({geometryCell(QStringLiteral("c0"))});
    EXPECT_FALSE(s.hoveredIndex);

    // Heights are rounded up to whole points and kept between 96 and 400.
    EXPECT_EQ(NotchState::fittedAgentCardHeight(40), 96);
    EXPECT_EQ(NotchState::fittedAgentCardHeight(512.2), 400);
    EXPECT_EQ(NotchState::fittedAgentCardHeight(120.1), 121);

    s.agentSession = NotchAgentSession{QStringLiteral("c0"), QStringLiteral("s")};
    EXPECT_FALSE(s.showsAgentSession()); // folded
    s.isExpanded = true;
    EXPECT_TRUE(s.showsAgentSession());
}

TEST(NotchRegionsTest, EdgeRectanglesHandlesAndCells)
{
    NotchState s = state(NotchEdge::right, 3);
    // The first two arguments run along the edge and the last is the depth, so the axes swap with
    // the edge. On the right, x is 300 - 40 = 260; at the bottom, y is.
    EXPECT_EQ(NotchRegions(s, QSizeF(300, 500)).edgeRect(20, 400, 0, 40), QRectF(260, 20, 40, 400));
    s.edge = NotchEdge::bottom;
    EXPECT_EQ(NotchRegions(s, QSizeF(500, 300)).edgeRect(20, 400, 0, 40), QRectF(20, 260, 400, 40));

    NotchState top = state(NotchEdge::top, 3);
    top.showsMoveHandle = false;
    const QSizeF panel = top.panelSize();
    const NotchRegions regions(top, panel);
    // With the move handle hidden the rectangle covers just the orb's circle, twice 38u wide.
    EXPECT_NEAR(regions.handleRect().width(), 57.162393, geometryEps);
    EXPECT_NEAR(regions.handleRect().center().x(), regions.orbCentre().x(), geometryEps);
    EXPECT_FALSE(regions.tooltipRect(3));
    EXPECT_FALSE(regions.cardRect(-1));

    // The cells' half-pitch windows tile the row without gaps: the point
    // half-way between two rings belongs to the first of them.
    const double k = top.sizeScale, s0 = top.slack(3);
    // Ring centres are scaled before the slack is added; the slack itself is not scaled.
    const double middle = s0 + (top.ringCenter(0) + top.ringCenter(1)) / 2 * k;
    EXPECT_EQ(regions.cellIndex(middle), 0);
    EXPECT_EQ(regions.cellIndex(middle + 0.01), 1);
    // The last cell's window ends half a pitch past its ring, and beyond it no cell is hit.
    EXPECT_FALSE(regions.cellIndex(s0 + top.ringCenter(2) + top.cellPitch() / 2 + 0.01));
}

TEST(NotchRegionsTest, CardsAreCentredOnTheirRingUnlessTheScreenEndsFirst)
{
    NotchState s = state(NotchEdge::top, 4);
    s.hardwareNotch = HardwareNotch{200, 32};
    const QSizeF panel = s.panelSize();
    const NotchRegions free(s, panel);
    const double ring2 = s.slack(4) + s.ringCenter(2);
    const double height = s.cardHeight(s.cells[2]);
    EXPECT_NEAR(free.tooltipCentre(2).x(), ring2, geometryEps);
    // 37.5u is added to the card's extent away from the edge, and a gap of 14u separates it from
    // the drawn island.
    EXPECT_NEAR(free.tooltipCentre(2).y(), (height + 37.5 * u) / 2 + s.notchDrawnDepth() + 14 * u, geometryEps);
    EXPECT_EQ(free.tooltipTailOffset(2), 0);
    // Half of 78.974359 + 37.5u. The side-edge case below expects the bare 78.974359, since there
    // the addition goes to the width.
    EXPECT_NEAR(free.resetCardCentre(2).y(), 53.589744 + s.notchDrawnDepth() + 10.529915, geometryEps);

    s.visibleAlongRange = AlongRange{ring2, 2000};
    const NotchRegions clamped(s, panel);
    EXPECT_NEAR(clamped.tooltipCentre(2).x(), ring2 + 112.820513, geometryEps);
    // The card moved 112.820513 forward to stay in the stretch, so its tail moves back by as much
    // to keep pointing at the ring.
    EXPECT_NEAR(clamped.tooltipTailOffset(2), -112.820513, geometryEps);

    s.edge = NotchEdge::bottom;
    s.hardwareNotch.reset();
    s.visibleAlongRange.reset();
    const QSizeF bottomPanel = s.panelSize();
    const NotchRegions bottom(s, bottomPanel);
    // The same distances as on the top edge, measured back from the panel's far side. The panel
    // size is taken again because edge, notch and stretch have changed.
    EXPECT_NEAR(bottom.tooltipCentre(2).y(),
                bottomPanel.height() - ((height + 37.5 * u) / 2 + s.notchDrawnDepth() + 14 * u), geometryEps);
    EXPECT_NEAR(bottom.orbCentre().y(), bottomPanel.height() - 51.5 * u, geometryEps);

    NotchState side = state(NotchEdge::right, 2);
    const QSizeF sidePanel = side.panelSize();
    const NotchRegions right(side, sidePanel);
    EXPECT_NEAR(right.tooltipCentre(0).x(), sidePanel.width() - (126.923077 + side.notchDrawnDepth() + 10.529915), geometryEps);
    EXPECT_NEAR(right.resetCardRect(0).height(), 78.974359, geometryEps);
}

} // namespace
