#pragma once
// The items of Supabase alert rows (a health problem, an advisor lint) from
// the saved row alone, and their live details: the project and its services
// now, or the lint read again (gone means fixed).

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/Supabase/SupabaseMonitors.h"

namespace SupabaseItems {
std::optional<ItemDetail> problem(const SavedFields &row);
std::optional<ItemDetail> lint(const SavedFields &row);
ItemDetail liveProblem(const SavedFields &row, const SupabaseClient &client);
ItemDetail liveLint(const QString &type, const SavedFields &row, const SupabaseClient &client);
// "Auth unhealthy", "Project paused", "Project coming up".
QString headline(const std::optional<QString> &service, const std::optional<QString> &status);
ItemDetail::Tone tone(const std::optional<QString> &status);
} // namespace SupabaseItems
