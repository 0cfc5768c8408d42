/*
 * Turns the text of a PagerDuty monitor into a checked query, sends it and shapes the answer into
 * rows. The PagerDutyQuery constructor reads the filter words and throws on the first problem;
 * run() then calls parameters() for the request, reads the pages and builds one row per entry
 * kept. On-call kinds and incident kinds part ways in both parameters() and run(), with their own
 * endpoint, columns and row building. A query holds no user data: the signed-in user and the
 * current time are passed in, so "team:mine" and the time windows are worked out at each run.
 */
#include "Services/PagerDuty/PagerDutyMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/Text.h"
#include "Support/Times.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// Built once on first use and handed out by reference. fromRawValue() searches this list, so a
// kind left out of it could never be found by its text.
const QList<PagerDutyKind> &PagerDutyKinds::allCases()
{
    static const QList<PagerDutyKind> list{PagerDutyKind::assigned,  PagerDutyKind::incidents,
                                           PagerDutyKind::status,    PagerDutyKind::staleAcks,
                                           PagerDutyKind::onCallNow, PagerDutyKind::onCallNext};
    return list;
}

// These texts are also the ids in the provider's table of kinds, and PagerDutyProvider::kind()
// looks a kind up there by this text. Changing one side alone breaks that lookup.
QString PagerDutyKinds::rawValue(PagerDutyKind kind)
{
    switch (kind) {
    case PagerDutyKind::assigned:
        return u"pagerduty.assigned"_s;
    case PagerDutyKind::incidents:
        return u"pagerduty.incidents"_s;
    case PagerDutyKind::status:
        return u"pagerduty.status"_s;
    case PagerDutyKind::staleAcks:
        return u"pagerduty.stale-acks"_s;
    case PagerDutyKind::onCallNow:
        return u"pagerduty.oncall-now"_s;
    case PagerDutyKind::onCallNext:
        return u"pagerduty.oncall-next"_s;
    }
    // Reached only by a value outside the enum, since each named kind returns above.
    return QString();
}

// Compares the text with rawValue() of each kind in turn, so the two directions cannot drift
// apart. The match is exact, letter case included.
std::optional<PagerDutyKind> PagerDutyKinds::fromRawValue(QStringView text)
{
    for (const PagerDutyKind kind : allCases()) {
        if (text == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

std::optional<QString> PagerDutyOnCall::identity() const
{
    // A missing reference and a reference without an id both count as empty text here.
    const auto id = [](const std::optional<PagerDutyReference> &reference) {
        return reference ? reference->id.value_or(QString()) : QString();
    };
    const QStringList parts{id(user), id(schedule), id(escalationPolicy)};
    // Level and times alone do not make an identity: with user, schedule and policy all lacking an
    // id there is nothing to tell one entry from another.
    if (parts.join(QString()).isEmpty())
        return std::nullopt;
    // Absent values stay in as empty text, so each value keeps its position between the
    // separators. Without that, an id of a schedule and the same id of a policy could give equal
    // identities. The separator is a control character (unit separator) that is not expected in
    // ids or times.
    return (parts + QStringList{Cells::number(escalationLevel).value_or(QString()), start.value_or(QString()),
                                end.value_or(QString())})
        .join(u'\x1f');
}

// ---------------------------------------------------------------- lengths

std::optional<double> PagerDutyQuery::duration(const QString &word)
{
    // The shortest length is one digit and its unit, like "5m"; this also keeps back() and
    // chopped() below off an empty word.
    if (word.size() < 2)
        return std::nullopt;
    qint64 unit = 0;
    switch (word.back().unicode()) {
    case u'm':
        unit = 60;
        break;
    case u'h':
        unit = 3600;
        break;
    case u'd':
        unit = 86400;
        break;
    default:
        return std::nullopt;
    }
    // For "30m" the digits are "30": number goes 0, 3, 30, and 30 times 60 gives 1800 seconds. A
    // sign, a space or a decimal point fails the digit test, so "1.5h" is refused.
    const QStringView digits = QStringView(word).chopped(1);
    qint64 number = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The range is checked before every step, so neither the number nor
        // the number times its unit can overflow.
        if (number > (std::numeric_limits<qint64>::max() / unit - (c.unicode() - u'0')) / 10)
            return std::nullopt;
        number = number * 10 + (c.unicode() - u'0');
    }
    // "0m" parses as digits but is no length, so it is refused like any other bad word.
    if (number <= 0)
        return std::nullopt;
    return double(number * unit);
}

// Picks the largest unit that divides the length evenly. 86400 seconds are 1440 minutes and read
// "1 day"; 129600 are 2160 minutes, no whole number of days, and read "36 hours"; 5400 read "90
// min". Seconds beyond a whole minute are cut off.
QString PagerDutyQuery::length(double seconds)
{
    const qint64 minutes = qint64(seconds / 60);
    // Zero is divisible by everything, so without the first test a length under a minute would
    // read "0 days" instead of "0 min".
    if (minutes != 0 && minutes % 1440 == 0) {
        const qint64 days = minutes / 1440;
        return QString::number(days) + (days == 1 ? u" day"_s : u" days"_s);
    }
    if (minutes != 0 && minutes % 60 == 0) {
        const qint64 hours = minutes / 60;
        return QString::number(hours) + (hours == 1 ? u" hour"_s : u" hours"_s);
    }
    return QString::number(minutes) + u" min"_s;
}

bool PagerDutyQuery::isID(QStringView text)
{
    // all_of is true for an empty range, so empty text has to be refused first.
    if (text.isEmpty())
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    });
}

