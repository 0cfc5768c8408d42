/*
 * Lists the Snowflake tool's connections for import, with the files read through
 * ConnectionResolver. Each connection is resolved separately, so one that cannot be used carries
 * its problem in the list instead of ending the listing.
 */
#include "SQL/SnowflakeCLI.h"

#include "Support/Text.h"

#include <QtCore/QDir>

#include <algorithm>

QList<SnowflakeCLI::Connection> SnowflakeCLI::connections() const
{
    const ConnectionCatalog catalog = ConnectionResolver::loadCatalog(home, environment);

    QList<SnowflakeConnection> ordered = catalog.connections.values();
    std::stable_sort(ordered.begin(), ordered.end(), [](const SnowflakeConnection &a, const SnowflakeConnection &b) {
        return Text::compareScalars(a.name.normalized(QString::NormalizationForm_C),
                                    b.name.normalized(QString::NormalizationForm_C))
            < 0;
    });
    if (catalog.defaultName) {
        const auto it = std::find_if(ordered.begin(), ordered.end(),
                                     [&](const SnowflakeConnection &c) { return c.name == *catalog.defaultName; });
        // The rotation keeps the others in order: A, B, C with default C becomes C, A, B.
        if (it != ordered.end())
            std::rotate(ordered.begin(), it, it + 1);
    }

    QList<Connection> out;
    out.reserve(ordered.size());
    for (const SnowflakeConnection &c : ordered) {
        Connection entry;
        entry.name = c.name;
        entry.detail = c.host ? c.host : c.account;
        entry.isDefault = catalog.defaultName == c.name;
        entry.settings = c.settings();
        try {
            entry.token = ConnectionResolver::resolve(c).token;
        } catch (const ConnectionError &error) {
            entry.problem = error.message();
        }
        out.append(std::move(entry));
    }
    return out;
}

QString SnowflakeCLI::displayPath() const
{
    const QString user = QDir::homePath();
    if (home == user)
        return QStringLiteral("~");
    // The slash in the test matters: with the home /home/me, the folder /home/me2 must not be
    // shortened to ~2.
    if (!user.isEmpty() && user != u"/" && home.startsWith(user + u'/'))
        return u'~' + home.mid(user.size());
    return home;
}
