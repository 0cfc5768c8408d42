#pragma once
// Snowflake connections: the command-line tool's configuration read into
// named connections, and one connection resolved into what a statement needs
// (an endpoint, a programmatic access token and the statement defaults), or
// refused with a sentence. Nothing is cached: every catalog load reads the
// files again and every resolution reads the token file again.

#include "Connectors/Connectors.h"
#include "Connectors/SQLTypes.h"
#include "SQL/TOML.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <functional>
#include <optional>
#include <utility>

// One connection as the command-line tool describes it. Its description and
// debug output name it only: the token, token file and password never show.
struct SnowflakeConnection {
    QString name;
    std::optional<QString> account;
    std::optional<QString> host;
    std::optional<qint64> port;
    std::optional<QString> scheme; // from "protocol", lower-cased
    std::optional<QString> authenticator;
    std::optional<QString> user;
    std::optional<QString> warehouse;
    std::optional<QString> role;
    std::optional<QString> database;
    std::optional<QString> schema;
    std::optional<QString> token;
    std::optional<QString> tokenFilePath;
    std::optional<QString> password;

    // From a TOML table: strings are trimmed of spaces and tabs and count as
    // absent when empty; numbers and booleans count as absent, except a
    // "port" given as an integer or as text holding one.
    static SnowflakeConnection fromTable(const QString &name, const TOMLDocument::Table &table);
    // From stored settings; always token-authenticated (the token itself
    // comes from the secret store).
    static SnowflakeConnection fromSettings(const QString &name, const QMap<QString, QString> &settings);

    // The non-secret settings under their TOML key names.
    QMap<QString, QString> settings() const;
    // "SnowflakeConnection(dev)"
    QString description() const;

    bool operator==(const SnowflakeConnection &) const = default;
};

struct SnowflakeEndpoint {
    QString scheme; // "https" or "http"
    QString host;   // without brackets
    std::optional<qint64> port; // absent: the scheme's default
    QUrl baseURL;   // scheme, host and port, empty path

    // Nothing when the host is empty or makes no address.
    static std::optional<SnowflakeEndpoint> make(const QString &scheme, const QString &host,
                                                 std::optional<qint64> port);

    bool operator==(const SnowflakeEndpoint &) const = default;
};

struct ConnectionCatalog {
    QMap<QString, SnowflakeConnection> connections;
    std::optional<QString> defaultName;
    std::optional<QString> source; // the file the connections came from
    QStringList warnings;          // "connections.toml: Line 3: ..."

    bool operator==(const ConnectionCatalog &) const = default;
};

// Everything a statement needs to reach an account.
struct ResolvedConnection {
    QString name;
    SnowflakeEndpoint endpoint;
    AccessToken token;
    std::optional<QString> warehouse;
    std::optional<QString> role;
    std::optional<QString> database;
    std::optional<QString> schema;
    QStringList warnings;

    bool operator==(const ResolvedConnection &) const = default;
};

// One Snowflake statement as the SQL API client runs it.
struct StatementRequest {
    ResolvedConnection connection;
    QString statement;
    std::optional<QString> warehouse;
    std::optional<QString> role;
    std::optional<QString> database;
    std::optional<QString> schema;
    QString queryTag; // "quenlark:" and the monitor's id, or "quenlark:connection-test"
    std::optional<QString> timeZone;
    qint64 timeoutSeconds = 120;

    bool operator==(const StatementRequest &) const = default;
};

class ConnectionError : public ProviderError {
public:
    enum class Case {
        noConnector,
        invalid,
        unsupportedAuthenticator,
        missingAccount,
        missingToken,
        unreadableTokenFile,
        invalidHost,
    };

    static ConnectionError noConnector(std::optional<QString> name, QStringList available);
    static ConnectionError invalid(QString text);
    static ConnectionError unsupportedAuthenticator(QString connection, QString authenticator);
    static ConnectionError missingAccount(QString connection);
    static ConnectionError missingToken(QString connection);
    static ConnectionError unreadableTokenFile(QString connection, QString path);
    static ConnectionError invalidHost(QString connection, QString host);

    Case errorCase() const { return m_case; }
    QString message() const override;
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::configuration; }

    bool operator==(const ConnectionError &other) const
    {
        return m_case == other.m_case && m_name == other.m_name && m_available == other.m_available
            && m_first == other.m_first && m_second == other.m_second;
    }

private:
    explicit ConnectionError(Case c) : m_case(c) {}
    Case m_case;
    std::optional<QString> m_name; // noConnector's name
    QStringList m_available;
    QString m_first;  // the text, connection
    QString m_second; // authenticator, path, host
};

namespace ConnectionResolver {

// The process environment as a plain map.
using Environment = QMap<QString, QString>;
Environment processEnvironment();

// The only authenticator accepted.
inline constexpr char16_t patAuthenticator[] = u"PROGRAMMATIC_ACCESS_TOKEN";
// Reported for a connection that names no authenticator.
inline constexpr char16_t passwordLabel[] = u"snowflake (password)";
// The domain under which the service gives every account a host of its own.
inline constexpr char16_t accountHostSuffix[] = u".snowflakecomputing.com";

// A token file's text and its permission bits.
using TokenFile = std::pair<QString, int>;
using TokenFileReader = std::function<TokenFile(const QString &path)>;

// The tool's folder: $SNOWFLAKE_HOME when set, else ~/.snowflake when it
// exists, else the XDG configuration folder's "snowflake" (whether it exists
// or not).
QString snowflakeHome(const Environment &environment, const QString &homeDirectory,
                      const std::function<bool(const QString &)> &fileExists = {});

// Never fails: unreadable files give an empty catalog.
ConnectionCatalog loadCatalog(const QString &home, const Environment &environment);

// Throws ConnectionError.
ResolvedConnection resolve(const SnowflakeConnection &connection, const TokenFileReader &readFile = {});
// The connection with its token at its endpoint, after `warnings`. Throws
// ConnectionError::missingAccount or invalidHost.
ResolvedConnection resolved(const SnowflakeConnection &connection, const QString &token, QStringList warnings = {});

// Throws MessageError when the file's attributes or text cannot be read.
TokenFile readTokenFile(const QString &path);

// Throws ConnectionError::missingAccount or invalidHost.
std::pair<SnowflakeEndpoint, QStringList> endpoint(const SnowflakeConnection &connection);

// Trimmed, lower-cased, without a leading scheme and without any path.
QString bareHost(QStringView text);

// "~" and "~/..." in the user's home folder; anything else unchanged.
QString expandingTilde(const QString &path, const QString &homeDirectory);

// Whether a lower-cased host is this computer.
bool isLocalHost(const QString &host);

} // namespace ConnectionResolver
