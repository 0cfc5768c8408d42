#pragma once
// The connectors that reach one database server by host and port (PostgreSQL,
// MySQL): their form, the check of its values, the listing, the sign-in test
// and the run of one monitor. Each
// connector adds only its refusal of SQL and how it opens a session; its
// constants are the catalogue's (SQLProviderSettings::wire), its SQL side the
// one every SQL connector shares. The read-only transaction is the guard: a
// connector refuses only SQL the server would still run as a write.

#include "Connectors/SQLConnectorFrame.h"
#include "SQL/SQLServerError.h"
#include "SQL/SQLServerLogin.h"

#include <memory>

class SQLServerProvider : public SQLConnectorProvider<SQLServerError> {
public:
    // `id` is "postgres" or "mysql", `name` the product's.
    SQLServerProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire, const QString &id,
                      const QString &name);

    // The example host shown in the form and in the address sentences.
    static QString exampleHost() { return QStringLiteral("db.example.com"); }

    int defaultPort() const { return m_settings.defaultPort; }
    QString databaseHint() const { return m_settings.databaseHint; }
    // One row: current user, current database, server version.
    QString identitySQL() const { return m_settings.identitySQL; }
    // The first column of its first row counts the tables and views the user can read.
    QString tablesSQL() const { return m_settings.tablesSQL; }

    // What each connector gives (and readOnlyProblem where it refuses more).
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

    // LocallyStoredProvider
    ConnectorDraft draft(const FormValues &values, const QList<StoredConnector> &others) const override;

    // SQLConnectorProvider: the host as the "Server" fact.
    QueryAnswer runSQL(const WatchDefinition &definition, const QString &queryTag) const override;
    QList<ItemDetailFact> connectorFacts(const StoredConnector &stored) const override;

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

    // The login for settings and a password, in the database and schema a
    // monitor names. Throws SQLServerError::invalid.
    SQLServerLogin login(const QMap<QString, QString> &settings, const QString &password,
                         const std::optional<QString> &database, const std::optional<QString> &schema,
                         const QTimeZone &timeZone) const;

private:
    SQLProviderSettings::WireSettings m_settings;
    std::shared_ptr<WireConnecting> m_wire;
};
