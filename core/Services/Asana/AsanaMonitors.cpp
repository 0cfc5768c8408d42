/*
 * Carries out one check of an Asana monitor and returns its rows. A check takes one of three
 * routes: the comments on the user's tasks, the tasks of one project, or the tasks assigned to the
 * user, optionally narrowed to those due. The last route and the comments first read the signed-in
 * user to settle the workspace, then page through the tasks and filter them here by project, date
 * or author. Each result also says whether a page or task budget cut it short.
 */
#include "Services/Asana/AsanaMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/TaskDue.h"

#include <algorithm>

using namespace Qt::StringLiterals;

AsanaMe AsanaAccount::me(const AsanaClient &client)
{
    return AsanaAPI::one<AsanaMe>(client, u"users/me"_s, {{u"opt_fields"_s, u"name,email,workspaces.name"_s}},
                                  std::nullopt);
}

// A given id is taken as it is, without comparing it to the user's workspaces. With none given,
// exactly one workspace is needed: zero or several throw pickWorkspace with the names, using the
// gid for a workspace that has none.
QString AsanaAccount::workspace(const std::optional<QString> &given, const AsanaMe &me)
{
    if (given)
        return *given;
    const QList<AsanaNamed> workspaces = me.workspaces.value_or(QList<AsanaNamed>());
    if (workspaces.size() == 1)
        return workspaces.first().gid;
    QStringList names;
    for (const AsanaNamed &workspace : workspaces)
        names.append(workspace.name.value_or(workspace.gid));
    throw AsanaError::pickWorkspace(names);
}

// `query` is kept as a reference, so the object passed in must outlive the monitor. The filters
// and the time are owned.
AsanaMonitor::AsanaMonitor(const AsanaQuery &query, AsanaFilters filters, QDateTime now)
    : query(query), filters(std::move(filters)), now(std::move(now))
{
}

// The 13 columns stand in the order in which AsanaRows::task lists its cells. Cells are matched by
// position, so a column added or moved here needs the same change there.
const QList<ResultColumn> &AsanaMonitor::taskColumns()
{
    static const QList<ResultColumn> list{
        {u"GID"_s, u"text"_s},       {u"TASK"_s, u"text"_s},          {u"PROJECT"_s, u"text"_s},
        {u"SECTION"_s, u"text"_s},   {u"ASSIGNEE"_s, u"text"_s},      {u"DUE_ON"_s, u"text"_s},
        {u"DUE_AT"_s, u"timestamp_ltz"_s}, {u"TAGS"_s, u"text"_s},    {u"PARENT"_s, u"text"_s},
        {u"WORKSPACE"_s, u"text"_s}, {u"CREATED"_s, u"timestamp_ltz"_s}, {u"MODIFIED"_s, u"timestamp_ltz"_s},
        {u"URL"_s, u"text"_s}};
    return list;
}

