#pragma once
// Asana alert rows as items: a task or a comment built from the row's saved
// cells alone, and a task read live with its description and comments.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/Asana/AsanaMonitors.h"

namespace AsanaItems {

// A task row of "asana.assigned", "asana.due" or "asana.project"; nothing without "TASK".
std::optional<ItemDetail> task(const SavedFields &row, const AsanaQuery &query, const QDateTime &now,
                               const QTimeZone &timeZone);
// A row of "asana.comments"; nothing without "COMMENT".
std::optional<ItemDetail> comment(const SavedFields &row);
// The task and its comments, the story `highlighting` marked.
ItemDetail task(const QString &gid, const AsanaQuery &query, const std::optional<QString> &highlighting,
                const AsanaSession &session);

// The comments of a detail: the stories are read to their end within this
// budget, and the newest 100 comments shown.
constexpr int storyPages = 10;
constexpr int shownComments = 100;

} // namespace AsanaItems
