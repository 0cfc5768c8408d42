// dbt Cloud: failed runs, long runs and source freshness, each over the
// jobs picked.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/DbtCloud/DbtCloudMonitors.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerDbtCloudBodies(const PutBody &put)
{
    using namespace ServiceFieldValues;
    put({DbtCloudKindIDs::runs()},
        {u"DbtCloudRunsFields.qml"_s,
         formOf<DbtCloudRunsForm>(
             [](const DbtCloudRunsForm &f) {
                 return QVariantMap{{u"jobs"_s, f.jobs},
                                    {u"statuses"_s, ordered(f.statuses, DbtCloudFilters::runStatusWords())},
                                    {u"lookback"_s, f.lookback}};
             },
             [](const QVariantMap &m) {
                 DbtCloudRunsForm f;
                 f.jobs = list(m, u"jobs"_s);
                 if (m.contains(u"statuses"_s))
                     f.statuses = set(m, u"statuses"_s);
                 f.lookback = text(m, u"lookback"_s, f.lookback);
                 return f;
             })});
    put({DbtCloudKindIDs::longRuns()},
        {u"DbtCloudLongRunsFields.qml"_s,
         formOf<DbtCloudLongRunsForm>(
             [](const DbtCloudLongRunsForm &f) { return QVariantMap{{u"jobs"_s, f.jobs}, {u"minutes"_s, f.minutes}}; },
             [](const QVariantMap &m) {
                 DbtCloudLongRunsForm f;
                 f.jobs = list(m, u"jobs"_s);
                 f.minutes = m.value(u"minutes"_s, f.minutes).toLongLong();
                 return f;
             })});
    put({DbtCloudKindIDs::freshness()},
        {u"DbtCloudFreshnessFields.qml"_s,
         formOf<DbtCloudFreshnessForm>(
             [](const DbtCloudFreshnessForm &f) {
                 return QVariantMap{{u"jobs"_s, f.jobs},
                                    {u"statuses"_s, ordered(f.statuses, DbtCloudFilters::freshnessWords())}};
             },
             [](const QVariantMap &m) {
                 DbtCloudFreshnessForm f;
                 f.jobs = list(m, u"jobs"_s);
                 if (m.contains(u"statuses"_s))
                     f.statuses = set(m, u"statuses"_s);
                 return f;
             })});
}

} // namespace QueryBodies
