#include "Services/Todoist/TodoistMonitors.h"

#include "Connectors/ItemFields.h"

using namespace Qt::StringLiterals;

TodoistMonitor::TodoistMonitor(Ask ask, std::optional<TodoistFilters> filters, QDateTime now, bool isDue)
    : ask(std::move(ask)), filters(std::move(filters)), now(std::move(now)), isDue(isDue)
{
}

const QList<ResultColumn> &TodoistMonitor::columns()
{
    static const QList<ResultColumn> list{
        {u"ID"_s, u"text"_s},         {u"TASK"_s, u"text"_s},      {u"PROJECT"_s, u"text"_s},
        {u"PROJECT_ID"_s, u"text"_s}, {u"PRIORITY"_s, u"text"_s},  {u"LABELS"_s, u"text"_s},
        {u"DUE_ON"_s, u"text"_s},     {u"DUE_AT"_s, u"timestamp_ltz"_s}, {u"DUE_TEXT"_s, u"text"_s},
        {u"RECURRING"_s, u"text"_s},  {u"DEADLINE"_s, u"text"_s},  {u"DESCRIPTION"_s, u"text"_s},
        {u"ADDED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s}};
    return list;
}

ResultRow TodoistMonitor::row(const TodoistTask &task, const std::optional<QString> &project,
                              const QTimeZone &timeZone)
{
    const auto due = task.taskDue(timeZone);
    const auto priority = task.priorityName();
    // The cells match columns() by position, fourteen of each, so a column added or moved there
    // needs the same change here. Absent labels give an empty text, whereas an absent due leaves
    // its cells null.
    return {task.id,
            task.content,
            project,
            task.projectId,
            priority ? ResultCell(priority->toUpper()) : std::nullopt,
            task.labels.value_or(QStringList()).join(u", "_s),
            due ? ResultCell(due->day) : std::nullopt,
            due ? Cells::time(due->at) : std::nullopt,
            task.due ? task.due->string : std::nullopt,
            task.due && task.due->isRecurring == true ? ResultCell(u"true"_s) : std::nullopt,
            task.deadline ? task.deadline->date : std::nullopt,
            PlainText::nonBlank(task.description),
            Cells::time(task.addedAt),
            TodoistNames::taskPage(task.id)};
}

ResultSet TodoistMonitor::run(const TodoistSession &session) const
{
    // Only the project read names its subject, so a refusal there can say which project is meant.
    const Paging::Pages<TodoistTask> tasks =
        ask.kind == Ask::Kind::filter
            ? TodoistAPI::pages<TodoistTask>(session.client, u"tasks/filter"_s, {{u"query"_s, ask.text}}, std::nullopt)
            : TodoistAPI::pages<TodoistTask>(session.client, u"tasks"_s, {{u"project_id"_s, ask.text}},
                                             u"project "_s + ask.text);
    // Without filters the window is one day, so it ends tomorrow in the session's zone. With
    // within at 3 and today 2025-05-10, the last day is 2025-05-13.
    const QString lastDay = TaskDue::dayAfter(now, filters ? filters->within : 1, session.timeZone);
    // These pointers refer to elements of tasks.items, which is const and lives until the function
    // returns.
    QList<const TodoistTask *> passing;
    for (const TodoistTask &task : tasks.items) {
        if (task.checked == true)
            continue;
        if (filters && !filters->matches(task))
            continue;
        if (isDue) {
            const auto due = task.taskDue(session.timeZone);
            if (!due)
                continue;
            // Overdue tasks pass whatever the window is. The others are compared as text, which
            // works because yyyy-MM-dd sorts in date order.
            if (due->standing(now, session.timeZone) != TaskDue::Standing::overdue && due->day > lastDay)
                continue;
        }
        passing.append(&task);
    }
    QList<ResultRow> rows;
    // With nothing to show, the projects request is saved, but the result still carries whether
    // the task list was read to its end.
    if (passing.isEmpty())
        return ResultSet(columns(), rows, !tasks.complete);
    const auto projects = TodoistAPI::pages<TodoistProject>(session.client, u"projects"_s, {}, std::nullopt);
    QHash<QString, QString> names;
    for (const TodoistProject &project : projects.items) {
        // The first project listed under an id names it, here and in the cache alike.
        if (names.contains(project.id))
            continue;
        names.insert(project.id, project.name);
        if (session.names)
            session.names->remember(project.name, project.id, {u"todoist.project"_s}, session.place);
    }
    for (const TodoistTask *task : passing) {
        // A task whose project is not in the list keeps its PROJECT_ID and gets a null PROJECT.
        const auto found = names.constFind(task->projectId.value_or(QString()));
        rows.append(row(*task, found == names.cend() ? std::nullopt : std::optional<QString>(*found),
                        session.timeZone));
    }
    return ResultSet(columns(), rows, !tasks.complete);
}
