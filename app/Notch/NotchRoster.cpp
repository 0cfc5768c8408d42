#include "Notch/NotchRoster.h"

#include <QtCore/QSet>

#include <algorithm>
#include <functional>

namespace NotchRoster {

namespace {

// Monitors on show because something happened stand in front of the pinned
// ones; a pinned monitor keeps its place at the end even with new alerts.
QStringList order(const QList<Entry> &entries)
{
    QStringList ids;
    for (const Entry &e : entries)
        if (!e.inNotch && e.unseen)
            ids << e.id;
    for (const Entry &e : entries)
        if (!e.inNotch && !e.unseen)
            ids << e.id;
    for (const Entry &e : entries)
        if (e.inNotch)
            ids << e.id;
    return ids;
}

} // namespace

Layout layout(const QList<Entry> &entries, int capacity)
{
    capacity = std::max(capacity, minimumCapacity);
    QList<Entry> wanted, idle;
    for (const Entry &e : entries)
        (e.wanted() ? wanted : idle) << e;

    Layout result;
    if (idle.isEmpty() && wanted.size() <= capacity) {
        result.shown = order(wanted);
        return result;
    }
    if (wanted.size() < capacity) {
        result.shown = order(wanted);
        for (const Entry &e : idle)
            result.hidden << e.id;
        return result;
    }
    // The wanted ones do not all fit beside the "more" cell: rank them, new
    // alerts first, then work in hand, then failures, then the pinned.
    const QList<std::function<bool(const Entry &)>> passes{
        [](const Entry &e) { return e.unseen; },
        [](const Entry &e) { return e.inHand && !e.unseen; },
        [](const Entry &e) { return e.failing && !e.unseen && !e.inHand; },
        [](const Entry &e) { return e.inNotch && !e.unseen && !e.failing && !e.inHand; },
    };
    QSet<QString> selected;
    for (const auto &pass : passes)
        for (const Entry &e : wanted)
            if (int(selected.size()) < capacity - 1 && pass(e))
                selected.insert(e.id);
    QList<Entry> shown;
    for (const Entry &e : entries)
        if (selected.contains(e.id))
            shown << e;
        else
            result.hidden << e.id;
    result.shown = order(shown);
    return result;
}

} // namespace NotchRoster
