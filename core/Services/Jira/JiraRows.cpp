/*
 * Turns the issues found by a JQL search into the table of one monitor kind. The result function
 * picks the column names for the kind, then walks the issues and appends one row each, or one row
 * per comment for the comments kind. Cells carry no names, so a row's order must match the name
 * list exactly. The two cells that need working out, the last status change and the sprint names,
 * come from their own functions and are absent when the issue gives no answer.
 */
#include "Services/Jira/JiraProvider.h"

using namespace Qt::StringLiterals;

// Compares against the text from id(), so the spelling lives in one place. A new kind must also
// join this list, or its own id would read back as nothing. The match is exact, case included.
std::optional<JiraMonitor> JiraMonitors::read(const QString &kind)
{
    for (const JiraMonitor each : {JiraMonitor::issues, JiraMonitor::statusChanges, JiraMonitor::comments,
                                   JiraMonitor::slas, JiraMonitor::sprintScope}) {
        if (id(each) == kind)
            return each;
    }
    return std::nullopt;
}

QString JiraMonitors::id(JiraMonitor monitor)
{
    switch (monitor) {
    case JiraMonitor::issues:
        return u"jira.issues"_s;
    case JiraMonitor::statusChanges:
        return u"jira.status"_s;
    case JiraMonitor::comments:
        return u"jira.comments"_s;
    case JiraMonitor::slas:
        return u"jira.sla"_s;
    case JiraMonitor::sprintScope:
        return u"jira.sprint"_s;
    }
    return {};
}

QString JiraMonitors::issueURL(const QUrl &site, const QString &key)
{
    QUrl url = site;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + u"browse/"_s + key);
    return QString::fromUtf8(url.toEncoded());
}

// Keeps the newest dated status change in the changelog, then accepts it only if it ends at the
// status the issue has now. No changelog, no dated change or another end status gives nothing.
std::optional<std::pair<std::optional<QString>, QString>> JiraMonitors::lastStatusChange(const JiraIssue &issue)
{
    if (!issue.changelog)
        return std::nullopt;
    struct Candidate {
        QDateTime time;
        std::optional<QString> from, to;
        QString created;
    };
    std::optional<Candidate> kept;
    for (const JiraChangelog::History &history : issue.changelog->histories) {
        const auto time = JiraTime::date(history.created);
        if (!time)
            continue;
        for (const JiraChangelog::Item &item : history.items) {
            // An entry whose two ids are equal moved nothing, so it must not count as the latest
            // change.
            if (!item.field || item.field->toLower() != u"status"_s || item.from == item.to)
                continue;
            // The histories may come in either order, since times are compared. On equal times the
            // first one met stays.
            if (!kept || *time > kept->time)
                kept = Candidate{*time, item.fromString, item.to, *history.created};
        }
    }
    if (!kept)
        return std::nullopt;
    const std::optional<QString> current = issue.fields.status ? issue.fields.status->id : std::nullopt;
    // Ids are compared here, while the pair returned carries the old status by its display name.
    if (kept->to != current)
        return std::nullopt;
    return std::pair{kept->from, kept->created};
}

// Closed "S1", active "S2" and future "S3" give "S2, S3"; a sprint without a state counts as not
// closed. When all are closed, the last in the list stands in, so closed "S1" and "S2" give "S2".
std::optional<QString> JiraMonitors::sprintNames(const QList<JiraSprint> &sprints)
{
    QList<JiraSprint> chosen;
    for (const JiraSprint &sprint : sprints) {
        if (!sprint.state || sprint.state->toLower() != u"closed"_s)
            chosen.append(sprint);
    }
    if (chosen.isEmpty() && !sprints.isEmpty())
        chosen.append(sprints.last());
    QStringList names;
    for (const JiraSprint &sprint : chosen) {
        if (sprint.name)
            names.append(*sprint.name);
    }
    if (names.isEmpty())
        return std::nullopt;
    return names.join(u", "_s);
}

