#pragma once
// The bottom of the ClickHouse connector: the server address a user types,
// the one error class with its sentences and check-log categories, the
// types of answer columns, and the one exchange every check, sign-in test
// and detail makes: a read-only POST of one statement answered as
// JSONCompactStrings.
//
// Every request goes through ClickHouseAPI::query, which puts readonly=1
// first in the address, so no path of the connector can send a statement
// without it.

#include "REST/ServiceErrors.h"

#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtCore/QUrl>

#include <optional>

// A ClickHouse Cloud style address for placeholders and sentences.
namespace ClickHouseNames {
inline QString exampleAddress() { return QStringLiteral("https://abc123xyz.eu-central-1.aws.clickhouse.cloud"); }
} // namespace ClickHouseNames

enum class ClickHouseErrorKind {
    noConnector,
    invalid,
    unknownKind,
    passwordRefused,
    notAllowed,
    noDatabase,
    readOnly,
    throttled,
    timedOut,
    unavailable,
    sql,
    malformed,
    server,
    notClickHouse,
};

class ClickHouseError : public ServiceErrorTable<ClickHouseError, ClickHouseErrorKind> {
public:
    using Kind = ClickHouseErrorKind;

    static ClickHouseError passwordRefused(QString message) { return of(Kind::passwordRefused, std::move(message)); }
    static ClickHouseError notAllowed(QString message) { return of(Kind::notAllowed, std::move(message)); }
    static ClickHouseError noDatabase(QString message) { return of(Kind::noDatabase, std::move(message)); }
    static ClickHouseError readOnly(QString message) { return of(Kind::readOnly, std::move(message)); }
    static ClickHouseError throttled(QString message) { return of(Kind::throttled, std::move(message)); }
    static ClickHouseError timedOut(QString message) { return of(Kind::timedOut, std::move(message)); }
    static ClickHouseError unavailable(int status)
    {
        ClickHouseError e(Kind::unavailable);
        e.m_status = status;
        return e;
    }
    static ClickHouseError sql(QString message) { return of(Kind::sql, std::move(message)); }
    static ClickHouseError malformed(QString message) { return of(Kind::malformed, std::move(message)); }
    static ClickHouseError server(int status, std::optional<QString> message)
    {
        ClickHouseError e(Kind::server);
        e.m_status = status;
        e.m_said = std::move(message);
        return e;
    }
    static ClickHouseError notClickHouse() { return of(Kind::notClickHouse); }

    int status() const { return m_status; }

    static const Rows &rows();
    // A server's answer takes the category of its status; the rest, the table's.
    CheckErrorCategory checkCategory() const override
    {
        return m_kind == Kind::server ? statusCategory(m_status) : ServiceErrorTable::checkCategory();
    }
    bool isThrottle() const override { return m_kind == Kind::throttled; }
    bool operator==(const ClickHouseError &other) const { return sameBase(other) && m_status == other.m_status; }

    // ---- what the REST client asks of a service's error
    static QString service() { return QStringLiteral("ClickHouse"); }
    static JSONKeyDecoding keyDecoding() { return JSONKeyDecoding::useDefaultKeys; }
    using ServiceErrorTable::message;
    // ClickHouse's exception text in an error body, tidied; none when the
    // body is not one.
    static std::optional<QString> message(QByteArrayView body);
    static RESTError<ClickHouseError> failure(const HTTPReply &reply, const HTTPFetchError &classified,
                                              const std::optional<QString> &said,
                                              const std::optional<QString> &about, const RESTRedactor &redact);

    // The error an exception code and its text mean.
    static ClickHouseError exception(std::optional<qint64> code, const QString &message);
    // The code of "Code: 60. DB::Exception: ..." in a text.
    static std::optional<qint64> code(QStringView text);
    // The text without ClickHouse's "Code: N. DB::Exception: " head and its
    // trailing version note.
    static QString tidy(const QString &text);

private:
    friend ServiceErrorTable;
    using ServiceErrorTable::ServiceErrorTable;
    int m_status = 0;
};

using ClickHouseClient = RESTClient<ClickHouseError>;

// The server a connector talks to, read from the form's Server and Port.
struct ClickHouseServer {
    bool isSecure = true;
    QString host; // lower-cased, without brackets
    int port = 8443;

    bool operator==(const ClickHouseServer &) const = default;

    // The server, or ClickHouseError::invalid with the form's sentence.
    static ClickHouseServer parse(const std::optional<QString> &address, const std::optional<QString> &port);
    // "https://host:8443/", the host bracketed when it holds ":".
    QUrl base() const;
    // "https://host", without the port.
    QString address() const;
    bool isLocal() const;
};

// The type of one answer column.
struct ClickHouseType {
    QString base; // without its Nullable and LowCardinality wrappers
    bool isNullable = false;
    QTimeZone zone;
    bool isUTC = false; // the zone is UTC: cells need no zone look-up

    ClickHouseType(const QString &type, const QTimeZone &serverZone);
    bool operator==(const ClickHouseType &other) const
    {
        return base == other.base && isNullable == other.isNullable && zone == other.zone;
    }

    // The cell as stored in a row: the printed NULL of a nullable column is
    // no value, a date-time is epoch seconds; every other text is kept.
    ResultCell cell(const ResultCell &text) const;
    // The result column type: "timestamp_ltz", "boolean", "real", "fixed" or "text".
    QString columnType() const;
};

namespace ClickHouseAPI {

// A client for a server with the user and password as headers; the
// password is its one secret.
ClickHouseClient client(const ClickHouseServer &server, const QString &user, const QString &password,
                        std::shared_ptr<HTTPFetching> http);

// Whether a database name may be sent: letters, digits, "_" and "-", not
// starting with a digit or "-". Its sentence otherwise.
std::optional<QString> databaseProblem(const QString &database);

// Sends one statement read-only and answers at most `limit` rows. Throws
// ClickHouseError, or the transport's error when no reply came.
ResultSet query(const ClickHouseClient &client, const QString &statement, const std::optional<QString> &database,
                qint64 limit);

// The answer of a successful reply (JSONCompactStrings).
ResultSet result(const HTTPReply &reply, qint64 limit);

// The error a successful reply hides behind its exception tag, if any,
// with every secret replaced by `redact`.
std::optional<ClickHouseError> hiddenException(const HTTPReply &reply, const RESTRedactor &redact);

} // namespace ClickHouseAPI
