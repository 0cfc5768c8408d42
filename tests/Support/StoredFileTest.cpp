#include "Support/Errors.h"
#include "Support/StoredFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST(StoredFile, WritesPrivatelyThroughPrivateFolders)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/a/b/store.json";
    StoredFile::writeAtomically(path, "{}");
    EXPECT_EQ(modeOf(dir.path() + u"/a"), 0700u);
    EXPECT_EQ(modeOf(dir.path() + u"/a/b"), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{}"));
}

TEST(StoredFile, FailedWriteKeepsOldFileAndNamesIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/store.json";
    StoredFile::writeAtomically(path, "old");
    // A folder where the file's folder should be makes the write fail.
    const QString blocked = dir.path() + u"/file/store.json";
    StoredFile::writeAtomically(dir.path() + u"/file", "x");
    try {
        StoredFile::writeAtomically(blocked, "new");
        FAIL() << "expected a failure";
    } catch (const QuenlarkError &e) {
        EXPECT_TRUE(e.message().contains(dir.path() + u"/file")) << e.message().toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

TEST(StoredFile, MovesUnreadableStoreAside)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/alerts.json";
    EXPECT_TRUE(StoredFile::moveAside(path).isEmpty());
    StoredFile::writeAtomically(path, "garbage");
    const QString aside = StoredFile::moveAside(path);
    EXPECT_TRUE(aside.startsWith(path + u".unreadable-"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(aside));
}

#include <csignal>
#include <sys/resource.h>

TEST(StoredFile, DiskRefusingPartOfTheWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/store.json";
    StoredFile::writeAtomically(path, "old");
    // A file-size limit makes the kernel refuse bytes past the fourth, for root too.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    tight.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    EXPECT_THROW(StoredFile::writeAtomically(path, "a longer new content"), QuenlarkError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

TEST(StoredFile, LoadingSweepsOnlyOldCopiesOfInterruptedSaves)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/state.json";
    StoredFile::writeAtomically(path, "{}");
    const auto make = [&](const QString &name, qint64 ageSeconds) {
        const QString file = dir.path() + u'/' + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("{}");
        out.close();
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
        QFile touched(file);
        EXPECT_TRUE(touched.open(QIODevice::ReadWrite));
        EXPECT_TRUE(touched.setFileTime(when, QFileDevice::FileModificationTime));
        return file;
    };
    const QString old = make(QStringLiteral("state.json.aB3xZ9"), 3600);
    const QString fresh = make(QStringLiteral("state.json.Qw12er"), 0);
    const QString otherName = make(QStringLiteral("state.json.unreadable-20260101-000000"), 3600);
    const QString otherStore = make(QStringLiteral("alerts.json.aB3xZ9"), 3600);
    const QString longer = make(QStringLiteral("state.json.aB3xZ9x"), 3600);

    const StoredFile::Loaded loaded = StoredFile::load(path);
    EXPECT_TRUE(loaded.exists);
    EXPECT_EQ(loaded.bytes, QByteArray("{}"));
    EXPECT_FALSE(QFile::exists(old));
    for (const QString &kept : {fresh, otherName, otherStore, longer})
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
}

TEST(StoredFile, OnlyRegularFilesAreReadAndNoneBlocks)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + u"/mute.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A FIFO with no writer would block an ordinary open for ever.
    const StoredFile::Loaded loaded = StoredFile::load(fifo);
    EXPECT_TRUE(loaded.exists);
    EXPECT_FALSE(loaded.bytes);
    EXPECT_FALSE(StoredFile::read(fifo));
    EXPECT_FALSE(StoredFile::load(dir.path()).bytes);
    const StoredFile::Loaded missing = StoredFile::load(dir.path() + u"/none.json");
    EXPECT_FALSE(missing.exists);
    EXPECT_FALSE(missing.bytes);
}
