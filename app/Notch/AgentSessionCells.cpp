/*
 * Builds the agents cell and its rows from conversation summaries, taking the current time and the
 * session lookups from the caller and keeping no state. Each summary becomes one row, tied to a
 * session when a record is found and otherwise to a resume action if there is one. The two hashes
 * are filled under the same composite key, so whoever handles a row can find what belongs to it.
 */
#include "Notch/AgentSessionCells.h"

#include "Notch/RestingBadgeText.h"
#include "WatchCenter/ElapsedCopy.h"

#include "Agents/AgentAdapter.h"

namespace AgentSessionCells {

QString rowKey(const QString &cellID, const QString &rowID)
{
    return cellID + QChar(0x1F) + rowID;
}

// A `since` later than `now` is clamped to zero elapsed time instead of giving a negative
// countdown.
QString shortElapsed(const QDateTime &since, const QDateTime &now)
{
    // The same short words as a countdown, over the time gone by.
    return RestingBadgeText::shortCountdown(now.addMSecs(std::max<qint64>(0, since.msecsTo(now))), now);
}

NotchCell agentsSnapshot(const QList<AgentConversationSummary> &summaries, const QList<AgentKind> &agents,
                         const QDateTime &now)
{
    NotchCell cell;
    cell.id = agentsCellID();
    cell.displayName = QStringLiteral("Agents");
    cell.glyph = QStringLiteral("agents");
    for (AgentKind kind : agents)
        cell.agents.append(AgentKinds::rawValue(kind));
    cell.headlineID = QStringLiteral("agents");
    cell.plan = QStringLiteral("Your coding agents");
    cell.opensAgentCards = true;

    bool fresh = false;
    // An update time ahead of `now` gives a negative difference and counts as fresh as well.
    for (const AgentConversationSummary &summary : summaries)
        if (summary.updatedAt.msecsTo(now) < 60000)
            fresh = true;
    NotchRow window;
    window.id = QStringLiteral("agents");
    window.label = QStringLiteral("Latest sessions");
    window.detail = QStringLiteral("Click one that runs to bring it to the front");
    // The empty test also guards `first()`. The age is taken from the first summary, so the list
    // has to arrive newest first.
    window.usedText = fresh || summaries.isEmpty() ? QString() : shortElapsed(summaries.first().updatedAt, now);
    window.bandOverride = 0;
    window.prefersUsedText = true;
    cell.windows = {window};
    return cell;
}

AgentRows agentRows(const QList<AgentConversationSummary> &summaries, const QDateTime &now, const Lookups &lookups)
{
    AgentRows result;
    for (const AgentConversationSummary &summary : summaries) {
        const AgentSession::State busy = AgentSession::State::busy;
        AgentSession row;
        row.id = QStringLiteral("conversation:") + summary.file;
        const QString key = rowKey(agentsCellID(), row.id);
        // `recordOf`, `resume` and `link` may be left unset, but `state` is called unchecked as
        // soon as a record is found and must be set along with `recordOf`.
        const std::optional<AgentRecord> record = lookups.recordOf ? lookups.recordOf(summary) : std::nullopt;
        std::optional<CardAction> resume;
        // Resuming is looked up just for conversations without a record, so a row never offers
        // both a session and a resume.
        if (record)
            result.rowSessions.insert(key, record->id);
        else if (lookups.resume)
            resume = lookups.resume(summary);
        if (resume)
            result.rowResumes.insert(key, *resume);
        // A record's own state decides when there is one, even if its log has been quiet for long;
        // without one, a write 59 s ago is active and one 60 s ago is idle.
        const bool active = record ? lookups.state(record->id).runs() : summary.updatedAt.msecsTo(now) < 60000;
        const AgentAdapter &adapter = AgentAdapters::adapter(summary.kind);
        row.name = record ? record->title : summary.project().value_or(adapter.name());
        row.detail = adapter.shortName();
        row.state = active ? busy : AgentSession::State::idle;
        row.label = active ? QStringLiteral("working") : ElapsedCopy::text(summary.updatedAt, now);
        row.since = summary.updatedAt;
        if (!record)
            row.processID = summary.processID;
        row.trailingDetail = summary.usage ? summary.usage->tokensText() : QString();
        row.agent = summary.kind;
        // A row with a record links to its session; without one, the link is the resume action,
        // possibly none.
        row.link = record ? (lookups.link ? lookups.link(record->id) : std::nullopt) : resume;
        result.rows.append(row);
    }
    return result;
}

} // namespace AgentSessionCells
