#pragma once
// The environment the user's login shell sets up (tool folders on PATH,
// version managers, tokens), which a program started from the desktop or at
// login does not see. Read once by running the shell and asking it to print
// its environment between two markers; a fallback with the usual tool
// folders stands in when that fails.

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct LoginEnvironment {
    QMap<QString, QString> variables;

    LoginEnvironment() = default;
    explicit LoginEnvironment(QMap<QString, QString> variables) : variables(std::move(variables)) {}

    // The markers around the environment in the shell's output: 0x01, the
    // word, 0x01.
    static const QByteArray start;
    static const QByteArray end;
    // What the shell runs; each \001 is turned into the byte 0x01 by printf.
    static const QString script;

    // Carried from this program's environment into the shell's and into the
    // fallback. Beyond the usual seven, the session bus and runtime folder:
    // here the keyring and agent sockets are reached through them.
    static const QStringList carried;
    static const QString basePath; // "/usr/bin:/bin:/usr/sbin:/sbin"

    // The shell to ask: SHELL when it names an executable file, else the
    // user's shell from the password database when executable, else /bin/bash.
    static QString defaultShell(const QMap<QString, QString> &app);

    // Runs `shell -l -i -c script` in `home` with base(app) and answers the
    // variables it printed, or nothing when it could not be run or printed
    // no usable environment within `timeout` seconds. Blocks for up to the
    // time-out and about a second more: call it off the main thread.
    static std::optional<LoginEnvironment> read(const QString &shell, const QMap<QString, QString> &app,
                                                const QString &home, double timeout);

    // The variables between the first start marker and the first end marker
    // after it; nothing when the output is not UTF-8, a marker is missing or
    // no NAME=value piece is found.
    static std::optional<LoginEnvironment> parse(const QByteArray &output);

    // The carried variables of `app` that are present, with PATH = basePath.
    static QMap<QString, QString> base(const QMap<QString, QString> &app);

    // base(app) with PATH led by the usual folders of command-line tools.
    static LoginEnvironment fallback(const QMap<QString, QString> &app, const QString &home);

    // The first executable regular file called `name` along PATH.
    std::optional<QString> executable(const QString &name) const;

    // "NAME=value" entries for a terminal child: the variables without PWD,
    // OLDPWD, SHLVL and _, overridden by `adding`, sorted by name.
    QStringList forTerminal(const QMap<QString, QString> &adding) const;

    bool operator==(const LoginEnvironment &) const = default;
};
