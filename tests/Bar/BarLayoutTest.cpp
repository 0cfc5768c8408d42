/*
 * Checks bar geometry against worked numbers, so a changed size or gap shows up as an exact
 * mismatch. A BarLayout is built from an edge, a count of agent dots, a count of resting dots and
 * the open flag, and yields rectangles in the bar's own view, y down. BarPlacement turns those
 * into y-up screen coordinates, BarModel derives the counts from its agents and badge, and the
 * tooltip cases work on screen rectangles directly.
 */
#include "Bar/BarLayout.h"
#include "Bar/BarModel.h"
#include "Bar/BarPlacement.h"

#include <gtest/gtest.h>

namespace {

using Part = BarLayout::Part;

TEST(BarLayout, WorkedValuesOnTheRightEdge)
{
    struct Row {
        int dots, rest;
        QSizeF panel;
        QRectF tab, inbox;
        std::optional<QRectF> agents;
        QRectF more, column;
        QList<QRectF> seams;
    };
    // Along the edge the numbers add up as padding 16, inbox 40, gap 8, agents, gap 8, more 40,
    // padding 16. Three dots make an agents part of 73, so the panel is 201 long. Without dots the
    // agents part is nullopt and its gap goes too, leaving 120 and a single seam. Seams lie
    // mid-gap: 56 to 64 gives 60.
    const QList<Row> rows{
        {0, 0, {56, 120}, {36, 36, 20, 48}, {16, 16, 40, 40}, std::nullopt, {16, 64, 40, 40}, {16, 16, 40, 88},
         {{27, 60, 18, 1}}},
        {3, 2, {56, 201}, {36, 76.5, 20, 48}, {16, 16, 40, 40}, QRectF(16, 64, 40, 73), {16, 145, 40, 40},
         {16, 16, 40, 169}, {{27, 60, 18, 1}, {27, 141, 18, 1}}},
        {0, 4, {56, 120}, {36, 21, 20, 78}, {16, 16, 40, 40}, std::nullopt, {16, 64, 40, 40}, {16, 16, 40, 88},
         {{27, 60, 18, 1}}},
    };
    for (const Row &row : rows) {
        // The trace packs both counts into one number: 32 is three dots with two resting dots.
        SCOPED_TRACE(row.dots * 10 + row.rest);
        const BarLayout layout{NotchEdge::right, row.dots, row.rest, false};
        EXPECT_EQ(layout.panelSize(), row.panel);
        EXPECT_EQ(layout.tab(), row.tab);
        EXPECT_EQ(layout.frame(Part::inbox), row.inbox);
        EXPECT_EQ(layout.frame(Part::agents), row.agents);
        EXPECT_EQ(layout.frame(Part::more), row.more);
        EXPECT_EQ(layout.column(), row.column);
        EXPECT_EQ(layout.seams(), row.seams);
    }
}

TEST(BarLayout, WorkedValuesOnTheLeftAndTopEdges)
{
    // Open, the length is 16 + 40 + 8 + 133 + 8 + 184 + 16 = 405. The tab is still centred on the
    // closed length of 261: 130.5 less half of 78 is 91.5.
    const BarLayout left{NotchEdge::left, 6, 4, true};
    EXPECT_EQ(left.panelSize(), QSizeF(56, 405));
    EXPECT_EQ(left.tab(), QRectF(0, 91.5, 20, 78));
    EXPECT_EQ(left.frame(Part::agents), QRectF(0, 64, 40, 133));
    EXPECT_EQ(left.frame(Part::more), QRectF(0, 205, 40, 184));
    EXPECT_EQ(left.column(), QRectF(0, 16, 40, 373));
    // Four centres 15 apart, from 108 to 153, have their middle at 130.5, which is the tab's own
    // centre.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(left.restDotCenter(i), QPointF(10, 108 + 15 * i));

    // On a horizontal edge the same sums run along x: 16 + 40 + 8 + 33 + 8 + 40 + 16 = 161, and
    // the tab of 48 starts at 80.5 - 24 = 56.5.
    const BarLayout top{NotchEdge::top, 1, 1, false};
    EXPECT_EQ(top.panelSize(), QSizeF(161, 56));
    EXPECT_EQ(top.tab(), QRectF(56.5, 0, 48, 20));
    EXPECT_EQ(top.frame(Part::inbox), QRectF(16, 0, 40, 40));
    EXPECT_EQ(top.frame(Part::agents), QRectF(64, 0, 33, 40));
    EXPECT_EQ(top.frame(Part::more), QRectF(105, 0, 40, 40));
    EXPECT_EQ(top.seams(), (QList<QRectF>{{60, 11, 1, 18}, {101, 11, 1, 18}}));
    EXPECT_EQ(top.restDotCenter(0), QPointF(80.5, 10));
}

TEST(BarLayout, OpeningTheMorePartMovesNothingElse)
{
    for (NotchEdge edge : {NotchEdge::right, NotchEdge::left, NotchEdge::top, NotchEdge::bottom}) {
        const BarLayout closed{edge, 2, 0, false};
        const BarLayout open{edge, 2, 0, true};
        EXPECT_NE(closed, open);
        EXPECT_EQ(closed.tab(), open.tab());
        EXPECT_EQ(closed.frame(Part::inbox), open.frame(Part::inbox));
        const bool vertical = NotchEdges::isVertical(edge);
        // Both helpers measure along the edge, so one set of expectations serves vertical and
        // horizontal bars.
        auto length = [&](const QRectF &r) { return vertical ? r.height() : r.width(); };
        auto along = [&](const QSizeF &s) { return vertical ? s.height() : s.width(); };
        EXPECT_EQ(along(open.panelSize()) - along(closed.panelSize()), 144);
        EXPECT_EQ(length(open.column()) - length(closed.column()), 144);
        EXPECT_EQ(length(*open.frame(Part::more)) - length(*closed.frame(Part::more)), 144);
        // The tab is 20 thick in a panel 56 deep. On the right and bottom the screen edge is at
        // the far side of the view, hence 56 - 20 = 36.
        const double across = edge == NotchEdge::right || edge == NotchEdge::bottom ? 36 : 0;
        EXPECT_EQ(vertical ? closed.tab().x() : closed.tab().y(), across);
    }
    // The tab has a minimum length of 48, so a first resting dot does not resize it.
    EXPECT_EQ((BarLayout{NotchEdge::right, 0, 0, false}.tab()), (BarLayout{NotchEdge::right, 0, 1, false}.tab()));
}

// The tour's pointer aims at the bar: the tab, the area the fully opened bar
// can cover, and the more button (y-up screen coordinates).
TEST(BarPlacement, ReachAndMoreButtonOnScreen)
{
    struct Case {
        const char *name;
        BarLayout layout;
        QRectF barFrame;
        QRectF reach;
        QPointF more;
    };
    // For the closed right bar, the frame's top is 480 + 120 = 600 and the column starts 16 below
    // it, at 584. The column of 88 plus the 144 of the opened part gives a reach of 232, down to
    // 352.
    const Case cases[] = {
        // A side bar opens downwards: the reach keeps the bar's top.
        {"right", {NotchEdge::right, 0, 0, false}, {1864, 480, 56, 120}, {1880, 352, 40, 232}, {1900, 516}},
        // Already open: the same reach, and the button is the more part's first 40 points.
        {"right open", {NotchEdge::right, 0, 0, true}, {1864, 336, 56, 264}, {1880, 352, 40, 232}, {1900, 516}},
        // A top bar opens to the right: the reach keeps the bar's bottom.
        {"top", {NotchEdge::top, 1, 1, false}, {880, 1024, 161, 56}, {896, 1040, 273, 40}, {1005, 1060}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BarPlacement::reach(c.layout, c.barFrame), c.reach);
        EXPECT_EQ(BarPlacement::moreCenter(c.layout, c.barFrame), c.more);
        EXPECT_TRUE(c.reach.contains(BarPlacement::onScreen(c.layout.tab(), c.barFrame)));
    }
}

BarModel::Agent agent(const QString &id, BarModel::Agent::Status status)
{
    BarModel::Agent a;
    a.id = id;
    a.status = status;
    return a;
}

TEST(BarModel, DotsRestingDotsAndLayout)
{
    using S = BarModel::Agent::Status;
    BarModel model;
    // Seven working agents and one that asks exceed the six dots shown. The asking one comes first
    // although it was added last, and the working ones keep their order, so w5 and w6 drop out.
    for (int i = 0; i < 7; ++i)
        model.agents << agent(QStringLiteral("w%1").arg(i), S::working);
    model.agents << agent(QStringLiteral("ask"), S::asks);
    const QList<BarModel::Agent> dots = model.dots();
    ASSERT_EQ(dots.size(), 6);
    EXPECT_EQ(dots[0].id, QStringLiteral("ask"));
    EXPECT_EQ(dots[1].id, QStringLiteral("w0"));
    EXPECT_EQ(dots[5].id, QStringLiteral("w4"));

    // Idle agents get a dot in the agents part but no resting dot.
    model.agents = {agent(QStringLiteral("a"), S::idle), agent(QStringLiteral("b"), S::idle),
                    agent(QStringLiteral("c"), S::idle)};
    EXPECT_TRUE(model.restDots().isEmpty());
    EXPECT_EQ(model.layout().restDots, 0);
    EXPECT_EQ(model.layout().dots, 3);

    // The badge takes one resting dot, whatever its number, and comes first. With four working
    // agents only three more dots follow, making four in all.
    model.badge = 2;
    model.agents = {agent(QStringLiteral("a"), S::working), agent(QStringLiteral("b"), S::working),
                    agent(QStringLiteral("c"), S::working), agent(QStringLiteral("d"), S::working)};
    EXPECT_EQ(model.restDots(), (QList<QColor>{BarTone::needs(), BarTone::working(), BarTone::working(), BarTone::working()}));

    // Layouts compare by geometry inputs, so a new title leaves them equal while opening the more
    // part does not.
    const BarLayout before = model.layout();
    model.agents[0].title = QStringLiteral("renamed");
    EXPECT_EQ(model.layout(), before);
    model.moreOpen = true;
    EXPECT_NE(model.layout(), before);
}

} // namespace

