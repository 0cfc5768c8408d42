#pragma once
// The PostgreSQL and MySQL connectors: each one's refusal of SQL and way of
// opening a wire session.

#include "SQL/SQLServer.h"

class PostgresProvider final : public SQLServerProvider {
public:
    PostgresProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire);

    // The read-only transaction is PostgreSQL's guard: nothing more refused.
    std::unique_ptr<SQLServerSession> open(const SQLServerLogin &login) const override;
};

class MySQLProvider final : public SQLServerProvider {
public:
    MySQLProvider(LocalConnectorStore store, std::shared_ptr<WireConnecting> wire);

    // The words MySQL runs as writes.
    static const QSet<QString> &writes();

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
