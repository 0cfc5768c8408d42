#pragma once
// The rows of the AI Agents section: each agent's status capsule, its
// detail lines, and which of its install ways can run on this computer.

#include "Agents/AgentHubViewing.h"

namespace AgentSetupRules {

struct Status {
    bool checking = false; // a spinner and "Checking" in place of a capsule
    QString text;
    QString tone;
    bool operator==(const Status &) const = default;
};
Status status(AgentKind kind, const std::optional<AgentSetupState> &setup);
// Up to two lines: the account line and the location line of an installed
// agent, else one line of what is being looked for or missing.
QStringList details(AgentKind kind, const std::optional<AgentSetupState> &setup, const QString &home);
// "Version 2.0.14 · ~/.local/bin/claude".
QString location(const AgentSetupState &setup, const QString &home);

// The first folder of PATH holding an executable file of that name.
std::optional<QString> executable(const QString &name, const QString &path);
// Every install option while the login PATH is unknown; else those whose
// required program is on it.
QList<AgentInstallOption> usable(AgentKind kind, const std::optional<QString> &path);
// The first usable option, else the first option; none without options.
std::optional<AgentInstallOption> mainOption(AgentKind kind, const std::optional<QString> &path);

} // namespace AgentSetupRules
