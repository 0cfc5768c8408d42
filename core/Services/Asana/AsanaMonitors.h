#pragma once
// One check of an Asana monitor: the signed-in user and the workspace, the
// task lists of the kind, the comments on the user's tasks, and the rows of
// each kind's fixed columns.

#include "Connectors/NameCache.h"
#include "Connectors/Rows.h"
#include "Services/Asana/AsanaClient.h"
#include "Services/Asana/AsanaQueryForms.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

// What a check or a detail runs with: the client of the connector, the name
// cache and the connector's name it writes under, and the clock and zone in
// which due days are judged.
struct AsanaSession {
    AsanaClient client;
    NameCache *names = nullptr;
    QString place;
    QDateTime now;
    QTimeZone timeZone;
};

// The signed-in user as "users/me" gives it.
struct AsanaMe : Wire::Record<AsanaMe> {
    QString gid;
    std::optional<QString> name, email;
    std::optional<QList<AsanaNamed>> workspaces;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"gid", &AsanaMe::gid), Wire::field(u"name", &AsanaMe::name),
                            Wire::field(u"email", &AsanaMe::email), Wire::field(u"workspaces", &AsanaMe::workspaces));
    }
};

namespace AsanaAccount {
// One GET of "users/me" with its workspaces' names.
AsanaMe me(const AsanaClient &client);
// The given workspace, else the user's only one; else pickWorkspace.
QString workspace(const std::optional<QString> &given, const AsanaMe &me);
} // namespace AsanaAccount

class AsanaMonitor final : public ServiceMonitor<AsanaSession> {
public:
    AsanaMonitor(const AsanaQuery &query, AsanaFilters filters, QDateTime now);

    const AsanaQuery &query;
    AsanaFilters filters;
    QDateTime now;

    // The task lists read at most 10 pages of 100; the comments read the
    // user's 200 most recently changed tasks, the stories of the first 30.
    static constexpr int taskPages = 10;
    static constexpr int commentTaskPages = 2;
    static constexpr int commentTasks = 30;
    static constexpr int storyPages = 3;

    static const QList<ResultColumn> &taskColumns();
    static const QList<ResultColumn> &commentColumns();
    // The fields asked of every task list and every story list.
    static QString taskFields();
    static QString storyFields();

    ResultSet run(const AsanaSession &session) const override;

private:
    ResultSet comments(const AsanaSession &session) const;
};

namespace AsanaRows {
// The task columns' cells of one task, due days judged in the zone.
ResultRow task(const AsanaTask &task, const QTimeZone &timeZone);
} // namespace AsanaRows
