// Supabase: the project health and the advisors' lints.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/Supabase/SupabaseMonitors.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerSupabaseBodies(const PutBody &put)
{
    put({SupabaseKindIDs::health()}, {u"SupabaseHealthFields.qml"_s, formOf<SupabaseHealthForm>()});
    put({SupabaseKindIDs::advisors()}, {u"SupabaseAdvisorsFields.qml"_s, formOf<SupabaseAdvisorsForm>()});
}

} // namespace QueryBodies
