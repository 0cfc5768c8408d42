/*
 * Drives the island's controller through placement, pointer, peek, menu and card handling with a
 * hand-advanced clock, a fake desktop and a fake panel. A test sets what the desktop reports,
 * calls the controller as the window system would, advances the clock and then reads the shared
 * model state, the panel's record or the callback lists. Nothing happens in real time, so grace
 * periods and holds are checked to the millisecond. A panel exists once relocate() or show() has
 * placed it, and the helpers that turn local points into screen points need it.
 */
#include "NotchFakes.h"

#include "Notch/NotchRegions.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Leaves the windows empty because these tests find a cell by its id and position and never look
// at its rows.
NotchCell controllerCell(const QString &id)
{
    NotchCell c;
    c.id = id;
    c.displayName = id;
    return c;
}

// Member order matters: the clock, desktop, model and panel pointer are declared before the
// controller, so they are constructed before its constructor uses them and destroyed after it.
struct ControllerIsland {
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    FakeDesktop desktop;
    NotchViewModel model;
    // Borrowed from the controller, which owns the panel through the pointer the factory returns.
    // It stays null until the first placement builds one, so regions(), screen() and the point
    // helpers must not be called before that.
    FakePanel *panel = nullptr;
    NotchController controller;
    QStringList clicks, holds;
    QList<NotchEdge> moves;
    QList<double> repositions;
    QList<qint64> focused;
    int dropZonesShown = 0, dropZonesHidden = 0;

    explicit ControllerIsland(NotchEdge edge = NotchEdge::right, int cells = 3)
        : controller(model, desktop, clock, [this](const QRectF &frame) {
              auto made = std::make_unique<FakePanel>(frame);
              panel = made.get();
              return made;
          })
    {
        NotchState &s = model.state();
        s.edge = edge;
        s.lines = {17, 17, 12};
        // A fixed text height keeps the layout independent of the fonts installed on the machine.
        s.textHeight = [](const QString &) { return 12.0; };
        for (int i = 0; i < cells; ++i)
            s.cells << controllerCell(QStringLiteral("c%1").arg(i));
        controller.onClickProvider = [this](const QString &id) { clicks << id; };
        controller.onHoldProvider = [this](const QString &id) { holds << id; };
        // Makes c1 the one cell that can be held; a press on c0 or c2 can end just as a click.
        controller.canHoldProvider = [](const QString &id) { return id == QLatin1String("c1"); };
        controller.onMoveToEdge = [this](NotchEdge e) { moves << e; };
        controller.onReposition = [this](double offset) { repositions << offset; };
        controller.onFocusProcess = [this](qint64 pid) { focused << pid; };
        controller.showDropZones = [this](const NotchScreen &, std::optional<NotchEdge>, double, double) { ++dropZonesShown; };
        controller.hideDropZones = [this] { ++dropZonesHidden; };
    }
    NotchState &state() { return model.state(); }
    // Built afresh at each call, so the rectangles match the state and frame of that moment. A
    // point fetched while the island is folded belongs to the folded layout.
    NotchRegions regions() const { return NotchRegions(model.state(), panel->frame().size()); }
    // The screen point of a panel-local point.
    QPointF screen(QPointF local) const
    {
        // Local y runs down and screen y runs up, so top() is the frame's lowest screen y. With
        // top() at 300 and a height of 400, local y 10 becomes 300 + 400 - 10 = 690.
        const QRectF f = panel->frame();
        return QPointF(local.x() + f.left(), f.top() + f.height() - local.y());
    }
    // Moves the fake pointer and then tells the controller, which reads the position from the
    // desktop. Setting desktop.at alone changes nothing until the controller next looks.
    void pointAt(QPointF local)
    {
        desktop.at = screen(local);
        controller.cursorMoved();
    }
    void away()
    {
        desktop.at = QPointF(-500, -500);
        controller.cursorMoved();
    }
    QPointF pill() const { return regions().pillRect().center(); }
    QPointF cellPoint(int i) const
    {
        // edgePoint takes a distance along the edge and a depth from it, so the same sum serves a
        // side edge or the top. The slack is the stretch of panel before the body begins.
        const NotchState &s = model.state();
        return regions().edgePoint(s.slack(s.cellCount()) + s.ringCenter(i), 30);
    }
    // A point of the island's body between the last cell and the orb.
    QPointF bodyPoint() const
    {
        const NotchState &s = model.state();
        const double along = s.slack(s.cellCount()) + s.shapeLength(s.cellCount()) - 30;
        return regions().edgePoint(along, 20);
    }
};

