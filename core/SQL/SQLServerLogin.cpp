/*
 * Writes a login as text in two forms, a short one for sentences and a fuller one for debug
 * streams, where a login without a database shows as nil; both leave the password out.
 */
#include "SQL/SQLServerLogin.h"

#include <QtCore/QDebug>

using namespace Qt::StringLiterals;

QString SQLServerLogin::description() const
{
    return u"SQLServerLogin("_s + user + u'@' + host + u':' + QString::number(port) + u", tls: "_s
        + WireTLSs::rawValue(tls) + u')';
}

QDebug operator<<(QDebug debug, const SQLServerLogin &login)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "SQLServerLogin(host: " << login.host << ", port: " << login.port
                              << ", database: " << login.database.value_or(u"nil"_s) << ", user: " << login.user
                              << ", tls: " << WireTLSs::rawValue(login.tls) << ')';
    return debug;
}
