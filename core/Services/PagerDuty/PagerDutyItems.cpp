/*
 * Turns saved PagerDuty rows into display items, first from the row alone and then, on request,
 * with details read from the API. The row-only incident and shift builders do no network work and
 * give nothing when the row lacks its identifying fields. The live overloads call those builders
 * first or on merged data, then add what the service answers. For an incident only the first
 * request must succeed, and failed side requests become facts on the item, while a live shift lets
 * a failed request reach the caller. The time zone and the current instant come from the struct's
 * two fields, so texts and countdowns within one item agree.
 */
#include "Services/PagerDuty/PagerDutyItems.h"

#include "Support/Text.h"
#include "Support/Times.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString pagerDutyDot = u" \u00B7 "_s;

// Gives nothing for missing, unparsable or non-finite text, so callers can test the result once
// before formatting a span. The C locale makes "90.5" parse the same whatever the user's decimal
// separator is.
std::optional<double> pagerDutyDecimal(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(*text, &ok);
    // A successful parse is not enough, because Qt also reads "inf" and "nan" as doubles, and
    // neither can be shown as a duration.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Drops a missing or empty value together with its label, which lets callers pass optional columns
// and joined lists without checking them first.
void pagerDutyFact(QList<ItemDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        facts.append({label, *value});
}

// Keeps a link only when it points into the service's own web site. Any other address in a row
// leaves the item without a link.
std::optional<QUrl> pagerDutyLink(const std::optional<QString> &text)
{
    const auto url = WebLink::url(text);
    return PagerDutyRegions::isWebLink(url) ? url : std::nullopt;
}

// Marked noreturn because both callers dereference optionals straight after the check that calls
// it. It has to keep throwing, or those dereferences would run on empty values.
[[noreturn]] void pagerDutyNoShift()
{
    throw PagerDutyError::invalid(u"This alert's row does not say which PagerDuty shift it is."_s);
}

} // namespace

// ---------------------------------------------------------------- incidents

ItemDetail::Tone PagerDutyItems::tone(const std::optional<QString> &status)
{
    // An optional without a value equals none of these texts, so a row without a status ends up
    // neutral, as does a status not listed here.
    if (status == u"triggered"_s)
        return ItemDetail::Tone::failed;
    if (status == u"acknowledged"_s)
        return ItemDetail::Tone::warning;
    if (status == u"resolved"_s)
        return ItemDetail::Tone::success;
    return ItemDetail::Tone::neutral;
}

// Replaces the user's own name with "You" by position: names "Ann", "Bob" with ids "P1,P2" and me
// "P2" give "Ann", "You". The two lists must keep the same order for this to hold.
QList<ItemDetail::Person> PagerDutyItems::people(const QStringList &names, const std::optional<QString> &ids,
                                                 const std::optional<QString> &me)
{
    const QStringList idList = ids.value_or(QString()).split(u',');
    // When the counts differ or the user is unknown, positions prove nothing, so names are shown
    // as saved. This test also guards the idList[i] and *me reads in the loop, which run only when
    // it is true.
    const bool aligned = idList.size() == names.size() && me;
    QList<ItemDetail::Person> people;
    for (qsizetype i = 0; i < names.size(); ++i)
        people.append({aligned && idList[i] == *me ? u"You"_s : names[i], std::nullopt});
    return people;
}

QString PagerDutyItems::shown(const QDateTime &date) const
{
    return DateText::formatter(u"EEE d MMM, HH:mm"_s, timeZone).string(date);
}

