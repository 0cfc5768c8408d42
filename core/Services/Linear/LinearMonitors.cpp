/*
 * Holds the GraphQL texts sent to Linear, turns its answers into table rows, and turns a stored
 * kind and body into a checked request. A kind string is matched to a monitor, and
 * LinearRequests::make then picks the request type and adds the monitor's own condition to the
 * user's filter. Row builders list their cells by position, so each list must keep the order of
 * the names in LinearMonitors::columns. The status monitor also draws on lastMove, which works on
 * the state spans that the issues query fetches on demand. The shared state is constant text and
 * lists, built on first use.
 */
#include "Services/Linear/LinearMonitors.h"

#include "Services/Linear/LinearQueryForms.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

std::optional<QString> LinearIssue::cycleName() const
{
    // The fallback runs from the given name through the number to the bare word: a cycle numbered
    // 12 with a blank name becomes "Cycle 12". Absence is returned just for an issue without a
    // cycle.
    if (!cycle)
        return std::nullopt;
    if (cycle->name && !cycle->name->trimmed().isEmpty())
        return *cycle->name;
    // The number arrives as a double, and converting one outside the qint64 range is undefined
    // behaviour. The bound 9.0e18 lies just under the limit of about 9.22e18; NaN and infinities
    // are refused as well.
    if (!cycle->number || !std::isfinite(*cycle->number) || std::fabs(*cycle->number) > 9.0e18)
        return u"Cycle"_s;
    return u"Cycle "_s + QString::number(qint64(*cycle->number));
}

// ---------------------------------------------------------------- documents

const QString &LinearDocuments::issueRowFragment()
{
    // A GraphQL document must define each fragment it spreads, so every query that uses IssueRow
    // has to append this text exactly once.
    static const QString text = u"fragment IssueRow on Issue {\n"
                                u"  id identifier title url priority priorityLabel createdAt updatedAt dueDate\n"
                                u"  slaBreachesAt slaHighRiskAt slaMediumRiskAt customerTicketCount\n"
                                u"  state { id name type } assignee { displayName avatarUrl } creator { displayName avatarUrl }\n"
                                u"  team { key name } project { name } cycle { number name endsAt }\n"
                                u"  labels(first: 20) { nodes { name color } }\n"
                                u"}"_s;
    return text;
}

const QString &LinearDocuments::issueDetailFragment()
{
    // Spreads IssueRow without defining it, so a query using this fragment must append both texts.
    static const QString text =
        u"fragment IssueDetail on Issue {\n"
        u"  ...IssueRow description archivedAt estimate slaStartedAt\n"
        u"  comments(last: 5) { nodes { id body url createdAt user { displayName avatarUrl } } pageInfo { hasPreviousPage } }\n"
        u"}"_s;
    return text;
}

QString LinearDocuments::issues(bool withHistory)
{
    // The text is cut where the node's field list ends, so that the history can be slipped in
    // before the closing brace. The second and third pieces start with a space; without it,
    // "stateHistory" would run into the fragment name before it. The cursor in $after and the
    // pageInfo fields let a caller read on past 50 issues.
    static const QString head = u"query QuenlarkIssues($filter: IssueFilter, $after: String) {\n"
                                u"  issues(filter: $filter, first: 50, after: $after, orderBy: createdAt) {\n"
                                u"    nodes { ...IssueRow"_s;
    // Two spans are enough for lastMove: the one the issue is in and the one before it.
    static const QString history = u" stateHistory(last: 2) { nodes { startedAt state { id name } } }"_s;
    static const QString tail = u" }\n    pageInfo { hasNextPage endCursor }\n  }\n}\n"_s;
    return head + (withHistory ? history : QString()) + tail + issueRowFragment();
}

const QString &LinearDocuments::issue()
{
    static const QString text =
        u"query QuenlarkIssue($id: String!) {\n"
        u"  issue(id: $id) {\n"
        u"    ...IssueDetail\n"
        u"    history(first: 50) { nodes { createdAt actor { displayName } fromState { name } toState { name } } }\n"
        u"  }\n"
        u"}\n"_s
        + issueDetailFragment() + u"\n"_s + issueRowFragment();
    return text;
}

