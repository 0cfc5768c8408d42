/*
 * Passes one put callback to six per-service functions, so each service registers its own query
 * bodies.
 */
#include "Settings/Editor/ServiceFieldForms.h"

namespace QueryBodies {

void registerServiceFieldForms(const PutBody &put)
{
    registerStripeBodies(put);
    registerSupabaseBodies(put);
    registerDbtCloudBodies(put);
    registerDatadogBodies(put);
    registerNewRelicBodies(put);
    registerLangfuseBodies(put);
}

} // namespace QueryBodies
