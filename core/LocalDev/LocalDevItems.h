#pragma once
// A local dev alert row as an item: built from the saved cells alone, or
// with what this computer shows now (the listeners of the port, a probe of
// the server, the process found again), which says whether the alert holds.

#include "Connectors/Items.h"
#include "LocalDev/LocalDevSource.h"

#include <optional>

class SavedFields;

namespace LocalDevItems {

// Not looked up (absent), looked up and gone (an absent process), or found.
using ProcessLookup = std::optional<std::optional<LocalProcess>>;

// `now`: one phrase per server that listens on the port now.
std::optional<ItemDetail> conflict(const SavedFields &row, const std::optional<QStringList> &now);
// `now`: whether the row's program still listens on the row's port.
std::optional<ItemDetail> listener(const SavedFields &row, std::optional<bool> now);
std::optional<ItemDetail> server(const SavedFields &row, const std::optional<LocalProbe> &now);
std::optional<ItemDetail> process(const SavedFields &row, const ProcessLookup &now);

// Whether a "memory above ..." or "CPU above ..." rule still holds for the
// process; a rule that cannot be read holds.
bool holds(const QString &rule, const LocalProcess &process);

// The sentence of a row that names nothing a live detail can look at.
QString missingTargetSentence();

} // namespace LocalDevItems
