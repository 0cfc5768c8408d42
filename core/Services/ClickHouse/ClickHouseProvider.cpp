#include "Services/ClickHouse/ClickHouseProvider.h"

#include "Services/ClickHouse/ClickHouseItems.h"

#include "Connectors/SQLProviderSettings.h"
#include "Connectors/WatchDefinition.h"
#include "Services/ClickHouse/ClickHouseHealth.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind clickHouseKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                           MonitorKind::Noun noun, QStringList identity, const QString &placeholder,
                           std::optional<QString> hint, std::optional<QString> freshness, double interval,
                           const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"clickhouse"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = std::move(hint);
    k.freshnessColumn = std::move(freshness);
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = interval;
    k.rowLine = rowLine;
    return k;
}

constexpr qint64 clickHouseRunRows = 10000;

} // namespace

ClickHouseProvider::ClickHouseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http)
    : m_store(std::move(store)), m_http(std::move(http))
{
}

const MonitorKind &ClickHouseProvider::customSQLKind()
{
    static const MonitorKind kind =
        clickHouseKind(u"clickhouse.custom-sql"_s, u"Custom SQL"_s, u"Monitor your data with SQL, sent read-only."_s,
                       u"chevron.left.forwardslash.chevron.right"_s, {u"row"_s, u"rows"_s}, {}, QString(),
                       std::nullopt, std::nullopt, 900, u"#{ORDER_ID} {CUSTOMER}"_s);
    return kind;
}

const MonitorKind &ClickHouseProvider::validationKind()
{
    static const MonitorKind kind =
        clickHouseKind(u"clickhouse.validation"_s, u"Validation"_s, u"Find the rows of a table that break a rule."_s,
                       u"checkmark.seal"_s, {u"row"_s, u"rows"_s}, {}, QString(), std::nullopt, std::nullopt, 900,
                       u"#{ORDER_ID} {CUSTOMER}"_s);
    return kind;
}

const QList<MonitorKind> &ClickHouseProvider::healthKinds()
{
    static const QList<MonitorKind> kinds{
        clickHouseKind(u"clickhouse.failed-queries"_s, u"Failed queries"_s,
                       u"Alert on each query that fails, from system.query_log."_s, u"xmark.octagon"_s,
                       {u"failed query"_s, u"failed queries"_s}, {u"QUERY_ID"_s}, u"lookback:1h"_s,
                       u"lookback: from 5m to 7d (1h unless given); cluster:NAME reads every replica's log "_s
                       u"(ClickHouse Cloud: cluster:default)."_s,
                       u"EVENT_TIME"_s, 300, u"{USER} {ERROR}"_s),
        clickHouseKind(u"clickhouse.long-queries"_s, u"Long-running queries"_s,
                       u"A query still running past a time, from system.processes."_s, u"hourglass"_s,
                       {u"long query"_s, u"long queries"_s}, {u"QUERY_ID"_s}, u"over:5m"_s,
                       u"over: from 1m to 24h (5m unless given); cluster:NAME reads every replica (ClickHouse Cloud: "_s
                       u"cluster:default)."_s,
                       std::nullopt, 300, u"{USER} {ELAPSED}"_s),
        clickHouseKind(u"clickhouse.stuck-mutations"_s, u"Stuck mutations"_s,
                       u"An ALTER UPDATE or DELETE not done after a time, from system.mutations."_s,
                       u"arrow.triangle.2.circlepath"_s, {u"stuck mutation"_s, u"stuck mutations"_s},
                       {u"DATABASE"_s, u"TABLE"_s, u"MUTATION_ID"_s}, u"over:30m"_s,
                       u"over: from 5m to 7d (30m unless given)."_s, std::nullopt, 900, u"{TABLE} {COMMAND}"_s),
        clickHouseKind(u"clickhouse.too-many-parts"_s, u"Too many parts"_s,
                       u"A partition with more active parts than a number, before inserts slow or fail."_s,
                       u"square.stack.3d.up"_s, {u"crowded partition"_s, u"crowded partitions"_s},
                       {u"DATABASE"_s, u"TABLE"_s, u"PARTITION"_s}, u"over:300"_s,
                       u"over: active parts in one partition, from 10 to 10000 (300 unless given). Inserts slow down "_s
                       u"at parts_to_delay_insert and fail at parts_to_throw_insert."_s,
                       std::nullopt, 900, u"{TABLE} {PARTS}"_s),
        clickHouseKind(u"clickhouse.replication-lag"_s, u"Replication lag"_s,
                       u"A replicated table's replica behind by more than a time, from system.replicas."_s,
                       u"arrow.left.arrow.right"_s, {u"lagging replica"_s, u"lagging replicas"_s},
                       {u"DATABASE"_s, u"TABLE"_s, u"REPLICA"_s}, u"over:5m"_s,
                       u"over: from 1m to 24h (5m unless given)."_s, std::nullopt, 300, u"{TABLE} {DELAY}"_s),
        clickHouseKind(u"clickhouse.disk-space"_s, u"Low disk space"_s,
                       u"A disk with less free space than a share, from system.disks."_s, u"internaldrive"_s,
                       {u"low disk"_s, u"low disks"_s}, {u"DISK"_s}, u"below:15%"_s,
                       u"below: free space from 1% to 99% (15% unless given). Object storage disks, which report no "_s
                       u"size, are left out."_s,
                       std::nullopt, 900, u"{DISK} {FREE_PERCENT}"_s),
    };
    return kinds;
}

