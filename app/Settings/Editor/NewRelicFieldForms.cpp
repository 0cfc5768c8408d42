// New Relic: open alert issues by priority and state.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/NewRelic/NewRelicQueryForms.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerNewRelicBodies(const PutBody &put)
{
    put({u"newrelic.issues"_s}, {u"NewRelicIssuesFields.qml"_s, formOf<NewRelicIssuesForm>()});
}

} // namespace QueryBodies
