/*
 * Gives a token's text forms as fixed words, without reading the secret.
 */
#include "Support/AccessToken.h"

#include <QtCore/QDebug>

QString AccessToken::description() const
{
    return QStringLiteral("<redacted>");
}

QString AccessToken::debugDescription() const
{
    return QStringLiteral("AccessToken(<redacted>)");
}

QDebug operator<<(QDebug debug, const AccessToken &token)
{
    // Restores the caller's quoting setting after noquote.
    QDebugStateSaver saver(debug);
    debug.noquote() << token.debugDescription();
    return debug;
}
