// The chat against a running agent script: a permission menu read from the
// screen and answered with arrow keys and Return, a reply typed and
// followed by Return 80 ms later, and an interrupt with Ctrl-C.

#include "HubTestSupport.h"

#include "Agents/Hub/AgentChat.h"
#include "Agents/Hub/AgentHub.h"
#include "Agents/Hub/AgentTimers.h"

#include <QtCore/QSettings>

#include <gtest/gtest.h>

using HubTest::script;
using HubTest::spinUntil;

namespace {

// Runs a real AgentHub on shell scripts that take the place of the agents. The hub's timers are
// manual, so a delayed key is sent only when a test advances them, while the script's output comes
// in real time and has to be waited for with spinUntil().
class AgentChatTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the hub is gone before the folder with its scripts and
    // state is removed.
    QTemporaryDir dir;
    std::shared_ptr<ManualAgentTimers> timers = std::make_shared<ManualAgentTimers>(QDateTime::currentDateTimeUtc());
    std::shared_ptr<HubTest::FakeSubjects> subjects = std::make_shared<HubTest::FakeSubjects>();
    std::unique_ptr<AgentHub> hub;
    WatchAlert alert = HubTest::alert(QStringLiteral("orders.sql"));

    void SetUp() override
    {
        QDir().mkpath(dir.filePath(QStringLiteral("bin")));
        AgentHub::Services services;
        services.paths.watches = dir.filePath(QStringLiteral("home/.quenlark/watches"));
        services.paths.stateFile = dir.filePath(QStringLiteral("state/state.json"));
        services.subjects = subjects;
        services.home = dir.filePath(QStringLiteral("home"));
        services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.timers = timers;
        services.quitGraceMs = 200;
        // The test's folder comes first, so a script named like an agent wins over an installed
        // one. The system folders stay for the tools the scripts call, such as stty and dd.
        const QString path = dir.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin");
        services.readLogin = [path] { return std::optional(LoginEnvironment({{QStringLiteral("PATH"), path}})); };
        hub = std::make_unique<AgentHub>(std::move(services));
        subjects->alertList = {alert};
        subjects->nextBrief = AgentBrief{};
    }
    void TearDown() override { hub->stopAll(); }

    // Writes the script before the launch that runs it, then waits until the session is live. A
    // failed wait is noted with EXPECT, since ASSERT cannot be used in a function that returns a
    // value.
    QUuid start(AgentKind kind, const QString &command, const QByteArray &body)
    {
        script(dir.filePath(QStringLiteral("bin/")) + command, body);
        const QUuid id = hub->launch(kind, AgentRecord::Subject::forAlert(alert.id));
        EXPECT_TRUE(spinUntil([&] { return hub->live().contains(id); })) << hub->problems().value(id).toStdString();
        return id;
    }

    // The screen's lines are joined with newlines, so text that wraps onto a second line is not
    // found. The session must have a terminal.
    bool shows(const QUuid &id, const QString &text) const
    {
        return hub->terminal(id)->screen().join(u'\n').contains(text);
    }
};

} // namespace

TEST_F(AgentChatTest, PermissionMenuIsAnsweredWithArrowKeysAndReturn)
{
    // The script turns off line input and echo, so that dd gets the keys as they are typed. It
    // draws a menu, reads exactly four bytes, clears the screen and prints them in hex. The loop
    // at the end keeps the session alive.
    const QUuid id = start(AgentKind::claude, QStringLiteral("claude"),
                           "stty -icanon -echo min 1\n"
                           "printf 'Bash command\\n\\n  rm -rf build\\n\\nDo you want to proceed?\\n'\n"
                           "printf '\\342\\235\\257 1. Yes\\n  2. Yes, and do not ask again\\n  3. No\\n'\n"
                           "k=$(dd bs=1 count=4 2>/dev/null | od -An -tx1)\n"
                           "stty sane; printf '\\033[2J\\033[Hkeys:%s\\n' \"$k\"; while read x; do :; done");
    AgentChat &chat = hub->chat(id);
    QList<QUuid> attention;
    hub->onAttention = [&](const QUuid &session) { attention.append(session); };
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("3. No")); }));
    chat.poll();
    ASSERT_TRUE(chat.menu());
    EXPECT_EQ(chat.menu()->question, QStringLiteral("Do you want to proceed?"));
    EXPECT_EQ(chat.menu()->selected, 1);
    EXPECT_TRUE(hub->asking().contains(id));
    // One menu calls for attention once.
    EXPECT_EQ(attention, QList<QUuid>{id});
    EXPECT_FALSE(chat.takesWords());
    // While a menu is up, free text is refused.
    EXPECT_FALSE(chat.send(QStringLiteral("hello")));

    // An answer meant for another menu types nothing.
    AgentMenu other = *chat.menu();
    // Only the selected row differs from the menu on the screen, and that is enough for choose()
    // to turn the answer down.
    other.selected = 3;
    chat.choose(3, other);
    EXPECT_TRUE(chat.menu());

    chat.choose(3, chat.menu());
    EXPECT_FALSE(chat.menu());
    EXPECT_FALSE(hub->asking().contains(id));
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("keys:")); }));
    // Going from row 1 to row 3 takes two presses of the down arrow, each sent as 1b 5b 42. The
    // script reads four bytes, so it shows the whole first press and the 1b that begins the
    // second.
    EXPECT_TRUE(shows(id, QStringLiteral("keys: 1b 5b 42 1b")))
        << hub->terminal(id)->screen().join(u'\n').toStdString();
}

