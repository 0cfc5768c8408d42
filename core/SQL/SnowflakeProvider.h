#pragma once
// The "snowflake" connector kind: SQL monitors against a Snowflake account.
// Connectors live in the local connector store (the programmatic access token
// in the keyring); statements run through the StatementExecuting it is given
// (the SQL API client). It can fill its form from, and once take over, the
// connections of the Snowflake command-line tool.

#include "Connectors/SQLConnectorFrame.h"
#include "SQL/SnowflakeCLI.h"
#include "SQL/SnowflakeConnections.h"

#include <memory>
#include <optional>

class SnowflakeProvider final : public SQLConnectorProvider<ConnectionError> {
public:
    SnowflakeProvider(LocalConnectorStore store, std::shared_ptr<StatementExecuting> executor,
                      std::shared_ptr<const SnowflakeCLI> cli = nullptr);

    static MonitorKind customSQLKind();
    static MonitorKind validationKind();
    static SQLDialect snowflakeDialect();
    // The settings a Snowflake connector keeps (never the token).
    static const QStringList &settingsKeys();

    // ConnectorProvider
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    std::optional<FormValues> valuesChoosing(const QString &value, const QString &fieldId) const override;
    std::optional<FormValues> valuesOf(const QString &connectorName) const override;
    ConnectorIdentity test(const FormValues &values) const override;

    // LocallyStoredProvider
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // SQLConnectorProvider
    QueryAnswer runSQL(const WatchDefinition &definition, const QString &queryTag) const override;

    // Takes the command-line tool's connections over as connectors, once:
    // a marker file at `marker` says it was done. Nothing when there is no
    // tool configuration or the marker exists. Never fails.
    std::optional<SnowflakeImport> importOnce(const QString &marker) const;

private:
    struct FormConnection {
        SnowflakeConnection connection;
        QString token;
    };
    // Throws ConnectionError with the form's sentence.
    FormConnection read(const FormValues &values) const;
    const StatementExecuting &executor() const;

    std::shared_ptr<StatementExecuting> m_executor;
    std::shared_ptr<const SnowflakeCLI> m_cli;
};
