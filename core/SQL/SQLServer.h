#pragma once
// The connectors that reach one database server by host and port (PostgreSQL,
// MySQL): their form, the check of its values, the listing, the lookup of a
// monitor's connector, the sign-in test and the run of one monitor. Each
// connector adds only its constants, its own refusal of SQL and how it opens
// a session.

#include "Connectors/LocallyStoredProviders.h"
#include "SQL/SQLServerLogin.h"
#include "Connectors/SQLWarehouses.h"

#include <memory>

class SQLServerProvider : public LocallyStoredProvider, public SQLWarehouseProvider {
public:
    SQLServerProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire);

    // The example host shown in the form and in the address sentences.
    static QString exampleHost() { return QStringLiteral("db.example.com"); }

    // What each connector gives.
    virtual int defaultPort() const = 0;
    virtual QString databaseHint() const = 0;
    // One row: current user, current database, server version.
    virtual QString identitySQL() const = 0;
    // The first column of its first row counts the tables and views the user can read.
    virtual QString tablesSQL() const = 0;
    // A refusal of SQL the server would run as a write, beyond the read-only
    // transaction.
    virtual std::optional<QString> readOnlyProblem(const QString &sql) const = 0;
    // Connects, signs in and prepares a session.
    virtual std::unique_ptr<SQLServerSession> open(const SQLServerLogin &login) const = 0;
    // The text a monitor's run sends: its whole file, header lines included,
    // so the line numbers in the server's errors are the file's own.
    virtual QString serverStatement(const WatchDefinition &definition) const;

    const std::shared_ptr<WireConnecting> &wire() const { return m_wire; }

    // ConnectorProvider
    QList<ConnectorField> fields() const override;
    QList<Connector> connectors() const override;
    QString suggestedName(const FormValues &values) const override;
    ConnectorIdentity test(const FormValues &values) const override;
    QueryAnswer run(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> context(const WatchDefinition &definition) const override;

    // LocallyStoredProvider
    LocalConnectorStore store() const override { return m_store; }
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // SQLWarehouseProvider
    SQLPlace defaults(const std::optional<QString> &connector) const override;

    struct Address {
        QString host; // without square brackets
        std::optional<int> port;
        WireTLS tls = WireTLS::verify;

        bool operator==(const Address &) const = default;
    };
    // Checks host, port and TLS of connector settings. Throws
    // SQLServerError::invalid with the first problem.
    static Address address(const QMap<QString, QString> &settings);

    struct Checked {
        QMap<QString, QString> settings; // host, and port, database, user, tls when given
        QString password;

        bool operator==(const Checked &) const = default;
    };
    // Checks a form's values. Throws SQLServerError::invalid.
    static Checked checked(const FormValues &values);

    // The stored connector a monitor names (the default one when it names
    // none). Throws SQLServerError::noConnector.
    StoredConnector connectorNamed(const std::optional<QString> &name) const;

    // The login for settings and a password, in the database and schema a
    // monitor names. Throws SQLServerError::invalid.
    SQLServerLogin login(const QMap<QString, QString> &settings, const QString &password,
                         const std::optional<QString> &database, const std::optional<QString> &schema,
                         const QTimeZone &timeZone) const;

private:
    LocalConnectorStore m_store;
    std::shared_ptr<WireConnecting> m_wire;
};
