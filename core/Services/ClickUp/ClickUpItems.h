#pragma once
// ClickUp alert rows as items: a task built from the row's saved cells, and
// a task read live with its description and comments.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/ClickUp/ClickUpMonitors.h"

namespace ClickUpItems {

// Nothing without "TASK". `dueFirst` for "clickup.due".
std::optional<ItemDetail> task(const SavedFields &row, bool dueFirst, const QDateTime &now, const QTimeZone &timeZone);
ItemDetail task(const QString &id, bool dueFirst, const ClickUpSession &session);
// "open", "custom", "done", "closed"; anything else neutral.
ItemDetail::Tone tone(const std::optional<QString> &statusType);
// "in_progress" reads "In progress".
QString shown(const QString &name);

} // namespace ClickUpItems
