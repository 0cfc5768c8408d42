/*
 * Maps each agent kind to one shared adapter and builds on it the install hint, beside helpers
 * that encode a reply as a line and find a version in program output.
 */
#include "Agents/AgentAdapter.h"

#include "Agents/AgentJSON.h"
#include "Agents/ClaudeAdapter.h"
#include "Agents/CodexAdapter.h"
#include "Agents/CortexAdapter.h"
#include "Agents/CursorAdapter.h"
#include "Agents/VibeAdapter.h"

#include <QtCore/QRegularExpression>

QString AgentAdapter::replyLine(const QString &text) const
{
    return QString::fromUtf8(AgentJSON::compactEscapingSlashes(JSONValue::fromObject(reply(text))));
}

namespace AgentAdapters {

const AgentAdapter &adapter(AgentKind kind)
{
    // Each static is built once, on the first call, and lives until exit, so callers may keep the
    // reference.
    static const ClaudeAdapter claude;
    static const CodexAdapter codex;
    static const CortexAdapter cortex;
    static const CursorAdapter cursor;
    static const VibeAdapter vibe;
    switch (kind) {
    case AgentKind::claude:
        return claude;
    case AgentKind::codex:
        return codex;
    case AgentKind::cortex:
        return cortex;
    case AgentKind::cursor:
        return cursor;
    case AgentKind::vibe:
        return vibe;
    }
    // Reached only when kind matches no case.
    return claude;
}

QString installHint(AgentKind kind)
{
    // first() needs a non-empty list, so every adapter must offer an install option.
    return QStringLiteral("Set it up in General \u203A AI Agents, or install it with: ")
           + adapter(kind).installOptions().first().command;
}

std::optional<QString> version(const QString &output)
{
    static const QRegularExpression pattern(QStringLiteral("\\d+\\.\\d+(\\.\\d+)?([-+][0-9A-Za-z.]+)?"));
    const QRegularExpressionMatch match = pattern.match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(0);
}

} // namespace AgentAdapters
