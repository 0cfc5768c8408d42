#pragma once
// The Databricks monitors that wake no warehouse: failed job runs, read from
// the workspace's jobs interface. Built from the monitor's key:value words,
// refusing words it cannot run before any request.

#include "Connectors/NameCache.h"
#include "Services/Databricks/DatabricksClient.h"

#include <QtCore/QDateTime>

class DatabricksJobRuns {
public:
    // Throws DatabricksError::invalid with the query's first problem.
    DatabricksJobRuns(const QString &query, const QDateTime &now);

    static const QList<ResultColumn> &columns();
    // "failed", "timedout", ... as the status: word takes them.
    static const QStringList &statusWords();
    // The seconds of a look-back word's value ("24h", "1.5d"), 1h to 7d.
    static double seconds(const QString &text);
    // The values of a key, each an id (digits only when `numeric`).
    static QStringList ids(const QString &key, const QStringList &values, bool numeric);

    const QStringList &jobs() const { return m_jobs; }
    const QStringList &results() const { return m_results; }
    double lookback() const { return m_lookback; }

    // One row per finished run of the window whose result was asked for.
    ResultSet run(const DatabricksClient &client, NameCache &names) const;

private:
    QStringList m_jobs;
    QStringList m_results;
    double m_lookback = 86400;
    QDateTime m_now;
};
