/*
 * Checks on a real file system that stores and preferences are written whole and private, read
 * only from sane regular files, and set aside when they cannot be used. The tests arrange a file's
 * state in a temporary folder, call the storage code, and then look at the disk through plain Qt
 * or POSIX calls, so the code under test is not its own witness. One table of bad forms (folder,
 * FIFO, link, huge file) drives both a store test and a preferences test, which differ in the size
 * limit they expect to be named. One test changes a limit and a signal handler of the whole
 * process and must put both back before later tests write.
 */
#include "Support/Errors.h"
#include "Support/StoredFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Uses stat, so a link reports the mode of what it names. The mask drops the file type bits and
// keeps the permission, set-id and sticky bits: a private regular file gives 0600, not 0100600. If
// stat fails, the zeroed struct gives 0, which matches none of the expected modes.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
} // namespace

// Neither `a` nor `b` exists beforehand, so the write has to make both folders. The modes are
// compared exactly, so one extra group or other bit fails the test.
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
    // `file` is made here as a regular file, so `file/store.json` needs a folder where a file
    // already stands. The message must name that path, which tells the user what is in the way.
    StoredFile::writeAtomically(dir.path() + u"/file", "x");
    try {
        StoredFile::writeAtomically(blocked, "new");
        // Reached only when nothing was thrown. FAIL returns from the test at once, and an
        // exception of another type would pass the catch below and fail the test by itself.
        FAIL() << "expected a failure";
    } catch (const QuenlarkError &e) {
        EXPECT_TRUE(e.message().contains(dir.path() + u"/file")) << e.message().toStdString();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

// The first call comes while nothing stands at the path, and an empty string then means that
// nothing was moved. After a real move the result is the full new path, which keeps the old name
// as its prefix.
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
    // Passing the file-size limit also raises SIGXFSZ, whose default action ends the process. With
    // the signal ignored, the write returns an error instead, which the code under test can turn
    // into its exception.
    auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    tight.rlim_cur = 4;
    ::setrlimit(RLIMIT_FSIZE, &tight);
    // The new content is 20 bytes long against a limit of 4, so a write can begin but not finish.
    // This is an EXPECT and not an ASSERT so that a failure still reaches the two restoring calls
    // below. Without them, later tests would run under the 4-byte limit.
    EXPECT_THROW(StoredFile::writeAtomically(path, "a longer new content"), QuenlarkError);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

// One file should go and four should stay, each of the four missing the rule in one way: too
// fresh, a longer `unreadable` suffix, another store's name, or seven characters after the dot
// instead of six. The ages pin the cut-off only to somewhere between 0 and 3600 seconds.
TEST(StoredFile, LoadingSweepsOnlyOldCopiesOfInterruptedSaves)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/state.json";
    StoredFile::writeAtomically(path, "{}");
    // Returns a value, so it uses EXPECT: gtest's ASSERT macros work only in functions returning
    // void.
    const auto make = [&](const QString &name, qint64 ageSeconds) {
        const QString file = dir.path() + u'/' + name;
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("{}");
        out.close();
        const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-ageSeconds);
        // The time is set through a second handle once the first is closed. The bytes written
        // above are buffered and reach the file at the latest on closing, which would set the
        // modification time back to now.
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

// A wrong open shows here as a hanging test, not as a failed check. `exists` and `bytes` are told
// apart: a FIFO is there but gives no bytes, while a missing file is not there at all. A caller
// can therefore tell a first start from a store it must not overwrite blindly.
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

#include "Support/PreferencesFile.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <fcntl.h>
#include <functional>
#include <vector>
#include <unistd.h>

namespace {

// Gives empty bytes both for an empty file and for one that cannot be opened. The comparisons made
// with it expect non-empty bytes, so a missing file cannot pass for a good one. It follows links.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes in place on purpose, without the atomic path under test, so the file gets the default
// mode and a link would be followed. A failed ASSERT leaves only this helper; the calling test
// goes on.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file of `size` bytes that takes no room on the disk.
void makeSparse(const QString &path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Growing an empty file with ftruncate leaves a hole, which on file systems that support holes
    // takes no data blocks although the size reads as `size`.
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

// The ways a file in a store's place goes wrong: a folder, a FIFO, a link to
// another file, a 2 GB file. Each makes the thing at `path`; `target` is the
// other file a link names.
struct BadForm {
    // Used only in failure messages, to say which form was being tried.
    const char *name;
    // Both paths are passed to each maker so that the forms share one signature; only the link
    // uses `target`.
    std::function<void(const QString &path, const QString &target)> make;
    // The exact words a store load must report. The size text names the store's limit, so the
    // preferences test swaps in its own.
    const char *problem;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The size is worked out in `long long` because 2 * 1024 * 1024 * 1024 is 2147483648, one more
// than a 32-bit int holds.
const std::vector<BadForm> &badForms()
{
    static const std::vector<BadForm> forms{
        {"folder", [](const QString &path, const QString &) { ASSERT_TRUE(QDir().mkpath(path)); },
         "it is not a regular file"},
        {"FIFO",
         [](const QString &path, const QString &) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         "it is not a regular file"},
        {"link to another file",
         [](const QString &path, const QString &target) {
             // symlink takes the link's content first and the new link's place second. The target
             // is a readable regular file, so a loader that followed the link would succeed and be
             // caught by the test.
             ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
         },
         "it is a symbolic link"},
        {"2 GB file", [](const QString &path, const QString &) { makeSparse(path, 2LL * 1024 * 1024 * 1024); },
         "it is larger than 64 MB"},
    };
    return forms;
}

} // namespace

TEST(StoredFile, WhatIsNotASaneRegularFileIsNeverReadAndSaysWhy)
{
    for (const BadForm &form : badForms()) {
        // A new folder for each form, because they all occupy the same path and a folder or link
        // left behind would block the next one.
        QTemporaryDir dir;
        const QString path = dir.path() + u"/alerts.json";
        const QString target = dir.path() + u"/passwd";
        writePlain(target, "root:x:0:0:root:/root:/bin/bash\n");
        form.make(path, target);
        const StoredFile::Loaded loaded = StoredFile::load(path);
        EXPECT_TRUE(loaded.exists) << form.name;
        EXPECT_FALSE(loaded.bytes) << form.name;
        EXPECT_EQ(loaded.problem, QString::fromLatin1(form.problem)) << form.name;
    }
    // Within the limit a file reads whole; one byte past it, not at all.
    QTemporaryDir dir;
    const QString path = dir.path() + u"/state.json";
    writePlain(path, QByteArray(1000, 'x'));
    // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999. A limit of 999
    // is also worded in bytes, where the default one reads as 64 MB.
    EXPECT_EQ(StoredFile::load(path, 1000).bytes->size(), 1000);
    EXPECT_EQ(StoredFile::load(path, 999).problem, QStringLiteral("it is larger than 999 bytes"));
}

TEST(StoredFile, ASaveReplacesALinkAndNeverWritesThroughIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/mute.json";
    const QString target = dir.path() + u"/passwd";
    writePlain(target, "root:x:0:0\n");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    StoredFile::writeAtomically(path, "{}");
    EXPECT_EQ(contents(target), QByteArray("root:x:0:0\n"));
    struct stat st {};
    // lstat looks at the entry itself. With stat, a link left in place would report its target's
    // regular file and the check below would pass wrongly.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(contents(path), QByteArray("{}"));
    // Moving aside moves the link itself, even one that names nothing.
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(dir.path() + u"/agents.json").constData()), 0);
    // The link names nothing, so an existence check that follows links would report no file, and
    // the link would stay in the store's place. The move has to look at the entry itself.
    const QString aside = StoredFile::moveAside(dir.path() + u"/agents.json");
    ASSERT_FALSE(aside.isEmpty());
    ASSERT_EQ(::lstat(QFile::encodeName(aside).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(PreferencesFile, WhatCannotBeReadIsSetAsideWithASentenceAndNeverWrittenThrough)
{
    // Goes through the start of the program for each bad form: a plain read gives no values and
    // the reason, `prepare` moves the thing away and keeps the same path for use, and a normal
    // QSettings save then has to land in a fresh file. The target's bytes are compared after that
    // save, when a followed link would have changed them.
    for (const BadForm &form : badForms()) {
        QTemporaryDir dir;
        const QString path = dir.path() + u"/app.conf";
        const QString target = dir.path() + u"/passwd";
        writePlain(target, "root:x:0:0:root:/root:/bin/bash\n");
        form.make(path, target);
        // The preferences' own limit is far below a store's.
        const QString problem = QString::fromLatin1(form.problem).replace(QStringLiteral("64 MB"), QStringLiteral("4 MB"));
        // Read as the command line reads it: at once, and as nothing.
        const PreferencesFile::Read read = PreferencesFile::read(path);
        EXPECT_TRUE(read.values.isEmpty()) << form.name;
        EXPECT_EQ(read.problem, problem) << form.name;

        const PreferencesFile::Prepared prepared = PreferencesFile::prepare(path, dir.path() + u"/state");
        EXPECT_EQ(prepared.path, path) << form.name;
        ASSERT_TRUE(prepared.sentence) << form.name;
        // QDir::System is needed because Qt leaves FIFOs out of a listing without it. AllEntries
        // covers the folder form.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("app.conf.unreadable-*")},
                                                             QDir::AllEntries | QDir::System | QDir::Hidden);
        ASSERT_EQ(aside.size(), 1) << form.name;
        // The name of the moved file is taken from the listing, since its suffix is not known
        // beforehand. The whole sentence is compared, so a change of wording must be made here
        // too.
        EXPECT_EQ(*prepared.sentence, QStringLiteral("The preferences file %1 could not be read (%2); it was set "
                                                     "aside as %3.")
                                          .arg(path, problem, dir.path() + u'/' + aside[0]))
            << form.name;
        {
            // The block ends the QSettings object, whose destructor writes pending changes.
            // Without it the read below could come before the save.
            QSettings settings(prepared.path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("monitorNotchModes"), 3);
        }
        EXPECT_EQ(contents(target), QByteArray("root:x:0:0:root:/root:/bin/bash\n")) << form.name;
        EXPECT_EQ(PreferencesFile::read(path).values.value(QStringLiteral("monitorNotchModes")).toInt(), 3)
            << form.name;
    }
}

TEST(PreferencesFile, TextThatIsNotUTF8IsKeptByteForByte)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/app.conf";
    // 0xE9 opens a three-byte UTF-8 sequence and must be followed by continuation bytes, and 0xFF
    // never occurs in UTF-8, so the text cannot be decoded without loss. The valid key after it
    // shows that one bad value does not cost the others.
    const QByteArray original("[General]\nname=caf\xe9\xff\nreceiveBetaUpdates=true\n");
    writePlain(path, original);
    EXPECT_TRUE(PreferencesFile::read(path).values.value(QStringLiteral("receiveBetaUpdates")).toBool());
    const PreferencesFile::Prepared prepared = PreferencesFile::prepare(path, dir.path() + u"/state");
    ASSERT_TRUE(prepared.sentence);
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("app.conf.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(contents(dir.path() + u'/' + aside[0]), original);
    EXPECT_TRUE(prepared.sentence->contains(u"not UTF-8")) << prepared.sentence->toStdString();
    {
        // Unlike the forms that give no values at all, this file's readable settings carry over to
        // the one now in use, so the user keeps them.
        QSettings settings(prepared.path, QSettings::IniFormat);
        EXPECT_TRUE(settings.value(QStringLiteral("receiveBetaUpdates")).toBool());
        settings.setValue(QStringLiteral("other"), 1);
    }
    // Compared again after a save, to show that the copy set aside is a separate file which later
    // writes do not touch.
    EXPECT_EQ(contents(dir.path() + u'/' + aside[0]), original);
    // A good file is left as it is, and read again it needs nothing.
    EXPECT_FALSE(PreferencesFile::prepare(path, dir.path() + u"/state").sentence);
}

// One long story on one settings object, and the order matters: a normal save, changes by another
// program, a link put in the file's place, a folder in its place, and last the saving of a pending
// change on destruction. The checks at the end read the file once and look for values from each of
// these stages.
TEST(PreferencesFile, SavesReplaceALinkPutInPlaceAfterTheStartAndNeverWriteThroughIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u"/app.conf";
    const QString target = dir.path() + u"/passwd";
    const QByteArray passwd("root:x:0:0:root:/root:/bin/bash\n");
    writePlain(target, passwd);
    writePlain(path, "[General]\nreceiveBetaUpdates=true\n");
    // Declared before `settings` and so destroyed after it. The callback holds a reference to this
    // list and may still run while the settings save themselves on the way out, also after an
    // early return from an ASSERT.
    QStringList failures;
    std::shared_ptr<QSettings> settings =
        PreferencesFile::open(path, [&](const QString &sentence) { failures << sentence; });
    EXPECT_TRUE(settings->value(QStringLiteral("receiveBetaUpdates")).toBool());
    // An item with a comma in it, because INI lists are separated by commas: the list must come
    // back as two items, not three.
    settings->setValue(QStringLiteral("window/size"), QStringList{QStringLiteral("a"), QStringLiteral("b, c")});
    settings->sync();
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(PreferencesFile::pathOf(*settings), path);

    // Another program stores a value: read again by sync, and kept by a save
    // made before it is read.
    QVariantMap other = PreferencesFile::read(path).values;
    other.insert(QStringLiteral("notchStyle"), QStringLiteral("bar"));
    PreferencesFile::write(path, other);
    PreferencesFile::sync(*settings);
    EXPECT_EQ(settings->value(QStringLiteral("notchStyle")).toString(), QStringLiteral("bar"));
    // The settings object last read this key as true. The save that follows changes only
    // `lastSeen`, so it must merge that one key into the file and not write its older true over
    // the new false.
    other.insert(QStringLiteral("receiveBetaUpdates"), false);
    PreferencesFile::write(path, other);
    settings->setValue(QStringLiteral("lastSeen"), 1);
    settings->sync();
    EXPECT_FALSE(PreferencesFile::read(path).values.value(QStringLiteral("receiveBetaUpdates")).toBool());
    // A second save without a reload between. It shows that the other program's false holds beyond
    // the first merge.
    settings->setValue(QStringLiteral("lastSeen"), 2);
    settings->sync();
    EXPECT_FALSE(PreferencesFile::read(path).values.value(QStringLiteral("receiveBetaUpdates")).toBool());
    // Now the object changes the key itself, so its own true must win. The change is still unsaved
    // when the file is replaced by a link below.
    settings->setValue(QStringLiteral("receiveBetaUpdates"), true);

    // Put in the file's place once the file was checked and read.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
    settings->setValue(QStringLiteral("monitorNotchModes"), 3);
    settings->sync();
    EXPECT_EQ(contents(target), passwd);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    // What cannot be written is said, left as it is, and saved at the next save.
    const QByteArray before = contents(path);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    settings->setValue(QStringLiteral("onboarding.completed"), true);
    settings->sync();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("Quenlark could not write %1: ").arg(path))) << failures[0].toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    ASSERT_TRUE(QDir().rmdir(path));
    writePlain(path, before);
    // A pending change is saved as the preferences go.
    settings->setValue(QStringLiteral("lastLaunch"), 7);
    // Drops the test's pointer without a sync. The value set just above reaches the disk only if
    // destroying the settings saves what is pending.
    settings.reset();

    const QVariantMap saved = PreferencesFile::read(path).values;
    EXPECT_EQ(saved.value(QStringLiteral("notchStyle")).toString(), QStringLiteral("bar"));
    EXPECT_EQ(saved.value(QStringLiteral("lastSeen")).toInt(), 2);
    EXPECT_TRUE(saved.value(QStringLiteral("receiveBetaUpdates")).toBool());
    EXPECT_EQ(saved.value(QStringLiteral("window/size")).toStringList(),
              (QStringList{QStringLiteral("a"), QStringLiteral("b, c")}));
    EXPECT_EQ(saved.value(QStringLiteral("monitorNotchModes")).toInt(), 3);
    EXPECT_TRUE(saved.value(QStringLiteral("onboarding.completed")).toBool());
    EXPECT_EQ(saved.value(QStringLiteral("lastLaunch")).toInt(), 7);
    EXPECT_EQ(contents(target), passwd);
    // Still the single failure from the folder: the retry and the last save reported nothing.
    EXPECT_EQ(failures.size(), 1);
}
