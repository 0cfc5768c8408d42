#pragma once
// A hosted service whose monitors are also SQL statements, run on its SQL
// warehouse or server: the template provider (ServiceProvider.h) with the
// SQL side every SQL connector shares (SQLConnectorFrame.h).
//
// The kind table holds the two SQL kinds (WarehouseKinds: a kind with no
// parse) beside the service's own. A kind the table does not parse is SQL
// territory: the frame checks and words it; the table's kinds run, are
// checked and show their cards as every service's. The monitor's header
// settings the service does not use are worded beside the rows (`ignored`).

#include "Connectors/SQLConnectorFrame.h"
#include "REST/ServiceProvider.h"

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
class WarehouseProvider : public Base, public SQLConnectorFrame<Error> {
public:
    WarehouseProvider(LocalConnectorStore store, typename Base::Declaration declared, WarehouseDeclaration warehouse)
        : Base(std::move(store), std::move(declared)),
          SQLConnectorFrame<Error>(tableKind(QStringLiteral(".custom-sql")), tableKind(QStringLiteral(".validation"))),
          m_warehouse(std::move(warehouse))
    {
    }

    // ---- what a warehouse service gives

    // Runs a SQL monitor's text, already checked: signs in and sends it.
    virtual ResultSet runSQL(const WatchDefinition &definition, const QString &queryTag,
                             const std::function<Session()> &signIn) const = 0;

    // ---- ConnectorProvider

    QString id() const override { return Base::id(); }
    LocalConnectorStore store() const override { return Base::store(); }

    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override
    {
        if (parsedByTable(definition.kind)) {
            QueryAnswer answer = Base::run(definition, queryTag);
            answer.warnings = ignored(definition, false) + answer.warnings;
            return answer;
        }
        this->checkSQL(definition);
        QueryAnswer answer;
        answer.warnings = ignored(definition, true);
        answer.result = runSQL(definition, queryTag, [&] { return this->signedIn(definition.connection).session; });
        return answer;
    }

    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override
    {
        if (MonitorKind::providerOfKind(kind) == id() && parsedByTable(kind))
            return Base::queryProblem(kind, query);
        return this->sqlProblem(kind, query);
    }

    QList<ItemDetailFact> context(const WatchDefinition &definition) const override
    {
        if (parsedByTable(definition.kind))
            return Base::context(definition);
        return this->sqlContext(definition);
    }

    // ---- SQLConnectorFrame

    std::optional<QString> readOnlyProblem(const QString &sql) const override { return m_warehouse.readOnly(sql); }
    QList<ItemDetailFact> connectorFacts(const StoredConnector &stored) const override
    {
        return this->declared().connectorFacts ? this->declared().connectorFacts(stored) : QList<ItemDetailFact>();
    }

private:
    // Whether the table runs the kind (else it is SQL, or unknown).
    bool parsedByTable(const QString &kind) const
    {
        const ServiceKind<Session> *entry = this->kinds().find(kind);
        return entry && entry->parse;
    }
    MonitorKind tableKind(const QString &suffix) const { return this->kinds().at(Base::id() + suffix).kind(); }
    QStringList ignored(const WatchDefinition &definition, bool sql) const
    {
        return m_warehouse.ignored ? m_warehouse.ignored(definition, sql) : QStringList();
    }

    WarehouseDeclaration m_warehouse;
};
