#include "Watch/WatchStateStore.h"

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
    QFile::remove(file);
    good.prune({u"a.sql"_qs, u"b.sql"_qs});
    EXPECT_FALSE(QFile::exists(file)) << "nothing removed, nothing written";
    good.prune({u"a.sql"_qs});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(WatchStateStore(file).state(u"b.sql"_qs));
}