// Builds the facts that say why this kind of alert fired. Kinds without a case here, the on-call
// ones among them, get an empty list.
QList<ItemDetailFact> PagerDutyItems::alertFacts(const SavedFields &row, PagerDutyKind kind) const
{
    QList<ItemDetailFact> facts;
    switch (kind) {
    case PagerDutyKind::assigned:
        if (const auto at = row.date(u"ASSIGNED_AT"_s, timeZone))
            pagerDutyFact(facts, u"Assigned to you"_s, shown(*at));
        break;
    case PagerDutyKind::status:
        // Without a status there is no fact at all, even if the row says who changed it or when.
        // The name and the time are each added only when present, in that order.
        if (const auto status = row[u"STATUS"_s]) {
            QString value = Text::wordsOfIdentifier(*status);
            if (const auto by = row[u"CHANGED_BY"_s])
                value += u" by "_s + *by;
            if (const auto at = row.date(u"CHANGED_AT"_s, timeZone))
                value += u", "_s + shown(*at);
            facts.append({u"Status changed"_s, value});
        }
        break;
    case PagerDutyKind::staleAcks:
        // The fact depends on a readable duration. Only the first acknowledger is named here, as
        // the full list has its own "Acknowledged by" fact.
        if (const auto seconds = pagerDutyDecimal(row[u"ACKED_FOR"_s])) {
            QString value = Durations::span(*seconds);
            const QStringList acknowledgers = row.list(u"ACKNOWLEDGERS"_s);
            if (!acknowledgers.isEmpty())
                value += u", by "_s + acknowledgers.first();
            facts.append({u"Acknowledged for"_s, value});
        }
        break;
    default:
        break;
    }
    return facts;
}

// The ID column is the one field an incident row must have. Everything else falls back or is left
// out, so a sparse row still yields an item with a reference and a title.
std::optional<ItemDetail> PagerDutyItems::incident(const SavedFields &row, PagerDutyKind kind) const
{
    if (!row[u"ID"_s])
        return std::nullopt;
    ItemDetail item;
    const auto service = row[u"SERVICE"_s];
    const auto number = row[u"NUMBER"_s];
    QStringList reference;
    if (service)
        reference.append(*service);
    if (number)
        reference.append(u"#"_s + *number);
    // Service "Web" and number "42" give "Web #42". With only one of them that part stands alone,
    // and with neither the text is "Incident".
    item.reference = reference.isEmpty() ? u"Incident"_s : reference.join(u' ');
    item.title = row[u"TITLE"_s].value_or(number ? u"#"_s + *number : u"Incident"_s);
    const auto status = row[u"STATUS"_s];
    QStringList state;
    if (status) {
        QString first = Text::wordsOfIdentifier(*status);
        // The duration belongs to the acknowledged state. A live read may find the incident in
        // another status by now, and then the saved ACKED_FOR must not be attached to that status.
        if (kind == PagerDutyKind::staleAcks && *status == u"acknowledged"_s) {
            if (const auto seconds = pagerDutyDecimal(row[u"ACKED_FOR"_s]))
                first += u' ' + Durations::span(*seconds);
        }
        state.append(first);
    }
    if (const auto urgency = row[u"URGENCY"_s])
        state.append(Text::wordsOfIdentifier(*urgency));
    if (!state.isEmpty())
        item.state = state.join(pagerDutyDot);
    item.tone = tone(status);
    item.url = pagerDutyLink(row[u"URL"_s]);
    item.assignees = people(row.list(u"ASSIGNEES"_s), row[u"ASSIGNEE_IDS"_s], row[u"USER_ID"_s]);
    // The date follows what the alert is about: the assignment, the creation, or for other kinds
    // the last change. A missing column leaves the item without a date.
    switch (kind) {
    case PagerDutyKind::assigned:
        item.date = row.date(u"ASSIGNED_AT"_s, timeZone);
        break;
    case PagerDutyKind::incidents:
        item.date = row.date(u"CREATED"_s, timeZone);
        break;
    default:
        item.date = row.date(u"CHANGED_AT"_s, timeZone);
        break;
    }
    const QStringList acknowledgers = row.list(u"ACKNOWLEDGERS"_s);
    std::optional<QString> actor;
    // Chooses the one person named at a glance. A status alert names whoever made the change, with
    // "you" when both ids are known and equal. Other kinds name the first assignee, or the first
    // acknowledger once acknowledged, and nobody once resolved.
    if (kind == PagerDutyKind::status) {
        const auto by = row[u"CHANGED_BY_ID"_s];
        const auto me = row[u"USER_ID"_s];
        actor = by && me && *by == *me ? std::optional(u"you"_s) : row[u"CHANGED_BY"_s];
    } else if (status != u"resolved"_s) {
        if (!item.assignees.isEmpty())
            actor = item.assignees.first().name == u"You"_s ? u"you"_s : item.assignees.first().name;
        if (status == u"acknowledged"_s && !acknowledgers.isEmpty())
            actor = acknowledgers.first();
    }
    if (actor && !actor->isEmpty())
        item.glance.append(*actor);
    // This assigns the whole list, so it has to come before the facts appended below. It also puts
    // the reason for the alert at the top.
    item.facts = alertFacts(row, kind);
    if (const auto urgency = row[u"URGENCY"_s])
        pagerDutyFact(item.facts, u"Urgency"_s, Text::wordsOfIdentifier(*urgency));
    pagerDutyFact(item.facts, u"Priority"_s, row[u"PRIORITY"_s]);
    pagerDutyFact(item.facts, u"Service"_s, service);
    pagerDutyFact(item.facts, u"Escalation policy"_s, row[u"ESCALATION_POLICY"_s]);
    pagerDutyFact(item.facts, u"Acknowledged by"_s, acknowledgers.join(u", "_s));
    pagerDutyFact(item.facts, u"Teams"_s, row[u"TEAMS"_s]);
    item.remoteImages = true;
    return item;
}

