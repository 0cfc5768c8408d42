#pragma once
// The time left until an end, as the mute entries and the bar show it:
// "1 min", "45 min", "1h 30m", "2h", "3 days".

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace NotchText {
QString untilText(const QDateTime &end, const QDateTime &now);
}