TEST(NotchPlacementControl, PlacesThePanelOnItsEdgeAndKeepsTheStretchItCanShow)
{
    ControllerIsland island;
    // With no screen to sit on, relocate() must neither build a panel nor change the state; the
    // same call works once a screen appears.
    island.desktop.list.clear();
    island.controller.relocate();
    EXPECT_EQ(island.panel, nullptr);
    EXPECT_EQ(island.state().screenSize, QSizeF(0, 0)); // nothing adopted

    island.desktop.list = {{QStringLiteral("A"), QRectF(0, 0, 1920, 1080), std::nullopt}};
    island.controller.relocate();
    ASSERT_NE(island.panel, nullptr);
    const QRectF f = island.panel->frame();
    EXPECT_EQ(f.right(), 1920);
    EXPECT_NEAR(f.center().y(), 540, 1);
    // Centred on the edge, the whole panel fits on the screen, so the visible stretch is its full
    // height.
    EXPECT_EQ(island.state().visibleAlongRange, (AlongRange{0, f.height()}));
    EXPECT_TRUE(island.panel->visible);
    EXPECT_TRUE(island.panel->ignores);

    island.controller.applyAlongOffset(100); // positive moves down a side edge
    // Screen y runs up, so moving down by 100 lowers top() by 100.
    EXPECT_NEAR(island.panel->frame().top(), f.top() - 100, 1);
    // An offset far too large is clamped. The panel may slide past the screen's bottom, at y 0, by
    // its slack less the trailing extent, so the visible stretch then ends before the panel's full
    // height.
    island.controller.applyAlongOffset(5000);
    const double slack = island.state().slack(3);
    EXPECT_EQ(island.panel->frame().top(), std::round(0 - slack + NotchState::trailingExtent));
    EXPECT_LT(island.state().visibleAlongRange->hi, island.panel->frame().height());
}

TEST(NotchPlacementControl, TheChosenScreenAndItsNotchAreAdopted)
{
    ControllerIsland island(NotchEdge::top);
    island.desktop.list = {{QStringLiteral("A"), QRectF(0, 0, 1920, 1080), std::nullopt},
                           {QStringLiteral("B"), QRectF(1920, 0, 1512, 982), HardwareNotch{200, 32}}};
    // The chosen id selects the second screen although the first is just as usable, and that
    // screen's notch is copied into the state with it.
    island.controller.displayId = QStringLiteral("B");
    island.controller.relocate();
    EXPECT_EQ(island.state().hardwareNotch, (HardwareNotch{200, 32}));
    EXPECT_EQ(island.panel->frame().top() + island.panel->frame().height(), 982);
    // An id that matches no screen falls back to A. Since A has no hardware notch, the one adopted
    // from B must be cleared, not left behind.
    island.controller.displayId = QStringLiteral("gone");
    island.controller.relocate();
    EXPECT_FALSE(island.state().hardwareNotch);
    EXPECT_EQ(island.state().screenSize, QSizeF(1920, 1080));
}

TEST(NotchPlacementControl, ScaleChangesFromASliderAreCoalesced)
{
    ControllerIsland island;
    island.controller.relocate();
    const int before = island.panel->frames;
    island.clock->advance(200);
    // Ten steps from 0.99 down to 0.90, 10 ms apart, stand for a slider being dragged. Moving the
    // panel at each would give ten frame changes where two are allowed.
    for (int i = 1; i <= 10; ++i) {
        island.controller.applyScale(1.0 - 0.01 * i);
        island.clock->advance(10);
    }
    EXPECT_EQ(island.panel->frames - before, 1); // the first, at once
    island.clock->advance(100);
    EXPECT_EQ(island.panel->frames - before, 2); // and the last of the burst
    // After the quiet gap this counts as the start of a new burst, so it lands without any wait.
    island.controller.applyScale(0.6);
    EXPECT_EQ(island.panel->frames - before, 3);
}