// ---------------------------------------------------------------- parsing

namespace {

// The filter words handed to the parser for each kind. The constructor reads the same set of keys
// whatever the kind, so this list is where a kind says which of them it takes. A new word needs an
// entry here as well as code that reads it.
QStringList pagerDutyKeys(PagerDutyKind kind)
{
    switch (kind) {
    case PagerDutyKind::assigned:
        return {u"service"_s, u"status"_s, u"urgency"_s};
    case PagerDutyKind::incidents:
    case PagerDutyKind::status:
        return {u"service"_s, u"team"_s, u"scope"_s, u"status"_s, u"urgency"_s};
    case PagerDutyKind::staleAcks:
        return {u"older"_s, u"service"_s, u"team"_s, u"scope"_s, u"urgency"_s};
    case PagerDutyKind::onCallNow:
        return {u"user"_s, u"policy"_s, u"schedule"_s};
    case PagerDutyKind::onCallNext:
        return {u"within"_s, u"user"_s, u"policy"_s, u"schedule"_s};
    }
    return {};
}

// Checks each value given for `key` and returns them upper-cased, so "pabc123" and "PABC123" make
// the same query. The first bad value throws, and the message repeats the key and value as typed;
// a key that was not given yields an empty list.
QStringList pagerDutyIDs(const KeyValueFilters &filters, const QString &key)
{
    QStringList ids;
    for (const QString &value : filters.values.value(key)) {
        if (!PagerDutyQuery::isID(value))
            throw PagerDutyError::invalid(key + u':' + value + u" is not a PagerDuty ID, like "_s + key
                                          + u":PABC123."_s);
        ids.append(value.toUpper());
    }
    return ids;
}

} // namespace

