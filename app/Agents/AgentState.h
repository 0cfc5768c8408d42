#pragma once
// The one state a view shows for a session, as the hub derives it, and the
// fixed words, colours and groups every agent view uses for it. QtCore only:
// the hub (headless) derives the same struct.

#include <QtCore/QString>

#include <optional>

struct AgentState {
    enum class Kind { needsYou, failed, preparing, starting, working, yourTurn, ended };
    Kind kind = Kind::ended;
    std::optional<QString> question; // needsYou, when known
    QString message;                 // failed

    static AgentState needsYou(std::optional<QString> question = std::nullopt)
    {
        return {Kind::needsYou, std::move(question), {}};
    }
    static AgentState failed(QString message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    static AgentState of(Kind kind) { return {kind, std::nullopt, {}}; }

    // The agent's process runs: needs you, starting, working, your turn.
    bool runs() const
    {
        return kind == Kind::needsYou || kind == Kind::starting || kind == Kind::working || kind == Kind::yourTurn;
    }
    // Failed or ended: Resume is offered.
    bool isOver() const { return kind == Kind::failed || kind == Kind::ended; }
    // "Needs you", "Could not start", "Preparing", "Starting", "Working",
    // "Your turn", "Ended".
    QString word() const;

    bool operator==(const AgentState &) const = default;
};

// The colours of a state, by name of the token the views resolve:
// "watch", "error", "accent", "ample", "muted", "secondary".
namespace AgentStateTone {
QString dot(const AgentState &state);     // tab dots and status capsules
QString capsule(const AgentState &state); // the Agents pane's capsule
QString ring(const AgentState &state);    // the Agents pane's badge ring
} // namespace AgentStateTone