TEST(NotchPlacementControl, OnlyTheNewestEdgeChangeLands)
{
    ControllerIsland island;
    island.controller.relocate();
    island.controller.applyEdge(NotchEdge::right);
    EXPECT_FALSE(island.panel->fadeDone); // the current edge: no fade
    island.controller.applyEdge(NotchEdge::top);
    // The fake keeps the fade's completion instead of running it. It must be copied here because
    // the next edge change replaces it.
    auto first = island.panel->fadeDone;
    island.controller.applyEdge(NotchEdge::left);
    auto second = island.panel->fadeDone;
    // The completions run in the wrong order on purpose: the outdated one arrives last and must
    // neither move the island to the top nor leave the panel faded.
    second();
    first();
    EXPECT_EQ(island.state().edge, NotchEdge::left);
    EXPECT_EQ(island.panel->frame().left(), 0);
    EXPECT_EQ(island.panel->opacity, 1);
}

TEST(NotchPlacementControl, VisibilityModes)
{
    ControllerIsland island;
    island.controller.relocate();
    island.controller.applyVisibility(NotchVisibility::hidden);
    EXPECT_FALSE(island.panel->visible);
    EXPECT_FALSE(island.state().isExpanded);
    // The arguments are the length in seconds, the process a click should focus and the cell to
    // show.
    island.controller.peek(5, 42, 0);
    EXPECT_FALSE(island.state().isExpanded); // a hidden island does not peek
    island.controller.applyVisibility(NotchVisibility::onHover);
    EXPECT_TRUE(island.panel->visible);
    EXPECT_FALSE(island.state().isExpanded);
    island.controller.applyVisibility(NotchVisibility::alwaysShow);
    EXPECT_TRUE(island.state().isExpanded);
    EXPECT_TRUE(island.state().isAlwaysOn);
}

TEST(NotchPointer, NearnessUnfoldAndTheFoldGrace)
{
    ControllerIsland island;
    island.controller.relocate();
    const QRectF f = island.panel->frame();
    const int updates = island.panel->rectUpdates;
    // The reach outside the panel lies between these two probes: 9 points away is ignored and 7
    // points away makes the controller recompute the panel's rectangles.
    island.desktop.at = QPointF(f.left() - 9, f.center().y());
    island.controller.cursorMoved();
    EXPECT_EQ(island.panel->rectUpdates, updates); // too far: nothing is even recomputed
    island.desktop.at = QPointF(f.left() - 7, f.center().y());
    island.controller.cursorMoved();
    EXPECT_GT(island.panel->rectUpdates, updates);

    island.pointAt(island.pill());
    EXPECT_TRUE(island.state().isExpanded);
    EXPECT_FALSE(island.panel->ignores);
    island.away();
    island.clock->advance(300);
    // Coming back 300 ms after leaving must cancel the pending fold; otherwise it would run during
    // the next 500 ms.
    island.pointAt(island.bodyPoint()); // back within the grace
    island.clock->advance(500);
    EXPECT_TRUE(island.state().isExpanded);
    island.away();
    island.clock->advance(200);
    // The second away() comes 200 ms after the first. The fold is due by 450 ms from the first
    // exit; had the grace restarted here, just 250 ms of it would have passed and the island would
    // still be open.
    island.away(); // moving meanwhile does not restart the grace
    island.clock->advance(250);
    EXPECT_FALSE(island.state().isExpanded);
    EXPECT_EQ(island.panel->rects.size(), 1); // folded: the pill alone
    EXPECT_TRUE(island.panel->ignores);
}

TEST(NotchPointer, PinnedAndAlwaysOnIslandsStayOpenOutsideFullScreen)
{
    ControllerIsland island;
    island.controller.relocate();
    island.pointAt(island.pill());
    island.controller.handleClick(island.bodyPoint()); // the body between cells pins
    EXPECT_TRUE(island.state().isPinned);
    island.away();
    island.clock->advance(1000);
    EXPECT_TRUE(island.state().isExpanded);

    ControllerIsland always;
    always.controller.relocate();
    always.controller.applyVisibility(NotchVisibility::alwaysShow);
    always.away();
    always.clock->advance(1000);
    EXPECT_TRUE(always.state().isExpanded);
    always.desktop.fullScreen = true;
    // A full-screen answer is reused for a quarter of a second, so 300 ms makes the next pointer
    // move ask the desktop again. The fold then waits for its usual grace.
    always.clock->advance(300);
    always.away();
    always.clock->advance(500);
    EXPECT_FALSE(always.state().isExpanded);
    always.desktop.fullScreen = false;
    // The change is announced twice, 300 ms apart, so the second call gets a fresh answer even if
    // the first met a reused one.
    always.controller.handleActiveSpaceOrAppChange();
    always.clock->advance(300);
    always.controller.handleActiveSpaceOrAppChange();
    EXPECT_TRUE(always.state().isExpanded); // back when full screen ends
}