// The order of the checks decides which problem is reported when there are several. Services and
// teams must be read before the scope, because scope:all is refused beside them and the "pick
// something" check looks at all three.
PagerDutyQuery::PagerDutyQuery(PagerDutyKind kind, const QString &body) : kind(kind)
{
    const bool onCall = PagerDutyKinds::isOnCall(kind);
    const KeyValueFilters filters = KeyValueFilters::parse<PagerDutyError>(
        body, pagerDutyKeys(kind), {u"service"_s, u"team"_s, u"policy"_s, u"schedule"_s}, {},
        onCall ? u"policy:PABC123"_s : u"service:PABC123"_s);
    services = pagerDutyIDs(filters, u"service"_s);
    policies = pagerDutyIDs(filters, u"policy"_s);
    schedules = pagerDutyIDs(filters, u"schedule"_s);
    // Teams are not read with pagerDutyIDs() because "mine" is a marker and not an ID. It is
    // stored in lower case while IDs are stored in upper case, so the two cannot be confused
    // later. parameters() replaces the marker with the user's teams.
    for (const QString &value : filters.values.value(u"team"_s)) {
        if (value.compare(u"mine"_s, Qt::CaseInsensitive) == 0) {
            teams.append(u"mine"_s);
            continue;
        }
        if (!isID(value))
            throw PagerDutyError::invalid(u"team:"_s + value + u" is not a PagerDuty ID, like team:PABC123."_s);
        teams.append(value.toUpper());
    }
    // The word is checked but not stored: parameters() sends the signed-in user's id for the
    // on-call kinds whether or not user:me was written.
    if (const auto user = filters.first(u"user"_s); user && user->compare(u"me"_s, Qt::CaseInsensitive) != 0)
        throw PagerDutyError::invalid(u"user:"_s + *user + u": only your own shifts are watched, so write user:me."_s);
    if (const auto scope = filters.first(u"scope"_s)) {
        if (scope->compare(u"all"_s, Qt::CaseInsensitive) != 0)
            throw PagerDutyError::invalid(u"scope:"_s + *scope + u" is not a scope: write scope:all for every incident."_s);
        if (!services.isEmpty() || !teams.isEmpty())
            throw PagerDutyError::invalid(
                u"scope:all watches every incident: remove service: and team:, or scope:all."_s);
        everyIncident = true;
    }
    // These three kinds are not tied to the user, so an empty choice would watch the whole account
    // by accident. That has to be asked for with scope:all. The assigned and on-call kinds are
    // narrowed by user id instead.
    if ((kind == PagerDutyKind::incidents || kind == PagerDutyKind::status || kind == PagerDutyKind::staleAcks)
        && services.isEmpty() && teams.isEmpty() && !everyIncident)
        throw PagerDutyError::invalid(
            u"Pick a service or a team, or choose all incidents: service:PABC123, team:mine or scope:all."_s);

    const QStringList allStatuses{u"triggered"_s, u"acknowledged"_s, u"resolved"_s};
    // mid(0, 2) drops "resolved" for the assigned kind, which leaves triggered and acknowledged.
    const QStringList allowed = kind == PagerDutyKind::assigned ? allStatuses.mid(0, 2) : allStatuses;
    QStringList given = filters.items(u"status"_s, allowed);
    // Defaults when no status was written. The status kind follows an incident through to its end,
    // so it includes resolved; the stale kind has no status word and is fixed to acknowledged. The
    // on-call kinds get a default too, but parameters() returns before using it.
    if (given.isEmpty()) {
        if (kind == PagerDutyKind::status)
            given = allStatuses;
        else if (kind == PagerDutyKind::staleAcks)
            given = {u"acknowledged"_s};
        else
            given = {u"triggered"_s, u"acknowledged"_s};
    }
    // Copies in the fixed order of allStatuses, which also removes repeats.
    // "acknowledged,triggered" and "triggered,acknowledged" therefore give equal queries and the
    // same request.
    for (const QString &status : allStatuses) {
        if (given.contains(status))
            statuses.append(status);
    }

    const QStringList urgencies = filters.items(u"urgency"_s, {u"high"_s, u"low"_s});
    if (!urgencies.isEmpty()) {
        urgency = urgencies.first();
        // Only the first value fits into `urgency`, so "high,low" would quietly watch high alone.
        // The raw text is checked for a comma to refuse that.
        if (filters.first(u"urgency"_s)->contains(u','))
            throw PagerDutyError::invalid(u"urgency: takes one value: high or low. Leave it out for both."_s);
    }
    if (const auto value = filters.first(u"older"_s)) {
        const auto seconds = duration(*value);
        // 300 to 86400 seconds, both ends allowed: "5m" and "24h" (or "1d") pass, "4m" (240) and
        // "2d" (172800) do not. Without the word, the default in the header stays.
        if (!seconds || *seconds < 300 || *seconds > 86400)
            throw PagerDutyError::invalid(u"older:"_s + *value + u" is not a length from 5m to 24h, like older:30m."_s);
        older = *seconds;
    }
    if (const auto value = filters.first(u"within"_s)) {
        const auto seconds = duration(*value);
        // The upper end is 7 times 86400, so "7d" passes and "8d" does not.
        if (!seconds || *seconds < 300 || *seconds > 604800)
            throw PagerDutyError::invalid(u"within:"_s + *value + u" is not a length from 5m to 7d, like within:1h."_s);
        within = *seconds;
    }
}

