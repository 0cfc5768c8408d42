#pragma once
// What the hub found of one agent on this computer, and the install or
// sign-in command it runs in the setup terminal. QtCore only: the hub fills
// them, the views read them.

#include "Agents/AgentAdapter.h"

#include <QtCore/QString>

#include <optional>

struct AgentSetupState {
    enum class Kind { installed, checking, missing };
    Kind kind = Kind::checking;
    QString path;                   // installed
    std::optional<QString> version; // installed
    AgentAccount account;           // installed
    bool operator==(const AgentSetupState &) const = default;
};

// The install or sign-in command shown in the setup terminal.
struct AgentSetupTask {
    AgentKind kind = AgentKind::claude;
    QString title;
    bool operator==(const AgentSetupTask &) const = default;
};
