#pragma once
// A SQL warehouse provider for the editor's tests: two connectors, a kind of
// its own that is neither custom SQL nor validation, and cost estimates it
// counts. Saving and running happen in the tests' own service functions.

#include "Connectors/Connectors.h"
#include "Connectors/SQLWarehouses.h"

#include <atomic>

class EditorFakeWarehouse final : public ConnectorProvider, public SQLWarehouseProvider {
public:
    EditorFakeWarehouse();

    static MonitorKind customSQLKind();
    static MonitorKind validationKind();
    // A kind of this provider that runs SQL of its own (a health check).
    static MonitorKind healthKind();

    QList<Connector> connectorList;
    mutable std::atomic<int> costCalls{0};

    QString id() const override { return QStringLiteral("fakesql"); }
    QString name() const override { return QStringLiteral("Fake SQL"); }
    QString queryLanguage() const override { return QStringLiteral("SQL"); }
    QList<MonitorKind> monitorKinds() const override { return {customSQLKind(), validationKind(), healthKind()}; }
    QList<ConnectorField> fields() const override { return {}; }
    QList<Connector> connectors() const override { return connectorList; }
    QString suggestedName(const FormValues &) const override { return {}; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override {}
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override {}
    void remove(const QString &) const override {}
    ConnectorIdentity test(const FormValues &) const override { return {}; }
    QueryAnswer run(const WatchDefinition &, const QString &) const override { return {}; }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    MonitorKind customSQL() const override { return customSQLKind(); }
    MonitorKind validation() const override { return validationKind(); }
    SQLDialect dialect() const override;
    SQLPlace defaults(const std::optional<QString> &connector) const override;
    std::optional<SQLCost> cost(const SQLPlace &place, double everySeconds) const override;
};
