#pragma once
// The structured forms of the Databricks REST monitors' queries: the monitor
// editor's fields edit them and write the query text back, and the monitor
// context reads a saved query through them. Reading a text the form wrote
// gives the same form again.

#include "Connectors/QueryForms.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// "databricks.job-runs": the jobs, the run results that count, the look-back.
struct DatabricksJobRunsForm {
    QStringList jobs;
    QSet<QString> statuses = defaultStatuses();
    QString lookback = defaultLookback();

    // "failed", "timedout", ... in the order the editor offers them.
    static const QStringList &offeredStatuses();
    static QSet<QString> defaultStatuses();
    // "1h", "6h", "12h", "24h", "3d", "7d".
    static const QStringList &lookbacks();
    static QString defaultLookback() { return QStringLiteral("24h"); }

    static std::optional<DatabricksJobRunsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const DatabricksJobRunsForm &) const = default;
};

// "databricks.pipeline-updates": pipeline ids or a name pattern, the update
// states that count, and whether only unhealthy pipelines are watched.
struct DatabricksPipelinesForm {
    QStringList pipelines;
    QString name;
    QSet<QString> statuses = defaultStatuses();
    bool unhealthyOnly = false;

    // "failed", "canceled".
    static const QStringList &offeredStatuses();
    static QSet<QString> defaultStatuses();

    static std::optional<DatabricksPipelinesForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const DatabricksPipelinesForm &) const = default;
};

// "databricks.sql-alerts": alert ids and the evaluation states that count.
struct DatabricksAlertsForm {
    QStringList alerts;
    QSet<QString> states = defaultStates();

    // "triggered", "error".
    static const QStringList &offeredStates();
    static QSet<QString> defaultStates();

    static std::optional<DatabricksAlertsForm> fromQuery(const QString &query);
    QString query() const;
    bool operator==(const DatabricksAlertsForm &) const = default;
};
