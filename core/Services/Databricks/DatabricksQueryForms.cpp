#include "Services/Databricks/DatabricksQueryForms.h"

#include "Services/Databricks/DatabricksMonitors.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- job runs

const QStringList &DatabricksJobRunsForm::offeredStatuses() { return DatabricksJobRuns::statusWords(); }

QSet<QString> DatabricksJobRunsForm::defaultStatuses() { return {u"failed"_s, u"timedout"_s}; }

const QStringList &DatabricksJobRunsForm::lookbacks()
{
    static const QStringList list{u"1h"_s, u"6h"_s, u"12h"_s, u"24h"_s, u"3d"_s, u"7d"_s};
    return list;
}

std::optional<DatabricksJobRunsForm> DatabricksJobRunsForm::fromQuery(const QString &query)
{
    return KeyValueQueryForms::fromQuery<DatabricksJobRunsForm>(
        query, {u"job"_s, u"status"_s, u"lookback"_s}, {u"job"_s}, {},
        [](const KeyValueFilters &filters, DatabricksJobRunsForm &form) {
            form.statuses =
                KeyValueQueryForms::setValue(filters, u"status"_s, offeredStatuses(), defaultStatuses());
            form.lookback = filters.first(u"lookback"_s).value_or(defaultLookback());
            if (!lookbacks().contains(form.lookback))
                return false;
            form.jobs = filters.values.value(u"job"_s);
            return true;
        });
}

QString DatabricksJobRunsForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::words(u"job"_s, jobs));
    if (statuses != defaultStatuses())
        words.add(KeyValueQueryForms::setWord(u"status"_s, statuses, offeredStatuses()));
    words.add(KeyValueQueryForms::word(u"lookback"_s, lookback));
    return words.text();
}

// ---------------------------------------------------------------- pipeline updates

const QStringList &DatabricksPipelinesForm::offeredStatuses()
{
    static const QStringList list{u"failed"_s, u"canceled"_s};
    return list;
}

QSet<QString> DatabricksPipelinesForm::defaultStatuses() { return {u"failed"_s}; }

std::optional<DatabricksPipelinesForm> DatabricksPipelinesForm::fromQuery(const QString &query)
{
    return KeyValueQueryForms::fromQuery<DatabricksPipelinesForm>(
        query, {u"pipeline"_s, u"name"_s, u"status"_s, u"health"_s}, {u"pipeline"_s}, {},
        [](const KeyValueFilters &filters, DatabricksPipelinesForm &form) {
            form.pipelines = filters.values.value(u"pipeline"_s);
            form.name = filters.first(u"name"_s).value_or(QString());
            form.statuses =
                KeyValueQueryForms::setValue(filters, u"status"_s, offeredStatuses(), defaultStatuses());
            form.unhealthyOnly = filters.items(u"health"_s, {u"unhealthy"_s}) == QStringList{u"unhealthy"_s};
            return true;
        });
}

QString DatabricksPipelinesForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::words(u"pipeline"_s, pipelines));
    if (pipelines.isEmpty() || KeyValueQueryForms::words(u"pipeline"_s, pipelines).isEmpty())
        words.add(KeyValueQueryForms::word(u"name"_s, name));
    words.add(KeyValueQueryForms::setWord(u"status"_s, statuses, offeredStatuses()));
    if (unhealthyOnly)
        words.add(u"health:unhealthy"_s);
    return words.text();
}

// ---------------------------------------------------------------- SQL alerts

const QStringList &DatabricksAlertsForm::offeredStates()
{
    static const QStringList list{u"triggered"_s, u"error"_s};
    return list;
}

QSet<QString> DatabricksAlertsForm::defaultStates() { return {u"triggered"_s}; }

std::optional<DatabricksAlertsForm> DatabricksAlertsForm::fromQuery(const QString &query)
{
    return KeyValueQueryForms::fromQuery<DatabricksAlertsForm>(
        query, {u"alert"_s, u"state"_s}, {u"alert"_s}, {},
        [](const KeyValueFilters &filters, DatabricksAlertsForm &form) {
            form.alerts = filters.values.value(u"alert"_s);
            form.states = KeyValueQueryForms::setValue(filters, u"state"_s, offeredStates(), defaultStates());
            return true;
        });
}

QString DatabricksAlertsForm::query() const
{
    KeyValueQueryForms::Words words;
    words.add(KeyValueQueryForms::words(u"alert"_s, alerts));
    words.add(KeyValueQueryForms::setWord(u"state"_s, states, offeredStates()));
    return words.text();
}
