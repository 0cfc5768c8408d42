#include "Watch/WatchStateStore.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

WatchState counted(qint64 unseen)
{
    WatchState s;
    s.fingerprint = QStringLiteral("f");
    s.unacknowledged = unseen;
    return s;
}

} // namespace

TEST(WatchStateStore, ReadsMissingEmptyAndBrokenFiles)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    {
        WatchStateStore missing(file);
        EXPECT_FALSE(missing.loadWarning());
        EXPECT_FALSE(missing.state(u"a.sql"_qs));
        EXPECT_FALSE(QFile::exists(file));
    }
    writeFile(file, "{}");
    EXPECT_FALSE(WatchStateStore(file).loadWarning());

    for (const QByteArray &broken : {QByteArray("{not json"), QByteArray(R"({"a.sql":{"fingerprint":"f","unacknowledged":1}})")}) {
        writeFile(file, broken);
        WatchStateStore store(file);
        EXPECT_EQ(store.loadWarning(), WatchStateStore::unreadableWarning);
        EXPECT_EQ(readFile(file), broken) << "opening must not touch the file";
    }
}

TEST(WatchStateStore, UnreadableFileIsSetAsideBeforeTheFirstSave)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    writeFile(file, "{broken");
    WatchStateStore store(file);
    store.set(counted(1), u"a.sql"_qs);
    const QStringList aside = QDir(dir.path()).entryList({u"state.json.unreadable-*"_qs});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dir.path() + u'/' + aside.first()), QByteArray("{broken"));
    EXPECT_TRUE(WatchStateStore(file).state(u"a.sql"_qs));
}

TEST(WatchStateStore, RoundTripsWithReferenceDatesAndOptionalMembers)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    writeFile(file, R"({"b.sql":{"breached":null,"checkedAt":0,"fingerprint":"x","keys":["k2","k1"],"unacknowledged":3}})");
    WatchStateStore store(file);
    const auto b = store.state(u"b.sql"_qs);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->breached);
    EXPECT_EQ(b->checkedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(b->keys, (QSet<QString>{u"k1"_qs, u"k2"_qs}));

    WatchState a = counted(0);
    a.breached = true;
    a.checkedAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 0, 250), QTimeZone::utc());
    store.set(a, u"a.sql"_qs);
    store.compact(); // the change is in the journal until the state file is written whole
    EXPECT_EQ(readFile(file),
              QByteArray(R"({"a.sql":{"breached":true,"checkedAt":794412420.25,"fingerprint":"f","keys":[],"unacknowledged":0},)"
                         R"("b.sql":{"checkedAt":0,"fingerprint":"x","keys":["k1","k2"],"unacknowledged":3}})"));
    EXPECT_EQ(WatchStateStore(file).state(u"a.sql"_qs), a);
}

// Row keys are held as 32-byte digests in memory, but every stored key, a
// digest's hex or any other text, is saved back exactly as it was read.
TEST(WatchStateStore, KeysHeldAsDigestsAreSavedBackByteForByte)
{
    const QString digest = u"00ff"_qs + QString(58, u'a') + u"09"_qs;
    const QString upper = digest.toUpper();
    const QString shortKey = digest.left(63);
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    const QByteArray stored = "{\"a.sql\":{\"fingerprint\":\"f\",\"keys\":[\"" + upper.toLatin1() + "\",\""
        + shortKey.toLatin1() + "\",\"" + digest.toLatin1() + "\",\"k1\"],\"unacknowledged\":0}}";
    writeFile(file, stored);
    WatchStateStore store(file);
    const auto a = store.state(u"a.sql"_qs);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->keys.size(), 4);
    EXPECT_TRUE(a->keys.contains(*RowDigest::fromHex(digest)));
    EXPECT_EQ(RowDigest::fromHex(digest)->hex(), digest);
    EXPECT_FALSE(RowDigest::fromHex(upper));
    EXPECT_FALSE(RowDigest::fromHex(shortKey));
    EXPECT_TRUE(a->keys.contains(upper));
    EXPECT_FALSE(a->keys.contains(digest.left(62) + u"0a"_qs));
    store.set(*a, u"a.sql"_qs);
    store.compact();
    EXPECT_EQ(readFile(file), stored);
}

