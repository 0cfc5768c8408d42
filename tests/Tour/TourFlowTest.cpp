// The guided tour's state machine as a full table (every step with every
// event), its buttons' moves, its steps' facts and the card's placement.
#include "Tour/TourFlow.h"
#include "Tour/TourDemo.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {
using TS = TourStep;
using TE = TourFlowEvent;

// This list is written by hand, so an event added to TourFlowEvent must be added here too, or the
// table test below passes without trying it.
const TE allTourEvents[] = {TE::monitorChooserOpened, TE::connectorChooserOpened, TE::acknowledged,
                           TE::agentStarted,         TE::resolved,               TE::islandOpened,
                           TE::settingsOpened,       TE::inboxOpened,            TE::demoFired};
} // namespace

TEST(TourFlow, EveryStepWithEveryEvent)
{
    // Only these pairs move; every other pair leaves the flow as it was.
    const QHash<QPair<int, int>, TS> moves = {
        {{int(TS::island), int(TE::islandOpened)}, TS::gear},
        {{int(TS::gear), int(TE::settingsOpened)}, TS::newMonitor},
        {{int(TS::newMonitor), int(TE::monitorChooserOpened)}, TS::monitorChooser},
        {{int(TS::watching), int(TE::demoFired)}, TS::alerted},
        {{int(TS::alerted), int(TE::islandOpened)}, TS::agent},
        {{int(TS::alerted), int(TE::agentStarted)}, TS::inbox},
        {{int(TS::alerted), int(TE::acknowledged)}, TS::alertPage},
        {{int(TS::alerted), int(TE::resolved)}, TS::alertPage},
        {{int(TS::agent), int(TE::agentStarted)}, TS::inbox},
        {{int(TS::agent), int(TE::acknowledged)}, TS::alertPage},
        {{int(TS::agent), int(TE::resolved)}, TS::alertPage},
        {{int(TS::inbox), int(TE::inboxOpened)}, TS::resolve},
        {{int(TS::inbox), int(TE::acknowledged)}, TS::alertPage},
        {{int(TS::inbox), int(TE::resolved)}, TS::alertPage},
        {{int(TS::resolve), int(TE::acknowledged)}, TS::alertPage},
        {{int(TS::resolve), int(TE::resolved)}, TS::alertPage},
        {{int(TS::connectors), int(TE::connectorChooserOpened)}, TS::connectorChooser},
    };
    // Each step meets each listed event, so the test also proves which pairs do nothing, not just
    // which ones move.
    for (TS step : TourSteps::allCases())
        for (TE event : allTourEvents) {
            // A fresh flow for each pair keeps a move made by one event from changing the start of
            // the next.
            TourFlow flow(step);
            flow.handle(event);
            // No event ends the tour, not even on the done step; finishing is left to next() and
            // skip().
            EXPECT_FALSE(flow.isFinished);
            // A pair missing from the table falls back to the step itself. For example, island
            // with settingsOpened has no entry, so the flow must still be at island.
            EXPECT_EQ(flow.step, moves.value({int(step), int(event)}, step))
                << qPrintable(TourSteps::name(step)) << " event " << int(event);
        }
}

TEST(TourFlow, ButtonsBackSkipAndDone)
{
    // From done, back() gives general, the first next() returns to done and the second finishes,
    // leaving the step at done.
    TourFlow done(TS::done);
    done.back();
    EXPECT_EQ(done.step, TS::general);
    done.next();
    done.next();
    EXPECT_TRUE(done.isFinished);
    EXPECT_EQ(done.step, TS::done);
    // Once finished, a flow ignores back, events and next. Comparing whole flows checks the step
    // and the flag together.
    done.back();
    done.handle(TE::islandOpened);
    done.next();
    TourFlow over(TS::done);
    over.isFinished = true;
    EXPECT_EQ(done, over);

    // Up to and including alerts, back() stays put; later steps go down by one raw value, so the
    // enum's numbers must stay consecutive.
    for (TS step : TourSteps::allCases()) {
        TourFlow flow(step);
        flow.back();
        if (int(step) <= int(TS::alerts))
            EXPECT_EQ(flow.step, step) << qPrintable(TourSteps::name(step));
        else
            EXPECT_EQ(int(flow.step), int(step) - 1) << qPrintable(TourSteps::name(step));
        // Skipping finishes from wherever the user is and keeps that step.
        TourFlow skipped(step);
        skipped.skip();
        EXPECT_TRUE(skipped.isFinished);
        EXPECT_EQ(skipped.step, step);
    }
    EXPECT_FALSE(TourSteps::fromRaw(0));
    EXPECT_FALSE(TourSteps::fromRaw(19));
    EXPECT_FALSE(TourSteps::next(TS::done));
    EXPECT_FALSE(TourSteps::previous(TS::alerts));
    EXPECT_EQ(TourSteps::previous(TS::agents), TS::alerts);
}

