/*
 * Binds the callback to the X keysym and modifier mask of Ctrl+Alt+I; the caller owns the returned
 * grab.
 */
#include "Inbox/InboxHotKey.h"

namespace InboxHotKey {

std::unique_ptr<GlobalHotKey> make(std::function<void()> action)
{
    constexpr std::uint32_t letterI = 0x69;                   // XK_i
    constexpr std::uint16_t controlAlt = (1u << 2) | (1u << 3); // ControlMask | Mod1Mask
    return std::make_unique<GlobalHotKey>(letterI, controlAlt, std::move(action));
}

} // namespace InboxHotKey
