#pragma once
// The agents' work over the last few days: conversations, project folders,
// tokens, and the distinct alerts handed to an agent.

#include "Agents/AgentConversation.h"
#include "Agents/AgentRecord.h"

#include <QtCore/QTimeZone>

struct AgentPeriod {
    qint64 days = 1;
    QList<AgentConversationSummary> conversations;
    qint64 alerts = 0;

    // The calendar is the Gregorian one in `zone`.
    static AgentPeriod make(QList<AgentConversationSummary> conversations, const QList<AgentRecord> &records,
                            qint64 days, const QDateTime &now, const QTimeZone &zone);
    // Midnight of the day holding `now`, moved back (days - 1) days.
    static QDateTime start(qint64 days, const QDateTime &now, const QTimeZone &zone);

    qint64 sessions() const { return conversations.size(); }
    qint64 projects() const;
    AgentUsage usage() const;
    bool partial() const;
    QString title() const;

    bool operator==(const AgentPeriod &) const = default;
};