TEST_F(AgentChatTest, ReplyIsTypedThenReturnFollows)
{
    const QUuid id = start(AgentKind::claude, QStringLiteral("claude"),
                           "echo ready; while read line; do echo \"heard:$line\"; done");
    AgentChat &chat = hub->chat(id);
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("ready")); }));
    chat.poll();
    EXPECT_TRUE(chat.takesWords());
    EXPECT_EQ(chat.replyPrompt(), QStringLiteral("Message Claude while it works\u2026"));
    // A reply of nothing but white space is refused.
    EXPECT_FALSE(chat.send(QStringLiteral("  \n ")));
    // The inner newline has to arrive as a space and the last one not at all: the script reads
    // line by line, so a newline typed as it is would end the reply after "fix it".
    ASSERT_TRUE(chat.send(QStringLiteral("fix it\nplease\n")));
    // One millisecond short of the delay the text has no Return yet, so the script's read is still
    // waiting. The next millisecond sends it.
    timers->advance(AgentChat::returnDelayMs - 1);
    EXPECT_FALSE(shows(id, QStringLiteral("heard:")));
    timers->advance(1);
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("heard:fix it please")); }))
        << hub->terminal(id)->screen().join(u'\n').toStdString();

    // Hands the hub a reading directly, without waiting for the script to change. Once it is the
    // user's turn, the prompt asks for a reply.
    hub->apply({{id, AgentReading{AgentActivity::yourTurn(), std::nullopt, std::nullopt}}});
    EXPECT_EQ(chat.replyPrompt(), QStringLiteral("Reply to Claude\u2026"));
    EXPECT_FALSE(chat.interrupt()); // not working
}

TEST_F(AgentChatTest, InterruptSendsTheAgentsKey)
{
    // The trap prints a word where Ctrl-C would otherwise end the script, and the endless loop
    // goes back to reading, so the session outlives the interrupt.
    const QUuid id = start(AgentKind::cursor, QStringLiteral("cursor-agent"),
                           "trap 'echo interrupted' INT; echo ready; while :; do read x; done");
    AgentChat &chat = hub->chat(id);
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("ready")); }));
    // Has to hold first, because interrupt() refuses a session that is not working.
    ASSERT_TRUE(chat.isWorking());
    EXPECT_TRUE(chat.interrupt());
    ASSERT_TRUE(spinUntil([&] { return shows(id, QStringLiteral("interrupted")); }));
    EXPECT_TRUE(hub->live().contains(id)); // the session goes on
}

TEST_F(AgentChatTest, FollowsOnlyWhileHeld)
{
    const QUuid id = start(AgentKind::claude, QStringLiteral("claude"), "echo ready; while read x; do :; done");
    AgentChat &chat = hub->chat(id);
    // A new chat is held without any call to hold().
    EXPECT_TRUE(chat.held());
    EXPECT_TRUE(chat.isFollowing());
    chat.hold();
    chat.hold();
    // The two hold() calls keep the chat following after this. Two releases undo them, and the
    // third has to leave the count at 0.
    chat.setHeld(false);
    EXPECT_TRUE(chat.isFollowing());
    chat.release();
    chat.release();
    chat.release(); // never below zero
    EXPECT_EQ(chat.holders(), 0);
    EXPECT_FALSE(chat.isFollowing());
}
