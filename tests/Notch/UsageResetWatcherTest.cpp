// The usage reset watcher over sequences of readings: a spent window raises
// its limit alert once per period, a renewed window that was near its limit
// raises a reset, first readings, quiet changes, muted cells and countdowns
// raise nothing.
#include "Notch/UsageResetWatcher.h"

#include <gtest/gtest.h>

namespace {

// Feeds UsageResetWatcher sequences of readings and looks at the events it hands out. The watcher
// judges a reading against what it kept from earlier ones, so the order of the observe calls is
// the substance of each test, and a cell's first reading raises nothing. watchedCell builds a
// reading, and Watched joins a watcher to a settable clock, a mute switch and an event list. Times
// count from this fixed moment.
const QDateTime watchStart = QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC);

// One reading of a cell with a five-hour window and a weekly one.
ProviderSnapshot watchedCell(double session, qint64 sessionResetMinutes, double weekly = 0.1,
                             ProviderStatus::Kind status = ProviderStatus::Kind::ok)
{
    ProviderSnapshot cell;
    cell.id = QStringLiteral("codex");
    cell.displayName = QStringLiteral("Codex");
    cell.glyph = ProviderGlyph::mark(QStringLiteral("openai"));
    cell.status.kind = status;
    cell.windows = {LimitWindow{.id = QStringLiteral("five-hour"), .label = QStringLiteral("5-hour"), .usedFraction = session,
                                .resetsAt = watchStart.addSecs(sessionResetMinutes * 60), .duration = 18000},
                    LimitWindow{.id = QStringLiteral("weekly"), .label = QStringLiteral("Weekly"), .usedFraction = weekly,
                                .resetsAt = watchStart.addDays(5), .duration = 604800},
                    LimitWindow{.id = QStringLiteral("next-check"), .label = QStringLiteral("Next check"),
                                .usedFraction = session, .bandOverride = UsageBand::ample}};
    // These ids decide the kind of alert: the headline window raises sessionLimitReached, the
    // weekly one weeklyLimitReached. The third window follows the session's fraction but has no
    // reset time and neither role, so a single event for a spent session also shows that it stays
    // silent.
    cell.headlineID = QStringLiteral("five-hour");
    cell.weeklyID = QStringLiteral("weekly");
    return cell;
}

// The lambdas capture this, so a Watched must not be copied or moved. They read muted and clock at
// each call, so a test can change either between readings. The watcher stands last, after the
// members its lambdas use.
struct Watched {
    QDateTime clock = watchStart;
    bool muted = false;
    QList<UsageAlertEvent> events;
    UsageResetWatcher watcher{[this](const QString &) { return muted; },
                              [this](const UsageAlertEvent &event) { events << event; }, [this] { return clock; }};
};

} // namespace

TEST(UsageResetWatcher, ASpentWindowRaisesItsLimitOncePerPeriod)
{
    Watched w;
    w.watcher.observe({watchedCell(1.0, 60)});
    EXPECT_TRUE(w.events.isEmpty()) << "a first reading is only remembered";
    w.watcher.observe({watchedCell(0.95, 60)});
    w.watcher.observe({watchedCell(1.0, 60)});
    EXPECT_TRUE(w.events.isEmpty()) << "already spent when first seen, in the same period";

    Watched fresh;
    fresh.watcher.observe({watchedCell(0.8, 60)});
    // Above the limit on purpose: the event reports 1.2 as 1.0.
    fresh.watcher.observe({watchedCell(1.2, 60)});
    ASSERT_EQ(fresh.events.size(), 1);
    // Refers into the event list, so it is read before a later observe can append to it.
    const UsageAlertEvent &event = fresh.events.first();
    EXPECT_EQ(event.kind, UsageAlertKind::sessionLimitReached);
    EXPECT_EQ(event.providerID, QStringLiteral("codex"));
    EXPECT_EQ(event.providerName, QStringLiteral("Codex"));
    EXPECT_EQ(event.windowLabel, QStringLiteral("5-hour"));
    EXPECT_EQ(event.glyph, QStringLiteral("openai"));
    EXPECT_EQ(event.previousFraction, 0.8);
    EXPECT_EQ(event.currentFraction, 1.0);
    EXPECT_EQ(event.resetsAt, watchStart.addSecs(3600));
    // Dipping and coming back within the period raises nothing more.
    fresh.watcher.observe({watchedCell(0.99, 60)});
    fresh.watcher.observe({watchedCell(1.0, 60)});
    EXPECT_EQ(fresh.events.size(), 1);
    // The weekly window is the cell's weekly one.
    fresh.watcher.observe({watchedCell(1.0, 60, 1.0)});
    // The session window stays spent and silent; only weekly rose, from 0.1 to 1.0.
    ASSERT_EQ(fresh.events.size(), 2);
    EXPECT_EQ(fresh.events.last().kind, UsageAlertKind::weeklyLimitReached);
    EXPECT_EQ(fresh.events.last().windowLabel, QStringLiteral("Weekly"));
}