TEST(TourFlow, StepFacts)
{
    // The pair is a zero-based position and a total. general is 16 of 17, the last position, so
    // done, which follows it, is not counted.
    EXPECT_EQ(TourSteps::progress(TS::island), std::make_pair(0, 17));
    EXPECT_EQ(TourSteps::progress(TS::general), std::make_pair(16, 17));
    EXPECT_EQ(TourSteps::anchor(TS::newMonitor), QStringLiteral("monitor.new"));
    EXPECT_EQ(TourSteps::anchor(TS::resolve), TourAnchor::resolve());
    EXPECT_EQ(TourSteps::anchor(TS::connectors), TourAnchor::addConnector());
    EXPECT_EQ(TourSteps::place(TS::resolve), TourPlace::inbox);
    EXPECT_EQ(TourSteps::section(TS::connectorChooser), QStringLiteral("connectors"));
    EXPECT_FALSE(TourSteps::section(TS::done));
    // The bool from isAtIsland adds 0 or 1, so this counts the steps whose card belongs at the
    // island.
    int atIsland = 0;
    for (TS step : TourSteps::allCases()) {
        EXPECT_FALSE(TourSteps::title(step).isEmpty());
        EXPECT_EQ(TourSteps::isAtIsland(step), TourSteps::place(step) == TourPlace::island);
        atIsland += TourSteps::isAtIsland(step);
    }
    EXPECT_EQ(atIsland, 5);
    EXPECT_TRUE(TourSteps::message(TS::watching).startsWith(QStringLiteral("Deploys (demo) is in your list")));
    EXPECT_TRUE(TourSteps::message(TS::done).endsWith(QStringLiteral("Ctrl+Alt+I opens it from any app.")));
    // The demo's identifier is compared with case: a capital Q is enough to make it something
    // else.
    EXPECT_TRUE(TourDemo::isDemo(u"quenlark.tour-demo"));
    EXPECT_FALSE(TourDemo::isDemo(u"Quenlark.tour-demo"));
    EXPECT_EQ(TourDemoData::form().size(), 5);
}

TEST(TourFlow, CompletionAndTheStartAfterWelcome)
{
    // A false first argument or a true second one is each enough to stop the start.
    EXPECT_TRUE(Tour::startsAfterWelcome(true, false));
    EXPECT_FALSE(Tour::startsAfterWelcome(false, false));
    EXPECT_FALSE(Tour::startsAfterWelcome(true, true));
    // A new temporary directory holds no prefs.conf yet, so the completed flag starts out unset
    // and the user's own settings stay untouched.
    QTemporaryDir dir;
    QSettings defaults(dir.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat);
    EXPECT_FALSE(Tour::isCompleted(defaults));
    Tour::markCompleted(defaults);
    EXPECT_TRUE(Tour::isCompleted(defaults));
}

TEST(TourPlacement, BesideTheIslandAndInsideTheScreen)
{
    // Here y grows upwards and a rectangle's y is its lower edge: 80 below the visible top of 944,
    // a 250 high card has y 614. Centring gives x (1512 - 340) / 2 = 586.
    const QRectF screen(0, 0, 1512, 982);
    const QRectF visible(0, 0, 1512, 944);
    const QSizeF card(340, 250);
    // No island: centred, 80 below the visible top.
    EXPECT_EQ(TourPlacement::frame(card, std::nullopt, screen, visible, 480), QRectF(586, 944 - 80 - 250, 340, 250));
    // A top-edge island near the right edge: the card goes to its left.
    const QRectF top(1300, 960, 150, 22);
    // The card ends 24 before the island, at x 936, and its top stays 16 under the visible top, at
    // y 678.
    const QRectF atTop = TourPlacement::frame(card, top, screen, visible, 0);
    EXPECT_EQ(atTop.x(), 1300 - 24 - 340);
    EXPECT_EQ(atTop.y(), 944 - 16 - 250);
    // A right-edge bar with its panels open: left of the panels.
    const QRectF right(1512 - 40, 300, 40, 300);
    // The last argument is the width of the open panels, so x is 1472 - 480 - 24 - 340 = 628.
    EXPECT_EQ(TourPlacement::frame(card, right, screen, visible, 480).x(), 1472 - 480 - 24 - 340);
    // Right edge without panels, island low: above it, pulled inside.
    const QRectF low(1512 - 40, 10, 40, 100);
    // The island's top is at 10 + 100 = 110, so the card starts at 134; x is held 16 inside the
    // right edge, at 1156.
    const QRectF above = TourPlacement::frame(card, low, screen, visible, 0);
    EXPECT_EQ(above.x(), 1512 - 16 - 340);
    EXPECT_EQ(above.y(), 110 + 24);
    // Left edge with panels too wide for the screen: clamped 16 inside.
    const QRectF left(0, 300, 40, 300);
    // Right of the bar and panels the card would start at 40 + 480 + 24 = 544 and end at 884, past
    // the 800 wide screen, so it moves back to 444.
    EXPECT_EQ(TourPlacement::frame(card, left, QRectF(0, 0, 800, 982), QRectF(0, 0, 800, 944), 480).x(), 800 - 16 - 340);
}
