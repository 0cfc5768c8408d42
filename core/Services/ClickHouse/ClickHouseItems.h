#pragma once
// The inbox items of ClickHouse health rows (a failed or long query, a stuck
// mutation, too many parts, a lagging replica, a full disk): first from the
// saved row alone, then live, read again from the server's system tables
// with one read-only statement.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/ClickHouse/ClickHouseClient.h"

namespace ClickHouseItems {

std::optional<ItemDetail> failedQuery(const SavedFields &row);
std::optional<ItemDetail> longQuery(const SavedFields &row);
std::optional<ItemDetail> mutation(const SavedFields &row);
std::optional<ItemDetail> parts(const SavedFields &row);
std::optional<ItemDetail> replica(const SavedFields &row);
std::optional<ItemDetail> disk(const SavedFields &row);

ItemDetail failedQuery(const SavedFields &saved, const ClickHouseClient &client);
ItemDetail longQuery(const SavedFields &saved, const ClickHouseClient &client);
ItemDetail mutation(const SavedFields &saved, const ClickHouseClient &client);
ItemDetail parts(const SavedFields &saved, const ClickHouseClient &client);
ItemDetail replica(const SavedFields &saved, const ClickHouseClient &client);
ItemDetail disk(const SavedFields &saved, const ClickHouseClient &client);

// A number of seconds as a short duration ("42s", "1h 30m"); none for a
// text that is not a plain finite decimal number.
std::optional<QString> span(const std::optional<QString> &seconds);
// Throws ClickHouseError::invalid when the row does not name the kind's
// object (a query id, a table, a mutation, a disk).
void require(const QString &kind, const SavedFields &saved);
// The detail statement of a kind for a saved row (what the loader sends).
QString statement(const QString &kind, const SavedFields &saved);

} // namespace ClickHouseItems
