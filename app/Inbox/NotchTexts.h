#pragma once
// The compact time texts of the island's cells, which the inbox queue reuses
// for its ages, and the key under which the island's place along an edge is
// remembered.

#include "Bar/NotchEdge.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace WatchNotch {

// 7200 s "2h", 5400 s "90m", 45 s "45s".
QString describe(double seconds);
// The wait until a scheduled check: "checking soon", "next in 30s",
// "next in 2 min", "next in 1h 0m".
QString countdown(const QDateTime &to, const QDateTime &now);
// Compact time left, minutes rounded up: "1m", "59m", "1h", "1d".
QString shortCountdown(const QDateTime &to, const QDateTime &now);
// "notchAlongOffset." and the edge's raw value.
QString offsetKey(NotchEdge edge);

} // namespace WatchNotch
