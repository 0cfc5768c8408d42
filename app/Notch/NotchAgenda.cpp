/*
 * Turns items with a time interval into agenda lines and picks the one link to offer. Each item is
 * first sorted into a phase at the given moment; items without an interval drop out there. The
 * lines are then ordered, labelled and checked for overlaps in one pass, which relies on that
 * order. The link choice walks the items separately and doesn't use the phases.
 */
#include "Notch/NotchAgenda.h"

#include "Notch/RestingBadgeText.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace NotchAgenda {

std::optional<Phase> phase(const ItemDetail &item, const QDateTime &now)
{
    if (!item.when)
        return std::nullopt;
    if (item.when->contains(now))
        return Phase::now;
    return item.tone == ItemDetail::Tone::warning ? Phase::soon : Phase::later;
}

QList<Line> lines(const QList<std::pair<QString, ItemDetail>> &items, const QDateTime &now, const QTimeZone &zone)
{
    // These pointers refer to elements of the caller's list, so a Timed must not outlive it.
    struct Timed {
        const QString *id;
        const ItemDetail *item;
        Phase phase;
    };
    QList<Timed> timed;
    for (const auto &[id, item] : items)
        if (const auto p = phase(item, now))
            timed.append({&id, &item, *p});
    // Live items come first, then start time decides; soon and later are not told apart here.
    // Equal starts keep the caller's order.
    std::stable_sort(timed.begin(), timed.end(), [](const Timed &a, const Timed &b) {
        const bool aNow = a.phase == Phase::now, bNow = b.phase == Phase::now;
        if (aNow != bNow)
            return aNow;
        return a.item->when->start < b.item->when->start;
    });
    QList<Line> result;
    std::optional<QDateTime> latestEnd;
    const QLocale posix = QLocale::c();
    for (const Timed &t : timed) {
        const ItemDetail::Interval &when = *t.item->when;
        // Compares with the latest end so far, not just the previous line's. After 9:00-10:00 and
        // 9:30-9:45, an item at 9:50 still overlaps; one starting at 10:00 doesn't.
        const bool overlaps = latestEnd && when.start < *latestEnd;
        latestEnd = latestEnd ? std::max(*latestEnd, when.end) : when.end;
        QString label;
        switch (t.phase) {
        case Phase::now: label = QStringLiteral("now"); break;
        case Phase::soon: {
            // Rounds up, so 90 seconds reads "in 2 min", and the floor of 1 avoids "in 0 min".
            const qint64 minutes = std::max<qint64>(1, qint64(std::ceil(double(now.msecsTo(when.start)) / 60000.0)));
            label = QStringLiteral("in ") + QString::number(minutes) + QStringLiteral(" min");
            break;
        }
        case Phase::later: {
            const QDateTime start = when.start.toTimeZone(zone);
            // Both dates are taken in the display zone. At 23:50, a start at 00:30 shows its
            // weekday although it is only 40 minutes away.
            const bool today = start.date() == now.toTimeZone(zone).date();
            label = posix.toString(start, today ? QStringLiteral("HH:mm") : QStringLiteral("ddd HH:mm"));
            break;
        }
        }
        result.append({*t.id, t.item->title, label, t.item->glance.join(QStringLiteral(" \u00B7 ")),
                       overlaps ? std::optional(QStringLiteral("overlaps")) : t.item->aside, t.phase});
    }
    return result;
}

std::optional<Action> action(const QList<ItemDetail> &items, const QDateTime &now)
{
    const ItemDetail *live = nullptr;
    const ItemDetail *upcoming = nullptr;
    for (const ItemDetail &item : items) {
        // Every later dereference of the URL and interval depends on this filter, as does the
        // fixed `true` in the returned Action.
        if (!item.openingAcknowledges || !item.url || !item.when || !NotchLinks::opens(*item.url))
            continue;
        const QDateTime &start = item.when->start;
        if (item.when->contains(now)) {
            // Strict comparisons here and below let the first item in the list win a tie.
            if (!live || start > live->when->start)
                live = &item;
        } else if (start > now
                   && (now.secsTo(start) <= joinWindowSeconds || item.tone == ItemDetail::Tone::warning)) {
            if (!upcoming || start < upcoming->when->start)
                upcoming = &item;
        }
    }
    const ItemDetail *chosen = live ? live : upcoming;
    if (!chosen)
        return std::nullopt;
    return Action{chosen->openTitle.value_or(QStringLiteral("Join")), *chosen->url, true};
}

} // namespace NotchAgenda