// A reset needs three things: a fraction near the limit before (0.9 is enough, 0.6 is not), a
// lower one after, and a new period. Each of the last three rows lacks one of them.
TEST(UsageResetWatcher, ARenewedWindowThatWasNearItsLimitRaisesAReset)
{
    const struct {
        const char *what;
        double before;
        qint64 resetBefore;
        double after;
        qint64 resetAfter;
        // At 61 the clock is past a reset due at 60, which counts as a new period though the
        // reported time has not moved.
        qint64 clockMinutes;
        bool raised;
    } rows[] = {
        {"spent, then moved on", 1.0, 60, 0.0, 360, 0, true},
        {"at 90 %, then moved on", 0.9, 60, 0.05, 360, 0, true},
        {"reset time passed, same time reported", 0.95, 60, 0.0, 60, 61, true},
        {"only at 60 %", 0.6, 60, 0.0, 360, 0, false},
        {"moved on but not lower", 0.95, 60, 0.97, 360, 0, false},
        {"lower but the same period", 0.95, 60, 0.5, 60, 0, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Watched w;
        w.watcher.observe({watchedCell(0.5, row.resetBefore)});
        w.watcher.observe({watchedCell(row.before, row.resetBefore)});
        // Going from 0.5 to 1.0 raises a limit alert first; it is dropped so that only the last
        // reading is counted.
        w.events.clear();
        w.clock = watchStart.addSecs(row.clockMinutes * 60);
        w.watcher.observe({watchedCell(row.after, row.resetAfter)});
        ASSERT_EQ(w.events.size(), row.raised ? 1 : 0);
        if (row.raised) {
            EXPECT_EQ(w.events.first().kind, UsageAlertKind::reset);
            EXPECT_EQ(w.events.first().previousFraction, row.before);
            EXPECT_EQ(w.events.first().currentFraction, row.after);
            // The event carries the reset time of the new period, not the one that ended.
            EXPECT_EQ(w.events.first().resetsAt, watchStart.addSecs(row.resetAfter * 60));
        }
    }
}

TEST(UsageResetWatcher, MutedStaleAndVanishedCellsRaiseNothing)
{
    Watched w;
    w.watcher.observe({watchedCell(0.8, 60)});
    w.muted = true;
    w.watcher.observe({watchedCell(1.0, 60)});
    EXPECT_TRUE(w.events.isEmpty());
    w.muted = false;
    w.watcher.observe({watchedCell(1.0, 60)});
    EXPECT_TRUE(w.events.isEmpty()) << "the muted change was still tracked";

    // A stale reading is not judged; the window keeps its last state.
    Watched s;
    s.watcher.observe({watchedCell(0.8, 60)});
    s.watcher.observe({watchedCell(1.0, 60, 0.1, ProviderStatus::Kind::stale)});
    EXPECT_TRUE(s.events.isEmpty());
    // A cell that went away starts afresh: its next reading is a first one.
    s.watcher.observe({});
    // Had the 0.8 been kept, this rise to 1.0 would raise an alert; the empty list before it made
    // the watcher forget the cell.
    s.watcher.observe({watchedCell(1.0, 60)});
    EXPECT_TRUE(s.events.isEmpty());
}
