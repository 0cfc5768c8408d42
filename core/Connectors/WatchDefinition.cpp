/*
 * Turns a monitor's written agent folder into a directory path that ends in a slash.
 */
#include "Connectors/WatchDefinition.h"

#include <QtCore/QDir>

std::optional<QString> WatchDefinition::agentFolderURL() const
{
    if (!agentFolder)
        return std::nullopt;
    QString path = *agentFolder;
    // A form like "~name" is not expanded.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
