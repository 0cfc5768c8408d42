/*
 * Turns a filled-in form into a saved ClickHouse connector, turns that connector back into a
 * session, and runs monitor statements through it. The form functions check the server, user,
 * database and password, and the session is later rebuilt from the same setting keys, so both
 * sides must agree on them. Health monitors get their SQL from ClickHouseHealth when their words
 * are parsed, and their items from ClickHouseItems; a monitor's own SQL goes through runSQL. Both
 * routes end in ClickHouseAPI::query. The kind table and the word lists are function-local
 * statics, built on first use and then shared.
 */
#include "Services/ClickHouse/ClickHouseProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Services/ClickHouse/ClickHouseHealth.h"
#include "Services/ClickHouse/ClickHouseItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// The limit argument for health statements and for a monitor's own SQL alike, so changing it
// affects both.
constexpr qint64 clickHouseRunRows = 10000;

// A statement sent read-only: a health monitor's own SQL.
class ClickHouseStatement final : public ServiceMonitor<ClickHouseSession> {
public:
    explicit ClickHouseStatement(QString sql) : m_sql(std::move(sql)) {}
    ResultSet run(const ClickHouseSession &session) const override
    {
        // No database is passed, so the one saved on the connector has no effect on a health
        // statement; runSQL does pass one.
        return ClickHouseAPI::query(session.client, m_sql, std::nullopt, clickHouseRunRows);
    }

private:
    // Complete when the monitor's words are parsed; a run only sends it, so one object can be run
    // again with the same text.
    QString m_sql;
};

using ClickHouseRowItem = std::optional<ItemDetail> (*)(const SavedFields &);
using ClickHouseLiveItem = ItemDetail (*)(const SavedFields &, const ClickHouseClient &);

// A health kind: its statement from the monitor's words, its threshold and
// cluster as facts, its rows as items read again live. A row that names
// nothing is refused before the connector is opened.
ServiceKind<ClickHouseSession> clickHouseHealthKind(MonitorKind kind, ClickHouseRowItem item, ClickHouseLiveItem live)
{
    // Copied before kind is moved from on the next line. The lambdas below capture this copy by
    // value, because they outlive the call.
    const QString id = kind.id;
    return {.kind = std::move(kind),
            .parse = [id](const QString &text, const QDateTime &) -> std::unique_ptr<ServiceMonitor<ClickHouseSession>> {
                // The text is folded to one line first, so words typed over several lines reach
                // ClickHouseHealth::sql as one.
                return std::make_unique<ClickHouseStatement>(ClickHouseHealth::sql(id, Text::bodyOnOneLine(text)));
            },
            .card = [id](const QString &line) -> CardFacts::Facts {
                const ClickHouseHealth::Filters filters = ClickHouseHealth::filters(id, line);
                // Dereferenced without a test: a kind built here must have an entry in
                // ClickHouseHealth::threshold. healthKinds() picks out the health kinds by that
                // same entry.
                const ClickHouseHealth::Threshold limit = *ClickHouseHealth::threshold(id);
                QList<ItemDetailFact> facts{{limit.label, limit.spoken(filters.value)}};
                // The cluster fact appears only when the monitor names one: "default" is shown as
                // "default, every replica".
                if (filters.cluster)
                    facts.append({u"Cluster"_s, *filters.cluster + u", every replica"_s});
                return facts;
            },
            .item = item,
            .detail = [id, live](const SavedFields &row, const LiveDetail<ClickHouseSession>::SignIn &signIn) {
                // The order matters: signIn() is what opens the connector, so a row this call
                // throws on never gets that far.
                ClickHouseItems::require(id, row);
                return live(row, signIn().client);
            },
            .emptyQueryFromParse = false};
}

// ---------------------------------------------------------------- the form

