#pragma once
// The "databricks" connector: SQL monitors run on a SQL warehouse through
// the statement execution interface, its connector form (workspace URL,
// token, optional warehouse), the sign-in test that lists the warehouses
// the token can use, the warehouse a SQL monitor runs on, and the cost note
// of a monitor's schedule; the REST monitors of job runs, pipeline updates
// and SQL alerts, their rows as inbox items, and the editor's pickers.

#include "Connectors/Choices.h"
#include "Connectors/ItemDetailing.h"
#include "Connectors/NameCache.h"
#include "Connectors/SQLWarehouses.h"
#include "Connectors/TokenConnectors.h"
#include "Services/Databricks/DatabricksMonitors.h"
#include "Services/Databricks/DatabricksStatementClient.h"
#include "Services/Databricks/DatabricksWarehouse.h"
#include "Support/Clock.h"

#include <memory>

class DatabricksProvider final : public TokenConnectorProvider,
                                 public SQLWarehouseProvider,
                                 public ItemDetailing,
                                 public ChoiceListing {
public:
    DatabricksProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                       NameCache &names = NameCache::shared(),
                       DatabricksWarehouseCache &warehouses = DatabricksWarehouseCache::shared(),
                       NowFunction now = systemNow(),
                       DatabricksStatementClient::Pause pause = DatabricksStatementClient::defaultPause());

    static const MonitorKind &customSQLKind();
    static const MonitorKind &validationKind();
    static const MonitorKind &jobRunsKind();
    static const MonitorKind &pipelineUpdatesKind();
    static const MonitorKind &sqlAlertsKind();

    struct Opened {
        DatabricksClient client;
        StoredConnector connector;
    };
    // The workspace client of a saved connector (the default one without a name).
    Opened client(const std::optional<QString> &name) const;
    // The workspace's SQL warehouses; fills the name and warehouse caches.
    QList<DatabricksWarehouse> warehouses(const DatabricksClient &client) const;
    // The id of the workspace's only visible warehouse.
    QString onlyWarehouse(const DatabricksClient &client) const;
    // The cost note of a known warehouse checked every so many seconds.
    static std::optional<SQLCost> costOf(const DatabricksWarehouse &warehouse, double everySeconds);

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // TokenConnectorProvider: the workspace host is where the token goes.
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    QMap<QString, QString> address(const FormValues &values) const override;
    QStringList destinationFields() const override;
    QString tokenName() const override;
    [[noreturn]] void refuse(const QString &sentence) const override;
    [[noreturn]] void noConnector(const std::optional<QString> &name, const QStringList &available) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;

    // ItemDetailing: job-run, pipeline-update and SQL-alert rows are items.
    bool hasItems(const QString &kind) const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // ChoiceListing: "warehouses", "jobs", "pipelines" and "alerts".
    QList<Choice> choices(const ChoiceList &list, const std::optional<QString> &connector) const override;

    // SQLWarehouseProvider
    MonitorKind customSQL() const override { return customSQLKind(); }
    MonitorKind validation() const override { return validationKind(); }
    SQLDialect dialect() const override;
    SQLPlace defaults(const std::optional<QString> &connector) const override;
    std::optional<SQLCost> cost(const SQLPlace &place, double everySeconds) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    NameCache *m_names;
    DatabricksWarehouseCache *m_warehouses;
    NowFunction m_now;
    DatabricksStatementClient::Pause m_pause;
};
