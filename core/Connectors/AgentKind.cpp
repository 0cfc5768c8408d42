/*
 * Maps agent kinds to their stored text and back, with rawValue as the one table of names:
 * fromRawValue searches it through allCases, so a kind missing from that list could be written but
 * not read back.
 */
#include "Connectors/AgentKind.h"

namespace AgentKinds {

const QList<AgentKind> &allCases()
{
    static const QList<AgentKind> all{AgentKind::claude, AgentKind::codex, AgentKind::cortex,
                                      AgentKind::cursor, AgentKind::vibe};
    return all;
}

QString rawValue(AgentKind kind)
{
    switch (kind) {
    case AgentKind::claude:
        return QStringLiteral("claude");
    case AgentKind::codex:
        return QStringLiteral("codex");
    case AgentKind::cortex:
        return QStringLiteral("cortex");
    case AgentKind::cursor:
        return QStringLiteral("cursor");
    case AgentKind::vibe:
        return QStringLiteral("vibe");
    }
    return {};
}

std::optional<AgentKind> fromRawValue(QStringView text)
{
    for (AgentKind kind : allCases()) {
        // Case counts here: "Claude" matches nothing.
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

} // namespace AgentKinds
