/*
 * Drives a WatchCenter through whole scenarios in a temporary home folder: monitor files go in,
 * checks run on other threads, and alerts, files and announcements are examined. Most tests share
 * a fixture whose clock moves by hand and whose center has no timers, so time passes when the test
 * advances the clock and is acted on when it calls tick. A scripted provider answers the checks
 * from a table guarded by a mutex. The usual order is a silent first check, a change of the table,
 * a new check, 1.5 s on the clock and a tick that announces. Results return through the event
 * loop, so tests spin it before they look. The crash test instead runs the center in a child
 * process with real timers and kills it.
 */
#include "WatchCenter/SystemActivity.h"
#include "WatchCenter/WatchCenter.h"

#include "Alerts/AlertInbox.h"
#include "Alerts/AlertStore.h"
#include "HostedServiceFixture.h"
#include "Transports/Subprocess.h"
#include "Watch/CheckLog.h"
#include "Watch/WatchFileParser.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtDBus/QDBusMessage>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include <unistd.h>

namespace {

// Waits for work on other threads to come back; fails rather than hangs.
bool spinUntil(const std::function<bool()> &done)
{
    // The limit is 20 s of real time and has nothing to do with the fixture's hand-moved clock,
    // which may stand still for the whole wait.
    const QDeadlineTimer deadline(20000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // Finished checks and writes report back as events on this thread, so a plain sleep here
        // would keep the awaited condition from coming true. The condition is tested again after
        // at most about 20 ms of event handling.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Answers every run with the rows of a shared table; can hold runs until
// released, counting how many run at once.
class TableProvider final : public ConnectorProvider {
public:
    // Held jointly by the fixture and the providers made from it, so a test can steer and count
    // runs across registries and restarts. Check threads change it while the test looks on, which
    // is why the mutex has to be held whenever a check may be running.
    struct Shared {
        std::mutex mutex;
        std::condition_variable released;
        QStringList ids{QStringLiteral("1")};
        // While set, runs block before they answer. Clear it under the mutex and then notify
        // `released`; without the notification the waiting runs would sleep on.
        bool hold = false;
        // Runs that may end while `hold` is set, one each.
        int passes = 0;
        // Counts runs that are past `before` and have not ended yet. A run still busy inside
        // `before` is not in this number, so it can be 0 while a check is in progress.
        int running = 0;
        // The highest value `running` has reached. It catches a brief overshoot that a test
        // polling `running` from outside could miss.
        int mostAtOnce = 0;
        // Goes up when a run begins to wait or answer, not when it ends, so held runs are
        // included. A run whose `before` throws is not counted.
        int runs = 0;
        // Called on the check's thread before the rows are answered (a slow
        // request the check sends), when set.
        std::function<void()> before;
    };
    explicit TableProvider(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    QString id() const override { return QStringLiteral("test"); }
    QString name() const override { return QStringLiteral("Test"); }
    QString queryLanguage() const override { return QStringLiteral("SQL"); }
    QList<MonitorKind> monitorKinds() const override
    {
        MonitorKind kind;
        kind.provider = id();
        kind.id = QStringLiteral("test.rows");
        kind.title = QStringLiteral("Rows");
        // Rows are told apart by this column, so a new value in `ids` is a row that entered, and a
        // value seen before is not.
        kind.identityColumns = {QStringLiteral("id")};
        kind.noun = {QStringLiteral("order"), QStringLiteral("orders")};
        return {kind};
    }
    QList<ConnectorField> fields() const override { return {}; }
    QList<Connector> connectors() const override { return {}; }
    QString suggestedName(const FormValues &) const override { return {}; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override {}
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override {}
    void remove(const QString &) const override {}
    ConnectorIdentity test(const FormValues &) const override { throw MessageError(QStringLiteral("no")); }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }
    // Runs on a check's thread in three steps: call `before`, count itself in and wait while held,
    // then answer with the table's rows. The ids are read at the very end, so a change made while
    // the run is held still decides its answer.
    QueryAnswer run(const WatchDefinition &, const QString &) const override
    {
        std::function<void()> before;
        {
            // The function is copied under the lock and called outside it. It may take seconds,
            // and during that time the test needs the mutex to swap `before` and `ids` or to read
            // the counters.
            std::lock_guard lock(m_shared->mutex);
            before = m_shared->before;
        }
        if (before)
            before();
        std::unique_lock lock(m_shared->mutex);
        ++m_shared->runs;
        ++m_shared->running;
        m_shared->mostAtOnce = std::max(m_shared->mostAtOnce, m_shared->running);
        // The predicate is checked again under the lock after each wake-up. With three held runs
        // and one pass, the first to wake takes the pass down to 0 and the other two go back to
        // sleep, even though all were notified.
        m_shared->released.wait(lock, [this] { return !m_shared->hold || m_shared->passes > 0; });
        if (m_shared->hold)
            --m_shared->passes;
        --m_shared->running;
        ResultSet result;
        result.columns.append(ResultColumn(QStringLiteral("id"), QStringLiteral("text")));
        for (const QString &rowID : m_shared->ids)
            result.rows.append(ResultRow{ResultCell(rowID)});
        return QueryAnswer{result, {}, std::nullopt, true};
    }

private:
    std::shared_ptr<Shared> m_shared;
};

// Builds a monitor file: header lines, a blank line, then the query. It is due once a minute, the
// step by which tests move the clock to make a check due. TableProvider ignores the query, so two
// texts differ in their names alone.
QString monitorText(const QString &name)
{
    return QStringLiteral("-- name: ") + name + QStringLiteral("\n-- kind: test.rows\n-- key: id\n-- every: 1m\n\nselect id from orders\n");
}

class WatchCenterTest : public ::testing::Test {
protected:
    // Both folders exist before a center is made. Tests about a missing watches folder have to
    // remove it themselves.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        paths.watches = home.filePath(QStringLiteral("watches"));
        paths.stateFile = home.filePath(QStringLiteral("state/state.json"));
        QDir().mkpath(paths.watches);
        QDir().mkpath(home.filePath(QStringLiteral("state")));
        // 1,800,000,000 divides evenly by 60, so the clock starts on a whole minute and a
        // one-minute schedule next falls due exactly 60 s later.
        clock = std::make_shared<FixedClock>(QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc()));
    }

    // Makes a center over the fixture's home folder. A second call finds the files and defaults
    // the first one left and so acts as a restart, except that secrets live in memory and start
    // out empty again.
    std::unique_ptr<WatchCenter> makeCenter()
    {
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.secrets = std::make_shared<MemorySecretStore>();
        services.clock = clock;
        services.timeZone = QTimeZone::utc();
        // The registry function captures a copy of the shared pointer, not the fixture, so a
        // provider made later keeps the table alive by itself.
        auto providerState = shared;
        services.registry = [providerState] {
            return ConnectorRegistry({std::make_shared<TableProvider>(providerState)});
        };
        // No tick comes by itself: a test that advances the clock must also call tick before the
        // center acts on the new time.
        services.timers = false;
        auto center = std::make_unique<WatchCenter>(std::move(services));
        // Each announcement is kept as one list, so `bursts.size()` counts announcements and
        // `bursts[0].size()` counts what was told together in the first. The callback holds
        // `this`, so a center must not outlive the fixture; the tests keep theirs in local
        // variables.
        center->onFire = [this](const QList<WatchCenter::Fire> &fires) { bursts.append(fires); };
        return center;
    }

    // Replaces the whole content in place. The file is closed, and so flushed, when `out` goes out
    // of scope, so a tick right after the call reads the complete text.
    void writeMonitor(const QString &file, const QString &name)
    {
        QFile out(QDir(paths.watches).filePath(file));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(monitorText(name).toUtf8());
    }

    // Lets every check finish and every write end.
    void settle(WatchCenter &center)
    {
        // Three conditions must hold at the same moment: no item is marked running, no provider
        // run is in progress, and the write queue is empty. It neither ticks nor moves the clock,
        // so alerts still waiting for their burst to end stay pending.
        ASSERT_TRUE(spinUntil([&] {
            std::lock_guard lock(shared->mutex);
            bool running = false;
            for (const auto &entry : center.items())
                running = running || entry.isRunning;
            return !running && shared->running == 0 && center.writesIdle();
        }));
    }

    QTemporaryDir home;
    AppPaths paths;
    std::shared_ptr<FixedClock> clock;
    std::shared_ptr<TableProvider::Shared> shared = std::make_shared<TableProvider::Shared>();
    QList<QList<WatchCenter::Fire>> bursts;
};

TEST_F(WatchCenterTest, FolderEditsAppearWithinATick)
{
    writeMonitor(QStringLiteral("orders.sql"), QStringLiteral("Orders"));
    auto center = makeCenter();
    center->start(false, std::nullopt);
    ASSERT_EQ(center->items().size(), 1);
    EXPECT_EQ(center->items()[0].name, QStringLiteral("Orders"));
    EXPECT_EQ(center->items()[0].noun.many, QStringLiteral("orders"));

    // The items are read straight after the tick, with no spinning between, so one tick has to
    // find and parse the new file before it returns.
    writeMonitor(QStringLiteral("refunds.sql"), QStringLiteral("Refunds"));
    center->tick();
    ASSERT_EQ(center->items().size(), 2);
    EXPECT_EQ(center->items()[1].name, QStringLiteral("Refunds"));

    QFile bad(QDir(paths.watches).filePath(QStringLiteral("broken.sql")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The schedule cannot be parsed and there is no name line. The file is still listed, under its
    // name without the extension and with an error, but has no definition that could be run.
    bad.write("-- every: sometimes\n\nselect 1\n");
    bad.close();
    // One tick has to handle an added and a removed file together. The two entries left come in
    // the order of their ids, so broken.sql stands before refunds.sql.
    ASSERT_TRUE(QFile::remove(QDir(paths.watches).filePath(QStringLiteral("orders.sql"))));
    center->tick();
    ASSERT_EQ(center->items().size(), 2);
    EXPECT_EQ(center->items()[0].id, QStringLiteral("broken.sql"));
    EXPECT_EQ(center->items()[0].name, QStringLiteral("broken"));
    EXPECT_TRUE(center->items()[0].fileError.has_value());
    EXPECT_FALSE(center->definition(QStringLiteral("broken.sql")));
    // New monitors got their first notch mode, and it was stored.
    EXPECT_EQ(center->notchModes().value(QStringLiteral("refunds.sql")), WatchCenter::NotchMode::always);
}

TEST_F(WatchCenterTest, TheFolderIsFollowedWhenItAppearsOrIsReplacedAndRescannedForUnreportedChanges)
{
    // A start without a watches folder is allowed and simply gives an empty list.
    ASSERT_TRUE(QDir(paths.watches).removeRecursively());
    auto center = makeCenter();
    center->start(false, std::nullopt);
    EXPECT_TRUE(center->items().isEmpty());

    // The folder appears after the start.
    ASSERT_TRUE(QDir().mkpath(paths.watches));
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    center->tick();
    ASSERT_EQ(center->items().size(), 1);
    EXPECT_EQ(center->items()[0].name, QStringLiteral("A"));

    // The folder is moved away and a new one takes its place.
    ASSERT_TRUE(QDir().rename(paths.watches, home.filePath(QStringLiteral("watches-old"))));
    ASSERT_TRUE(QDir().mkpath(paths.watches));
    writeMonitor(QStringLiteral("b.sql"), QStringLiteral("B"));
    center->tick();
    ASSERT_EQ(center->items().size(), 1);
    EXPECT_EQ(center->items()[0].id, QStringLiteral("b.sql"));
    // This edit comes after the replacement has been noticed and shows that the new folder is
    // followed as well, not just read once.
    writeMonitor(QStringLiteral("c.sql"), QStringLiteral("C"));
    center->tick();
    EXPECT_EQ(center->items().size(), 2);

    // A file changed through a hard link in another folder raises no
    // notification in the watches folder; the periodic full look finds it.
    const QString link = home.filePath(QStringLiteral("b-link.sql"));
    // Both names now lead to the same file. A hard link cannot cross file systems, so the link is
    // placed in the same temporary home.
    ASSERT_EQ(::link(QFile::encodeName(QDir(paths.watches).filePath(QStringLiteral("b.sql"))).constData(),
                     QFile::encodeName(link).constData()),
              0);
    {
        // Truncating keeps the file and changes its content, so b.sql changes along with the link.
        // Writing a new file and renaming it over the link would leave b.sql as it was.
        QFile out(link);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(monitorText(QStringLiteral("B renamed")).toUtf8());
    }
    // Moves the clock just far enough for the full look to fall due, since no reported change will
    // prompt one.
    clock->advance(WatchCenter::fullScanSeconds);
    center->tick();
    ASSERT_EQ(center->items().size(), 2);
    EXPECT_EQ(center->items()[0].name, QStringLiteral("B renamed"));
}

TEST_F(WatchCenterTest, AtMostThreeChecksRunAtOnce)
{
    // Five monitors compete for three places, so two must wait whatever order they start in.
    for (int i = 1; i <= 5; ++i)
        writeMonitor(QStringLiteral("m%1.sql").arg(i), QStringLiteral("M%1").arg(i));
    // Set before the start, so the first three runs cannot end and free a place before the limit
    // has been looked at.
    shared->hold = true;
    auto center = makeCenter();
    center->start(true, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { std::lock_guard lock(shared->mutex); return shared->running == 3; }));
    // A tick and a request for all checks are two further chances to start a fourth run. Events
    // are then processed so that a run started by mistake has an opportunity to show up.
    center->tick();
    center->checkAllNow();
    QCoreApplication::processEvents();
    {
        std::lock_guard lock(shared->mutex);
        EXPECT_EQ(shared->running, 3);
        shared->hold = false;
    }
    shared->released.notify_all();
    // The clock stands still here. Ticking inside the wait lets the two remaining monitors start
    // once places are free, and it happens before the mutex is taken, so the check threads are not
    // kept from it by the tick.
    ASSERT_TRUE(spinUntil([&] {
        center->tick();
        std::lock_guard lock(shared->mutex);
        return shared->runs == 5;
    }));
    settle(*center);
    EXPECT_EQ(shared->mostAtOnce, 3);
}

TEST_F(WatchCenterTest, ADueCheckStartsWhenARunningOneEnds)
{
    for (int i = 1; i <= 5; ++i)
        writeMonitor(QStringLiteral("m%1.sql").arg(i), QStringLiteral("M%1").arg(i));
    shared->hold = true;
    auto center = makeCenter();
    center->start(true, std::nullopt);
    ASSERT_TRUE(spinUntil([&] { std::lock_guard lock(shared->mutex); return shared->running == 3; }));

    // One check ends; no tick comes (the clock stands still and nothing
    // calls tick), yet a waiting monitor takes its place, and only one.
    {
        std::lock_guard lock(shared->mutex);
        // Lets exactly one of the three held runs end while `hold` stays set, so whichever run
        // takes its place is held in turn.
        shared->passes = 1;
    }
    shared->released.notify_all();
    // Three runs at first plus one successor make 4 started, and 3 of them are still held. The
    // fifth monitor goes on waiting.
    ASSERT_TRUE(spinUntil([&] { std::lock_guard lock(shared->mutex); return shared->runs == 4 && shared->running == 3; }));
    QCoreApplication::processEvents();
    {
        std::lock_guard lock(shared->mutex);
        EXPECT_EQ(shared->runs, 4);
        shared->hold = false;
    }
    shared->released.notify_all();
    // The rest follow as places free up, still without a tick.
    ASSERT_TRUE(spinUntil([&] { std::lock_guard lock(shared->mutex); return shared->runs == 5; }));
    settle(*center);
    EXPECT_EQ(shared->mostAtOnce, 3);
    // The clock did not move during the test, so a check that was started late by a freed place
    // still carries the same time as the first three.
    for (const WatchCenter::Item &item : center->items())
        EXPECT_EQ(item.lastChecked, clock->now()) << item.id.toStdString();
}

TEST_F(WatchCenterTest, TheTickComesWhenSomethingIsDueAndAtLeastEveryTenSeconds)
{
    // Every minute, on whole minutes; the clock starts on one.
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    center->start(true, std::nullopt);
    settle(*center);
    const QDateTime start = clock->now();
    ASSERT_EQ(start.toSecsSinceEpoch() % 60, 0);
    // The next check is 60 s away, beyond the longest wait, so the wait's limit decides the next
    // tick.
    EXPECT_EQ(center->nextTick(), start.addMSecs(WatchCenter::longestTickWaitMs));

    // At 55 s the longest wait of ten seconds would reach to 65 s. The check due at 60 s comes
    // sooner and wins.
    clock->advance(55);
    center->tick();
    EXPECT_EQ(center->nextTick(), start.addSecs(60)) << "the next check";
    // Setting a mute moves the next tick forward at once, without a tick in between: its end at 57
    // s lies before the check at 60 s.
    center->setMute(start.addSecs(57));
    EXPECT_EQ(center->nextTick(), start.addSecs(57)) << "the mute's end";
    clock->advance(2);
    center->tick();
    EXPECT_FALSE(center->mute());
    EXPECT_EQ(center->nextTick(), start.addSecs(60));
    // The clock has gone 55 + 2 + 3 = 60 s, so the check is due on the dot. Afterwards the
    // following one is a minute away and the longest wait decides again.
    clock->advance(3);
    center->tick();
    settle(*center);
    EXPECT_EQ(center->items()[0].lastChecked, start.addSecs(60));
    EXPECT_EQ(center->nextTick(), start.addSecs(60).addMSecs(WatchCenter::longestTickWaitMs));

    // Without notifications for the folder, the tick looks every second.
    ASSERT_TRUE(QDir(paths.watches).removeRecursively());
    center->tick();
    EXPECT_TRUE(center->items().isEmpty());
    EXPECT_EQ(center->nextTick(), clock->now().addMSecs(WatchCenter::pollingTickWaitMs));
}

TEST_F(WatchCenterTest, BaselineIsSilentAndABurstIsStoredThenAnnouncedOnce)
{
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    writeMonitor(QStringLiteral("b.sql"), QStringLiteral("B"));
    auto center = makeCenter();
    // The first check of each monitor finds row 1. That is its baseline: it counts as a match but
    // raises no alert.
    center->start(true, std::nullopt);
    settle(*center);
    EXPECT_EQ(center->items()[0].matchCount, 1);
    EXPECT_TRUE(center->pendingAlerts().isEmpty());
    clock->advance(5);
    center->tick();
    settle(*center);
    EXPECT_TRUE(bursts.isEmpty());
    EXPECT_TRUE(center->alerts().isEmpty());

    {
        std::lock_guard lock(shared->mutex);
        // Rows 2 and 3 enter while row 1 stays, so each monitor's next check raises one alert with
        // two rows.
        shared->ids = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    }
    center->checkAllNow();
    settle(*center);
    ASSERT_EQ(center->pendingAlerts().size(), 2);
    EXPECT_TRUE(bursts.isEmpty()) << "announced before the window closed";
    // Alerts wait 1.5 s so that those raised close together are announced as one burst. Moving the
    // clock that far and ticking closes the window; both monitors then arrive in a single list.
    clock->advanceMSecs(1500);
    center->tick();
    settle(*center);
    ASSERT_EQ(bursts.size(), 1);
    ASSERT_EQ(bursts[0].size(), 2);
    EXPECT_EQ(bursts[0][0].entered, 2);
    EXPECT_EQ(bursts[0][0].sound, WatchFileParser::defaultSound());
    // A new AlertStore reads the alerts from the file, so this shows that they were written and
    // are not just held by the center.
    EXPECT_EQ(AlertStore(paths.alertsFile()).all().size(), 2);
    EXPECT_EQ(center->alerts().size(), 2);
    EXPECT_EQ(center->items()[0].unacknowledged, 2);
    EXPECT_EQ(center->items()[0].recentRows.size(), 2);

    // Acknowledging goes through the write queue and lowers the count.
    center->acknowledge(QStringLiteral("a.sql"));
    settle(*center);
    EXPECT_EQ(center->items()[0].unacknowledged, 0);
    EXPECT_TRUE(center->items()[0].recentRows.isEmpty());
    EXPECT_FALSE(center->newestNewAlert(QStringLiteral("a.sql")));
    EXPECT_TRUE(center->newestNewAlert(QStringLiteral("b.sql")));
    // A further tick without new rows must not announce the same burst again.
    center->tick();
    EXPECT_EQ(bursts.size(), 1);
}

TEST_F(WatchCenterTest, ABatchThatCannotBeStoredIsKeptAndAnnouncedOnlyOnceStored)
{
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    center->start(true, std::nullopt);
    settle(*center);
    // A folder where the alert file belongs makes every save fail.
    ASSERT_TRUE(QDir().mkpath(paths.alertsFile()));
    {
        std::lock_guard lock(shared->mutex);
        shared->ids = {QStringLiteral("1"), QStringLiteral("2")};
    }
    // The check itself succeeds and row 2 enters. What fails is the later save of its alert, so
    // the alert has to stay in the center's hands.
    center->checkAllNow();
    settle(*center);
    clock->advanceMSecs(1500);
    center->tick();
    settle(*center);
    EXPECT_TRUE(bursts.isEmpty()) << "alerts that were never stored were announced";
    EXPECT_TRUE(center->alerts().isEmpty());

    // With the folder gone the file can be written, but the failed save is not tried again until
    // the first retry delay has passed on the clock.
    ASSERT_TRUE(QDir(paths.alertsFile()).removeRecursively());
    clock->advance(WatchCenter::saveRetryFirst);
    center->tick();
    settle(*center);
    // The kept alert is announced exactly once, after its save succeeded, and the file holds it
    // once too.
    ASSERT_EQ(bursts.size(), 1);
    EXPECT_EQ(AlertStore(paths.alertsFile()).all().size(), 1);
    // True means that nothing is left unsaved; 5000 is the longest it may take in milliseconds.
    EXPECT_TRUE(center->saveBeforeQuit(5000));
}

TEST_F(WatchCenterTest, RequestsFromTheCommandLineAreAppliedOnceAndAnswered)
{
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    // Passing an inbox makes the center serve requests left there by another process. The tests
    // that pass nullopt have none served.
    center->start(true, AlertInbox(paths.inbox()));
    settle(*center);
    {
        std::lock_guard lock(shared->mutex);
        shared->ids = {QStringLiteral("1"), QStringLiteral("2")};
    }
    center->checkAllNow();
    settle(*center);
    clock->advanceMSecs(1500);
    center->tick();
    settle(*center);
    ASSERT_EQ(center->alerts().size(), 1);
    const QUuid alertID = center->alerts()[0].id;

    const AlertInbox inbox(paths.inbox());
    const AlertRequest ack = AlertRequest::forAlert(alertID, AlertAction::setStatus(WatchAlert::Status::acknowledged));
    const QDateTime until = clock->now().addSecs(3600);
    const AlertRequest mute = AlertRequest::forMute(until);
    // Both requests are posted before the tick, so one round of serving has to answer them both.
    inbox.post(ack);
    inbox.post(mute);
    clock->set(QDateTime::currentDateTimeUtc());
    center->tick();
    // A tick starts the serving, which may end after the tick has returned, so the responses are
    // looked for once it is over.
    ASSERT_TRUE(spinUntil([&] { return !center->isServingInbox(); }));
    const auto acked = inbox.takeResponse(ack.id);
    ASSERT_TRUE(acked);
    ASSERT_TRUE(acked->alert);
    EXPECT_EQ(acked->alert->status, WatchAlert::Status::acknowledged);
    EXPECT_FALSE(acked->alreadyApplied);
    const auto muted = inbox.takeResponse(mute.id);
    ASSERT_TRUE(muted);
    ASSERT_TRUE(muted->mute);
    EXPECT_EQ(center->mute(), muted->mute);
    EXPECT_EQ(center->items()[0].unacknowledged, 0);

    // The same request again is answered from the current state, not reapplied.
    inbox.post(ack);
    center->tick();
    ASSERT_TRUE(spinUntil([&] { return !center->isServingInbox(); }));
    const auto again = inbox.takeResponse(ack.id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->alreadyApplied, true);
    // The stored alert still has two activity entries after both posts; applying the
    // acknowledgement a second time would show up here as a further entry.
    EXPECT_EQ(AlertStore(paths.alertsFile()).all()[0].activity.size(), 2);
}

TEST_F(WatchCenterTest, AnUnreadableStateFileIsSetAsideNotOverwritten)
{
    QFile state(paths.stateFile);
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    // This is not valid JSON, so the start cannot read any state from it and has to carry on
    // without one.
    state.write("{ not json");
    state.close();
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    center->start(true, std::nullopt);
    settle(*center);
    // The same single warning is expected at the session and on the monitor, where the user would
    // see it.
    ASSERT_EQ(center->sessionWarnings().size(), 1);
    EXPECT_EQ(center->items()[0].warnings.value(0), center->sessionWarnings()[0]);
    const QStringList kept = QDir(QFileInfo(paths.stateFile).path()).entryList({QStringLiteral("state*")}, QDir::Files);
    bool setAside = false;
    // Looks for the kept copy by its content, so the test does not depend on the name chosen for
    // it. state.json itself is left out because the center may write its new state there; the copy
    // must match the broken text byte for byte.
    for (const QString &name : kept) {
        QFile file(QFileInfo(paths.stateFile).dir().filePath(name));
        if (name != QStringLiteral("state.json") && file.open(QIODevice::ReadOnly) && file.readAll() == "{ not json")
            setAside = true;
    }
    EXPECT_TRUE(setAside) << kept.join(u' ').toStdString();
}

TEST_F(WatchCenterTest, SleepAndLockOnAPrivateBusPauseChecking)
{
    QProcess daemon;
    // A bus of the test's own keeps real sleep and lock signals of the machine out of the test,
    // and the test's signals away from the desktop. The daemon prints its address as a line on
    // standard output, which is read below.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--print-address"),
                                                  QStringLiteral("--nofork")});
    if (!daemon.waitForStarted(5000))
        GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(daemon.waitForReadyRead(5000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QDBusConnection listener = QDBusConnection::connectToBus(address, QStringLiteral("center-listener"));
    QDBusConnection fake = QDBusConnection::connectToBus(address, QStringLiteral("center-fake"));
    ASSERT_TRUE(listener.isConnected() && fake.isConnected());
    // Owning both names lets signals sent over this connection pass a match on either service as
    // the sender.
    ASSERT_TRUE(fake.registerService(QStringLiteral("org.freedesktop.login1")));
    ASSERT_TRUE(fake.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    QList<bool> told;
    const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
    // Declared after `center`, so it is destroyed first and cannot call back into a center that is
    // gone. The same private connection serves as both buses it listens on.
    SystemActivity activity(
        [&](bool paused) {
            told.append(paused);
            center->setPaused(paused);
        },
        SystemActivity::Buses{listener, listener, sessionPath});
    center->start(true, std::nullopt);
    settle(*center);
    // Read after settling, so the baseline check is included and any higher number later means a
    // new run.
    const int before = shared->runs;

    auto send = [&](const QString &path, const QString &interface, const QString &name, const QVariantList &args) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        ASSERT_TRUE(fake.send(signal));
    };
    send(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
         QStringLiteral("PrepareForSleep"), {true});
    ASSERT_TRUE(spinUntil([&] { return center->systemPaused(); }));
    EXPECT_EQ(center->hold(), WatchCenter::Hold::system);
    // Even an explicit request for all checks must not start one while the system holds the
    // center.
    center->checkAllNow();
    settle(*center);
    EXPECT_EQ(shared->runs, before) << "a check ran while the machine slept";

    // The screen locks while the machine sleeps, then the machine wakes. The callback is told
    // after each signal, three times in all, and the last value is still true because the lock
    // alone is enough to pause.
    send(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
         QStringLiteral("ActiveChanged"), {true});
    send(QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
         QStringLiteral("PrepareForSleep"), {false});
    ASSERT_TRUE(spinUntil([&] { return told.size() == 3; }));
    EXPECT_EQ(told, (QList<bool>{true, true, true})) << "still locked after waking";
    EXPECT_TRUE(center->systemPaused());

    QVariantMap changed{{QStringLiteral("LockedHint"), false}};
    send(sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
         {QStringLiteral("org.freedesktop.login1.Session"), changed, QStringList()});
    // Once the session no longer counts as locked and the screen saver is off, neither reason to
    // pause remains and checking resumes.
    send(QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
         QStringLiteral("ActiveChanged"), {false});
    ASSERT_TRUE(spinUntil([&] { return !center->systemPaused(); }));
    settle(*center);
    // The clock has not moved since the first check, so it is not the one-minute schedule that
    // brings this run.
    EXPECT_GT(shared->runs, before) << "resuming starts the checks that fell due";

    // The connections are closed by name before their daemon is stopped. Qt keeps named
    // connections for the whole process until they are disconnected.
    QDBusConnection::disconnectFromBus(QStringLiteral("center-listener"));
    QDBusConnection::disconnectFromBus(QStringLiteral("center-fake"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace

#include "Watch/MonitorDrafts.h"

TEST_F(WatchCenterTest, DraftTestsAndDashboardRowsRunOnceWithoutStoring)
{
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    center->start(false, std::nullopt);
    shared->ids = {QStringLiteral("1"), QStringLiteral("2")};

    MonitorDraft draft;
    draft.name = QStringLiteral("Draft");
    draft.kind = QStringLiteral("test.rows");
    draft.sql = QStringLiteral("select id from orders");
    // Empty until the callback has come, which tells a result that is still awaited from one that
    // failed.
    std::optional<Result<ResultSet>> tested;
    center->test(draft, [&](Result<ResultSet> result) { tested = std::move(result); });
    ASSERT_TRUE(spinUntil([&] { return tested.has_value(); }));
    ASSERT_TRUE(tested->ok()) << tested->error().message.toStdString();
    EXPECT_EQ(tested->value().rows.size(), 2);
    EXPECT_FALSE(QFile::exists(paths.stateFile)) << "a test stores nothing";

    std::optional<Result<bool>> loaded;
    // The answer is true when the call ran the query to get the rows and false when they were
    // there already.
    center->loadRows(QStringLiteral("a.sql"), [&](Result<bool> result) { loaded = std::move(result); });
    ASSERT_TRUE(spinUntil([&] { return loaded.has_value(); }));
    ASSERT_TRUE(loaded->ok());
    EXPECT_TRUE(loaded->value());
    ASSERT_TRUE(center->rows().contains(QStringLiteral("a.sql")));
    EXPECT_EQ(center->rows()[QStringLiteral("a.sql")].result.rows.size(), 2);

    const int runs = shared->runs;
    loaded.reset();
    center->loadRows(QStringLiteral("a.sql"), [&](Result<bool> result) { loaded = std::move(result); });
    // The second call answers from inside the call itself, so there is no wait here, and the
    // unchanged run count shows that no query was sent.
    ASSERT_TRUE(loaded.has_value()) << "loaded rows answer at once";
    EXPECT_FALSE(loaded->value());
    EXPECT_EQ(shared->runs, runs);
}

#include "CommandLine/DiagnosticReport.h"
#include "Connectors/LocalConnectors.h"
#include "SQL/SnowflakeCLI.h"
#include "SQL/SnowflakeConnections.h"

namespace {

// Answers every Snowflake statement with one row, keeping the requests.
class RecordingStatements final : public StatementExecuting {
public:
    // Called on check threads while the test may be reading the list, so the request is recorded
    // under the lock. The method is const in the interface it overrides, which is why the mutex
    // and the list are mutable.
    ResultSet execute(const StatementRequest &request) const override
    {
        std::lock_guard lock(mutex);
        requests.append(request);
        ResultSet result;
        result.columns.append(ResultColumn(QStringLiteral("ID"), QStringLiteral("fixed")));
        result.rows.append(ResultRow{ResultCell(QStringLiteral("7"))});
        return result;
    }
    // Returns a copy made under the lock, so the caller can look through it while further
    // statements come in.
    QList<StatementRequest> taken() const
    {
        std::lock_guard lock(mutex);
        return requests;
    }

private:
    mutable std::mutex mutex;
    mutable QList<StatementRequest> requests;
};

} // namespace

TEST_F(WatchCenterTest, SnowflakeMonitorsRunThroughTheCentersOwnRegistry)
{
    // The command-line tool's connection is imported at start.
    const QString tool = home.filePath(QStringLiteral("snowflake-tool"));
    QDir().mkpath(tool);
    QFile toml(tool + QStringLiteral("/connections.toml"));
    ASSERT_TRUE(toml.open(QIODevice::WriteOnly));
    toml.write("[A]\naccount = \"myorg_a\"\nuser = \"UA\"\nauthenticator = \"PROGRAMMATIC_ACCESS_TOKEN\"\n"
               "token = \"token-a\"\nwarehouse = \"WH_A\"\n");
    toml.close();
    QFile monitor(QDir(paths.watches).filePath(QStringLiteral("orders.sql")));
    ASSERT_TRUE(monitor.open(QIODevice::WriteOnly));
    monitor.write("-- name: Orders\n-- kind: snowflake.custom-sql\n-- every: 1m\n\nselect id from orders\n");
    monitor.close();

    // The test keeps its own pointers to the statements and secrets, so it can see what the center
    // sent and stored.
    auto statements = std::make_shared<RecordingStatements>();
    auto secrets = std::make_shared<MemorySecretStore>();
    // No registry function is set here, unlike in the fixture, so the center builds its own
    // providers from the tool folder and the statement executor passed in.
    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    services.secrets = secrets;
    services.clock = clock;
    services.timeZone = QTimeZone::utc();
    services.snowflakeCLI = std::make_shared<SnowflakeCLI>(tool, ConnectionResolver::Environment());
    services.snowflakeStatements = statements;
    services.timers = false;
    WatchCenter center(std::move(services));
    center.importSnowflakeConnections();
    EXPECT_TRUE(QFile::exists(paths.snowflakeImportMarker()));
    // The import has moved the token out of the tool's file into the secret store, under the
    // provider and the connection's name.
    EXPECT_EQ(secrets->secret(QStringLiteral("snowflake/A")), QStringLiteral("token-a"));

    // Also waits until the monitor is listed, since an empty list would otherwise pass as idle.
    // The fixture's table plays no part in this test.
    const auto idle = [&] {
        return spinUntil([&] { return !center.items().isEmpty() && !center.items()[0].isRunning && center.writesIdle(); });
    };
    center.start(true, std::nullopt);
    ASSERT_TRUE(idle());
    ASSERT_EQ(statements->taken().size(), 1);
    EXPECT_EQ(statements->taken()[0].connection.token.secret, QStringLiteral("token-a"));
    EXPECT_EQ(statements->taken()[0].warehouse, QStringLiteral("WH_A"));
    EXPECT_EQ(center.items()[0].matchCount, 1);
    EXPECT_EQ(center.items()[0].runError, std::nullopt);

    // An edited connector checks its monitors again with the new settings.
    const std::optional<Connector> connector = center.connectorOf(QStringLiteral("orders.sql"));
    ASSERT_TRUE(connector);
    // The form leaves out the token. The update must keep the stored one, so the second statement
    // has the new warehouse WH_B and still the old token-a.
    center.updateConnector(*connector, {{QStringLiteral("account"), QStringLiteral("myorg_a")},
                                        {QStringLiteral("user"), QStringLiteral("UA")},
                                        {QStringLiteral("warehouse"), QStringLiteral("WH_B")}});
    // Neither a tick nor the clock leads to this statement: changing the connector is enough to
    // check its monitors again.
    ASSERT_TRUE(spinUntil([&] { return statements->taken().size() == 2; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(statements->taken()[1].warehouse, QStringLiteral("WH_B"));
    EXPECT_EQ(statements->taken()[1].connection.token.secret, QStringLiteral("token-a"));

    // The report of the running application holds what the center holds.
    const DiagnosticReport report = center.diagnosticReport();
    ASSERT_EQ(report.monitors.size(), 1);
    EXPECT_EQ(report.monitors[0], DiagnosticReport::Monitor(QStringLiteral("Orders"), QStringLiteral("snowflake.custom-sql"),
                                                            Schedule::every(60).describe(), false, std::nullopt));
    ASSERT_EQ(report.connectors.size(), 1);
    EXPECT_EQ(report.connectors[0].provider, QStringLiteral("snowflake"));
    EXPECT_EQ(report.connectors[0].name, QStringLiteral("A"));
    EXPECT_EQ(report.channel, QStringLiteral("stable"));

    // A removed connector is gone from the file, and its monitor says so.
    center.removeConnector(*connector);
    // A new store reads the file from disk, which shows that the removal was saved and not just
    // made in memory.
    EXPECT_TRUE(LocalConnectorStore(paths.connectorsFile(), secrets).connectors(QStringLiteral("snowflake")).isEmpty());
    ASSERT_TRUE(spinUntil([&] { return center.items()[0].runError.has_value() && !center.items()[0].isRunning; }));
    EXPECT_EQ(statements->taken().size(), 2);
    const DiagnosticReport after = center.diagnosticReport();
    EXPECT_EQ(after.monitors[0].error, center.items()[0].runError);
}

TEST_F(WatchCenterTest, AMuteEndsWhenItsTimeIsOver)
{
    auto center = makeCenter();
    center->start(false, std::nullopt);
    center->setMute(clock->now().addSecs(60));
    settle(*center);
    ASSERT_TRUE(center->mute());
    EXPECT_TRUE(QFile::exists(paths.muteFile()));
    // One second before the end the mute still holds; the next step lands exactly on the end,
    // where it must already be over. Its file goes with it, so a restart would not bring it back.
    clock->advance(59);
    center->tick();
    settle(*center);
    EXPECT_TRUE(center->mute());
    clock->advance(1);
    center->tick();
    settle(*center);
    EXPECT_FALSE(center->mute());
    EXPECT_FALSE(QFile::exists(paths.muteFile()));
}

TEST_F(WatchCenterTest, ASnoozedAlertWakesWhenItsTimeComes)
{
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    center->start(true, std::nullopt);
    settle(*center);
    {
        std::lock_guard lock(shared->mutex);
        shared->ids = {QStringLiteral("1"), QStringLiteral("2")};
    }
    center->checkAllNow();
    settle(*center);
    clock->advanceMSecs(1500);
    center->tick();
    settle(*center);
    ASSERT_EQ(center->alerts().size(), 1);
    const QUuid id = center->alerts()[0].id;
    // A snoozed alert leaves the unacknowledged count at once, although nobody has acknowledged
    // it.
    center->snooze(id, QuietPeriod::minutes(30));
    settle(*center);
    ASSERT_TRUE(center->alerts()[0].isSnoozed());
    EXPECT_EQ(center->items()[0].unacknowledged, 0);

    // 29 minutes is still inside the 30-minute snooze. The further 60 s below land exactly on its
    // end, and the tick there has to wake the alert.
    clock->advance(29 * 60);
    center->tick();
    settle(*center);
    EXPECT_TRUE(center->alerts()[0].isSnoozed());
    clock->advance(60);
    center->tick();
    settle(*center);
    EXPECT_FALSE(center->alerts()[0].isSnoozed());
    EXPECT_TRUE(center->alerts()[0].isNew());
    // The waking is written to the alert file too, so a new store no longer reads the alert as
    // snoozed.
    EXPECT_FALSE(AlertStore(paths.alertsFile()).alert(id)->isSnoozed());
}

TEST_F(WatchCenterTest, AtMostFourMonitorsStartAlwaysInTheNotch)
{
    for (int i = 1; i <= 6; ++i)
        writeMonitor(QStringLiteral("m%1.sql").arg(i), QStringLiteral("M%1").arg(i));
    auto center = makeCenter();
    center->start(false, std::nullopt);
    // m1 to m4 start as always and m5 and m6 as onAlert. The limit affects the starting mode
    // alone; all six modes are stored, as the count below shows.
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(center->notchModes().value(QStringLiteral("m%1.sql").arg(i)),
                  i <= 4 ? WatchCenter::NotchMode::always : WatchCenter::NotchMode::onAlert)
            << i;
    EXPECT_EQ(QSettings(home.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("monitorNotchModes")).toMap().size(),
              6);
}

TEST_F(WatchCenterTest, MonitorEditsSaveConflictPauseAndDelete)
{
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    center->start(false, std::nullopt);
    const QString path = QDir(paths.watches).filePath(QStringLiteral("a.sql"));

    // A file changed on disk since the editor opened it is not overwritten.
    EXPECT_THROW(center->save(monitorText(QStringLiteral("Mine")), QStringLiteral("Mine"), QStringLiteral("a.sql"),
                              QStringLiteral("what the editor saw")),
                 WatchCenter::SaveConflict);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), monitorText(QStringLiteral("A")));
    file.close();
    // Now the text the editor started from equals the file on disk, so the save goes through. The
    // monitor keeps its id even though its name changes from A to Bee.
    EXPECT_EQ(center->save(monitorText(QStringLiteral("Bee")), QStringLiteral("Bee"), QStringLiteral("a.sql"),
                           monitorText(QStringLiteral("A"))),
              QStringLiteral("a.sql"));
    // The new name is there without a tick, so saving itself updates the list.
    EXPECT_EQ(center->items()[0].name, QStringLiteral("Bee"));
    // Without an id the save creates a new file. The center picks its name, so the test works with
    // the id that is returned.
    const QString added = center->save(monitorText(QStringLiteral("New one")), QStringLiteral("New one"), std::nullopt,
                                       std::nullopt);
    EXPECT_TRUE(QFile::exists(QDir(paths.watches).filePath(added)));
    ASSERT_EQ(center->items().size(), 2);

    center->setPausedMonitor(QStringLiteral("a.sql"), true);
    // The change may reach the disk after the call returns, so the wait ticks until the center has
    // read the file again. The pause is a header line in the monitor's own file, which is read
    // back below.
    ASSERT_TRUE(spinUntil([&] {
        center->tick();
        return center->item(QStringLiteral("a.sql")) && center->item(QStringLiteral("a.sql"))->isPaused;
    }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("-- paused: yes"));
    file.close();

    center->deleteMonitor(QStringLiteral("a.sql"));
    ASSERT_TRUE(spinUntil([&] {
        center->tick();
        return !center->item(QStringLiteral("a.sql"));
    }));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(center->items().size(), 1);
    EXPECT_EQ(center->items()[0].id, added);
}

TEST_F(WatchCenterTest, ExpiringTokensAreRemindedOncePerStage)
{
    // The clock starts at 08:00 UTC on 15 January 2027, so the token expires on 22 January,
    // exactly a week ahead.
    const QString expires = TokenExpiry::dayOf(clock->now().addDays(7), QTimeZone::utc());
    auto secrets = std::make_shared<MemorySecretStore>();
    // Written before the center starts. The center made below has another, empty secret store, so
    // the reminder comes from the expiry day in the file.
    LocalConnectorStore(paths.connectorsFile(), secrets)
        .add(StoredConnector{QStringLiteral("github"), QStringLiteral("work"), {}, false, expires}, QStringLiteral("t"));
    // Counts the announcements for this one token over all bursts. The list belongs to the
    // fixture, so the count carries on when a second center takes over.
    const auto tokenFires = [this] {
        qsizetype count = 0;
        for (const auto &burst : bursts)
            for (const WatchCenter::Fire &fire : burst)
                count += fire.watchID == WatchCenter::tokenFirePrefix + QStringLiteral("github/work") ? 1 : 0;
        return count;
    };
    {
        // This scope ends the first center before the second starts, as in a real restart; two at
        // once would work on the same files.
        auto center = makeCenter();
        center->start(true, std::nullopt);
        ASSERT_EQ(center->tokenReminders().size(), 1);
        EXPECT_EQ(center->tokenReminders()[0].stage(), TokenReminder::Stage::week);
        clock->advanceMSecs(1500);
        center->tick();
        EXPECT_EQ(tokenFires(), 1);

        // Later the same day: nothing new. The day before: the next stage.
        clock->advance(3600);
        center->tick();
        clock->advanceMSecs(1500);
        center->tick();
        EXPECT_EQ(tokenFires(), 1);
        // With the hour above, the clock now shows 21 January, the day before the expiry. That is
        // a new stage, so a second reminder is due.
        clock->advance(6 * 86400);
        center->tick();
        clock->advanceMSecs(1500);
        center->tick();
        EXPECT_EQ(tokenFires(), 2);
        EXPECT_EQ(center->tokenReminders()[0].stage(), TokenReminder::Stage::day);
    }
    // A restart the same day does not remind again.
    auto again = makeCenter();
    // The second center has nothing in memory about the reminders already given. That the count
    // stays at 2 shows that the stage reached was stored.
    again->start(true, std::nullopt);
    clock->advanceMSecs(1500);
    again->tick();
    EXPECT_EQ(tokenFires(), 2);
}

namespace {

// The watch lines logged while it lives.
struct WatchLines {
    // Static because Qt takes a plain function as its message handler, which can carry no object
    // with it. Two of these alive at the same time would therefore share one list.
    static inline QList<std::pair<QtMsgType, QString>> lines;
    static inline std::mutex mutex;
    QtMessageHandler previous;
    // Replaces the handler for the whole process. Messages of other categories are dropped while
    // this lives, not passed on to the previous handler.
    WatchLines()
    {
        lines.clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (context.category && QByteArrayView(context.category) == "watch") {
                // Messages can be logged from check threads, and the handler runs on the thread
                // that logs.
                std::lock_guard lock(mutex);
                lines.append({type, text});
            }
        });
    }
    ~WatchLines() { qInstallMessageHandler(previous); }
    QList<std::pair<QtMsgType, QString>> about(const QString &words) const
    {
        std::lock_guard lock(mutex);
        QList<std::pair<QtMsgType, QString>> found;
        for (const auto &line : lines)
            if (line.second.contains(words))
                found.append(line);
        return found;
    }
};

} // namespace

TEST_F(WatchCenterTest, AFullCheckLogDayIsSaidOnceWithTheCountOfWhatItDropped)
{
    // Today's file already holds the day's 5,000 lines.
    const QString folder = paths.checkLogFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // The file is named after the day on the test's clock, not the real date, because that is
        // the day under which the center will log.
        QFile day(folder + u'/' + CheckLog::dayName(clock->now()) + QStringLiteral(".jsonl"));
        ASSERT_TRUE(day.open(QIODevice::WriteOnly));
        const CheckRecord record(QStringLiteral("w.sql"), QStringLiteral("test"), QStringLiteral("test.rows"),
                                 std::nullopt, clock->now(), 0.1, CheckRecord::Outcome::quiet, 1, 0, std::nullopt);
        day.write(QByteArray(record.jsonLine() + '\n').repeated(CheckLog::dailyLimit));
    }
    writeMonitor(QStringLiteral("orders.sql"), QStringLiteral("Orders"));
    // Created before the center and outside its scope, so it is still listening when the center's
    // end writes the line about the dropped checks.
    WatchLines watch;
    {
        auto center = makeCenter();
        center->start(false, std::nullopt);
        settle(*center);
        // Four checks a minute apart, from 08:00 to 08:04 on the test's clock, so the day and its
        // full file stay the same.
        for (int i = 0; i < 4; ++i) {
            clock->advance(60);
            center->checkNow(QStringLiteral("orders.sql"));
            settle(*center);
        }
        ASSERT_GE(shared->runs, 4);
    }
    // Nothing per dropped check; one line at the end with the count.
    const auto said = watch.about(QStringLiteral("check log"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0].first, QtWarningMsg);
    // The number expected is the count of runs: with the day full from the beginning, not one of
    // them could be logged.
    EXPECT_EQ(said[0].second, QStringLiteral("check log: The check log for ") + CheckLog::dayName(clock->now())
                                  + QStringLiteral(" was full (5000 checks); %1 later checks that day were not logged.")
                                        .arg(shared->runs));
}

namespace {

// Each run of a monitor adds one row (a line of its rows file) and answers
// with every row so far, so every check after the first raises one alert.
class GrowingProvider final : public ConnectorProvider {
public:
    // The folder is where the rows files are kept. They lie outside the process, so a child
    // started after a kill goes on with the rows of the one before.
    explicit GrowingProvider(QString folder) : m_folder(std::move(folder)) {}
    QString id() const override { return QStringLiteral("test"); }
    QString name() const override { return QStringLiteral("Test"); }
    QString queryLanguage() const override { return QStringLiteral("SQL"); }
    QList<MonitorKind> monitorKinds() const override
    {
        MonitorKind kind;
        kind.provider = id();
        kind.id = QStringLiteral("test.rows");
        kind.title = QStringLiteral("Rows");
        kind.identityColumns = {QStringLiteral("id")};
        return {kind};
    }
    QList<ConnectorField> fields() const override { return {}; }
    QList<Connector> connectors() const override { return {}; }
    QString suggestedName(const FormValues &) const override { return {}; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override {}
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override {}
    void remove(const QString &) const override {}
    ConnectorIdentity test(const FormValues &) const override { throw MessageError(QStringLiteral("no")); }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }
    // Adds its row to the file before it answers. If the process is killed after that, the row is
    // already on record, and a later check has to find and raise it.
    QueryAnswer run(const WatchDefinition &definition, const QString &) const override
    {
        QFile rows(m_folder + u'/' + definition.id + QStringLiteral(".rows"));
        if (!rows.open(QIODevice::ReadWrite | QIODevice::Append))
            throw MessageError(QStringLiteral("no rows file"));
        // A new UUID makes the row unique, so the same id in two alerts can only mean that one row
        // was raised twice.
        rows.write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '\n');
        // Hands the line to the operating system, where it survives the kill of this process.
        rows.flush();
        // Writing has left the position at the end of the file; without going back, the read would
        // find no rows.
        rows.seek(0);
        ResultSet result;
        result.columns.append(ResultColumn(QStringLiteral("id"), QStringLiteral("text")));
        // The file ends with a line break, so splitting gives one empty piece at the end, which is
        // not a row.
        for (const QByteArray &line : rows.readAll().split('\n'))
            if (!line.isEmpty())
                result.rows.append(ResultRow{ResultCell(QString::fromLatin1(line))});
        return QueryAnswer{result, {}, std::nullopt, true};
    }

private:
    QString m_folder;
};

// Used by the parent and by the child, so both work out the same paths from the one folder name
// handed over.
AppPaths crashHome(const QString &home)
{
    AppPaths paths;
    paths.watches = home + QStringLiteral("/watches");
    paths.stateFile = home + QStringLiteral("/state/state.json");
    return paths;
}

} // namespace

// Run as a child by the crash test: checks its monitors five times a second
// with the real timers until it is killed, or, with QUENLARK_CRASH_CHILD_END
// set, for that many milliseconds, and then ends as the application does.
TEST(WatchCenterCrashChild, ChecksUntilKilled)
{
    // In an ordinary test run the variable is not set and the test skips itself; only the crash
    // test provides it.
    const QString home = qEnvironmentVariable("QUENLARK_CRASH_CHILD_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "only run as a child of the crash test";
    // The clock and the timers are left at their defaults here, so real time drives the ticks and
    // the waits for a burst's end.
    WatchCenter::Services services;
    services.paths = crashHome(home);
    services.defaults = std::make_shared<QSettings>(home + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
    services.secrets = std::make_shared<MemorySecretStore>();
    services.timeZone = QTimeZone::utc();
    services.registry = [home] { return ConnectorRegistry({std::make_shared<GrowingProvider>(home)}); };
    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);
    QTimer checks;
    // The center is the receiver, so the connection ends along with it and no check is asked of a
    // destroyed center.
    QObject::connect(&checks, &QTimer::timeout, &center, [&center] { center.checkAllNow(); });
    checks.start(200);
    printf("ready\n");
    // Standard output is a pipe here and would be buffered, so the line could otherwise stay in
    // this process for a long time.
    fflush(stdout);
    const int end = qEnvironmentVariableIntValue("QUENLARK_CRASH_CHILD_END");
    // Without a set end the child still stops after ten minutes, so it does not run on forever if
    // its parent is gone.
    QDeadlineTimer deadline(end > 0 ? end : 600000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Stops the requests five times a second first, or new checks would keep starting during the
    // wait below.
    checks.stop();
    // The quit path: the last checks end, their alerts are stored.
    const QDeadlineTimer settleBy(10000);
    while (!settleBy.hasExpired()) {
        bool running = false;
        for (const auto &item : center.items())
            running = running || item.isRunning;
        if (!running)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Alerts still waiting for their burst to end have to be stored as well, or their rows would
    // be missing when the parent counts.
    EXPECT_TRUE(center.saveBeforeQuit(10000));
}

// The application is killed at random moments while it checks: between
// checks, between a check's saved state and its alert's, in a save. No row
// that entered is left without its alert, and none is raised twice.
TEST(WatchCenterCrash, AKillLosesNoAlertAndRaisesNoneTwice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path();
    const AppPaths paths = crashHome(home);
    QDir().mkpath(paths.watches);
    // The state folder lasts through all the children, so each one starts from whatever the killed
    // one before had managed to save.
    QDir().mkpath(paths.stateFolder());
    const QStringList monitors{QStringLiteral("a.sql"), QStringLiteral("b.sql")};
    for (const QString &id : monitors) {
        QFile out(paths.watches + u'/' + id);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(monitorText(id).toUtf8());
    }
    // With 0 the child is killed at a random moment; with a positive number it runs that many
    // milliseconds and quits in the ordinary way.
    const auto runChild = [&](int endMs) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENLARK_CRASH_CHILD_HOME"), home);
        if (endMs > 0)
            env.insert(QStringLiteral("QUENLARK_CRASH_CHILD_END"), QString::number(endMs));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.info=false"));
        child.setProcessEnvironment(env);
        // Starts this same test program again, limited to the one test that plays the child.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WatchCenterCrashChild.ChecksUntilKilled")});
        // Any output shows that the child is up; the time to the kill is counted from there and
        // not from the slow start of a process.
        EXPECT_TRUE(child.waitForReadyRead(20000));
        if (endMs > 0) {
            EXPECT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
            return;
        }
        // Alerts wait 1.5 s for their burst to end: kills land before,
        // during and after that window.
        QThread::msleep(QRandomGenerator::global()->bounded(300, 2600));
        ::kill(pid_t(child.processId()), SIGKILL);
        // Waits for the killed process to be gone, so the next child does not work on the same
        // files alongside it.
        child.waitForFinished();
    };
    for (int round = 0; round < 6; ++round)
        runChild(0);
    // The last child ends properly. Its checks raise what the killed ones had left open and its
    // quit stores the alerts, so the files can then be compared completely.
    runChild(2500);

    // Lists, per monitor, the row ids found in the stored alerts. Duplicates are kept, because
    // they are what the comparison with a set looks for.
    QHash<QString, QStringList> raised;
    for (const WatchAlert &alert : AlertStore(paths.alertsFile()).all())
        for (const NewRow &row : alert.rows)
            raised[alert.watchID].append(row.values().value(QStringLiteral("id")));
    for (const QString &id : monitors) {
        QFile file(home + u'/' + id + QStringLiteral(".rows"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << id.toStdString();
        QStringList rows;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                rows.append(QString::fromLatin1(line));
        const QStringList alerted = raised.value(id);
        // Guards against a run in which hardly anything was raised, which would satisfy the checks
        // below without testing much.
        ASSERT_GT(alerted.size(), 5) << id.toStdString();
        // A set drops repeated ids, so it is smaller than the list as soon as one row was raised
        // twice.
        EXPECT_EQ(QSet<QString>(alerted.cbegin(), alerted.cend()).size(), alerted.size())
            << id.toStdString() << ": a row was raised twice";
        // The rows without an alert are the first check's baseline (a
        // first check killed before its state was saved adds its row to
        // the next one's): a run of rows at the start, nothing later.
        qsizetype baseline = 0;
        // Counts the rows at the start up to the first one that has an alert. With rows r1 to r9
        // and alerts from r3 on, the baseline is 2 and r3 to r9 must each be found.
        while (baseline < rows.size() && !alerted.contains(rows[baseline]))
            ++baseline;
        // A long run at the start would mean that entered rows were taken for a baseline, so its
        // length is limited.
        EXPECT_LE(baseline, 8) << id.toStdString();
        for (qsizetype i = baseline; i < rows.size(); ++i)
            EXPECT_TRUE(alerted.contains(rows[i])) << id.toStdString() << ": row " << i << " of " << rows.size()
                                                   << " entered and was never raised";
    }
}
// A service that takes 5 s to answer, reached over real HTTPS on loopback by
// the check's own request; it notes when the request came back.
struct SlowAnswer {
    // Declared first and so destroyed last: the condition and the flag its handler uses are still
    // to be released by the destructor before the server goes.
    WebTest::HostedServiceFixture service{QStringLiteral("rows.acme.test")};
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false; // set when the test ends, so the server stops at once
    std::atomic<int> requests{0};
    // Time of the end in ticks of the steady clock, with 0 meaning that the request is still under
    // way. It is atomic because the check's thread writes it while the test polls.
    std::atomic<std::chrono::steady_clock::rep> ended{0};

    SlowAnswer()
    {
        service.routes().Get("/rows", [this](const httplib::Request &, httplib::Response &response) {
            ++requests;
            std::unique_lock lock(mutex);
            // Waits 5 s or until `open` is set, whichever is first. A wait on a condition, unlike
            // a sleep, can be cut short at the end of the test.
            opened.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
            response.set_content("[]", "application/json");
        });
        service.start();
    }
    ~SlowAnswer()
    {
        {
            // The flag is changed under the lock. Otherwise the change could fall between the
            // handler's test of it and its going to sleep, and the notification would be lost.
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    // Makes a function to be used as `before` in the shared table. It refers to this object, so it
    // must be taken out of the table before the object goes.
    std::function<void()> request()
    {
        auto fetcher = service.fetcher(30);
        return [this, fetcher] {
            // The guard notes the time on the way out, whether the request returns or is ended by
            // an exception, as happens when the check is cancelled.
            const auto noteEnd = qScopeGuard([this] { ended = std::chrono::steady_clock::now().time_since_epoch().count(); });
            fetcher->get(QUrl(QStringLiteral("https://rows.acme.test/rows")), {});
        };
    }
    double secondsSince(std::chrono::steady_clock::time_point start) const
    {
        const std::chrono::steady_clock::time_point end{std::chrono::steady_clock::duration(ended.load())};
        return std::chrono::duration<double>(end - start).count();
    }
};

// Reads the log from disk from 1970 on, so it returns the records of every day, including those
// dated by the test's clock.
QList<CheckRecord> loggedChecks(const AppPaths &paths)
{
    return CheckLog(paths.checkLogFolder()).records(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
}

// Which cancels the check: an edit of its monitor file, its removal, or a quit.
enum class Cancel { edit, remove, quit };

// Adds a parameter to the center's fixture, so the same scenario runs once for each way of
// cancelling.
class CancelledCheckTest : public WatchCenterTest, public ::testing::WithParamInterface<Cancel> {};

TEST_P(CancelledCheckTest, ARunningCheckEndsAtOnceAndChangesNoAlert)
{
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    center->start(true, std::nullopt);
    settle(*center);
    // One alert stands: row 2 entered after the baseline.
    {
        std::lock_guard lock(shared->mutex);
        shared->ids = {QStringLiteral("1"), QStringLiteral("2")};
    }
    center->checkNow(QStringLiteral("a.sql"));
    settle(*center);
    clock->advanceMSecs(1500);
    center->tick();
    settle(*center);
    ASSERT_EQ(center->alerts().size(), 1);
    // The baseline and the check that brought row 2 make two records. Waiting for both fixes the
    // starting number for the comparison at the end.
    ASSERT_TRUE(spinUntil([&] { return loggedChecks(paths).size() == 2; }));

    // The next check waits on a service that answers in 5 s, and would
    // bring row 3.
    SlowAnswer slow;
    {
        std::lock_guard lock(shared->mutex);
        shared->ids = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        shared->before = slow.request();
    }
    clock->advance(60);
    center->checkNow(QStringLiteral("a.sql"));
    // The request has reached the server, so the check is truly in the middle of its work when it
    // is cancelled below.
    ASSERT_TRUE(spinUntil([&] { return slow.requests == 1; }));
    ASSERT_TRUE(center->items()[0].isRunning);
    {
        std::lock_guard lock(shared->mutex);
        // The check that follows an edit must neither call the slow service again nor bring in row
        // 3. The cancelled run is not affected by clearing this, as it holds its own copy of the
        // function.
        shared->before = nullptr;
        shared->ids = {QStringLiteral("1"), QStringLiteral("2")};
    }

    const auto cancelled = std::chrono::steady_clock::now();
    switch (GetParam()) {
    case Cancel::edit:
        writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A renamed"));
        center->tick();
        break;
    case Cancel::remove:
        ASSERT_TRUE(QFile::remove(QDir(paths.watches).filePath(QStringLiteral("a.sql"))));
        center->tick();
        break;
    case Cancel::quit:
        // A quit may wait up to 2 s here, less than the 5 s the service takes, so it cannot
        // succeed by sitting out the answer.
        EXPECT_TRUE(center->saveBeforeQuit(2000));
        break;
    }
    ASSERT_TRUE(spinUntil([&] { return slow.ended.load() != 0; }));
    // The answer would take 5 s, so an end within one second can only come from the cancelling.
    EXPECT_LT(slow.secondsSince(cancelled), 1.0);
    settle(*center);

    // Its slot is free: an edited monitor is checked again at once; a quit
    // starts nothing more.
    {
        std::lock_guard lock(shared->mutex);
        // The cancelled run left `before` by an exception and was not counted. The baseline and
        // the second check make 2, and after an edit the fresh check makes 3.
        EXPECT_EQ(shared->runs, GetParam() == Cancel::edit ? 3 : 2);
    }
    EXPECT_EQ(slow.requests, 1);
    EXPECT_EQ(center->alerts().size(), 1);
    EXPECT_TRUE(center->pendingAlerts().isEmpty());
    for (const WatchCenter::Item &item : center->items()) {
        EXPECT_FALSE(item.runError) << item.runError->toStdString();
        EXPECT_FALSE(item.isRunning);
    }
    // Nothing of the cancelled check was logged, least of all a failure.
    const int logged = GetParam() == Cancel::edit ? 3 : 2;
    ASSERT_TRUE(spinUntil([&] { return loggedChecks(paths).size() == logged; }));
    // Handles what is still queued and then counts once more, so a record that arrives after the
    // expected number is noticed too.
    QCoreApplication::processEvents();
    for (const CheckRecord &record : loggedChecks(paths))
        EXPECT_FALSE(CheckRecord::isError(record.outcome)) << CheckRecord::outcomeName(record.outcome).toStdString();
    EXPECT_EQ(loggedChecks(paths).size(), logged);
}

INSTANTIATE_TEST_SUITE_P(Cancel, CancelledCheckTest, ::testing::Values(Cancel::edit, Cancel::remove, Cancel::quit),
                         [](const ::testing::TestParamInfo<Cancel> &info) {
                             // Gives the three cases readable names in the test output instead of
                             // the numbers 0 to 2.
                             switch (info.param) {
                             case Cancel::edit: return std::string("MonitorEdited");
                             case Cancel::remove: return std::string("MonitorRemoved");
                             case Cancel::quit: return std::string("AppQuits");
                             }
                             return std::string();
                         });

// A program a check runs (a shell monitor's command) ends as soon as the
// check is cancelled, instead of holding its slot until its own time-out.
TEST_F(WatchCenterTest, ACancelledCheckStopsTheProgramItRuns)
{
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A"));
    auto center = makeCenter();
    center->start(true, std::nullopt);
    settle(*center);

    // Both flags are set on the check's thread and polled here, so they are atomic. The function
    // refers to them in this test's frame, which is why the test settles before it ends.
    std::atomic<bool> started = false;
    std::atomic<bool> cancelled = false;
    {
        std::lock_guard lock(shared->mutex);
        shared->before = [&] {
            started = true;
            // The program would sleep for 30 s. Ending well before that shows that it was stopped
            // and did not simply finish.
            const auto ran = Subprocess::capture(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 30")},
                                                 {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}},
                                                 std::nullopt, 60, false);
            // The result may be empty, so it is tested before it is read; an empty one counts as
            // not cancelled and makes the wait below fail.
            cancelled = ran && ran->cancelled;
        };
    }
    clock->advance(60);
    center->checkNow(QStringLiteral("a.sql"));
    ASSERT_TRUE(spinUntil([&] { return started.load(); }));
    {
        std::lock_guard lock(shared->mutex);
        // The edited monitor is checked again at once, and that check must not start a second
        // sleep.
        shared->before = nullptr;
    }
    QElapsedTimer took;
    took.start();
    writeMonitor(QStringLiteral("a.sql"), QStringLiteral("A renamed"));
    center->tick();
    EXPECT_TRUE(spinUntil([&] { return cancelled.load(); }));
    // Allows 5 s of real time, far below the program's 30 s, so a busy machine does not fail the
    // test.
    EXPECT_LT(took.elapsed(), 5000);
    settle(*center);
    for (const WatchCenter::Item &item : center->items())
        EXPECT_FALSE(item.runError) << item.runError->toStdString();
}