// The server, port, database and user: where the password goes (the
// database is checked here, in the form's order, and saved beside).
QMap<QString, QString> clickHouseAddress(const FormValues &values)
{
    // Server and port are parsed together, so a problem with either is thrown before the database
    // and user are looked at.
    const ClickHouseServer server = ClickHouseServer::parse(values.value(u"host"_s), values.value(u"port"_s));
    QMap<QString, QString> settings;
    settings.insert(u"host"_s, server.address());
    // The port is saved only when it differs from the scheme's default. An https server on 8443
    // saves none, while http on 8443 saves "8443". session() parses the missing key as an empty
    // text and has to arrive at the same default.
    if (server.port != (server.isSecure ? 8443 : 8123))
        settings.insert(u"port"_s, QString::number(server.port));
    const QString database = values.value(u"database"_s);
    // A database of nothing but spaces or line breaks counts as not given. Otherwise only spaces
    // and tabs are trimmed before the check, so a line break at either end is still there for
    // databaseProblem to see.
    if (!Text::trimmedWhitespaceAndNewlines(database).isEmpty()) {
        // The database travels as one query value: a name with "&" or "="
        // in it could otherwise set other things on the server.
        if (const auto problem = ClickHouseAPI::databaseProblem(Text::trimmedSpacesAndTabs(database)))
            throw ClickHouseError::invalid(*problem);
    }
    // Trimmed before the checks, so " reader " is saved as "reader", while "my reader" is refused
    // by the loop below for its inner space.
    const QString user = Text::trimmedWhitespaceAndNewlines(values.value(u"user"_s));
    if (user.isEmpty())
        throw ClickHouseError::invalid(u"Enter the user to sign in as."_s);
    for (const char32_t c : Text::codePoints(user)) {
        if (Text::isWhiteSpace(c))
            throw ClickHouseError::invalid(u"The user cannot contain spaces."_s);
    }
    settings.insert(u"user"_s, user);
    return settings;
}

// Saves the database without checking it: clickHouseAddress has to run first on the same values.
// The blank test and the trimming must stay the same as there, or the name saved would not be the
// name checked. A blank field gives an empty map, so the key is absent rather than empty.
QMap<QString, QString> clickHouseDatabase(const FormValues &values)
{
    const QString database = values.value(u"database"_s);
    if (Text::trimmedWhitespaceAndNewlines(database).isEmpty())
        return {};
    return {{u"database"_s, Text::trimmedSpacesAndTabs(database)}};
}

// The password as typed (spaces are its own).
QString clickHousePassword(const FormValues &values)
{
    // Neither trimmed nor tested for blanks: a password made only of spaces is accepted, and one
    // with a space at the end keeps it.
    const QString password = values.value(u"password"_s);
    if (password.isEmpty())
        throw ClickHouseError::invalid(u"Enter the password."_s);
    // The password travels in an HTTP header, where a line break would end the value.
    for (const char32_t c : Text::codePoints(password)) {
        if (Text::isLineBreak(c))
            throw ClickHouseError::invalid(u"The password cannot contain a line break."_s);
    }
    return password;
}

// The saved server for places that only describe a connector: an address that no longer parses
// gives none instead of an exception. session() does its own parse, so there the error reaches the
// caller.
std::optional<ClickHouseServer> clickHouseSaved(const StoredConnector &stored)
{
    try {
        return ClickHouseServer::parse(stored.settings.value(u"host"_s), stored.settings.value(u"port"_s));
    } catch (const ClickHouseError &) {
        return std::nullopt;
    }
}

// Describes how the connector is saved and shown. The host, port and user decide where the
// password goes and are listed as its keys; the database does not, so it is supplied separately
// through beside.
ServiceConnector clickHouseConnector()
{
    ServiceConnector shape = ServiceConnector::keyed(clickHouseAddress, {u"host"_s, u"port"_s, u"user"_s},
                                                     {u"password"_s}, clickHousePassword);
    shape.beside = clickHouseDatabase;
    shape.retype = u"Type the password again: it is only sent to the server and user it was saved for."_s;
    // "https://ch.example.com · shop"
    shape.shown = [](const StoredConnector &stored) -> std::optional<QString> {
        QStringList detail;
        // Each part is optional: a server that does not parse is left out and the database can
        // still be shown alone. With neither, the result is none rather than an empty text.
        if (const auto server = clickHouseSaved(stored))
            detail.append(server->address());
        if (stored.settings.contains(u"database"_s))
            detail.append(stored.settings.value(u"database"_s));
        return detail.isEmpty() ? std::nullopt : std::optional<QString>(detail.join(u" \u00B7 "_s));
    };
    // Reports only an address or port that does not parse. A connector saved without a user passes
    // here and is refused in session().
    shape.unreadable = [](const StoredConnector &stored) -> std::optional<QString> {
        if (clickHouseSaved(stored))
            return std::nullopt;
        return u"Its server address or port is not valid."_s;
    };
    return shape;
}