TEST(WatchStateStore, AcknowledgeAndUnacknowledgeFloorAtZeroAndCountVersions)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    WatchStateStore store(file);
    EXPECT_EQ(store.acknowledge(u"none.sql"_qs), 0);
    EXPECT_EQ(store.unacknowledge(u"none.sql"_qs, 4), 0);
    EXPECT_FALSE(QFile::exists(file));

    EXPECT_EQ(store.set(counted(5), u"a.sql"_qs), 1);
    EXPECT_EQ(store.acknowledge(u"a.sql"_qs, 7), 2);
    EXPECT_EQ(store.state(u"a.sql"_qs)->unacknowledged, 0);
    EXPECT_EQ(store.acknowledge(u"a.sql"_qs), 2) << "nothing to lower";
    EXPECT_EQ(store.unacknowledge(u"a.sql"_qs, 0), 2);
    EXPECT_EQ(store.unacknowledge(u"a.sql"_qs, -3), 2);
    const auto seen = store.unacknowledgeAndRead(u"a.sql"_qs, 5);
    EXPECT_EQ(seen.unacknowledged, 5);
    EXPECT_EQ(seen.version, 3);
    EXPECT_EQ(store.acknowledgeAndRead(u"a.sql"_qs, std::nullopt).unacknowledged, 0);

    const auto updated = store.update(u"a.sql"_qs, [](const std::optional<WatchState> &previous) {
        WatchState next = *previous;
        next.unacknowledged = 9;
        return next;
    });
    EXPECT_EQ(updated.previous->unacknowledged, 0);
    EXPECT_EQ(updated.version, 5);
}

TEST(WatchStateStore, FailedSaveKeepsTheChangeInMemoryAndPruneWritesOnlyRemovals)
{
    QTemporaryDir dir;
    // The state file's folder is a plain file, so every save fails.
    writeFile(dir.path() + u"/blocked", "x");
    WatchStateStore store(dir.path() + u"/blocked/state.json");
    EXPECT_ANY_THROW(store.set(counted(2), u"a.sql"_qs));
    const auto v = store.versioned(u"a.sql"_qs);
    EXPECT_EQ(v.version, 1);
    EXPECT_EQ(v.state->unacknowledged, 2);

    const QString file = dir.path() + u"/state.json";
    WatchStateStore good(file);
    good.set(counted(1), u"a.sql"_qs);
    good.set(counted(1), u"b.sql"_qs);
    const QByteArray journal = readFile(good.journalFile());
    good.prune({u"a.sql"_qs, u"b.sql"_qs});
    EXPECT_EQ(readFile(good.journalFile()), journal) << "nothing removed, nothing written";
    good.prune({u"a.sql"_qs});
    EXPECT_FALSE(WatchStateStore(file).state(u"b.sql"_qs));
    EXPECT_TRUE(WatchStateStore(file).state(u"a.sql"_qs));
}

namespace {

WatchState withKeys(int first, int count)
{
    WatchState s;
    s.fingerprint = QStringLiteral("f");
    for (int i = first; i < first + count; ++i)
        s.keys.insert(QStringLiteral("key-%1").arg(i));
    s.checkedAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7), QTimeZone::utc());
    return s;
}

WatchStateStore::Raising raising(const QUuid &id)
{
    return {id, [] { return true; }};
}

} // namespace

