/*
 * Turns form values or a stored connector into a login, opens a session with it and runs SQL
 * there. address() is the shared gate for host, port and TLS: the form check, the listing and each
 * login go through it. test() takes its values straight from the form, while runSQL() loads a
 * stored connector and its password. Both then follow the same path: login(), open() from the
 * subclass, a query, and the close of the session. Errors the server raises on that path lose the
 * password before they leave.
 */
#include "SQL/SQLServer.h"

#include "SQL/SQLServerError.h"
#include "Support/Text.h"
#include "Connectors/WatchDefinition.h"

#include <QtCore/QRegularExpression>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

QString trimmedValue(const QMap<QString, QString> &values, const QString &key)
{
    return values.value(key).trimmed();
}

bool containsWhiteSpaceOrNul(const QString &text)
{
    // The loop has no step of its own: codePointAt moves i on, so a character outside the basic
    // plane is read whole and not as two surrogates.
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = Text::codePointAt(text, i);
        if (c == 0 || Text::isWhiteSpace(c))
            return true;
    }
    return false;
}

bool isLocalName(const QString &host)
{
    return WireTLSs::isLocal(host);
}

const QString defaultLabel = u"Encrypted, certificate verified (default)"_s;

// Closes a session on every way out of the scope that opened it.
class SessionCloser {
public:
    // Holds a reference, so the session has to outlive the closer. Callers declare the closer
    // after the session's owner; locals are destroyed in reverse order, which closes the session
    // before it is deleted.
    explicit SessionCloser(SQLServerSession &session) : m_session(session) {}
    ~SessionCloser() { m_session.close(); }
    SessionCloser(const SessionCloser &) = delete;
    SessionCloser &operator=(const SessionCloser &) = delete;

private:
    SQLServerSession &m_session;
};

// Runs a session's talk; a server error on the way has the password taken
// out of its texts, since a server may echo what it was sent.
void withoutPassword(const QString &password, const std::function<void()> &talk)
{
    // Exceptions of other types pass through unchanged, so their texts are not redacted here.
    try {
        talk();
    } catch (const SQLServerError &e) {
        throw e.redacting(password);
    }
}

} // namespace

// The id has to be one the catalogue knows, because the settings found for it are dereferenced at
// once. They are copied into the provider.
SQLServerProvider::SQLServerProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire,
                                     const QString &id, const QString &name)
    : SQLConnectorProvider(std::move(store),
                           {.id = id,
                            .name = name,
                            .customSQL = WarehouseKinds::customSQL(
                                id, u"Monitor your data with SQL, in a read-only transaction."_s),
                            .validation = WarehouseKinds::validation(id)}),
      m_settings(*SQLProviderSettings::wire(id)), m_wire(std::move(wire))
{
}

// The keys given here are the ones checked(), address() and draft() look up, so a key renamed here
// has to be renamed there too. The TLS choices leave out verification because it is what an empty
// value means: no "tls" setting is stored and address() keeps its default.
QList<ConnectorField> SQLServerProvider::fields() const
{
    using Kind = ConnectorField::Kind;
    const QString server = u"Server"_s;
    const QString access = u"Access"_s;
    const QString port = QString::number(defaultPort());
    return {
        ConnectorField(u"host"_s, u"Host"_s, exampleHost(),
                       u"The server's address, from your provider's connection details; localhost for one on this computer."_s,
                       Kind::identifier(), true, std::nullopt, server),
        ConnectorField(u"port"_s, u"Port"_s, port, u"Optional: "_s + port + u" unless given."_s, Kind::identifier(),
                       false, std::nullopt, server),
        ConnectorField(u"database"_s, u"Database"_s, u"shop"_s, databaseHint(), Kind::identifier(), false,
                       std::nullopt, server),
        ConnectorField(u"name"_s, u"Connector name"_s, id(), u"What monitors call it."_s, Kind::identifier(), true,
                       std::nullopt, server),
        ConnectorField(u"user"_s, u"User"_s, u"quenlark_reader"_s,
                       u"A user that can only read is safest; every check also runs in a read-only transaction."_s,
                       Kind::identifier(), true, std::nullopt, access),
        ConnectorField(u"password"_s, u"Password"_s, u"Password"_s,
                       u"Kept in your keyring. It is sent in clear only to a server whose certificate is verified, or on this computer; otherwise the server must sign in with SCRAM (PostgreSQL) or a remembered caching_sha2 user (MySQL)."_s,
                       Kind::secret(), true, std::nullopt, access),
        ConnectorField(u"tls"_s, u"TLS"_s, defaultLabel,
                       u"Verify unless the server's certificate comes from its own authority. Off only for a server on this computer."_s,
                       Kind::choice({Choice{u"require"_s, WireTLSs::label(WireTLS::require), std::nullopt},
                                     Choice{u"disable"_s, WireTLSs::label(WireTLS::disable), std::nullopt}}),
                       false, std::nullopt, access),
    };
}

