#pragma once
// The "clickhouse" connector: monitors written in SQL and sent read-only to
// a ClickHouse server over its HTTP interface, and six health monitors over
// its system tables. A saved connector keeps the server address, an
// optional port and database, and the user; the password is its secret.

#include "Connectors/ItemDetailing.h"
#include "Connectors/LocallyStoredProviders.h"
#include "Connectors/SQLWarehouses.h"
#include "Services/ClickHouse/ClickHouseClient.h"

#include <memory>

class ClickHouseProvider final : public LocallyStoredProvider, public SQLWarehouseProvider, public ItemDetailing {
public:
    ClickHouseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http);

    static const MonitorKind &customSQLKind();
    static const MonitorKind &validationKind();
    static const QList<MonitorKind> &healthKinds();
    // The words the read-only guard refuses in a monitor's SQL.
    static const QSet<QString> &writes();
    // The system tables the sign-in test probes, in order.
    static const QStringList &probedTables();

    struct Checked {
        QMap<QString, QString> settings;
        QString password;
    };
    // The form's server, port, database, user and password checked in that
    // order; ClickHouseError::invalid with the first problem.
    static Checked checked(const FormValues &values);
    // The lines of a text joined into one.
    static QString oneLine(const QString &text);

    struct Opened {
        ClickHouseClient client;
        StoredConnector connector;
    };
    // The client of a saved connector (the default one without a name).
    Opened client(const std::optional<QString> &name) const;

    // ConnectorProvider
    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    // LocallyStoredProvider
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;
    // The kept password goes only where it was saved for: the server (read
    // as an address, so a host written another way is the same), the port
    // and the user.
    FormValues keepingSecrets(const FormValues &values, const QString &connectorName) const override;

    // ItemDetailing: rows of the six health kinds are items, read again live.
    bool hasItems(const QString &kind) const override;
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &kind) const override;
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind,
                      const std::optional<QString> &connector) const override;

    // SQLWarehouseProvider
    MonitorKind customSQL() const override { return customSQLKind(); }
    MonitorKind validation() const override { return validationKind(); }
    SQLDialect dialect() const override;
    SQLPlace defaults(const std::optional<QString> &connector) const override;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<HTTPFetching> m_http;
};
