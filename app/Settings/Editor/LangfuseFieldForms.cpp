// Langfuse: errors, cost, latency, scores and feedback of traced model
// calls, each narrowed by the lists its form has.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/Langfuse/LangfuseMonitors.h"
#include "Services/Langfuse/LangfuseQueryForms.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerLangfuseBodies(const PutBody &put)
{
    put({u"langfuse.errors"_s}, {u"LangfuseErrorsFields.qml"_s, formOf<LangfuseErrorsForm>()});
    put({u"langfuse.cost"_s}, {u"LangfuseCostFields.qml"_s, formOf<LangfuseCostForm>()});
    put({u"langfuse.latency"_s}, {u"LangfuseLatencyFields.qml"_s, formOf<LangfuseLatencyForm>()});
    put({u"langfuse.scores"_s}, {u"LangfuseScoresFields.qml"_s, formOf<LangfuseScoresForm>()});
    put({u"langfuse.feedback"_s}, {u"LangfuseFeedbackFields.qml"_s, formOf<LangfuseFeedbackForm>()});
}

} // namespace QueryBodies
