#pragma once
// The screen edge the island or the bar sits on, stored by its raw value.

#include <QtCore/QString>

#include <optional>

enum class NotchEdge { right, left, top, bottom };

namespace NotchEdges {
QString rawValue(NotchEdge edge);
std::optional<NotchEdge> fromRaw(const QString &raw);
inline bool isVertical(NotchEdge edge) { return edge == NotchEdge::right || edge == NotchEdge::left; }
} // namespace NotchEdges
