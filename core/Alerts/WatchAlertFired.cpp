// Kept apart from WatchAlert.cpp so the alert record itself does not pull
// in the runner's headers.
#include "Alerts/WatchAlert.h"

#include "Connectors/WatchDefinition.h"
#include "Watch/WatchRunner.h"

std::optional<WatchAlert> WatchAlert::fired(const WatchRunOutcome &outcome, const WatchDefinition &definition,
                                            QUuid id)
{
    if (outcome.enteredCount < 1 || outcome.isBaseline)
        return std::nullopt;
    return make(id, definition.id, definition.name, outcome.checkedAt, definition.alert, outcome.enteredCount,
                outcome.matchCount, outcome.newRows, definition.kind, definition.connection, outcome.noun);
}
