/*
 * Applies alert actions to an alert store and a watch state store together and checks that each
 * monitor's unseen count follows. An action changes the alert first and then moves the count by
 * the number of rows the alert brought in, but only when the change alters whether the alert
 * counts as unseen. Results carry the new count with the state store's version. Both stores write
 * to a temporary folder, and the last test makes one of them fail.
 */
#include "AlertTestSupport.h"

#include "Alerts/AlertActions.h"
#include "Alerts/AlertStore.h"
#include "Alerts/Snooze.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The folder is declared first because both paths are built from it, and it is then removed only
// after the stores are destroyed.
struct Stores {
    QTemporaryDir dir;
    AlertStore alerts{dir.path() + u"/alerts.json"};
    WatchStateStore state{dir.path() + u"/state.json"};

    // Replaces the monitor's whole state, so a later call in a test resets the count.
    void unseen(const QString &watchID, qint64 count)
    {
        WatchState s;
        s.fingerprint = u"f"_qs;
        s.unacknowledged = count;
        state.set(s, watchID);
    }
    qint64 unseen(const QString &watchID) { return state.state(watchID) ? state.state(watchID)->unacknowledged : -1; }
};

} // namespace

TEST(AlertActions, StatusChangesMoveTheUnseenCount)
{
    Stores s;
    s.unseen(u"m.sql"_qs, 5);
    WatchAlert a = makeAlert(u"m.sql"_qs, at(9, 0), 3);
    s.alerts.record(a);

    // An ID that no alert has gives no result, and the count stays at 5, as the next step relies
    // on.
    EXPECT_FALSE(AlertAction::setStatus(WatchAlert::Status::acknowledged).apply(QUuid::createUuid(), s.alerts, s.state, at(9, 1)));

    const auto ack = AlertAction::setStatus(WatchAlert::Status::acknowledged).apply(a.id, s.alerts, s.state, at(9, 1));
    ASSERT_TRUE(ack && ack->seen);
    // The alert brought 3 rows, so 5 - 3 leaves 2.
    EXPECT_EQ(ack->seen->unacknowledged, 2);
    EXPECT_EQ(ack->seen->version, s.state.version());

    const auto again = AlertAction::setStatus(WatchAlert::Status::acknowledged).apply(a.id, s.alerts, s.state, at(9, 2));
    EXPECT_FALSE(again->seen) << "no change in whether it counts";

    const auto reopened = AlertAction::setStatus(WatchAlert::Status::new_).apply(a.id, s.alerts, s.state, at(9, 3));
    // Reopening adds the same 3 rows back: 2 + 3 = 5.
    EXPECT_EQ(reopened->seen->unacknowledged, 5);

    const auto note = AlertAction::addNote(u"checking"_qs).apply(a.id, s.alerts, s.state, at(9, 4));
    EXPECT_FALSE(note->seen);
    EXPECT_EQ(note->alert.activity.last().note, u"checking");

    // A snoozed alert does not count as unseen, so snoozing takes its rows off and unsnoozing puts
    // them back.
    const auto snoozed = AlertAction::snoozeUntil(at(12, 0)).apply(a.id, s.alerts, s.state, at(9, 5));
    EXPECT_EQ(snoozed->seen->unacknowledged, 2);
    const auto unsnoozed = AlertAction::unsnooze().apply(a.id, s.alerts, s.state, at(9, 6));
    EXPECT_EQ(unsnoozed->seen->unacknowledged, 5);

    // Floors at zero; a monitor without state reports 0 and the unchanged version.
    s.unseen(u"m.sql"_qs, 2);
    // 2 - 3 would be negative, so the count stops at 0.
    EXPECT_EQ(AlertAction::setStatus(WatchAlert::Status::resolved).apply(a.id, s.alerts, s.state, at(9, 7))->seen->unacknowledged, 0);
    WatchAlert stateless = makeAlert(u"none.sql"_qs, at(9, 0), 3);
    s.alerts.record(stateless);
    const qint64 version = s.state.version();
    const auto seen = AlertAction::setStatus(WatchAlert::Status::acknowledged).apply(stateless.id, s.alerts, s.state, at(9, 8))->seen;
    EXPECT_EQ(seen->unacknowledged, 0);
    EXPECT_EQ(seen->version, version);
}