// The nine columns follow the order of the cells appended in comments(), and AsanaItems::comment
// looks them up by these names.
const QList<ResultColumn> &AsanaMonitor::commentColumns()
{
    static const QList<ResultColumn> list{
        {u"STORY_ID"_s, u"text"_s}, {u"GID"_s, u"text"_s},     {u"TASK"_s, u"text"_s},
        {u"PROJECT"_s, u"text"_s},  {u"AUTHOR"_s, u"text"_s},  {u"COMMENT"_s, u"text"_s},
        {u"MENTION"_s, u"text"_s},  {u"CREATED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s}};
    return list;
}

// A field left out of this list reads back as unset and its cell turns null without an error, so a
// new column also needs its field here.
QString AsanaMonitor::taskFields()
{
    return u"name,completed,due_on,due_at,assignee.name,created_at,modified_at,permalink_url,"_s
           u"memberships.project.name,memberships.section.name,tags.name,parent.name,workspace.name"_s;
}

// `html_text` is asked for next to `text` because the mention test searches the markup, while the
// row keeps the plain text.
QString AsanaMonitor::storyFields()
{
    return u"resource_subtype,text,html_text,created_by.name,created_at"_s;
}

namespace {

std::optional<QString> asanaName(const std::optional<AsanaNamed> &named)
{
    return named ? named->name : std::nullopt;
}

std::optional<TaskDue> asanaDue(const AsanaTask &task, const QTimeZone &timeZone)
{
    return TaskDue::from(task.dueOn, ISOTime::date(task.dueAt), timeZone);
}

// No project filter lets every task through. Otherwise one shared project is enough: a task in
// projects 1 and 2 passes a filter of 2 and 9.
bool asanaInProjects(const AsanaTask &task, const QStringList &projects)
{
    if (projects.isEmpty())
        return true;
    const QStringList ids = task.projectIDs();
    return std::any_of(ids.begin(), ids.end(), [&](const QString &id) { return projects.contains(id); });
}

} // namespace

// Place, due and the named references may each be absent and then give null cells. Tags are joined
// into one cell, which is an empty string rather than null when there are none.
ResultRow AsanaRows::task(const AsanaTask &task, const QTimeZone &timeZone)
{
    const auto place = task.place();
    const auto due = asanaDue(task, timeZone);
    QStringList tags;
    for (const AsanaNamed &tag : task.tags.value_or(QList<AsanaNamed>())) {
        if (tag.name)
            tags.append(*tag.name);
    }
    return {task.gid,
            task.name,
            place ? asanaName(place->project) : std::nullopt,
            place ? asanaName(place->section) : std::nullopt,
            asanaName(task.assignee),
            due ? ResultCell(due->day) : std::nullopt,
            due ? Cells::time(due->at) : std::nullopt,
            tags.join(u", "_s),
            asanaName(task.parent),
            asanaName(task.workspace),
            Cells::time(task.createdAt),
            Cells::time(task.modifiedAt),
            task.permalinkUrl};
}

ResultSet AsanaMonitor::run(const AsanaSession &session) const
{
    if (query.comments)
        return comments(session);
    const AsanaClient &client = session.client;
    // Asana's `completed_since` returns incomplete tasks and those completed after the given time,
    // so passing the present moment leaves the incomplete ones.
    const QString nowText = ISOTime::text(now);
    QList<ResultRow> rows;

    // The project route needs neither the user nor a workspace. It relies on the parser having
    // refused a query without a project, since value(0) of an empty list would put an empty id in
    // the path.
    if (query.oneProject) {
        const QString project = filters.projects.value(0);
        const auto tasks = AsanaAPI::pages<AsanaTask>(
            client, u"projects/"_s + project + u"/tasks"_s,
            {{u"completed_since"_s, nowText}, {u"opt_fields"_s, taskFields()}}, u"project "_s + project, taskPages);
        // The project's name is learned from the tasks themselves, which saves a request. Tasks
        // are searched until one carries a non-empty name for this project; after that the
        // memberships are no longer looked at.
        bool named = false;
        for (const AsanaTask &task : tasks.items) {
            if (!named) {
                for (const AsanaTask::Membership &membership : task.memberships.value_or(QList<AsanaTask::Membership>())) {
                    if (membership.project && membership.project->gid == project) {
                        if (membership.project->name && !membership.project->name->isEmpty()) {
                            if (session.names)
                                session.names->remember(membership.project->name, project,
                                                        {u"asana.project"_s}, session.place);
                            named = true;
                        }
                        break;
                    }
                }
            }
            rows.append(AsanaRows::task(task, session.timeZone));
        }
        // The result counts as truncated when 10 pages of 100, that is 1000 tasks, did not reach
        // the end of the list.
        return ResultSet(taskColumns(), rows, !tasks.complete);
    }

    const AsanaMe me = AsanaAccount::me(client);
    const QString workspace = AsanaAccount::workspace(filters.workspace, me);
    const auto tasks = AsanaAPI::pages<AsanaTask>(client, u"tasks"_s,
                                                  {{u"assignee"_s, u"me"_s},
                                                   {u"workspace"_s, workspace},
                                                   {u"completed_since"_s, nowText},
                                                   {u"opt_fields"_s, taskFields()}},
                                                  std::nullopt, taskPages);
    const bool dueKind = query.dueOnly;
    // Days are compared as text below, which matches calendar order for year-month-day strings:
    // 2024-05-05 lies beyond a last day of 2024-05-04.
    const QString lastDay = TaskDue::dayAfter(now, filters.within, session.timeZone);
    for (const AsanaTask &task : tasks.items) {
        if (!asanaInProjects(task, filters.projects))
            continue;
        if (dueKind) {
            const auto due = asanaDue(task, session.timeZone);
            // Tasks without a due date never appear in a due monitor, while overdue ones are kept
            // whatever the last day is.
            if (!due)
                continue;
            if (due->standing(now, session.timeZone) != TaskDue::Standing::overdue && due->day > lastDay)
                continue;
        }
        rows.append(AsanaRows::task(task, session.timeZone));
    }
    return ResultSet(taskColumns(), rows, !tasks.complete);
}

ResultSet AsanaMonitor::comments(const AsanaSession &session) const
{
    const AsanaClient &client = session.client;
    const AsanaMe me = AsanaAccount::me(client);
    // The start of the window, `sinceHours` back from the check: 24 hours give 86400 seconds. The
    // cast makes the multiplication run in 64 bits.
    const QDateTime start = now.addSecs(-qint64(filters.sinceHours) * 3600);
    const QString workspace = AsanaAccount::workspace(filters.workspace, me);
    // `modified_since` narrows the list to tasks worth opening, because Asana counts an added
    // story as a change to its task.
    const auto tasks = AsanaAPI::pages<AsanaTask>(client, u"tasks"_s,
                                                  {{u"assignee"_s, u"me"_s},
                                                   {u"workspace"_s, workspace},
                                                   {u"completed_since"_s, ISOTime::text(now)},
                                                   {u"opt_fields"_s, taskFields()},
                                                   {u"modified_since"_s, ISOTime::text(start)}},
                                                  std::nullopt, commentTaskPages);
    QList<AsanaTask> kept;
    for (const AsanaTask &task : tasks.items) {
        if (asanaInProjects(task, filters.projects))
            kept.append(task);
    }
    // Puts the most recently changed tasks first, so the 30 whose stories are read are the
    // likeliest to have new comments. The ISO timestamps sort as text, and a task without one goes
    // last.
    std::stable_sort(kept.begin(), kept.end(), [](const AsanaTask &a, const AsanaTask &b) {
        return a.modifiedAt.value_or(QString()) > b.modifiedAt.value_or(QString());
    });
    // Tasks beyond the first 30 are not opened, so their comments may be missing and the result
    // has to say so.
    bool truncated = !tasks.complete || kept.size() > commentTasks;
    // Asana's HTML text marks a mention with the user's gid in this attribute. The closing quote
    // is part of the search, so user 123 isn't found in a mention of 1234.
    const QString mention = u"data-asana-gid=\""_s + me.gid + u"\""_s;
    QList<ResultRow> rows;
    for (qsizetype i = 0; i < std::min<qsizetype>(kept.size(), commentTasks); ++i) {
        const AsanaTask &task = kept[i];
        // The gid becomes part of the request path, so a task whose gid fails the check is passed
        // over.
        if (!KeyValueFilters::isName(task.gid))
            continue;
        // Stories come oldest first, and the list takes no documented order
        // or date filter: it is read to its end (within the budget) and the
        // newest comments are picked here, so a long history never hides them.
        const auto stories = AsanaAPI::pages<AsanaStory>(client, u"tasks/"_s + task.gid + u"/stories"_s,
                                                         {{u"opt_fields"_s, storyFields()}}, u"task"_s, storyPages);
        if (!stories.complete)
            truncated = true;
        const auto place = task.place();
        // Walks backwards so that the newest comment of a task comes first. Rows stay grouped by
        // task and are not sorted by time across tasks.
        for (qsizetype s = stories.items.size() - 1; s >= 0; --s) {
            const AsanaStory &story = stories.items[s];
            if (story.resourceSubtype != u"comment_added"_s)
                continue;
            // The user's own comments are left out. A story without an author can't be matched and
            // is kept.
            if (story.createdBy && story.createdBy->gid == me.gid)
                continue;
            const auto created = ISOTime::date(story.createdAt);
            // The window excludes its start: a comment made exactly then is dropped, as is one
            // whose date can't be read.
            if (!created || *created <= start)
                continue;
            const bool mentions = story.htmlText.value_or(QString()).contains(mention);
            if (filters.mentionsOnly && !mentions)
                continue;
            // MENTION is "true" or null, never "false"; AsanaItems::comment tests for that exact
            // text.
            rows.append({story.gid, task.gid, task.name, place ? asanaName(place->project) : std::nullopt,
                         asanaName(story.createdBy), story.text,
                         mentions ? ResultCell(u"true"_s) : std::nullopt, Cells::time(created), task.permalinkUrl});
        }
    }
    return ResultSet(commentColumns(), rows, truncated);
}