TEST(NotchPointer, CellsAreHoveredAtOnceAndForgottenAfterTheGrace)
{
    ControllerIsland island;
    island.controller.relocate();
    island.pointAt(island.pill());
    island.pointAt(island.cellPoint(0));
    EXPECT_EQ(island.state().hoveredIndex, 0);
    EXPECT_TRUE(island.panel->pointing);
    island.pointAt(island.cellPoint(1));
    EXPECT_EQ(island.state().hoveredIndex, 1);
    // This point is on the island but on no cell, so it starts the hover grace without starting a
    // fold.
    island.pointAt(island.bodyPoint());
    island.clock->advance(200);
    island.pointAt(island.cellPoint(1)); // back within 0.25 s
    // By now 500 ms have passed since the pointer first left the cell, twice the grace, so the
    // hover survives just because the return cancelled the timer.
    island.clock->advance(300);
    EXPECT_EQ(island.state().hoveredIndex, 1);
    island.pointAt(island.bodyPoint());
    island.clock->advance(250);
    EXPECT_FALSE(island.state().hoveredIndex);
    EXPECT_FALSE(island.panel->pointing);
    // Forgetting the hovered cell is separate from folding: the pointer still rests on the body.
    EXPECT_TRUE(island.state().isExpanded);
}

TEST(NotchPointer, PressHoldReleaseAndSlop)
{
    ControllerIsland island;
    island.controller.relocate();
    island.pointAt(island.pill());
    // The controller also asks the desktop whether the button is down, so the fake must agree with
    // the press for a hold to complete.
    island.desktop.button = true;
    island.controller.handleClick(island.cellPoint(1));
    EXPECT_EQ(island.model.holdingCell(), QStringLiteral("c1"));
    // The hold fires while the button is still down, and the release that follows must not count
    // as a click as well.
    island.clock->advance(550);
    EXPECT_EQ(island.holds, QStringList{QStringLiteral("c1")});
    EXPECT_EQ(island.model.holds.value(QStringLiteral("c1")), 1);
    island.controller.mouseUp();
    EXPECT_TRUE(island.clicks.isEmpty());

    island.controller.handleClick(island.cellPoint(1));
    island.clock->advance(300);
    island.controller.mouseUp();
    EXPECT_EQ(island.clicks, QStringList{QStringLiteral("c1")});

    island.controller.handleClick(island.cellPoint(0)); // not holdable: clicks on release however long
    island.clock->advance(2000);
    island.controller.mouseUp();
    EXPECT_EQ(island.clicks.size(), 2);

    island.controller.handleClick(island.cellPoint(1));
    // A move of 9 points is beyond the slop, so it gives up the press altogether: no click on
    // release and no hold when the timer would have run out.
    island.controller.mouseDragged(island.cellPoint(1) + QPointF(9, 0));
    island.controller.mouseUp();
    island.clock->advance(1000);
    EXPECT_EQ(island.clicks.size(), 2);
    EXPECT_EQ(island.holds.size(), 1);

    // The desktop now reports the button up although mouseUp() was never called. When the hold
    // comes due the controller sees that and drops the press, so the cell is not left looking
    // held.
    island.desktop.button = false; // its release never reached the panel
    island.controller.handleClick(island.cellPoint(1));
    island.clock->advance(550);
    EXPECT_EQ(island.holds.size(), 1);
    EXPECT_TRUE(island.model.holdingCell().isEmpty());
}

