// Agent session records and agents.json: the golden file round-trips byte
// for byte, saves write only on change, and an unreadable file is kept.

#include "AgentTestSupport.h"

#include "Agents/AgentSessionStore.h"
#include "Alerts/WatchAlert.h"
#include "Support/StoredFile.h"
#include "TestSupport/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// These two records must equal the content of the fixture agents/agents.json, in the same order,
// so a change to one needs the same change in the other. Between them they cover both kinds of
// subject and a running as well as an ended, archived session.
QList<AgentRecord> goldenRecords()
{
    AgentRecord first = AgentRecord::make(*uuidFromText(u"0F3A51C2-7B4D-4E88-9A10-5C2D3E4F6A7B"), AgentKind::claude,
                                          AgentRecord::Subject::forAlert(*uuidFromText(u"6B1D2C3E-4F50-4A61-8B72-9C8D7E6F5A4B")),
                                          QStringLiteral("3 new failed runs in Failed runs"),
                                          QStringLiteral("/home/me/.local/share/Quenlark/agents"),
                                          AgentTest::at("2025-03-01T09:30:00Z"));
    first.monitorID = QStringLiteral("failed-runs.sql");
    first.monitorName = QStringLiteral("Failed runs");
    first.provider = QStringLiteral("github");
    first.ranAt = first.startedAt = AgentTest::at("2025-03-01T09:30:05Z");
    // Half a second is used so that the golden file also fixes how a fraction is written.
    first.workedFor = 125.5;
    AgentRecord second = AgentRecord::make(*uuidFromText(u"11111111-2222-4333-8444-555555555555"), AgentKind::codex,
                                           AgentRecord::Subject::forMonitor(QStringLiteral("orders.sql")),
                                           QStringLiteral("Orders"), QStringLiteral("/srv/app"),
                                           AgentTest::at("2025-02-28T18:00:00Z"));
    second.connector = QStringLiteral("Warehouse");
    // Ended through end() and not by setting fields, so the golden file also holds what that
    // method derives.
    second.end(AgentTest::at("2025-02-28T18:20:00Z"));
    second.archived = true;
    return {first, second};
}

// Masks the file type away and keeps the permission bits. The struct starts zeroed, so a failed
// stat gives 0, which equals none of the modes expected below.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

} // namespace

TEST(AgentRecord, NamesAndWorkedTime)
{
    const AgentRecord record = goldenRecords().first();
    // The id is written in capitals in goldenRecords() but appears in lower case in the path and
    // as the conversation id.
    EXPECT_EQ(record.briefPath(), QStringLiteral("briefs/0f3a51c2-7b4d-4e88-9a10-5c2d3e4f6a7b.md"));
    EXPECT_EQ(record.conversationID, QStringLiteral("0f3a51c2-7b4d-4e88-9a10-5c2d3e4f6a7b"));
    EXPECT_FALSE(goldenRecords()[1].conversationID); // codex takes no session id
    AgentRecord fresh = AgentRecord::make(QUuid::createUuid(), AgentKind::vibe, AgentRecord::Subject::forMonitor(QStringLiteral("m")),
                                          QStringLiteral("t"), QStringLiteral("/w"), AgentTest::at("2025-03-01T10:00:00Z"));
    // An hour has passed, yet nothing is counted while the agent is not working. The next line
    // counts from 10:00 to 10:01, hence 60 seconds.
    EXPECT_EQ(fresh.worked(false, AgentTest::at("2025-03-01T11:00:00Z")), 0);
    EXPECT_EQ(fresh.worked(true, AgentTest::at("2025-03-01T10:01:00Z")), 60);
    // Ends the session an hour before it was made, as after a clock set back. The end time is kept
    // as given, but the worked time stays at zero and does not become negative.
    fresh.end(AgentTest::at("2025-03-01T09:00:00Z"));
    EXPECT_EQ(fresh.endedAt, AgentTest::at("2025-03-01T09:00:00Z"));
    EXPECT_EQ(fresh.workedFor, 0.0);
}

TEST(AgentRecord, OnlySafeIDsNameFilesOrArguments)
{
    for (const char *good : {"abc", "0f3a51c2-7b4d", "A_b-9"})
        EXPECT_TRUE(isSafeAgentID(QString::fromLatin1(good))) << good;
    // Each entry fails for its own reason: a leading dash would be read as an option, slashes and
    // dots could lead to another folder, and blanks or line feeds do not belong in an id.
    for (const char *bad : {"", "-rf", "../x", "a/b", "..", "a b", "a.b", "a\nb"})
        EXPECT_FALSE(isSafeAgentID(QString::fromLatin1(bad))) << bad;
}

