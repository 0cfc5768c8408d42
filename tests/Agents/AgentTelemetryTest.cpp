// The telemetry's file helpers, and the conversation index reading only
// what the logs appended.

#include "AgentTestSupport.h"

#include "Agents/AgentConversationIndex.h"
#include "Agents/AgentProcess.h"
#include "Agents/AgentRecord.h"
#include "Agents/AgentTelemetry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

TEST(AgentTelemetry, FoldersAndReadings)
{
    // The tilde is replaced by the home passed in, "/h", and not by that of the user running the
    // test, so "~/cx" becomes "/h/cx". The kinds without a variable fall back to their default
    // folders below it.
    const AgentTelemetry telemetry = AgentTelemetry::locations({{QStringLiteral("CODEX_HOME"), QStringLiteral("~/cx")}},
                                                               QStringLiteral("/h"));
    EXPECT_EQ(telemetry.folders().value(AgentKind::codex), QStringLiteral("/h/cx"));
    EXPECT_EQ(telemetry.folders().value(AgentKind::cortex), QStringLiteral("/h/.snowflake/cortex"));
    EXPECT_EQ(telemetry.folders().value(AgentKind::cursor), QStringLiteral("/h/.cursor"));
    EXPECT_EQ(telemetry.folders().value(AgentKind::vibe), QStringLiteral("/h/.vibe"));
    // A telemetry without folders has nowhere to look. It answers with an empty reading and no
    // file, so callers need no check of their own.
    const AgentTelemetry empty;
    const AgentRecord record = AgentRecord::make(QUuid::createUuid(), AgentKind::claude,
                                                 AgentRecord::Subject::forMonitor(QStringLiteral("m")), QStringLiteral("t"),
                                                 QStringLiteral("/w"), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(empty.read(record, {}, true, std::nullopt, QDateTime::currentDateTimeUtc()), AgentReading{});
    EXPECT_FALSE(empty.conversationFile(record, std::nullopt));
    // An unset variable leaves the default folder in force.
    EXPECT_EQ(AgentTelemetry::folder(QString(), QStringLiteral("/d"), QStringLiteral("/h")), QStringLiteral("/d"));
}

TEST(AgentTelemetry, DayFoldersOneMoreDayOnEachSide)
{
    const QDateTime from = AgentTest::at("2025-01-09T08:00:00Z");
    // The hour lies entirely within 9 January, yet the 8th and the 10th are listed too, so a log
    // filed under a neighbouring date is still found. The zone is passed in, which keeps the
    // result independent of the machine's own.
    EXPECT_EQ(AgentTelemetry::dayFolders(QStringLiteral("/b"), from, from.addSecs(3600), QTimeZone::utc()),
              (AgentTest::strings({"/b/2025/01/08", "/b/2025/01/09", "/b/2025/01/10"})));
}

TEST(AgentTelemetry, LastLinesFirstLineAndContains)
{
    QTemporaryDir dir;
    // The file has 20 + 6 + 30 = 56 bytes. The last 10 are only part of the line of x. The last 40
    // start at offset 16 with "678", the rest of the first line, which is dropped because its
    // beginning is unknown.
    const QString file = AgentTest::write(dir.filePath(QStringLiteral("a")),
                                          "0123456789012345678\nfirst\n" + QByteArray(29, 'x') + "\n");
    // A window of 10 bytes holds no whole line: it grows to 40, whose cut
    // first line is dropped.
    EXPECT_EQ(AgentTelemetry::lastLines(file, 10), (QStringList{QString(29, u'x'), QStringLiteral("first")}));
    AgentTest::write(file, "tail", true);
    // The window is larger than the file, so the first line is known to be whole and is kept. The
    // newest line comes first, and it counts even without a line feed at its end.
    EXPECT_EQ(AgentTelemetry::lastLines(file, 1000), (QStringList{QStringLiteral("tail"), QString(29, u'x'), QStringLiteral("first"), QStringLiteral("0123456789012345678")}));
    EXPECT_EQ(AgentTelemetry::firstLine(file), QByteArray("0123456789012345678"));
    EXPECT_EQ(AgentTelemetry::firstLine(AgentTest::write(dir.filePath(QStringLiteral("b")), "no feed")), QByteArray("no feed"));
    // An empty file has no first line at all, which differs from a first line that is empty.
    EXPECT_FALSE(AgentTelemetry::firstLine(AgentTest::write(dir.filePath(QStringLiteral("c")), "")));
    EXPECT_TRUE(AgentTelemetry::lastLines(dir.filePath(QStringLiteral("c")), 10).isEmpty());

    // A needle across the first two 1 MiB chunks.
    QByteArray big(2 * 1024 * 1024, 'a');
    // Three bytes of the needle end the first chunk and three begin the second, so a search
    // through each chunk on its own would miss it.
    big.replace(1024 * 1024 - 3, 6, "needle");
    const QString large = AgentTest::write(dir.filePath(QStringLiteral("big")), big);
    EXPECT_TRUE(AgentTelemetry::contains(QStringLiteral("needle"), large, 8 * 1024 * 1024));
    // The last argument limits how much is searched: with 1 byte, the needle in the middle of the
    // file is out of reach.
    EXPECT_FALSE(AgentTelemetry::contains(QStringLiteral("needle"), large, 1));
    // A FIFO named by outside data is never opened for reading.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a FIFO for reading normally blocks until someone writes to it, so a helper that
    // tried would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(AgentTelemetry::contains(QStringLiteral("x"), fifo, 10));
    EXPECT_FALSE(AgentTelemetry::firstLine(fifo));
}

TEST(AgentTelemetry, SamePathThroughLinksAndDots)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    QFile::link(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("link")));
    EXPECT_TRUE(AgentTelemetry::samePath(dir.filePath(QStringLiteral("app")), dir.filePath(QStringLiteral("link"))));
    EXPECT_TRUE(AgentTelemetry::samePath(dir.filePath(QStringLiteral("app")), dir.path() + QStringLiteral("/./app/")));
    // A parent folder is not the same path, so the comparison must not be one of prefixes.
    EXPECT_FALSE(AgentTelemetry::samePath(dir.filePath(QStringLiteral("app")), dir.path()));
    // Takes the activity before and after. Turning from working to needing the user counts; a
    // second question while the agent is already waiting does not, and neither does a first
    // reading with nothing before it.
    EXPECT_TRUE(AgentActivity::comesToOwner(AgentActivity::working(), AgentActivity::needsYou()));
    EXPECT_FALSE(AgentActivity::comesToOwner(AgentActivity::needsYou(QStringLiteral("a")), AgentActivity::needsYou(QStringLiteral("b"))));
    EXPECT_FALSE(AgentActivity::comesToOwner(std::nullopt, AgentActivity::needsYou()));
}

