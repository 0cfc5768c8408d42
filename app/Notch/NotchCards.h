#pragma once
// The island's cards beyond their geometry: how an agent card opens (staged
// at its start size, then widened), what a usage-reset card says, on which
// side of the island cards open (where a card's tail may sit is the
// shell's: Agents/TooltipShape.h).

#include "Bar/NotchEdge.h"
#include "Notch/NotchState.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>

enum class UsageAlertKind { reset, sessionLimitReached, weeklyLimitReached };

// A provider's limit window was refreshed or spent: the card at its cell.
struct UsageAlertEvent {
    UsageAlertKind kind = UsageAlertKind::reset;
    QString providerID;
    QString providerName;
    QString windowLabel;
    QString glyph;
    double previousFraction = 0;
    double currentFraction = 0;
    std::optional<QDateTime> resetsAt;
    bool operator==(const UsageAlertEvent &) const = default;
};

namespace NotchCards {

// The agent card's standard width and ring inset once it is open.
constexpr double openWidth = 560;
constexpr double openRingInset = 32;

// Where an agent card starts before it widens: from the showing tooltip's
// size when its cell is hovered, else at its standard size.
struct AgentCardStart {
    QSizeF size;
    double ringInset = 0;
    bool operator==(const AgentCardStart &) const = default;
};
// None when a card of the same cell shows already: then only the session
// changes and the card keeps its size and place.
std::optional<AgentCardStart> agentCardStart(const NotchState &state, const NotchAgentSession &session);
// Applies the start without animation; the caller widens it on the next turn.
void stageAgentCard(NotchState &state, const NotchAgentSession &session, const AgentCardStart &start);
void openAgentCard(NotchState &state);
// A card's close counts only while the model still shows that session.
bool closesAgentCard(const NotchState &state, const NotchAgentSession &builtFor);

// "leading", "trailing", "down" or "up": the side cards open on.
QString tooltipDirection(NotchEdge edge);

struct ResetCardText {
    QString title;
    QString subtitle;
    QString status;
    QString resetLine; // empty without a reset time
    bool critical = false; // the status reads in the critical tint, else ample
    bool operator==(const ResetCardText &) const = default;
};
ResetCardText resetCardText(const UsageAlertEvent &event, const QLocale &locale, const QTimeZone &zone);

} // namespace NotchCards