// A save costs the monitor that changed: state.json is not rewritten, one
// line about that monitor is appended to the journal.
TEST(WatchStateStore, ASaveAppendsTheChangedMonitorOnly)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    WatchStateStore store(file);
    for (int m = 0; m < 500; ++m)
        store.set(withKeys(m, 20), QStringLiteral("m%1.sql").arg(m));
    store.compact();
    const QByteArray whole = readFile(file);
    ASSERT_GT(whole.size(), 100000);
    EXPECT_EQ(readFile(store.journalFile()), QByteArray());

    store.set(withKeys(1000, 1), u"m7.sql"_qs);
    EXPECT_EQ(readFile(file), whole);
    const QByteArray journal = readFile(store.journalFile());
    EXPECT_LT(journal.size(), 200);
    EXPECT_EQ(journal.count('\n'), 1);
    WatchStateStore again(file);
    EXPECT_EQ(again.state(u"m7.sql"_qs), withKeys(1000, 1));
    EXPECT_EQ(again.state(u"m8.sql"_qs), withKeys(8, 20));
}

TEST(WatchStateStore, TheJournalIsFoldedIntoTheStateFileOnceItOutgrowsIt)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    WatchStateStore store(file);
    qint64 written = 0;
    int i = 0;
    while (written <= WatchStateStore::smallestCompaction) {
        store.set(withKeys(i, 10), QStringLiteral("m%1.sql").arg(i % 50));
        written += 10 * 12;
        ++i;
    }
    // Folded at least once: the state file holds what the journal held.
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_LT(readFile(store.journalFile()).size(), WatchStateStore::smallestCompaction);
    WatchStateStore again(file);
    for (int m = 0; m < 50; ++m) {
        const int last = i - 1 - ((i - 1 - m) % 50);
        EXPECT_EQ(again.state(QStringLiteral("m%1.sql").arg(m)), withKeys(last, 10)) << m;
    }
}

// A crash cuts the last line short: it is skipped, and the next line starts
// on a line of its own. A crash between writing the state file and starting
// the journal over replays the old journal to the same state.
TEST(WatchStateStore, ACrashAtAnyPointOfASaveLeavesAReadableState)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    WatchStateStore store(file);
    store.set(withKeys(0, 3), u"a.sql"_qs);
    store.set(withKeys(3, 3), u"b.sql"_qs);
    const QByteArray journal = readFile(store.journalFile());
    {
        QFile out(store.journalFile());
        ASSERT_TRUE(out.open(QIODevice::Append));
        out.write(R"({"watch":"a.sql","state":{"fingerprint":"f","ke)");
    }
    {
        WatchStateStore cut(file);
        EXPECT_EQ(cut.state(u"a.sql"_qs), withKeys(0, 3));
        cut.set(withKeys(9, 1), u"c.sql"_qs);
    }
    WatchStateStore after(file);
    EXPECT_EQ(after.state(u"a.sql"_qs), withKeys(0, 3));
    EXPECT_EQ(after.state(u"c.sql"_qs), withKeys(9, 1));

    // The state file is written whole, then the old journal is put back as
    // if the crash came before it started over.
    after.set(withKeys(20, 2), u"a.sql"_qs);
    const QByteArray before = readFile(after.journalFile());
    after.compact();
    writeFile(after.journalFile(), before);
    WatchStateStore replayed(file);
    EXPECT_EQ(replayed.state(u"a.sql"_qs), withKeys(20, 2));
    EXPECT_EQ(replayed.state(u"b.sql"_qs), withKeys(3, 3));
    EXPECT_EQ(replayed.state(u"c.sql"_qs), withKeys(9, 1));
}

