/*
 * Runs AlertStore against real files in temporary directories: loading, saving, ordering,
 * trimming, status changes, snoozes and recovery after a kill. Most tests push alerts with fixed
 * clock times through the store, then compare both the list in memory and what lies on disk. The
 * last two tests form a pair: one launches this same test binary again as a child that saves in an
 * endless loop, the other kills that child at random moments and decodes the file it left. The
 * child gets its path through an environment variable and skips itself when that is unset.
 */
#include "AlertTestSupport.h"

#include "Alerts/AlertActions.h"
#include "Alerts/AlertStore.h"
#include "Alerts/Snooze.h"
#include "Watch/WatchStateStore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a caller that must
// tell them apart checks QFile::exists first.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the list order, so a comparison of the result checks the sorting as well as the times.
QList<QDateTime> detectedTimes(const QList<WatchAlert> &alerts)
{
    QList<QDateTime> times;
    for (const auto &a : alerts)
        times.append(a.detectedAt);
    return times;
}

} // namespace

TEST(AlertStore, OpensMissingEmptyAndBrokenFiles)
{
    QTemporaryDir dir;
    // The state folder does not exist yet; the first save has to create it along with the file.
    const QString file = dir.path() + u"/state/alerts.json";
    AlertStore missing(file);
    EXPECT_FALSE(missing.loadWarning());
    missing.record(QList<WatchAlert>{});
    EXPECT_FALSE(QFile::exists(file)) << "an empty batch writes nothing";
    missing.record(makeAlert(u"a.sql"_qs, at(10, 0)));
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    // Masking with 0777 drops the file type bits of st_mode. What remains must be read and write
    // for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::stat(QFile::encodeName(dir.path() + u"/state").constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(readFile(file).contains("\"watchID\":\"a.sql\""));

    QFile f(file);
    f.open(QIODevice::WriteOnly);
    // A valid empty list is not a damaged file, so opening it gives no warning.
    f.write("[]");
    f.close();
    EXPECT_FALSE(AlertStore(file).loadWarning());
}

TEST(AlertStore, UndecodableFileIsKeptAsideBeforeTheFirstSave)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/alerts.json";
    QByteArray stored = AlertStore::encode({makeAlert(u"a.sql"_qs, at(10, 0))});
    // This depends on the exact text the encoder writes. If spacing or key order changed so that
    // nothing matched, the file would stay decodable and the warning expected below would not
    // appear.
    stored.replace("\"status\":\"new\",", ""); // one alert lacks its status
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(stored);
    f.close();

    AlertStore store(file);
    EXPECT_EQ(store.loadWarning(), AlertStore::unreadableWarning);
    // One alert that cannot be decoded makes the whole list count as unreadable; no partial list
    // is loaded.
    EXPECT_TRUE(store.all().isEmpty());
    // Opening alone leaves the stored bytes where they are. The move aside waits for the first
    // save, which would otherwise overwrite them.
    EXPECT_EQ(readFile(file), stored);
    store.record(makeAlert(u"b.sql"_qs, at(11, 0)));
    const QStringList aside = QDir(dir.path()).entryList({u"alerts.json.unreadable-*"_qs});
    // An ASSERT, because first() below needs a non-empty list.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dir.path() + u'/' + aside.first()), stored);
}

TEST(AlertStore, RecordsNewestBatchFirstAndEscapesSlashes)
{
    QTemporaryDir dir;
    AlertStore store(dir.path() + u"/alerts.json");
    store.record(makeAlert(u"old.sql"_qs, at(9, 0)));
    // same1 and same2 share the minute 10:01, which pins down the order of ties: they keep their
    // order within the batch.
    const WatchAlert same1 = makeAlert(u"s1/x.sql"_qs, at(10, 1));
    const WatchAlert same2 = makeAlert(u"s2.sql"_qs, at(10, 1));
    // Given out of order on purpose. The batch is sorted to 10:02, same1, same2, 10:00 and goes in
    // front of the 9:00 alert stored earlier.
    store.record({makeAlert(u"a.sql"_qs, at(10, 0)), same1, makeAlert(u"b.sql"_qs, at(10, 2)), same2});
    EXPECT_EQ(detectedTimes(store.all()), (QList<QDateTime>{at(10, 2), at(10, 1), at(10, 1), at(10, 0), at(9, 0)}));
    EXPECT_EQ(store.all()[1].id, same1.id);
    EXPECT_EQ(store.all()[2].id, same2.id);
    EXPECT_TRUE(readFile(store.file()).contains("s1\\/x.sql"));
    // A second store on the same file must load an equal list, so order and contents survive the
    // save.
    EXPECT_EQ(AlertStore(store.file()).all(), store.all());
}