// ---------------------------------------------------------------- shifts

QString PagerDutyItems::moment(const QDateTime &date) const
{
    // Counts calendar days in the display zone, not spans of 24 hours. With now at 23:30, a date
    // 45 minutes later is one day ahead and reads "Tomorrow 00:15".
    const qint64 days = now.toTimeZone(timeZone).date().daysTo(date.toTimeZone(timeZone).date());
    QString pattern;
    if (days == 0)
        return u"Today "_s + DateText::formatter(u"HH:mm"_s, timeZone).string(date);
    if (days == 1)
        return u"Tomorrow "_s + DateText::formatter(u"HH:mm"_s, timeZone).string(date);
    // Weekday names stop at six days ahead, since day seven has the same weekday as today. Past
    // dates give a negative count and fall through to the day and month form.
    if (days >= 2 && days <= 6)
        return DateText::formatter(u"EEE HH:mm"_s, timeZone).string(date);
    return DateText::formatter(u"d MMM HH:mm"_s, timeZone).string(date);
}

// Rounds down to whole minutes and treats negative lengths as zero. For example 5400 seconds are
// 90 minutes, shown as "1 h 30 min", 7200 seconds show as "2 h", and 59 seconds as "0 min".
QString PagerDutyItems::hours(double seconds)
{
    const qint64 minutes = std::max<qint64>(0, qint64(seconds / 60));
    if (minutes < 60)
        return QString::number(minutes) + u" min"_s;
    const qint64 whole = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(whole) + u" h"_s;
    return QString::number(whole) + u" h "_s + QString::number(rest) + u" min"_s;
}

// A shift is identified by its escalation policy, by name or at least by id. With neither there is
// no item, and with both the name is used in the reference.
std::optional<ItemDetail> PagerDutyItems::shift(const SavedFields &row, PagerDutyKind kind) const
{
    const auto policy = row[u"POLICY"_s];
    const auto policyID = row[u"POLICY_ID"_s];
    if (!policy && !policyID)
        return std::nullopt;
    const auto level = row[u"LEVEL"_s];
    const auto start = row.date(u"START"_s, timeZone);
    const auto end = row.date(u"END"_s, timeZone);
    const auto schedule = row[u"SCHEDULE"_s];
    ItemDetail item;
    QStringList reference{policy ? *policy : *policyID};
    if (level)
        reference.append(u"L"_s + *level);
    item.reference = reference.join(pagerDutyDot);
    // This local flag hides the member of the same name for the rest of the method. The calls to
    // moment still measure from the member instant.
    const bool now = kind == PagerDutyKind::onCallNow;
    if (now)
        item.title = end ? u"On call until "_s + moment(*end) : u"On call, no end"_s;
    else
        item.title = u"Starts "_s + (start ? moment(*start) : u"soon"_s)
                     + (end ? u" to "_s + moment(*end) : u", no end"_s);
    item.state = now ? u"On call"_s : u"Next"_s;
    item.tone = now ? ItemDetail::Tone::progress : ItemDetail::Tone::open;
    item.url = pagerDutyLink(row[u"URL"_s]);
    // Only a current shift is dated, by its start. An upcoming one carries its start in the title
    // and the facts instead.
    if (now)
        item.date = start;
    if (schedule)
        item.glance.append(*schedule);
    pagerDutyFact(item.facts, u"Schedule"_s, schedule);
    if (start)
        pagerDutyFact(item.facts, u"Starts"_s, shown(*start));
    // Appended directly because an open end is information too: a shift without an end says "Until
    // changed" rather than losing the fact.
    item.facts.append({u"Ends"_s, end ? shown(*end) : u"Until changed"_s});
    if (start && end)
        pagerDutyFact(item.facts, u"Length"_s, hours(double(start->secsTo(*end))));
    pagerDutyFact(item.facts, u"Escalation policy"_s, policy);
    pagerDutyFact(item.facts, u"Level"_s, level);
    item.remoteImages = true;
    return item;
}