const QSet<QString> &ClickHouseProvider::writes()
{
    static const QSet<QString> words{
        u"INSERT"_s,   u"UPDATE"_s, u"DELETE"_s, u"ALTER"_s,  u"CREATE"_s, u"DROP"_s,    u"TRUNCATE"_s,
        u"RENAME"_s,   u"EXCHANGE"_s, u"ATTACH"_s, u"DETACH"_s, u"OPTIMIZE"_s, u"KILL"_s, u"GRANT"_s,
        u"REVOKE"_s,   u"BACKUP"_s, u"RESTORE"_s, u"UNDROP"_s, u"OUTFILE"_s,
    };
    return words;
}

const QStringList &ClickHouseProvider::probedTables()
{
    static const QStringList tables{u"query_log"_s, u"processes"_s, u"mutations"_s,
                                    u"parts"_s,     u"replicas"_s,  u"disks"_s};
    return tables;
}

QString ClickHouseProvider::id() const { return u"clickhouse"_s; }
QString ClickHouseProvider::name() const { return u"ClickHouse"_s; }
QString ClickHouseProvider::queryLanguage() const { return u"SQL"_s; }

QList<MonitorKind> ClickHouseProvider::monitorKinds() const
{
    return QList<MonitorKind>{customSQLKind(), validationKind()} + healthKinds();
}

SQLDialect ClickHouseProvider::dialect() const { return *SQLProviderSettings::dialect(id()); }

QList<ConnectorField> ClickHouseProvider::fields() const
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

ClickHouseProvider::Checked ClickHouseProvider::checked(const FormValues &values)
{
    const ClickHouseServer server = ClickHouseServer::parse(values.value(u"host"_s), values.value(u"port"_s));
    Checked result;
    result.settings.insert(u"host"_s, server.address());
    if (server.port != (server.isSecure ? 8443 : 8123))
        result.settings.insert(u"port"_s, QString::number(server.port));
    const QString database = values.value(u"database"_s);
    if (!Text::trimmedWhitespaceAndNewlines(database).isEmpty()) {
        const QString name = Text::trimmedSpacesAndTabs(database);
        // The database travels as one query value: a name with "&" or "="
        // in it could otherwise set other things on the server.
        if (const auto problem = ClickHouseAPI::databaseProblem(name))
            throw ClickHouseError::invalid(*problem);
        result.settings.insert(u"database"_s, name);
    }
    const QString user = Text::trimmedWhitespaceAndNewlines(values.value(u"user"_s));
    if (user.isEmpty())
        throw ClickHouseError::invalid(u"Enter the user to sign in as."_s);
    for (const char32_t c : Text::codePoints(user)) {
        if (Text::isWhiteSpace(c))
            throw ClickHouseError::invalid(u"The user cannot contain spaces."_s);
    }
    result.settings.insert(u"user"_s, user);
    const QString password = values.value(u"password"_s);
    if (password.isEmpty())
        throw ClickHouseError::invalid(u"Enter the password."_s);
    for (const char32_t c : Text::codePoints(password)) {
        if (Text::isLineBreak(c))
            throw ClickHouseError::invalid(u"The password cannot contain a line break."_s);
    }
    result.password = password;
    return result;
}