TEST(NotchPointer, ClicksByRegion)
{
    ControllerIsland island;
    island.controller.relocate();
    island.controller.handleClick(island.pill());
    EXPECT_TRUE(island.state().isExpanded); // a folded island only unfolds
    EXPECT_FALSE(island.state().isPinned);
    int settings = 0;
    island.controller.onOpenSettings = [&] { ++settings; };
    island.controller.handleClick(island.regions().orbCentre());
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(island.model.settingsSpins(), 1);
    // Hovering the first cell brings up its card. A click there must neither reach the provider
    // nor pin the island, although a click on the bare body does pin.
    island.pointAt(island.cellPoint(0));
    const QPointF inCard = island.regions().tooltipRect(0)->center();
    island.controller.handleClick(inCard);
    island.controller.mouseUp();
    EXPECT_TRUE(island.clicks.isEmpty()); // the card's own controls take it
    EXPECT_FALSE(island.state().isPinned);
}

// A drag whose end never arrives must not leave the pointer ignored.
TEST(NotchPointer, DragsEndOnReleaseUngrabAndCancel)
{
    ControllerIsland island;
    island.controller.relocate();
    const double top = island.panel->frame().top();
    island.controller.beginOptionDrag();
    island.controller.dragged(0, 30);
    EXPECT_EQ(island.state().alongOffset, 30);
    // The panel follows during the drag itself: 30 points down lowers top() by 30.
    EXPECT_NEAR(island.panel->frame().top(), top - 30, 1e-9);
    island.controller.cancelPointer(); // ungrabbed without a release
    EXPECT_FALSE(island.controller.isOptionDragging());
    // The final offset is reported once, when the drag ends, and a cancelled drag still keeps the
    // place it reached.
    EXPECT_EQ(island.repositions, QList<double>{30});
    island.pointAt(island.pill());
    EXPECT_TRUE(island.state().isExpanded);

    island.controller.beginOptionDrag();
    island.controller.mouseUp();
    EXPECT_FALSE(island.controller.isOptionDragging());

    // Cancelling a move to another edge differs from cancelling a slide: the drop zones go away
    // and no new edge is reported.
    island.controller.beginMove();
    EXPECT_TRUE(island.model.moving());
    island.controller.cancelPointer();
    EXPECT_FALSE(island.model.moving());
    EXPECT_EQ(island.dropZonesHidden, 1);
    EXPECT_TRUE(island.moves.isEmpty());
}

TEST(NotchPointer, MovingToAnotherEdge)
{
    ControllerIsland island;
    island.controller.relocate();
    island.pointAt(island.pill());
    island.controller.handleClick(island.regions().moveCentre());
    EXPECT_TRUE(island.model.moving());
    EXPECT_EQ(island.model.moveSpins(), 1);
    island.desktop.at = QPointF(960, 1075); // y-up: near the top of the screen
    // The target comes from the desktop's pointer, so the empty point passed here has no effect.
    island.controller.mouseDragged(QPointF());
    EXPECT_EQ(island.model.moveTarget(), QStringLiteral("top"));
    island.controller.mouseUp();
    EXPECT_EQ(island.moves, QList<NotchEdge>{NotchEdge::top});
    EXPECT_FALSE(island.model.moving());
    EXPECT_EQ(island.dropZonesHidden, 1);

    island.controller.beginMove();
    island.desktop.at = QPointF(1915, 500); // the right edge, where it is
    // Dropping the island on the edge it already occupies still ends the move and hides the zones,
    // but reports no change.
    island.controller.mouseUp();
    EXPECT_EQ(island.moves.size(), 1);
    EXPECT_EQ(island.dropZonesHidden, 2);
}

TEST(NotchPeek, HoldsTheIslandOpenAndHandsTheNextClickToTheAgent)
{
    ControllerIsland island;
    island.controller.relocate();
    island.controller.peek(5, 4242, 2);
    EXPECT_TRUE(island.state().isExpanded);
    EXPECT_EQ(island.state().hoveredIndex, 2);
    // Entering and leaving would normally forget the hover and fold the island well within the
    // next 4 seconds; the running peek holds off both.
    island.pointAt(island.bodyPoint());
    island.away();
    island.clock->advance(4000);
    island.controller.cursorMoved();
    EXPECT_TRUE(island.state().isExpanded);
    EXPECT_EQ(island.state().hoveredIndex, 2);
    // The cell is shown by the peek, not by the pointer, so the pointing state must stay off.
    EXPECT_FALSE(island.panel->pointing);
    island.clock->advance(1000);
    EXPECT_FALSE(island.state().isExpanded); // the peek ended with the pointer elsewhere
    // The claim on the next click outlasts the 5 seconds the island was held open. That click
    // focuses the process instead of unfolding the island, and it uses up the claim, so the click
    // after it unfolds as usual.
    island.clock->advance(1000);
    island.controller.handleClick(island.pill()); // at 6 s: still the agent's
    EXPECT_EQ(island.focused, QList<qint64>{4242});
    EXPECT_FALSE(island.state().isExpanded);
    island.controller.handleClick(island.pill());
    EXPECT_EQ(island.focused.size(), 1);
    EXPECT_TRUE(island.state().isExpanded);
}

