#include "Services/NewRelic/NewRelicIssues.h"

#include "Connectors/KeyValueFilters.h"
#include "REST/Paging.h"
#include "Support/WhitespaceAndNewlines.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QStringList &NewRelicIssueFilters::allPriorities()
{
    static const QStringList list{u"critical"_s, u"high"_s, u"medium"_s, u"low"_s};
    return list;
}

const QStringList &NewRelicIssueFilters::allStates()
{
    static const QStringList list{u"activated"_s, u"created"_s};
    return list;
}

NewRelicIssueFilters::NewRelicIssueFilters(const QString &body)
{
    const auto words = KeyValueFilters::parse<NewRelicError>(body, {u"priority"_s, u"state"_s}, {}, {},
                                                             u"priority:critical,high"_s);
    const QStringList given = words.items(u"priority"_s, allPriorities());
    for (const QString &priority : allPriorities()) {
        if (given.contains(priority))
            priorities.append(priority);
    }
    const QStringList chosen = words.items(u"state"_s, allStates());
    for (const QString &state : allStates()) {
        if (chosen.contains(state))
            states.append(state);
    }
    if (states.isEmpty())
        states = {u"activated"_s};
}

QString NewRelicIssueFilters::stateFilter() const
{
    QStringList upper;
    for (const QString &state : states)
        upper.append(state.toUpper());
    return u"states: ["_s + upper.join(u", "_s) + u"]"_s;
}

namespace {

// A list of texts, or nothing for any other shape.
std::optional<QStringList> newRelicTexts(const JSONValue *value)
{
    if (!value || !value->isArray())
        return std::nullopt;
    QStringList texts;
    for (const JSONValue &each : value->arrayValue()) {
        if (!each.isString())
            return std::nullopt;
        texts.append(each.stringValue());
    }
    return texts;
}

} // namespace

NewRelicIssue NewRelicIssue::decode(const JsonReader &reader)
{
    reader.requireKind(JSONValue::Kind::object, u"an object");
    NewRelicIssue issue;
    issue.issueId = reader.member(u"issueId").string();
    issue.priority = reader.member(u"priority").optionalString();
    issue.state = reader.member(u"state").optionalString();
    const JSONValue &object = reader.value();
    const JSONValue *title = object.member(u"title");
    if (title && title->isString())
        issue.title = QStringList{title->stringValue()};
    else
        issue.title = newRelicTexts(title);
    issue.entityNames = newRelicTexts(object.member(u"entityNames"));
    issue.entityTypes = newRelicTexts(object.member(u"entityTypes"));
    return issue;
}

std::optional<QString> NewRelicIssue::headline() const
{
    for (const QString &each : title.value_or(QStringList())) {
        if (!Text::trimmedWhitespaceAndNewlines(each).isEmpty())
            return each;
    }
    return std::nullopt;
}

namespace {

struct NewRelicIssuesPageRecord : Wire::Record<NewRelicIssuesPageRecord> {
    QList<NewRelicIssue> issues;
    std::optional<QString> nextCursor;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"issues", &NewRelicIssuesPageRecord::issues),
                            Wire::field(u"nextCursor", &NewRelicIssuesPageRecord::nextCursor));
    }
};

// The answer down to the account; what lies below is read by hand so a
// null issues list can be told from an empty one.
struct NewRelicIssuesReply : Wire::Record<NewRelicIssuesReply> {
    std::optional<JSONValue> account;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field({u"actor", u"account"}, &NewRelicIssuesReply::account));
    }
};

constexpr int newRelicPageCap = 10;

} // namespace

const QList<ResultColumn> &NewRelicIssues::columns()
{
    static const QList<ResultColumn> list{ResultColumn(u"ID"_s, u"text"_s),       ResultColumn(u"TITLE"_s, u"text"_s),
                                          ResultColumn(u"PRIORITY"_s, u"text"_s), ResultColumn(u"STATE"_s, u"text"_s),
                                          ResultColumn(u"ENTITIES"_s, u"text"_s),
                                          ResultColumn(u"ENTITY_TYPES"_s, u"text"_s)};
    return list;
}

