#pragma once
// The words every SQL connector shares: where SQL runs (dialect, default
// place), where one monitor reads (scope), the read-only guard, and which
// monitor kinds run SQL at all.

#include "Connectors/ItemFact.h"
#include "Connectors/Rows.h"
#include "Connectors/SQLTypes.h"
#include "Support/Errors.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

struct MonitorKind;

// Where a connector's monitors run when the monitor file names nothing else.
struct SQLPlace {
    std::optional<QString> connector;
    std::optional<QString> warehouse;
    std::optional<QString> database;
    std::optional<QString> schema;

    bool operator==(const SQLPlace &) const = default;
};

// A note on what running a monitor at a place on a schedule costs.
struct SQLCost {
    QString text;
    bool isWarning = false;

    bool operator==(const SQLCost &) const = default;
};

// Where one monitor reads.
struct SQLScope {
    std::optional<QString> connector;
    std::optional<QString> database;
    std::optional<QString> schema;
    QStringList tables; // qualified, in order of first mention

    bool operator==(const SQLScope &) const = default;

    // The tables a statement reads, qualified with the database and schema.
    static QStringList tablesIn(QStringView sql, const std::optional<QString> &database,
                                const std::optional<QString> &schema, const SQLDialect &dialect);
    // The place fact (when a database is set), then the table fact.
    QList<ItemDetailFact> facts(const SQLDialect &dialect) const;
};

// The rows of a result gathered page by page.
struct ResultPages {
    class Mismatch : public QuenlarkError {
    public:
        Mismatch(qint64 expected, qint64 received) : expected(expected), received(received) {}
        // "expected 12 rows, received 10"
        QString description() const;
        QString message() const override { return description(); }
        bool operator==(const Mismatch &other) const
        {
            return expected == other.expected && received == other.received;
        }

        qint64 expected;
        qint64 received;
    };

    qint64 limit = 0; // the most rows the answer keeps
    QList<ResultRow> rows;
    bool isTruncated = false; // the caller stopped before the service's last page

    // The gathered rows as a result set; `expected` is the row count the
    // service announced. Throws Mismatch when a complete answer falls short.
    ResultSet result(const QList<ResultColumn> &columns, std::optional<qint64> expected) const;
};

namespace SQLReadOnly {
// How the server reads comments and quotes, so the guard sees exactly the
// words it runs.
// - `mysql`: "#" starts a line comment, and "--" does only before white
//   space or a control character (MySQL reads "--x" as two minus signs and x).
// - `clickhouse`: "--" always starts a line comment (so "--'" hides no
//   string), and a backslash escapes the next character in backticks too.
// - `databricks`: r'...' and R"..." are raw literals, in which a backslash
//   escapes nothing.
enum class Comments { standard, mysql, clickhouse, databricks };

// The first reason to refuse the SQL as a monitor statement, or nothing.
// `writes` holds the upper-cased keywords the caller refuses. When `reads`
// is not empty, the statement must also begin (after comments and opening
// parentheses) with one of those upper-cased words.
std::optional<QString> problem(QStringView sql, const QSet<QString> &writes,
                               Comments comments = Comments::standard, const QStringList &reads = {});
} // namespace SQLReadOnly

struct WatchDefinition;

// What every connector whose monitors are SQL statements offers beside
// ConnectorProvider. A provider inherits it next to its ConnectorProvider
// base and answers context() with scopeContext(); callers find it with
// dynamic_cast.
class SQLWarehouseProvider {
public:
    virtual ~SQLWarehouseProvider();

    // The kind whose query is the user's own SQL.
    virtual MonitorKind customSQL() const = 0;
    // The kind built from a validation rule.
    virtual MonitorKind validation() const = 0;
    virtual SQLDialect dialect() const = 0;
    // Where a connector's monitors run when they name nothing else; no name
    // stands for the provider's default connector.
    virtual SQLPlace defaults(const std::optional<QString> &connector) const = 0;
    // A note on running a monitor at a place every so many seconds. Blocking;
    // never fails.
    virtual std::optional<SQLCost> cost(const SQLPlace &place, double everySeconds) const;

    // Where the monitor reads: its connector's place, overridden by the
    // monitor's own database and schema, and the tables its query reads.
    SQLScope scope(const WatchDefinition &definition) const;
    // The scope's facts, for ConnectorProvider::context.
    QList<ItemDetailFact> scopeContext(const WatchDefinition &definition) const;
};

namespace SQLWarehouses {
// Providers whose monitors run SQL.
const QSet<QString> &providerIDs();
// Monitor kinds of those providers that do not run the user's SQL.
const QSet<QString> &otherKindIDs();
bool runsSQL(QStringView kind);
// The monitor's header settings the server has no use for, worded beside
// its rows: a warehouse or schema its dialect lacks, a role unless it takes
// one ("-- role: does not apply to MySQL; it is ignored.").
QStringList notApplying(const WatchDefinition &definition, const QString &service, const SQLDialect &dialect,
                        bool takesRole);
} // namespace SQLWarehouses
