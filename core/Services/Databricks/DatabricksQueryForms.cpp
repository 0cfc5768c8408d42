/*
 * Supplies the word lists and defaults behind the three query forms and turns saved query text
 * back into form values. Job runs are read through their declared fields and can be refused;
 * pipeline updates are picked out of key-value filters and always yield a form. The offered lists
 * serve both the declarations and the pipeline reader, so changing a word changes what is written
 * and what is read.
 */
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

std::optional<DatabricksJobRunsForm> DatabricksJobRunsForm::read(const QString &query)
{
    const auto form = DeclaredForms::readFields<DatabricksJobRunsForm>(query);
    // A look-back outside the list refuses the whole query: "2h" gives no form, "12h" passes.
    if (!lookbacks().contains(form.lookback))
        return std::nullopt;
    return form;
}

// ---------------------------------------------------------------- pipeline updates

const QStringList &DatabricksPipelinesForm::offeredStatuses()
{
    static const QStringList list{u"failed"_s, u"canceled"_s};
    return list;
}

QSet<QString> DatabricksPipelinesForm::defaultStatuses() { return {u"failed"_s}; }

DatabricksPipelinesForm DatabricksPipelinesForm::read(const QString &query)
{
    const KeyValueFilters filters =
        KeyValueQueryForms::filters(query, {u"pipeline"_s, u"name"_s, u"status"_s, u"health"_s}, {u"pipeline"_s}, {});
    DatabricksPipelinesForm form;
    form.pipelines = filters.values.value(u"pipeline"_s);
    form.name = filters.first(u"name"_s).value_or(QString());
    form.statuses = KeyValueQueryForms::setValue(filters, u"status"_s, offeredStatuses(), defaultStatuses());
    // On only when the list is exactly this one word; an empty list leaves it off.
    form.unhealthyOnly = filters.items(u"health"_s, {u"unhealthy"_s}) == QStringList{u"unhealthy"_s};
    return form;
}

QStringList DatabricksPipelinesForm::nameWords(const DatabricksPipelinesForm &form)
{
    // Tests the words the ids produce, so ids and a name are not written together.
    if (!KeyValueQueryForms::words(u"pipeline"_s, form.pipelines).isEmpty())
        return {};
    return {KeyValueQueryForms::word(u"name"_s, form.name).value_or(QString())};
}

// ---------------------------------------------------------------- SQL alerts

const QStringList &DatabricksAlertsForm::offeredStates()
{
    static const QStringList list{u"triggered"_s, u"error"_s};
    return list;
}

// "error" is offered but counts only once chosen.
QSet<QString> DatabricksAlertsForm::defaultStates() { return {u"triggered"_s}; }