QString ClickHouseProvider::oneLine(const QString &text) { return Text::bodyOnOneLine(text); }

ConnectorDraft ClickHouseProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    const Checked form = checked(values);
    const QString name = Text::trimmedWhitespaceAndNewlines(values.value(u"name"_s));
    if (const auto problem = LocalConnectorStore::nameProblem(name, others))
        throw ClickHouseError::invalid(*problem);
    StoredConnector connector;
    connector.provider = id();
    connector.name = name;
    connector.settings = form.settings;
    return ConnectorDraft{connector, form.password};
}

FormValues ClickHouseProvider::keepingSecrets(const FormValues &values, const QString &connectorName) const
{
    if (!values.value(u"password"_s).isEmpty())
        return values;
    const auto saved = m_store.connector(id(), connectorName);
    if (!saved)
        return values;
    // The form's destination as it would be saved, against what was saved.
    std::optional<ClickHouseServer> typed;
    std::optional<ClickHouseServer> stored;
    try {
        typed = ClickHouseServer::parse(values.value(u"host"_s), values.value(u"port"_s));
        stored = ClickHouseServer::parse(saved->settings.value(u"host"_s), saved->settings.value(u"port"_s));
    } catch (const ClickHouseError &) {
    }
    const QString user = Text::trimmedWhitespaceAndNewlines(values.value(u"user"_s));
    if (!typed || !stored || *typed != *stored || user != saved->settings.value(u"user"_s))
        throw ClickHouseError::invalid(
            u"Type the password again: it is only sent to the server and user it was saved for."_s);
    FormValues filled = values;
    filled.insert(u"password"_s, m_store.secret(*saved));
    return filled;
}

QList<Connector> ClickHouseProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        Connector c;
        c.provider = id();
        c.name = stored.name;
        c.isDefault = stored.isDefault;
        QStringList detail;
        try {
            detail.append(ClickHouseServer::parse(stored.settings.value(u"host"_s), stored.settings.value(u"port"_s))
                              .address());
        } catch (const ClickHouseError &) {
            c.problem = u"Its server address or port is not valid."_s;
        }
        if (stored.settings.contains(u"database"_s))
            detail.append(stored.settings.value(u"database"_s));
        if (!detail.isEmpty())
            c.detail = detail.join(u" \u00B7 "_s);
        list.append(c);
    }
    return list;
}

QString ClickHouseProvider::suggestedName(const FormValues &values) const
{
    try {
        const ClickHouseServer server = ClickHouseServer::parse(values.value(u"host"_s), std::nullopt);
        const QString first = server.host.section(u'.', 0, 0);
        static const QStringList local{u"localhost"_s, u"127.0.0.1"_s, u"::1"_s, u"[::1]"_s};
        if (!LocalConnectorStore::nameProblem(first, {}) && !local.contains(first.toLower()))
            return first;
    } catch (const ClickHouseError &) {
    }
    return u"clickhouse"_s;
}

ClickHouseProvider::Opened ClickHouseProvider::client(const std::optional<QString> &name) const
{
    const auto stored = m_store.connector(id(), name);
    if (!stored) {
        QStringList available;
        for (const StoredConnector &each : m_store.connectors(id()))
            available.append(each.name);
        throw ClickHouseError::noConnector(name, available);
    }
    const ClickHouseServer server =
        ClickHouseServer::parse(stored->settings.value(u"host"_s), stored->settings.value(u"port"_s));
    const QString user = stored->settings.value(u"user"_s);
    if (user.isEmpty())
        throw ClickHouseError::invalid(u"ClickHouse connector \""_s + stored->name + u"\" has no user; edit it."_s);
    const QString password = m_store.secret(*stored);
    return Opened{ClickHouseAPI::client(server, user, password, m_http), *stored};
}

