#pragma once
// The inbox's global hot key, Ctrl+Alt+I, on this desktop's key grab.

#include "platform/Desktop/GlobalHotKey.h"

#include <functional>
#include <memory>

namespace InboxHotKey {
// Grabs Ctrl+Alt+I for `action`; the grab lasts as long as the object.
std::unique_ptr<GlobalHotKey> make(std::function<void()> action);
} // namespace InboxHotKey
