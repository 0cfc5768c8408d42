// The transcript reader follows a growing log: appends, half lines, a log
// cut short or replaced, tail windows and loading earlier history.

#include "AgentTestSupport.h"

#include "Agents/AgentAdapter.h"
#include "Agents/AgentTranscript.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The newline is part of what is returned, because the reader takes a line only once it has ended.
// The adapter writes the JSON itself, so these tests don't depend on the layout of the log.
QByteArray replyLine(const QString &text)
{
    return (AgentAdapters::adapter(AgentKind::claude).replyLine(text) + u'\n').toUtf8();
}

} // namespace

// Reads one path four times. The result of read tells whether the conversation changed, not
// whether the file grew.
TEST(AgentTranscript, FollowsAppendsAndWaitsForWholeLines)
{
    QTemporaryDir dir;
    const QString log = AgentTest::write(dir.filePath(QStringLiteral("a.jsonl")), replyLine(QStringLiteral("one")));
    AgentTranscript transcript(AgentKind::claude);
    EXPECT_TRUE(transcript.read(log));
    EXPECT_EQ(transcript.conversation().entries.size(), 1);
    EXPECT_FALSE(transcript.read(log));

    const QByteArray two = replyLine(QStringLiteral("two"));
    // The first 10 bytes and then the rest make up exactly one line. The reader has to join them
    // across two reads.
    AgentTest::write(log, two.left(10), true);
    EXPECT_FALSE(transcript.read(log)); // half a line waits
    AgentTest::write(log, two.mid(10), true);
    EXPECT_TRUE(transcript.read(log));
    ASSERT_EQ(transcript.conversation().entries.size(), 2);
    EXPECT_EQ(transcript.conversation().entries[1], AgentConversation::Entry::reply(QStringLiteral("two")));
    // Reading began at the first byte of the log, so no history lies before it.
    EXPECT_FALSE(transcript.hasEarlier());
}

TEST(AgentTranscript, RestartsOnATruncatedOrReplacedLog)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("a.jsonl"));
    AgentTest::write(log, replyLine(QStringLiteral("one")) + replyLine(QStringLiteral("two")));
    AgentTranscript transcript(AgentKind::claude);
    transcript.read(log);
    // One line stands where two were read, so the file now ends before the place the reader had
    // reached.
    AgentTest::write(log, replyLine(QStringLiteral("new")));
    EXPECT_TRUE(transcript.read(log)); // shorter than the offset
    EXPECT_EQ(transcript.conversation().entries,
              QList<AgentConversation::Entry>{AgentConversation::Entry::reply(QStringLiteral("new"))});

    // A replaced file (a new serial number) of about the same size.
    const QString other = AgentTest::write(dir.filePath(QStringLiteral("b.jsonl")),
                                           replyLine(QStringLiteral("neu")) + replyLine(QStringLiteral("more")));
    // The other file was made while the log still existed, so the two can't share a serial number.
    // The log has to go first, because QFile::rename doesn't replace an existing file.
    QFile::remove(log);
    QFile::rename(other, log);
    // The new file is longer than the one line read so far, so by size alone it would pass for an
    // append.
    EXPECT_TRUE(transcript.read(log));
    EXPECT_EQ(transcript.conversation().entries.size(), 2);
    // This check tells a restart from an append: going on from the old offset would also give two
    // entries, but "new" and "more".
    EXPECT_EQ(transcript.conversation().entries[0].text, QStringLiteral("neu"));
}

TEST(AgentTranscript, ARestartWithoutACompleteLineStillReportsTheDroppedEntries)
{
    QTemporaryDir dir;
    const QString log = AgentTest::write(dir.filePath(QStringLiteral("a.jsonl")), replyLine(QStringLiteral("one")));
    AgentTranscript transcript(AgentKind::claude);
    transcript.read(log);
    AgentTest::write(log, "{\"type\":\"assis"); // replaced by half a line
    // No entry was gained, but "one" was lost, and that counts as a change too.
    EXPECT_TRUE(transcript.read(log));
    EXPECT_TRUE(transcript.conversation().entries.isEmpty());
    // The half line still waits and nothing is left to drop.
    EXPECT_FALSE(transcript.read(log));
}