ItemDetail PagerDutyItems::shift(const SavedFields &row, PagerDutyKind kind, const QString &policy,
                                 const PagerDutyClient &client) const
{
    // The saved row supplies the base item, and the level is needed to pick matching entries from
    // the policy's answer. Both are checked before the first request goes out.
    std::optional<ItemDetail> item = shift(row, kind);
    const auto level = row.number(u"LEVEL"_s);
    if (!item || !level)
        pagerDutyNoShift();
    const auto me = row[u"USER_ID"_s];
    // Lists the other people on call at the row's level at one instant. Since and until are the
    // same moment, and the answer is filtered again here by level, user and time. A failed request
    // is not caught, so it ends the whole live read.
    const auto others = [&](const QDateTime &instant) {
        const QString at = ISOTime::text(instant.toUTC(), false);
        const auto page = client.get<PagerDutyOnCallPage>(
            u"oncalls"_s,
            {{u"escalation_policy_ids[]"_s, policy}, {u"since"_s, at}, {u"until"_s, at}, {u"time_zone"_s, u"UTC"_s},
             {u"limit"_s, u"100"_s}},
            u"The escalation policy is gone; the saved shift is shown."_s);
        QList<PagerDutyOnCall> kept;
        for (const PagerDutyOnCall &entry : page.oncalls) {
            if (entry.escalationLevel != level)
                continue;
            const std::optional<QString> user = entry.user ? entry.user->id : std::nullopt;
            // With a known user, entries that are the user's own or name no user id are dropped,
            // as they cannot be shown to be someone else. Without a saved user id nobody is
            // filtered out.
            if (me ? (!user || *user == *me) : false)
                continue;
            const auto start = ISOTime::date(entry.start);
            const auto end = ISOTime::date(entry.end);
            // A shift covers its start but not its end. At 09:00 an entry ending at 09:00 is
            // dropped and one starting at 09:00 is kept. A bound that is absent or unreadable does
            // not exclude the entry.
            if (entry.start && start && *start > instant)
                continue;
            if (entry.end && end && *end <= instant)
                continue;
            kept.append(entry);
        }
        return kept;
    };
    // One person can appear in several entries, so names are listed once, and sorted so the text
    // does not depend on the order of the answer. No names gives nothing, which lets callers skip
    // the fact.
    const auto names = [](const QList<PagerDutyOnCall> &entries) -> std::optional<QString> {
        QStringList list;
        for (const PagerDutyOnCall &entry : entries) {
            if (entry.user && entry.user->summary && !list.contains(*entry.user->summary))
                list.append(*entry.user->summary);
        }
        std::sort(list.begin(), list.end());
        return list.isEmpty() ? std::nullopt : std::optional(list.join(u", "_s));
    };
    const auto start = row.date(u"START"_s, timeZone);
    const auto end = row.date(u"END"_s, timeZone);
    if (kind == PagerDutyKind::onCallNow) {
        // In turn: who is on call now, then who takes over at the end.
        const QList<PagerDutyOnCall> alongside = others(now);
        if (end) {
            QList<PagerDutyOnCall> next;
            for (const PagerDutyOnCall &entry : others(*end)) {
                const auto from = ISOTime::date(entry.start);
                // People already on call before the end and staying past it also match that
                // instant, but they are not taking over. Only entries that begin at the end count
                // as next, and one without a readable start is skipped.
                if (from && *from >= *end)
                    next.append(entry);
            }
            if (const auto who = names(next))
                item->facts.append({u"Next on call"_s, *who + u", from "_s + shown(*end)});
            item->state = u"Ends in "_s + Durations::span(double(now.secsTo(*end)));
        }
        if (const auto who = names(alongside))
            item->facts.append({u"Also on call now"_s, *who});
    } else if (start) {
        // Looks one minute before the start, because shifts exclude their end. For a start at
        // 09:00 the query asks about 08:59, when a person whose shift ends at 09:00 is still on
        // call.
        if (const auto who = names(others(start->addSecs(-60))))
            item->facts.append({u"Handover from"_s, *who});
        item->state = u"Starts in "_s + Durations::span(double(now.secsTo(*start)));
    }
    item->isLive = true;
    return *item;
}