// Serves fresh form values and stored settings alike, so it trims and checks again on each call.
// Absent port and TLS are not errors: the port stays empty for login() to fill, and TLS stays at
// verify.
SQLServerProvider::Address SQLServerProvider::address(const QMap<QString, QString> &settings)
{
    const QString host = trimmedValue(settings, u"host"_s);
    if (host.isEmpty())
        throw SQLServerError::invalid(u"Enter the server's host, like "_s + exampleHost() + u'.');
    // Catches a pasted URL or "user@host" before the pattern does, so that the message can point
    // to the separate fields.
    if (host.contains(u"://"_s) || host.contains(u'@') || host.contains(u'/')) {
        throw SQLServerError::invalid(u"Enter the host alone, like "_s + exampleHost()
                                      + u"; the port, database, user and password have their own fields."_s);
    }
    // anchoredPattern holds both alternatives to the whole text. The first takes an IPv6 address
    // with or without brackets, like "[::1]"; the second a name or IPv4 address that starts and
    // ends with a letter or digit, so "-db" and "db." are refused.
    static const QRegularExpression hostPattern(QRegularExpression::anchoredPattern(
        u"\\[?[0-9A-Fa-f:]+\\]?|[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?"_s));
    if (!hostPattern.match(host).hasMatch())
        throw SQLServerError::invalid(u'"' + host + u"\" is not a host name or an IP address."_s);

    Address address;
    if (!trimmedValue(settings, u"port"_s).isEmpty()) {
        const std::optional<qint64> port
            = Text::parseInteger(Text::trimmedSpacesAndTabs(settings.value(u"port"_s)), true);
        // The range is checked on the 64-bit value, before the cast to int: "5432" passes, "0" and
        // "70000" do not.
        if (!port || *port < 1 || *port > 65535)
            throw SQLServerError::invalid(u"The port is a number from 1 to 65535."_s);
        address.port = int(*port);
    }
    if (!trimmedValue(settings, u"tls"_s).isEmpty()) {
        const std::optional<WireTLS> tls = WireTLSs::fromRawValue(settings.value(u"tls"_s));
        if (!tls)
            throw SQLServerError::invalid(u"TLS is verify, require or disable."_s);
        // Without TLS the traffic would cross the network in clear, so a remote host is refused
        // here even when the setting was stored earlier.
        if (*tls == WireTLS::disable && !isLocalName(host)) {
            throw SQLServerError::invalid(
                u"TLS can be off only for a server on this computer (localhost). Use \"Encrypted, server not verified\" for a server whose certificate cannot be verified."_s);
        }
        address.tls = *tls;
    }
    // Brackets only mark off an IPv6 address in text; "[::1]" becomes "::1".
    qsizetype start = 0;
    qsizetype end = host.size();
    while (start < end && host[start] == u'[')
        ++start;
    while (end > start && host[end - 1] == u']')
        --end;
    address.host = host.mid(start, end - start);
    return address;
}

