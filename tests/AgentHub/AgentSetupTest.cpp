// The agents' setup probes with real programs: a non-executable file of the
// right name earlier on PATH is passed over, the version is read from
// "--version", a probe that hangs is killed at its time-out, and the
// probes see TERM=dumb and NO_COLOR=1 without PWD, SHLVL or _.

#include "HubTestSupport.h"

#include "Agents/Hub/AgentHub.h"

#include <gtest/gtest.h>

using HubTest::readText;
using HubTest::script;

// Calls the probe directly, without a hub, on a PATH of two folders. The first holds a decoy for
// each agent, the second the working claude, so a search that stops at the first matching name
// gives the wrong result.
TEST(AgentSetup, ProbesFindTheProgramItsVersionAndItsAccount)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("first")));
    QDir().mkpath(dir.filePath(QStringLiteral("second")));
    // Folders normally carry execute permission too, so a check for that permission alone would
    // take this one for the program.
    QDir().mkpath(dir.filePath(QStringLiteral("first/codex"))); // a folder of that name
    QFile plain(dir.filePath(QStringLiteral("first/claude")));
    plain.open(QIODevice::WriteOnly);
    // Version 9.9.9 would turn up in the result if this file were run.
    plain.write("#!/bin/sh\necho 9.9.9\n");
    plain.close(); // not executable
    // One script answers both probes: --version gives a line of text, anything else the account as
    // JSON. It writes its environment before it looks at its arguments, so the trace is that of
    // the latest probe. TRACE names a file here.
    const QString claude = script(dir.filePath(QStringLiteral("second/claude")),
                                  "tr '\\0' '\\n' < /proc/$$/environ > \"$TRACE\"\n"
                                  "if [ \"$1\" = --version ]; then echo 'tool 2.0.14 (build 7)'; exit 0; fi\n"
                                  "echo '{\"loggedIn\": true, \"email\": \"me@example.com\", \"subscriptionType\": \"max\"}'");
    // TERM is set to xterm so that the check for TERM=dumb proves a replacement, not just an
    // addition.
    const LoginEnvironment environment({{QStringLiteral("PATH"), dir.filePath(QStringLiteral("first")) + u':'
                                                                 + dir.filePath(QStringLiteral("second")) + QStringLiteral(":/usr/bin:/bin")},
                                        {QStringLiteral("TRACE"), dir.filePath(QStringLiteral("trace"))},
                                        {QStringLiteral("TERM"), QStringLiteral("xterm")},
                                        {QStringLiteral("PWD"), QStringLiteral("/x")},
                                        {QStringLiteral("SHLVL"), QStringLiteral("2")},
                                        {QStringLiteral("_"), QStringLiteral("/bin/sh")}});
    const AgentSetupState state = AgentHub::setup(AgentKind::claude, environment, 5);
    EXPECT_EQ(state.kind, AgentSetupState::Kind::installed);
    EXPECT_EQ(state.path, claude);
    // The number is cut out of "tool 2.0.14 (build 7)", without the name before it or the build
    // after it.
    EXPECT_EQ(state.version, QStringLiteral("2.0.14"));
    // The account text joins the address and the plan with a middle dot; the plan "max" is shown
    // as "Max".
    EXPECT_EQ(state.account, AgentAccount::signedIn(QStringLiteral("me@example.com \u00B7 Max")));
    const QStringList seen = readText(dir.filePath(QStringLiteral("trace"))).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(seen.contains(QStringLiteral("TERM=dumb"))) << seen.join(u' ').toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("NO_COLOR=1")));
    for (const QString &entry : seen)
        for (const char *gone : {"PWD=", "SHLVL=", "_="})
            EXPECT_FALSE(entry.startsWith(QLatin1String(gone)));

    // The folder in first is the sole entry named codex on the test's part of PATH, and it does
    // not count as a program.
    EXPECT_EQ(AgentHub::setup(AgentKind::codex, environment).kind, AgentSetupState::Kind::missing);
}

// Version and account come from separate runs of the program, so an account that cannot be read
// leaves the version and the installed state as they are.
TEST(AgentSetup, HangingAccountProbeIsKilledAtItsTimeOut)
{
    QTemporaryDir dir;
    script(dir.filePath(QStringLiteral("codex")),
           "if [ \"$1\" = --version ]; then echo 'codex-cli 0.41.0'; exit 0; fi\nexec sleep 60");
    const LoginEnvironment environment({{QStringLiteral("PATH"), dir.path()}});
    const AgentSetupState state = AgentHub::setup(AgentKind::codex, environment, 1);
    EXPECT_EQ(state.kind, AgentSetupState::Kind::installed);
    // "codex-cli 0.41.0" is reduced to its number.
    EXPECT_EQ(state.version, QStringLiteral("0.41.0"));
    // Unknown is an answer of its own: the probe must not report a user as signed in when it could
    // not find out.
    EXPECT_EQ(state.account, AgentAccount::unknown());
}