// ---------------------------------------------------------------- the live incident

namespace {

struct PagerDutyFetched : Wire::Record<PagerDutyFetched> {
    PagerDutyIncident incident;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"incident", &PagerDutyFetched::incident)); }
};

// Decoding shape private to this source file. Its values are copied into the public LogEntry
// before reaching timeline, which therefore does not depend on how the reply is decoded. The note
// record below works the same way.
struct PagerDutyLogEntryWire : Wire::Record<PagerDutyLogEntryWire> {
    QString id;
    std::optional<QString> type, summary, createdAt;
    std::optional<PagerDutyReference> agent;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PagerDutyLogEntryWire::id), Wire::field(u"type", &PagerDutyLogEntryWire::type),
                            Wire::field(u"summary", &PagerDutyLogEntryWire::summary),
                            Wire::field(u"created_at", &PagerDutyLogEntryWire::createdAt),
                            Wire::field(u"agent", &PagerDutyLogEntryWire::agent));
    }
};

struct PagerDutyLogEntries : Wire::Record<PagerDutyLogEntries> {
    QList<PagerDutyLogEntryWire> logEntries;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"log_entries", &PagerDutyLogEntries::logEntries)); }
};

struct PagerDutyNoteWire : Wire::Record<PagerDutyNoteWire> {
    QString id;
    std::optional<PagerDutyReference> user;
    std::optional<QString> content, createdAt;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &PagerDutyNoteWire::id), Wire::field(u"user", &PagerDutyNoteWire::user),
                            Wire::field(u"content", &PagerDutyNoteWire::content),
                            Wire::field(u"created_at", &PagerDutyNoteWire::createdAt));
    }
};

struct PagerDutyNotes : Wire::Record<PagerDutyNotes> {
    QList<PagerDutyNoteWire> notes;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"notes", &PagerDutyNotes::notes)); }
};

// Strings are returned without JSON quotes, so a table cell shows plain text. Nested objects,
// arrays, numbers and booleans appear as compact JSON.
QString pagerDutyJSONText(const JSONValue &value)
{
    if (value.isString())
        return value.stringValue();
    if (value.isNull())
        return u"null"_s;
    return QString::fromUtf8(value.data(JSONFormat::compact));
}

} // namespace

