#pragma once
// The "databricks" connector: SQL monitors run on a SQL warehouse through
// the statement execution interface, its connector form (workspace URL,
// token, optional warehouse), the sign-in test that lists the warehouses
// the token can use, the warehouse a SQL monitor runs on, and the cost note
// of a monitor's schedule; the REST monitors of job runs, pipeline updates
// and SQL alerts, their rows as inbox items, and the editor's pickers.

#include "REST/WarehouseProvider.h"
#include "Services/Databricks/DatabricksMonitors.h"
#include "Services/Databricks/DatabricksStatementClient.h"
#include "Services/Databricks/DatabricksWarehouse.h"

#include <memory>

// A signed-in workspace: its client, the saved connector (its warehouse
// setting), and the caches its lists fill.
struct DatabricksSession {
    DatabricksClient client;
    StoredConnector connector;
    NameCache *names = nullptr;
    DatabricksWarehouseCache *warehouses = nullptr;

    // The workspace's SQL warehouses; fills the name and warehouse caches.
    QList<DatabricksWarehouse> listWarehouses() const;
};

class DatabricksProvider final
    : public WarehouseProvider<DatabricksSession, DatabricksError,
                               ListingServiceProvider<DatabricksSession, DatabricksError>> {
public:
    DatabricksProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                       NameCache &names = NameCache::shared(),
                       DatabricksWarehouseCache &warehouses = DatabricksWarehouseCache::shared(),
                       NowFunction now = systemNow(),
                       DatabricksStatementClient::Pause pause = DatabricksStatementClient::defaultPause());

    static const KindTable<DatabricksSession> &kinds();
    // The cost note of a known warehouse checked every so many seconds.
    static std::optional<SQLCost> costOf(const DatabricksWarehouse &warehouse, double everySeconds);

    // The workspace's first label ("dbc-1a2b"), else "databricks".
    QString suggestedName(const FormValues &values) const override;
    std::optional<QString> savedProblem(const StoredConnector &connector) const override;

    DatabricksSession session(const SignIn &signIn) const override;
    // The user, the workspace, and the warehouses the token can use.
    ConnectorIdentity identity(const DatabricksSession &session) const override;

    // SQL on the monitor's warehouse, the connector's, else the only one visible.
    ResultSet runSQL(const WatchDefinition &definition, const QString &queryTag,
                     const std::function<DatabricksSession()> &signIn) const override;
    // The warehouse a SQL monitor runs on, by its listed name.
    QList<ItemDetailFact> placeFacts(const WatchDefinition &definition) const override;
    std::optional<SQLCost> cost(const SQLPlace &place, double everySeconds) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
    DatabricksWarehouseCache *m_warehouses;
    DatabricksStatementClient::Pause m_pause;
};