// A check that raises an alert waits for it: after a crash, a check whose
// alert never reached the alert store is undone (its rows raise again) and
// one whose alert was stored stays done (nothing is raised twice).
TEST(WatchStateStore, ACheckWhoseAlertWasNotStoredIsUndoneAtTheNextStart)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    const QUuid storedAlert = QUuid::createUuid();
    const QUuid lostAlert = QUuid::createUuid();
    const QUuid quiet = QUuid::createUuid();
    {
        WatchStateStore store(file);
        store.set(withKeys(0, 2), u"a.sql"_qs);
        store.set(withKeys(0, 2), u"b.sql"_qs);
        const auto change = [](WatchState next) {
            return [next](const std::optional<WatchState> &) { return next; };
        };
        store.update(u"a.sql"_qs, change(withKeys(0, 3)), raising(storedAlert));
        store.update(u"b.sql"_qs, change(withKeys(0, 3)), raising(lostAlert));
        // A check that raised nothing does not wait.
        store.update(u"a.sql"_qs, change(withKeys(0, 4)), {quiet, [] { return false; }});
        // A new monitor's first alert-raising check undoes to nothing.
        store.update(u"c.sql"_qs, change(withKeys(5, 1)), raising(QUuid::createUuid()));
        EXPECT_EQ(store.waiting().size(), 3);
        // The process is killed here: the first alert was stored, the
        // others were not.
    }
    WatchStateStore store(file);
    EXPECT_EQ(store.state(u"b.sql"_qs), withKeys(0, 3));
    const QStringList undone = store.recover([&](const QUuid &id) { return id == storedAlert; });
    EXPECT_EQ(undone, (QStringList{u"b.sql"_qs, u"c.sql"_qs}));
    EXPECT_EQ(store.state(u"a.sql"_qs), withKeys(0, 4));
    EXPECT_EQ(store.state(u"b.sql"_qs), withKeys(0, 2));
    EXPECT_FALSE(store.state(u"c.sql"_qs));
    EXPECT_TRUE(store.waiting().isEmpty());
    // Recovered once: another start finds nothing waiting and nothing to undo.
    WatchStateStore later(file);
    EXPECT_TRUE(later.waiting().isEmpty());
    EXPECT_EQ(later.state(u"b.sql"_qs), withKeys(0, 2));
    EXPECT_TRUE(later.recover([](const QUuid &) { return false; }).isEmpty());
}

TEST(WatchStateStore, SettledAlertsStopWaitingAndWaitsOutliveAFold)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    {
        WatchStateStore store(file);
        store.set(withKeys(0, 1), u"a.sql"_qs);
        const auto keys = [](int count) {
            return [count](const std::optional<WatchState> &) { return withKeys(0, count); };
        };
        store.update(u"a.sql"_qs, keys(2), raising(first));
        store.settle({first});
        store.update(u"a.sql"_qs, keys(3), raising(second));
        // A later quiet check, then the journal is folded: the wait is kept
        // without bringing back the state of its check.
        store.update(u"a.sql"_qs, keys(4));
        store.compact();
        EXPECT_EQ(store.waiting(), QList<QUuid>{second});
    }
    WatchStateStore store(file);
    EXPECT_EQ(store.state(u"a.sql"_qs), withKeys(0, 4));
    EXPECT_EQ(store.waiting(), QList<QUuid>{second});
    EXPECT_EQ(store.recover([](const QUuid &) { return false; }), QStringList{u"a.sql"_qs});
    EXPECT_EQ(store.state(u"a.sql"_qs), withKeys(0, 2));
}

namespace {

// Keys as checks make them: SHA-256 digests in hexadecimal.
WatchState withDigests(int first, int count)
{
    WatchState s;
    s.fingerprint = QStringLiteral("f");
    for (int i = first; i < first + count; ++i)
        s.keys.insert(QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex()));
    s.checkedAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7), QTimeZone::utc());
    return s;
}

std::function<WatchState(const std::optional<WatchState> &)> becomes(WatchState next)
{
    return [next](const std::optional<WatchState> &) { return next; };
}

} // namespace

