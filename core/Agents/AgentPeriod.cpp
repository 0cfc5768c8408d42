/*
 * Turns a list of conversations and agent records into totals for a run of calendar days, and
 * formats token counts and durations as short text. The day window is used only to count alerts:
 * make stores the conversations exactly as passed, without checking their dates. Projects, usage
 * and the partial flag are worked out from that stored list at each call.
 */
#include "Agents/AgentPeriod.h"

#include <QtCore/QSet>

#include <cmath>

namespace {

qint64 roundedHalfAway(double x)
{
    return qint64(std::round(x));
}

QString scaled(double x, const char *suffix)
{
    // Small values keep one decimal and larger ones are whole: 1,230,000 tokens become "1.2M",
    // 12,600,000 become "13M".
    if (x < 10) {
        // One digit after a point, whatever the user's locale.
        return QString::number(x, 'f', 1) + QLatin1String(suffix);
    }
    return QString::number(roundedHalfAway(x)) + QLatin1String(suffix);
}

} // namespace

QString AgentUsage::compact(qint64 n)
{
    if (n <= 999)
        return QString::number(n);
    if (n > 999'999'999)
        return scaled(double(n) / 1e9, "B");
    // The bound sits where rounding to thousands would reach four digits: 999,499 gives "999k",
    // while 999,500 moves on to "1.0M" instead of "1000k".
    if (n > 999'499)
        return scaled(double(n) / 1e6, "M");
    return QString::number(roundedHalfAway(double(n) / 1000.0)) + u'k';
}

QString AgentUsage::tokensText() const
{
    return compact(total()) + QStringLiteral(" tokens");
}

QString AgentUsage::durationText(double seconds)
{
    // Truncated, not rounded, so 59.9 seconds is still under a minute; 3,725 seconds is 62 whole
    // minutes, shown as "1 h 2 min".
    const qint64 minutes = qint64(std::trunc(seconds / 60));
    if (minutes < 1)
        return QStringLiteral("under a minute");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QStringLiteral(" h");
    return QString::number(minutes / 60) + QStringLiteral(" h ") + QString::number(minutes % 60)
           + QStringLiteral(" min");
}

QDateTime AgentPeriod::start(qint64 days, const QDateTime &now, const QTimeZone &zone)
{
    // The date depends on the zone, so it is taken there before counting back: with 7 days on the
    // 10th, the first day is the 4th.
    const QDate today = now.toTimeZone(zone).date();
    const QDate first = today.addDays(1 - days);
    const QDateTime midnight = first.startOfDay(zone);
    if (!midnight.isValid())
        return now;
    return midnight.toUTC();
}

AgentPeriod AgentPeriod::make(QList<AgentConversationSummary> conversations, const QList<AgentRecord> &records,
                              qint64 days, const QDateTime &now, const QTimeZone &zone)
{
    AgentPeriod period;
    period.days = days;
    period.conversations = std::move(conversations);
    const QDateTime from = start(days, now, zone);
    QSet<QUuid> alerts;
    for (const AgentRecord &record : records) {
        // One time inside the window is enough, so a record created earlier but started again or
        // ended within it counts. The set then counts an alert once, however many records share
        // it.
        const bool inside = record.createdAt >= from || record.startedAt >= from
                            || (record.endedAt && *record.endedAt >= from);
        if (inside && record.alertID())
            alerts.insert(*record.alertID());
    }
    period.alerts = alerts.size();
    return period;
}

qint64 AgentPeriod::projects() const
{
    QSet<QString> names;
    for (const AgentConversationSummary &conversation : conversations) {
        if (!conversation.workingDirectory)
            continue;
        // Only the last folder name counts: "/srv/app" and "/home/app/" are one project, and "/"
        // has no parts and adds none.
        const QStringList parts = conversation.workingDirectory->split(u'/', Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            names.insert(parts.last());
    }
    return names.size();
}

AgentUsage AgentPeriod::usage() const
{
    AgentUsage sum;
    for (const AgentConversationSummary &conversation : conversations) {
        // A conversation without usage adds nothing here; partial() reports that the sum has such
        // gaps.
        if (conversation.usage)
            sum = sum + *conversation.usage;
    }
    return sum;
}

bool AgentPeriod::partial() const
{
    for (const AgentConversationSummary &conversation : conversations) {
        if (!conversation.usage)
            return true;
    }
    return false;
}

QString AgentPeriod::title() const
{
    if (days == 1)
        return QStringLiteral("today");
    return QStringLiteral("last ") + QString::number(days) + QStringLiteral(" days");
}
