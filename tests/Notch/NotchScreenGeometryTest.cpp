// Where the island is on screen for the guided tour, the onboarding window
// and the docked inbox: its rectangle, its unfolded frame and its settings
// orb, on each edge of a fake 1920 x 1080 screen (y-up coordinates).
#include "NotchFakes.h"

#include "Inbox/InboxGeometry.h"
#include "Notch/NotchRegions.h"

#include <gtest/gtest.h>

namespace {

constexpr double screenEps = 1e-6;
constexpr double orbDepth = 38.73504273504273;

struct ScreenIsland {
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    FakeDesktop desktop;
    NotchViewModel model;
    FakePanel *panel = nullptr;
    NotchController controller;

    explicit ScreenIsland(NotchEdge edge, int cells = 3)
        : controller(model, desktop, clock, [this](const QRectF &frame) {
              auto made = std::make_unique<FakePanel>(frame);
              panel = made.get();
              return made;
          })
    {
        NotchState &s = model.state();
        s.edge = edge;
        s.lines = {17, 17, 12};
        s.textHeight = [](const QString &) { return 12.0; };
        for (int i = 0; i < cells; ++i) {
            NotchCell cell;
            cell.id = QStringLiteral("c%1").arg(i);
            cell.displayName = cell.id;
            s.cells << cell;
        }
    }
    const NotchState &state() const { return model.state(); }
};

double maxY(const QRectF &r) { return r.top() + r.height(); }

TEST(NotchScreenGeometry, AbsentWithoutAPanelWhileThePanelRectanglesStillAnswer)
{
    ScreenIsland island(NotchEdge::right);
    island.desktop.list.clear(); // no screen: no panel is made
    island.controller.relocate();
    ASSERT_EQ(island.panel, nullptr);
    EXPECT_FALSE(island.controller.notchScreenFrame());
    EXPECT_FALSE(island.controller.openNotchScreenFrame());
    EXPECT_FALSE(island.controller.gearScreenPoint());
    // The panel-space rectangles answer from the model's own panel size.
    const NotchRegions regions(island.state(), island.controller.placementSize());
    EXPECT_FALSE(regions.notchRect().isEmpty());
    EXPECT_FALSE(regions.pillRect().isEmpty());
    EXPECT_FALSE(regions.handleRect().isEmpty());
}

TEST(NotchScreenGeometry, OnEachEdgeTheIslandHugsTheScreenEdgeAndTheOrbEndsIt)
{
    struct Case {
        NotchEdge edge;
        double scale;
    };
    for (const Case c : {Case{NotchEdge::right, 1.0}, Case{NotchEdge::left, 1.0}, Case{NotchEdge::top, 0.66},
                         Case{NotchEdge::bottom, 1.0}}) {
        SCOPED_TRACE(NotchEdges::rawValue(c.edge).toStdString());
        ScreenIsland island(c.edge);
        island.controller.relocate();
        island.controller.applyScale(c.scale);
        ASSERT_NE(island.panel, nullptr);
        const NotchState &s = island.state();
        const double k = s.sizeScale;
        ASSERT_NEAR(k, c.scale, screenEps);
        const double length = s.shapeLength(s.cellCount()) * k;
        const QRectF panel = island.panel->frame();

        const QRectF folded = *island.controller.notchScreenFrame();
        const QRectF open = *island.controller.openNotchScreenFrame();
        const QPointF gear = *island.controller.gearScreenPoint();
        // The unfolded frame is the notch's height and the body's depth,
        // while the island is folded too.
        EXPECT_FALSE(s.isExpanded);
        const double depth = s.notchDrawnDepth();
        const double restingDepth = s.notchDepth() * k;
        EXPECT_LT(restingDepth, depth);

        switch (c.edge) {
        case NotchEdge::right:
        case NotchEdge::left: {
            const double edgeX = c.edge == NotchEdge::right ? 1920 : 0;
            const double inward = c.edge == NotchEdge::right ? -1 : 1;
            EXPECT_NEAR(c.edge == NotchEdge::right ? open.right() : open.left(), edgeX, screenEps);
            EXPECT_NEAR(open.width(), depth, screenEps);
            EXPECT_NEAR(folded.width(), restingDepth, screenEps);
            EXPECT_NEAR(c.edge == NotchEdge::right ? folded.right() : folded.left(), edgeX, screenEps);
            // Along the edge: from the slack below the panel's top, downwards.
            EXPECT_NEAR(maxY(open), maxY(panel) - s.slack(s.cellCount()), screenEps);
            EXPECT_NEAR(open.height(), length, screenEps);
            EXPECT_EQ(folded.top(), open.top());
            // The orb sits at the island's far end, 38.7 points in.
            EXPECT_NEAR(gear.x(), edgeX + inward * orbDepth * k, screenEps);
            EXPECT_NEAR(gear.y(), open.top(), screenEps);
            break;
        }
        case NotchEdge::top:
        case NotchEdge::bottom: {
            const double edgeY = c.edge == NotchEdge::top ? 1080 : 0;
            const double inward = c.edge == NotchEdge::top ? -1 : 1;
            EXPECT_NEAR(c.edge == NotchEdge::top ? maxY(open) : open.top(), edgeY, screenEps);
            EXPECT_NEAR(open.height(), depth, screenEps);
            EXPECT_NEAR(folded.height(), restingDepth, screenEps);
            EXPECT_NEAR(open.left(), panel.left() + s.slack(s.cellCount()), screenEps);
            EXPECT_NEAR(open.width(), length, screenEps);
            EXPECT_NEAR(gear.y(), edgeY + inward * orbDepth * k, screenEps);
            EXPECT_NEAR(gear.x(), open.right(), screenEps);
            break;
        }
        }

        // Unfolded, the island's rectangle is the unfolded frame.
        island.controller.togglePinned();
        ASSERT_TRUE(s.isExpanded);
        EXPECT_EQ(*island.controller.notchScreenFrame(), open);
        EXPECT_EQ(*island.controller.openNotchScreenFrame(), open);
    }
}

// The inbox panel docks beside the island's unfolded frame as it docks
// beside the bar: 12 points off it, centred on it, inside the work area.
TEST(NotchScreenGeometry, TheInboxDocksBesideTheIslandOnEachEdgeAndFollowsItAlong)
{
    const QList<InboxGeometry::Screen> screens{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080)}};
    const QSizeF size(860, 600);
    const auto dock = [&](const ScreenIsland &island) {
        // The anchor is given in desktop coordinates (y down).
        const QRectF anchor = NotchScreenPlacement::flipped(*island.controller.openNotchScreenFrame(), 1080);
        return std::pair(anchor, InboxGeometry::dockedFrame(screens, 0,
                                                            InboxGeometry::Anchor{anchor, island.state().edge}, size));
    };
    for (NotchEdge edge : {NotchEdge::right, NotchEdge::left, NotchEdge::top, NotchEdge::bottom}) {
        SCOPED_TRACE(NotchEdges::rawValue(edge).toStdString());
        ScreenIsland island(edge);
        island.controller.relocate();
        const auto [a, frame] = dock(island);
        EXPECT_EQ(frame.size(), size);
        switch (edge) {
        case NotchEdge::right:
            EXPECT_NEAR(frame.right(), a.left() - 12, screenEps);
            EXPECT_NEAR(frame.center().y(), a.center().y(), screenEps);
            break;
        case NotchEdge::left:
            EXPECT_NEAR(frame.left(), a.right() + 12, screenEps);
            EXPECT_NEAR(frame.center().y(), a.center().y(), screenEps);
            break;
        case NotchEdge::top:
            EXPECT_NEAR(frame.top(), a.bottom() + 12, screenEps);
            EXPECT_NEAR(frame.center().x(), a.center().x(), screenEps);
            break;
        case NotchEdge::bottom:
            EXPECT_NEAR(frame.bottom(), a.top() - 12, screenEps);
            EXPECT_NEAR(frame.center().x(), a.center().x(), screenEps);
            break;
        }
        // Unfolding changes nothing; moving the island along its edge moves
        // the docked panel with it.
        island.controller.togglePinned();
        EXPECT_EQ(dock(island).second, frame);
        island.controller.applyAlongOffset(120);
        const auto [moved, after] = dock(island);
        EXPECT_NE(moved, a);
        EXPECT_EQ(after.center() - frame.center(), moved.center() - a.center());
    }
}

} // namespace