TEST(AlertActions, RecordTakesSnoozedRowsOffPerMonitorInOrder)
{
    Stores s;
    s.unseen(u"a"_qs, 10);
    s.unseen(u"b"_qs, 10);
    WatchAlert b1 = makeAlert(u"b"_qs, at(9, 0), 2), b2 = makeAlert(u"b"_qs, at(9, 0), 3), a1 = makeAlert(u"a"_qs, at(9, 0), 1);
    for (WatchAlert *x : {&b1, &b2, &a1})
        x->snooze(at(11, 0));
    const WatchAlert plain = makeAlert(u"a"_qs, at(9, 0), 4);
    // The changes come back ordered by monitor, not by input. For a, 10 - 1 = 9, as the plain
    // alert is not taken off; for b, both alerts go in one change, 10 - 2 - 3 = 5.
    const auto changes = AlertAction::record({b1, plain, b2, a1}, s.alerts, s.state);
    ASSERT_EQ(changes.seen.size(), 2);
    EXPECT_EQ(changes.seen[0].watchID, u"a");
    EXPECT_EQ(changes.seen[0].unacknowledged, 9);
    EXPECT_EQ(changes.seen[1].watchID, u"b");
    EXPECT_EQ(changes.seen[1].unacknowledged, 5);
    EXPECT_EQ(changes.alerts.size(), 4);

    const qint64 version = s.state.version();
    // With no snoozed alert there is nothing to take off, so the state is not touched and its
    // version stays.
    EXPECT_TRUE(AlertAction::record({makeAlert(u"a"_qs, at(9, 1))}, s.alerts, s.state).seen.isEmpty());
    EXPECT_EQ(s.state.version(), version);
}

TEST(AlertActions, AcknowledgeMonitorAndWake)
{
    Stores s;
    s.unseen(u"m"_qs, 4);
    const auto none = AlertAction::acknowledgeMonitor(u"m"_qs, s.alerts, s.state, at(9, 0));
    EXPECT_TRUE(none.changed.isEmpty());
    EXPECT_EQ(none.seen.unacknowledged, 0) << "the count is cleared even without new alerts";

    WatchAlert sleeping = makeAlert(u"m"_qs, at(9, 0), 2);
    sleeping.snooze(at(10, 0));
    s.alerts.record(sleeping);
    // One minute early nothing wakes. At exactly 10:00 the alert does, and its 2 rows are added to
    // the cleared count.
    EXPECT_TRUE(AlertAction::wake(s.alerts, s.state, at(9, 59), std::nullopt).alerts.isEmpty());
    const auto woken = AlertAction::wake(s.alerts, s.state, at(10, 0), std::nullopt);
    ASSERT_EQ(woken.alerts.size(), 1);
    EXPECT_EQ(woken.seen.first().unacknowledged, 2);
}

TEST(AlertActions, FailedCountSaveIsReportedWithTheChangedAlert)
{
    QTemporaryDir dir;
    AlertStore alerts(dir.path() + u"/alerts.json");
    // A plain file where the state's folder should be makes each save fail.
    QFile blocker(dir.path() + u"/blocked");
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    WatchStateStore state(dir.path() + u"/blocked/state.json");
    WatchState st;
    st.unacknowledged = 3;
    EXPECT_ANY_THROW(state.set(st, u"m"_qs)); // kept in memory
    WatchAlert a = makeAlert(u"m"_qs, at(9, 0), 1);
    alerts.record(a);
    try {
        // The alert is already saved when the count fails, so the exception carries the changed
        // alert for the caller to show.
        AlertAction::setStatus(WatchAlert::Status::acknowledged).apply(a.id, alerts, state, at(9, 1));
        FAIL();
    } catch (const UnseenCountNotSaved &e) {
        ASSERT_EQ(e.alerts.size(), 1);
        EXPECT_EQ(e.alerts.first().status, WatchAlert::Status::acknowledged);
        EXPECT_TRUE(e.message().startsWith(u"The alert was changed, but its monitor's unseen count could not be saved: "));
    }
    EXPECT_EQ(alerts.alert(a.id)->status, WatchAlert::Status::acknowledged) << "the alert change stands";
}
