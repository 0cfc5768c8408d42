// Datadog: monitors in a state, and incidents.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/Datadog/DatadogQueryForms.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerDatadogBodies(const PutBody &put)
{
    put({u"datadog.monitors"_s}, {u"DatadogMonitorsFields.qml"_s, formOf<DatadogMonitorsForm>()});
    put({u"datadog.incidents"_s}, {u"DatadogIncidentsFields.qml"_s, formOf<DatadogIncidentsForm>()});
}

} // namespace QueryBodies
