#include "Agents/AgentTypedReply.h"

namespace AgentTypedReply {

QString keys(const QString &words, bool bracketedPaste)
{
    QString text;
    text.reserve(words.size());
    QString normalised = words;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QChar c : std::as_const(normalised)) {
        if (c == u'\n') {
            text += bracketedPaste ? QChar(u'\n') : QChar(u' ');
            continue;
        }
        if (c == u'\t') {
            text += c;
            continue;
        }
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            continue;
        text += c;
    }
    if (bracketedPaste)
        return QStringLiteral("\x1b[200~") + text + QStringLiteral("\x1b[201~\r");
    return text + QLatin1Char('\r');
}

} // namespace AgentTypedReply
