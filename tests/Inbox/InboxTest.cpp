/*
 * Checks the inbox in two layers. The rules (order, hiding, badge, sections, selection and moves)
 * are tried as plain functions on entries made by hand, with no model or store behind them. The
 * model is then run over a seeded home with a scheduler whose clock moves when a test advances it,
 * so the three seconds of a waiting action pass without real waiting. Status changes reach the
 * watch center later, so the tests wait for them before they compare.
 */
#include "Inbox/InboxModel.h"
#include "InboxHome.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Secrets.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using Need = InboxEntry::Need;

// Reads "hh:mm" as UTC on one fixed day, so "10:00" is 2026-03-02T10:00:00Z whatever the machine's
// time zone.
QDateTime inboxAt(const char *hhmm)
{
    return QDateTime::fromString(QStringLiteral("2026-03-02T") + QString::fromLatin1(hhmm) + QStringLiteral(":00Z"),
                                 Qt::ISODate);
}

// An alert entry in which need, time and id are all that varies. Left out, the id is a fresh one
// on each call, so two entries with the same need and time remain distinct.
InboxEntry entry(Need need, const char *time, QUuid id = QUuid::createUuid())
{
    return InboxEntry::forAlert(need, {id, QStringLiteral("m"), QStringLiteral("shell"), {}}, std::nullopt,
                                QStringLiteral("t"), std::nullopt, std::nullopt, at(time));
}

// Reduces a list to its ids, so that a comparison checks which entries are there and in what
// order, and nothing else about them.
QStringList ids(const QList<InboxEntry> &list)
{
    QStringList out;
    for (const InboxEntry &e : list)
        out << e.id();
    return out;
}

TEST(InboxRules, OrderBadgeSectionsAndHiding)
{
    const InboxEntry early = entry(Need::new_, "10:00"), late = entry(Need::new_, "10:05");
    const InboxEntry askEarly = entry(Need::answer, "10:00"), askLate = entry(Need::answer, "10:05");
    const InboxEntry working = entry(Need::working, "11:00"), finished = entry(Need::finished, "09:00");
    // The need decides first: asking, new, finished, working, so the working entry comes last
    // although its 11:00 is the latest. Within a need the direction differs: of the asking ones
    // the oldest leads (10:00 before 10:05), of the new ones the newest (10:05 before 10:00).
    EXPECT_EQ(ids(Inbox::entries({early, working, late, askLate, finished, askEarly}, {})),
              ids({askEarly, askLate, late, early, finished, working}));
    const InboxEntry sameA = entry(Need::new_, "10:00"), sameB = entry(Need::new_, "10:00");
    // With need and time equal, the order given is kept; otherwise rows could swap places between
    // refreshes.
    EXPECT_EQ(ids(Inbox::entries({sameA, sameB}, {})), ids({sameA, sameB}));

    // An entry is hidden up to and including the time noted for its id: at 10:00 it is gone, one
    // second later it shows again.
    QHash<QString, QDateTime> hiding{{early.id(), inboxAt("10:00")}};
    EXPECT_EQ(ids(Inbox::entries({early}, hiding)), QStringList());
    InboxEntry changed = early;
    changed.at = inboxAt("10:00").addSecs(1);
    EXPECT_EQ(ids(Inbox::entries({changed}, hiding)), ids({changed}));

    EXPECT_EQ(Inbox::badge({working, working, working}), 0);
    EXPECT_EQ(Inbox::badge({askEarly, early, finished, working}), 3);
    const auto sections = Inbox::sections({early, late, working});
    // A need without entries gets no section, so new and working make two. The entries keep the
    // order they came in and are not sorted again.
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].need, Need::new_);
    EXPECT_EQ(ids(sections[0].entries), ids({early, late}));
    EXPECT_TRUE(Inbox::sections({}).isEmpty());

    const QUuid id = QUuid::createUuid();
    InboxEntry both = entry(Need::working, "10:00", id);
    both.session = InboxEntry::Session{QUuid::createUuid(), QStringLiteral("codex"), {}};
    // With both an alert and a session, the alert gives the id, so an agent starting on an alert
    // does not change which entry it is.
    EXPECT_EQ(both.id(), QStringLiteral("alert-") + id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(InboxEntry::needFromRaw(4), std::nullopt);

    EXPECT_EQ(Inbox::countText(0), QStringLiteral("Nothing needs you"));
    EXPECT_EQ(Inbox::countText(1), QStringLiteral("1 needs you"));
    EXPECT_EQ(Inbox::countText(3), QStringLiteral("3 need you"));
}

TEST(InboxRules, SelectionAndMoves)
{
    const InboxEntry a = entry(Need::new_, "10:00"), b = entry(Need::new_, "10:00"), c = entry(Need::new_, "10:00");
    // The selected entry is gone, so the next one after it in the old list takes over. When it was
    // the last, as c is below, the one before it does. An id the old list does not know falls back
    // to the first entry.
    EXPECT_EQ(Inbox::selection(b.id(), {a, b, c}, {a, c}), c.id());
    EXPECT_EQ(Inbox::selection(c.id(), {a, b, c}, {a, b}), b.id());
    EXPECT_EQ(Inbox::selection(QStringLiteral("gone"), {}, {a, b}), a.id());
    EXPECT_EQ(Inbox::selection(b.id(), {a, b}, {b, a}), b.id());
    EXPECT_EQ(Inbox::selection(std::nullopt, {}, {b, a}), b.id());
    EXPECT_EQ(Inbox::selection(a.id(), {a}, {}), std::nullopt);
    EXPECT_EQ(Inbox::move(c.id(), 1, {a, b, c}), c.id());
    EXPECT_EQ(Inbox::move(a.id(), -1, {a, b, c}), a.id());
    // Without a selection, moving down starts at the first entry and moving up at the last; at
    // either end a move stays where it is.
    EXPECT_EQ(Inbox::move(std::nullopt, 1, {a, b, c}), a.id());
    EXPECT_EQ(Inbox::move(std::nullopt, -1, {a, b, c}), c.id());
    EXPECT_EQ(Inbox::move(a.id(), 1, {}), std::nullopt);
}

