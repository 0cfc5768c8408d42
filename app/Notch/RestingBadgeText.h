#pragma once
// What the ears beside a folded island over a hardware notch say: the mark
// of the left ear, the count of the right one, and the spoken text.

#include "Notch/NotchState.h"

#include <QtCore/QString>

namespace RestingBadgeText {
enum class Mark { sparkles, alertDot, muted };
Mark mark(const RestingBadge &badge);
// The right ear: the number (alerts, else agents), or the mute's time left.
QString count(const RestingBadge &badge, const QDateTime &now);
// The number shows white for alerts, in the secondary ink otherwise.
bool countIsBright(const RestingBadge &badge);
QString spoken(const RestingBadge &badge);
// "1m", "45m", "3h", "2d": the short time left until `end`.
QString shortCountdown(const QDateTime &end, const QDateTime &now);
} // namespace RestingBadgeText

namespace NotchLinks {
// Cells, cards and the agenda open only web and mail links; any other
// scheme (file, javascript, a custom handler) is refused.
bool opens(const QUrl &url);
} // namespace NotchLinks