TEST(NotchPeek, TheGreetingOpensAndClosesTwice)
{
    ControllerIsland island;
    island.controller.relocate();
    QList<bool> seen;
    // The signal may fire several times for one state, so a value is recorded just when it differs
    // from the last. The list then holds the openings and closings in order.
    QObject::connect(&island.model, &NotchViewModel::changed, [&] {
        if (seen.isEmpty() || seen.last() != island.state().isExpanded)
            seen << island.state().isExpanded;
    });
    island.controller.greet();
    island.clock->advance(1150);
    EXPECT_EQ(seen, (QList<bool>{true, false, true, false}));

    ControllerIsland still;
    // With reduced motion the greeting is a single opening that lasts 1200 ms instead of two quick
    // ones.
    still.desktop.reduced = true;
    still.controller.relocate();
    still.controller.greet();
    // Advancing by zero runs the work that is already due, which is what opens the island.
    still.clock->advance(0);
    EXPECT_TRUE(still.state().isExpanded);
    still.clock->advance(1199);
    EXPECT_TRUE(still.state().isExpanded);
    still.clock->advance(1);
    EXPECT_FALSE(still.state().isExpanded);

    ControllerIsland resting;
    resting.controller.relocate();
    resting.controller.greet();
    resting.clock->advance(0);
    // The pointer is placed without calling cursorMoved(), so the controller has to notice it
    // through its own scheduled work. By 1150 ms the plain greeting would have closed again.
    resting.desktop.at = resting.screen(resting.regions().notchRect().center());
    resting.clock->advance(1150);
    EXPECT_TRUE(resting.state().isExpanded); // the pointer on the island ends the greeting
}

TEST(NotchPeek, FullScreenFoldsAnUnpinnedIsland)
{
    ControllerIsland island;
    island.controller.relocate();
    // A click on the folded pill opens the island without pinning it, which leaves full screen
    // free to fold it at once. The pin set below then keeps it open under the same conditions.
    island.controller.handleClick(island.pill());
    island.desktop.fullScreen = true;
    island.controller.fullScreenMayHaveChanged();
    EXPECT_FALSE(island.state().isExpanded);
    island.controller.togglePinned();
    island.controller.fullScreenMayHaveChanged();
    island.clock->advance(400);
    EXPECT_TRUE(island.state().isExpanded);
    // Answers are reused for a quarter of a second.
    island.clock->advance(300);
    const int asks = island.desktop.fullScreenAsks;
    island.controller.isFullScreenActive();
    island.controller.isFullScreenActive();
    EXPECT_EQ(island.desktop.fullScreenAsks, asks + 1);
}

TEST(NotchContextMenu, EntriesFollowThePin)
{
    ControllerIsland island;
    island.controller.relocate();
    int refreshed = 0;
    auto menu = island.controller.contextMenu();
    ASSERT_EQ(menu.size(), 5);
    EXPECT_EQ(menu[0].title, QStringLiteral("Keep open"));
    EXPECT_FALSE(menu[0].checked);
    EXPECT_TRUE(menu[1].title.isEmpty());
    EXPECT_EQ(menu[2].title, QStringLiteral("Refresh now"));
    EXPECT_EQ(menu[4].title, QStringLiteral("Quit Quenlark"));
    // The entry can be chosen even with no refresh callback set; it must not call an empty
    // function.
    menu[2].action(); // no refresh installed: nothing
    menu[0].action();
    // The menu is a snapshot built at each call, so the list fetched earlier would not show the
    // new check mark.
    EXPECT_TRUE(island.controller.contextMenu()[0].checked);
    island.controller.onRefresh = [&] { ++refreshed; };
    island.controller.contextMenu()[2].action();
    EXPECT_EQ(refreshed, 1);
}

