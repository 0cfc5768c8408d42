#include "Support/Errors.h"
#include "Support/StoredFile.h"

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