TEST(AlertStore, TrimRemovesResolvedThenSettledThenOldest)
{
    // Alert i is detected i seconds before midnight, so the list is already newest first and a
    // higher index means an older alert.
    auto list = [](int count) {
        QList<WatchAlert> alerts;
        for (int i = 0; i < count; ++i)
            alerts.append(makeAlert(QString::number(i), at(0, 0).addSecs(-i)));
        return alerts;
    };
    // 495 alerts, 2 resolved and 1 settled acknowledged, then 10 more: those 3 and the 2 oldest others go.
    QList<WatchAlert> alerts = list(495);
    alerts[100].set(WatchAlert::Status::resolved, at(1, 0));
    alerts[400].set(WatchAlert::Status::resolved, at(1, 0));
    alerts[200].set(WatchAlert::Status::acknowledged, at(1, 0));
    alerts[494].set(WatchAlert::Status::acknowledged, at(1, 0));
    // Must follow the status change: setting any status but new clears a snooze.
    alerts[494].snooze(at(5, 0)); // acknowledged but snoozed: only in the last pass
    const QList<WatchAlert> fresh = list(10);
    QList<WatchAlert> all = fresh + alerts;
    // 10 + 495 = 505 alerts against a limit of 500, so five must go. Resolved 100 and 400 go
    // first, then acknowledged 200, and the last two places fall to the oldest remaining, 494 and
    // 493.
    AlertStore::trim(all, 500);
    ASSERT_EQ(all.size(), 500);
    // Starts with the ids of the full input and drops the survivors, which leaves exactly the
    // trimmed alerts.
    QSet<QString> gone;
    for (const auto &a : fresh + alerts)
        gone.insert(uuidText(a.id));
    for (const auto &a : all)
        gone.remove(uuidText(a.id));
    EXPECT_EQ(gone, (QSet<QString>{uuidText(alerts[100].id), uuidText(alerts[400].id), uuidText(alerts[200].id),
                                   uuidText(alerts[494].id), uuidText(alerts[493].id)}));
}

TEST(AlertStore, ChangesSaveOnlyWhenSomethingChangedAndRollBackOnFailure)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/alerts.json";
    AlertStore store(file);
    WatchAlert a = makeAlert(u"a.sql"_qs, at(9, 0));
    store.record(a);
    // With the file gone, any write by the next calls would show up as a new file.
    QFile::remove(file);
    // The alert is already new, so it comes back as it was, without a new activity entry.
    EXPECT_EQ(store.setStatus(a.id, WatchAlert::Status::new_, at(9, 1)), a);
    EXPECT_EQ(store.addNote(a.id, u" \n\t "_qs, at(9, 1)), a);
    EXPECT_FALSE(QFile::exists(file)) << "nothing changed, nothing written";
    // An unknown id yields no alert instead of an exception.
    EXPECT_FALSE(store.setStatus(QUuid::createUuid(), WatchAlert::Status::resolved, at(9, 1)));
    // The outer whitespace is cut from the note. This is a real change, so it also writes the file
    // again, which is why it is removed below.
    EXPECT_EQ(store.addNote(a.id, u"  seen it \n"_qs, at(9, 2))->activity.last().note, u"seen it");

    // A folder where the file should be: the save fails and the list is as before.
    QFile::remove(file);
    // The subfolder makes alerts.json a non-empty directory, which a save cannot replace with a
    // file.
    ASSERT_TRUE(QDir().mkpath(file + u"/blocker"));
    const auto before = store.all();
    EXPECT_ANY_THROW(store.setStatus(a.id, WatchAlert::Status::resolved, at(9, 3)));
    EXPECT_ANY_THROW(store.record(makeAlert(u"b.sql"_qs, at(9, 4))));
    EXPECT_EQ(store.all(), before);
}

