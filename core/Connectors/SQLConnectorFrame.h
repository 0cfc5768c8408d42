#pragma once
// The SQL side of every connector whose monitors are SQL statements (the
// database servers, the warehouses, the hosted services that also take SQL),
// written once:
// - the two SQL kinds, "<id>.custom-sql" and "<id>.validation"
//   (WarehouseKinds below);
// - a monitor's SQL text checked before any connector is looked for: a kind
//   that is neither is unknown (where the provider's error class has that
//   case), and the read-only guard's sentence refuses the text;
// - the query check: another provider's kind passes unjudged, a SQL text
//   gets the guard's sentence;
// - beside a SQL monitor, the saved connector's facts (the server it
//   reads), the place it runs, then its scope;
// - SQLWarehouseProvider: the kinds, the dialect of the provider's id and
//   the place a saved connector names ("warehouse", "database", "schema").
// SQLConnectorFrame is that side alone, for a provider whose connector side
// comes from elsewhere (the hosted services' template provider);
// SQLConnectorProvider adds the locally stored connector side of a provider
// whose monitors are all SQL. The provider answers id() and store() once for
// both of its sides.

#include "Connectors/LocallyStoredProviders.h"
#include "Connectors/SQLProviderSettings.h"
#include "Connectors/SQLWarehouses.h"
#include "Connectors/WatchDefinition.h"

// The two kinds every SQL connector offers.
namespace WarehouseKinds {
inline MonitorKind sqlKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol)
{
    return MonitorKind{.provider = MonitorKind::providerOfKind(id),
                       .id = id,
                       .title = title,
                       .subtitle = subtitle,
                       .symbol = symbol,
                       .noun = MonitorKind::Noun{QStringLiteral("row"), QStringLiteral("rows")},
                       .defaultInterval = 900,
                       .rowLine = QStringLiteral("#{ORDER_ID} {CUSTOMER}")};
}
// "<provider>.custom-sql": the user's own SQL.
inline MonitorKind customSQL(const QString &provider, const QString &subtitle)
{
    return sqlKind(provider + QStringLiteral(".custom-sql"), QStringLiteral("Custom SQL"), subtitle,
                   QStringLiteral("chevron.left.forwardslash.chevron.right"));
}
// "<provider>.validation": the SQL a validation rule builds.
inline MonitorKind validation(const QString &provider)
{
    return sqlKind(provider + QStringLiteral(".validation"), QStringLiteral("Validation"),
                   QStringLiteral("Find the rows of a table that break a rule."), QStringLiteral("checkmark.seal"));
}
} // namespace WarehouseKinds

template <typename Error>
class SQLConnectorFrame : public SQLWarehouseProvider {
public:
    SQLConnectorFrame(MonitorKind customSQL, MonitorKind validation)
        : m_customSQL(std::move(customSQL)), m_validation(std::move(validation))
    {
    }

    // ---- what the provider answers once for both of its sides

    virtual QString id() const = 0;
    virtual LocalConnectorStore store() const = 0;

    // ---- what a provider may give

    // Why a SQL text is refused as a monitor statement (the read-only guard
    // in the server's reading of comments and quotes); nothing unless given.
    virtual std::optional<QString> readOnlyProblem(const QString &) const { return std::nullopt; }
    // The saved connector's facts shown first beside a SQL monitor (the
    // server it reads); none unless given.
    virtual QList<ItemDetailFact> connectorFacts(const StoredConnector &) const { return {}; }
    // The facts a SQL monitor shows before its scope (the warehouse it runs
    // on); none unless given.
    virtual QList<ItemDetailFact> placeFacts(const WatchDefinition &) const { return {}; }

    // ---- SQLWarehouseProvider

