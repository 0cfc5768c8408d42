/*
 * Decides what an agent's row says and which of its install commands can run here. status() and
 * details() walk the same ladder, from unknown or checking through missing to installed, and
 * consult the account only on the last step. mainOption() builds on usable(), which tests each
 * option's required program with executable(). Nothing is stored; apart from the adapter's own
 * data, results depend on the arguments and the files found on the PATH.
 */
#include "Agents/AgentSetupRules.h"

#include <QtCore/QFileInfo>

namespace AgentSetupRules {

Status status(AgentKind kind, const std::optional<AgentSetupState> &setup)
{
    if (!setup || setup->kind == AgentSetupState::Kind::checking)
        return {true, QStringLiteral("Checking"), QStringLiteral("secondary")};
    if (setup->kind == AgentSetupState::Kind::missing)
        return {false, QStringLiteral("Not installed"), QStringLiteral("muted")};
    switch (setup->account.kind) {
    case AgentAccount::Kind::signedOut:
        return {false, kind == AgentKind::cortex ? QStringLiteral("No connection") : QStringLiteral("Not signed in"),
                QStringLiteral("warning")};
    case AgentAccount::Kind::unknown: return {false, QStringLiteral("Installed"), QStringLiteral("info")};
    case AgentAccount::Kind::signedIn: return {false, QStringLiteral("Ready"), QStringLiteral("ok")};
    }
    return {};
}

QString location(const AgentSetupState &setup, const QString &home)
{
    QString path = setup.path;
    // The slash keeps the match to whole folder names: with home /home/u, /home/u/bin/x becomes
    // ~/bin/x but /home/u2/bin/x stays as it is. Without the test for an empty home, /usr/bin/x
    // would turn into ~/usr/bin/x.
    if (!home.isEmpty() && (path == home || path.startsWith(home + QLatin1Char('/'))))
        path = QLatin1Char('~') + path.mid(home.size());
    if (!setup.version)
        return path;
    return QStringLiteral("Version ") + *setup.version + QStringLiteral(" \u00B7 ") + path;
}

QStringList details(AgentKind kind, const std::optional<AgentSetupState> &setup, const QString &home)
{
    const QString command = AgentAdapters::adapter(kind).command();
    if (!setup || setup->kind == AgentSetupState::Kind::checking)
        return {QStringLiteral("Looking for ") + command + QStringLiteral(" on your login shell's PATH.")};
    if (setup->kind == AgentSetupState::Kind::missing)
        return {command + QStringLiteral(" is not on your login shell's PATH.")};
    QString account;
    switch (setup->account.kind) {
    case AgentAccount::Kind::signedIn: account = setup->account.account; break;
    case AgentAccount::Kind::unknown: account = QStringLiteral("Its account could not be read."); break;
    case AgentAccount::Kind::signedOut:
        account = kind == AgentKind::cortex
                      ? QStringLiteral("Needs a connection in ~/.snowflake: add one with the Snowflake CLI (Docs).")
                      : QStringLiteral("Sign in to use it.");
        break;
    }
    return {account, location(*setup, home)};
}

std::optional<QString> executable(const QString &name, const QString &path)
{
    // Folders are tried in PATH order, so the first match wins as it does in a shell. Empty
    // entries are skipped, as they would otherwise look for the name in the root folder.
    for (const QString &folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo file(folder + QLatin1Char('/') + name);
        // Directories usually carry the execute permission too, so they are ruled out explicitly.
        if (file.exists() && !file.isDir() && file.isExecutable())
            return file.filePath();
    }
    return std::nullopt;
}

QList<AgentInstallOption> usable(AgentKind kind, const std::optional<QString> &path)
{
    const QList<AgentInstallOption> options = AgentAdapters::adapter(kind).installOptions();
    // An unknown PATH proves nothing missing, so no option is held back.
    if (!path)
        return options;
    QList<AgentInstallOption> kept;
    for (const AgentInstallOption &option : options)
        if (executable(option.requires_, *path))
            kept.append(option);
    return kept;
}

std::optional<AgentInstallOption> mainOption(AgentKind kind, const std::optional<QString> &path)
{
    const QList<AgentInstallOption> options = AgentAdapters::adapter(kind).installOptions();
    if (options.isEmpty())
        return std::nullopt;
    const QList<AgentInstallOption> ready = usable(kind, path);
    // Both lists keep the adapter's order, so its earlier options are preferred. If none can run,
    // the first is still returned so that the row has a command to name.
    return ready.isEmpty() ? options.first() : ready.first();
}

} // namespace AgentSetupRules
