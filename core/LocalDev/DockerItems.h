#pragma once
// The inbox items of Docker alert rows: built from the saved cells alone,
// and the short state text of a container now.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "LocalDev/DockerSource.h"

namespace DockerItems {
ItemDetail down(const SavedFields &row, const QString &container, const QString &problem);
ItemDetail usage(const SavedFields &row, const QString &container, const QString &rule);
// "running", "running · healthy", "exited (1)", "paused".
QString state(const DockerContainer &container);
// Log text as a preformatted HTML block, controls dropped.
QString logBlock(const QString &text);
} // namespace DockerItems
