#pragma once
// Which ordinary windows are open ("settings", "welcome"). The application
// shows in the taskbar through those windows themselves; the count decides
// whether the application behaves as a regular one (its windows take focus
// and the keyboard) or as an accessory that lives in the tray and the bar.

#include <QtCore/QSet>
#include <QtCore/QString>

struct DockPresence {
    QSet<QString> holders;

    bool isRegular() const { return !holders.isEmpty(); }
    // Both answer true when isRegular changed by this call.
    bool open(const QString &holder);
    bool close(const QString &holder);

    bool operator==(const DockPresence &) const = default;
};

namespace DockPresenceController {
DockPresence &presence();
// Logs "activation policy: regular" or "…: accessory".
void apply();
}
