#pragma once
// The "clickhouse" connector: monitors written in SQL and sent read-only to
// a ClickHouse server over its HTTP interface, and six health monitors over
// its system tables. A saved connector keeps the server address, an
// optional port and database, and the user; the password is its secret.

#include "REST/WarehouseProvider.h"
#include "Services/ClickHouse/ClickHouseClient.h"

#include <memory>

// A signed-in server: its client, its address, and the connector's database.
struct ClickHouseSession {
    ClickHouseClient client;
    ClickHouseServer server;
    std::optional<QString> database;
};

class ClickHouseProvider final : public WarehouseProvider<ClickHouseSession, ClickHouseError> {
public:
    ClickHouseProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http);

    static const KindTable<ClickHouseSession> &kinds();
    // The six health kinds, each read against its threshold.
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

    // The server's first label, unless it is this computer; else "clickhouse".
    QString suggestedName(const FormValues &values) const override;
    ClickHouseSession session(const SignIn &signIn) const override;
    // Who signed in on which database, the version, the address, and the
    // system tables the health monitors cannot read.
    ConnectorIdentity identity(const ClickHouseSession &session) const override;
    // The checked text on the monitor's database, else the connector's.
    ResultSet runSQL(const WatchDefinition &definition, const QString &queryTag,
                     const std::function<ClickHouseSession()> &signIn) const override;

private:
    std::shared_ptr<HTTPFetching> m_http;
};
