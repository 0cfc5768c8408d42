/*
 * Turns a status-page alert's saved row into the item shown for it, first from the row alone and
 * then from the page itself. The row-only builders return nullopt when the column they hang on is
 * absent. The live functions build that saved item first, stop in unknownRow if it or the page
 * address is missing, then fetch a document and pass both to the overload taking fetched data.
 * Those overloads write over the saved item field by field, so whatever they leave alone, such as
 * the reference, still comes from the row.
 */
#include "Services/StatusPage/StatusPageItems.h"

#include "Support/LocalTimes.h"
#include "Support/Times.h"

#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The fallback name stands in only for an absent PAGE value. The three row builders start from
// this item, and the live overloads later inherit its reference and url.
ItemDetail statusPageBase(const SavedFields &row)
{
    ItemDetail item;
    item.reference = row[u"PAGE"_s].value_or(u"Status page"_s);
    item.url = WebLink::url(row[u"URL"_s]);
    item.remoteImages = true;
    return item;
}

// Null and empty values are dropped, so callers can pass optional columns and joined lists without
// testing them: joining an empty list gives an empty string and therefore no fact.
void statusPageFact(QList<ItemDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

std::optional<QString> statusPageDate(const std::optional<QDateTime> &date)
{
    // The explicit optional type is needed because a QString and nullopt have no common type for
    // the conditional. An absent date stays absent and statusPageFact then skips it.
    return date ? std::optional<QString>(StatusPageItems::dateText(*date)) : std::nullopt;
}

} // namespace

void StatusPageItems::unknownRow()
{
    throw WebError::invalid(u"This alert's row does not say which status page it is about."_s);
}

QString StatusPageItems::dateText(const QDateTime &date)
{
    const QLocale locale;
    // Converted before the day is taken, since the day itself can change: 23:30 UTC on March 8 is
    // March 9 at UTC+2. The pattern fixes the order of day, month and year, while the month's name
    // follows the default locale.
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), u"MMM d, yyyy"_s) + u", "_s
           + LocalTimes::hoursAndMinutes(locale, local.time());
}

std::optional<ItemDetail> StatusPageItems::incident(const SavedFields &row)
{
    const auto name = row[u"NAME"_s];
    // NAME is the one column an incident row must have. The nullopt returned here becomes the
    // unknownRow error when the caller is statusPageLive.
    if (!name)
        return std::nullopt;
    ItemDetail item = statusPageBase(row);
    item.title = *name;
    const auto word = StatusPageWords::incident(row[u"STATUS"_s]);
    item.state = word.text;
    item.tone = word.tone;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    item.date = row.date(u"UPDATED"_s, zone);
    // The last update's time wins; the creation time is used only when UPDATED gives no date.
    if (!item.date)
        item.date = row.date(u"CREATED"_s, zone);
    // The impact is used twice: as a readable fact here, and below as a glance entry if
    // StatusPageWords::impact returns one for it.
    if (const auto impact = row[u"IMPACT"_s])
        statusPageFact(item.facts, u"Impact"_s, StatusPageWords::readable(*impact));
    statusPageFact(item.facts, u"Components"_s, row[u"COMPONENTS"_s]);
    if (const auto update = row[u"UPDATE"_s])
        item.bodyHTML = PlainText::html(*update);
    if (const auto impact = StatusPageWords::impact(row[u"IMPACT"_s]))
        item.glance.append(*impact);
    return item;
}

std::optional<ItemDetail> StatusPageItems::component(const SavedFields &row)
{
    const auto name = row[u"NAME"_s];
    if (!name)
        return std::nullopt;
    ItemDetail item = statusPageBase(row);
    item.title = *name;
    const auto word = StatusPageWords::component(row[u"STATUS"_s]);
    item.state = word.text;
    item.tone = word.tone;
    item.date = row.date(u"UPDATED"_s, QTimeZone::systemTimeZone());
    statusPageFact(item.facts, u"Group"_s, row[u"GROUP"_s]);
    if (const auto description = row[u"DESCRIPTION"_s])
        item.bodyHTML = PlainText::html(*description);
    // The group goes into the glance as well as the facts because the live component overload
    // reads it back from the first glance entry. Adding another entry ahead of it would make that
    // overload show the wrong group.
    if (const auto group = row[u"GROUP"_s])
        item.glance.append(*group);
    return item;
}

std::optional<ItemDetail> StatusPageItems::status(const SavedFields &row)
{
    const auto indicator = row[u"INDICATOR"_s];
    // INDICATOR decides whether the row can be shown at all, where the other two builders ask for
    // NAME.
    if (!indicator)
        return std::nullopt;
    ItemDetail item = statusPageBase(row);
    const auto word = StatusPageWords::indicator(indicator);
    item.state = word.text;
    item.tone = word.tone;
    // Without a saved description the title is the same text as the state.
    item.title = row[u"DESCRIPTION"_s].value_or(word.text);
    statusPageFact(item.facts, u"Components affected"_s, row[u"DEGRADED"_s]);
    statusPageFact(item.facts, u"Incidents"_s, row[u"INCIDENTS"_s]);
    return item;
}

