/*
 * Translates an agent's raw kind into its mark, and an entry or a hub state into display words.
 * Each lookup by kind parses the text first and has an answer ready for one that does not parse.
 * The question colour is derived from the mark's colour, so changing a mark also changes the
 * questions of agents that use it.
 */
#include "Inbox/InboxAgent.h"

#include "Agents/AgentAdapter.h"

namespace InboxAgent {

namespace {

QString shortName(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    return parsed ? AgentAdapters::adapter(*parsed).shortName() : kind;
}

} // namespace

QColor markColor(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    if (!parsed)
        return QColor(Qt::white);
    switch (*parsed) {
    case AgentKind::claude: return QColor(217, 119, 87);
    case AgentKind::codex: return QColor(16, 163, 127);
    case AgentKind::cortex: return QColor(41, 181, 232);
    case AgentKind::cursor: return QColor(236, 236, 236);
    case AgentKind::vibe: return QColor(250, 80, 15);
    }
    // The switch names each kind and has no default, so a compiler can warn when a new kind is
    // left out; this return covers a value outside the enumerators.
    return QColor(Qt::white);
}

// Complements markSymbol(): a known kind has exactly one of the two, a letter here or a symbol
// there. A kind that does not parse has neither.
QString markSign(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    if (!parsed)
        return {};
    switch (*parsed) {
    case AgentKind::codex: return QStringLiteral("X");
    case AgentKind::vibe: return QStringLiteral("V");
    case AgentKind::claude:
    case AgentKind::cortex:
    case AgentKind::cursor: return {};
    }
    return {};
}

QString markSymbol(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    if (!parsed)
        return {};
    switch (*parsed) {
    case AgentKind::claude: return QStringLiteral("agent.burst");
    case AgentKind::cortex: return QStringLiteral("snowflake");
    case AgentKind::cursor: return QStringLiteral("agent.prism");
    case AgentKind::codex:
    case AgentKind::vibe: return {};
    }
    return {};
}

// A kind that does not parse is also answered with an invalid colour, so the white that
// markColor() falls back to is not used for questions.
QColor askTint(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    // Codex and Cursor are drawn in the text colour: their questions take the accent.
    if (!parsed || *parsed == AgentKind::codex || *parsed == AgentKind::cursor)
        return {};
    return markColor(kind);
}

// A kind that does not parse, say "foo", with need `answer` and no note reads "foo asks: a
// choice". A finished entry without a note ends after "finished", with no colon.
Line line(const InboxEntry &entry)
{
    if (!entry.session)
        return {};
    const QString name = shortName(entry.session->agent);
    switch (entry.need) {
    case InboxEntry::Need::answer:
        return {name + QStringLiteral(" asks: ") + entry.note.value_or(QStringLiteral("a choice")), true, false};
    case InboxEntry::Need::finished:
        return {name + QStringLiteral(" finished") + (entry.note ? QStringLiteral(": ") + *entry.note : QString()),
                false, false};
    // A new entry that has a session reads the same as a working one.
    case InboxEntry::Need::new_:
    case InboxEntry::Need::working: break;
    }
    return {name + QStringLiteral(" is working\u2026"), false, true};
}

QString stateWords(bool asking, const InboxHubbing::State &state)
{
    using Kind = InboxHubbing::State::Kind;
    // Asking overrides the state, so even an ended or failed session reads "Needs you" while it is
    // set.
    if (asking)
        return QStringLiteral("Needs you");
    switch (state.kind) {
    case Kind::needsYou: return QStringLiteral("Needs you");
    case Kind::failed: return QStringLiteral("Could not start");
    case Kind::preparing: return QStringLiteral("Preparing");
    case Kind::starting: return QStringLiteral("Starting");
    case Kind::working: return QStringLiteral("Working");
    case Kind::yourTurn: return QStringLiteral("Your turn");
    case Kind::ended: break;
    }
    return QStringLiteral("Ended");
}

} // namespace InboxAgent
