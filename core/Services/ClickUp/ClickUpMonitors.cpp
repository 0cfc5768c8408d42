/*
 * Runs a ClickUp monitor: it fetches tasks, drops those the filters exclude and returns one row
 * for each that is left. ClickUpMonitor::run takes one of two routes, the recent tasks of a single
 * list or the tasks assigned to the token's user across a Workspace. The second route first asks
 * ClickUpAccount for the user and the Workspace ID. Both end in ClickUpRows::task, whose cells
 * must stand in the order of columns().
 */
#include "Services/ClickUp/ClickUpMonitors.h"

#include "Connectors/TaskDue.h"

using namespace Qt::StringLiterals;

ClickUpUser ClickUpAccount::user(const ClickUpClient &client)
{
    return client.get<ClickUpUserReply>(u"user"_s, {}, std::nullopt).user;
}

QList<ClickUpNamed> ClickUpAccount::teams(const ClickUpClient &client)
{
    return client.get<ClickUpTeamsReply>(u"team"_s, {}, std::nullopt).teams;
}

// A given Workspace is used without a request. Otherwise the token's own list decides: one entry
// is taken, none means the token has no Workspace it may use, and several make the user choose.
QString ClickUpAccount::workspace(const std::optional<QString> &given, const ClickUpClient &client)
{
    if (given)
        return *given;
    const QList<ClickUpNamed> teams = ClickUpAccount::teams(client);
    // This ID comes from a reply and goes into the "team/" path of run(), so it is checked first.
    if (teams.size() == 1)
        return ClickUpAPI::checkedID(teams.first().id, u"Workspace"_s);
    if (teams.isEmpty())
        throw ClickUpError::workspaceNotAuthorized(std::nullopt);
    QStringList names;
    // An unnamed Workspace is listed by its ID, so "Ops" and an unnamed 42 read "Ops, 42" in the
    // error.
    for (const ClickUpNamed &team : teams)
        names.append(team.name.value_or(team.id));
    throw ClickUpError::pickWorkspace(names);
}

// `now` is fixed here so that the query bounds and the later checks in run() work from the same
// moment.
ClickUpMonitor::ClickUpMonitor(const ClickUpQuery &kindQuery, ClickUpFilters filters, QDateTime now)
    : kindQuery(kindQuery), filters(std::move(filters)), now(std::move(now))
{
}

const QList<ResultColumn> &ClickUpMonitor::columns()
{
    // ClickUpItems::task reads saved rows by these names, so renaming a column means changing it
    // there as well.
    static const QList<ResultColumn> list{
        {u"ID"_s, u"text"_s},          {u"CUSTOM_ID"_s, u"text"_s}, {u"TASK"_s, u"text"_s},
        {u"STATUS"_s, u"text"_s},      {u"STATUS_TYPE"_s, u"text"_s}, {u"PRIORITY"_s, u"text"_s},
        {u"LIST"_s, u"text"_s},        {u"LIST_ID"_s, u"text"_s},   {u"FOLDER"_s, u"text"_s},
        {u"ASSIGNEES"_s, u"text"_s},   {u"CREATOR"_s, u"text"_s},   {u"TAGS"_s, u"text"_s},
        {u"DUE_ON"_s, u"text"_s},      {u"DUE_AT"_s, u"timestamp_ltz"_s}, {u"CREATED"_s, u"timestamp_ltz"_s},
        {u"UPDATED"_s, u"timestamp_ltz"_s}, {u"WORKSPACE"_s, u"text"_s}, {u"URL"_s, u"text"_s}};
    return list;
}

namespace {

ResultCell clickUpTime(const std::optional<LooseText> &millis)
{
    return Cells::time(EpochMilliseconds::date(millis ? std::optional<QString>(millis->value) : std::nullopt));
}

} // namespace

ResultRow ClickUpRows::task(const ClickUpTask &task, const QTimeZone &timeZone)
{
    // The zone decides the day in DUE_ON, so it should be the one run() filters with.
    const auto due = task.taskDue(timeZone);
    QStringList assignees, tags;
    for (const ClickUpUser &user : task.assignees.value_or(QList<ClickUpUser>()))
        assignees.append(user.shownName());
    for (const ClickUpTask::Tag &tag : task.tags.value_or(QList<ClickUpTask::Tag>())) {
        if (tag.name)
            tags.append(*tag.name);
    }
    const bool hiddenFolder = task.folder && task.folder->hidden == true;
    // Cells are matched to columns by position: 18 here for the 18 in columns(). Adding or moving
    // one means doing the same in both places.
    return {task.id,
            task.customId,
            task.name,
            task.status ? task.status->status : std::nullopt,
            task.status ? task.status->type : std::nullopt,
            task.priority ? task.priority->name : std::nullopt,
            task.list ? task.list->name : std::nullopt,
            task.list && task.list->id ? ResultCell(task.list->id->value) : std::nullopt,
            task.folder && !hiddenFolder ? task.folder->name : std::nullopt,
            assignees.join(u", "_s),
            task.creator ? ResultCell(task.creator->shownName()) : std::nullopt,
            tags.join(u", "_s),
            due ? ResultCell(due->day) : std::nullopt,
            due ? Cells::time(due->at) : std::nullopt,
            clickUpTime(task.dateCreated),
            clickUpTime(task.dateUpdated),
            task.teamId,
            task.url};
}