// The order of the checks decides which problem is reported when there are several: the address
// first, then user, database and password.
SQLServerProvider::Checked SQLServerProvider::checked(const FormValues &values)
{
    Checked checked;
    checked.settings.insert(u"host"_s, trimmedValue(values, u"host"_s));
    for (const QString &key : {u"port"_s, u"database"_s, u"user"_s, u"tls"_s}) {
        const QString value = trimmedValue(values, key);
        // Empty values are left out, so that contains() on the settings later tells a given value
        // from a missing one. login() relies on this for the database fallback.
        if (!value.isEmpty())
            checked.settings.insert(key, value);
    }
    // Called only for what it throws. The settings keep the host as typed, brackets included, and
    // address() strips them again at each use.
    address(checked.settings);
    const QString user = checked.settings.value(u"user"_s);
    if (user.isEmpty())
        throw SQLServerError::invalid(u"Enter the user to sign in as."_s);
    if (containsWhiteSpaceOrNul(user))
        throw SQLServerError::invalid(u"The user cannot contain spaces."_s);
    // The PostgreSQL and MySQL protocols end such strings with a NUL, so one inside the name would
    // cut it short.
    if (checked.settings.value(u"database"_s).contains(QChar(u'\0')))
        throw SQLServerError::invalid(u"The database name cannot contain a NUL character."_s);
    // Not trimmed, unlike the other values: spaces at either end may belong to the password.
    checked.password = values.value(u"password"_s);
    if (checked.password.isEmpty())
        throw SQLServerError::invalid(u"Enter the password."_s);
    if (checked.password.contains(QChar(u'\0')))
        throw SQLServerError::invalid(u"The password cannot contain a NUL character."_s);
    return checked;
}

// The password travels beside the connector and not in its settings, so whoever stores the draft
// can keep the two apart.
ConnectorDraft SQLServerProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const Checked c = checked(values);
    const QString name = trimmedValue(values, u"name"_s);
    if (const std::optional<QString> problem = LocalConnectorStore::nameProblem(name, others))
        throw SQLServerError::invalid(*problem);
    StoredConnector connector;
    connector.provider = id();
    connector.name = name;
    connector.settings = c.settings;
    return ConnectorDraft{connector, c.password};
}

QList<Connector> SQLServerProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : store().connectors(id())) {
        Connector c;
        c.provider = id();
        c.name = stored.name;
        c.isDefault = stored.isDefault;
        QStringList detail;
        // A connector without a database shows its host alone; with both, the two are joined by a
        // middle dot.
        for (const QString &key : {u"host"_s, u"database"_s}) {
            if (stored.settings.contains(key))
                detail.append(stored.settings.value(key));
        }
        if (!detail.isEmpty())
            c.detail = detail.join(u" \u00b7 "_s);
        // One damaged entry must not empty the whole list: the connector stays listed with its
        // problem, and the loop goes on.
        try {
            address(stored.settings);
        } catch (const SQLServerError &) {
            c.problem = u"Its host or port is not valid."_s;
        }
        list.append(c);
    }
    return list;
}

QString SQLServerProvider::suggestedName(const FormValues &values) const
{
    const QString database = trimmedValue(values, u"database"_s);
    // Tries the database, then the first part of the host, then the provider's id. The empty list
    // means that only the form of the name is judged here; a clash with an existing connector
    // shows up in draft().
    if (!LocalConnectorStore::nameProblem(database, {}))
        return database;
    QString host = trimmedValue(values, u"host"_s);
    const qsizetype dot = host.indexOf(u'.');
    if (dot >= 0)
        host.truncate(dot);
    // "DB1.example.com" has become "DB1" and is offered as "db1". "localhost" says nothing about
    // the server, so it falls through to the id.
    host = host.toLower();
    // The address is cut at its first dot, so "127.0.0.1" and "10.0.0.5"
    // become "127" and "10", which the name rule refuses (a letter first).
    if (!LocalConnectorStore::nameProblem(host, {}) && !isLocalName(host))
        return host;
    return id();
}

// Combines three sources: the stored settings, the password passed beside them, and the database,
// schema and time zone of one run.
SQLServerLogin SQLServerProvider::login(const QMap<QString, QString> &settings, const QString &password,
                                        const std::optional<QString> &database,
                                        const std::optional<QString> &schema, const QTimeZone &timeZone) const
{
    const Address a = address(settings);
    // Stored settings reach this method without passing checked(), so a missing user has to be
    // caught here.
    if (!settings.contains(u"user"_s))
        throw SQLServerError::invalid(u"The connector has no user; edit it."_s);
    // These names come from a monitor and not from the form, so checked() has not seen them.
    if ((database && database->contains(QChar(u'\0'))) || (schema && schema->contains(QChar(u'\0'))))
        throw SQLServerError::invalid(u"A database or schema name cannot contain a NUL character."_s);
    SQLServerLogin l;
    l.host = a.host;
    l.port = a.port.value_or(defaultPort());
    // The monitor's database wins over the connector's own. With neither, the field is left as the
    // login was created. The schema below has no such fallback.
    if (database)
        l.database = database;
    else if (settings.contains(u"database"_s))
        l.database = settings.value(u"database"_s);
    l.schema = schema;
    l.user = settings.value(u"user"_s);
    l.password = password;
    l.tls = a.tls;
    l.timeZone = timeZone;
    l.timeout = SQLServerLogin::defaultTimeout;
    return l;
}

