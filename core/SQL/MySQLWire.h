#pragma once
// One connection to a MySQL or MariaDB server over the client/server
// protocol 4.1: packets, the greeting, TLS, the sign-in with
// mysql_native_password or caching_sha2_password, and statements run in a
// read-only transaction in the text protocol.

#include "SQL/SQLServerLogin.h"
#include "SQL/SQLWireBuffer.h"
#include "Support/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>
#include <optional>

class SQLServerError;
class WireCursor;

// What an ERR packet says.
struct MySQLFailure {
    quint16 code = 0; // 0 when the packet ends before it
    std::optional<QString> state;
    QString message;

    static MySQLFailure from(QByteArrayView packet);
    SQLServerError error() const;

    bool operator==(const MySQLFailure &) const = default;
};

namespace MySQLAuth {
// The plugins whose scramble this client computes.
inline constexpr const char *cachingSha2 = "caching_sha2_password";
inline constexpr const char *nativePassword = "mysql_native_password";

// The auth response for a plugin; an empty password answers empty bytes.
// Throws loginRefused for any other plugin.
QByteArray scramble(const QString &plugin, const QString &password, const QByteArray &nonce);
} // namespace MySQLAuth

class MySQLSession final : public SQLServerSession {
public:
    struct Greeting {
        QString version;
        quint32 capabilities = 0;
        QByteArray nonce;
        QString plugin;

        // Throws the ERR packet's error, malformed for another protocol, or
        // WireCursorError for a greeting cut short.
        static Greeting from(QByteArrayView packet);
        bool operator==(const Greeting &) const = default;
    };

    static constexpr quint32 clientLongPassword = 0x1;
    static constexpr quint32 clientLongFlag = 0x4;
    static constexpr quint32 clientConnectWithDB = 0x8;
    static constexpr quint32 clientProtocol41 = 0x200;
    static constexpr quint32 clientSSL = 0x800;
    static constexpr quint32 clientTransactions = 0x2000;
    static constexpr quint32 clientSecureConnection = 0x8000;
    static constexpr quint32 clientPluginAuth = 0x80000;
    static constexpr quint32 clientPluginAuthLenencData = 0x200000;
    static constexpr quint32 clientDeprecateEOF = 0x1000000;
    // The flags this client may ask for, when the server offers them.
    static constexpr quint32 wantedFlags = 0x128A20D;

    static constexpr qsizetype fullPacket = 0xFFFFFF;
    // The largest logical packet read. A continued packet may only grow to
    // this much, so a server cannot make the client hold without end.
    static constexpr qsizetype largestPayload = qsizetype(1) << 30;
    // The largest packet taken while signing in: greetings, switch requests
    // and errors are a few hundred bytes.
    static constexpr qsizetype largestSignInPacket = 8 * 1024;
    // Packets of a result other than rows (the column count and
    // descriptions, the end) are taken up to this much even when little of
    // the result budget is left.
    static constexpr qsizetype smallestResultPacket = 64 * 1024;
    // Replies one sign-in may take before it must end with OK or ERR.
    static constexpr int signInTurns = 16;

    // The whole session, from the connect on, has the login's time-out (and
    // a grace, SQLSessionBudget) as its time budget, read on `clock`.
    static std::unique_ptr<MySQLSession> open(const SQLServerLogin &login, WireConnecting &wire,
                                              std::shared_ptr<const Clock> clock = SystemClock::shared());

    ResultSet query(const QString &sql, qint64 limit) override;
    void close() override;

    const QString &serverVersion() const { return m_serverVersion; }
    bool deprecatesEOF() const { return m_deprecatesEOF; }
    bool encrypted() const { return m_encrypted; }
    // The memory a query's rows may hold; past it the result is cut and
    // marked truncated (ResultRows::defaultBudget unless a test sets less).
    void setResultBudget(qint64 bytes) { m_resultBudget = bytes; }

    static QByteArray handshakeHead(quint32 flags);
    static QByteArray lengthEncoded(const QByteArray &bytes);
    // "+05:45", "-03:30", "+00:00"
    static QString offset(const QTimeZone &zone, const QDateTime &at);
    // Length-encoded integers and strings; nothing stands for NULL.
    static std::optional<quint64> lengthEncodedInteger(WireCursor &cursor);
    static std::optional<QString> lengthEncodedString(WireCursor &cursor);
    static ResultColumn column(QByteArrayView packet);
    // Appends one text-protocol row of `columnCount` values; throws
    // WireCursorError for fewer (bytes after the last value are ignored).
    static void appendRow(ResultRows &rows, QByteArrayView packet, qsizetype columnCount);
    static QString typeName(quint8 code);

private:
    MySQLSession(std::shared_ptr<WireStream> stream);

    void start(const SQLServerLogin &login);
    void authenticate(const SQLServerLogin &login);
    // The next logical packet; valid until the next packet is read. One
    // announcing more than `largest` bytes is refused (malformed) before its
    // body is read.
    QByteArrayView packet(qsizetype largest = largestPayload);
    // The same, or nothing when the packet is longer than `largest`; its
    // body is then left unread.
    std::optional<QByteArrayView> packetWithin(qsizetype largest);
    void send(const QByteArray &payload);
    void command(const QString &sql);

    SQLWireBuffer m_buffer;
    QByteArray m_joined; // a packet continued over several parts
    quint8 m_sequence = 0;
    bool m_encrypted = false;
    bool m_deprecatesEOF = false;
    QString m_serverVersion;
    qint64 m_resultBudget = ResultRows::defaultBudget;
};
