#pragma once
// The items of Airtable's rows: the card made from a saved row, and the
// record read afresh with every field of its table.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/Airtable/AirtableMonitors.h"

#include <functional>

struct AirtableSession;

namespace AirtableItems {
// None without "ID".
std::optional<ItemDetail> record(const SavedFields &row, bool changed);
// Short fields as facts, long texts as the body; the primary field is the title.
ItemDetail record(const AirtableRecord &record, const QString &base, const AirtableTable &table, bool changed);
// The record of a row read afresh with its table's schema; the row must name
// its base, table and record.
ItemDetail live(const SavedFields &row, bool changed, const std::function<AirtableSession()> &signIn);
} // namespace AirtableItems