    MonitorKind customSQL() const override { return m_customSQL; }
    MonitorKind validation() const override { return m_validation; }
    SQLDialect dialect() const override { return *SQLProviderSettings::dialect(id()); }
    SQLPlace defaults(const std::optional<QString> &connector) const override
    {
        SQLPlace place;
        const auto stored = store().connector(id(), connector);
        if (!stored) {
            place.connector = connector;
            return place;
        }
        place.connector = stored->name;
        const auto setting = [&](const QString &key) -> std::optional<QString> {
            const auto found = stored->settings.constFind(key);
            return found == stored->settings.cend() ? std::nullopt : std::optional<QString>(*found);
        };
        place.warehouse = setting(QStringLiteral("warehouse"));
        place.database = setting(QStringLiteral("database"));
        place.schema = setting(QStringLiteral("schema"));
        return place;
    }

    // ---- the SQL side of the provider's run, query check and context

    bool isSQLKind(const QString &kind) const { return kind == m_customSQL.id || kind == m_validation.id; }

    // Before any connector is looked for; the text checked is the text sent.
    void checkSQL(const WatchDefinition &definition) const
    {
        if constexpr (requires { Error::unknownKind(definition.kind); }) {
            if (!isSQLKind(definition.kind))
                throw Error::unknownKind(definition.kind);
        }
        if (const auto problem = readOnlyProblem(definition.body))
            throw Error::invalid(*problem);
    }

    std::optional<QString> sqlProblem(const QString &kind, const QString &query) const
    {
        if (MonitorKind::providerOfKind(kind) != id())
            return std::nullopt;
        return readOnlyProblem(query);
    }

    QList<ItemDetailFact> sqlContext(const WatchDefinition &definition) const
    {
        QList<ItemDetailFact> facts;
        if (const auto stored = store().connector(id(), definition.connection))
            facts = connectorFacts(*stored);
        return facts + placeFacts(definition) + scopeContext(definition);
    }

private:
    MonitorKind m_customSQL;
    MonitorKind m_validation;
};

// What a locally stored SQL provider declares beside its form and session.
struct SQLConnectorDeclaration {
    QString id;   // "postgres"
    QString name; // "PostgreSQL"
    MonitorKind customSQL;
    MonitorKind validation;
    // Whether a monitor's "-- role:" means something to the server; else it
    // is worded as ignored, like a warehouse or schema the dialect lacks.
    bool takesRole = false;
};

// A provider whose connectors live in the local store and whose monitors are
// all SQL: it gives its form, listing, sign-in test and runSQL.
template <typename Error>
class SQLConnectorProvider : public LocallyStoredProvider, public SQLConnectorFrame<Error> {
public:
    SQLConnectorProvider(LocalConnectorStore store, SQLConnectorDeclaration declared)
        : SQLConnectorFrame<Error>(declared.customSQL, declared.validation), m_store(std::move(store)),
          m_declared(std::move(declared))
    {
    }

    // Runs a SQL monitor's text, already checked.
    virtual QueryAnswer runSQL(const WatchDefinition &definition, const QString &queryTag) const = 0;

    QString id() const override { return m_declared.id; }
    QString name() const override { return m_declared.name; }
    QString queryLanguage() const override { return QStringLiteral("SQL"); }
    QList<MonitorKind> monitorKinds() const override { return {this->customSQL(), this->validation()}; }
    LocalConnectorStore store() const override { return m_store; }

    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override
    {
        this->checkSQL(definition);
        const QStringList ignored = SQLWarehouses::notApplying(definition, name(), this->dialect(), m_declared.takesRole);
        QueryAnswer answer = runSQL(definition, queryTag);
        answer.warnings = ignored + answer.warnings;
        return answer;
    }
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override
    {
        return this->sqlProblem(kind, query);
    }
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override
    {
        return this->sqlContext(definition);
    }

    // The stored connector a monitor names (the default one when it names
    // none); else the provider's no-connector error, with the names there are.
    StoredConnector connectorNamed(const std::optional<QString> &connector) const
    {
        if (std::optional<StoredConnector> stored = m_store.connector(id(), connector))
            return *stored;
        QStringList available;
        for (const StoredConnector &c : m_store.connectors(id()))
            available.append(c.name);
        if constexpr (requires { Error::noConnector(QString(), connector, available); })
            throw Error::noConnector(name(), connector, available);
        else
            throw Error::noConnector(connector, available);
    }

private:
    LocalConnectorStore m_store;
    SQLConnectorDeclaration m_declared;
};
