/*
 * Closes, escapes and reopens the quotes around each inner quote.
 */
#include "Support/ShellQuoting.h"

QString ShellQuoting::quoted(QStringView text)
{
    QString inner = text.toString();
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}
