#pragma once
// What a database session is opened with, and the interface of an open
// session. The login's text forms never hold the password.

#include "Connectors/Rows.h"
#include "Transports/WireStream.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <optional>

class QDebug;

struct SQLServerLogin {
    static constexpr double defaultTimeout = 60;

    QString host; // without square brackets
    int port = 0;
    std::optional<QString> database;
    std::optional<QString> schema; // only PostgreSQL reads in a schema
    QString user;
    QString password;
    WireTLS tls = WireTLS::verify;
    QTimeZone timeZone = QTimeZone::utc();
    double timeout = defaultTimeout; // seconds: the session's time budget

    // "SQLServerLogin(reader@::1:5432, tls: disable)"
    QString description() const;

    bool operator==(const SQLServerLogin &) const = default;
};

QDebug operator<<(QDebug debug, const SQLServerLogin &login);

// One open connection, signed in. Used by one task at a time.
class SQLServerSession {
public:
    virtual ~SQLServerSession() = default;
    // Runs one statement in a read-only transaction and answers at most
    // `limit` rows; isTruncated tells that the server had more.
    virtual ResultSet query(const QString &sql, qint64 limit) = 0;
    // Ends the session and its connection. Never fails.
    virtual void close() = 0;
};