namespace {

QList<ResultColumn> jiraColumns(const QStringList &names)
{
    QList<ResultColumn> columns;
    for (const QString &name : names) {
        // These names mark the cells filled through JiraTime::epoch. DUE stays text because its
        // value is passed on as Jira sent it.
        const bool time = name == u"CREATED"_s || name == u"UPDATED"_s || name == u"CHANGED_AT"_s;
        columns.append({name, time ? u"timestamp_ltz"_s : u"text"_s});
    }
    return columns;
}

// Fourteen cells in the order of the default names in result(); a change to one needs the same
// change to the other.
ResultRow jiraIssueRow(const JiraIssue &issue, const QString &url)
{
    const JiraFields &f = issue.fields;
    return {issue.key,
            f.summary,
            f.status ? f.status->name : std::nullopt,
            f.status && f.status->statusCategory ? f.status->statusCategory->name : std::nullopt,
            f.issuetype ? f.issuetype->name : std::nullopt,
            f.priority ? f.priority->name : std::nullopt,
            f.assignee ? f.assignee->displayName : std::nullopt,
            f.reporter ? f.reporter->displayName : std::nullopt,
            f.project ? f.project->key : std::nullopt,
            JiraTime::epoch(f.created),
            JiraTime::epoch(f.updated),
            f.duedate,
            url,
            issue.id};
}

} // namespace

ResultSet JiraMonitors::result(JiraMonitor monitor, const JiraClient::Search &search, const QUrl &site)
{
    QStringList names{u"KEY"_s,     u"SUMMARY"_s,  u"STATUS"_s,   u"STATUS_CATEGORY"_s, u"TYPE"_s,
                      u"PRIORITY"_s, u"ASSIGNEE"_s, u"REPORTER"_s, u"PROJECT"_s,         u"CREATED"_s,
                      u"UPDATED"_s,  u"DUE"_s,      u"URL"_s,      u"ID"_s};
    // Comments replace the whole list, while status and sprint kinds add to its end, after the
    // cells of the shared issue row.
    if (monitor == JiraMonitor::comments)
        names = {u"KEY"_s, u"AUTHOR"_s, u"BODY"_s, u"SUMMARY"_s, u"CREATED"_s, u"COMMENT_ID"_s, u"ID"_s, u"URL"_s};
    else if (monitor == JiraMonitor::statusChanges)
        names += {u"FROM_STATUS"_s, u"CHANGED_AT"_s};
    else if (monitor == JiraMonitor::sprintScope)
        names += u"SPRINT"_s;
    QList<ResultRow> rows;
    bool truncated = !search.isComplete;
    for (const JiraIssue &issue : search.issues) {
        const QString url = issueURL(site, issue.key);
        switch (monitor) {
        case JiraMonitor::issues:
        case JiraMonitor::slas:
            rows.append(jiraIssueRow(issue, url));
            break;
        case JiraMonitor::statusChanges: {
            ResultRow row = jiraIssueRow(issue, url);
            const auto change = lastStatusChange(issue);
            // Both cells are appended even without a change, so the row still has sixteen cells
            // for its sixteen columns.
            row.append(change ? change->first : std::nullopt);
            row.append(change ? JiraTime::epoch(change->second) : std::nullopt);
            rows.append(row);
            break;
        }
        case JiraMonitor::sprintScope: {
            ResultRow row = jiraIssueRow(issue, url);
            row.append(sprintNames(issue.fields.sprints));
            rows.append(row);
            break;
        }
        case JiraMonitor::comments:
            if (!issue.fields.comment)
                break;
            // Only a page that left comments out truncates the answer.
            if (issue.fields.comment->dropsComments())
                truncated = true;
            for (const JiraComment &comment : issue.fields.comment->comments)
                rows.append({issue.key, comment.author ? comment.author->displayName : std::nullopt, comment.body,
                             issue.fields.summary, JiraTime::epoch(comment.created), comment.id, issue.id,
                             url + u"?focusedCommentId="_s + comment.id});
            break;
        }
    }
    return ResultSet(jiraColumns(names), std::move(rows), truncated);
}
