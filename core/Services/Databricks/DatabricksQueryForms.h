#pragma once
// The structured forms of the Databricks REST monitors' queries: the monitor
// editor's fields edit them and write the query text back, and the monitor
// context reads a saved query through them. Reading a text the form wrote
// gives the same form again.

#include "Connectors/DeclaredForms.h"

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

    static auto form()
    {
        using F = DatabricksJobRunsForm;
        namespace D = DeclaredForms;
        return D::fields(D::words(u"jobs", u"job", &F::jobs),
                         D::setUnlessDefault(u"statuses", u"status", &F::statuses, &F::offeredStatuses),
                         D::word(u"lookback", &F::lookback));
    }
    // The declared words, with a look-back the editor offers.
    static std::optional<DatabricksJobRunsForm> read(const QString &query);
    QUENLARK_DECLARED_FORM(DatabricksJobRunsForm);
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

    static auto form()
    {
        using F = DatabricksPipelinesForm;
        namespace D = DeclaredForms;
        return D::fields(D::words(u"pipelines", u"pipeline", &F::pipelines), D::shown(u"name", &F::name),
                         D::also<F>(&nameWords), D::set(u"statuses", u"status", &F::statuses, &F::offeredStatuses),
                         D::flagWhenOn(u"unhealthyOnly", u"health:unhealthy", &F::unhealthyOnly));
    }
    // The name pattern, written only while no pipeline is named.
    static QStringList nameWords(const DatabricksPipelinesForm &form);
    static DatabricksPipelinesForm read(const QString &query);
    QUENLARK_DECLARED_FORM(DatabricksPipelinesForm);
};

// "databricks.sql-alerts": alert ids and the evaluation states that count.
struct DatabricksAlertsForm {
    QStringList alerts;
    QSet<QString> states = defaultStates();

    // "triggered", "error".
    static const QStringList &offeredStates();
    static QSet<QString> defaultStates();

    static auto form()
    {
        using F = DatabricksAlertsForm;
        return DeclaredForms::fields(DeclaredForms::words(u"alerts", u"alert", &F::alerts),
                                     DeclaredForms::set(u"states", u"state", &F::states, &F::offeredStates));
    }
    QUENLARK_DECLARED_FORM(DatabricksAlertsForm);
};
