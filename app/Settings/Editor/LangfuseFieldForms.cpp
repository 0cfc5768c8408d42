// Langfuse: errors, cost, latency, scores and feedback of traced model
// calls, each narrowed by the lists its form has.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/Langfuse/LangfuseMonitors.h"
#include "Services/Langfuse/LangfuseQueryForms.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerLangfuseBodies(const PutBody &put)
{
    using namespace ServiceFieldValues;
    put({u"langfuse.errors"_s},
        {u"LangfuseErrorsFields.qml"_s,
         formOf<LangfuseErrorsForm>(
             [](const LangfuseErrorsForm &f) {
                 return QVariantMap{{u"lookback"_s, f.lookback}, {u"level"_s, f.level}, {u"models"_s, f.models},
                                    {u"names"_s, f.names}, {u"traces"_s, f.traces},
                                    {u"environments"_s, f.environments}};
             },
             [](const QVariantMap &m) {
                 LangfuseErrorsForm f;
                 f.lookback = text(m, u"lookback"_s, f.lookback);
                 f.level = text(m, u"level"_s, f.level);
                 f.models = list(m, u"models"_s);
                 f.names = list(m, u"names"_s);
                 f.traces = list(m, u"traces"_s);
                 f.environments = list(m, u"environments"_s);
                 return f;
             })});
    put({u"langfuse.cost"_s},
        {u"LangfuseCostFields.qml"_s,
         formOf<LangfuseCostForm>(
             [](const LangfuseCostForm &f) {
                 return QVariantMap{{u"threshold"_s, f.threshold}, {u"window"_s, f.window}, {u"per"_s, f.per},
                                    {u"models"_s, f.models}, {u"traces"_s, f.traces},
                                    {u"environments"_s, f.environments}};
             },
             [](const QVariantMap &m) {
                 LangfuseCostForm f;
                 f.threshold = text(m, u"threshold"_s, QString());
                 f.window = text(m, u"window"_s, f.window);
                 f.per = text(m, u"per"_s, f.per);
                 f.models = list(m, u"models"_s);
                 f.traces = list(m, u"traces"_s);
                 f.environments = list(m, u"environments"_s);
                 return f;
             })});
    put({u"langfuse.latency"_s},
        {u"LangfuseLatencyFields.qml"_s,
         formOf<LangfuseLatencyForm>(
             [](const LangfuseLatencyForm &f) {
                 return QVariantMap{{u"threshold"_s, f.threshold}, {u"window"_s, f.window}, {u"type"_s, f.type},
                                    {u"per"_s, f.per}, {u"models"_s, f.models}, {u"names"_s, f.names},
                                    {u"traces"_s, f.traces}, {u"environments"_s, f.environments}};
             },
             [](const QVariantMap &m) {
                 LangfuseLatencyForm f;
                 f.threshold = text(m, u"threshold"_s, QString());
                 f.window = text(m, u"window"_s, f.window);
                 f.type = text(m, u"type"_s, f.type);
                 f.per = text(m, u"per"_s, f.per);
                 f.models = list(m, u"models"_s);
                 f.names = list(m, u"names"_s);
                 f.traces = list(m, u"traces"_s);
                 f.environments = list(m, u"environments"_s);
                 return f;
             })});
    put({u"langfuse.scores"_s},
        {u"LangfuseScoresFields.qml"_s,
         formOf<LangfuseScoresForm>(
             [](const LangfuseScoresForm &f) {
                 return QVariantMap{{u"score"_s, f.score}, {u"threshold"_s, f.threshold}, {u"lookback"_s, f.lookback},
                                    {u"sources"_s, ordered(f.sources, LangfuseFilters::allSources())},
                                    {u"environments"_s, f.environments}};
             },
             [](const QVariantMap &m) {
                 LangfuseScoresForm f;
                 f.score = text(m, u"score"_s, QString());
                 f.threshold = text(m, u"threshold"_s, QString());
                 f.lookback = text(m, u"lookback"_s, f.lookback);
                 f.sources = set(m, u"sources"_s);
                 f.environments = list(m, u"environments"_s);
                 return f;
             })});
    put({u"langfuse.feedback"_s},
        {u"LangfuseFeedbackFields.qml"_s,
         formOf<LangfuseFeedbackForm>(
             [](const LangfuseFeedbackForm &f) {
                 return QVariantMap{{u"score"_s, f.score}, {u"lookback"_s, f.lookback}, {u"values"_s, f.values},
                                    {u"environments"_s, f.environments}};
             },
             [](const QVariantMap &m) {
                 LangfuseFeedbackForm f;
                 f.score = text(m, u"score"_s, f.score);
                 f.lookback = text(m, u"lookback"_s, f.lookback);
                 f.values = list(m, u"values"_s);
                 f.environments = list(m, u"environments"_s);
                 return f;
             })});
}

} // namespace QueryBodies