TEST(InboxModel, ClosingActionsWaitThreeSecondsAndCanBeUndone)
{
    Home home(3);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    model.refresh(scheduler->now());
    ASSERT_EQ(model.entries().size(), 3);
    // A copy, since the entry leaves the model's list while its action waits.
    const InboxEntry first = model.entries().first(); // the newest
    EXPECT_EQ(model.selected(), first.id());

    EXPECT_TRUE(model.done());
    ASSERT_TRUE(model.pending());
    EXPECT_EQ(model.pending()->words, QStringLiteral("Acknowledged"));
    EXPECT_EQ(model.entries().size(), 2); // hidden at once
    EXPECT_NE(model.selected(), first.id());
    // One millisecond short of the three seconds: hidden from the list, but not yet written.
    scheduler->advance(2999);
    EXPECT_EQ(home.statusOf(first.alert->id), WatchAlert::Status::new_);
    EXPECT_TRUE(model.undo());
    EXPECT_FALSE(model.pending());
    EXPECT_EQ(model.selected(), first.id());
    EXPECT_EQ(model.entries().size(), 3);
    // Well past the window, to show that the undo also took the action off the schedule.
    scheduler->advance(5000);
    EXPECT_EQ(home.statusOf(first.alert->id), WatchAlert::Status::new_);
    EXPECT_FALSE(model.undo());

    // A second closing action commits the first at once; only the second can be undone.
    EXPECT_TRUE(model.resolve());
    // The selection has moved on from the entry just resolved, so this is the one the snooze acts
    // on and the undo must give back.
    const QString second = *model.selected();
    EXPECT_TRUE(model.snooze(QuietPeriod::minutes(60)));
    EXPECT_EQ(model.pending()->words, QStringLiteral("Snoozed for 1 hour"));
    // The clock has not moved since the resolve, so it was the snooze that committed it.
    ASSERT_TRUE(spinUntil([&] { return home.statusOf(first.alert->id) == WatchAlert::Status::resolved; }));
    EXPECT_TRUE(model.undo());
    EXPECT_EQ(model.selected(), second);
    scheduler->advance(3000);
    EXPECT_FALSE(home.center->alerts().isEmpty());
}

TEST(InboxModel, AWaitingActionIsCarriedOutWhenTheAppQuits)
{
    Home home(1);
    auto scheduler = std::make_shared<ManualScheduler>();
    QUuid id;
    {
        InboxModel model(home.center.get(), scheduler);
        model.refresh(scheduler->now());
        id = model.entries().first().alert->id;
        ASSERT_TRUE(model.done());
        model.flush(); // the quit path
        EXPECT_FALSE(model.pending());
        // The flush must clear the scheduled work too, or the action could run a second time.
        EXPECT_TRUE(scheduler->work.empty());
    }
    ASSERT_TRUE(spinUntil([&] { return home.statusOf(id) == WatchAlert::Status::acknowledged; }));
    // The status in memory changes before the write is known to be done; reading the store earlier
    // could find the old one.
    ASSERT_TRUE(spinUntil([&] { return home.center->writesIdle(); }));
    EXPECT_EQ(home.storedStatusOf(id), WatchAlert::Status::acknowledged);

    // A model that goes away with an action waiting carries it out too.
    Home other(1);
    {
        InboxModel model(other.center.get(), scheduler);
        model.refresh(scheduler->now());
        id = model.entries().first().alert->id;
        // Left waiting on purpose: the model is destroyed at the end of the block with the clock
        // not advanced, while the home it writes to lives on.
        ASSERT_TRUE(model.resolve());
    }
    ASSERT_TRUE(spinUntil([&] { return other.statusOf(id) == WatchAlert::Status::resolved; }));
}

TEST(InboxModel, TheBarActsAtOnce)
{
    Home home(2);
    auto scheduler = std::make_shared<ManualScheduler>();
    InboxModel model(home.center.get(), scheduler);
    model.refresh(scheduler->now());
    const InboxEntry target = model.entries().last();
    // Acts by id on the last entry while the first is selected, and without the three seconds.
    model.acknowledge(target.id());
    ASSERT_TRUE(spinUntil([&] { return home.statusOf(target.alert->id) == WatchAlert::Status::acknowledged; }));
    model.refresh(scheduler->now());
    EXPECT_EQ(model.entries().size(), 1);
    const InboxEntry other = model.entries().first();
    model.snooze(other.id(), QuietPeriod::minutes(15));
    ASSERT_TRUE(spinUntil([&] {
        // Refreshed inside the wait, because the entries change on a rebuild and the snooze may
        // take effect after this call.
        model.refresh(scheduler->now());
        return model.entries().isEmpty();
    }));
    EXPECT_FALSE(model.pending());
}

} // namespace
