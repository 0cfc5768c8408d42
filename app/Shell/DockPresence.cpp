/*
 * Tracks open windows by name and reports only the steps between none and some, so callers know
 * when the policy changed.
 */
#include "Shell/DockPresence.h"

#include "WatchCenter/Log.h"

bool DockPresence::open(const QString &holder)
{
    const bool was = isRegular();
    // A set: opening the same name twice still needs one close.
    holders.insert(holder);
    return was != isRegular();
}

bool DockPresence::close(const QString &holder)
{
    const bool was = isRegular();
    holders.remove(holder);
    return was != isRegular();
}

namespace DockPresenceController {

DockPresence &presence()
{
    static DockPresence shared;
    return shared;
}

void apply()
{
    qCInfo(Log::watch(), "activation policy: %s", presence().isRegular() ? "regular" : "accessory");
}

} // namespace DockPresenceController
