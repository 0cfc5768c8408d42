#pragma once
// The Snowflake command-line tool's configuration as this program sees it:
// where its folder is, and which of its connections can be taken over as
// Snowflake connectors. Every listing reads the tool's files again.

#include "SQL/SnowflakeConnections.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

struct SnowflakeCLI {
    // One of the tool's connections as offered for import. Exactly one of
    // token and problem is set.
    struct Connection {
        QString name;
        std::optional<QString> detail; // its host, else its account
        bool isDefault = false;
        QMap<QString, QString> settings; // never a secret
        std::optional<AccessToken> token;
        std::optional<QString> problem; // why it cannot be used

        bool operator==(const Connection &) const = default;
    };

    QString home;
    ConnectionResolver::Environment environment;

    SnowflakeCLI(QString home, ConnectionResolver::Environment environment)
        : home(std::move(home)), environment(std::move(environment)) {}

    // The default connection first, then the others by name in Unicode
    // scalar order. Never fails.
    QList<Connection> connections() const;
    // The folder with the user's home folder written as "~".
    QString displayPath() const;

    bool operator==(const SnowflakeCLI &) const = default;
};

// What the one-time import did.
struct SnowflakeImport {
    QStringList imported;
    QStringList skipped; // "name: reason"

    bool operator==(const SnowflakeImport &) const = default;
};
