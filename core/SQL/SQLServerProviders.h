#pragma once
// The PostgreSQL and MySQL connectors: each one's constants, monitor kinds,
// refusal of SQL and way of opening a wire session.

#include "SQL/SQLServer.h"

class PostgresProvider final : public SQLServerProvider {
public:
    PostgresProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire);

    static MonitorKind customSQLKind();
    static MonitorKind validationKind();

    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;

    MonitorKind customSQL() const override { return customSQLKind(); }
    MonitorKind validation() const override { return validationKind(); }
    SQLDialect dialect() const override;

    int defaultPort() const override;
    QString databaseHint() const override;
    QString identitySQL() const override;
    QString tablesSQL() const override;
    // The read-only transaction is PostgreSQL's guard: nothing more here.
    std::optional<QString> readOnlyProblem(const QString &sql) const override;
    std::unique_ptr<SQLServerSession> open(const SQLServerLogin &login) const override;
};

class MySQLProvider final : public SQLServerProvider {
public:
    MySQLProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire);

    static MonitorKind customSQLKind();
    static MonitorKind validationKind();
    // The words MySQL runs as writes.
    static const QSet<QString> &writes();

    QString id() const override;
    QString name() const override;
    QString queryLanguage() const override;
    QList<MonitorKind> monitorKinds() const override;
    std::optional<QString> queryProblem(const QString &kind, const QString &query) const override;

    MonitorKind customSQL() const override { return customSQLKind(); }
    MonitorKind validation() const override { return validationKind(); }
    SQLDialect dialect() const override;

    int defaultPort() const override;
    QString databaseHint() const override;
    QString identitySQL() const override;
    QString tablesSQL() const override;
    // Executable comments, file writes, then the shared read-only guard.
    std::optional<QString> readOnlyProblem(const QString &sql) const override;
    std::unique_ptr<SQLServerSession> open(const SQLServerLogin &login) const override;
    // The file with each header line made a "#" comment: MySQL reads "--"
    // as a comment only before white space, so a header line written
    // "--every: 5m" would be SQL to it. Blanking would not do, as the server
    // drops leading white space and would number the lines from the query.
    // Every line stays a line, so the server's line numbers are the file's.
    QString serverStatement(const WatchDefinition &definition) const override;
    static QString commentedHeader(const QString &statement, const QString &body);
};
