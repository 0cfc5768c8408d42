#pragma once
// A hosted service whose monitors are also SQL statements, run on its SQL
// warehouse or server: the template provider (ServiceProvider.h) with the
// SQL connector's interface (SQLWarehouseProvider) answered once.
//
// The kind table holds the two SQL kinds (WarehouseKinds below: a kind with
// no parse) beside the service's own. A kind the table does not parse is SQL
// territory: the two SQL kinds run the user's text, any other is unknown.
// The frame answers:
// - run: the SQL text checked by the read-only guard before any connector is
//   looked for, then the service's runSQL; the table's kinds as every
//   service's; the monitor's header settings the service does not use
//   worded beside the rows (`ignored`);
// - queryProblem: another provider's kind passes unjudged, a SQL text gets
//   the guard's sentence, a table kind its parse's;
// - context: beside a SQL monitor, the saved connector's facts, the place it
//   runs (placeFacts) and its scope; the table's cards for the others;
// - SQLWarehouseProvider: the SQL kinds "<id>.custom-sql" and
//   "<id>.validation", the dialect of the provider's id, and the place a
//   saved connector names ("warehouse", "database", "schema" settings).

#include "Connectors/SQLProviderSettings.h"
#include "Connectors/SQLWarehouses.h"
#include "REST/ServiceProvider.h"

// The two kinds every SQL connector offers, written once.
namespace WarehouseKinds {
inline MonitorKind sqlKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol)
{
    return MonitorKind{.id = id,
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

// What a warehouse service declares beside its ServiceDeclaration.
struct WarehouseDeclaration {
    // Why a SQL text is refused as a monitor statement (the read-only guard
    // in the server's reading of comments and quotes), or nothing.
    std::function<std::optional<QString>(const QString &sql)> readOnly;
    // The warnings of a check about the monitor's header settings the service
    // does not use; `sql` tells a SQL monitor from the table's kinds. None
    // unless given.
    std::function<QStringList(const WatchDefinition &definition, bool sql)> ignored;
};

template <typename Session, typename Error, typename Base = ServiceProvider<Session, Error>>
class WarehouseProvider : public Base, public SQLWarehouseProvider {
public:
    WarehouseProvider(LocalConnectorStore store, typename Base::Declaration declared, WarehouseDeclaration warehouse)
        : Base(std::move(store), std::move(declared)), m_warehouse(std::move(warehouse))
    {
    }

    // ---- what a warehouse service gives

    // Runs a SQL monitor's text, already checked: signs in and sends it.
    virtual ResultSet runSQL(const WatchDefinition &definition, const QString &queryTag,
                             const std::function<Session()> &signIn) const = 0;
    // The facts a SQL monitor shows before its scope (the warehouse it runs
    // on); none unless given.
    virtual QList<ItemDetailFact> placeFacts(const WatchDefinition &) const { return {}; }

    // ---- ConnectorProvider

    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override
    {
        if (parsedByTable(definition.kind)) {
            QueryAnswer answer = Base::run(definition, queryTag);
            answer.warnings = ignored(definition, false) + answer.warnings;
            return answer;
        }
        if (definition.kind != customSQL().id && definition.kind != validation().id)
            throw Error::unknownKind(definition.kind);
        // The text checked is the text sent.
        if (const auto problem = m_warehouse.readOnly(definition.body))
            throw Error::invalid(*problem);
        QueryAnswer answer;
        answer.warnings = ignored(definition, true);
        answer.result = runSQL(definition, queryTag, [&] { return this->signedIn(definition.connection).session; });
        return answer;
    }

    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override
    {
        if (MonitorKind::providerOfKind(kind) != this->id())
            return std::nullopt;
        if (!parsedByTable(kind))
            return m_warehouse.readOnly(query);
        return Base::queryProblem(kind, query);
    }

    QList<ItemDetailFact> context(const WatchDefinition &definition) const override
    {
        if (parsedByTable(definition.kind))
            return Base::context(definition);
        QList<ItemDetailFact> facts;
        if (this->declared().connectorFacts) {
            if (const auto stored = this->store().connector(this->id(), definition.connection))
                facts = this->declared().connectorFacts(*stored);
        }
        return facts + placeFacts(definition) + this->scopeContext(definition);
    }

    // ---- SQLWarehouseProvider

    MonitorKind customSQL() const override { return kindOf(QStringLiteral(".custom-sql")); }
    MonitorKind validation() const override { return kindOf(QStringLiteral(".validation")); }
    SQLDialect dialect() const override { return *SQLProviderSettings::dialect(this->id()); }
    SQLPlace defaults(const std::optional<QString> &connector) const override
    {
        SQLPlace place;
        const auto stored = this->store().connector(this->id(), connector);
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

private:
    // Whether the table runs the kind (else it is SQL, or unknown).
    bool parsedByTable(const QString &kind) const
    {
        const ServiceKind<Session> *entry = this->kinds().find(kind);
        return entry && entry->parse;
    }
    MonitorKind kindOf(const QString &suffix) const { return this->kinds().at(this->id() + suffix).kind(); }
    QStringList ignored(const WatchDefinition &definition, bool sql) const
    {
        return m_warehouse.ignored ? m_warehouse.ignored(definition, sql) : QStringList();
    }

    WarehouseDeclaration m_warehouse;
};
