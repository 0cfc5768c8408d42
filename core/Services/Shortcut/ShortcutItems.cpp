/*
 * Builds the items shown for Shortcut stories and iterations, each from one of two sources: a
 * saved row of text columns, or a live record from the API. Both paths start from the same base
 * item and share the helpers for tones, labels, facts and dates, so the two forms look alike. A
 * saved row gives a short item, or nothing when its identifying column is missing. A live record
 * also gets an HTML body, stories get their latest comments, and the item is marked live. Ids in
 * live records are turned into state and member names through the Names lookup, which has to be
 * filled beforehand.
 */
#include "Services/Shortcut/ShortcutItems.h"

#include "Connectors/MarkdownHTML.h"

using namespace Qt::StringLiterals;

namespace {

// An absent type equals none of these texts and so falls through to neutral, as does an unknown
// one.
ItemDetail::Tone shortcutStoryTone(const std::optional<QString> &type)
{
    if (type == u"unstarted"_s)
        return ItemDetail::Tone::open;
    if (type == u"started"_s)
        return ItemDetail::Tone::progress;
    if (type == u"done"_s)
        return ItemDetail::Tone::success;
    return ItemDetail::Tone::neutral;
}

ItemDetail::Tone shortcutIterationTone(qint64 open)
{
    return open < 1 ? ItemDetail::Tone::success : ItemDetail::Tone::warning;
}

// Makes a code readable: "in_progress" becomes "In progress". Only the first letter is raised.
std::optional<QString> shortcutReading(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString shown = *text;
    shown.replace(u'_', u' ').replace(u'-', u' ');
    // Must come before the first character is touched, since an empty string has none.
    if (shown.isEmpty())
        return std::nullopt;
    shown[0] = shown[0].toUpper();
    return shown;
}

QString shortcutDay(const QDateTime &date)
{
    // The day is that of the system's time zone, so a moment near midnight UTC can show as the day
    // before or after.
    return DateText::formatter(u"d MMM"_s, QTimeZone::systemTimeZone()).string(date);
}

QString shortcutShortDate(const QDateTime &date)
{
    return DateText::formatter(u"d MMM yyyy"_s, QTimeZone::systemTimeZone()).string(date);
}

std::optional<QString> shortcutDue(const std::optional<QDateTime> &deadline)
{
    return deadline ? std::optional<QString>(u"Due "_s + shortcutDay(*deadline)) : std::nullopt;
}

QString shortcutEnd(const std::optional<QDateTime> &end)
{
    return end ? u"Ends "_s + shortcutDay(*end) : u"Ending"_s;
}

// The blocked mark comes first and has its own colour; the other labels are passed without one.
QList<ItemDetail::Label> shortcutLabels(const QStringList &names, bool blocked)
{
    QList<ItemDetail::Label> labels;
    if (blocked)
        labels.append({u"Blocked"_s, u"e5484d"_s});
    for (const QString &name : names)
        labels.append({name, std::nullopt});
    return labels;
}

// The list has at least one entry, because a missing or empty owner text becomes "No owner"; the
// due date follows only if there is one.
QStringList shortcutGlance(const std::optional<QString> &owners, const std::optional<QDateTime> &deadline)
{
    QStringList glance{owners && !owners->isEmpty() ? *owners : u"No owner"_s};
    if (const auto due = shortcutDue(deadline))
        glance.append(*due);
    return glance;
}

// Leaves out missing and empty values, so callers can hand over optional fields without testing
// them.
void shortcutFact(QList<ItemDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

ItemDetail shortcutBase()
{
    ItemDetail item;
    item.remoteImages = true;
    return item;
}

} // namespace

// Only the ID column is required. For ID 42, a row without KEY and TITLE still gets the reference
// "sc-42" and the title "Story 42".
std::optional<ItemDetail> ShortcutItems::story(const SavedFields &row, bool moved)
{
    const auto id = row[u"ID"_s];
    if (!id)
        return std::nullopt;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    ItemDetail item = shortcutBase();
    item.reference = row[u"KEY"_s].value_or(u"sc-"_s + *id);
    item.title = row[u"TITLE"_s].value_or(u"Story "_s + *id);
    item.state = row[u"STATE"_s];
    item.tone = shortcutStoryTone(row[u"STATE_TYPE"_s]);
    item.url = WebLink::url(row[u"URL"_s]);
    // A story listed for having moved shows when it moved; if that date is missing or unreadable,
    // the date of the last update stands in.
    item.date = moved ? row.date(u"MOVED"_s, zone) : std::nullopt;
    if (!item.date)
        item.date = row.date(u"UPDATED"_s, zone);
    // Saved cells are text, so only the exact word "true" counts as blocked.
    item.labels = shortcutLabels(row.list(u"LABELS"_s), row[u"BLOCKED"_s] == u"true"_s);
    shortcutFact(item.facts, u"Type"_s, shortcutReading(row[u"TYPE"_s]));
    shortcutFact(item.facts, u"Estimate"_s, row[u"ESTIMATE"_s]);
    shortcutFact(item.facts, u"Owners"_s, row[u"OWNERS"_s]);
    item.glance = shortcutGlance(row[u"OWNERS"_s], row.date(u"DEADLINE"_s, zone));
    return item;
}

std::optional<ItemDetail> ShortcutItems::iteration(const SavedFields &row)
{
    const auto name = row[u"NAME"_s];
    if (!name)
        return std::nullopt;
    bool ok = false;
    // A missing column becomes an empty string, which fails to parse just as other text that is no
    // number does; both count as 0 open stories.
    qint64 open = row[u"OPEN"_s].value_or(QString()).toLongLong(&ok);
    if (!ok)
        open = 0;
    const auto end = row.date(u"END"_s, QTimeZone::systemTimeZone());
    ItemDetail item = shortcutBase();
    item.reference = u"Iteration"_s;
    item.title = *name;
    item.state = shortcutEnd(end);
    item.tone = shortcutIterationTone(open);
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = end;
    shortcutFact(item.facts, u"Open stories"_s, row[u"OPEN"_s]);
    shortcutFact(item.facts, u"Done stories"_s, row[u"DONE"_s]);
    // Shown only when the total is known: POINTS 8 and POINTS_DONE 5 give "5 of 8", and a missing
    // POINTS_DONE gives "0 of 8".
    if (const auto points = row[u"POINTS"_s])
        item.facts.append({u"Points done"_s, row[u"POINTS_DONE"_s].value_or(u"0"_s) + u" of "_s + *points});
    item.glance = {QString::number(open) + u" open"_s, row[u"DONE"_s].value_or(u"0"_s) + u" done"_s};
    return item;
}

ItemDetail ShortcutItems::story(const ShortcutStory &story, const ShortcutRows::Names &names, bool moved)
{
    // A story without a state id gets the end iterator, the same value a failed lookup returns, so
    // the one test below covers both cases. The iterator is read only when that test succeeds.
    const auto found = story.workflowStateId ? names.statesByID.constFind(*story.workflowStateId)
                                             : names.statesByID.cend();
    const bool known = found != names.statesByID.cend();
    QStringList owners;
    for (const QString &owner : story.ownerIds.value_or(QStringList()))
        owners.append(names.member(owner));
    ItemDetail item = shortcutBase();
    const QString id = QString::number(story.id);
    item.reference = u"sc-"_s + id;
    item.title = story.name;
    item.state = known ? std::optional<QString>(found->name) : std::nullopt;
    item.tone = shortcutStoryTone(known ? found->type : std::nullopt);
    item.url = WebLink::url(story.appUrl);
    // A requester missing from the lookup is left out entirely, so neither the author nor the
    // "Requested by" fact shows a raw id.
    const std::optional<QString> requester =
        story.requestedById && names.memberNames.contains(*story.requestedById)
            ? std::optional<QString>(names.memberNames.value(*story.requestedById))
            : std::nullopt;
    if (requester)
        item.author = ItemDetail::Person{*requester, std::nullopt};
    item.date = moved ? ISOTime::date(story.movedAt) : std::nullopt;
    if (!item.date)
        item.date = ISOTime::date(story.updatedAt);
    for (const QString &owner : owners)
        item.assignees.append({owner, std::nullopt});
    QStringList labels;
    for (const ShortcutStory::Label &label : story.labels.value_or(QList<ShortcutStory::Label>()))
        labels.append(label.name);
    // Comparing with true makes an absent flag count as not blocked.
    item.labels = shortcutLabels(labels, story.blocked == true);
    const auto deadline = ISOTime::date(story.deadline);
    shortcutFact(item.facts, u"Type"_s, shortcutReading(story.storyType));
    shortcutFact(item.facts, u"Estimate"_s, Cells::number(story.estimate));
    shortcutFact(item.facts, u"Owners"_s, owners.join(u", "_s));
    shortcutFact(item.facts, u"Requested by"_s, requester);
    shortcutFact(item.facts, u"Deadline"_s,
                 deadline ? std::optional<QString>(shortcutShortDate(*deadline)) : std::nullopt);
    shortcutFact(item.facts, u"Iteration"_s,
                 story.iterationId ? std::optional<QString>(u"#"_s + QString::number(*story.iterationId)) : std::nullopt);
    shortcutFact(item.facts, u"Epic"_s,
                 story.epicId ? std::optional<QString>(u"#"_s + QString::number(*story.epicId)) : std::nullopt);
    if (PlainText::nonBlank(story.description))
        item.bodyHTML = MarkdownHTML::html(*story.description);
    QList<ShortcutStory::Comment> comments;
    for (const ShortcutStory::Comment &comment : story.comments.value_or(QList<ShortcutStory::Comment>())) {
        // Filtering comes before counting, so commentCount covers only comments with text that are
        // not deleted. It also guarantees that the text read in the next loop is present.
        if (comment.deleted == true || !PlainText::nonBlank(comment.text))
            continue;
        comments.append(comment);
    }
    item.commentCount = comments.size();
    // Takes the last shownComments entries in their given order. If the limit were 10, a list of
    // 12 would start at index 2; a shorter list starts at 0 instead of a negative index.
    for (const ShortcutStory::Comment &each : comments.mid(std::max<qsizetype>(0, comments.size() - shownComments))) {
        ItemDetail::Comment comment;
        comment.id = QString::number(each.id);
        // A comment whose author is not in the lookup is still shown, only without a name.
        if (each.authorId && names.memberNames.contains(*each.authorId))
            comment.author = ItemDetail::Person{names.memberNames.value(*each.authorId), std::nullopt};
        comment.date = ISOTime::date(each.createdAt);
        comment.html = MarkdownHTML::html(*each.text);
        item.comments.append(comment);
    }
    item.glance = shortcutGlance(owners.isEmpty() ? std::nullopt : std::optional<QString>(owners.join(u", "_s)),
                                 deadline);
    item.isLive = true;
    return item;
}

// Counts the open stories while writing one HTML list entry for each, then adds the iteration's
// own statistics. The stories are passed in by the caller and should be those of this iteration,
// as nothing here compares their iteration ids.
ItemDetail ShortcutItems::iteration(const ShortcutIteration &iteration, const QList<ShortcutStory> &stories,
                                    const ShortcutRows::Names &names)
{
    QStringList lines;
    qsizetype open = 0;
    for (const ShortcutStory &story : stories) {
        if (story.archived == true || story.completed == true)
            continue;
        const auto found = story.workflowStateId ? names.statesByID.constFind(*story.workflowStateId)
                                                 : names.statesByID.cend();
        const bool known = found != names.statesByID.cend();
        // A story whose state is unknown cannot be shown to be done, so it stays in the list as
        // open.
        if (known && found->type == u"done"_s)
            continue;
        ++open;
        // Titles, state names and owners are free text placed into HTML, so each is escaped before
        // it joins the line.
        QString title = PlainText::escaped(story.name);
        // The title becomes a link only when the address is accepted. The encoded address is
        // escaped too, because it sits inside a quoted attribute.
        if (const auto url = WebLink::url(story.appUrl))
            title = u"<a href=\""_s + PlainText::escaped(url->toString(QUrl::FullyEncoded)) + u"\">"_s + title
                    + u"</a>"_s;
        // A finished line reads like "<li>sc-42 Fix login <em>In review</em> · Ann</li>", with the
        // state and the owners present only when known.
        QString line = u"<li>sc-"_s + QString::number(story.id) + u" "_s + title;
        if (known)
            line += u" <em>"_s + PlainText::escaped(found->name) + u"</em>"_s;
        if (story.ownerIds && !story.ownerIds->isEmpty()) {
            QStringList owners;
            for (const QString &owner : *story.ownerIds)
                owners.append(names.member(owner));
            line += u" \u00B7 "_s + PlainText::escaped(owners.join(u", "_s));
        }
        lines.append(line + u"</li>"_s);
    }
    // Done stories were skipped above, so their number comes from the statistics, as does the
    // tone, while the open figure is the loop's count.
    const auto &stats = iteration.stats;
    const qint64 done = stats ? stats->numStoriesDone.value_or(0) : 0;
    const auto end = ISOTime::date(iteration.endDate);
    const auto start = ISOTime::date(iteration.startDate);
    ItemDetail item = shortcutBase();
    item.reference = u"Iteration"_s;
    item.title = iteration.name;
    item.state = shortcutEnd(end);
    item.tone = shortcutIterationTone(stats ? stats->open() : 0);
    item.url = WebLink::url(iteration.appUrl);
    item.date = end;
    shortcutFact(item.facts, u"Status"_s, shortcutReading(iteration.status));
    shortcutFact(item.facts, u"Started"_s, start ? std::optional<QString>(shortcutShortDate(*start)) : std::nullopt);
    item.facts.append({u"Open stories"_s, QString::number(open)});
    item.facts.append({u"Done stories"_s, QString::number(done)});
    // Without a total there is nothing to measure against, so the fact is left out; a missing done
    // value counts as 0.
    if (stats && stats->numPoints)
        item.facts.append({u"Points done"_s, QString::number(stats->numPointsDone.value_or(0)) + u" of "_s
                                                 + QString::number(*stats->numPoints)});
    // The heading and list tags are added only when there are lines, so an empty list is never
    // written.
    item.bodyHTML = lines.isEmpty() ? u"<p>Every story is done.</p>"_s
                                    : (QStringList{u"<h4>Still open</h4>"_s, u"<ul>"_s} + lines
                                       + QStringList{u"</ul>"_s})
                                          .join(u'\n');
    item.glance = {QString::number(open) + u" open"_s, QString::number(done) + u" done"_s};
    item.isLive = true;
    return item;
}
