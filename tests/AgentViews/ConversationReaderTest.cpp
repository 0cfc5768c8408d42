// The bar's conversation reader on real log files: following appends, a
// truncated or replaced log, widening toward thirty entries, earlier history
// with stable row identities, the window's cap and the library's limit.
// Reads run in place, so each call's result is applied before it returns.
#include "Bar/ConversationReader.h"

#include "Agents/AgentAdapter.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Calls the work on the caller's thread before returning, so the tests need no event loop and no
// waiting.
const ConversationReader::Runner inPlace = [](std::function<void()> work) { work(); };

// The adapter builds the line, so the tests don't hold a copy of the log format. The newline ends
// the entry.
QByteArray replyLine(const QString &text)
{
    return (AgentAdapters::adapter(AgentKind::claude).replyLine(text) + u'\n').toUtf8();
}

// Replaces the file unless append is set. A failed open ends only this helper, not the calling
// test. The file closes when the helper returns, so the bytes are on disk before a reader looks.
void write(const QString &path, const QByteArray &bytes, bool append = false)
{
    QFile file(path);
    ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// `count` replies, each padded to about `size` bytes.
QByteArray replies(int from, int count, int size)
{
    QByteArray bytes;
    // The number at the start of each text lets a test recognise a reply after cutting off the
    // padding.
    for (int i = from; i < from + count; ++i)
        bytes += replyLine(QStringLiteral("reply %1 ").arg(i) + QString(size, u'x'));
    return bytes;
}

// Turns a row identity back into an index by subtracting the first identity. The reader must
// already hold a conversation, and the identity must lie inside its window.
QString textOf(const ConversationReader &reader, qint64 identity)
{
    return reader.conversation()->entries.at(identity - reader.first()).text;
}

} // namespace

TEST(ConversationReader, FollowsTheLogAndStartsAfreshOnAReplacedOne)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("a.jsonl"));
    ConversationReader missing(AgentKind::claude, dir.filePath(QStringLiteral("none.jsonl")), inPlace);
    missing.refresh();
    // A log that doesn't exist reads as an empty conversation, which differs from the missing one
    // a reader has before its first refresh.
    ASSERT_TRUE(missing.conversation());
    EXPECT_TRUE(missing.conversation()->entries.isEmpty());
    EXPECT_FALSE(missing.hasEarlier());

    write(log, replyLine(QStringLiteral("one")));
    ConversationReader reader(AgentKind::claude, log, inPlace);
    EXPECT_FALSE(reader.conversation());
    reader.refresh();
    EXPECT_EQ(reader.conversation()->entries.size(), 1);
    write(log, replyLine(QStringLiteral("two")), true);
    reader.refresh();
    EXPECT_EQ(reader.conversation()->entries.size(), 2);
    // Rewriting leaves one line where there were two, so the log is now shorter than what was
    // read. The old entries must go rather than have "fresh" added to them.
    write(log, replyLine(QStringLiteral("fresh")));
    reader.refresh();
    ASSERT_EQ(reader.conversation()->entries.size(), 1);
    EXPECT_EQ(reader.conversation()->entries[0].text, QStringLiteral("fresh"));

    reader.start();
    // A repeated start or stop is allowed and leaves the reader in the state asked for.
    reader.start();
    EXPECT_TRUE(reader.ticking());
    reader.stop();
    reader.stop();
    EXPECT_FALSE(reader.ticking());
}

