/*
 * Holds the steps that open and close an agent card, the side a card opens to, and the text of a
 * usage card. Opening takes three steps: work out the starting geometry, store it with the session
 * in the shared state, then set the open width and ring inset. The start must be worked out before
 * the session is stored, since it looks at the session already on show.
 */
#include "Notch/NotchCards.h"

#include "Support/LocalTimes.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace NotchCards {

// Gives nothing when this cell's card is already showing. If the cell is hovered, the start
// matches its tooltip, with the ring at half height: a height of 80 gives an inset of 40.
// Otherwise it starts at the open width.
std::optional<AgentCardStart> agentCardStart(const NotchState &state, const NotchAgentSession &session)
{
    if (state.showsAgentSession() && state.agentSession && state.agentSession->cellId == session.cellId)
        return std::nullopt;
    const NotchCell *hovered = state.hoveredCell();
    if (hovered && hovered->id == session.cellId) {
        const double height = state.cardHeight(*hovered);
        return AgentCardStart{QSizeF(NotchLayout::tooltipLength, height), height / 2};
    }
    return AgentCardStart{QSizeF(openWidth, 96), openRingInset};
}

void stageAgentCard(NotchState &state, const NotchAgentSession &session, const AgentCardStart &start)
{
    state.agentCardSize = start.size;
    state.agentCardRingInset = start.ringInset;
    state.agentSession = session;
}

void openAgentCard(NotchState &state)
{
    // Only the width changes; the height stays as staged.
    state.agentCardSize.setWidth(openWidth);
    state.agentCardRingInset = openRingInset;
}

bool closesAgentCard(const NotchState &state, const NotchAgentSession &builtFor)
{
    // Compares the whole session, not just its cell, so a card built for an earlier session
    // doesn't close the one that replaced it.
    return state.agentSession && *state.agentSession == builtFor;
}

QString tooltipDirection(NotchEdge edge)
{
    // The direction points away from the screen edge, so the card opens inwards.
    switch (edge) {
    case NotchEdge::right:
        return QStringLiteral("leading");
    case NotchEdge::left:
        return QStringLiteral("trailing");
    case NotchEdge::top:
        return QStringLiteral("down");
    case NotchEdge::bottom:
        break;
    }
    return QStringLiteral("up");
}

ResetCardText resetCardText(const UsageAlertEvent &event, const QLocale &locale, const QTimeZone &zone)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("UsageResetCard", text); };
    ResetCardText card;
    QString prefix;
    switch (event.kind) {
    case UsageAlertKind::reset:
        card.title = tr("%1 Reset").arg(event.providerName);
        card.subtitle = tr("%1 limit refreshed").arg(event.windowLabel);
        card.status = tr("Quota is available (0% used)");
        prefix = tr("Next reset");
        break;
    case UsageAlertKind::sessionLimitReached:
        card.title = tr("%1 Limit Reached").arg(event.providerName);
        card.subtitle = tr("%1 limit is spent").arg(event.windowLabel);
        card.status = tr("Session limit reached (100% used)");
        prefix = tr("Resets at");
        card.critical = true;
        break;
    case UsageAlertKind::weeklyLimitReached:
        card.title = tr("%1 Weekly Limit").arg(event.providerName);
        card.subtitle = tr("%1 limit is spent").arg(event.windowLabel);
        card.status = tr("Weekly limit reached (100% used)");
        prefix = tr("Resets at");
        card.critical = true;
        break;
    }
    // Without a reset time the line stays unset. Both values go into one arg() call, so a percent
    // sign in the prefix is not taken for a placeholder.
    if (event.resetsAt)
        card.resetLine = tr("%1 %2").arg(prefix, LocalTimes::hoursAndMinutes(locale, event.resetsAt->toTimeZone(zone).time()));
    return card;
}

} // namespace NotchCards
