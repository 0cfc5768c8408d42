#pragma once
// Todoist alert rows as items: a task from the row's saved cells, and a task
// read live with its description, comments and their posters.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/Todoist/TodoistMonitors.h"

namespace TodoistItems {

std::optional<ItemDetail> task(const SavedFields &row, const QDateTime &now, const QTimeZone &timeZone);
ItemDetail task(const QString &id, const std::optional<QString> &project, const TodoistSession &session);

// "Repeats" and "Deadline".
QList<ItemDetailFact> facts(const std::optional<QString> &recurring, const std::optional<QString> &deadline,
                            const QDateTime &now, const QTimeZone &timeZone);
// The priority unless "P4", then the first label with "@".
QStringList glance(const std::optional<QString> &priority, const QStringList &labels);
// A link to a comment's file, or the empty text.
QString attachment(const std::optional<QString> &fileName, const std::optional<QString> &fileUrl);

} // namespace TodoistItems