TEST(ConversationReader, WideningAndEarlierReadsKeepEveryRowsIdentity)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("long.jsonl"));
    // 400 replies of about 40 KiB: the first 256 KiB hold only a few.
    write(log, replies(0, 400, 40000));
    ConversationReader reader(AgentKind::claude, log, inPlace);
    reader.refresh();
    const qsizetype entries = reader.conversation()->entries.size();
    // Thirty replies need about 1.2 MB, far more than the first 256 KiB, so one refresh must have
    // widened the window.
    EXPECT_GE(entries, 30);
    EXPECT_LE(*reader.transcript().window(), ConversationReader::widenLimit);
    // Row identity `first + i` names the same reply before and after.
    const qint64 lastIdentity = reader.first() + entries - 1;
    // Replies are numbered from 0, so the last of 400 is 399. Ten characters cover "reply 399 "
    // without the padding.
    EXPECT_EQ(textOf(reader, lastIdentity).left(10), QStringLiteral("reply 399 "));

    ASSERT_TRUE(reader.hasEarlier());
    // Taken before the earlier read. Rows added in front lower first(), so this identity then maps
    // to a higher index but must still name the same text.
    const qint64 topIdentity = reader.first();
    const QString top = textOf(reader, topIdentity);
    reader.readEarlier();
    EXPECT_LT(reader.first(), topIdentity);
    EXPECT_EQ(textOf(reader, topIdentity), top);
    EXPECT_EQ(textOf(reader, lastIdentity).left(10), QStringLiteral("reply 399 "));
    // The read ran in place, so the flag is already cleared when readEarlier returns.
    EXPECT_FALSE(reader.readingEarlier());

    // The periodic tick that widens again shifts nothing either.
    write(log, replyLine(QStringLiteral("newest")), true);
    reader.refresh();
    EXPECT_EQ(textOf(reader, topIdentity), top);
    // The appended reply takes the next identity after the old last one; nothing before it is
    // renumbered.
    EXPECT_EQ(textOf(reader, lastIdentity + 1), QStringLiteral("newest"));
}

TEST(ConversationReader, EarlierReadsGrowByAStepAndStopAtTheCap)
{
    AgentTranscript small(AgentKind::claude, 262144);
    // A 256 KiB window asks for three times its size, which makes it 1 MiB, four times as large.
    EXPECT_EQ(ConversationReader::earlierBytes(small), 3 * 262144);
    AgentTranscript large(AgentKind::claude, 40ull * 1024 * 1024);
    // At 40 MiB, growth by multiples gives way to the fixed step.
    EXPECT_EQ(ConversationReader::earlierBytes(large), ConversationReader::earlierStep);
    AgentTranscript near(AgentKind::claude, 60ull * 1024 * 1024);
    // 60 MiB plus these 4 MiB makes 64 MiB; the last read is cut to what still fits.
    EXPECT_EQ(ConversationReader::earlierBytes(near), 4ull * 1024 * 1024);
    AgentTranscript full(AgentKind::claude, ConversationReader::windowCap);
    EXPECT_FALSE(ConversationReader::earlierBytes(full));

    // Nothing earlier to read: nothing happens.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("short.jsonl"));
    // Three short replies fit in the first window, so it already starts at the top of the log and
    // first() stays 0.
    write(log, replies(0, 3, 10));
    ConversationReader reader(AgentKind::claude, log, inPlace);
    reader.refresh();
    EXPECT_FALSE(reader.hasEarlier());
    reader.readEarlier();
    EXPECT_EQ(reader.first(), 0);
    EXPECT_FALSE(reader.readingEarlier());
}

TEST(ConversationLibrary, KeepsTwentyFourReadersLeastRecentlyRequestedDroppedFirst)
{
    QTemporaryDir dir;
    ConversationLibrary library(inPlace);
    QList<std::pair<AgentKind, std::optional<QString>>> agents;
    for (int i = 0; i < 30; ++i)
        agents.append({AgentKind::claude, dir.filePath(QStringLiteral("%1.jsonl").arg(i))});
    // An agent without a log path, placed early so that the agents after it must still be handled.
    agents.insert(3, {AgentKind::codex, std::nullopt});
    library.prepare(agents);
    EXPECT_EQ(library.used().size(), 24);
    // Thirty paths against a limit of 24 drop the six oldest, 0 to 5, which leaves 6 in front.
    EXPECT_EQ(library.used().first(), dir.filePath(QStringLiteral("6.jsonl")));

    // Asked for with another kind, yet the path finds the same reader. The request moves it to the
    // recent end without adding one.
    ConversationReader *kept = library.reader(AgentKind::codex, dir.filePath(QStringLiteral("6.jsonl")));
    EXPECT_EQ(library.used().last(), dir.filePath(QStringLiteral("6.jsonl")));
    EXPECT_EQ(library.used().size(), 24);
    EXPECT_TRUE(kept->conversation()); // the cached reader, already read
    library.reader(AgentKind::claude, dir.filePath(QStringLiteral("new.jsonl")));
    // The order was 7 to 29, then 6. Adding the new path drops 7, so 8 comes first, while 6 was
    // spared by its recent request.
    EXPECT_EQ(library.used().first(), dir.filePath(QStringLiteral("8.jsonl")));
}
