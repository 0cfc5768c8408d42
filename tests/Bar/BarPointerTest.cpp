#include "Bar/BarPointer.h"

#include <gtest/gtest.h>

namespace {

using Part = BarLayout::Part;

// A bar on the right edge of a 1920 × 1080 screen, driven step by step on a
// fake clock: each step is one 1/30 s poll.
struct Bar {
    BarPointer::Input in;
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);
    int folds = 0;
    int expands = 0;
    int sideShown = 0;

    Bar()
    {
        in.layout = BarLayout{NotchEdge::right, 2, 1, false};
        in.panelOrigin = QPointF(1920 - 56, 400);
        in.hasAgents = true;
    }

    BarPointer::Actions poll(QPointF pointer)
    {
        clock = clock.addMSecs(33);
        in.now = clock;
        in.pointer = pointer;
        const BarPointer::Actions out = BarPointer::step(in);
        if (out.expand) {
            ++expands;
            in.expanded = true;
        }
        if (out.setHovered)
            in.hovered = out.hovered;
        if (out.showSide) {
            ++sideShown;
            in.side = QRectF(in.panelOrigin.x() - 300, 400, 300, 200);
        }
        if (out.closeSide)
            in.side.reset();
        if (out.setRow)
            in.hoveredRow = out.row;
        if (out.fold) {
            ++folds;
            in.expanded = false;
            in.hovered.reset();
            in.side.reset();
        }
        in.awaySince = out.awaySince;
        return out;
    }
    QPointF centreOf(Part part) const { return in.layout.frame(part)->center() + in.panelOrigin; }
    QPointF tabCentre() const { return in.layout.tab().center() + in.panelOrigin; }
};

TEST(BarPointer, ExpandsOnlyWithinReachOfTheTab)
{
    Bar bar;
    const QRectF tab = bar.in.layout.tab().translated(bar.in.panelOrigin);
    bar.poll(QPointF(tab.left() - 11, tab.center().y()));
    EXPECT_EQ(bar.expands, 0);
    bar.poll(QPointF(tab.left() - 10, tab.center().y()));
    EXPECT_EQ(bar.expands, 1);
}

TEST(BarPointer, PartsSwitchTheirPanelOnceAndTheBarFoldsAfterTheDelay)
{
    Bar bar;
    bar.poll(bar.tabCentre());
    bar.poll(bar.centreOf(Part::inbox));
    EXPECT_EQ(bar.in.hovered, Part::inbox);
    EXPECT_EQ(bar.sideShown, 1);
    bar.poll(bar.centreOf(Part::inbox));
    EXPECT_EQ(bar.sideShown, 1); // staying does not rebuild the panel
    bar.poll(bar.centreOf(Part::agents));
    EXPECT_EQ(bar.in.hovered, Part::agents);
    EXPECT_EQ(bar.sideShown, 2);
    bar.poll(bar.centreOf(Part::more));
    EXPECT_EQ(bar.in.hovered, Part::more);
    EXPECT_FALSE(bar.in.side); // no settings shown: the side panel closes

    // Away: the fold comes on the first step at least 0.35 s after the first away step.
    const QPointF far(200, 200);
    bar.poll(far);
    const QDateTime firstAway = bar.clock;
    int steps = 0;
    while (bar.folds == 0 && steps < 100) {
        bar.poll(far);
        ++steps;
    }
    EXPECT_EQ(bar.folds, 1);
    EXPECT_GE(firstAway.msecsTo(bar.clock), BarPointer::foldDelayMs);
    EXPECT_LT(firstAway.msecsTo(bar.clock), BarPointer::foldDelayMs + 34);
}

TEST(BarPointer, ComingBackCancelsTheFoldAndAPeekHolds)
{
    Bar bar;
    bar.poll(bar.tabCentre());
    bar.poll(bar.centreOf(Part::inbox));
    for (int i = 0; i < 5; ++i)
        bar.poll(QPointF(200, 200));
    bar.poll(bar.centreOf(Part::inbox));
    EXPECT_FALSE(bar.in.awaySince);
    for (int i = 0; i < 5; ++i)
        bar.poll(QPointF(200, 200));
    EXPECT_EQ(bar.folds, 0);

    bar.in.peekUntil = bar.clock.addSecs(3);
    for (int i = 0; i < 60; ++i)
        bar.poll(QPointF(200, 200));
    EXPECT_EQ(bar.folds, 0);
    EXPECT_EQ(bar.in.hovered, std::nullopt); // dropped before the peek began
    for (int i = 0; i < 60; ++i)
        bar.poll(QPointF(200, 200));
    EXPECT_EQ(bar.folds, 1);
}

TEST(BarPointer, RowsAndTheOpenedCard)
{
    Bar bar;
    bar.poll(bar.tabCentre());
    bar.poll(bar.centreOf(Part::agents));
    ASSERT_TRUE(bar.in.side);
    bar.in.rowFrames.insert(QStringLiteral("agent-1"), QRectF(0, 0, 300, 40));
    const BarPointer::Actions over = bar.poll(bar.in.side->topLeft() + QPointF(20, 20));
    EXPECT_EQ(over.previewAgent, QStringLiteral("agent-1"));
    EXPECT_EQ(bar.in.hoveredRow, QStringLiteral("agent-1"));

    // An opened card that was not dragged keeps the bar, wherever the pointer is.
    bar.in.cardOpened = true;
    bar.in.card = QRectF(100, 100, 200, 200);
    for (int i = 0; i < 60; ++i)
        bar.poll(QPointF(900, 900));
    EXPECT_EQ(bar.folds, 0);
    bar.in.cardMoved = true;
    for (int i = 0; i < 20; ++i)
        bar.poll(QPointF(150, 150)); // over the dragged card: no longer inside
    EXPECT_EQ(bar.folds, 1);
}

TEST(BarPointer, AFarPointerIsLookedAtLessOftenTheFartherItIs)
{
    const QRectF within(100, 0, 200, 40);
    const struct {
        QPointF pointer;
        double distance;
        int waitMs;
    } cases[] = {
        {{150, 20}, 0, 250},      // inside: the shortest wait
        {{300, 40}, 0, 250},      // on the corner
        {{150, 340}, 300, 250},   // close below: never under the shortest
        {{150, 1240}, 1200, 400}, // 1,200 points: 400 ms at 3 points a millisecond
        {{700, 340}, 500, 250},   // beside and below: the straight-line distance
        {{150, 9000}, 8960, 1000} // very far: at most a second
    };
    for (const auto &c : cases) {
        const double distance = BarPointer::distanceOutside(within, c.pointer);
        EXPECT_DOUBLE_EQ(distance, c.distance) << c.pointer.x() << "," << c.pointer.y();
        EXPECT_EQ(BarPointer::idleWaitMs(distance, 250), c.waitMs) << distance;
    }
}

} // namespace