ResultSet ClickUpMonitor::run(const ClickUpSession &session) const
{
    const ClickUpClient &client = session.client;
    QList<ResultRow> rows;
    if (kindQuery.oneList) {
        // This route uses the first list alone, so the filters must hold one.
        const QString list = filters.lists.value(0);
        // 604800 seconds are seven days. The query takes milliseconds, so a `now` of 1700000000
        // seconds gives 1699395200000.
        const qint64 start = now.addSecs(-604800).toMSecsSinceEpoch();
        const auto tasks = ClickUpAPI::tasks(client, u"list/"_s + list + u"/task"_s,
                                             {{u"subtasks"_s, u"true"_s},
                                              {u"order_by"_s, u"created"_s},
                                              {u"date_created_gt"_s, QString::number(start)}},
                                             u"list "_s + list);
        for (const ClickUpTask &task : tasks.items)
            rows.append(ClickUpRows::task(task, session.timeZone));
        return ResultSet(columns(), rows, !tasks.complete);
    }

    const ClickUpUser user = ClickUpAccount::user(client);
    const QString team = ClickUpAccount::workspace(filters.workspace, client);
    QList<URLEncoding::QueryItem> query{
        {u"assignees[]"_s, user.id.value}, {u"subtasks"_s, u"true"_s}, {u"order_by"_s, u"created"_s}};
    // Each value gets an item of its own: spaces 1 and 2 are sent as two "space_ids[]" items.
    for (const QString &space : filters.spaces)
        query.append({u"space_ids[]"_s, space});
    for (const QString &list : filters.lists)
        query.append({u"list_ids[]"_s, list});
    // ClickUp leaves closed tasks out unless asked, and the wanted statuses may include a closed
    // one. The loop below then sorts out the rest.
    if (!filters.statuses.isEmpty())
        query.append({u"include_closed"_s, u"true"_s});
    const bool dueKind = kindQuery.dueOnly;
    if (dueKind) {
        const QDateTime dayStart = now.toTimeZone(session.timeZone).date().startOfDay(session.timeZone);
        // The last second of the final day in the session's zone: on 10 March with `within` 2 it
        // is 12 March, 23:59:59. Adding days before taking off the second keeps this right across
        // a clock change, when a day is not 24 hours long.
        QDateTime end = dayStart.addDays(filters.within + 1).addSecs(-1);
        if (!dayStart.isValid() || !end.isValid())
            end = now;
        query.append({u"due_date_lt"_s, QString::number(end.toMSecsSinceEpoch())});
    }
    const auto tasks = ClickUpAPI::tasks(client, u"team/"_s + team + u"/task"_s, query, u"Workspace "_s + team);
    const QString lastDay = TaskDue::dayAfter(now, filters.within, session.timeZone);
    for (const ClickUpTask &task : tasks.items) {
        // The task's status is normalised before the lookup, so filters.statuses has to hold names
        // in that same form.
        if (!filters.statuses.isEmpty()) {
            const QString status =
                ClickUpFilters::normalStatus(task.status ? task.status->status.value_or(QString()) : QString());
            if (!filters.statuses.contains(status))
                continue;
        }
        if (dueKind) {
            const auto due = task.taskDue(session.timeZone);
            if (!due)
                continue;
            // Overdue tasks stay however old they are. Others are compared by day as yyyy-MM-dd
            // text, which sorts in date order: with a last day of 2024-03-12, a task due on
            // 2024-03-13 is dropped.
            if (due->standing(now, session.timeZone) != TaskDue::Standing::overdue && due->day > lastDay)
                continue;
        }
        rows.append(ClickUpRows::task(task, session.timeZone));
    }
    // The flag speaks of the pages fetched, not of the rows kept, so even a short result can be
    // marked as cut off.
    return ResultSet(columns(), rows, !tasks.complete);
}
