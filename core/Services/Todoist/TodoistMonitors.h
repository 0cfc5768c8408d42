#pragma once
// One check of a Todoist monitor: tasks by a Todoist filter or by project,
// the open ones that pass the monitor's conditions, their projects' names,
// and the rows of the one set of columns.

#include "Connectors/NameCache.h"
#include "Connectors/Rows.h"
#include "Services/Todoist/TodoistClient.h"
#include "Services/Todoist/TodoistQueryForms.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

struct TodoistSession {
    TodoistClient client;
    NameCache *names = nullptr;
    QString place;
    QDateTime now;
    QTimeZone timeZone;
};

class TodoistMonitor final : public ServiceMonitor<TodoistSession> {
public:
    struct Ask {
        enum class Kind { filter, project };
        Kind kind = Kind::filter;
        QString text; // the filter, or the project id
        bool operator==(const Ask &) const = default;
    };

    TodoistMonitor(Ask ask, std::optional<TodoistFilters> filters, QDateTime now, bool isDue);

    Ask ask;
    std::optional<TodoistFilters> filters;
    QDateTime now;
    bool isDue = false;

    static const QList<ResultColumn> &columns();
    static ResultRow row(const TodoistTask &task, const std::optional<QString> &project, const QTimeZone &timeZone);
    ResultSet run(const TodoistSession &session) const override;
};