// Builds the request from the query, the user and one moment. It sends nothing itself, but it can
// throw: whether team:mine names anything is known only once the user's teams are.
QList<URLEncoding::QueryItem> PagerDutyQuery::parameters(const PagerDutyUser &me, const QDateTime &now) const
{
    QList<URLEncoding::QueryItem> items{{u"time_zone"_s, u"UTC"_s}};
    // Times are sent in UTC to agree with the time_zone item above.
    const auto time = [](const QDateTime &date) { return ISOTime::text(date.toUTC(), false); };
    if (PagerDutyKinds::isOnCall(kind)) {
        items.append({u"user_ids[]"_s, me.id});
        for (const QString &policy : policies)
            items.append({u"escalation_policy_ids[]"_s, policy});
        for (const QString &schedule : schedules)
            items.append({u"schedule_ids[]"_s, schedule});
        items.append({u"since"_s, time(now)});
        // For shifts under way the window starts and ends at the same moment; for coming ones it
        // reaches `within` ahead, so within:1h at 12:00 asks for 12:00 to 13:00.
        items.append({u"until"_s, time(kind == PagerDutyKind::onCallNext ? now.addSecs(qint64(within)) : now)});
        if (kind == PagerDutyKind::onCallNext)
            items.append({u"earliest"_s, u"true"_s});
        return items;
    }
    if (kind == PagerDutyKind::assigned)
        items.append({u"user_ids[]"_s, me.id});
    for (const QString &service : services)
        items.append({u"service_ids[]"_s, service});
    // Merges the teams written with the user's own, leaving out the marker and repeats. With
    // "team:mine team:PB" and a user on PA and PB, the request carries PA and PB once each.
    if (teams.contains(u"mine"_s)) {
        QStringList sent;
        for (const QString &team : teams + me.teams) {
            if (team != u"mine"_s && !sent.contains(team))
                sent.append(team);
        }
        // With no team left there would be no team_ids[] item at all, and the request would no
        // longer be narrowed to teams. An error is raised instead.
        if (sent.isEmpty())
            throw PagerDutyError::invalid(
                u"team:mine: you are on no PagerDuty team. Pick services or teams instead."_s);
        // Sorted so that the request does not depend on the order in which the account lists the
        // user's teams.
        std::sort(sent.begin(), sent.end());
        for (const QString &team : sent)
            items.append({u"team_ids[]"_s, team});
    } else {
        for (const QString &team : teams)
            items.append({u"team_ids[]"_s, team});
    }
    for (const QString &status : statuses)
        items.append({u"statuses[]"_s, status});
    if (urgency)
        items.append({u"urgencies[]"_s, *urgency});
    // Resolved incidents pile up without end, so a request that includes them is limited to the
    // last 24 hours, as is the status kind whatever its statuses. Other requests take any date, so
    // an incident left open for weeks still shows.
    if (kind == PagerDutyKind::status || statuses.contains(u"resolved"_s)) {
        items.append({u"since"_s, time(now.addSecs(-86400))});
        items.append({u"until"_s, time(now)});
    } else {
        items.append({u"date_range"_s, u"all"_s});
    }
    // Oldest first: an incident opened while the pages are being read lands at the end and does
    // not shift the offsets of pages already read.
    items.append({u"sort_by"_s, u"created_at:asc"_s});
    return items;
}

// ---------------------------------------------------------------- rows

const QList<ResultColumn> &PagerDutyQuery::onCallColumns()
{
    // run() fills on-call rows by position, nine cells in exactly this order. A column added,
    // removed or moved here needs the same change there.
    static const QList<ResultColumn> list{
        {u"POLICY"_s, u"text"_s},          {u"LEVEL"_s, u"text"_s},         {u"SCHEDULE"_s, u"text"_s},
        {u"START"_s, u"timestamp_ltz"_s}, {u"END"_s, u"timestamp_ltz"_s}, {u"POLICY_ID"_s, u"text"_s},
        {u"SCHEDULE_ID"_s, u"text"_s},     {u"URL"_s, u"text"_s},           {u"USER_ID"_s, u"text"_s}};
    return list;
}