TEST(AlertStore, AcknowledgeNewWakeAndMove)
{
    QTemporaryDir dir;
    AlertStore store(dir.path() + u"/alerts.json");
    WatchAlert plain = makeAlert(u"m.sql"_qs, at(9, 0));
    WatchAlert snoozed = makeAlert(u"m.sql"_qs, at(9, 1));
    snoozed.snooze(at(10, 0));
    WatchAlert other = makeAlert(u"other.sql"_qs, at(9, 2));
    store.record({plain, snoozed, other});
    // Touches new alerts of the named watch that are not snoozed: the second m.sql alert is
    // snoozed and the third belongs to another watch, so one is left.
    const auto acknowledged = store.acknowledgeNew(u"m.sql"_qs, at(9, 30));
    ASSERT_EQ(acknowledged.size(), 1);
    EXPECT_EQ(acknowledged.first().id, plain.id);

    const MuteWindow mute(at(9, 0), at(10, 30));
    // The snooze ended at 10:00, but at 10:15 the mute still runs. At 10:30 the mute has ended,
    // because its end is exclusive, and the same alert wakes.
    EXPECT_TRUE(store.wake(at(10, 15), mute).isEmpty()) << "nothing is due while a mute runs";
    const auto woken = store.wake(at(10, 30), mute);
    ASSERT_EQ(woken.size(), 1);
    EXPECT_EQ(woken.first().id, snoozed.id);

    WatchAlert held = makeAlert(u"h.sql"_qs, at(11, 0));
    held.snooze(at(12, 0));
    WatchAlert byHand = makeAlert(u"h.sql"_qs, at(11, 0));
    byHand.snooze(at(11, 45));
    store.record({held, byHand});
    // held was detected inside the window and its snooze ends exactly at the window's end, 12:00,
    // so it follows to 13:00. byHand ends at 11:45, a time the mute did not set, and stays.
    const auto moved = store.move(MuteWindow(at(10, 50), at(12, 0)), at(13, 0));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved.first().id, held.id);
    EXPECT_EQ(store.alert(held.id)->snoozedUntil, at(13, 0));
    EXPECT_EQ(store.alert(byHand.id)->snoozedUntil, at(11, 45));
}

// Run as a child by the crash test: records alerts in a loop until killed.
TEST(AlertStoreCrashChild, SavesForever)
{
    const QString file = qEnvironmentVariable("QUENLARK_CRASH_CHILD_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "only run as a child of the crash test";
    AlertStore store(file);
    printf("ready\n");
    // Output to a pipe is normally held in a buffer; without the flush this line could stay there
    // while the loop runs on.
    fflush(stdout);
    // Has no exit condition, so the kill from the parent ends it. The title of 2000 characters
    // makes each save bulkier and gives a kill more chance to land in the middle of one.
    for (int i = 0;; ++i)
        store.record(makeAlert(QString::number(i), at(0, 0).addSecs(i), 1, AlertRule::newRows(),
                               {row(u"k"_qs, QString(2000, u'x'), {})}));
}

TEST(AlertStore, SurvivesBeingKilledWhileSaving)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/alerts.json";
    int saved = 0;
    // The rounds share one file, so each child starts from what the previous killed one left
    // behind.
    for (int round = 0; round < 200; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QUENLARK_CRASH_CHILD_FILE"_qs, file);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {u"--gtest_filter=AlertStoreCrashChild.SavesForever"_qs, u"--gtest_also_run_disabled_tests"_qs});
        ASSERT_TRUE(child.waitForReadyRead(10000));
        // Microseconds: a wait from 1 ms to just under 20 ms, so the kill lands at a different
        // point of the save loop each round.
        QThread::usleep(QRandomGenerator::global()->bounded(1000, 20000));
        ::kill(pid_t(child.processId()), SIGKILL);
        // The child must be gone before the file is read, or the bytes could still change.
        child.waitForFinished();
        if (!QFile::exists(file))
            continue; // killed before its first save
        const QByteArray bytes = readFile(file);
        ++saved;
        ASSERT_TRUE(AlertStore::decode(bytes)) << "round " << round << ": " << bytes.left(80).toStdString();
    }
    // Guards against an empty success: if most children died before their first save, few files
    // would have been decoded.
    EXPECT_GT(saved, 150);
}