ItemDetail StatusPageItems::incident(const std::optional<StatusPageSummary::Incident> &incident, ItemDetail item)
{
    item.isLive = true;
    // An incident missing from the fetched list keeps its saved title, state and facts and gains
    // one more fact saying so. The item still counts as live, because the page was asked.
    if (!incident) {
        item.facts.append({u"Now"_s, u"not among the page's recent incidents"_s});
        return item;
    }
    item.title = incident->name;
    const auto word = StatusPageWords::incident(incident->status);
    item.state = word.text;
    item.tone = word.tone;
    // Emptied first, or the impact saved with the row would stand beside the fresh one.
    item.glance.clear();
    if (const auto impact = StatusPageWords::impact(incident->impact))
        item.glance.append(*impact);
    std::optional<QDateTime> start = ISOTime::date(incident->startedAt);
    // The creation time stands in for a start that is absent or gives no date.
    if (!start)
        start = ISOTime::date(incident->createdAt);
    const std::optional<QDateTime> end = ISOTime::date(incident->resolvedAt);
    item.facts.clear();
    if (incident->impact)
        statusPageFact(item.facts, u"Impact"_s, StatusPageWords::readable(*incident->impact));
    statusPageFact(item.facts, u"Started"_s, statusPageDate(start));
    statusPageFact(item.facts, u"Resolved"_s, statusPageDate(end));
    // An incident without an end gets neither a Resolved nor a Lasted fact. From 10:00 to 11:30
    // the difference handed on is 5400 seconds.
    if (start && end)
        statusPageFact(item.facts, u"Lasted"_s, Durations::text(double(start->secsTo(*end))));
    QStringList names;
    for (const auto &component : incident->components.value_or(QList<StatusPageSummary::Component>()))
        names.append(component.name);
    statusPageFact(item.facts, u"Components"_s, names.join(u", "_s));

    QList<StatusPageSummary::Update> updates = incident->incidentUpdates.value_or(QList<StatusPageSummary::Update>());
    std::stable_sort(updates.begin(), updates.end(), [](const auto &a, const auto &b) {
        const auto da = ISOTime::date(a.createdAt);
        const auto db = ISOTime::date(b.createdAt);
        // Newest first, with undated updates last. Two undated ones compare as equal, which keeps
        // the ordering valid, and the stable sort leaves them in the page's order.
        return da && (!db || *da > *db);
    });
    item.comments.clear();
    for (const auto &update : updates) {
        // The date shown prefers displayAt, though the sort above went by createdAt, so the shown
        // dates need not run strictly downwards.
        std::optional<QDateTime> date = ISOTime::date(update.displayAt);
        if (!date)
            date = ISOTime::date(update.createdAt);
        // The update's status word takes the place of the comment's author, so each entry is
        // headed by the state it announced.
        item.comments.append(ItemDetail::Comment{update.id,
                                                 ItemDetail::Person{StatusPageWords::incident(update.status).text,
                                                                    std::nullopt},
                                                 date, PlainText::html(update.body.value_or(QString())), false});
    }
    item.commentCount = updates.size();
    item.commentsTitle = u"Updates"_s;
    // The saved body held the row's one UPDATE text; the comments now carry the updates, so it is
    // cleared.
    item.bodyHTML.reset();
    // The saved link stays unless the incident's short link gives a URL.
    if (const auto link = WebLink::url(incident->shortlink))
        item.url = link;
    return item;
}

ItemDetail StatusPageItems::component(const std::optional<StatusPageSummary::Component> &component,
                                      const StatusPageSummary &summary, ItemDetail item)
{
    item.isLive = true;
    if (!component) {
        item.facts.append({u"Now"_s, u"no longer on the page"_s});
        return item;
    }
    item.title = component->name;
    const auto word = StatusPageWords::component(component->status);
    item.state = word.text;
    item.tone = word.tone;
    QStringList incidents;
    for (const auto &incident : summary.incidents.value_or(QList<StatusPageSummary::Incident>())) {
        for (const auto &listed : incident.components.value_or(QList<StatusPageSummary::Component>())) {
            // Matched by id, not by name. The break adds an incident's name once even if its
            // component list holds the same id twice.
            if (listed.id == component->id) {
                incidents.append(incident.name);
                break;
            }
        }
    }
    // The fetched component is not asked for its group's name; the one saved by the row builder is
    // taken from the glance, which this overload leaves in place. An empty glance means no Group
    // fact.
    const std::optional<QString> group = item.glance.isEmpty() ? std::nullopt : std::optional(item.glance.first());
    item.facts.clear();
    statusPageFact(item.facts, u"Status now"_s, word.text);
    statusPageFact(item.facts, u"Group"_s, group);
    statusPageFact(item.facts, u"Since"_s, statusPageDate(ISOTime::date(component->updatedAt)));
    statusPageFact(item.facts, u"Incidents"_s, incidents.join(u"; "_s));
    if (summary.status)
        statusPageFact(item.facts, u"Page"_s, summary.status->description);
    // The date, body and link remain those of the saved row; the component's own time appears only
    // in the Since fact.
    return item;
}