const QString &LinearDocuments::notification()
{
    // The issue and both comments are asked for inside the IssueNotification branch, so other
    // notification types answer without them.
    static const QString text = u"query QuenlarkNotification($id: String!) {\n"
                                u"  notification(id: $id) {\n"
                                u"    id category createdAt url title subtitle actor { displayName avatarUrl }\n"
                                u"    ... on IssueNotification {\n"
                                u"      issue { ...IssueDetail }\n"
                                u"      comment { id body url createdAt user { displayName avatarUrl } }\n"
                                u"      parentComment { id body url createdAt user { displayName avatarUrl } }\n"
                                u"    }\n"
                                u"  }\n"
                                u"}\n"_s
                                + issueDetailFragment() + u"\n"_s + issueRowFragment();
    return text;
}

const QString &LinearDocuments::inbox()
{
    // This query declares no variables, so the categories of a LinearInboxRequest can't be passed
    // to it. Without a cursor, one answer holds at most 50 notifications.
    static const QString text =
        u"query QuenlarkInbox {\n"
        u"  notifications(first: 50, orderBy: createdAt) {\n"
        u"    nodes {\n"
        u"      id type category createdAt readAt url inboxUrl title subtitle actor { displayName }\n"
        u"      ... on IssueNotification { issue { identifier title url } comment { body url } }\n"
        u"    }\n"
        u"  }\n"
        u"}"_s;
    return text;
}

const QString &LinearDocuments::updates()
{
    static const QString text =
        u"query QuenlarkUpdates($filter: ProjectUpdateFilter) {\n"
        u"  projectUpdates(filter: $filter, first: 50, orderBy: createdAt) {\n"
        u"    nodes { id health body url createdAt user { displayName } project { name } }\n"
        u"  }\n"
        u"}"_s;
    return text;
}

const QString &LinearDocuments::test()
{
    // Team ids are fetched up to 100; hasNextPage tells whether that count is complete or just a
    // lower bound.
    static const QString text = u"query QuenlarkTest {\n"
                                u"  viewer { id name displayName email }\n"
                                u"  organization { name urlKey }\n"
                                u"  teams(first: 100) { nodes { id } pageInfo { hasNextPage } }\n"
                                u"}"_s;
    return text;
}

// ---------------------------------------------------------------- kinds and rows

const QList<LinearMonitor> &LinearMonitors::allCases()
{
    // fromRawValue searches this list, so a monitor left out of it can't be found by its kind
    // string.
    static const QList<LinearMonitor> cases{LinearMonitor::issues, LinearMonitor::status, LinearMonitor::triage,
                                            LinearMonitor::sla,    LinearMonitor::inbox,  LinearMonitor::projects};
    return cases;
}

QString LinearMonitors::rawValue(LinearMonitor monitor)
{
    // There is no default branch, which lets a compiler warn when a new monitor has no string. The
    // empty string after the switch is for values outside the enum.
    switch (monitor) {
    case LinearMonitor::issues:
        return u"linear.issues"_s;
    case LinearMonitor::status:
        return u"linear.status"_s;
    case LinearMonitor::triage:
        return u"linear.triage"_s;
    case LinearMonitor::sla:
        return u"linear.sla"_s;
    case LinearMonitor::inbox:
        return u"linear.inbox"_s;
    case LinearMonitor::projects:
        return u"linear.project-updates"_s;
    }
    return QString();
}

std::optional<LinearMonitor> LinearMonitors::fromRawValue(const QString &kind)
{
    // Searching through rawValue keeps one table for both directions. The match is exact,
    // including case.
    for (const LinearMonitor monitor : allCases()) {
        if (rawValue(monitor) == kind)
            return monitor;
    }
    return std::nullopt;
}

bool LinearMonitors::isIssueKind(LinearMonitor monitor)
{
    // Decided by exclusion: a newly added monitor counts as an issue kind, in line with the
    // default branches in columns and make.
    return monitor != LinearMonitor::inbox && monitor != LinearMonitor::projects;
}

