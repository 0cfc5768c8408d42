// Datadog: monitors in a state, and incidents.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/Datadog/DatadogQueryForms.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerDatadogBodies(const PutBody &put)
{
    using namespace ServiceFieldValues;
    put({u"datadog.monitors"_s},
        {u"DatadogMonitorsFields.qml"_s,
         formOf<DatadogMonitorsForm>(
             [](const DatadogMonitorsForm &f) {
                 return QVariantMap{{u"states"_s, ordered(f.states, DatadogMonitorsForm::allStates())},
                                    {u"tags"_s, f.tags}};
             },
             [](const QVariantMap &m) {
                 DatadogMonitorsForm f;
                 if (m.contains(u"states"_s))
                     f.states = set(m, u"states"_s);
                 f.tags = list(m, u"tags"_s);
                 return f;
             })});
    put({u"datadog.incidents"_s},
        {u"DatadogIncidentsFields.qml"_s,
         formOf<DatadogIncidentsForm>(
             [](const DatadogIncidentsForm &f) {
                 return QVariantMap{{u"severities"_s, ordered(f.severities, DatadogIncidentsForm::allSeverities())},
                                    {u"states"_s, ordered(f.states, DatadogIncidentsForm::allStates())}};
             },
             [](const QVariantMap &m) {
                 DatadogIncidentsForm f;
                 f.severities = set(m, u"severities"_s);
                 if (m.contains(u"states"_s))
                     f.states = set(m, u"states"_s);
                 return f;
             })});
}

} // namespace QueryBodies
