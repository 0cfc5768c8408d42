/*
 * Checks how the watches folder is listed, fingerprinted and loaded, how first-seen dates merge,
 * and how the application's paths are resolved. The folder tests share a fixture that makes a
 * fresh temporary home, so they write real files, set their times and then compare what
 * WatchFolder returns. The listing, the signature and the load are checked against the same files
 * because they agree on which names count but not on content: a file that cannot be decoded is
 * listed and signed yet gives no entry. The remaining tests need no disk and work on values alone.
 */
#include "Connectors/AppIdentity.h"
#include "Watch/AppPaths.h"
#include "Support/Errors.h"
#include "TestSupport/BadFiles.h"
#include "Watch/WatchFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include "WatchTestPrinting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Truncate lets a test rewrite a file with new bytes and leave nothing of the old ones. The file
// is closed when the helper returns, so a modification time set afterwards is not moved by a late
// flush. A failed ASSERT leaves only this helper; the test that called it carries on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Sets access and modification time alike. Call it after write, since writing moves the
// modification time to now. The fraction is in microseconds, so 250000 means a quarter of a
// second.
void setModified(const QString &path, qint64 seconds, long microseconds)
{
    const timeval times[2] = {{seconds, microseconds}, {seconds, microseconds}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// Drops the folder part but keeps the order, so callers can check sorting as well as membership.
QStringList names(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths)
        out.append(QFileInfo(path).fileName());
    return out;
}

// A temporary QUENLARK_HOME with its watches folder, as the application
// would resolve it.
class WatchFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The home argument is a path that should not exist, so only the QUENLARK_HOME entry can
        // lead to the temporary folder.
        paths = AppPaths::resolve({{QStringLiteral("QUENLARK_HOME"), home.path()}}, QStringLiteral("/nonexistent"),
                                  AppIdentity::production());
        ASSERT_TRUE(QDir().mkpath(paths.watches));
    }
    QString watch(const QString &name) const { return paths.watches + QLatin1Char('/') + name; }

    QTemporaryDir home;
    AppPaths paths;
    // Handed to load as the default display zone. It differs from the zone a header names below,
    // which lets a test tell the default from an explicit choice.
    const QTimeZone zone{"Asia/Kathmandu"};
};

} // namespace

TEST_F(WatchFolderTest, MissingOrEmptyFolderHasNothing)
{
    // The folder exists here but holds no files; further down it was never created. Both must give
    // empty results, not an exception.
    EXPECT_TRUE(WatchFolder::files(paths.watches).isEmpty());
    EXPECT_TRUE(WatchFolder::signature(paths.watches).isEmpty());
    EXPECT_TRUE(WatchFolder::load(paths.watches, zone).isEmpty());
    const QString missing = home.path() + QStringLiteral("/missing");
    EXPECT_TRUE(WatchFolder::files(missing).isEmpty());
    EXPECT_TRUE(WatchFolder::signature(missing).isEmpty());
    EXPECT_TRUE(WatchFolder::load(missing, zone).isEmpty());
}

TEST_F(WatchFolderTest, OnlyVisibleRegularSqlFilesAreMonitors)
{
    // The upper-case extension shows that the suffix is matched without regard to case, while the
    // id keeps the spelling on disk.
    write(watch(QStringLiteral("Orders.SQL")), "select 1\n");
    write(watch(QStringLiteral(".orders.sql")), "select 1\n");
    write(watch(QStringLiteral("orders.sql.bak")), "select 1\n");
    write(watch(QStringLiteral("notes.txt")), "select 1\n");
    // A folder with a matching name is neither a monitor itself nor searched for the file inside
    // it.
    ASSERT_TRUE(QDir(paths.watches).mkdir(QStringLiteral("x.sql")));
    write(watch(QStringLiteral("x.sql/inner.sql")), "select 1\n");
    // The link points at a file that does count, so it can only be left out for being a link.
    ASSERT_TRUE(QFile::link(watch(QStringLiteral("Orders.SQL")), watch(QStringLiteral("link.sql"))));

    EXPECT_EQ(names(WatchFolder::files(paths.watches)), QStringList{QStringLiteral("Orders.SQL")});
    EXPECT_EQ(WatchFolder::signature(paths.watches).keys(), QStringList{QStringLiteral("Orders.SQL")});
    const QList<WatchEntry> entries = WatchFolder::load(paths.watches, zone);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].id, QStringLiteral("Orders.SQL"));
    ASSERT_NE(entries[0].definition(), nullptr);
    // With no name header, the name comes from the file name without its extension.
    EXPECT_EQ(entries[0].definition()->name, QStringLiteral("Orders"));
}