const QStringList &LinearMonitors::timestampColumns()
{
    // Holds the names for every kind together. DUE is left out because a due date is a plain day
    // kept as text.
    static const QStringList names{u"CREATED"_s, u"UPDATED"_s, u"SLA_BREACHES_AT"_s, u"STATE_SINCE"_s};
    return names;
}

QList<ResultColumn> LinearMonitors::columns(LinearMonitor monitor)
{
    QStringList names;
    switch (monitor) {
    case LinearMonitor::inbox:
        names = {u"KEY"_s,   u"ISSUE_TITLE"_s, u"CATEGORY"_s, u"TYPE"_s, u"TITLE"_s, u"SUBTITLE"_s,
                 u"ACTOR"_s, u"BODY"_s,        u"CREATED"_s,  u"READ"_s, u"URL"_s,   u"NOTIFICATION_ID"_s};
        break;
    case LinearMonitor::projects:
        names = {u"PROJECT"_s, u"HEALTH"_s, u"AUTHOR"_s, u"BODY"_s, u"CREATED"_s, u"URL"_s, u"UPDATE_ID"_s};
        break;
    default:
        names = {u"KEY"_s,     u"TITLE"_s,   u"STATE"_s,      u"STATE_TYPE"_s,      u"PRIORITY"_s,
                 u"ASSIGNEE"_s, u"CREATOR"_s, u"TEAM"_s,       u"PROJECT"_s,         u"CYCLE"_s,
                 u"LABELS"_s,  u"CREATED"_s, u"UPDATED"_s,    u"DUE"_s,             u"SLA_STATUS"_s,
                 u"SLA_BREACHES_AT"_s,       u"CUSTOMERS"_s,  u"URL"_s,             u"ID"_s};
        // These three match the from, since and state of a Move, in that order. issueRow yields
        // just the first 19 cells, so they must come after them.
        if (monitor == LinearMonitor::status)
            names << u"FROM_STATE"_s << u"STATE_SINCE"_s << u"STATE_ID"_s;
    }
    QList<ResultColumn> columns;
    for (const QString &name : names)
        columns.append(ResultColumn(name, timestampColumns().contains(name) ? u"timestamp_ltz"_s : u"text"_s));
    return columns;
}

std::optional<QString> LinearMonitors::slaStatus(const LinearIssue &issue, const QDateTime &now)
{
    // Without a readable breach time there is no status, even if risk times are present.
    const auto breach = ISOTime::date(issue.slaBreachesAt);
    if (!breach)
        return std::nullopt;
    // Thresholds are tested from the most severe down, and reaching one exactly counts. With
    // medium risk at 10:00, high at 12:00 and breach at 14:00, 12:30 gives HighRisk and 14:00
    // gives Breached. A missing risk time skips its step.
    if (now >= *breach)
        return u"Breached"_s;
    if (const auto high = ISOTime::date(issue.slaHighRiskAt); high && now >= *high)
        return u"HighRisk"_s;
    if (const auto medium = ISOTime::date(issue.slaMediumRiskAt); medium && now >= *medium)
        return u"MediumRisk"_s;
    return u"LowRisk"_s;
}

ResultRow LinearMonitors::issueRow(const LinearIssue &issue, const QDateTime &now)
{
    QStringList labels;
    if (issue.labels) {
        for (const LinearIssue::Label &label : issue.labels->nodes)
            labels.append(label.name);
    }
    // An issue without labels gets an absent cell rather than an empty text. In the same way, a
    // priority of 0 drops its label and a customer count below 1 leaves its cell absent.
    const QString joined = labels.join(u", "_s);
    return {
        issue.identifier,
        issue.title,
        issue.state ? issue.state->name : std::nullopt,
        issue.state ? issue.state->type : std::nullopt,
        issue.priority && *issue.priority > 0 ? issue.priorityLabel : std::nullopt,
        issue.assignee ? issue.assignee->displayName : std::nullopt,
        issue.creator ? issue.creator->displayName : std::nullopt,
        issue.team ? issue.team->key : std::nullopt,
        issue.project ? issue.project->name : std::nullopt,
        issue.cycleName(),
        joined.isEmpty() ? ResultCell() : ResultCell(joined),
        Cells::time(issue.createdAt),
        Cells::time(issue.updatedAt),
        issue.dueDate,
        slaStatus(issue, now),
        Cells::time(issue.slaBreachesAt),
        issue.customerTicketCount && *issue.customerTicketCount >= 1 ? Cells::number(issue.customerTicketCount)
                                                                      : std::nullopt,
        issue.url,
        issue.id,
    };
}