// A check whose rows did not change writes what did (the time of the check),
// not the monitor's thousands of keys; a few rows entering or leaving write
// those rows. Every kind of change reads back to the same state.
TEST(WatchStateStore, ACheckWritesOnlyWhatChanged)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    WatchStateStore store(file);
    WatchState steady = withDigests(0, 9001);
    store.set(steady, u"big.sql"_qs);
    store.compact();

    struct Step {
        const char *what;
        std::function<void(WatchState &)> change;
        qsizetype atMost;
    };
    const QList<Step> steps = {
        {"same rows, checked later", [](WatchState &s) { *s.checkedAt = s.checkedAt->addSecs(300); }, 80},
        {"same rows, a new fingerprint and count",
         [](WatchState &s) {
             s.fingerprint = u"g"_qs;
             s.unacknowledged = 3;
         },
         100},
        {"breached", [](WatchState &s) { s.breached = true; }, 80},
        {"breached and the time cleared", [](WatchState &s) { s.breached.reset(); s.checkedAt.reset(); }, 80},
        {"two rows in, two out",
         [](WatchState &s) {
             s.keys = withDigests(2, 9001).keys;
             s.checkedAt = QDateTime(QDate(2026, 3, 6), QTime(1, 0), QTimeZone::utc());
         },
         4 * 70 + 100},
    };
    for (const Step &step : steps) {
        const qsizetype before = readFile(store.journalFile()).size();
        step.change(steady);
        store.update(u"big.sql"_qs, becomes(steady));
        const qsizetype written = readFile(store.journalFile()).size() - before;
        EXPECT_LE(written, step.atMost) << step.what;
        EXPECT_EQ(WatchStateStore(file).state(u"big.sql"_qs), steady) << step.what;
    }
    // Acknowledging writes the count alone.
    const qsizetype before = readFile(store.journalFile()).size();
    store.acknowledge(u"big.sql"_qs, 2);
    steady.unacknowledged = 1;
    EXPECT_LE(readFile(store.journalFile()).size() - before, 60);
    EXPECT_EQ(WatchStateStore(file).state(u"big.sql"_qs), steady);

    // Rows all new: the whole state is no longer than the change, and is
    // written instead.
    store.update(u"big.sql"_qs, becomes(withDigests(50000, 3)));
    const QByteArray journal = readFile(store.journalFile());
    EXPECT_TRUE(journal.split('\n').at(journal.count('\n') - 1).contains("\"state\"")) << journal.right(300).constData();
    EXPECT_EQ(WatchStateStore(file).state(u"big.sql"_qs), withDigests(50000, 3));
}

// Changes replayed over the state file written just before a crash (the
// journal not yet started over) end in the same state; a journal of whole
// states, as earlier versions wrote, still loads; a change whose monitor has
// no saved state is skipped.
TEST(WatchStateStore, ChangesReplayOverANewerStateFileAndOldJournalsStillLoad)
{
    QTemporaryDir dir;
    const QString file = dir.path() + u"/state.json";
    WatchStateStore store(file);
    store.set(withKeys(0, 5), u"a.sql"_qs);
    store.compact();
    store.update(u"a.sql"_qs, becomes(withKeys(1, 5)));
    store.update(u"a.sql"_qs, becomes(withKeys(0, 5)));
    store.update(u"a.sql"_qs, becomes(withKeys(2, 5)));
    const QByteArray journal = readFile(store.journalFile());
    EXPECT_EQ(journal.count("\"change\""), 3);
    store.compact();
    writeFile(store.journalFile(), journal);
    EXPECT_EQ(WatchStateStore(file).state(u"a.sql"_qs), withKeys(2, 5));

    writeFile(file, "{}");
    writeFile(store.journalFile(),
              R"({"watch":"gone.sql","change":{"fingerprint":"x"}})" "\n"
              R"({"watch":"a.sql","state":{"fingerprint":"f","keys":["k1","k2"],"unacknowledged":2,"checkedAt":10.5}})" "\n"
              R"({"watch":"a.sql","state":{"fingerprint":"g","keys":["k2","k3"],"unacknowledged":1}})" "\n"
              R"({"watch":"a.sql","change":{"added":["k4"],"unacknowledged":"many"}})" "\n");
    WatchStateStore old(file);
    EXPECT_FALSE(old.state(u"gone.sql"_qs));
    WatchState expected;
    expected.fingerprint = u"g"_qs;
    expected.keys.insert(u"k2"_qs);
    expected.keys.insert(u"k3"_qs);
    expected.unacknowledged = 1;
    EXPECT_EQ(old.state(u"a.sql"_qs), expected) << "a change that is not well formed is skipped whole";
}
