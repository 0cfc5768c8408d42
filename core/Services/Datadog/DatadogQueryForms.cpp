/*
 * Fills the query forms from DatadogFilters, so they offer the words the parser knows and throw on
 * the same bad text.
 */
#include "Services/Datadog/DatadogQueryForms.h"

#include "Services/Datadog/DatadogMonitors.h"

using namespace Qt::StringLiterals;

const QStringList &DatadogMonitorsForm::allStates() { return DatadogFilters::monitorStates(); }

DatadogMonitorsForm DatadogMonitorsForm::read(const QString &query)
{
    const auto filters = DatadogFilters::monitors(query);
    // The states become a set and lose their order, while the tags stay a list.
    return {QSet<QString>(filters.states.cbegin(), filters.states.cend()), filters.tags};
}

const QStringList &DatadogIncidentsForm::allSeverities() { return DatadogFilters::incidentSeverities(); }
const QStringList &DatadogIncidentsForm::allStates() { return DatadogFilters::incidentStates(); }

DatadogIncidentsForm DatadogIncidentsForm::read(const QString &query)
{
    const auto filters = DatadogFilters::incidents(query);
    // An empty severity set means any severity.
    return {QSet<QString>(filters.severities.cbegin(), filters.severities.cend()),
            QSet<QString>(filters.states.cbegin(), filters.states.cend())};
}
