#pragma once

#include <QtCore/QString>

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
