#pragma once
// Where Quenlark keeps what it stores: the watches folder with the monitor
// files, and the state folder beside state.json with every other store.
// QUENLARK_HOME moves everything under one folder; otherwise the locations
// follow the running identity, so a development build never touches the
// release build's monitors or state.

#include <QtCore/QHash>
#include <QtCore/QString>

struct AppIdentity;

struct AppPaths {
    QString watches;    // the watches folder
    QString stateFile;  // state.json; its folder is the state folder

    bool operator==(const AppPaths &) const = default;

    QString stateFolder() const;
    QString alertsFile() const;
    QString connectorsFile() const;
    QString muteFile() const;
    QString agentsFile() const;
    QString appLock() const;
    // Taken by a command before app.lock and held while it holds app.lock,
    // so a busy app.lock with this one free is a running application.
    QString commandLock() const;
    QString inbox() const;
    QString checkLogFolder() const;
    QString snowflakeImportMarker() const;
    // The agents' own working folder, beside the watches folder.
    QString agentsWorkspace() const;

    // Computes the locations only: reads and creates nothing.
    static AppPaths resolve(const QHash<QString, QString> &environment, const QString &homeDirectory,
                            const AppIdentity &identity);
    // The process environment, the user's home folder and the running identity.
    static AppPaths current();
    static QHash<QString, QString> processEnvironment();
};
