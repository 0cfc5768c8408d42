#pragma once
// One check of a ClickUp monitor: the signed-in user and the Workspace, the
// task lists of the kind, and the rows of the one set of columns.

#include "Connectors/NameCache.h"
#include "Connectors/Rows.h"
#include "Services/ClickUp/ClickUpClient.h"
#include "Services/ClickUp/ClickUpQueryForms.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

// What a check, a picker or a detail runs with.
struct ClickUpSession {
    ClickUpClient client;
    NameCache *names = nullptr;
    QString place;
    QDateTime now;
    QTimeZone timeZone;
};

// An id and an optional name: a team (Workspace), space or list.
struct ClickUpNamed : Wire::Record<ClickUpNamed> {
    QString id;
    std::optional<QString> name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ClickUpNamed::id), Wire::field(u"name", &ClickUpNamed::name));
    }
};

struct ClickUpUserReply : Wire::Record<ClickUpUserReply> {
    ClickUpUser user;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"user", &ClickUpUserReply::user)); }
};

struct ClickUpTeamsReply : Wire::Record<ClickUpTeamsReply> {
    QList<ClickUpNamed> teams;
    static constexpr auto wire() { return Wire::fields(Wire::field(u"teams", &ClickUpTeamsReply::teams)); }
};

namespace ClickUpAccount {
ClickUpUser user(const ClickUpClient &client);
QList<ClickUpNamed> teams(const ClickUpClient &client);
// The given team id unchanged (no request); else the only team, checked as
// a typed id is; pickWorkspace for several, workspaceNotAuthorized for none.
QString workspace(const std::optional<QString> &given, const ClickUpClient &client);
} // namespace ClickUpAccount

class ClickUpMonitor final : public ServiceMonitor<ClickUpSession> {
public:
    ClickUpMonitor(const ClickUpQuery &kindQuery, ClickUpFilters filters, QDateTime now);

    const ClickUpQuery &kindQuery;
    ClickUpFilters filters;
    QDateTime now;

    static const QList<ResultColumn> &columns();
    ResultSet run(const ClickUpSession &session) const override;
};

namespace ClickUpRows {
ResultRow task(const ClickUpTask &task, const QTimeZone &timeZone);
} // namespace ClickUpRows