ConnectorIdentity ClickHouseProvider::test(const FormValues &values) const
{
    const Checked form = checked(values);
    const ClickHouseServer server =
        ClickHouseServer::parse(form.settings.value(u"host"_s), form.settings.value(u"port"_s));
    const ClickHouseClient client =
        ClickHouseAPI::client(server, form.settings.value(u"user"_s), form.password, m_http);
    CheckScope check;
    std::optional<QString> database;
    if (form.settings.contains(u"database"_s))
        database = form.settings.value(u"database"_s);
    const ResultSet who =
        ClickHouseAPI::query(client, u"SELECT currentUser(), currentDatabase(), version()"_s, database, 1);
    const ResultRow row = who.rows.isEmpty() ? ResultRow() : who.rows.first();
    const auto at = [&](qsizetype i) { return i < row.size() ? row[i] : ResultCell(); };
    QStringList lines;
    QStringList first;
    if (at(0))
        first.append(*at(0));
    if (at(1))
        first.append(u"on "_s + *at(1));
    lines.append(first.join(u' '));
    lines.append(at(2) ? u"ClickHouse "_s + *at(2) : u"ClickHouse"_s);
    lines.append(server.address() + u":"_s + QString::number(server.port)
                 + (server.isSecure ? QString() : u" (http, this computer only)"_s));
    QStringList unreadable;
    for (const QString &table : probedTables()) {
        try {
            ClickHouseAPI::query(client, u"SELECT 1 FROM system."_s + table + u" LIMIT 0"_s, std::nullopt, 1);
        } catch (const QuenlarkError &) {
            unreadable.append(u"system."_s + table);
        }
    }
    lines.append(unreadable.isEmpty() ? u"Health monitors can read every system table they use."_s
                                      : u"Health monitors cannot read "_s + unreadable.join(u", "_s)
                                            + u": grant this user SELECT on them to use those monitors."_s);
    lines.removeAll(QString());
    return ConnectorIdentity{lines, std::nullopt};
}

QueryAnswer ClickHouseProvider::run(const WatchDefinition &definition, const QString &) const
{
    QueryAnswer answer;
    if (SQLWarehouses::runsSQL(definition.kind)) {
        if (definition.kind != customSQLKind().id && definition.kind != validationKind().id)
            throw ClickHouseError::unknownKind(definition.kind);
        // The text checked is the text sent.
        const QString sql = definition.body;
        if (const auto problem = SQLReadOnly::problem(sql, writes(), SQLReadOnly::Comments::clickhouse))
            throw ClickHouseError::invalid(*problem);
        if (definition.warehouse)
            answer.warnings.append(u"-- warehouse: does not apply to ClickHouse; it is ignored."_s);
        if (definition.role)
            answer.warnings.append(u"-- role: does not apply to ClickHouse; it is ignored."_s);
        if (definition.schema)
            answer.warnings.append(u"-- schema: does not apply to ClickHouse; name the database instead."_s);
        const Opened opened = client(definition.connection);
        std::optional<QString> database = definition.database;
        if (!database && opened.connector.settings.contains(u"database"_s))
            database = opened.connector.settings.value(u"database"_s);
        CheckScope check;
        answer.result = ClickHouseAPI::query(opened.client, sql, database, clickHouseRunRows);
        return answer;
    }
    const QString sql = ClickHouseHealth::sql(definition.kind, oneLine(definition.body));
    const Opened opened = client(definition.connection);
    CheckScope check;
    answer.result = ClickHouseAPI::query(opened.client, sql, std::nullopt, clickHouseRunRows);
    return answer;
}