ConnectorIdentity SQLServerProvider::test(const FormValues &values) const
{
    const Checked c = checked(values);
    const SQLServerLogin l = login(c.settings, c.password, std::nullopt, std::nullopt, QTimeZone::systemTimeZone());
    ResultSet identity;
    // Stays empty when the count query fails, which sets that case apart from a result without
    // rows.
    std::optional<ResultSet> tables;
    // The session is opened inside the wrapper because a refused sign-in, the error most likely to
    // echo credentials, is raised there.
    withoutPassword(l.password, [&] {
        const std::unique_ptr<SQLServerSession> session = open(l);
        SessionCloser closer(*session);
        identity = session->query(identitySQL(), 1);
        // The inner try keeps a failed count from failing the test: by then the sign-in and the
        // identity query have worked.
        try {
            tables = session->query(tablesSQL(), 1);
        } catch (const std::exception &) {
            // Only the tables line goes missing.
        }
    });
    const ResultRow row = identity.rows.isEmpty() ? ResultRow() : identity.rows.first();
    // Covers a short or empty row as well as a NULL cell; each gives an empty optional, and the
    // texts below leave that part out.
    const auto cell = [&](qsizetype i) { return i < row.size() ? row[i] : std::nullopt; };
    QStringList lines;
    QStringList first;
    if (cell(0))
        first.append(*cell(0));
    if (cell(1))
        first.append(u"on "_s + *cell(1));
    // A row with "quenlark_reader" and "shop" gives "quenlark_reader on shop". Without both cells
    // the line is empty and is removed at the end.
    lines.append(first.join(u' '));
    lines.append(cell(2) ? name() + u' ' + *cell(2) : name());
    lines.append(WireTLSs::label(l.tls));
    // Each level is tested before it is opened: the result, its first row, the first cell, and the
    // cell's value. The count stays text, so "1" is compared as a string to choose the singular.
    if (tables && !tables->rows.isEmpty() && !tables->rows.first().isEmpty() && tables->rows.first().first()) {
        const QString count = *tables->rows.first().first();
        lines.append(count + u' ' + (count == u"1" ? u"table or view"_s : u"tables and views"_s)
                     + u" this user can read"_s);
    }
    lines.removeAll(QString());
    return ConnectorIdentity{lines, std::nullopt};
}

QueryAnswer SQLServerProvider::runSQL(const WatchDefinition &definition, const QString &) const
{
    // The query tag is not sent: nothing of it reaches the server. A schema
    // the server does not have is worded as ignored and not sent either.
    const std::optional<QString> schema = dialect().schema ? definition.schema : std::nullopt;
    const StoredConnector stored = connectorNamed(definition.connection);
    const QString password = store().secret(stored);
    // Settings are validated again at each run, so a connector that has become invalid fails
    // before a connection is tried.
    const SQLServerLogin l
        = login(stored.settings, password, definition.database, schema, definition.displayTimeZone);
    ResultSet result;
    // The lambda fills the outer result by reference, so the rows outlive the session, which is
    // closed when the lambda ends.
    withoutPassword(l.password, [&] {
        const std::unique_ptr<SQLServerSession> session = open(l);
        SessionCloser closer(*session);
        result = session->query(serverStatement(definition), 10000);
    });
    QueryAnswer answer;
    answer.result = std::move(result);
    answer.isComplete = true;
    return answer;
}

// runSQL calls this through the virtual table, so a subclass can change the text sent without
// replacing the run itself.
QString SQLServerProvider::serverStatement(const WatchDefinition &definition) const
{
    return definition.statement;
}

QList<ItemDetailFact> SQLServerProvider::connectorFacts(const StoredConnector &stored) const
{
    // Without a stored host there is no fact at all, instead of one with an empty value.
    if (!stored.settings.contains(u"host"_s))
        return {};
    return {ItemDetailFact{u"Server"_s, stored.settings.value(u"host"_s)}};
}
