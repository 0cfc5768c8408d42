#pragma once
// The coding agents a monitor can offer for its alerts. The raw values are
// what monitor files and stored records write.

#include <QtCore/QHashFunctions>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

enum class AgentKind {
    claude,
    codex,
    cortex,
    cursor,
    vibe,
};

namespace AgentKinds {

// Every kind in its listed order.
const QList<AgentKind> &allCases();

QString rawValue(AgentKind kind);

// The kind whose raw value is exactly the text, or nothing.
std::optional<AgentKind> fromRawValue(QStringView text);

} // namespace AgentKinds

// A kind hashes as its raw value, so a set of kinds hashes the same in every
// build whatever the enumeration's numbering.
inline size_t qHash(AgentKind kind, size_t seed = 0) noexcept
{
    return qHash(AgentKinds::rawValue(kind), seed);
}