// Reads the reply by hand because an alert's details may be an object or a string. A body of an
// unexpected shape gives an empty result instead of an error, so the incident simply shows no
// source or details.
PagerDutyItems::FirstAlert PagerDutyItems::firstAlert(const HTTPReply &reply)
{
    FirstAlert result;
    const std::optional<JSONValue> root = JSONValue::parse(reply.body);
    if (!root || !root->isObject())
        return result;
    const JSONValue *alerts = root->member(u"alerts");
    if (!alerts || !alerts->isArray() || alerts->arrayValue().isEmpty())
        return result;
    // One element that is not an object discards the whole answer, even though only the first
    // alert is used.
    for (const JSONValue &each : alerts->arrayValue()) {
        if (!each.isObject())
            return result;
    }
    const JSONValue &alert = alerts->arrayValue().first();
    QStringList source;
    if (const JSONValue *integration = alert.member(u"integration"); integration && integration->isObject()) {
        if (const JSONValue *summary = integration->member(u"summary"); summary && summary->isString())
            source.append(summary->stringValue());
    }
    if (const JSONValue *severity = alert.member(u"severity"); severity && severity->isString())
        source.append(severity->stringValue());
    // The second test catches a lone empty string, which makes the list non-empty but its joined
    // text empty.
    if (!source.isEmpty() && !source.join(u", "_s).isEmpty())
        result.source = source.join(u", "_s);
    const JSONValue *body = alert.member(u"body");
    const JSONValue *details = body && body->isObject() ? body->member(u"details") : nullptr;
    if (details && details->isObject()) {
        QStringList keys = details->objectValue().names();
        // Sorts by code point. Comparing QString directly goes by UTF-16 units, which would put
        // characters above U+FFFF before those from U+E000 to U+FFFF.
        std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
        QStringList rows;
        // Keys and values come from the alert's sender and go into HTML, so both are escaped to
        // appear as text. The keys were taken from this same object, so the member lookup finds
        // each one.
        for (const QString &key : keys)
            rows.append(u"<tr><th>"_s + PlainText::escaped(key) + u"</th><td>"_s
                        + PlainText::escaped(pagerDutyJSONText(*details->member(key))) + u"</td></tr>"_s);
        result.details = u"<table>\n"_s + rows.join(u'\n') + u"\n</table>"_s;
    } else if (details && details->isString() && PlainText::nonBlank(details->stringValue())) {
        result.details = u"<pre>"_s + PlainText::escaped(details->stringValue()) + u"</pre>"_s;
    }
    return result;
}

// Merges log entries and notes into one list and marks the entry that matches the alert. The match
// needs a saved time and a fitting entry type, so kinds without a case below get no highlight.
QList<ItemDetail::Comment> PagerDutyItems::timeline(const QList<LogEntry> &entries, const QList<Note> &notes,
                                                    const SavedFields &row, PagerDutyKind kind) const
{
    std::optional<QDateTime> compared;
    QSet<QString> types;
    switch (kind) {
    case PagerDutyKind::assigned:
        compared = row.date(u"ASSIGNED_AT"_s, timeZone);
        types = {u"assign_log_entry"_s, u"escalate_log_entry"_s};
        break;
    case PagerDutyKind::status: {
        compared = row.date(u"CHANGED_AT"_s, timeZone);
        const auto status = row[u"STATUS"_s];
        // An absent or unlisted status leaves the type set empty, and then no entry can match.
        if (status == u"triggered"_s)
            types = {u"trigger_log_entry"_s};
        else if (status == u"acknowledged"_s)
            types = {u"acknowledge_log_entry"_s};
        else if (status == u"resolved"_s)
            types = {u"resolve_log_entry"_s};
        break;
    }
    case PagerDutyKind::staleAcks:
        compared = row.date(u"CHANGED_AT"_s, timeZone);
        types = {u"acknowledge_log_entry"_s};
        break;
    default:
        break;
    }
    QList<ItemDetail::Comment> comments;
    bool highlighted = false;
    for (const LogEntry &entry : entries) {
        ItemDetail::Comment comment;
        comment.id = u"log-"_s + entry.id;
        if (entry.agent && entry.agent->summary)
            comment.author = ItemDetail::Person{*entry.agent->summary, std::nullopt};
        comment.date = ISOTime::date(entry.createdAt);
        comment.html = PlainText::html(entry.summary.value_or(QString()));
        // Allows five seconds either way between the saved time and the log. For a change saved at
        // 10:00:00, an entry at 10:00:04 matches and one at 10:00:06 does not. Only the first
        // match in the service's order is marked.
        if (!highlighted && compared && comment.date && entry.type && types.contains(*entry.type)
            && std::abs(compared->secsTo(*comment.date)) <= 5) {
            comment.isHighlighted = true;
            highlighted = true;
        }
        comments.append(comment);
    }
    for (const Note &note : notes) {
        ItemDetail::Comment comment;
        comment.id = u"note-"_s + note.id;
        if (note.user && note.user->summary)
            comment.author = ItemDetail::Person{*note.user->summary, std::nullopt};
        comment.date = ISOTime::date(note.createdAt);
        comment.html = PlainText::html(note.content.value_or(QString()));
        comments.append(comment);
    }
    // Puts the highlighted entry first, then newest to oldest, with undated ones last. The sort is
    // stable, so at equal times log entries stay ahead of notes, as they were appended.
    std::stable_sort(comments.begin(), comments.end(), [](const ItemDetail::Comment &a, const ItemDetail::Comment &b) {
        if (a.isHighlighted != b.isHighlighted)
            return a.isHighlighted;
        return a.date && (!b.date || *a.date > *b.date);
    });
    return comments;
}