ItemDetail StatusPageItems::status(const StatusPageSummary &summary, ItemDetail item)
{
    item.isLive = true;
    // A summary without a status is looked up as nullopt, so state and tone still get a value.
    // This overload has no "not found" case, unlike the other two.
    const auto word = StatusPageWords::indicator(summary.status ? summary.status->indicator : std::nullopt);
    item.state = word.text;
    item.tone = word.tone;
    item.title = summary.status && summary.status->description ? *summary.status->description : word.text;
    QStringList affected;
    for (const auto &component : summary.components.value_or(QList<StatusPageSummary::Component>())) {
        // A component with no status counts as operational and is left out. Groups are skipped
        // too, so only single components are named, each with its state in brackets.
        const QString status = component.status.value_or(u"operational"_s);
        if (component.isGroup() || status == u"operational"_s)
            continue;
        affected.append(component.name + u" ("_s + StatusPageWords::component(status).text + u")"_s);
    }
    QStringList incidents;
    for (const auto &incident : summary.incidents.value_or(QList<StatusPageSummary::Incident>()))
        incidents.append(incident.name);
    item.facts.clear();
    statusPageFact(item.facts, u"Components affected"_s, affected.join(u", "_s));
    statusPageFact(item.facts, u"Incidents"_s, incidents.join(u"; "_s));
    return item;
}

// ---------------------------------------------------------------- live details

namespace {

// A row's page and saved item, read before the page is asked.
struct StatusPageLive {
    StatusPageAddress page;
    ItemDetail saved;
    // May be absent. The lookup then finds nothing, and the incident or component is reported as
    // no longer listed instead of raising an error.
    std::optional<QString> id;
};

// The parameter's type picks the row-only overload when a caller passes
// &StatusPageItems::incident, a name that also has a live overload. Because unknownRow does not
// return, both optionals hold a value by the time they are dereferenced.
StatusPageLive statusPageLive(const SavedFields &row, std::optional<ItemDetail> (*saved)(const SavedFields &))
{
    const auto pageText = row[u"PAGE_URL"_s];
    if (!pageText)
        StatusPageItems::unknownRow();
    std::optional<ItemDetail> item = saved(row);
    if (!item)
        StatusPageItems::unknownRow();
    return StatusPageLive{StatusPageAddress::from(*pageText), std::move(*item), row[u"ID"_s]};
}

// Returns a copy of the first element with the id, so the result does not depend on the list,
// which may be a temporary.
template <typename Each>
std::optional<Each> statusPageWithId(const QList<Each> &all, const std::optional<QString> &id)
{
    for (const Each &each : all) {
        if (id && each.id == *id)
            return each;
    }
    return std::nullopt;
}

} // namespace

ItemDetail StatusPageItems::liveIncident(const SavedFields &row, const std::function<WebClient()> &signIn)
{
    // Runs before signIn is called, so a row without a page or saved item fails without signing in
    // or fetching anything.
    const StatusPageLive live = statusPageLive(row, &StatusPageItems::incident);
    const auto document = StatusPageSummary::fetch<StatusPageSummary::Incidents>(u"incidents"_s, live.page, signIn());
    return incident(statusPageWithId(document.incidents, live.id), live.saved);
}

ItemDetail StatusPageItems::liveComponent(const SavedFields &row, const std::function<WebClient()> &signIn)
{
    const StatusPageLive live = statusPageLive(row, &StatusPageItems::component);
    // Reads the summary, not a list of components alone, because the overload also searches the
    // page's incidents for this component.
    const auto summary = StatusPageSummary::fetch<StatusPageSummary>(u"summary"_s, live.page, signIn());
    return component(statusPageWithId(summary.components.value_or(QList<StatusPageSummary::Component>()), live.id),
                     summary, live.saved);
}

ItemDetail StatusPageItems::liveStatus(const SavedFields &row, const std::function<WebClient()> &signIn)
{
    const StatusPageLive live = statusPageLive(row, &StatusPageItems::status);
    // No id is looked up here: the overall status belongs to the page, so the row's ID is not
    // used.
    return status(StatusPageSummary::fetch<StatusPageSummary>(u"summary"_s, live.page, signIn()), live.saved);
}
