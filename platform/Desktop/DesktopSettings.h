#pragma once
// The desktop's appearance and its reduce-motion wish, read from the
// freedesktop settings portal (org.freedesktop.portal.Settings) and, where no
// portal runs, from GNOME's interface settings through the same keys. Each
// read answers none when nobody says.

#include <optional>

class QDBusConnection;

namespace Appearance {
// True for a dark appearance ("prefer-dark"), false for light, none unknown.
std::optional<bool> prefersDark();
// The same, asking the portal on that bus.
std::optional<bool> prefersDark(const QDBusConnection &bus);
// The application's choice: dark unless the desktop asks for light.
bool isDark();
} // namespace Appearance

namespace ReduceMotion {
// True when the desktop turned animations off.
bool isOn();
} // namespace ReduceMotion

namespace ReduceTransparency {
// True when the desktop asks for higher contrast, which here also means
// opaque surfaces instead of translucent ones.
bool isOn();
} // namespace ReduceTransparency