ItemDetail PagerDutyItems::incident(const SavedFields &row, PagerDutyKind kind, const QString &id,
                                    const PagerDutyClient &client) const
{
    const QStringList base{u"incidents"_s, id};
    // The incident first; the side requests follow in turn, each allowed to fail.
    const QUrl url = client.url(base, {{u"include[]"_s, u"assignees"_s}, {u"include[]"_s, u"acknowledgers"_s}});
    PagerDutyFetched fetched;
    // This request supplies the item itself, so its failure ends the read. A forbidden answer is
    // rethrown with a sentence about the incident's service, and other errors pass unchanged.
    try {
        fetched = PagerDutyClient::decode<PagerDutyFetched>(client.get(
            url, u"This incident no longer exists in PagerDuty (merged or deleted). The saved copy is shown."_s));
    } catch (const PagerDutyError &error) {
        if (error.kind() == PagerDutyError::Kind::forbidden)
            throw PagerDutyError::forbidden(u"this user can no longer see this incident's service"_s);
        throw;
    }
    const PagerDutyIncident &incident = fetched.incident;
    const auto savedMe = row[u"USER_ID"_s];
    // The user is rebuilt from the saved row, which spares a separate request for the token's
    // owner. A row without a user id gives an empty one.
    PagerDutyUser me{savedMe.value_or(QString()), {}, std::nullopt};
    if (!row[u"URGENCY"_s])
        me.abilities = QSet<QString>();
    SavedFieldValues merged;
    const auto fresh = PagerDutyQuery::fields(incident, me, now);
    // Columns the fresh incident has no value for are left out of the merged row, so later lookups
    // find them absent.
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        if (it.value())
            merged.insert(it.key(), *it.value());
    }
    // These columns describe the alert as it fired, so the saved values win over fresh ones. A
    // column the row never had is removed too, or a fresh value could pass for part of the saved
    // alert.
    for (const QString &column : {u"ASSIGNED_AT"_s, u"CHANGED_AT"_s, u"CHANGED_BY"_s, u"CHANGED_BY_ID"_s,
                                  u"ACKED_FOR"_s, u"USER_ID"_s}) {
        if (const auto saved = row[column])
            merged.insert(column, *saved);
        else
            merged.remove(column);
    }
    const SavedFields mergedRow(merged);
    // Reuses the row-only builder on the merged columns, so saved and live items share their
    // layout. It gives nothing only when the ID is absent, which here means the answer held no
    // usable incident.
    std::optional<ItemDetail> built = this->incident(mergedRow, kind);
    if (!built)
        throw HTTPFetchError::unreadable(u"PagerDuty's answer has no incident"_s);
    ItemDetail item = *built;
    // The builder made assignees from names alone. They are rebuilt from the assignments to gain
    // pictures and to compare each id directly. The glance text was set earlier and does not
    // change.
    item.assignees.clear();
    for (const auto &assignment : incident.assignments.value_or(QList<PagerDutyIncident::Assignment>())) {
        if (!assignment.assignee)
            continue;
        const auto &person = *assignment.assignee;
        QString name = person.name ? *person.name : person.summary ? *person.summary : u"Unknown"_s;
        if (savedMe && person.id == *savedMe)
            name = u"You"_s;
        item.assignees.append({name, WebLink::image(person.avatarUrl)});
    }
    if (incident.alertCounts) {
        QStringList parts;
        if (incident.alertCounts->triggered)
            parts.append(QString::number(*incident.alertCounts->triggered) + u" triggered"_s);
        if (incident.alertCounts->resolved)
            parts.append(QString::number(*incident.alertCounts->resolved) + u" resolved"_s);
        pagerDutyFact(item.facts, u"Alerts"_s, parts.join(u", "_s));
    }
    // Sorting by creation, ascending, with a limit of one asks for the oldest alert. A failure
    // here costs only the source and body, and is reported as a "Details" fact.
    try {
        const HTTPReply reply = client.get(client.url(base + QStringList{u"alerts"_s},
                                                      {{u"limit"_s, u"1"_s}, {u"sort_by"_s, u"created_at:asc"_s}}),
                                           std::nullopt);
        const FirstAlert alert = firstAlert(reply);
        pagerDutyFact(item.facts, u"Source"_s, alert.source);
        item.bodyHTML = alert.details;
    } catch (const std::exception &error) {
        item.facts.append({u"Details"_s, u"unavailable: "_s + errorMessage(error)});
    }
    if (incident.conferenceBridge) {
        // The bridge's web address is preferred, with its phone number used only when there is no
        // address.
        const auto bridge = incident.conferenceBridge->conferenceUrl ? incident.conferenceBridge->conferenceUrl
                                                                     : incident.conferenceBridge->conferenceNumber;
        pagerDutyFact(item.facts, u"Conference bridge"_s, bridge);
    }
    std::optional<QString> timelineError;
    QList<LogEntry> entries;
    QList<Note> notes;
    try {
        const auto read = client.get<PagerDutyLogEntries>(
            base + QStringList{u"log_entries"_s},
            {{u"is_overview"_s, u"true"_s}, {u"limit"_s, u"25"_s}, {u"time_zone"_s, u"UTC"_s}}, std::nullopt);
        for (const auto &entry : read.logEntries)
            entries.append({entry.id, entry.type, entry.summary, entry.createdAt, entry.agent});
    } catch (const std::exception &error) {
        timelineError = errorMessage(error);
    }
    // Notes are requested only after the log was read. If either fails, no timeline is shown at
    // all, so a partial one is never mistaken for the full history.
    if (!timelineError) {
        try {
            const auto read = client.get<PagerDutyNotes>(base + QStringList{u"notes"_s}, {}, std::nullopt);
            for (const auto &note : read.notes)
                notes.append({note.id, note.user, note.content, note.createdAt});
        } catch (const std::exception &error) {
            timelineError = errorMessage(error);
        }
    }
    if (timelineError) {
        item.facts.append({u"Timeline"_s, u"unavailable: "_s + *timelineError});
    } else {
        // Passes the saved row, not the merged one. The highlight needs the status and time from
        // the same moment: an alert saved as triggered must still find its trigger entry after the
        // incident is resolved.
        item.comments = timeline(entries, notes, row, kind);
        item.commentCount = entries.size() + notes.size();
    }
    item.commentsTitle = u"Timeline"_s;
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- live items of rows

ItemDetail PagerDutyItems::liveIncident(const SavedFields &row, PagerDutyKind kind,
                                        const std::function<PagerDutyClient()> &signIn) const
{
    const auto id = row[u"ID"_s];
    // The id becomes part of the request path, so its form is checked first. Sign-in runs only
    // after this test, so a bad row fails without obtaining a client.
    if (!id || !PagerDutyQuery::isID(*id))
        throw PagerDutyError::invalid(u"This alert's row does not say which PagerDuty incident it is."_s);
    return incident(row, kind, *id, signIn());
}

ItemDetail PagerDutyItems::liveShift(const SavedFields &row, PagerDutyKind kind,
                                     const std::function<PagerDutyClient()> &signIn) const
{
    const auto policy = row[u"POLICY_ID"_s];
    // The policy id is required here, although the row-only shift accepts a policy name alone,
    // because the on-call query filters by id. A level that is not a number is refused before
    // sign-in.
    if (!policy || !PagerDutyQuery::isID(*policy) || !row.number(u"LEVEL"_s))
        pagerDutyNoShift();
    return shift(row, kind, *policy, signIn());
}
