#pragma once
// One parsed monitor file. The application reloads a monitor only when its
// definition is not equal to the one it holds, so every field takes part in
// equality.

#include "Connectors/AgentKind.h"
#include "Connectors/AlertRule.h"
#include "Connectors/Schedule.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <optional>

struct WatchDefinition {
    QString id;         // the file name as listed, extension included
    QString name;
    QString statement;  // the whole file as read
    QString body;       // the query: from the first query line to the end
    AlertRule alert;
    std::optional<QString> connection;
    Schedule schedule;
    bool isPaused = false;
    double interval = 900;  // seconds; the schedule's gap, else the "every" value
    QStringList keyColumns;
    std::optional<QString> title;
    std::optional<QString> sound = QStringLiteral("Glass");
    std::optional<QString> icon;
    QStringList headerExtras;
    QString kind = QStringLiteral("snowflake.custom-sql");
    std::optional<QString> warehouse;
    std::optional<QString> role;
    std::optional<QString> database;
    std::optional<QString> schema;
    std::optional<QString> queryTimeZone;
    QTimeZone displayTimeZone = QTimeZone::utc();
    std::optional<QString> agentFolder;        // as written, "~" not expanded
    std::optional<QList<AgentKind>> agents;    // absent: every agent is offered
    QStringList warnings;
    QString fingerprint;                       // 64 lower-case hexadecimal digits

    bool operator==(const WatchDefinition &) const = default;

    // The agents' folder as a directory path, a leading "~" expanded to the
    // user's home folder; absent without one.
    std::optional<QString> agentFolderURL() const;
};