QString NewRelicIssues::document(qint64 account, const QString &filter, const std::optional<QString> &cursor,
                                 const QDateTime &now)
{
    const qint64 end = now.toSecsSinceEpoch() * 1000;
    const qint64 start = end - 2'592'000'000;
    const QString cursorPart = cursor ? u"cursor: "_s + GraphQLText::literal(*cursor) + u", "_s : QString();
    return u"query QuenlarkIssues {\n"_s + u"  actor { account(id: "_s + QString::number(account)
           + u") { aiIssues { issues("_s + cursorPart + u"timeWindow: {startTime: "_s + QString::number(start)
           + u", endTime: "_s + QString::number(end) + u"}, filter: {"_s + filter + u"}) {\n"_s
           + u"    issues { issueId priority state title entityNames entityTypes } nextCursor } } } }\n}"_s;
}

NewRelicIssuePage NewRelicIssues::page(const QString &document, const NewRelicClient &client, qint64 account)
{
    const auto reply = client.query<NewRelicIssuesReply>(document, {}, u"AiIssues"_s);
    if (!reply.account)
        throw NewRelicError::noAccount(QString::number(account));
    // A missing or null issues list is not an empty one: reading it as "no
    // issues" would make every open issue alert again on the next check.
    const JSONValue *issues = reply.account->isObject() ? reply.account->member(u"aiIssues") : nullptr;
    if (issues && issues->isObject())
        issues = issues->member(u"issues");
    else
        issues = nullptr;
    if (!issues || issues->isNull())
        throw HTTPFetchError::unreadable(u"New Relic's answer has no actor.account.aiIssues.issues"_s);
    const auto read = JSONBody::decode<NewRelicIssuesPageRecord>(issues->data(JSONFormat::compact),
                                                                 NewRelicError::service(),
                                                                 JSONKeyDecoding::useDefaultKeys);
    return NewRelicIssuePage{read.issues, read.nextCursor};
}

ResultRow NewRelicIssues::row(const NewRelicIssue &issue)
{
    QStringList types = issue.entityTypes.value_or(QStringList());
    types.removeDuplicates();
    std::sort(types.begin(), types.end());
    return {issue.issueId, issue.headline(), issue.priority, issue.state,
            issue.entityNames.value_or(QStringList()).join(u", "_s), types.join(u", "_s)};
}

ResultSet NewRelicIssues::result(const QList<NewRelicIssue> &issues, bool complete)
{
    ResultSet set;
    set.columns = columns();
    for (const NewRelicIssue &issue : issues)
        set.rows.append(row(issue));
    set.isTruncated = !complete;
    return set;
}

ResultSet NewRelicIssues::run(const NewRelicClient &client, qint64 account, const QDateTime &now) const
{
    const QString filter = filters.stateFilter();
    // A page without issues or without a cursor is the last; a cursor
    // already sent, or a page of issues already read, ends the list incomplete.
    const Paging::Pages<NewRelicIssue> pages = Paging::collectByPosition<NewRelicIssue, NewRelicIssuePage>(
        [&](const std::optional<QString> &cursor) {
            return NewRelicIssues::page(document(account, filter, cursor, now), client, account);
        },
        [](NewRelicIssuePage &page) { return page.issues; },
        [](const NewRelicIssuePage &page) { return page.nextCursor; },
        [](const NewRelicIssuePage &page) {
            return page.nextCursor && !Text::trimmedWhitespaceAndNewlines(*page.nextCursor).isEmpty()
                   && !page.issues.isEmpty();
        },
        newRelicPageCap);
    const QList<NewRelicIssue> &collected = pages.items;
    const bool complete = pages.complete;
    QList<NewRelicIssue> kept;
    for (const NewRelicIssue &issue : collected) {
        if (filters.priorities.isEmpty() || filters.priorities.contains(issue.priority.value_or(QString()).toLower()))
            kept.append(issue);
    }
    return result(kept, complete);
}