TEST(NotchContextMenu, ThePresentersEntriesFollowRefresh)
{
    ControllerIsland island;
    island.controller.relocate();
    int muted = 0;
    island.controller.extraMenuItems = [&] {
        NotchController::MenuEntry mute{QStringLiteral("Mute Alerts")};
        mute.submenu << NotchController::MenuEntry{QStringLiteral("15 Minutes"), false, QString(), [&] { ++muted; }};
        return QList<NotchController::MenuEntry>{mute};
    };
    const auto menu = island.controller.contextMenu();
    // One entry from the presenter makes six instead of five. It lands straight after the refresh
    // entry, and quitting stays last.
    ASSERT_EQ(menu.size(), 6);
    EXPECT_EQ(menu[2].title, QStringLiteral("Refresh now"));
    EXPECT_EQ(menu[3].title, QStringLiteral("Mute Alerts"));
    ASSERT_EQ(menu[3].submenu.size(), 1);
    menu[3].submenu[0].action();
    EXPECT_EQ(muted, 1);
    EXPECT_EQ(menu[5].title, QStringLiteral("Quit Quenlark"));
}

// Folded with the pointer far away, the island leaves the pointer alone
// until the desktop says it moved; then it looks once a quick hand could
// have come within reach, and over the island it unfolds at once.
TEST(NotchPointer, FoldedAndFarTheIslandWaitsForThePointerToMove)
{
    ControllerIsland island;
    island.desktop.tellsMotion = true;
    // show() also starts the controller's own looks at the pointer, which the waits below depend
    // on.
    island.controller.show();
    EXPECT_TRUE(island.controller.awaitsMotion());
    const int reads = island.desktop.pointerReads;
    // This stays short of the rare look that runs even without motion, so a resting pointer costs
    // no reads here.
    island.clock->advance(4900);
    EXPECT_EQ(island.desktop.pointerReads, reads) << "no poll while the pointer rests far away";

    const QRectF f = island.panel->frame();
    // The distance is 300 points plus the 8 of the reach. Motion ends the wait, and the next look
    // is set by how far the pointer must travel: 300 points give 100 ms, or 3 points a
    // millisecond.
    island.desktop.move(QPointF(f.left() - 308, f.center().y())); // 300 points outside the reach
    EXPECT_FALSE(island.controller.awaitsMotion());
    island.clock->advance(99);
    EXPECT_FALSE(island.controller.awaitsMotion());
    island.clock->advance(1); // 100 ms later it looks, finds it still far, and waits again
    EXPECT_TRUE(island.controller.awaitsMotion());
    EXPECT_FALSE(island.state().isExpanded);

    island.desktop.move(island.screen(island.pill()));
    island.clock->advance(NotchController::reachMs);
    EXPECT_TRUE(island.state().isExpanded);
    EXPECT_FALSE(island.controller.awaitsMotion()) << "unfolded, the pointer is looked at often";

    // A warp makes no motion: the rare look still finds the pointer.
    ControllerIsland warped;
    warped.desktop.tellsMotion = true;
    warped.controller.show();
    // Assigning the position directly skips move(), so the desktop announces no motion and the
    // wait is not ended early.
    warped.desktop.at = warped.screen(warped.pill());
    warped.clock->advance(NotchController::warpLookMs);
    EXPECT_TRUE(warped.state().isExpanded);
}

TEST(NotchPointer, PointerEventsOfThePanelAreHandledAtOnce)
{
    ControllerIsland island;
    island.controller.show();
    island.desktop.at = island.screen(island.pill());
    // The clock is not advanced before the check, so the unfolding has to happen inside this call.
    island.controller.pointerEvent();
    EXPECT_TRUE(island.state().isExpanded);
    // Hidden, nothing looks at the pointer.
    island.controller.applyVisibility(NotchVisibility::hidden);
    const int reads = island.desktop.pointerReads;
    island.clock->advance(10000);
    EXPECT_EQ(island.desktop.pointerReads, reads);
}

