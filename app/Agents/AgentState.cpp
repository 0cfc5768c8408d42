/*
 * Maps a session's state to its fixed display word and to the names of its colour tokens. Only the
 * kind counts, not the question or message. capsule() and ring() build on dot(), so a new kind
 * needs its entries in word() and dot().
 */
#include "Agents/AgentState.h"

QString AgentState::word() const
{
    switch (kind) {
    case Kind::needsYou: return QStringLiteral("Needs you");
    case Kind::failed: return QStringLiteral("Could not start");
    case Kind::preparing: return QStringLiteral("Preparing");
    case Kind::starting: return QStringLiteral("Starting");
    case Kind::working: return QStringLiteral("Working");
    case Kind::yourTurn: return QStringLiteral("Your turn");
    case Kind::ended: return QStringLiteral("Ended");
    }
    return {};
}

namespace AgentStateTone {

QString dot(const AgentState &state)
{
    switch (state.kind) {
    case AgentState::Kind::needsYou: return QStringLiteral("watch");
    case AgentState::Kind::failed: return QStringLiteral("error");
    // These three share one colour, so only word() tells them apart.
    case AgentState::Kind::preparing:
    case AgentState::Kind::starting:
    case AgentState::Kind::working: return QStringLiteral("accent");
    case AgentState::Kind::yourTurn: return QStringLiteral("ample");
    case AgentState::Kind::ended: return QStringLiteral("secondary");
    }
    return {};
}

QString capsule(const AgentState &state)
{
    // Ended is the one kind that differs from the dot: "muted" here, "secondary" there.
    return state.kind == AgentState::Kind::ended ? QStringLiteral("muted") : dot(state);
}

QString ring(const AgentState &state)
{
    return dot(state);
}

} // namespace AgentStateTone
