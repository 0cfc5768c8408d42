// New Relic: open alert issues by priority and state.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/NewRelic/NewRelicQueryForms.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerNewRelicBodies(const PutBody &put)
{
    using namespace ServiceFieldValues;
    put({u"newrelic.issues"_s},
        {u"NewRelicIssuesFields.qml"_s,
         formOf<NewRelicIssuesForm>(
             [](const NewRelicIssuesForm &f) {
                 return QVariantMap{{u"priorities"_s, ordered(f.priorities, NewRelicIssuesForm::allPriorities())},
                                    {u"states"_s, ordered(f.states, NewRelicIssuesForm::allStates())}};
             },
             [](const QVariantMap &m) {
                 NewRelicIssuesForm f;
                 f.priorities = set(m, u"priorities"_s);
                 if (m.contains(u"states"_s))
                     f.states = set(m, u"states"_s);
                 return f;
             })});
}

} // namespace QueryBodies