TEST_F(WatchFolderTest, NaturalCaseInsensitiveOrder)
{
    // Digit runs compare as numbers: a9 comes before a10, and check9 before check010 because 9 is
    // less than 10 despite the leading zero. Names that differ only in case still need a fixed
    // order, here A before a. Both must exist side by side, so the temporary folder has to be on a
    // case-sensitive file system.
    for (const char *name : {"b.sql", "a10.sql", "a9.sql", "B2.sql", "A.sql", "a.sql", "check010.sql", "check9.sql"})
        write(watch(QString::fromLatin1(name)), "select 1\n");
    const QStringList expected{QStringLiteral("A.sql"),       QStringLiteral("a.sql"),   QStringLiteral("a9.sql"),
                               QStringLiteral("a10.sql"),     QStringLiteral("b.sql"),   QStringLiteral("B2.sql"),
                               QStringLiteral("check9.sql"),  QStringLiteral("check010.sql")};
    EXPECT_EQ(names(WatchFolder::files(paths.watches)), expected);
    QStringList loaded;
    for (const WatchEntry &entry : WatchFolder::load(paths.watches, zone))
        loaded.append(entry.id);
    EXPECT_EQ(loaded, expected);
}

TEST_F(WatchFolderTest, LoadGivesDefinitionsErrorsAndWarnings)
{
    // Carriage returns before the line feeds must not end up in the header values. The unknown key
    // and the bad icon give warnings only, in header order, and the monitor still loads.
    write(watch(QStringLiteral("good.sql")),
          "-- name: Good\r\n-- timezone: Europe/Berlin\r\n-- note: hi\r\n-- icon: Bad\r\nselect 1\r\n");
    write(watch(QStringLiteral("bad.sql")), "-- every: 5m\n-- alert: sometimes\nselect 1\n");
    // The bytes 0xff and 0xfe never occur in valid UTF-8.
    write(watch(QStringLiteral("binary.sql")), QByteArray("select '\xff\xfe'\n"));
    write(watch(QStringLiteral("plain.sql")), "\xEF\xBB\xBFselect 1\n");  // a byte-order mark first

    // Not UTF-8: listed and counted, but not loaded.
    EXPECT_EQ(names(WatchFolder::files(paths.watches)),
              (QStringList{QStringLiteral("bad.sql"), QStringLiteral("binary.sql"), QStringLiteral("good.sql"),
                           QStringLiteral("plain.sql")}));
    EXPECT_TRUE(WatchFolder::signature(paths.watches).contains(QStringLiteral("binary.sql")));

    const QList<WatchEntry> entries = WatchFolder::load(paths.watches, zone);
    // Four files give three entries: binary.sql drops out, so good.sql is at index 1 and plain.sql
    // at index 2. A header error does not drop a file; bad.sql keeps its entry, which carries the
    // error in place of a definition.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].id, QStringLiteral("bad.sql"));
    EXPECT_EQ(entries[0].definition(), nullptr);
    ASSERT_NE(entries[0].error(), nullptr);
    EXPECT_EQ(entries[0].error()->message(),
              QStringLiteral("Invalid alert \"sometimes\": use new-rows, or count followed by >, >=, <, <=, = or != "
                             "and a number, e.g. count > 0"));

    ASSERT_NE(entries[1].definition(), nullptr);
    const WatchDefinition &good = *entries[1].definition();
    EXPECT_EQ(good.id, QStringLiteral("good.sql"));
    EXPECT_EQ(good.name, QStringLiteral("Good"));
    EXPECT_EQ(good.displayTimeZone, QTimeZone("Europe/Berlin"));
    EXPECT_EQ(good.warnings, (QStringList{QStringLiteral("Unknown header key \"note\" is ignored."),
                                          QStringLiteral("Icon \"Bad\" is not an SF Symbol name; the ring shows "
                                                         "Snowflake's mark.")}));

    ASSERT_NE(entries[2].definition(), nullptr);
    // The byte-order mark is gone from the body; left in, it would precede the first word of the
    // statement.
    EXPECT_EQ(entries[2].definition()->body, QStringLiteral("select 1\n"));
    EXPECT_EQ(entries[2].definition()->displayTimeZone, zone);
    EXPECT_TRUE(entries[2].created.isValid());
    // The exact creation time cannot be known here, so a loose lower bound rules out a zero or
    // epoch date.
    EXPECT_GT(entries[2].created, QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST_F(WatchFolderTest, SignatureFollowsSizeAndModificationTime)
{
    const QString path = watch(QStringLiteral("a.sql"));
    write(path, "select 1\n");
    setModified(path, 1700000000, 250000);
    const QMap<QString, QString> first = WatchFolder::signature(paths.watches);
    // The form is size, a bar, then seconds: "select 1\n" is 9 bytes and 250000 microseconds print
    // as .25. A whole second prints as .0.
    EXPECT_EQ(first.value(QStringLiteral("a.sql")), QStringLiteral("9|1700000000.25"));

    // Same size, same time: the same signature although the bytes differ.
    write(path, "select 2\n");
    setModified(path, 1700000000, 250000);
    EXPECT_EQ(WatchFolder::signature(paths.watches), first);

    setModified(path, 1700000001, 0);
    EXPECT_EQ(WatchFolder::signature(paths.watches).value(QStringLiteral("a.sql")), QStringLiteral("9|1700000001.0"));

    // One byte longer with the time put back, so only the size part can change, from 9 to 10.
    write(path, "select 10\n");
    setModified(path, 1700000001, 0);
    EXPECT_EQ(WatchFolder::signature(paths.watches).value(QStringLiteral("a.sql")), QStringLiteral("10|1700000001.0"));

    // Renaming keeps size and time, so the change shows only in the key, which is the file name.
    ASSERT_TRUE(QFile::rename(path, watch(QStringLiteral("b.sql"))));
    EXPECT_EQ(WatchFolder::signature(paths.watches).keys(), QStringList{QStringLiteral("b.sql")});
}

// Editing or showing one monitor file reads it under the folder load's
// rules: a file past the size limit, a FIFO or a link is refused before a
// byte is read, with a sentence naming the file.
TEST_F(WatchFolderTest, OneFileIsReadUnderTheFolderRulesOrSaysWhyNot)
{
    const QString target = home.path() + u"/other.sql";
    write(target, "-- connector: shell\nSELECT 1\n");
    const QString path = watch(QStringLiteral("a.sql"));
    // Gives the refusal's sentence, or an empty string when the read succeeds, so both outcomes
    // can be compared with EXPECT_EQ.
    const auto problem = [&]() -> QString {
        try {
            WatchFolder::readFile(path);
            return {};
        } catch (const QuenlarkError &error) {
            return error.message();
        }
    };
    const struct {
        BadFiles::Form form;
        QString message;
    } cases[] = {
        {BadFiles::Form::huge, QStringLiteral("Cannot read %1: it is larger than 1 MB.").arg(path)},
        {BadFiles::Form::fifo, QStringLiteral("Cannot read %1: it is not a regular file.").arg(path)},
        {BadFiles::Form::folder, QStringLiteral("Cannot read %1: it is not a regular file.").arg(path)},
        {BadFiles::Form::link, QStringLiteral("Cannot read %1: it is a symbolic link.").arg(path)},
        {BadFiles::Form::notUTF8, QStringLiteral("%1 is not UTF-8 text.").arg(path)},
    };
    for (const auto &c : cases) {
        BadFiles::make(c.form, path, target);
        EXPECT_EQ(problem(), c.message) << BadFiles::name(c.form);
        EXPECT_TRUE(BadFiles::kept(c.form, path, target)) << BadFiles::name(c.form);
        const QByteArray native = QFile::encodeName(path);
        // unlink removes files, FIFOs and the link itself but not a folder, for which rmdir is
        // tried. The path must be free before the next form is made there, and after the last
        // round it is missing, which the check below the loop relies on.
        ASSERT_TRUE(::unlink(native.constData()) == 0 || ::rmdir(native.constData()) == 0);
    }
    EXPECT_EQ(problem(), QStringLiteral("Cannot read %1: No such file or directory.").arg(path));
    // Exactly at the limit is still a monitor file.
    write(path, "-- connector: shell\n" + QByteArray(WatchFolder::largestMonitorFile - 20, 'x'));
    // The header line is 20 bytes with its line feed, so the filler brings the file to exactly
    // largestMonitorFile.
    EXPECT_EQ(problem(), QString());
    EXPECT_EQ(WatchFolder::readFile(path).size(), WatchFolder::largestMonitorFile);
}

// The earlier of the remembered and the found date wins, whichever side it comes from.
TEST(WatchFolder, FirstSeenNeverMovesLater)
{
    const QDateTime march1(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    const QDateTime march5(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC);
    auto entry = [](const char *id, const QDateTime &created) {
        // The entries carry an error instead of a definition, so dates are kept for monitors that
        // do not load, too.
        return WatchEntry{QString::fromLatin1(id), WatchFileError::noStatement(), created};
    };
    const QHash<QString, QDateTime> remembered{{QStringLiteral("old.sql"), march1},
                                               {QStringLiteral("newer.sql"), march5},
                                               {QStringLiteral("gone.sql"), march1}};
    const QHash<QString, QDateTime> seen = WatchFolder::firstSeen(
        {entry("old.sql", march5), entry("newer.sql", march1), entry("new.sql", march5)}, remembered);
    EXPECT_EQ(seen.value(QStringLiteral("old.sql")), march1);
    EXPECT_EQ(seen.value(QStringLiteral("newer.sql")), march1);
    EXPECT_EQ(seen.value(QStringLiteral("new.sql")), march5);
    EXPECT_EQ(seen.value(QStringLiteral("gone.sql")), march1);
    // Three entries plus gone.sql, which is remembered although no entry names it any more.
    EXPECT_EQ(seen.size(), 4);
}

TEST(AppPaths, QuenlarkHomeMovesEverything)
{
    const AppPaths p = AppPaths::resolve({{QStringLiteral("QUENLARK_HOME"), QStringLiteral("/tmp/q")}},
                                         QStringLiteral("/home/me"), AppIdentity::production());
    EXPECT_EQ(p.watches, QStringLiteral("/tmp/q/watches"));
    EXPECT_EQ(p.stateFile, QStringLiteral("/tmp/q/state.json"));
    EXPECT_EQ(p.stateFolder(), QStringLiteral("/tmp/q"));
    EXPECT_EQ(p.alertsFile(), QStringLiteral("/tmp/q/alerts.json"));
    EXPECT_EQ(p.connectorsFile(), QStringLiteral("/tmp/q/connectors.json"));
    EXPECT_EQ(p.muteFile(), QStringLiteral("/tmp/q/mute.json"));
    EXPECT_EQ(p.agentsFile(), QStringLiteral("/tmp/q/agents.json"));
    EXPECT_EQ(p.appLock(), QStringLiteral("/tmp/q/app.lock"));
    EXPECT_EQ(p.inbox(), QStringLiteral("/tmp/q/inbox"));
    EXPECT_EQ(p.checkLogFolder(), QStringLiteral("/tmp/q/checks"));
    EXPECT_EQ(p.snowflakeImportMarker(), QStringLiteral("/tmp/q/snowflake-imported"));
    EXPECT_EQ(p.agentsWorkspace(), QStringLiteral("/tmp/q/agents"));

    // "~" is the user's home as the system knows it, not the argument.
    const AppPaths tilde = AppPaths::resolve({{QStringLiteral("QUENLARK_HOME"), QStringLiteral("~/qhome")}},
                                             QStringLiteral("/elsewhere"), AppIdentity::production());
    EXPECT_EQ(tilde.watches, QDir::homePath() + QStringLiteral("/qhome/watches"));
}

TEST(AppPaths, IdentityFoldersWithoutQuenlarkHome)
{
    const QString home = QStringLiteral("/home/me");
    // An empty QUENLARK_HOME counts as not set, so the folders come from the home argument and the
    // identity.
    const AppPaths release = AppPaths::resolve({{QStringLiteral("QUENLARK_HOME"), QString()}}, home,
                                               AppIdentity::production());
    EXPECT_EQ(release.watches, QStringLiteral("/home/me/.quenlark/watches"));
    EXPECT_EQ(release.stateFile, QStringLiteral("/home/me/.local/share/Quenlark/state.json"));
    EXPECT_EQ(release.agentsWorkspace(), QStringLiteral("/home/me/.quenlark/agents"));

    const AppPaths development = AppPaths::resolve({}, home, AppIdentity::development());
    EXPECT_EQ(development.watches, QStringLiteral("/home/me/.quenlark-dev/watches"));
    EXPECT_EQ(development.stateFolder(), QStringLiteral("/home/me/.local/share/Quenlark Dev"));
    EXPECT_EQ(development.agentsWorkspace(), QStringLiteral("/home/me/.quenlark-dev/agents"));
    // The two identities must not share monitors or state, or one build would change what the
    // other has saved.
    EXPECT_NE(development.watches, release.watches);
    EXPECT_NE(development.stateFile, release.stateFile);

    // XDG_DATA_HOME takes the place of .local/share under the home; the identity's folder name is
    // still appended.
    const AppPaths xdg = AppPaths::resolve({{QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/data")}}, home,
                                           AppIdentity::production());
    EXPECT_EQ(xdg.stateFile, QStringLiteral("/data/Quenlark/state.json"));
    EXPECT_EQ(xdg, AppPaths::resolve({{QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/data")}}, home,
                                     AppIdentity::production()));
}
