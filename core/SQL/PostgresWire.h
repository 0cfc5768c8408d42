#pragma once
// One connection to a PostgreSQL server over the frontend/backend protocol
// 3.0: TLS negotiation, start-up, sign-in (clear, MD5 or SCRAM-SHA-256), and
// statements run read-only through the extended query protocol.

#include "SQL/SQLServerLogin.h"
#include "SQL/SQLWireBuffer.h"
#include "Support/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <optional>

class SQLServerError;

// The fields of one backend error response.
struct PostgresNotice {
    QString code; // the SQLSTATE, empty when the server sent none
    QString message = QStringLiteral("no message");
    std::optional<QString> detail;
    std::optional<QString> hint;

    static PostgresNotice from(QByteArrayView body);
    // The message, the detail and "Hint: " + the hint, joined by spaces.
    QString text() const;
    // The error the notice's SQLSTATE stands for.
    SQLServerError error() const;

    bool operator==(const PostgresNotice &) const = default;
};

class PostgresSession final : public SQLServerSession {
public:
    // The largest backend message accepted (1 GiB); longer lengths are refused
    // before any of the body is read.
    static constexpr qint32 largestMessage = 1 << 30;
    // Authentication requests one sign-in may take. Each SCRAM challenge costs
    // a key derivation, so a server may not ask again and again.
    static constexpr int signInTurns = 16;
    // Messages of every kind one sign-in may take; a server sends a few
    // dozen parameter statuses at most.
    static constexpr int signInMessages = 256;
    // The largest message taken while signing in: challenges, parameter
    // statuses and errors are a few hundred bytes.
    static constexpr qint32 largestSignInMessage = 8 * 1024;
    // Messages of a result other than rows (descriptions, notices, errors)
    // are taken up to this much even when little of the result budget is left.
    static constexpr qint64 smallestResultMessage = 64 * 1024;

    // Connects, negotiates TLS, signs in and waits until the server is ready
    // for a query. `nonce` is the SCRAM client nonce, used only when the
    // server asks for SCRAM-SHA-256.
    // The whole session, from the connect on, has the login's time-out (and
    // a grace, SQLSessionBudget) as its time budget, read on `clock`.
    static std::unique_ptr<PostgresSession> open(const SQLServerLogin &login, WireConnecting &wire,
                                                 const QString &nonce,
                                                 std::shared_ptr<const Clock> clock = SystemClock::shared());
    // 24 base64 characters of 18 bytes from the secure random generator.
    static QString freshNonce();

    ResultSet query(const QString &sql, qint64 limit) override;
    void close() override;

    const QString &begin() const { return m_begin; }
    const std::optional<QString> &serverVersion() const { return m_serverVersion; }
    // The memory a query's rows may hold; past it the result is cut and
    // marked truncated (ResultRows::defaultBudget unless a test sets less).
    void setResultBudget(qint64 bytes) { m_resultBudget = bytes; }

    // The statements that open each query's read-only transaction.
    static QString beginText(const SQLServerLogin &login);
    // One frontend message: the type, the body's length + 4, the body.
    static QByteArray message(char type, const QByteArray &body);
    static QByteArray startupMessage(const SQLServerLogin &login);
    // Lower-case hexadecimal MD5.
    static QByteArray md5(const QByteArray &data);
    // "md5" + md5(md5(password + user) + salt)
    static QByteArray md5Answer(const QString &password, const QString &user, const QByteArray &salt);
    static QList<ResultColumn> columns(QByteArrayView body);
    // Appends one data row; throws malformed when its field count is not the
    // row description's.
    static void appendRow(ResultRows &rows, QByteArrayView body, qsizetype columnCount);
    static QString typeName(quint32 typeIdentifier);

private:
    struct Message {
        char type = 0;
        QByteArrayView body; // valid until the next message is read
    };

    PostgresSession(std::shared_ptr<WireStream> stream, const SQLServerLogin &login);

    void start(const SQLServerLogin &login, const QString &nonce);
    void authenticate(const SQLServerLogin &login, const QString &nonce);
    // The type and the body's length of the next message, its body not yet read.
    struct Header {
        char type = 0;
        qint64 length = 0;
    };
    Header readHeader();
    // The next message; one announcing a body longer than `largest` bytes is
    // refused before any of the body is read.
    Message readMessage(qint64 largest);
    void simple(const QString &sql);

    SQLWireBuffer m_buffer;
    QString m_begin;
    std::optional<QString> m_serverVersion;
    qint64 m_resultBudget = ResultRows::defaultBudget;
};
