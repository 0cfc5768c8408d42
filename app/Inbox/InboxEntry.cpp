/*
 * Builds queue rows and applies the rules over lists of them. Rows hidden by the user's timestamps
 * are dropped and the rest sorted; counting, grouping and selection then work on a list handed to
 * them. Rows are matched by their id text throughout, both against the hidden ones and between an
 * old and a new list. The numeric values of Need carry the order of urgency, so renumbering them
 * reorders the queue and its sections.
 */
#include "Inbox/InboxEntry.h"

#include <algorithm>

namespace {
QString upperUuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

InboxEntry InboxEntry::forAlert(Need need, Alert alert, std::optional<Session> session, QString title,
                                std::optional<QString> detail, std::optional<QString> note, QDateTime at)
{
    return {need, std::move(alert), std::move(session), std::move(title), std::move(detail), std::move(note), std::move(at)};
}

InboxEntry InboxEntry::forSession(Need need, Session session, QString title, std::optional<QString> detail,
                                  std::optional<QString> note, QDateTime at)
{
    return {need, std::nullopt, std::move(session), std::move(title), std::move(detail), std::move(note), std::move(at)};
}

std::optional<InboxEntry::Need> InboxEntry::needFromRaw(int raw)
{
    // Checked before the cast, so a number outside 0 to 3 does not become a Need without a name.
    if (raw < 0 || raw > 3)
        return std::nullopt;
    return Need(raw);
}

QString InboxEntry::id() const
{
    // The alert comes first, so a row keeps its id when a session joins its alert, and with it any
    // selection or hiding.
    if (alert)
        return QStringLiteral("alert-") + upperUuid(alert->id);
    return QStringLiteral("session-") + (session ? upperUuid(session->id) : QString());
}

namespace Inbox {

QList<InboxEntry> entries(const QList<InboxEntry> &all, const QHash<QString, QDateTime> &hiding)
{
    QList<InboxEntry> kept;
    for (const InboxEntry &entry : all) {
        const auto it = hiding.constFind(entry.id());
        // Hidden until something newer happens: an entry whose time equals the hiding time stays
        // hidden, a later one returns.
        if (it != hiding.constEnd() && !(entry.at > *it))
            continue;
        kept.append(entry);
    }
    // Stable, so entries with equal need and time keep their incoming order. Questions from 9:00
    // and 9:05 stand in that order; two finished entries with those times stand the other way
    // round.
    std::stable_sort(kept.begin(), kept.end(), [](const InboxEntry &a, const InboxEntry &b) {
        if (a.need != b.need)
            return int(a.need) < int(b.need);
        // The question that has waited longest first; otherwise the newest.
        return a.need == InboxEntry::Need::answer ? a.at < b.at : a.at > b.at;
    });
    return kept;
}

int badge(const QList<InboxEntry> &entries)
{
    return int(std::count_if(entries.begin(), entries.end(),
                             [](const InboxEntry &e) { return e.need != InboxEntry::Need::working; }));
}

QList<Section> sections(const QList<InboxEntry> &entries)
{
    QList<Section> result;
    // Walks the values of Need in order, so the bounds must change along with the enum. Needs
    // without entries get no section.
    for (int raw = 0; raw <= 3; ++raw) {
        Section section{InboxEntry::Need(raw), {}};
        for (const InboxEntry &entry : entries)
            if (entry.need == section.need)
                section.entries.append(entry);
        if (!section.entries.isEmpty())
            result.append(section);
    }
    return result;
}

namespace {
qsizetype indexOf(const QList<InboxEntry> &list, const QString &id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id() == id)
            return i;
    return -1;
}
} // namespace

std::optional<QString> selection(const std::optional<QString> &selected, const QList<InboxEntry> &was,
                                 const QList<InboxEntry> &now)
{
    if (now.isEmpty())
        return std::nullopt;
    if (!selected)
        return now.first().id();
    if (indexOf(now, *selected) >= 0)
        return selected;
    // The selected row is gone, so the one now at its old position takes over. With A, B, C and B
    // removed, index 1 selects C; with C removed, index 2 is cut to 1 and selects B. A row missing
    // from the old list too counts as index 0.
    const qsizetype old = std::max<qsizetype>(indexOf(was, *selected), 0);
    return now[std::min(old, now.size() - 1)].id();
}

std::optional<QString> move(const std::optional<QString> &selected, int step, const QList<InboxEntry> &entries)
{
    if (entries.isEmpty())
        return std::nullopt;
    qsizetype at = selected ? indexOf(entries, *selected) : -1;
    // Without a valid selection the start lies just outside the list: a step of 1 lands on the
    // first row, a step of -1 on the last. The clamp below stops at the ends and does not wrap.
    if (at < 0)
        at = step > 0 ? -1 : entries.size();
    return entries[std::clamp<qsizetype>(at + step, 0, entries.size() - 1)].id();
}

QString shortcut()
{
    return QStringLiteral("Ctrl+Alt+I");
}

QString countText(int badge)
{
    if (badge == 0)
        return QStringLiteral("Nothing needs you");
    return QString::number(badge) + (badge == 1 ? QStringLiteral(" needs you") : QStringLiteral(" need you"));
}

} // namespace Inbox
