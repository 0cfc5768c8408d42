/*
 * Fills the issues form from a saved query by letting NewRelicIssueFilters parse it, and takes the
 * picker choices from the same type, so form and filters share one vocabulary.
 */
#include "Services/NewRelic/NewRelicQueryForms.h"

#include "Services/NewRelic/NewRelicIssues.h"

using namespace Qt::StringLiterals;

const QStringList &NewRelicIssuesForm::allPriorities() { return NewRelicIssueFilters::allPriorities(); }
const QStringList &NewRelicIssuesForm::allStates() { return NewRelicIssueFilters::allStates(); }

NewRelicIssuesForm NewRelicIssuesForm::read(const QString &query)
{
    const NewRelicIssueFilters filters(query);
    return {QSet<QString>(filters.priorities.cbegin(), filters.priorities.cend()),
            QSet<QString>(filters.states.cbegin(), filters.states.cend())};
}
