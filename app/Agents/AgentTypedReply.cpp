#include "Agents/AgentTypedReply.h"

#include "Agents/Hub/AgentTerminal.h"

namespace AgentTypedReply {

QString keys(const QString &words, bool bracketedPaste)
{
    // The terminal's own paste rule decides what passes.
    const QString text = AgentTerminal::pastedText(words, bracketedPaste ? QChar(u'\n') : QChar(u' '));
    if (bracketedPaste)
        return QStringLiteral("\x1b[200~") + text + QStringLiteral("\x1b[201~\r");
    return text + QLatin1Char('\r');
}

} // namespace AgentTypedReply
