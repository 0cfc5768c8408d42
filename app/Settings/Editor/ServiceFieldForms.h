#pragma once
// The field forms of Stripe, Supabase, dbt Cloud, Datadog, New Relic and
// Langfuse, one file per service (StripeFieldForms.cpp, ...), registered
// beside the other services' forms.

#include "Settings/Editor/QueryBodies.h"

#include "Connectors/Connectors.h"

#include <QtCore/QSet>

namespace QueryBodies {

using PutBody = std::function<void(const QStringList &, QueryBody)>;

void registerServiceFieldForms(const PutBody &put);

void registerStripeBodies(const PutBody &put);
void registerSupabaseBodies(const PutBody &put);
void registerDbtCloudBodies(const PutBody &put);
void registerDatadogBodies(const PutBody &put);
void registerNewRelicBodies(const PutBody &put);
void registerLangfuseBodies(const PutBody &put);

} // namespace QueryBodies

// The look-back body of Stripe's disputes, failed-payments and payouts
// kinds: the look-back stays in the query text, read and written by the
// kind's own look-back form (its default hours are the kind's).
namespace StripeLookbackBody {
QueryBody of(const MonitorKind &kind);
} // namespace StripeLookbackBody