TEST(AgentTranscript, WindowedReadsAndEarlierHistory)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("big.jsonl"));
    // 1,048,576 bytes of lines of 1,024 bytes each: 1,024 replies.
    QByteArray all;
    for (int i = 0; i < 1024; ++i) {
        QByteArray line = replyLine(QStringLiteral("r%1 ").arg(i, 4, 10, QLatin1Char('0')));
        // Pads the line to 1,024 bytes with its newline, so line n starts at byte n * 1,024.
        line.insert(line.indexOf("r"), QByteArray(1024 - line.size(), 'x'));
        all += line;
    }
    ASSERT_EQ(all.size(), 1048576);
    AgentTest::write(log, all);
    // The window is a quarter of the log: 1,048,576 - 262,144 = 786,432, which is 768 * 1,024,
    // leaving the last 256 lines.
    AgentTranscript transcript(AgentKind::claude, 262144);
    EXPECT_TRUE(transcript.read(log));
    EXPECT_EQ(transcript.start(), 786432u); // the line holding 786,432 starts there
    EXPECT_TRUE(transcript.hasEarlier());
    EXPECT_EQ(transcript.conversation().entries.size(), 256);

    // The result is the number of entries gained, 1,024 - 256 = 768. This one call widens the
    // window to the whole log.
    EXPECT_EQ(transcript.readEarlier(log), 768);
    EXPECT_EQ(transcript.window(), 1048576u);
    EXPECT_EQ(transcript.start(), 0u);
    EXPECT_EQ(transcript.conversation().entries.size(), 1024);
    EXPECT_EQ(transcript.readEarlier(log), 0);
    AgentTranscript whole(AgentKind::claude);
    whole.read(log);
    EXPECT_EQ(whole.readEarlier(log), 0);

    // More than 16 windows appended between two reads: restart from the tail.
    AgentTranscript tail(AgentKind::claude, 262144);
    // This read puts the offset at the end of the first 1,024 lines, and the gap is measured from
    // there.
    tail.read(log);
    // Sixteen windows are 4,194,304 bytes. The loop stops after five copies, 5,242,880 bytes,
    // which is twenty windows.
    QByteArray more;
    while (more.size() <= 5000000)
        more += all;
    more += replyLine(QStringLiteral("last"));
    AgentTest::write(log, more, true);
    EXPECT_TRUE(tail.read(log));
    // The extra 1,024 bytes allow for a start moved back to the beginning of the line that the
    // window cuts.
    EXPECT_GT(tail.start(), quint64(all.size() + more.size()) - 262144u - 1024u);
    EXPECT_EQ(tail.conversation().entries.last(), AgentConversation::Entry::reply(QStringLiteral("last")));
}

TEST(AgentTranscript, ALongLogIsReadInPiecesAndAnOverlongLineIsPassedOver)
{
    QTemporaryDir dir;
    // Lines across the read pieces (4 MiB each), then a reply longer than a
    // line may be, which is never held or shown, then one more.
    QByteArray bytes;
    int count = 0;
    // Past 9 MiB, the short lines alone reach across two piece boundaries.
    while (bytes.size() < 9 * 1024 * 1024) {
        bytes += replyLine(QStringLiteral("reply %1 ").arg(count) + QString(997, u'x'));
        ++count;
    }
    // The text by itself is over the limit, whatever the JSON around it adds.
    bytes += replyLine(QString(AgentTranscript::lineLimit + 10, u'y'));
    bytes += replyLine(QStringLiteral("last"));
    const QString log = AgentTest::write(dir.filePath(QStringLiteral("a.jsonl")), bytes);
    AgentTranscript transcript(AgentKind::claude);
    EXPECT_TRUE(transcript.read(log));
    const auto &entries = transcript.conversation().entries;
    ASSERT_EQ(entries.size(), count + 1);
    // Samples are enough here: a line lost or doubled at a piece boundary would shift the numbers
    // of those after it.
    for (int i = 0; i < count; i += 997)
        EXPECT_EQ(entries[i].text, QStringLiteral("reply %1 ").arg(i) + QString(997, u'x'));
    EXPECT_EQ(entries.last().text, QStringLiteral("last"));

    // A reader that starts inside the overlong line skips to its end too.
    AgentTest::write(log, replyLine(QString(AgentTranscript::lineLimit + 10, u'z')).chopped(1), true);
    // Without its newline the overlong line hasn't ended, so there is nothing to report yet.
    EXPECT_FALSE(transcript.read(log));
    // The newline ends the overlong line, and only what follows it becomes an entry: the short
    // replies, "last" and "after" make count + 2.
    AgentTest::write(log, QByteArray("\n") + replyLine(QStringLiteral("after")), true);
    EXPECT_TRUE(transcript.read(log));
    EXPECT_EQ(transcript.conversation().entries.last().text, QStringLiteral("after"));
    EXPECT_EQ(transcript.conversation().entries.size(), count + 2);
}
