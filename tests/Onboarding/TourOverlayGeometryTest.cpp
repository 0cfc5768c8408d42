// Where the tour's card and pointer and the welcome window stand for the
// surface on each edge of a screen, in the desktop's coordinates (y down):
// beside the surface, never mirrored to the far edge; on a second screen of
// another height too.
#include "Onboarding/TourOverlayGeometry.h"

#include <gtest/gtest.h>

namespace {

using Side = OnboardingPlacement::Side;

const QRectF primary(0, 0, 1920, 1080);
const QRectF primaryWork(0, 0, 1920, 1040); // a panel along the bottom

struct EdgeCase {
    const char *name;
    Side side;
    QRectF reach;   // the area the card keeps clear of
    QRectF surface; // the island or the bar's tab
};

// The surface on each edge, off the middle so that a mirror shows.
const EdgeCase edgeCases[] = {
    {"top", Side::top, QRectF(400, 0, 300, 90), QRectF(400, 0, 300, 40)},
    {"bottom", Side::bottom, QRectF(400, 950, 300, 90), QRectF(400, 1000, 300, 40)},
    {"left", Side::left, QRectF(0, 150, 60, 300), QRectF(0, 200, 20, 100)},
    {"right", Side::right, QRectF(1860, 150, 60, 300), QRectF(1900, 200, 20, 100)},
};

// Which of the screen's halves a point lies in along the edge's axis.
bool onSurfaceSide(Side side, QPointF point, const QRectF &screen)
{
    switch (side) {
    case Side::top: return point.y() < screen.center().y();
    case Side::bottom: return point.y() > screen.center().y();
    case Side::left: return point.x() < screen.center().x();
    case Side::right: return point.x() > screen.center().x();
    }
    return false;
}

} // namespace

TEST(TourOverlayGeometry, TheCardAndTheWelcomeStandBesideTheSurfaceOnEveryEdge)
{
    const TourOverlayGeometry geometry({{primary, primaryWork}});
    for (const EdgeCase &edge : edgeCases) {
        SCOPED_TRACE(edge.name);
        const QRect card = geometry.card(QSizeF(340, 250), edge.reach);
        ASSERT_FALSE(card.isEmpty());
        EXPECT_TRUE(primaryWork.contains(QRectF(card)));
        EXPECT_FALSE(QRectF(card).intersects(edge.reach));
        // On a top or bottom edge the card keeps to that edge; beside a side
        // bar it stands at the bar's height.
        if (edge.side == Side::top || edge.side == Side::bottom)
            EXPECT_TRUE(onSurfaceSide(edge.side, QRectF(card).center(), primary)) << card.y();
        else
            EXPECT_NEAR(card.center().y(), edge.reach.center().y(), 1);

        // The welcome window: just inside the screen from the surface, along its middle.
        const QRect welcome = geometry.welcome(QSizeF(640, 480), edge.reach);
        ASSERT_FALSE(welcome.isEmpty());
        switch (edge.side) {
        case Side::top:
            EXPECT_EQ(welcome.top(), edge.reach.bottom() + OnboardingPlacement::gap);
            EXPECT_NEAR(welcome.center().x(), edge.reach.center().x(), 1);
            break;
        case Side::bottom:
            EXPECT_EQ(welcome.bottom() + 1, edge.reach.top() - OnboardingPlacement::gap);
            EXPECT_NEAR(welcome.center().x(), edge.reach.center().x(), 1);
            break;
        case Side::left: EXPECT_EQ(welcome.left(), edge.reach.right() + OnboardingPlacement::gap); break;
        case Side::right: EXPECT_EQ(welcome.right() + 1, edge.reach.left() - OnboardingPlacement::gap); break;
        }
        // Its cue points back at the surface.
        EXPECT_EQ(TourOverlayGeometry::sideOf(edge.surface, primary), edge.side);

        // The pointer hovers the surface itself.
        TourOverlayGeometry::Surface surface;
        surface.frame = edge.surface;
        const auto pointer = TourOverlayGeometry::pointer(TourStep::island, surface);
        ASSERT_TRUE(pointer);
        EXPECT_EQ(pointer->at, edge.surface.center());
        EXPECT_EQ(pointer->word, QStringLiteral("Hover"));
        EXPECT_EQ(pointer->frame().size(), QSize(150, 150));
        EXPECT_TRUE(pointer->frame().contains(edge.surface.center().toPoint()));
    }
}

