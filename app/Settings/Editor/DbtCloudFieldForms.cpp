// dbt Cloud: failed runs, long runs and source freshness, each over the
// jobs picked.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/DbtCloud/DbtCloudMonitors.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerDbtCloudBodies(const PutBody &put)
{
    put({DbtCloudKindIDs::runs()}, {u"DbtCloudRunsFields.qml"_s, formOf<DbtCloudRunsForm>()});
    put({DbtCloudKindIDs::longRuns()}, {u"DbtCloudLongRunsFields.qml"_s, formOf<DbtCloudLongRunsForm>()});
    put({DbtCloudKindIDs::freshness()}, {u"DbtCloudFreshnessFields.qml"_s, formOf<DbtCloudFreshnessForm>()});
}

} // namespace QueryBodies