TEST(AgentSessionStore, GoldenFileRoundTripsByteForByte)
{
    const QByteArray golden = TestSupport::readFixture(QStringLiteral("agents/agents.json"));
    // Checks the writer alone, before any file is involved. A failure here means that key order,
    // number format or date format has changed.
    EXPECT_EQ(AgentSessionStore::encode(goldenRecords()), golden);
    QTemporaryDir dir;
    const QString file = AgentTest::write(dir.filePath(QStringLiteral("agents.json")), golden);
    AgentSessionStore store(file);
    EXPECT_FALSE(store.loadWarning());
    EXPECT_EQ(store.initial(), goldenRecords());
    // What was read must be written again without a difference; otherwise just opening and saving
    // would alter users' files.
    EXPECT_EQ(AgentSessionStore::encode(store.all()), golden);
}

TEST(AgentSessionStore, SavesOnlyChangesAndKeepsPositions)
{
    QTemporaryDir dir;
    // The folder "state" does not exist yet, so the first save has to create it, closed to other
    // users just like the file itself.
    const QString file = dir.filePath(QStringLiteral("state/agents.json"));
    AgentSessionStore store(file);
    EXPECT_TRUE(store.all().isEmpty());
    EXPECT_FALSE(store.loadWarning());
    QList<AgentRecord> records = goldenRecords();
    // The second record is saved first, so that the next save shows that a new record is put in
    // front and not appended.
    store.save(records[1]);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("state"))), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    store.save(records[0]);
    EXPECT_EQ(store.all(), records); // the new one goes first

    // With the file gone, any write would bring it back, which makes an unneeded save visible.
    QFile::remove(file);
    store.save(records[0]); // unchanged: nothing written
    EXPECT_FALSE(QFile::exists(file));
    records[1].title = QStringLiteral("Orders again");
    store.save(records[1]);
    EXPECT_EQ(store.all(), records); // kept its place
    // A second store reads from disk, which proves that the changed title was written and that the
    // other record was written along with it.
    EXPECT_EQ(AgentSessionStore(file).all(), records);
}

TEST(AgentSessionStore, NullsAndUnknownKeysReadAsAbsent)
{
    QTemporaryDir dir;
    QByteArray text = TestSupport::readFixture(QStringLiteral("agents/agents.json"));
    // Puts a null in place of a known value and adds an unknown key holding an object. Neither may
    // cost the record or raise the warning.
    text.replace("\"monitorID\":\"failed-runs.sql\"", "\"monitorID\":null,\"extra\":{\"x\":1}");
    AgentSessionStore store(AgentTest::write(dir.filePath(QStringLiteral("agents.json")), text));
    ASSERT_EQ(store.all().size(), 2);
    EXPECT_FALSE(store.all()[0].monitorID);
    EXPECT_FALSE(store.loadWarning());
    // An empty list is a valid file and not an unreadable one.
    EXPECT_TRUE(AgentSessionStore(AgentTest::write(dir.filePath(QStringLiteral("empty.json")), "[]")).all().isEmpty());
}

// Each variant spoils one thing. A single bad record makes the whole file unreadable, even where
// the other record is intact. The order checked is load, warning, file unchanged, then a save that
// moves the old file aside.
TEST(AgentSessionStore, AnUnreadableFileIsSetAsideBeforeTheFirstSave)
{
    const QByteArray golden = TestSupport::readFixture(QStringLiteral("agents/agents.json"));
    QByteArray lacksArchived = golden;
    // The replacements depend on the fixture's exact text. If that text changes, nothing is
    // replaced, the file loads normally and the check for an empty list fails.
    lacksArchived.replace("\"archived\":true,", "");
    QByteArray gemini = golden;
    gemini.replace("\"kind\":\"codex\"", "\"kind\":\"gemini\"");
    QByteArray emptySubject = golden;
    emptySubject.replace("{\"monitor\":{\"_0\":\"orders.sql\"}}", "{}");
    QByteArray fraction = golden;
    // The pattern runs on into the next key, so it changes only a date that stands directly before
    // endedAt.
    fraction.replace("2025-02-28T18:00:00Z\",\"endedAt", "2025-02-28T18:00:00.5Z\",\"endedAt");
    for (const QByteArray &bad : {lacksArchived, gemini, emptySubject, fraction, QByteArray("{not json")}) {
        QTemporaryDir dir;
        const QString file = AgentTest::write(dir.filePath(QStringLiteral("agents.json")), bad);
        AgentSessionStore store(file);
        EXPECT_TRUE(store.all().isEmpty());
        EXPECT_EQ(store.loadWarning(),
                  QStringLiteral("The saved agent sessions could not be read, so the list starts empty."));
        EXPECT_EQ(*StoredFile::read(file), bad); // untouched until a save
        store.save(goldenRecords()[0]);
        // The end of the name varies, so it is matched by a wildcard. Exactly one such file may
        // exist after one save.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("agents.json.unreadable-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(*StoredFile::read(dir.filePath(aside.first())), bad);
        // The new file holds just the saved record; nothing is carried over from the file set
        // aside.
        EXPECT_EQ(AgentSessionStore(file).all(), QList<AgentRecord>{goldenRecords()[0]});
    }
}