// The form's fields in display order. The ids are the keys that the form functions above read, so
// renaming one means changing it there too. The default ports named in the port hint repeat the
// ones in clickHouseAddress and must change together with them.
QList<ConnectorField> clickHouseFields()
{
    using Kind = ConnectorField::Kind;
    return {
        ConnectorField(u"host"_s, u"Server"_s, ClickHouseNames::exampleAddress(),
                       u"ClickHouse Cloud: the service \u203A Connect \u203A HTTPS address. Your own server: its "_s
                       u"address, https unless it is on this computer (http://localhost)."_s,
                       Kind::identifier(), true, std::nullopt, u"Server"_s),
        ConnectorField(u"port"_s, u"Port"_s, u"8443"_s, u"Optional: 8443 for https, 8123 for http, unless given."_s,
                       Kind::identifier(), false, std::nullopt, u"Server"_s),
        ConnectorField(u"database"_s, u"Database"_s, u"default"_s,
                       u"Optional: where unqualified table names are read; the user's default unless given."_s,
                       Kind::identifier(), false, std::nullopt, u"Server"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"clickhouse"_s, u"What monitors call it."_s,
                       Kind::identifier(), true, std::nullopt, u"Server"_s),
        ConnectorField(u"user"_s, u"User"_s, u"quenlark_reader"_s,
                       u"A user that can only read is safest; every query is also sent with readonly=1. Health "_s
                       u"monitors need SELECT on the system tables they read."_s,
                       Kind::identifier(), true, std::nullopt, u"Access"_s),
        ConnectorField(u"password"_s, u"Password"_s, u"Password"_s,
                       u"Kept in your keyring, and sent only in a header, over https or to this computer."_s,
                       Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

} // namespace

// Hands the base class everything specific to ClickHouse: its names, the form, the kinds and two
// callbacks about a monitor's SQL. Only the HTTP object is kept here, for session() to build
// clients with.
ClickHouseProvider::ClickHouseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http)
    : WarehouseProvider(
          std::move(store),
          {.id = u"clickhouse"_s,
           .name = u"ClickHouse"_s,
           .queryLanguage = u"SQL"_s,
           .suggestedName = u"clickhouse"_s,
           .connector = clickHouseConnector(),
           .fields = clickHouseFields(),
           .kinds = &kinds,
           .connectorFacts = [](const StoredConnector &stored) -> QList<ItemDetailFact> {
               // Shows the host alone, without scheme or port; a saved address that does not parse
               // gives no facts.
               if (const auto server = clickHouseSaved(stored))
                   return {{u"Server"_s, server->host}};
               return {};
           }},
          {.readOnly = [](const QString &sql) {
               // The comment style is passed along with the words, so that the guard reads
               // comments by ClickHouse's rules.
               return SQLReadOnly::problem(sql, writes(), SQLReadOnly::Comments::clickhouse);
           },
           .ignored = [](const WatchDefinition &definition, bool sql) {
               // Only SQL monitors get a list of settings that do not apply. The dialect is
               // dereferenced untested, so SQLProviderSettings must know "clickhouse".
               return sql ? SQLWarehouses::notApplying(definition, u"ClickHouse"_s,
                                                       *SQLProviderSettings::dialect(u"clickhouse"_s), false)
                          : QStringList();
           }}),
      m_http(std::move(http))
{
}

// The table of every kind this connector offers, built once on the first call. Each health entry
// passes the same function name twice: the parameter types pick the overload that reads the saved
// row alone, then the one that takes a client. A new health kind needs such a pair and a threshold
// in ClickHouseHealth. Looking up an unknown kind throws ClickHouseError::unknownKind.
const KindTable<ClickHouseSession> &ClickHouseProvider::kinds()
{
    // The health kinds read the empty query with their defaults, but a
    // monitor still writes its words.
    static const KindTable<ClickHouseSession> table(
        {
            {.kind = WarehouseKinds::customSQL(u"clickhouse"_s, u"Monitor your data with SQL, sent read-only."_s)},
            {.kind = WarehouseKinds::validation(u"clickhouse"_s)},
            clickHouseHealthKind(
                {.id = u"clickhouse.failed-queries"_s,
                 .title = u"Failed queries"_s,
                 .subtitle = u"Alert on each query that fails, from system.query_log."_s,
                 .symbol = u"xmark.octagon"_s,
                 .identityColumns = {u"QUERY_ID"_s},
                 .queryPlaceholder = u"lookback:1h"_s,
                 .queryHint = u"lookback: from 5m to 7d (1h unless given); cluster:NAME reads every replica's log "_s
                              u"(ClickHouse Cloud: cluster:default)."_s,
                 .freshnessColumn = u"EVENT_TIME"_s,
                 .noun = {u"failed query"_s, u"failed queries"_s},
                 .defaultInterval = 300,
                 .rowLine = u"{USER} {ERROR}"_s},
                &ClickHouseItems::failedQuery, &ClickHouseItems::failedQuery),
            clickHouseHealthKind(
                {.id = u"clickhouse.long-queries"_s,
                 .title = u"Long-running queries"_s,
                 .subtitle = u"A query still running past a time, from system.processes."_s,
                 .symbol = u"hourglass"_s,
                 .identityColumns = {u"QUERY_ID"_s},
                 .queryPlaceholder = u"over:5m"_s,
                 .queryHint = u"over: from 1m to 24h (5m unless given); cluster:NAME reads every replica "_s
                              u"(ClickHouse Cloud: cluster:default)."_s,
                 .noun = {u"long query"_s, u"long queries"_s},
                 .defaultInterval = 300,
                 .rowLine = u"{USER} {ELAPSED}"_s},
                &ClickHouseItems::longQuery, &ClickHouseItems::longQuery),
            clickHouseHealthKind({.id = u"clickhouse.stuck-mutations"_s,
                                  .title = u"Stuck mutations"_s,
                                  .subtitle = u"An ALTER UPDATE or DELETE not done after a time, from system.mutations."_s,
                                  .symbol = u"arrow.triangle.2.circlepath"_s,
                                  .identityColumns = {u"DATABASE"_s, u"TABLE"_s, u"MUTATION_ID"_s},
                                  .queryPlaceholder = u"over:30m"_s,
                                  .queryHint = u"over: from 5m to 7d (30m unless given)."_s,
                                  .noun = {u"stuck mutation"_s, u"stuck mutations"_s},
                                  .defaultInterval = 900,
                                  .rowLine = u"{TABLE} {COMMAND}"_s},
                                 &ClickHouseItems::mutation, &ClickHouseItems::mutation),
            clickHouseHealthKind(
                {.id = u"clickhouse.too-many-parts"_s,
                 .title = u"Too many parts"_s,
                 .subtitle = u"A partition with more active parts than a number, before inserts slow or fail."_s,
                 .symbol = u"square.stack.3d.up"_s,
                 .identityColumns = {u"DATABASE"_s, u"TABLE"_s, u"PARTITION"_s},
                 .queryPlaceholder = u"over:300"_s,
                 .queryHint = u"over: active parts in one partition, from 10 to 10000 (300 unless given). Inserts "_s
                              u"slow down at parts_to_delay_insert and fail at parts_to_throw_insert."_s,
                 .noun = {u"crowded partition"_s, u"crowded partitions"_s},
                 .defaultInterval = 900,
                 .rowLine = u"{TABLE} {PARTS}"_s},
                &ClickHouseItems::parts, &ClickHouseItems::parts),
            clickHouseHealthKind(
                {.id = u"clickhouse.replication-lag"_s,
                 .title = u"Replication lag"_s,
                 .subtitle = u"A replicated table's replica behind by more than a time, from system.replicas."_s,
                 .symbol = u"arrow.left.arrow.right"_s,
                 .identityColumns = {u"DATABASE"_s, u"TABLE"_s, u"REPLICA"_s},
                 .queryPlaceholder = u"over:5m"_s,
                 .queryHint = u"over: from 1m to 24h (5m unless given)."_s,
                 .noun = {u"lagging replica"_s, u"lagging replicas"_s},
                 .defaultInterval = 300,
                 .rowLine = u"{TABLE} {DELAY}"_s},
                &ClickHouseItems::replica, &ClickHouseItems::replica),
            clickHouseHealthKind(
                {.id = u"clickhouse.disk-space"_s,
                 .title = u"Low disk space"_s,
                 .subtitle = u"A disk with less free space than a share, from system.disks."_s,
                 .symbol = u"internaldrive"_s,
                 .identityColumns = {u"DISK"_s},
                 .queryPlaceholder = u"below:15%"_s,
                 .queryHint = u"below: free space from 1% to 99% (15% unless given). Object storage disks, which "_s
                              u"report no size, are left out."_s,
                 .noun = {u"low disk"_s, u"low disks"_s},
                 .defaultInterval = 900,
                 .rowLine = u"{DISK} {FREE_PERCENT}"_s},
                &ClickHouseItems::disk, &ClickHouseItems::disk),
        },
        [](const QString &kind) { throw ClickHouseError::unknownKind(kind); });
    return table;
}

// Filters kinds() instead of keeping a second list, so a kind added to the table with a threshold
// appears here too, in table order. The lambda runs once, on the first call.
const QList<MonitorKind> &ClickHouseProvider::healthKinds()
{
    static const QList<MonitorKind> list = [] {
        QList<MonitorKind> health;
        for (const MonitorKind &kind : kinds().monitorKinds()) {
            if (ClickHouseHealth::threshold(kind.id))
                health.append(kind);
        }
        return health;
    }();
    return list;
}

// Given to the read-only guard by the constructor. Most entries name a statement; OUTFILE is there
// for SELECT ... INTO OUTFILE, which begins like a plain read.
const QSet<QString> &ClickHouseProvider::writes()
{
    static const QSet<QString> words{
        u"INSERT"_s,   u"UPDATE"_s, u"DELETE"_s, u"ALTER"_s,  u"CREATE"_s, u"DROP"_s,    u"TRUNCATE"_s,
        u"RENAME"_s,   u"EXCHANGE"_s, u"ATTACH"_s, u"DETACH"_s, u"OPTIMIZE"_s, u"KILL"_s, u"GRANT"_s,
        u"REVOKE"_s,   u"BACKUP"_s, u"RESTORE"_s, u"UNDROP"_s, u"OUTFILE"_s,
    };
    return words;
}

// The names carry no "system." prefix; identity() adds it and joins them into SQL unquoted, so
// each must be a plain identifier. A table newly read by a health kind belongs here, or the
// sign-in test will not mention it.
const QStringList &ClickHouseProvider::probedTables()
{
    static const QStringList tables{u"query_log"_s, u"processes"_s, u"mutations"_s,
                                    u"parts"_s,     u"replicas"_s,  u"disks"_s};
    return tables;
}

ClickHouseProvider::Checked ClickHouseProvider::checked(const FormValues &values)
{
    // Braces evaluate their parts from left to right, so an address problem is thrown before a
    // password problem. With function-call parentheses that order would not be guaranteed.
    Checked result{clickHouseAddress(values), clickHousePassword(values)};
    // Comes after clickHouseAddress has checked the database. Its only key is "database", which
    // the address map never holds, so nothing is overwritten.
    result.settings.insert(clickHouseDatabase(values));
    return result;
}

QString ClickHouseProvider::suggestedName(const FormValues &values) const
{
    try {
        // The port is left out on purpose of the parse, so a wrong port in the form does not spoil
        // the suggestion. An address that does not parse ends in the fallback name.
        const ClickHouseServer server = ClickHouseServer::parse(values.value(u"host"_s), std::nullopt);
        // "ch.example.com" gives "ch". "localhost" has no dot, stays whole and is turned down
        // below, in any letter case.
        const QString first = server.host.section(u'.', 0, 0);
        static const QStringList local{u"localhost"_s, u"127.0.0.1"_s, u"::1"_s, u"[::1]"_s};
        if (!LocalConnectorStore::nameProblem(first, {}) && !local.contains(first.toLower()))
            return first;
    } catch (const ClickHouseError &) {
    }
    return u"clickhouse"_s;
}

// Builds the session from the saved settings, with the sign-in's token as the password. A bad
// address or a missing user throws ClickHouseError here, before a client is made.
ClickHouseSession ClickHouseProvider::session(const SignIn &signIn) const
{
    const QMap<QString, QString> &settings = signIn.connector.settings;
    const ClickHouseServer server = ClickHouseServer::parse(settings.value(u"host"_s), settings.value(u"port"_s));
    const QString user = settings.value(u"user"_s);
    if (user.isEmpty())
        throw ClickHouseError::invalid(u"ClickHouse connector \""_s + signIn.connector.name
                                       + u"\" has no user; edit it."_s);
    // Stays none when the key is absent, which lets runSQL and identity() pass on "no database"
    // rather than an empty name.
    std::optional<QString> database;
    if (settings.contains(u"database"_s))
        database = settings.value(u"database"_s);
    return ClickHouseSession{ClickHouseAPI::client(server, user, signIn.token, m_http), server, database};
}

// Asks the server who is signed in, then probes the system tables one by one. The first query is
// not caught, so a failed sign-in leaves as an exception; a failed probe only adds to the last
// line of the result.
ConnectorIdentity ClickHouseProvider::identity(const ClickHouseSession &session) const
{
    const ClickHouseServer &server = session.server;
    const ResultSet who = ClickHouseAPI::query(session.client, u"SELECT currentUser(), currentDatabase(), version()"_s,
                                               session.database, 1);
    const ResultRow row = who.rows.isEmpty() ? ResultRow() : who.rows.first();
    // Cells are read by position through this, so a missing row, a short row or a null cell all
    // come out as an empty cell and just drop their words.
    const auto at = [&](qsizetype i) { return i < row.size() ? row[i] : ResultCell(); };
    QStringList lines;
    QStringList first;
    if (at(0))
        first.append(*at(0));
    if (at(1))
        first.append(u"on "_s + *at(1));
    // For example "quenlark_reader on shop"; with neither cell this is an empty line, which
    // removeAll takes out at the end.
    lines.append(first.join(u' '));
    lines.append(at(2) ? u"ClickHouse "_s + *at(2) : u"ClickHouse"_s);
    lines.append(server.address() + u":"_s + QString::number(server.port)
                 + (server.isSecure ? QString() : u" (http, this computer only)"_s));
    QStringList unreadable;
    for (const QString &table : probedTables()) {
        try {
            // LIMIT 0 asks for no rows: what counts is whether the server accepts the read. The
            // error is caught inside the loop, so one refused table does not stop the others from
            // being tried.
            ClickHouseAPI::query(session.client, u"SELECT 1 FROM system."_s + table + u" LIMIT 0"_s, std::nullopt, 1);
        } catch (const QuenlarkError &) {
            unreadable.append(u"system."_s + table);
        }
    }
    lines.append(unreadable.isEmpty() ? u"Health monitors can read every system table they use."_s
                                      : u"Health monitors cannot read "_s + unreadable.join(u", "_s)
                                            + u": grant this user SELECT on them to use those monitors."_s);
    // Also removes lines that are empty but not null, since QString compares the two as equal.
    lines.removeAll(QString());
    return ConnectorIdentity{lines, std::nullopt};
}

// The SQL goes out as the definition holds it: the word guard is the readOnly callback given to
// the base class, not a step in here. The unnamed text parameter is not used.
ResultSet ClickHouseProvider::runSQL(const WatchDefinition &definition, const QString &,
                                     const std::function<ClickHouseSession()> &signIn) const
{
    const ClickHouseSession session = signIn();
    // The monitor's own database wins. With none there, the connector's is used, and with neither
    // the query is sent without one.
    const std::optional<QString> database = definition.database ? definition.database : session.database;
    CheckScope check;
    return ClickHouseAPI::query(session.client, definition.body, database, clickHouseRunRows);
}