// Columns in the order shown. run() looks each one up by name in the cells of fields(), so a
// column named here needs a cell of the same name there, or it stays empty. ASSIGNED_AT and
// ACKED_FOR appear only for the kind they concern.
QList<ResultColumn> PagerDutyQuery::incidentColumns(PagerDutyKind kind)
{
    QList<ResultColumn> list{{u"NUMBER"_s, u"text"_s},   {u"TITLE"_s, u"text"_s},
                             {u"STATUS"_s, u"text"_s},   {u"URGENCY"_s, u"text"_s},
                             {u"PRIORITY"_s, u"text"_s}, {u"SERVICE"_s, u"text"_s},
                             {u"SERVICE_ID"_s, u"text"_s}, {u"ESCALATION_POLICY"_s, u"text"_s},
                             {u"ASSIGNEES"_s, u"text"_s}};
    if (kind == PagerDutyKind::assigned)
        list.append({u"ASSIGNED_AT"_s, u"timestamp_ltz"_s});
    list += QList<ResultColumn>{{u"ACKNOWLEDGERS"_s, u"text"_s},     {u"CREATED"_s, u"timestamp_ltz"_s},
                                {u"CHANGED_AT"_s, u"timestamp_ltz"_s}, {u"CHANGED_BY"_s, u"text"_s},
                                {u"CHANGED_BY_ID"_s, u"text"_s},       {u"ASSIGNEE_IDS"_s, u"text"_s},
                                {u"TEAMS"_s, u"text"_s}};
    if (kind == PagerDutyKind::staleAcks)
        list.append({u"ACKED_FOR"_s, u"text"_s});
    list += QList<ResultColumn>{{u"URL"_s, u"text"_s}, {u"ID"_s, u"text"_s}, {u"USER_ID"_s, u"text"_s}};
    return list;
}

namespace {

// Leaves out empty names and gives no value, rather than empty text, when none remain. The cell
// then counts as absent.
std::optional<QString> pagerDutyNames(const QStringList &names)
{
    QStringList present;
    for (const QString &name : names) {
        if (!name.isEmpty())
            present.append(name);
    }
    return present.isEmpty() ? std::nullopt : std::optional(present.join(u", "_s));
}

std::optional<QString> pagerDutyPerson(const std::optional<PagerDutyUserReference> &person)
{
    if (!person)
        return std::nullopt;
    return person->name ? person->name : person->summary;
}

} // namespace

// Fills the cells of all incident kinds at once, those a kind does not show included; the column
// list does the choosing. The user is needed for the assignment time and the abilities, `now` for
// the age.
QHash<QString, std::optional<QString>> PagerDutyQuery::fields(const PagerDutyIncident &incident,
                                                              const PagerDutyUser &me, const QDateTime &now)
{
    QHash<QString, std::optional<QString>> cells;
    cells.insert(u"NUMBER"_s, Cells::number(incident.incidentNumber));
    cells.insert(u"TITLE"_s, incident.title ? incident.title : incident.summary);
    cells.insert(u"STATUS"_s, incident.status);
    // Urgency is hidden only when the abilities were read and lack "urgencies". When they could
    // not be read, the value is shown as received.
    const bool urgencies = !me.abilities || me.abilities->contains(u"urgencies"_s);
    cells.insert(u"URGENCY"_s, urgencies ? incident.urgency : std::nullopt);
    cells.insert(u"PRIORITY"_s, incident.priority ? incident.priority->summary : std::nullopt);
    cells.insert(u"SERVICE"_s, incident.service ? incident.service->summary : std::nullopt);
    cells.insert(u"SERVICE_ID"_s, incident.service ? incident.service->id : std::nullopt);
    cells.insert(u"ESCALATION_POLICY"_s, incident.escalationPolicy ? incident.escalationPolicy->summary : std::nullopt);
    const auto assignments = incident.assignments.value_or(QList<PagerDutyIncident::Assignment>());
    QStringList assignees, assigneeIDs;
    std::optional<QString> assignedAt;
    for (const auto &assignment : assignments) {
        if (const auto name = pagerDutyPerson(assignment.assignee))
            assignees.append(*name);
        const QString id = assignment.assignee ? assignment.assignee->id.value_or(QString()) : QString();
        // An assignee without an id still adds an empty entry, as in "P1,,P3". ASSIGNEES skips
        // people without a name, so the two lists need not line up.
        assigneeIDs.append(id);
        // Takes the first assignment to the signed-in user that yields a time. The empty test
        // keeps an assignee without an id from matching a user whose id is empty.
        if (!assignedAt && !id.isEmpty() && id == me.id)
            assignedAt = Cells::time(assignment.at);
    }
    cells.insert(u"ASSIGNEES"_s, pagerDutyNames(assignees));
    cells.insert(u"ASSIGNED_AT"_s, assignedAt);
    QStringList acknowledgers;
    for (const auto &acknowledgement : incident.acknowledgements.value_or(QList<PagerDutyIncident::Acknowledgement>())) {
        if (const auto name = pagerDutyPerson(acknowledgement.acknowledger))
            acknowledgers.append(*name);
    }
    cells.insert(u"ACKNOWLEDGERS"_s, pagerDutyNames(acknowledgers));
    cells.insert(u"CREATED"_s, Cells::time(incident.createdAt));
    cells.insert(u"CHANGED_AT"_s, Cells::time(incident.lastStatusChangeAt));
    cells.insert(u"CHANGED_BY"_s, incident.lastStatusChangeBy ? incident.lastStatusChangeBy->summary : std::nullopt);
    cells.insert(u"CHANGED_BY_ID"_s, incident.lastStatusChangeBy ? incident.lastStatusChangeBy->id : std::nullopt);
    cells.insert(u"ASSIGNEE_IDS"_s, assignments.isEmpty() ? std::nullopt : std::optional(assigneeIDs.join(u',')));
    QStringList teams;
    for (const auto &team : incident.teams.value_or(QList<PagerDutyReference>()))
        teams.append(team.summary.value_or(QString()));
    cells.insert(u"TEAMS"_s, pagerDutyNames(teams));
    const auto changed = ISOTime::date(incident.lastStatusChangeAt);
    // Whole seconds since the last status change, as text: 45 minutes give "2700". It is filled
    // whatever the status, and is absent when the time is missing or unreadable.
    cells.insert(u"ACKED_FOR"_s, changed ? std::optional(QString::number(changed->secsTo(now))) : std::nullopt);
    cells.insert(u"URL"_s, incident.htmlUrl);
    cells.insert(u"ID"_s, incident.id);
    cells.insert(u"USER_ID"_s, me.id);
    return cells;
}

