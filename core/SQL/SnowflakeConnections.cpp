/*
 * Reads Snowflake connection settings from TOML files and turns a connection into an endpoint and
 * an access token. loadCatalog gathers the connections and the default name; resolve checks the
 * authenticator, picks the token and hands over to resolved, which adds the endpoint. Blank text
 * settings become absent when a table is read, so later steps only ask whether a value is set.
 * Settings that can be overridden or tolerated lead to warnings, while a connection that cannot be
 * used ends in a ConnectionError.
 */
#include "SQL/SnowflakeConnections.h"

#include "Support/StoredFile.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Support/Whitespaces.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringDecoder>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Must stay in upper case, because resolve compares an upper-cased setting with it.
const QString kPatAuthenticator = QString::fromUtf16(ConnectionResolver::patAuthenticator);
// Must stay in lower case, because endpoint looks for it at the end of a lower-cased host.
const QString kAccountHostSuffix = QString::fromUtf16(ConnectionResolver::accountHostSuffix);

// Far above any real connections, configuration or token file.
constexpr qint64 kLargestFile = 4 * 1024 * 1024;

// The file's text; none when it is missing, cannot be read (also when it is
// not a regular file or is too large, refused before reading: `problem`
// then says why) or is not UTF-8.
std::optional<QString> readUTF8(const QString &path, QString *problem = nullptr)
{
    const StoredFile::Loaded loaded = StoredFile::loadFollowingLinks(path, kLargestFile);
    if (!loaded.bytes) {
        if (problem)
            *problem = loaded.problem;
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(*loaded.bytes);
    // `problem` is left as it was here. readTokenFile takes a still empty one to mean that the
    // bytes are not UTF-8.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Gives none when the key is missing, holds another type or is blank. This drives the fallbacks
// further on: a blank host gives way to the account in endpoint, and a blank token to
// token_file_path in resolve.
std::optional<QString> textValue(const TOMLDocument::Table &table, const QString &key)
{
    const auto it = table.constFind(key);
    if (it == table.constEnd())
        return std::nullopt;
    const auto text = it->stringValue();
    if (!text)
        return std::nullopt;
    QString trimmed = Text::trimmedWhitespaces(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Takes the port as an integer or as a string, the second because fromSettings stores every value
// as a string. The range is not checked here; SnowflakeEndpoint::make does that for a port that
// endpoint keeps.
std::optional<qint64> portValue(const TOMLDocument::Table &table)
{
    const auto it = table.constFind(QStringLiteral("port"));
    if (it == table.constEnd())
        return std::nullopt;
    if (it->kind() == TOMLDocument::Value::Kind::integer)
        return it->intValue();
    if (auto text = textValue(table, QStringLiteral("port")))
        return Text::parseInteger(*text, true);
    return std::nullopt;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

// MARK: - Connections

SnowflakeConnection SnowflakeConnection::fromTable(const QString &name, const TOMLDocument::Table &table)
{
    SnowflakeConnection c;
    c.name = name;
    c.account = textValue(table, QStringLiteral("account"));
    c.host = textValue(table, QStringLiteral("host"));
    c.port = portValue(table);
    // Lower-cased so that the exact comparison with http in endpoint also matches HTTP.
    if (auto scheme = textValue(table, QStringLiteral("protocol")))
        c.scheme = scheme->toLower();
    c.authenticator = textValue(table, QStringLiteral("authenticator"));
    c.user = textValue(table, QStringLiteral("user"));
    c.warehouse = textValue(table, QStringLiteral("warehouse"));
    c.role = textValue(table, QStringLiteral("role"));
    c.database = textValue(table, QStringLiteral("database"));
    c.schema = textValue(table, QStringLiteral("schema"));
    c.token = textValue(table, QStringLiteral("token"));
    c.tokenFilePath = textValue(table, QStringLiteral("token_file_path"));
    c.password = textValue(table, QStringLiteral("password"));
    return c;
}

// Goes by way of a table so that stored settings get the same trimming and blank handling as those
// of a file. The authenticator is inserted last and replaces an entry of that name, so resolve
// does not refuse the connection for it.
SnowflakeConnection SnowflakeConnection::fromSettings(const QString &name, const QMap<QString, QString> &settings)
{
    TOMLDocument::Table table;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        table.insert(it.key(), TOMLDocument::Value::string(it.value()));
    table.insert(QStringLiteral("authenticator"), TOMLDocument::Value::string(kPatAuthenticator));
    return fromTable(name, table);
}

// Writes keys that fromSettings reads back; an absent value gets no key. The token, the token file
// path and the password are left out, so a connection rebuilt from this map needs its token from
// elsewhere. The authenticator is left out as well, since fromSettings sets it.
QMap<QString, QString> SnowflakeConnection::settings() const
{
    QMap<QString, QString> out;
    auto put = [&out](const char *key, const std::optional<QString> &value) {
        if (value)
            out.insert(QString::fromLatin1(key), *value);
    };
    put("account", account);
    put("host", host);
    if (port)
        out.insert(QStringLiteral("port"), QString::number(*port));
    put("protocol", scheme);
    put("user", user);
    put("role", role);
    put("warehouse", warehouse);
    put("database", database);
    put("schema", schema);
    return out;
}

QString SnowflakeConnection::description() const
{
    return QStringLiteral("SnowflakeConnection(") + name + u')';
}

std::optional<SnowflakeEndpoint> SnowflakeEndpoint::make(const QString &scheme, const QString &host,
                                                         std::optional<qint64> port)
{
    if (host.isEmpty())
        return std::nullopt;
    // Checked on the 64-bit value, before the conversion to int below could change it.
    if (port && (*port < 1 || *port > 65535))
        return std::nullopt;
    const bool bracketed = host.startsWith(u'[');
    // A URL needs brackets around an IPv6 address, so ::1 goes into the URL as [::1]. The
    // endpoint's own host is kept bare: both ::1 and [::1] end up as ::1 there.
    const QString urlHost = host.contains(u':') && !bracketed ? u'[' + host + u']' : host;
    QUrl url;
    url.setScheme(scheme);
    // Strict mode refuses a host with characters that are not allowed in one, and the test below
    // turns that into none.
    url.setHost(urlHost, QUrl::StrictMode);
    if (port)
        url.setPort(int(*port));
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    SnowflakeEndpoint endpoint;
    endpoint.scheme = scheme;
    endpoint.host = bracketed && host.endsWith(u']') ? host.mid(1, host.size() - 2) : host;
    endpoint.port = port;
    endpoint.baseURL = url;
    return endpoint;
}

// MARK: - Errors

ConnectionError ConnectionError::noConnector(std::optional<QString> name, QStringList available)
{
    ConnectionError e(Case::noConnector);
    e.m_name = std::move(name);
    e.m_available = std::move(available);
    return e;
}

ConnectionError ConnectionError::invalid(QString text)
{
    ConnectionError e(Case::invalid);
    e.m_first = std::move(text);
    return e;
}

ConnectionError ConnectionError::unsupportedAuthenticator(QString connection, QString authenticator)
{
    // In the errors with two texts, m_first is the connection and m_second the value at fault.
    // message() relies on that order.
    ConnectionError e(Case::unsupportedAuthenticator);
    e.m_first = std::move(connection);
    e.m_second = std::move(authenticator);
    return e;
}

ConnectionError ConnectionError::missingAccount(QString connection)
{
    ConnectionError e(Case::missingAccount);
    e.m_first = std::move(connection);
    return e;
}

ConnectionError ConnectionError::missingToken(QString connection)
{
    ConnectionError e(Case::missingToken);
    e.m_first = std::move(connection);
    return e;
}

ConnectionError ConnectionError::unreadableTokenFile(QString connection, QString path)
{
    ConnectionError e(Case::unreadableTokenFile);
    e.m_first = std::move(connection);
    e.m_second = std::move(path);
    return e;
}

ConnectionError ConnectionError::invalidHost(QString connection, QString host)
{
    ConnectionError e(Case::invalidHost);
    e.m_first = std::move(connection);
    e.m_second = std::move(host);
    return e;
}

QString ConnectionError::message() const
{
    switch (m_case) {
    case Case::noConnector:
        if (!m_name)
            return QStringLiteral("No Snowflake connector yet. Add one in Settings \u203a Connectors.");
        return QStringLiteral("No Snowflake connector named ") + quoted(*m_name) + QStringLiteral(". Available: ")
            + (m_available.isEmpty() ? QStringLiteral("none") : m_available.join(QStringLiteral(", "))) + u'.';
    case Case::invalid:
        return m_first;
    case Case::unsupportedAuthenticator:
        return QStringLiteral("Connection ") + quoted(m_first) + QStringLiteral(" uses ") + m_second
            + QStringLiteral(". Quenlark needs a programmatic access token (authenticator = \"PROGRAMMATIC_ACCESS_TOKEN\").");
    case Case::missingAccount:
        return QStringLiteral("Connection ") + quoted(m_first) + QStringLiteral(" has neither account nor host.");
    case Case::missingToken:
        return QStringLiteral("Connection ") + quoted(m_first)
            + QStringLiteral(" has no token, token_file_path or password.");
    case Case::unreadableTokenFile:
        return QStringLiteral("Connection ") + quoted(m_first) + QStringLiteral(": cannot read token file ")
            + m_second + u'.';
    case Case::invalidHost:
        return QStringLiteral("Connection ") + quoted(m_first) + QStringLiteral(": ") + quoted(m_second)
            + QStringLiteral(" is not a host name.");
    }
    return {};
}

// MARK: - Resolver

namespace ConnectionResolver {

Environment processEnvironment()
{
    Environment out;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        out.insert(key, env.value(key));
    return out;
}

// Expands only "~" itself and a leading "~/": with the home /home/me, ~/key.txt becomes
// /home/me/key.txt. A form such as ~other/key.txt comes back unchanged, as no other user's home is
// looked up.
QString expandingTilde(const QString &path, const QString &homeDirectory)
{
    if (path == u"~")
        return homeDirectory;
    if (path.startsWith(QStringLiteral("~/")))
        return QDir(homeDirectory).filePath(path.mid(2));
    return path;
}

bool isLocalHost(const QString &host)
{
    const QString h = host.toLower();
    return h == u"localhost" || h == u"127.0.0.1" || h == u"::1" || h == u"[::1]";
}

// The first match wins: a non-empty SNOWFLAKE_HOME, then an existing .snowflake folder, then the
// XDG folder. The first and the last are returned without a test that they exist. A relative
// SNOWFLAKE_HOME is taken from the current directory. When `fileExists` is given, it replaces the
// look at the disk.
QString snowflakeHome(const Environment &environment, const QString &homeDirectory,
                      const std::function<bool(const QString &)> &fileExists)
{
    const QString moved = environment.value(QStringLiteral("SNOWFLAKE_HOME"));
    if (!moved.isEmpty())
        return QFileInfo(expandingTilde(moved, homeDirectory)).absoluteFilePath();
    const QString dotFolder = QDir(homeDirectory).filePath(QStringLiteral(".snowflake"));
    const bool exists = fileExists ? fileExists(dotFolder) : QFileInfo::exists(dotFolder);
    if (exists)
        return dotFolder;
    // The XDG configuration folder stands where the tool keeps its files on
    // this platform when there is no ~/.snowflake; a relative value is
    // ignored, as the XDG rules ask.
    QString config = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir(homeDirectory).filePath(QStringLiteral(".config"));
    return QDir(config).filePath(QStringLiteral("snowflake"));
}

// The connections come from one file, never from both: if connections.toml can be read, those in
// config.toml are ignored, along with its warnings. config.toml is still read first, because it
// may hold the default name for either source.
ConnectionCatalog loadCatalog(const QString &home, const Environment &environment)
{
    const QDir folder(home);
    std::optional<TOMLDocument> config;
    if (auto text = readUTF8(folder.filePath(QStringLiteral("config.toml"))))
        config.emplace(*text);

    ConnectionCatalog catalog;
    const QString connectionsPath = folder.filePath(QStringLiteral("connections.toml"));
    QString problem;
    if (auto text = readUTF8(connectionsPath, &problem)) {
        const TOMLDocument doc(*text);
        for (const QString &warning : doc.warnings)
            catalog.warnings.append(QStringLiteral("connections.toml: ") + warning);
        for (auto it = doc.tables.cbegin(); it != doc.tables.cend(); ++it) {
            // Here a connection is a top-level table: [dev] has the key path "dev", of one part.
            // The root table and nested tables have other lengths and are passed over.
            if (it.key().size() == 1)
                catalog.connections.insert(it.key().first(), SnowflakeConnection::fromTable(it.key().first(), it.value()));
        }
        catalog.source = connectionsPath;
    } else if (!problem.isEmpty()) {
        // A reported problem ends the search with a warning and no connections. Going on to
        // config.toml would offer a different set while the preferred file was refused.
        catalog.warnings.append(QStringLiteral("connections.toml could not be read: ") + problem + u'.');
    } else if (config) {
        for (const QString &warning : config->warnings)
            catalog.warnings.append(QStringLiteral("config.toml: ") + warning);
        for (auto it = config->tables.cbegin(); it != config->tables.cend(); ++it) {
            // In this file the same connection is written [connections.dev], a path of two parts,
            // and is listed as dev.
            if (it.key().size() == 2 && it.key().first() == u"connections")
                catalog.connections.insert(it.key()[1], SnowflakeConnection::fromTable(it.key()[1], it.value()));
        }
        catalog.source = folder.filePath(QStringLiteral("config.toml"));
    }

    // The environment's name wins over the one in config.toml. Neither is checked against the
    // connections found, so users of the catalog must expect a default that names none of them.
    const QString fromEnvironment = environment.value(QStringLiteral("SNOWFLAKE_DEFAULT_CONNECTION_NAME"));
    if (!fromEnvironment.isEmpty()) {
        catalog.defaultName = fromEnvironment;
    } else if (config) {
        const auto root = config->table({});
        if (root) {
            const auto it = root->constFind(QStringLiteral("default_connection_name"));
            if (it != root->constEnd())
                catalog.defaultName = it->stringValue();
        }
    }
    return catalog;
}

TokenFile readTokenFile(const QString &path)
{
    struct stat st {};
    // stat follows symbolic links, so the mode is that of the target, which is the file whose text
    // is read below. A missing file fails here, with the system's reason.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw MessageError(QStringLiteral("Cannot read %1: %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    QString problem;
    const auto text = readUTF8(path, &problem);
    if (!text && !problem.isEmpty())
        throw MessageError(QStringLiteral("Cannot read %1: %2.").arg(path, problem));
    if (!text)
        throw MessageError(QStringLiteral("Cannot read %1 as UTF-8 text.").arg(path));
    // The mask drops the file type and keeps the permission bits: a regular file's 0100644 becomes
    // 0644, the form that resolve tests.
    return {*text, int(st.st_mode & 07777)};
}

// Reduces a pasted URL to its host. Lower-casing comes first so that the scheme is found in any
// case, and the cut at the first slash comes last, since the scheme has slashes of its own. A port
// after the host is not removed.
QString bareHost(QStringView text)
{
    QString host = Text::trimmedWhitespaces(text).toLower();
    if (host.startsWith(QStringLiteral("https://")))
        host.remove(0, 8);
    if (host.startsWith(QStringLiteral("http://")))
        host.remove(0, 7);
    const qsizetype slash = host.indexOf(u'/');
    if (slash >= 0)
        host.truncate(slash);
    return host;
}

std::pair<SnowflakeEndpoint, QStringList> endpoint(const SnowflakeConnection &connection)
{
    QString host;
    // A host setting wins over the account and is used as written apart from bareHost's clean-up;
    // the suffix and the replacement of underscores apply only to an account.
    if (connection.host) {
        host = bareHost(*connection.host);
    } else if (connection.account) {
        host = bareHost(*connection.account);
        // Taking the suffix off before putting it back lets the account be given short or as a
        // full host name: my_org-acct1 gives my-org-acct1 plus the suffix either way.
        if (host.endsWith(kAccountHostSuffix))
            host.chop(kAccountHostSuffix.size());
        host.replace(u'_', u'-');
        host += kAccountHostSuffix;
    } else {
        throw ConnectionError::missingAccount(connection.name);
    }
    const bool local = isLocalHost(host);
    QStringList warnings;

    QString scheme = QStringLiteral("https");
    if (connection.scheme == u"http") {
        if (local)
            scheme = QStringLiteral("http");
        else
            warnings.append(QStringLiteral("protocol = \"http\" is only honoured for localhost; using https."));
    }

    std::optional<qint64> port = connection.port;
    // A remote endpoint carries no port, which leaves the 443 that https implies; a written 443 is
    // therefore dropped without a warning. This also comes before the range check in make: 70000
    // is only a warning for a remote host, but fails for localhost.
    if (port && !local) {
        if (*port != 443)
            warnings.append(QStringLiteral("port = ") + QString::number(*port)
                            + QStringLiteral(" is only honoured for localhost; using 443."));
        port.reset();
    }

    auto made = SnowflakeEndpoint::make(scheme, host, port);
    if (!made)
        throw ConnectionError::invalidHost(connection.name, host);
    return {*made, warnings};
}

ResolvedConnection resolve(const SnowflakeConnection &connection, const TokenFileReader &readFile)
{
    // A missing authenticator takes the text of passwordLabel, so it goes through the same test as
    // a written one and a refusal has something to name. Case is ignored in the comparison.
    const QString authenticator = connection.authenticator.value_or(QString::fromUtf16(passwordLabel));
    if (authenticator.toUpper() != kPatAuthenticator)
        throw ConnectionError::unsupportedAuthenticator(connection.name, authenticator);

    QStringList warnings;
    QString token;
    // The first setting present decides, and there is no way back: when token_file_path is set but
    // its file cannot be read, the password is not tried.
    if (connection.token) {
        token = *connection.token;
    } else if (connection.tokenFilePath) {
        const QString path = expandingTilde(*connection.tokenFilePath, QDir::homePath());
        TokenFile file;
        try {
            file = readFile ? readFile(path) : readTokenFile(path);
        } catch (const std::exception &) {
            // Whatever the reader throws becomes a ConnectionError, the type that
            // SnowflakeCLI::connections catches for each entry. Another type would get past it and
            // end the whole listing.
            throw ConnectionError::unreadableTokenFile(connection.name, path);
        }
        // 077 picks the permissions of the group and of others: 0640 leaves 040 and warns, 0600
        // leaves 0 and does not. The token is used in both cases.
        if (file.second & 077)
            warnings.append(QStringLiteral("Token file ") + path + QStringLiteral(" is readable by other users. Run: chmod 600 \"")
                            + path + u'"');
        // Line breaks are trimmed too, since a text file usually ends with one and it would
        // otherwise become part of the token.
        token = Text::trimmedWhitespaceAndNewlines(file.first);
    } else if (connection.password) {
        token = *connection.password;
    } else {
        throw ConnectionError::missingToken(connection.name);
    }
    // Needed for a token file that holds nothing but white space; fromTable has already turned
    // blank settings into none.
    if (token.isEmpty())
        throw ConnectionError::missingToken(connection.name);

    return resolved(connection, token, warnings);
}

// Takes a token that is already known, so a caller holding one can start here without the
// authenticator check. It still throws ConnectionError when endpoint finds no account or no valid
// host. The warnings passed in come before those about the endpoint.
ResolvedConnection resolved(const SnowflakeConnection &connection, const QString &token, QStringList warnings)
{
    auto [endpointValue, endpointWarnings] = endpoint(connection);
    ResolvedConnection resolved;
    resolved.name = connection.name;
    resolved.endpoint = std::move(endpointValue);
    resolved.token = AccessToken(token);
    resolved.warehouse = connection.warehouse;
    resolved.role = connection.role;
    resolved.database = connection.database;
    resolved.schema = connection.schema;
    resolved.warnings = warnings + endpointWarnings;
    return resolved;
}

} // namespace ConnectionResolver
