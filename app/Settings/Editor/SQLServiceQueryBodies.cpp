// The field forms of the SQL-over-HTTPS services' other kinds: Databricks's
// job runs, pipeline updates and SQL alerts, and ClickHouse's six health
// monitors. The views write the fields; the core records word the query.

#include "Settings/Editor/QueryBodies.h"

#include "Services/ClickHouse/ClickHouseHealth.h"
#include "Services/ClickHouse/ClickHouseProvider.h"
#include "Services/Databricks/DatabricksQueryForms.h"

using namespace Qt::StringLiterals;

namespace {

// The menu of a health kind's threshold: its steps and the current value,
// in ascending order, each written as its query word and shown spoken.
QVariantList clickHouseThresholdOptions(const ClickHouseHealth::Threshold &threshold, qint64 current)
{
    QList<qint64> values = threshold.steps;
    if (!values.contains(current))
        values.append(current);
    std::sort(values.begin(), values.end());
    QVariantList options;
    for (const qint64 value : values)
        options.append(QVariantMap{{u"value"_s, threshold.word(value)}, {u"label"_s, threshold.spoken(value)}});
    return options;
}

// The value the menu shows: the stored one when it is the kind's own word
// and reads within the range, else the default.
qint64 clickHouseCurrent(const ClickHouseHealth::Threshold &threshold, const ClickHouseHealthForm &form)
{
    if (form.key != threshold.key)
        return threshold.defaultValue;
    try {
        return threshold.value(form.value);
    } catch (const QuenlarkError &) {
        return threshold.defaultValue;
    }
}

// One health kind: the form's words, and the kind's threshold menu beside them.
QueryForm clickHouseHealthFormOf(const QString &kind)
{
    const ClickHouseHealth::Threshold threshold = *ClickHouseHealth::threshold(kind);
    const bool cluster = ClickHouseHealth::takesCluster(kind);
    return QueryBodies::formOf<ClickHouseHealthForm>([threshold, cluster](const ClickHouseHealthForm &f) {
        const qint64 current = clickHouseCurrent(threshold, f);
        return QVariantMap{{u"thresholdKey"_s, threshold.key},
                           {u"label"_s, threshold.label},
                           {u"takesCluster"_s, cluster},
                           {u"current"_s, threshold.word(current)},
                           {u"options"_s, clickHouseThresholdOptions(threshold, current)}};
    });
}

QVariantList databricksLookbacks()
{
    QVariantList options;
    for (const QString &each : DatabricksJobRunsForm::lookbacks())
        options.append(QVariantMap{{u"value"_s, each}, {u"label"_s, each}});
    return options;
}

} // namespace

namespace QueryBodies {

void registerSQLServiceBodies(const std::function<void(const QStringList &, QueryBody)> &put)
{
    // Databricks.
    put({u"databricks.job-runs"_s},
        {u"DatabricksJobRunsFields.qml"_s,
         withOptions<DatabricksJobRunsForm>({{u"allStatuses"_s, DatabricksJobRunsForm::offeredStatuses()},
                                             {u"lookbacks"_s, databricksLookbacks()}})});
    put({u"databricks.pipeline-updates"_s},
        {u"DatabricksPipelineUpdatesFields.qml"_s,
         withOptions<DatabricksPipelinesForm>({{u"allStatuses"_s, DatabricksPipelinesForm::offeredStatuses()}})});
    put({u"databricks.sql-alerts"_s},
        {u"DatabricksSQLAlertsFields.qml"_s,
         withOptions<DatabricksAlertsForm>({{u"allStates"_s, DatabricksAlertsForm::offeredStates()}})});

    // ClickHouse: one view for the six health kinds, each with its threshold.
    for (const MonitorKind &kind : ClickHouseProvider::healthKinds())
        put({kind.id}, {u"ClickHouseHealthFields.qml"_s, clickHouseHealthFormOf(kind.id)});
}

} // namespace QueryBodies