TEST(NotchPointer, TheAgentCardTakesTheKeyboardOnlyWhileItShows)
{
    ControllerIsland island;
    island.controller.relocate();
    // An open session alone is not enough: while the island is folded its card is out of sight,
    // and the panel must not take typing away from other windows.
    island.state().agentSession = NotchAgentSession{QStringLiteral("c0"), QStringLiteral("s")};
    island.controller.agentSessionChanged();
    EXPECT_FALSE(island.panel->accepts);
    island.controller.handleClick(island.pill());
    EXPECT_TRUE(island.panel->accepts);
    // Stands for the panel holding the keyboard. Ending the session must both stop it accepting
    // the keyboard and give up what it already holds.
    island.panel->key = true;
    island.state().agentSession.reset();
    island.controller.agentSessionChanged();
    EXPECT_FALSE(island.panel->accepts);
    EXPECT_FALSE(island.panel->key);
    // A window the desktop made key while no card took typing is left so:
    // giving the keyboard up at every look hid and showed it, and the
    // pointer's leave and enter answered with another look, for ever.
    island.panel->key = true;
    island.controller.pointerEvent();
    island.controller.pointerEvent();
    EXPECT_TRUE(island.panel->key);
}

TEST(NotchCardsControl, ResetAndAgentCardsTakeThePointerWhileTheyShow)
{
    ControllerIsland island(NotchEdge::top);
    island.controller.relocate();
    island.controller.togglePinned();
    ASSERT_TRUE(island.model.expanded());
    // The count without any card is the baseline. A card that shows adds one rectangle at the end
    // of the list and takes it away when it closes, without a call to relocate() or a pointer
    // move.
    const qsizetype bare = island.panel->rects.size();

    island.model.showResetAlert(UsageAlertEvent{UsageAlertKind::reset, QStringLiteral("c2"), QStringLiteral("Claude")});
    ASSERT_EQ(island.panel->rects.size(), bare + 1);
    EXPECT_EQ(island.panel->rects.last(), island.regions().resetCardRect(2));
    island.model.dismissResetAlert();
    EXPECT_EQ(island.panel->rects.size(), bare);

    island.model.hasAgentView = true;
    island.model.openAgentSession({QStringLiteral("c1"), QStringLiteral("s")});
    // Lets queued Qt events run, so the change caused by opening the session has reached the panel
    // before its rectangles are read.
    QCoreApplication::processEvents();
    ASSERT_EQ(island.panel->rects.size(), bare + 1);
    EXPECT_EQ(island.panel->rects.last().width(), 560) << "the widened card";
    island.model.fitAgentCard(300);
    // Fitting the card to its content replaces its rectangle, so the area that takes the pointer
    // keeps up with the card's size.
    EXPECT_EQ(island.panel->rects.last(), *island.regions().agentCardRect());
    island.model.closeAgentCard(QStringLiteral("c1"), QStringLiteral("s"));
    EXPECT_EQ(island.panel->rects.size(), bare);
}

TEST(NotchCardsControl, TheSurfaceFollowsTheDesktopWhenPlaced)
{
    ControllerIsland island;
    island.controller.relocate();
    EXPECT_FALSE(island.model.surface().value(QStringLiteral("glassy")).toBool()) << "no compositor: solid";
    // Changing the fake announces nothing, so relocate() has to be called again for the new
    // setting to be read. Glass needs a compositor and a desktop that does not ask for opaque
    // surfaces; otherwise the surface is solid, with a border.
    island.desktop.composited = true;
    island.controller.relocate();
    EXPECT_TRUE(island.model.surface().value(QStringLiteral("glassy")).toBool());
    island.desktop.opaque = true;
    island.controller.relocate();
    EXPECT_FALSE(island.model.surface().value(QStringLiteral("glassy")).toBool());
    EXPECT_TRUE(island.model.surface().value(QStringLiteral("border")).toBool());
}

} // namespace

// The glass takes the desktop's light or dark appearance when placed, and
// again as soon as the desktop switches.
TEST(NotchPlacementControl, TheGlassFollowsTheDesktopsAppearance)
{
    ControllerIsland island;
    island.controller.relocate();
    EXPECT_TRUE(island.model.dark_);
    island.desktop.light = true;
    island.controller.relocate();
    EXPECT_FALSE(island.model.dark_);
    // There is no relocate() after this, so the model still holds the light look until a switch
    // makes the controller ask the desktop again.
    island.desktop.light = false;
    int changes = 0;
    QObject::connect(&island.model, &NotchViewModel::changed, [&] { ++changes; });
    DesktopLook::setDesktopDark(false); // any switch makes the controller look again
    DesktopLook::setDesktopDark(true);
    EXPECT_TRUE(island.model.dark_);
    EXPECT_GE(changes, 2);
}
