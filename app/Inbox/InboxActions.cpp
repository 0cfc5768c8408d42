/*
 * Turns an entry and the facts about its session into two rows of control descriptions. The
 * leading row deals with agents, the trailing row with putting the entry away. The row is built
 * for a given density, which is chosen separately by comparing measured widths. Nothing here keeps
 * state, so the same input gives the same controls.
 */
#include "Inbox/InboxActions.h"

#include "Agents/AgentAdapter.h"

#include <algorithm>

namespace InboxActions {

namespace {

// The names each agent's adapter gives itself; an unknown kind is shown as written.
QString agentName(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    return parsed ? AgentAdapters::adapter(*parsed).name() : kind;
}

// Labels the agent's button, while agentName() supplies the name in its help text.
QString agentShortName(const QString &kind)
{
    const auto parsed = AgentKinds::fromRawValue(kind);
    return parsed ? AgentAdapters::adapter(*parsed).shortName() : kind;
}

} // namespace

Bar bar(const InboxEntry &entry, Density density, bool canSnooze, const SessionFacts &session, bool agentsInstalled)
{
    // Full puts words on every button, compact keeps them only on Done or Acknowledge, and minimal
    // drops those and the "Hand to" label as well.
    const bool words = density == Density::full;
    Bar out;
    // The session is tested before the alert, so an alert that an agent already works on offers
    // Interrupt and End instead of the hand-over buttons. It still gets its alert controls in the
    // trailing row.
    if (entry.session) {
        if (session.working)
            out.leading << Control{Op::interrupt, QStringLiteral("hand.raised.fill"), QStringLiteral("Interrupt"), words,
                                   QStringLiteral("Ctrl+."),
                                   QStringLiteral("Interrupt (Ctrl+.): stop the step it is on; the session goes on, "
                                                  "waiting for your words")};
        if (session.endable)
            out.leading << Control{Op::end, QStringLiteral("stop.fill"), QStringLiteral("End"), words, QString(),
                                   QStringLiteral("End the agent's process; its page can resume it"), false, true};
    } else if (entry.alert && !entry.alert->agents.isEmpty()) {
        if (density != Density::minimal)
            out.leading << Control{Op::text, QString(), QStringLiteral("Hand to")};
        // Counting starts at 1 and follows the order of the offered list: with two agents the key
        // caps read 1 and 2, and `number` carries the same digit.
        int n = 0;
        for (const QString &kind : entry.alert->agents) {
            ++n;
            out.leading << Control{Op::agent, QStringLiteral("agent:") + kind, agentShortName(kind), words,
                                   QString::number(n),
                                   agentName(kind) + QStringLiteral(" (") + QString::number(n) +
                                       QStringLiteral(") investigates it in the monitor's folder"),
                                   false, false, n};
        }
    } else if (entry.alert) {
        out.leading << Control{Op::text, QString(),
                               agentsInstalled ? QStringLiteral("No agent is offered on this monitor")
                                               : QStringLiteral("No coding agent is installed")};
    }

    const bool doneWords = density != Density::minimal;
    // Without an alert, only a finished entry gets a trailing control; one that asks or works has
    // none.
    if (entry.alert) {
        if (canSnooze)
            out.trailing << Control{Op::snooze, QStringLiteral("moon.zzz"), QStringLiteral("Snooze"), words,
                                    QStringLiteral("S"), QStringLiteral("Snooze (S) for an hour; hold for the others")};
        out.trailing << Control{Op::resolve, QStringLiteral("checkmark.seal"), QStringLiteral("Resolve"), words,
                                QStringLiteral("Shift+E"),
                                QStringLiteral("Resolve (Shift+E): the alert is closed, and its agents' sessions end")};
        out.trailing << Control{Op::done, QStringLiteral("eye"), QStringLiteral("Acknowledge"), doneWords,
                                QStringLiteral("E"),
                                QStringLiteral("Acknowledge (E): out of the Inbox, still open on its page"), true};
    } else if (entry.need == InboxEntry::Need::finished) {
        out.trailing << Control{Op::done, QStringLiteral("checkmark"), QStringLiteral("Done"), doneWords,
                                QStringLiteral("E"), QStringLiteral("Done (E): put away until it finishes another turn"),
                                true};
    }
    return out;
}

Density fit(double available, double fullWidth, double compactWidth)
{
    // An exact fit counts. With 500 available, a full row of 620 and a compact one of 480, the
    // answer is compact.
    if (fullWidth <= available)
        return Density::full;
    if (compactWidth <= available)
        return Density::compact;
    return Density::minimal;
}

double remaining(const QDateTime &until, const QDateTime &now)
{
    // With 1500 ms left this is 1.5, and the result 0.5. A deadline already past gives a negative
    // number, which the clamp turns into 0; more than 3 s stays at 1.
    const double left = double(now.msecsTo(until)) / 1000;
    return std::clamp(left / 3.0, 0.0, 1.0);
}

} // namespace InboxActions