namespace {

// Builds one complete line of a cortex history, with its line feed. The text is inserted as it is,
// so it must not contain quotes or backslashes.
QByteArray cortexPrompt(const char *text)
{
    return QByteArray("{\"role\":\"user\",\"content\":[{\"type\":\"text\",\"is_user_prompt\":true,\"text\":\"") + text
           + "\"}]}\n";
}

} // namespace

// One index is kept for the whole test, since what matters is what it remembers of the log from
// one refresh to the next. Each step builds on the bytes written by the steps before it, so they
// cannot be reordered.
TEST(AgentConversationIndex, ReadsOnlyAppendedLinesAndPassesOverlongOnes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("cortex"));
    const QString history = folder + QStringLiteral("/conversations/s1.history.jsonl");
    AgentTest::write(history, cortexPrompt("first"));
    const AgentTelemetry telemetry({{AgentKind::cortex, folder}});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    AgentConversationIndex index;
    // No log is too old for the range. The clock stands still 5 seconds ahead of the start, so the
    // ages worked out below do not depend on how long the test takes, and no process is passed
    // that could keep a log active.
    auto refresh = [&] { return index.refresh(telemetry, AgentFiles::distantPast(), now.addSecs(5), {}); };
    QList<AgentConversationSummary> summaries = refresh();
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0].title, QStringLiteral("first"));
    // The log ends with the user's prompt and holds no answer yet, so the agent counts as working.
    EXPECT_EQ(summaries[0].activity, AgentActivity::working());

    // Half a line is not handed over; once whole, it is read once.
    const QByteArray second = cortexPrompt("second");
    // The first 20 bytes contain no line feed. The index must leave them for later and not try to
    // parse them.
    AgentTest::write(history, second.left(20), true);
    EXPECT_EQ(refresh()[0].title, QStringLiteral("first"));
    AgentTest::write(history, second.mid(20), true);
    EXPECT_EQ(refresh()[0].title, QStringLiteral("second"));

    // An unfinished line longer than the limit is passed over, and the line
    // after it is read once its end arrives.
    AgentTest::write(history, QByteArray(AgentConversationIndex::lineLimit + 10, 'z'), true);
    // The result is unused but the call is needed: the index has to meet the long line while it is
    // unfinished. Without it, the next refresh would see that line already complete, which is
    // another case.
    refresh();
    // The "zzz" and its line feed finish the long line. Only what follows it may be read as a new
    // line.
    AgentTest::write(history, "zzz\n" + cortexPrompt("third"), true);
    EXPECT_EQ(refresh()[0].title, QStringLiteral("third"));

    // A log rewritten shorter is summarised again from its first byte.
    AgentTest::write(history, cortexPrompt("fresh"));
    EXPECT_EQ(refresh()[0].title, QStringLiteral("fresh"));

    // Old logs without a process have no activity; a dropped log goes.
    AgentTest::setModified(history, now.addSecs(-600 + 5));
    EXPECT_FALSE(refresh()[0].activity);
    QFile::remove(history);
    EXPECT_TRUE(refresh().isEmpty());
    // The index must also forget its own entry, or it would grow with each log that is deleted.
    EXPECT_EQ(index.count(), 0);
}

TEST(AgentTelemetry, LinksAndDevicesInTheAgentsFoldersAreRefusedUnopened)
{
    QTemporaryDir dir;
    // The target is an ordinary, readable file, and reading it directly succeeds below. So the
    // refusals before that can only come from the link.
    const QString target = AgentTest::write(dir.filePath(QStringLiteral("target")), "secret line\n");
    const QString link = dir.filePath(QStringLiteral("link.jsonl"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(AgentTelemetry::firstLine(link));
    EXPECT_TRUE(AgentTelemetry::lastLines(link, 100).isEmpty());
    EXPECT_FALSE(AgentTelemetry::contains(QStringLiteral("secret"), link, 100));
    EXPECT_EQ(AgentTelemetry::firstLine(target), QByteArray("secret line"));

    // A device node (here a copy of /dev/null's numbers) is never opened.
    const QString device = dir.filePath(QStringLiteral("device.jsonl"));
    // Creating a device node takes privileges that a normal user lacks. Where the call fails,
    // these checks are left out and the test still passes.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        EXPECT_FALSE(AgentTelemetry::firstLine(device));
        EXPECT_FALSE(AgentTelemetry::contains(QStringLiteral("x"), device, 10));
    }
}
