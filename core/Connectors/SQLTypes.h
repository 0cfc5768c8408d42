#pragma once
// Small records shared by the SQL connectors and the connector model.

#include <QtCore/QString>

#include <optional>

// One secret text. It never shows itself: every text form of it is
// "<redacted>", so it cannot leak into a log line or a message.
struct AccessToken {
    QString secret;

    AccessToken() = default;
    explicit AccessToken(QString secret) : secret(std::move(secret)) {}

    // "<redacted>"
    QString description() const;
    // "AccessToken(<redacted>)"
    QString debugDescription() const;

    bool operator==(const AccessToken &) const = default;
};

class QDebug;
QDebug operator<<(QDebug debug, const AccessToken &token);

// What a SQL provider's forms call its objects and what a check costs.
struct SQLDialect {
    std::optional<QString> warehouse;
    QString database;
    std::optional<QString> schema;
    bool upperCasesNames = false;
    QString costNote;

    bool operator==(const SQLDialect &) const = default;
};