std::optional<QString> ClickHouseProvider::queryProblem(const QString &kind, const QString &query) const
{
    if (MonitorKind::providerOfKind(kind) != id())
        return std::nullopt;
    if (SQLWarehouses::runsSQL(kind))
        return SQLReadOnly::problem(query, writes(), SQLReadOnly::Comments::clickhouse);
    try {
        (void)ClickHouseHealth::sql(kind, oneLine(query));
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

SQLPlace ClickHouseProvider::defaults(const std::optional<QString> &connector) const
{
    SQLPlace place;
    if (const auto stored = m_store.connector(id(), connector)) {
        place.connector = stored->name;
        if (stored->settings.contains(u"database"_s))
            place.database = stored->settings.value(u"database"_s);
        return place;
    }
    place.connector = connector;
    return place;
}

QList<ItemDetailFact> ClickHouseProvider::context(const WatchDefinition &definition) const
{
    QList<ItemDetailFact> facts;
    if (const auto stored = m_store.connector(id(), definition.connection)) {
        try {
            facts.append({u"Server"_s, ClickHouseServer::parse(stored->settings.value(u"host"_s),
                                                               stored->settings.value(u"port"_s))
                                           .host});
        } catch (const ClickHouseError &) {
        }
    }
    if (!ClickHouseHealth::threshold(definition.kind)) {
        const SQLPlace place = defaults(definition.connection);
        SQLScope scope;
        scope.connector = place.connector;
        scope.database = definition.database ? definition.database : place.database;
        scope.schema = definition.schema ? definition.schema : place.schema;
        scope.tables = SQLScope::tablesIn(definition.body, scope.database, scope.schema, dialect());
        facts.append(scope.facts(dialect()));
        return facts;
    }
    const QString line = oneLine(definition.body);
    try {
        const ClickHouseHealth::Filters filters = ClickHouseHealth::filters(definition.kind, line);
        const ClickHouseHealth::Threshold limit = *ClickHouseHealth::threshold(definition.kind);
        facts.append({limit.label, limit.spoken(filters.value)});
        if (filters.cluster)
            facts.append({u"Cluster"_s, *filters.cluster + u", every replica"_s});
    } catch (const QuenlarkError &) {
        facts.append({u"Query"_s, line});
    }
    return facts;
}

// ---------------------------------------------------------------- items

namespace {

using ClickHouseRowItem = std::optional<ItemDetail> (*)(const SavedFields &);
using ClickHouseLiveItem = ItemDetail (*)(const SavedFields &, const ClickHouseClient &);

struct ClickHouseItemKind {
    QString kind;
    ClickHouseRowItem item;
    ClickHouseLiveItem detail;
};

const QList<ClickHouseItemKind> &clickHouseItemKinds()
{
    static const QList<ClickHouseItemKind> kinds{
        {u"clickhouse.failed-queries"_s, &ClickHouseItems::failedQuery, &ClickHouseItems::failedQuery},
        {u"clickhouse.long-queries"_s, &ClickHouseItems::longQuery, &ClickHouseItems::longQuery},
        {u"clickhouse.stuck-mutations"_s, &ClickHouseItems::mutation, &ClickHouseItems::mutation},
        {u"clickhouse.too-many-parts"_s, &ClickHouseItems::parts, &ClickHouseItems::parts},
        {u"clickhouse.replication-lag"_s, &ClickHouseItems::replica, &ClickHouseItems::replica},
        {u"clickhouse.disk-space"_s, &ClickHouseItems::disk, &ClickHouseItems::disk},
    };
    return kinds;
}

const ClickHouseItemKind *clickHouseItemKind(const QString &kind)
{
    for (const ClickHouseItemKind &entry : clickHouseItemKinds()) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool ClickHouseProvider::hasItems(const QString &kind) const { return clickHouseItemKind(kind) != nullptr; }

std::optional<ItemDetail> ClickHouseProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    const ClickHouseItemKind *entry = clickHouseItemKind(kind);
    return entry ? entry->item(SavedFields(fields)) : std::nullopt;
}

ItemDetail ClickHouseProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                      const std::optional<QString> &connector) const
{
    const ClickHouseItemKind *entry = clickHouseItemKind(kind);
    if (!entry)
        throw ClickHouseError::unknownKind(kind);
    const SavedFields saved(fields);
    // A row that names nothing is refused before the connector is opened.
    ClickHouseItems::require(kind, saved);
    const Opened opened = client(connector);
    CheckScope check;
    return entry->detail(saved, opened.client);
}
