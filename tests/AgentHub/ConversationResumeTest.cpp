// "Resume in Terminal": which conversations get it, the script's text with
// shell quoting, its file name, and its private folder.

#include "Agents/Hub/ConversationResume.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A conversation that qualifies apart from its agent and age, so each case below spoils a single
// thing: the kind, the time, a process ID or a missing conversation ID. The apostrophe in the
// folder makes quoting count in the file written to disk as well.
AgentConversationSummary summary(AgentKind kind, const QDateTime &updated)
{
    AgentConversationSummary made(kind, QStringLiteral("/logs/a.jsonl"), updated);
    made.conversationID = QStringLiteral("abc-123");
    made.workingDirectory = QStringLiteral("/src/it's here");
    return made;
}

} // namespace

TEST(ConversationResume, ScriptQuotesWordsAndFolder)
{
    // Inside single quotes the shell treats nothing as special, so an apostrophe has to close the
    // quote, add an escaped one and open it again: a'b becomes 'a'\''b'. The && keeps the agent
    // from starting in the wrong folder when cd fails, and exec puts it in the shell's place.
    EXPECT_EQ(ConversationResume::script(QStringLiteral("/bin/bash"),
                                         {QStringLiteral("claude"), QStringLiteral("--resume"), QStringLiteral("a'b")},
                                         QStringLiteral("/src/it's")),
              QStringLiteral("#!/bin/bash -li\ncd '/src/it'\\''s' && exec 'claude' '--resume' 'a'\\''b'\n"));
    // With no folder the cd step is dropped altogether.
    EXPECT_EQ(ConversationResume::script(QStringLiteral("/bin/sh"), {QStringLiteral("claude")}, std::nullopt),
              QStringLiteral("#!/bin/sh -li\nexec 'claude'\n"));
    // Slash and colon are dropped from the ID, so a/b:c-9 gives abc-9 and the name cannot lead
    // into another folder.
    EXPECT_EQ(ConversationResume::fileName(AgentKind::claude, QStringLiteral("a/b:c-9")), QStringLiteral("claude-abc-9.sh"));
}

TEST(ConversationResume, OfferedForEndedClaudeConversationsInAPrivateFolder)
{
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    // The expected paths below start at this folder, so the variable has to be set before the
    // first call.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QDateTime now = QDateTime::currentDateTimeUtc();

    EXPECT_FALSE(ConversationResume::action(summary(AgentKind::codex, now.addSecs(-600)), now));
    // The limit is one minute: 59 seconds since the last update is too fresh, while exactly 60,
    // used further down, is enough.
    EXPECT_FALSE(ConversationResume::action(summary(AgentKind::claude, now.addSecs(-59)), now));
    auto running = summary(AgentKind::claude, now.addSecs(-600));
    // A known process rules the action out, even after ten quiet minutes.
    running.processID = 42;
    EXPECT_FALSE(ConversationResume::action(running, now));
    auto anonymous = summary(AgentKind::claude, now.addSecs(-600));
    anonymous.conversationID.reset();
    EXPECT_FALSE(ConversationResume::action(anonymous, now));

    const auto action = ConversationResume::action(summary(AgentKind::claude, now.addSecs(-60)), now);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->title, QStringLiteral("Resume in Terminal"));
    EXPECT_FALSE(action->acknowledges);
    const QString path = action->url.toLocalFile();
    EXPECT_EQ(path, runtime.path() + QStringLiteral("/quenlark-resume/claude-abc-123.sh"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask 07777 covers the set-ID and sticky bits too, so the mode has to be the owner's
    // read, write and execute and nothing more.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(runtime.path() + QStringLiteral("/quenlark-resume")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Just the end is compared, because the first line names a shell that this test does not
    // choose.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\ncd '/src/it'\\''s here' && exec 'claude' '--resume' 'abc-123'\n")))
        << text.toStdString();

    // A link planted at the script's name is replaced, never followed.
    QFile::remove(path);
    const QString victim = runtime.filePath(QStringLiteral("victim"));
    QFile(victim).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(victim, path));
    ASSERT_TRUE(ConversationResume::action(summary(AgentKind::claude, now.addSecs(-600)), now));
    QFile untouched(victim);
    untouched.open(QIODevice::ReadOnly);
    // Text written through the link would have ended up in this file.
    EXPECT_TRUE(untouched.readAll().isEmpty());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
}

TEST(ConversationResume, FolderOpenToOthersIsRefused)
{
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString shared = runtime.filePath(QStringLiteral("quenlark-resume"));
    // The umask cuts the mode given to mkdir, so it is the chmod after it that really opens the
    // folder to everyone.
    ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0777), 0);
    ::chmod(QFile::encodeName(shared).constData(), 0777);
    // The runtime folder's own is refused; the fall-back in /tmp is checked
    // the same way.
    const auto folder = ConversationResume::folder();
    ASSERT_TRUE(folder);
    EXPECT_NE(*folder, shared);
    struct stat info {};
    // lstat does not follow links, so the mode and owner are those of the entry itself.
    ASSERT_EQ(::lstat(QFile::encodeName(*folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
    EXPECT_EQ(info.st_uid, ::getuid());
}