TEST(TourOverlayGeometry, ASecondScreenOfAnotherHeightKeepsItsOwnEdges)
{
    // A taller screen right of the primary one, reaching further down.
    const QRectF second(1920, -200, 1200, 1600);
    const TourOverlayGeometry geometry({{primary, primaryWork}, {second, second}});
    const QRectF topReach(2300, -200, 300, 90);
    const QRect card = geometry.card(QSizeF(340, 250), topReach);
    EXPECT_TRUE(second.contains(QRectF(card)));
    EXPECT_TRUE(onSurfaceSide(Side::top, QRectF(card).center(), second)) << card.y();
    const QRect welcome = geometry.welcome(QSizeF(640, 480), topReach);
    EXPECT_EQ(welcome.top(), topReach.bottom() + OnboardingPlacement::gap);
    EXPECT_TRUE(second.contains(QRectF(welcome)));
    const QRectF bottomSurface(2300, 1360, 300, 40);
    EXPECT_EQ(TourOverlayGeometry::sideOf(bottomSurface, second), Side::bottom);
    // The surface on the other screen: the window's screen has no side for it.
    EXPECT_EQ(TourOverlayGeometry::sideOf(bottomSurface, primary), std::nullopt);

    // Off every screen: near the top middle of the primary screen; no screen known: nowhere.
    const QRect lost = geometry.card(QSizeF(340, 250), QRectF(-5000, -5000, 10, 10));
    EXPECT_NEAR(lost.center().x(), primaryWork.center().x(), 1);
    EXPECT_TRUE(onSurfaceSide(Side::top, QRectF(lost).center(), primary));
    EXPECT_TRUE(TourOverlayGeometry({}).card(QSizeF(340, 250), topReach).isEmpty());
}

TEST(TourOverlayGeometry, ThePointerFollowsTheStepAndTheSurfaceOpening)
{
    TourOverlayGeometry::Surface closed;
    closed.frame = QRectF(400, 0, 300, 40);
    closed.gear = QPointF(690, 60);
    closed.inbox = QPointF(650, 30);
    TourOverlayGeometry::Surface open = closed;
    open.open = true;
    TourOverlayGeometry::Surface openWithoutButtons = open;
    openWithoutButtons.gear.reset();
    openWithoutButtons.inbox.reset();
    TourOverlayGeometry::Surface none;

    using P = TourOverlayGeometry::Pointer;
    const P hover{QPointF(550, 20), QStringLiteral("Hover")};
    const struct {
        TourStep step;
        const TourOverlayGeometry::Surface &surface;
        std::optional<P> expected;
    } cases[] = {
        {TourStep::island, closed, hover},
        {TourStep::island, open, hover},
        {TourStep::island, none, std::nullopt},
        {TourStep::gear, closed, hover},
        {TourStep::gear, open, P{QPointF(690, 60), QStringLiteral("Click")}},
        {TourStep::gear, openWithoutButtons, std::nullopt},
        {TourStep::alerted, closed, hover},
        {TourStep::alerted, open, std::nullopt},
        {TourStep::agent, closed, hover},
        {TourStep::agent, open, std::nullopt},
        {TourStep::inbox, closed, hover},
        {TourStep::inbox, open, P{QPointF(650, 30), QStringLiteral("Click")}},
        {TourStep::inbox, openWithoutButtons, std::nullopt},
        {TourStep::newMonitor, closed, std::nullopt},
        {TourStep::resolve, open, std::nullopt},
        {TourStep::done, closed, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(TourSteps::name(c.step).toStdString() + (c.surface.open ? " open" : " closed"));
        EXPECT_EQ(TourOverlayGeometry::pointer(c.step, c.surface), c.expected);
    }
}
