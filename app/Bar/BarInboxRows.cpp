/*
 * Turns inbox entries into rows of plain values. rows() takes the first entries in the order given
 * and fills one row from each, calling line() for the wording of the second line, which takes the
 * agent's short name from its adapter. moreText() counts what rows() left out, so both must use
 * the same limit.
 */
#include "Bar/BarInboxRows.h"

#include "Agents/AgentAdapter.h"

namespace BarInboxRows {

QString countText(int badge)
{
    return Inbox::countText(badge);
}

QString shortName(const QString &kind)
{
    const auto known = AgentKinds::fromRawValue(kind);
    return known ? AgentAdapters::adapter(*known).shortName() : kind;
}

QString name(const QString &kind)
{
    const auto known = AgentKinds::fromRawValue(kind);
    return known ? AgentAdapters::adapter(*known).name() : kind;
}

QString line(const InboxEntry &entry)
{
    const QString agent = entry.session ? shortName(entry.session->agent) : QString();
    switch (entry.need) {
    case InboxEntry::Need::answer:
        return agent + QStringLiteral(" asks: ") + entry.note.value_or(QStringLiteral("a choice"));
    case InboxEntry::Need::finished:
        return agent + QStringLiteral(" finished") + (entry.note ? QStringLiteral(": ") + *entry.note : QString());
    case InboxEntry::Need::new_:
    case InboxEntry::Need::working:
        return entry.detail.value_or(QString());
    }
    return {};
}

QList<Row> rows(const QList<InboxEntry> &entries, const QSet<QString> &snoozable)
{
    QList<Row> result;
    // mid() stops at the end of a shorter list, so fewer than six entries need no check.
    for (const InboxEntry &entry : entries.mid(0, shown)) {
        Row row;
        row.id = entry.id();
        row.title = entry.title;
        row.line = line(entry);
        row.asks = entry.need == InboxEntry::Need::answer;
        if (entry.session)
            row.agent = entry.session->agent;
        // The alert decides the mark even when there is a session; row.agent then still names the
        // session's agent. The hand-over buttons appear only while the entry has no session.
        if (entry.alert) {
            row.mark = Row::Mark::provider;
            row.provider = entry.alert->provider;
            if (!entry.session)
                row.agentButtons = entry.alert->agents.mid(0, 3);
        } else if (entry.session) {
            row.mark = Row::Mark::agent;
        }
        row.snoozes = snoozable.contains(row.id);
        row.acknowledges = entry.alert.has_value();
        result << row;
    }
    return result;
}

std::optional<QString> moreText(const QList<InboxEntry> &entries)
{
    // Six entries give no text; eight give "2 more in the Inbox".
    if (entries.size() <= shown)
        return std::nullopt;
    return QString::number(entries.size() - shown) + QStringLiteral(" more in the Inbox");
}

} // namespace BarInboxRows
