/*
 * Works out where the program's files live, as text only. Two paths are settled in resolve, the
 * watches folder and the state file, and the other locations are derived from them by name. An
 * override in the environment puts both under one folder; otherwise the home folder, the data
 * folder and the identity decide. Because resolve takes its inputs as arguments, it can be run
 * with values other than those of the current process.
 */
#include "Watch/AppPaths.h"

#include "Connectors/AppIdentity.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>

#include <pwd.h>
#include <unistd.h>

namespace {

QString parentOf(const QString &path)
{
    return QFileInfo(path).path();
}

QString joined(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// The shell's tilde expansion: "~" and "~/x" are the user's home as the
// system knows it, "~name/x" that user's home.
QString expandTilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    // For "~name/x" the slash is at 5, so 4 characters give "name" and the rest is "/x". Without a
    // slash, -1 takes everything after the tilde.
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    const QByteArray name = user.toLocal8Bit();
    // The entry belongs to the C library and a later lookup may overwrite it, so its folder is
    // copied into a QString at once. An unknown user leaves the path as it was written.
    if (const passwd *entry = ::getpwnam(name.constData()); entry && entry->pw_dir)
        return QString::fromLocal8Bit(entry->pw_dir) + rest;
    return path;
}

} // namespace

AppPaths AppPaths::resolve(const QHash<QString, QString> &environment, const QString &homeDirectory,
                           const AppIdentity &identity)
{
    const QString home = environment.value(QStringLiteral("QUENLARK_HOME"));
    if (!home.isEmpty()) {
        // The tilde has to go first, since absoluteFilePath would take "~/x" for a relative path.
        // A relative override is resolved against the current directory.
        const QString folder = QDir::cleanPath(QFileInfo(expandTilde(home)).absoluteFilePath());
        return {joined(folder, QStringLiteral("watches")), joined(folder, QStringLiteral("state.json"))};
    }
    // The state folder lives where this desktop keeps application data.
    QString dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
    // The XDG rules say to ignore a relative path here. An unset or empty variable is not absolute
    // either, so this one test covers both.
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = joined(homeDirectory, QStringLiteral(".local/share"));
    return {joined(joined(homeDirectory, identity.homeFolder), QStringLiteral("watches")),
            joined(joined(dataHome, identity.supportFolder), QStringLiteral("state.json"))};
}

AppPaths AppPaths::current()
{
    return resolve(processEnvironment(), QDir::homePath(), AppIdentity::current());
}

QHash<QString, QString> AppPaths::processEnvironment()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QHash<QString, QString> map;
    for (const QString &name : environment.keys())
        map.insert(name, environment.value(name));
    return map;
}

// The state folder is not stored but taken from stateFile, so the paths built on it follow when
// that file moves.
QString AppPaths::stateFolder() const
{
    return parentOf(stateFile);
}

QString AppPaths::alertsFile() const
{
    return joined(stateFolder(), QStringLiteral("alerts.json"));
}

QString AppPaths::connectorsFile() const
{
    return joined(stateFolder(), QStringLiteral("connectors.json"));
}

QString AppPaths::muteFile() const
{
    return joined(stateFolder(), QStringLiteral("mute.json"));
}

QString AppPaths::agentsFile() const
{
    return joined(stateFolder(), QStringLiteral("agents.json"));
}

QString AppPaths::appLock() const
{
    return joined(stateFolder(), QStringLiteral("app.lock"));
}

QString AppPaths::commandLock() const
{
    return joined(stateFolder(), QStringLiteral("command.lock"));
}

QString AppPaths::inbox() const
{
    return joined(stateFolder(), QStringLiteral("inbox"));
}

QString AppPaths::checkLogFolder() const
{
    return joined(stateFolder(), QStringLiteral("checks"));
}

QString AppPaths::snowflakeImportMarker() const
{
    return joined(stateFolder(), QStringLiteral("snowflake-imported"));
}

QString AppPaths::agentsWorkspace() const
{
    // Built from the watches folder, not the state folder; without an override the two can lie in
    // different places.
    return joined(parentOf(watches), QStringLiteral("agents"));
}
