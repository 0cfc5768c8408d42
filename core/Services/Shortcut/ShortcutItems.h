#pragma once
// Shortcut alert rows as items: a story or an iteration from the row's saved
// cells, and read live: a story with its description and comments, an
// iteration with the list of its open stories.

#include "Connectors/ItemFields.h"
#include "Connectors/Items.h"
#include "Services/Shortcut/ShortcutMonitors.h"

namespace ShortcutItems {

std::optional<ItemDetail> story(const SavedFields &row, bool moved);
std::optional<ItemDetail> iteration(const SavedFields &row);
ItemDetail story(const ShortcutStory &story, const ShortcutRows::Names &names, bool moved);
ItemDetail iteration(const ShortcutIteration &iteration, const QList<ShortcutStory> &stories,
                     const ShortcutRows::Names &names);

// The comments a story item shows at most, the newest ones.
constexpr int shownComments = 20;

} // namespace ShortcutItems
