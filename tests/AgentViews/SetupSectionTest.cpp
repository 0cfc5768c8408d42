// The AI Agents section's rows over a fake hub: each agent's capsule and
// detail lines by what the hub found, which ways to install it can run on
// the login PATH, and the switch that turns an agent off and on.
#include "FakeHub.h"

#include "Agents/AgentChoice.h"
#include "Agents/AgentSetupModel.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QVariantMap rowOf(const AgentSetupModel &model, const QString &kind)
{
    for (const QVariant &row : model.rows())
        if (row.toMap().value(QStringLiteral("kind")) == kind)
            return row.toMap();
    return {};
}

class SetupSectionTest : public ::testing::Test {
protected:
    void SetUp() override { AgentViews::install(&hub, &center); }
    void TearDown() override { AgentViews::install(nullptr, nullptr); }
    FakeHub hub;
    FakeCenter center;
};

} // namespace

TEST_F(SetupSectionTest, EachAgentShowsWhatTheHubFound)
{
    const QString home = QDir::homePath();
    hub.setupStates.insert(AgentKind::claude, {AgentSetupState::Kind::installed, home + QStringLiteral("/.local/bin/claude"),
                                               QStringLiteral("2.0.14"), AgentAccount::signedIn(QStringLiteral("me@example.com"))});
    hub.setupStates.insert(AgentKind::codex, {AgentSetupState::Kind::installed, QStringLiteral("/opt/codex/bin/codex"),
                                              std::nullopt, AgentAccount::signedOut()});
    hub.setupStates.insert(AgentKind::cortex, {AgentSetupState::Kind::installed, QStringLiteral("/usr/bin/cortex"),
                                               QStringLiteral("1.0"), AgentAccount::signedOut()});
    hub.setupStates.insert(AgentKind::cursor, {AgentSetupState::Kind::missing, {}, {}, {}});
    AgentSetupModel model;

    const QVariantMap claude = rowOf(model, QStringLiteral("claude"));
    EXPECT_EQ(claude.value(QStringLiteral("status")), QStringLiteral("Ready"));
    EXPECT_EQ(claude.value(QStringLiteral("details")).toStringList(),
              (QStringList{QStringLiteral("me@example.com"), QStringLiteral("Version 2.0.14 \u00B7 ~/.local/bin/claude")}));
    EXPECT_FALSE(claude.value(QStringLiteral("signsIn")).toBool());

    // Signed out: a Sign In button, but never for Cortex Code, whose
    // connection lives in its own configuration; a path outside the home
    // folder stays whole, and no version leaves the path alone.
    const QVariantMap codex = rowOf(model, QStringLiteral("codex"));
    EXPECT_EQ(codex.value(QStringLiteral("status")), QStringLiteral("Not signed in"));
    EXPECT_EQ(codex.value(QStringLiteral("details")).toStringList(),
              (QStringList{QStringLiteral("Sign in to use it."), QStringLiteral("/opt/codex/bin/codex")}));
    EXPECT_TRUE(codex.value(QStringLiteral("signsIn")).toBool());
    const QVariantMap cortex = rowOf(model, QStringLiteral("cortex"));
    EXPECT_EQ(cortex.value(QStringLiteral("status")), QStringLiteral("No connection"));
    EXPECT_FALSE(cortex.value(QStringLiteral("signsIn")).toBool());
    EXPECT_FALSE(cortex.value(QStringLiteral("docs")).toString().isEmpty());

    const QVariantMap cursor = rowOf(model, QStringLiteral("cursor"));
    EXPECT_EQ(cursor.value(QStringLiteral("status")), QStringLiteral("Not installed"));
    EXPECT_TRUE(cursor.value(QStringLiteral("installable")).toBool());
    // No entry yet: still checking.
    const QVariantMap vibe = rowOf(model, QStringLiteral("vibe"));
    EXPECT_TRUE(vibe.value(QStringLiteral("checking")).toBool());
    EXPECT_FALSE(vibe.value(QStringLiteral("installable")).toBool());
}

