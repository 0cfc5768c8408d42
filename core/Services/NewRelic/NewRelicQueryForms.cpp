#include "Services/NewRelic/NewRelicQueryForms.h"

#include "Services/NewRelic/NewRelicIssues.h"

using namespace Qt::StringLiterals;

const QStringList &NewRelicIssuesForm::allPriorities() { return NewRelicIssueFilters::allPriorities(); }
const QStringList &NewRelicIssuesForm::allStates() { return NewRelicIssueFilters::allStates(); }

std::optional<NewRelicIssuesForm> NewRelicIssuesForm::fromQuery(const QString &query)
{
    try {
        const NewRelicIssueFilters filters(query);
        NewRelicIssuesForm form;
        form.priorities = QSet<QString>(filters.priorities.cbegin(), filters.priorities.cend());
        form.states = QSet<QString>(filters.states.cbegin(), filters.states.cend());
        return form;
    } catch (const QuenlarkError &) {
        return std::nullopt;
    }
}

QString NewRelicIssuesForm::query() const
{
    return KeyValueQueryForms::Words()
        .add(KeyValueQueryForms::setWord(u"priority"_s, priorities, allPriorities()))
        .add(KeyValueQueryForms::setWord(u"state"_s, states, allStates()))
        .text();
}
