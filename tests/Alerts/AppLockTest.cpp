/*
 * Checks how a file lock is taken, refused and given up, and how the private folder around it is
 * prepared. An attempt to lock returns one of several outcomes: a held lock, Busy when it is taken
 * elsewhere, or Unavailable with a message. Competition is tried within one process and against a
 * separate process that runs the flock command. The folder test covers creation, narrowing of
 * permissions and refusal.
 */
#include "Alerts/AppLock.h"
#include "Alerts/PrivateFolder.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat reports on a link itself, not its target. If the call fails, st stays zeroed and the
// result 0 matches none of the modes expected here.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

// Empty for any other outcome, so comparing with an expected message also fails when the lock was
// held or busy.
QString unavailableMessage(const AppLock::Acquisition &a)
{
    auto u = std::get_if<AppLock::Unavailable>(&a);
    return u ? u->message : QString();
}

} // namespace

TEST(AppLock, HeldThenBusyInSameProcessThenHeldAfterRelease)
{
    QTemporaryDir dir;
    const QString lockFile = dir.path() + u"/state/app.lock";
    auto first = AppLock::acquire(lockFile, 3, 0.05);
    auto lock = AppLock::lockOf(first);
    ASSERT_TRUE(lock);
    EXPECT_EQ(modeOf(dir.path() + u"/state"), 0700u);
    EXPECT_EQ(modeOf(lockFile), 0600u);

    QElapsedTimer waited;
    waited.start();
    auto second = AppLock::acquire(lockFile, 0.3, 0.05);
    EXPECT_TRUE(std::holds_alternative<AppLock::Busy>(second));
    // The second attempt has to keep trying for its whole wait of 0.3 seconds, hence at least 300
    // ms.
    EXPECT_GE(waited.elapsed(), 300);

    // first is still in scope, so the success below comes from release() and not from the
    // destructor.
    lock->release();
    EXPECT_TRUE(AppLock::lockOf(AppLock::acquire(lockFile, 0, 0.05)));
}

TEST(AppLock, ZeroWaitTriesOnceAndAnotherProcessHoldsUntilItEnds)
{
    QTemporaryDir dir;
    const QString lockFile = dir.path() + u"/app.lock";
    ASSERT_TRUE(AppLock::lockOf(AppLock::acquire(lockFile, 0, 0.05))); // creates the file, then drops it

    QProcess holder;
    // --no-fork: the holder is one process, so killing it drops the lock.
    holder.start(QStringLiteral("flock"), {QStringLiteral("--no-fork"), QStringLiteral("-x"), lockFile,
                                           QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("echo locked; exec sleep 30")});
    // flock runs the echo after it has the lock, so the first output proves that the lock is
    // taken.
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    EXPECT_TRUE(std::holds_alternative<AppLock::Busy>(AppLock::acquire(lockFile, 0, 0.05)));
    holder.kill();
    // The lock is dropped when the holder's process ends, so the next attempt must wait for that.
    holder.waitForFinished();
    EXPECT_TRUE(AppLock::lockOf(AppLock::acquire(lockFile, 0, 0.05)));
}

TEST(AppLock, RefusesLinkedLockFileAndForeignFolder)
{
    QTemporaryDir dir;
    const QString target = dir.path() + u"/elsewhere";
    // The target exists, so the refusal is due to the link and not to a dangling path.
    QFile(target).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(target, dir.path() + u"/app.lock"));
    EXPECT_TRUE(unavailableMessage(AppLock::acquire(dir.path() + u"/app.lock", 0, 0.05))
                    .startsWith(u"Cannot open " + dir.path() + u"/app.lock: "));

    const QString foreign = dir.path() + u"/foreign";
    ASSERT_EQ(::mkdir(QFile::encodeName(foreign).constData(), 0755), 0);
    // The link check above has already run by now; a run without root skips just the part about
    // ownership.
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    EXPECT_EQ(unavailableMessage(AppLock::acquire(foreign + u"/app.lock", 0, 0.05)),
              u"Quenlark will not use " + foreign + u": it belongs to another user.");
    // The refusal comes before any change of permissions: the folder keeps 0755 and is not
    // narrowed to 0700.
    EXPECT_EQ(modeOf(foreign), 0755u);
}

TEST(PrivateFolder, PreparesCreatesAndRefuses)
{
    QTemporaryDir dir;
    const QString missing = dir.path() + u"/missing";
    // With the first flag false, a missing folder is reported as false and is neither created nor
    // treated as an error.
    EXPECT_FALSE(PrivateFolder::prepare(missing, false, false));
    EXPECT_FALSE(QFile::exists(missing));

    const QString open = dir.path() + u"/open";
    ASSERT_EQ(::mkdir(QFile::encodeName(open).constData(), 0755), 0);
    // An existing folder of our own is accepted and narrowed from 0755 to 0700.
    EXPECT_TRUE(PrivateFolder::prepare(open, false, false));
    EXPECT_EQ(modeOf(open), 0700u);

    const QString file = dir.path() + u"/file";
    QFile(file).open(QIODevice::WriteOnly);
    try {
        PrivateFolder::prepare(file, true, false);
        // Reached when nothing was thrown, so a plain file taken for a folder fails the test.
        FAIL();
    } catch (const PrivateFolder::Refused &e) {
        EXPECT_EQ(e.message(), u"Quenlark will not use " + file + u": it is not a folder.");
    }

    // A link to our own folder: followed for the lock, refused for the request folder.
    const QString link = dir.path() + u"/link";
    ASSERT_TRUE(QFile::link(open, link));
    EXPECT_TRUE(PrivateFolder::prepare(link, true, true));
    EXPECT_THROW(PrivateFolder::prepare(link, true, false), PrivateFolder::Refused);
}