ResultRow LinearMonitors::inboxRow(const LinearNotification &n)
{
    // The most specific link wins: the comment, then the notification, then its inbox address. The
    // cell stays absent if none is given.
    ResultCell url;
    if (n.comment && n.comment->url)
        url = n.comment->url;
    else if (n.url)
        url = n.url;
    else
        url = n.inboxUrl;
    // READ is the text "true" or "false", taken from whether readAt is present; its time isn't
    // kept.
    return {
        n.issue ? n.issue->identifier : std::nullopt,
        n.issue ? n.issue->title : std::nullopt,
        n.category,
        n.type,
        n.title,
        n.subtitle,
        n.actor ? n.actor->displayName : std::nullopt,
        n.comment ? n.comment->body : std::nullopt,
        Cells::time(n.createdAt),
        n.readAt ? u"true"_s : u"false"_s,
        url,
        n.id,
    };
}

ResultRow LinearMonitors::updateRow(const LinearProjectUpdate &u)
{
    return {
        u.project ? u.project->name : std::nullopt,
        u.health,
        u.user ? u.user->displayName : std::nullopt,
        u.body,
        Cells::time(u.createdAt),
        u.url,
        u.id,
    };
}

LinearMonitors::Move LinearMonitors::lastMove(const LinearIssue &issue)
{
    // Compared by id, not name, to find the span the issue is in now.
    const std::optional<QString> issueState = issue.state ? issue.state->id : std::nullopt;
    QList<LinearIssue::Span> spans = issue.stateHistory ? issue.stateHistory->nodes : QList<LinearIssue::Span>();
    // With no history, the state id is still reported, while the former state and the start time
    // stay absent.
    if (spans.isEmpty())
        return Move{std::nullopt, std::nullopt, issueState};
    // A span whose start is missing or unreadable gets the smallest value and so sorts before the
    // dated ones.
    const auto start = [](const LinearIssue::Span &span) {
        const auto date = ISOTime::date(span.startedAt);
        return date ? date->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(spans.begin(), spans.end(),
                     [&](const LinearIssue::Span &a, const LinearIssue::Span &b) { return start(a) < start(b); });
    const auto stateOf = [](const LinearIssue::Span &span) {
        return span.state ? span.state->id : std::optional<QString>();
    };
    // The newest span is the fallback; the loop replaces it with the latest span whose state is
    // the issue's own, if there is one.
    qsizetype current = spans.size() - 1;
    for (qsizetype i = spans.size() - 1; i >= 0; --i) {
        if (stateOf(spans[i]) == issueState) {
            current = i;
            break;
        }
    }
    std::optional<qsizetype> previous;
    for (qsizetype i = spans.size() - 1; i >= 0; --i) {
        // The start must be strictly earlier, not just earlier in the list. With spans starting at
        // 09:00, 10:00 and 10:00 and the last one current, the 09:00 span is the previous one.
        if (start(spans[i]) < start(spans[current])) {
            previous = i;
            break;
        }
    }
    Move move;
    if (previous && spans[*previous].state)
        move.from = spans[*previous].state->name;
    move.since = Cells::time(spans[current].startedAt);
    // A span without a state id falls back to the issue's own.
    move.state = stateOf(spans[current]) ? stateOf(spans[current]) : issueState;
    return move;
}

// ---------------------------------------------------------------- the filter object

JSONObject LinearFilter::object(const QString &text)
{
    // Blank text means no filter and isn't an error.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const auto parsed = JSONValue::parse(trimmed.toUtf8());
    if (!parsed)
        throw LinearError::invalid(u"The filter is not valid JSON."_s);
    // Valid JSON of another shape, such as an array or a number, is refused here.
    if (!parsed->isObject())
        throw LinearError::invalid(u"The filter is a JSON object, like {\"team\":{\"key\":{\"eq\":\"ENG\"}}}."_s);
    return parsed->objectValue();
}

QString LinearFilter::text(const JSONObject &object)
{
    // An empty object is written as empty text, which object() reads back as an empty object.
    if (object.isEmpty())
        return QString();
    return JSONValue::fromObject(object).serialized(JSONFormat::compact);
}

// ---------------------------------------------------------------- requests

namespace {

JSONValue linearOne(const QString &key, JSONValue value)
{
    // Nested calls build an operator path: "type" around "eq" around "triage" gives
    // {"type":{"eq":"triage"}}.
    return JSONValue::fromObject(JSONObject{{key, std::move(value)}});
}

// The filter and a kind's own condition as one object. A filter whose top
// level already is an "and" gets the condition as one more member, so the
// nesting stays as deep as the user wrote it.
JSONObject linearWithCondition(const JSONObject &filter, const JSONObject &condition)
{
    if (filter.isEmpty())
        return condition;
    if (filter.size() == 1) {
        if (const JSONValue *all = filter.find(u"and"); all && all->isArray()) {
            JSONValue::Array members = all->arrayValue();
            members.append(JSONValue::fromObject(condition));
            return JSONObject{{u"and"_s, JSONValue::fromArray(members)}};
        }
    }
    // Both sides stay whole as members of one "and", so a key that occurs in both can't overwrite
    // the other: a filter F and a condition C give {"and":[F,C]}.
    return JSONObject{{u"and"_s, JSONValue::fromArray({JSONValue::fromObject(filter), JSONValue::fromObject(condition)})}};
}

} // namespace

LinearRequest LinearRequests::make(const QString &kind, const QString &body)
{
    const auto monitor = LinearMonitors::fromRawValue(kind);
    if (!monitor)
        throw LinearError::unknownKind(kind);
    // Inbox and project bodies are read by their own forms, so both kinds return before the body
    // is parsed as an issue filter.
    if (*monitor == LinearMonitor::inbox)
        return LinearInboxRequest{LinearInboxForm::checking(body).categories};
    if (*monitor == LinearMonitor::projects) {
        const LinearProjectsForm form = LinearProjectsForm::checking(body);
        return LinearProjectsRequest{form.healths, form.filter()};
    }
    const JSONObject filter = LinearFilter::object(body);
    // Just a "team" key at the top level of the filter counts; one nested inside an "and" doesn't.
    if ((*monitor == LinearMonitor::triage || *monitor == LinearMonitor::sla) && !filter.contains(u"team"))
        throw LinearError::invalid(*monitor == LinearMonitor::triage
                                       ? u"Pick a team: triage is watched team by team."_s
                                       : u"Pick a team: SLAs are watched team by team."_s);
    // The filter starts absent and stays so for the issues and status kinds when the user gave
    // none.
    LinearIssuesRequest request{*monitor, std::nullopt};
    switch (*monitor) {
    case LinearMonitor::triage:
        request.filter = linearWithCondition(
            filter, JSONObject{{u"state"_s, linearOne(u"type"_s, linearOne(u"eq"_s, JSONValue::fromString(u"triage"_s)))}});
        break;
    case LinearMonitor::sla:
        // A top-level slaStatus from the user replaces the default of HighRisk and Breached
        // instead of being combined with it.
        if (filter.contains(u"slaStatus"))
            request.filter = filter;
        else
            request.filter = linearWithCondition(
                filter, JSONObject{{u"slaStatus"_s,
                                    linearOne(u"in"_s, JSONValue::fromArray({JSONValue::fromString(u"HighRisk"_s),
                                                                             JSONValue::fromString(u"Breached"_s)}))}});
        break;
    default:
        if (!filter.isEmpty())
            request.filter = filter;
    }
    return request;
}

std::optional<QString> LinearQuery::problem(const QString &kind, const QString &query)
{
    // Checking builds the real request and discards it, so a query passes here under the same
    // rules that apply when it runs. Exceptions of other types pass through to the caller.
    try {
        (void)LinearRequests::make(kind, query);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}
