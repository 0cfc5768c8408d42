// Supabase: the project health and the advisors' lints.

#include "Settings/Editor/ServiceFieldForms.h"

#include "Services/Supabase/SupabaseMonitors.h"

using namespace Qt::StringLiterals;

namespace QueryBodies {

void registerSupabaseBodies(const PutBody &put)
{
    using namespace ServiceFieldValues;
    put({SupabaseKindIDs::health()},
        {u"SupabaseHealthFields.qml"_s,
         formOf<SupabaseHealthForm>(
             [](const SupabaseHealthForm &f) {
                 return QVariantMap{{u"services"_s, ordered(f.services, SupabaseFilters::allServices())}};
             },
             [](const QVariantMap &m) {
                 SupabaseHealthForm f;
                 if (m.contains(u"services"_s))
                     f.services = set(m, u"services"_s);
                 return f;
             })});
    put({SupabaseKindIDs::advisors()},
        {u"SupabaseAdvisorsFields.qml"_s,
         formOf<SupabaseAdvisorsForm>(
             [](const SupabaseAdvisorsForm &f) {
                 return QVariantMap{{u"types"_s, ordered(f.types, SupabaseFilters::allTypes())},
                                    {u"levels"_s, ordered(f.levels, SupabaseFilters::allLevels())}};
             },
             [](const QVariantMap &m) {
                 SupabaseAdvisorsForm f;
                 if (m.contains(u"types"_s))
                     f.types = set(m, u"types"_s);
                 if (m.contains(u"levels"_s))
                     f.levels = set(m, u"levels"_s);
                 return f;
             })});
}

} // namespace QueryBodies