TEST_F(SetupSectionTest, InstallWaysFollowTheLoginPath)
{
    hub.setupStates.insert(AgentKind::claude, {AgentSetupState::Kind::missing, {}, {}, {}});
    hub.setupStates.insert(AgentKind::cortex, {AgentSetupState::Kind::missing, {}, {}, {}});
    AgentSetupModel model;
    // Before the login shell was read, every way counts as usable.
    QVariantMap claude = rowOf(model, QStringLiteral("claude"));
    EXPECT_TRUE(claude.value(QStringLiteral("installEnabled")).toBool());
    EXPECT_EQ(claude.value(QStringLiteral("installHelp")), QStringLiteral("Runs curl -fsSL https://claude.ai/install.sh | bash"));
    QVariantList ways = claude.value(QStringLiteral("otherWays")).toList();
    ASSERT_EQ(ways.size(), 2);
    EXPECT_EQ(ways[1].toMap().value(QStringLiteral("title")), QStringLiteral("With Homebrew: brew install --cask claude-code"));
    EXPECT_TRUE(ways[0].toMap().value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(ways[1].toMap().value(QStringLiteral("enabled")).toBool());
    // One way only: no menu.
    EXPECT_TRUE(rowOf(model, QStringLiteral("cortex")).value(QStringLiteral("otherWays")).toList().isEmpty());

    // A PATH with brew alone: Homebrew becomes the main way, curl's is off.
    QTemporaryDir bin;
    QFile brew(bin.filePath(QStringLiteral("brew")));
    ASSERT_TRUE(brew.open(QIODevice::WriteOnly));
    brew.close();
    brew.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    hub.path = bin.path();
    claude = rowOf(model, QStringLiteral("claude"));
    EXPECT_TRUE(claude.value(QStringLiteral("installEnabled")).toBool());
    EXPECT_EQ(claude.value(QStringLiteral("installHelp")), QStringLiteral("Runs brew install --cask claude-code"));
    ways = claude.value(QStringLiteral("otherWays")).toList();
    EXPECT_FALSE(ways[0].toMap().value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(ways[1].toMap().value(QStringLiteral("enabled")).toBool());
    // Nothing usable: the Install button is off but still names the first way.
    hub.path = QStringLiteral("/nonexistent");
    claude = rowOf(model, QStringLiteral("claude"));
    EXPECT_FALSE(claude.value(QStringLiteral("installEnabled")).toBool());
    EXPECT_EQ(claude.value(QStringLiteral("installHelp")), QStringLiteral("Runs curl -fsSL https://claude.ai/install.sh | bash"));
}

TEST_F(SetupSectionTest, TheSwitchTurnsAnAgentOffAndOnAtOnce)
{
    hub.enabledKinds = AgentChoice::enabled(hub.defaults());
    AgentSetupModel model;
    EXPECT_TRUE(rowOf(model, QStringLiteral("codex")).value(QStringLiteral("on")).toBool());
    model.setOn(QStringLiteral("codex"), false);
    EXPECT_FALSE(hub.enabledKinds.contains(AgentKind::codex));
    EXPECT_TRUE(hub.defaults().value(QStringLiteral("agents.off")).toStringList().contains(QStringLiteral("codex")));
    const QVariantMap off = rowOf(model, QStringLiteral("codex"));
    EXPECT_FALSE(off.value(QStringLiteral("on")).toBool());
    EXPECT_EQ(off.value(QStringLiteral("onHelp")),
              QStringLiteral("Off: not offered on alerts nor shown in the island. Turn it on to hand alerts to it."));
    model.setOn(QStringLiteral("codex"), true);
    EXPECT_TRUE(hub.enabledKinds.contains(AgentKind::codex));
    EXPECT_FALSE(hub.defaults().value(QStringLiteral("agents.off")).toStringList().contains(QStringLiteral("codex")));
}
