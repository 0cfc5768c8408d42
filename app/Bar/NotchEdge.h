#pragma once
// The screen edge the island or the bar sits on, stored by its raw value.
// Inline, so the inbox's launcher reads a stored edge without the bar's
// library.

#include <QtCore/QString>

#include <optional>

enum class NotchEdge { right, left, top, bottom };

namespace NotchEdges {
inline QString rawValue(NotchEdge edge)
{
    switch (edge) {
    case NotchEdge::right: return QStringLiteral("right");
    case NotchEdge::left: return QStringLiteral("left");
    case NotchEdge::top: return QStringLiteral("top");
    case NotchEdge::bottom: return QStringLiteral("bottom");
    }
    return QStringLiteral("right");
}

inline std::optional<NotchEdge> fromRaw(const QString &raw)
{
    for (NotchEdge edge : {NotchEdge::right, NotchEdge::left, NotchEdge::top, NotchEdge::bottom})
        if (rawValue(edge) == raw)
            return edge;
    return std::nullopt;
}

inline bool isVertical(NotchEdge edge) { return edge == NotchEdge::right || edge == NotchEdge::left; }
} // namespace NotchEdges