namespace {

// A bar on the right edge of a 1280×800 screen: a control of its column,
// and the inbox panel open beside it.
TEST(BarToolTipPlacement, ANameShowsClearOfAnOpenPanel)
{
    using BarToolTipPlacement::Side;
    const QRectF screen(0, 0, 1280, 800);
    const QRectF control(1236, 380, 40, 40);
    const QSizeF tip(130, 26);
    struct Case {
        const char *what;
        QList<QRectF> open;
        QPointF expected;
    };
    // Level with the control, the tip's top is 400 - 13 = 387, and each sideways step leaves a gap
    // of 6. In the last case stepping past the panel would give x = -136, so the tip goes below at
    // 420 + 6 = 426. Centred there it would end at 1321, so it is pulled back to end 2 short of
    // 1280.
    const QList<Case> cases{
        // Nothing open: beside the control, towards the screen's inside.
        {"nothing open", {}, {1236 - 6 - 130, 387}},
        // A panel open beside it: past the panel's far side, at its height.
        {"panel beside", {QRectF(880, 100, 340, 600)}, {880 - 6 - 130, 387}},
        // Past a card panel too.
        {"side and card", {QRectF(880, 300, 340, 200), QRectF(400, 350, 476, 300)}, {400 - 6 - 130, 387}},
        // No room past the panel: under the control, kept on the screen.
        {"panel to the screen's edge", {QRectF(0, 340, 1220, 60)}, {1280 - 2 - 130, 426}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QPointF at = BarToolTipPlacement::place(control, tip, Side::left, c.open, screen);
        EXPECT_EQ(at, c.expected);
        // These two checks hold for any case added later, whatever its expected point: no overlap
        // with an open panel, and the whole tip on screen.
        for (const QRectF &panel : c.open)
            EXPECT_FALSE(panel.intersects(QRectF(at, tip)));
        EXPECT_TRUE(screen.contains(QRectF(at, tip)));
    }
    EXPECT_EQ(BarToolTipPlacement::sideNamed(QStringLiteral("above")), Side::above);
}

} // namespace