// Reads one list and turns it into rows; `now` serves the request, the filters and the ages, so
// they agree within a run. Errors from parameters() or the client pass through to the caller.
ResultSet PagerDutyQuery::run(const PagerDutyClient &client, const PagerDutyUser &me, const QDateTime &now) const
{
    const QList<URLEncoding::QueryItem> query = parameters(me, now);
    QList<ResultRow> rows;
    if (PagerDutyKinds::isOnCall(kind)) {
        const auto pages = PagerDutyPaging::pages<PagerDutyOnCallPage, PagerDutyOnCall>(client, u"oncalls"_s, query);
        for (const PagerDutyOnCall &entry : pages.items) {
            // The window starts at `now`, so a shift already under way can be part of the answer.
            // It is dropped here, as is an entry whose start is missing or unreadable.
            if (kind == PagerDutyKind::onCallNext) {
                const auto start = ISOTime::date(entry.start);
                if (!start || *start <= now)
                    continue;
            }
            // Links to the schedule when it has a page, otherwise to the escalation policy.
            const std::optional<QString> scheduleURL = entry.schedule ? entry.schedule->htmlUrl : std::nullopt;
            rows.append({entry.escalationPolicy ? entry.escalationPolicy->summary : std::nullopt,
                         Cells::number(entry.escalationLevel), entry.schedule ? entry.schedule->summary : std::nullopt,
                         Cells::time(entry.start), Cells::time(entry.end),
                         entry.escalationPolicy ? entry.escalationPolicy->id : std::nullopt,
                         entry.schedule ? entry.schedule->id : std::nullopt,
                         scheduleURL ? scheduleURL
                                     : (entry.escalationPolicy ? entry.escalationPolicy->htmlUrl : std::nullopt),
                         me.id});
        }
        // The last argument tells the caller when paging stopped before the whole list was read.
        return ResultSet(onCallColumns(), std::move(rows), !pages.complete);
    }
    const auto pages = PagerDutyPaging::pages<PagerDutyIncidentPage, PagerDutyIncident>(client, u"incidents"_s, query);
    const QList<ResultColumn> columns = incidentColumns(kind);
    for (const PagerDutyIncident &incident : pages.items) {
        // The request has no term for how long an incident has been acknowledged, so the age is
        // tested here. With older:30m a change 1800 seconds ago is kept and one 1799 seconds ago
        // is skipped; one without a readable time is skipped too.
        if (kind == PagerDutyKind::staleAcks) {
            const auto changed = ISOTime::date(incident.lastStatusChangeAt);
            if (incident.status != u"acknowledged"_s || !changed || double(changed->secsTo(now)) < older)
                continue;
        }
        const auto cells = fields(incident, me, now);
        ResultRow row;
        for (const ResultColumn &column : columns)
            row.append(cells.value(column.name));
        rows.append(row);
    }
    return ResultSet(columns, std::move(rows), !pages.complete);
}
