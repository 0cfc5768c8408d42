#include "Services/Datadog/DatadogQueryForms.h"

#include "Services/Datadog/DatadogMonitors.h"

using namespace Qt::StringLiterals;

const QStringList &DatadogMonitorsForm::allStates() { return DatadogFilters::monitorStates(); }

std::optional<DatadogMonitorsForm> DatadogMonitorsForm::fromQuery(const QString &query)
{
    try {
        const DatadogFilters filters(u"datadog.monitors"_s, query);
        DatadogMonitorsForm form;
        form.states = QSet<QString>(filters.states.cbegin(), filters.states.cend());
        form.tags = filters.tags;
        return form;
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString DatadogMonitorsForm::query() const
{
    return KeyValueQueryForms::Words()
        .add(KeyValueQueryForms::setWord(u"state"_s, states, allStates()))
        .add(KeyValueQueryForms::words(u"tag"_s, tags))
        .text();
}

const QStringList &DatadogIncidentsForm::allSeverities() { return DatadogFilters::incidentSeverities(); }
const QStringList &DatadogIncidentsForm::allStates() { return DatadogFilters::incidentStates(); }

std::optional<DatadogIncidentsForm> DatadogIncidentsForm::fromQuery(const QString &query)
{
    try {
        const DatadogFilters filters(u"datadog.incidents"_s, query);
        DatadogIncidentsForm form;
        form.severities = QSet<QString>(filters.severities.cbegin(), filters.severities.cend());
        form.states = QSet<QString>(filters.states.cbegin(), filters.states.cend());
        return form;
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString DatadogIncidentsForm::query() const
{
    return KeyValueQueryForms::Words()
        .add(KeyValueQueryForms::setWord(u"severity"_s, severities, allSeverities()))
        .add(KeyValueQueryForms::setWord(u"state"_s, states, allStates()))
        .text();
}
