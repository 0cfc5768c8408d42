/*
 * Turns a cell's rows and sessions into what its hover card lists, as plain values without drawing
 * anything. Window rows are gathered into groups and each is given a kind; sessions are put in
 * order, cut to a cap and turned into rows with texts, tints and offered actions. The functions
 * keep no state: the time, the locale and the island's abilities are passed to sessionList().
 */
#include "Notch/NotchTooltip.h"

#include "Usage/UsageNumbers.h"

#include "Connectors/AgentKind.h"
#include "WatchCenter/ElapsedCopy.h"

#include <QtCore/QCoreApplication>

#include <algorithm>

namespace NotchTooltip {

QList<Group> groupedWindows(const QList<NotchRow> &windows)
{
    QList<Group> groups;
    for (const NotchRow &row : windows) {
        // Only the last group is looked at, so groups A, A, B, A give three entries. Two missing
        // titles compare equal, so neighbouring rows without a group share one untitled entry,
        // named by the first row's id.
        const bool joins = !groups.isEmpty() && groups.last().title == row.group;
        if (joins) {
            groups.last().rows << row;
            continue;
        }
        groups << Group{row.group.value_or(row.id), row.group, {row}};
    }
    return groups;
}

namespace {
// Lower ranks are listed first.
int rank(AgentSession::State state)
{
    switch (state) {
    case AgentSession::State::waiting: return 0;
    case AgentSession::State::busy: return 1;
    case AgentSession::State::success: return 2;
    case AgentSession::State::idle: break;
    }
    return 3;
}
} // namespace

QList<AgentSession> ordered(const QList<AgentSession> &sessions, bool keepsOrder)
{
    QList<AgentSession> agents, alerts;
    for (const AgentSession &session : sessions)
        (session.agent ? agents : alerts) << session;
    // The sort is stable, so alerts with equal state and time keep the order they came in. Agents
    // are never sorted.
    if (!keepsOrder)
        std::stable_sort(alerts.begin(), alerts.end(), [](const AgentSession &a, const AgentSession &b) {
            if (rank(a.state) != rank(b.state))
                return rank(a.state) < rank(b.state);
            return a.since > b.since;
        });
    return agents + alerts;
}

QString stateTint(AgentSession::State state)
{
    switch (state) {
    case AgentSession::State::busy: return QStringLiteral("textPrimary");
    case AgentSession::State::waiting: return QStringLiteral("watch");
    case AgentSession::State::success: return QStringLiteral("ample");
    case AgentSession::State::idle: break;
    }
    return QStringLiteral("secondaryInk");
}

SessionList sessionList(const QList<AgentSession> &sessions, int cap, bool keepsOrder, const QDateTime &now,
                        const Handlers &handlers, const QLocale &locale)
{
    SessionList list;
    const QList<AgentSession> all = ordered(sessions, keepsOrder);
    // A negative cap shows no rows. With 7 sessions and a cap of 4, 4 rows are made and `hidden`
    // is 3.
    const int shown = std::min(int(all.size()), std::max(cap, 0));
    for (int i = 0; i < shown; ++i) {
        const AgentSession &s = all[i];
        SessionRow row;
        row.id = s.id;
        row.name = s.name;
        row.status = s.label.value_or(QCoreApplication::translate("SessionList", qPrintable(AgentSession::word(s.state))));
        row.tint = stateTint(s.state);
        if (s.agent)
            row.agent = AgentKinds::rawValue(*s.agent);
        row.busy = s.state == AgentSession::State::busy || s.state == AgentSession::State::waiting;
        // An empty reason counts as none, so the row falls back to its ordinary detail.
        const bool waitsFor = s.state == AgentSession::State::waiting && s.waitingFor && !s.waitingFor->isEmpty();
        row.detail = waitsFor ? *s.waitingFor : s.detail;
        row.trailing = s.trailingDetail.value_or(ElapsedCopy::text(s.since, now, locale));
        // Alert rows only: an agent at work is neither snoozed nor handed on.
        row.offersSnooze = handlers.snooze && s.snoozes && !s.agent;
        if (handlers.openLink && s.link)
            row.linkTitle = s.link->title;
        // The agents to hand a row to are listed only if the island can ask one.
        if (handlers.askAgent && !s.agent)
            for (AgentKind kind : s.agents)
                row.agents << AgentKinds::rawValue(kind);
        list.rows << row;
    }
    list.hidden = int(all.size()) - shown;
    if (list.hidden > 0)
        list.more = QCoreApplication::translate("SessionList", "and %1 more").arg(list.hidden);
    return list;
}

// The order of the tests matters: a money row stays "money" even without a fraction. A row with no
// fraction, value or detail ends up "plain".
QString rowKind(const NotchRow &row)
{
    if (row.money)
        return QStringLiteral("money");
    if (!row.usedFraction && (row.used || !row.detail.isEmpty()))
        return QStringLiteral("compact");
    return QStringLiteral("plain");
}

// Either amount may be missing; joining the parts puts the dot only between two.
QString moneyText(const NotchRow &row)
{
    if (!row.money)
        return {};
    QStringList parts;
    const auto amount = [&](double value) {
        return row.currency ? UsageNumbers::money(value, *row.currency, QLocale()) : UsageNumbers::fixed(value, 2);
    };
    if (row.used)
        parts << amount(*row.used) + QStringLiteral(" used");
    if (row.remaining)
        parts << amount(*row.remaining) + QStringLiteral(" left");
    return parts.join(QStringLiteral(" · "));
}

} // namespace NotchTooltip
