// Ending running checks early: on quit, and when a monitor's file changes
// under its check. A cancelled check stops between requests or inside a
// transfer and comes back as cancelled (see startDueWatches).

#include "WatchCenter/WatchCenter.h"

#include "Transports/CheckDeadline.h"

void WatchCenter::cancelChecks()
{
    m_checksStopped = true;
    for (const RunningCheck &running : std::as_const(m_running))
        running.deadline->cancel();
}

void WatchCenter::cancelEditedChecks()
{
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        const auto current = m_definitions.constFind(it.key());
        if (current == m_definitions.cend() || *current != it->definition)
            it->deadline->cancel();
    }
}
