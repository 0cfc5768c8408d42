#pragma once
// Runs one SQL statement on a Databricks SQL warehouse through the
// workspace's statement execution interface: submit (the service waits up
// to 20 s), poll with growing pauses (0.5, 1, 2, 4, 4 ... s) for at most
// 180 s in all, follow the result's chunks up to 10,000 rows, and check the
// row count the service announced. A statement given up while it may still
// run is cancelled by a request sent from the client's own worker thread,
// which the client joins (within the cancel's own short deadline) when it
// goes away, so the cancel is sent even when the check itself was cancelled
// and never occupies a thread of the shared pool.

#include "Services/Databricks/DatabricksClient.h"
#include "Support/Clock.h"

#include <functional>
#include <memory>
#include <thread>

namespace DatabricksReadOnly {
// The words that make a statement write rather than read.
const QSet<QString> &writes();
// The words a monitor's statement may begin with.
const QStringList &reads();
// The read-only guard with Databricks' literals and comments.
std::optional<QString> problem(QStringView sql);
} // namespace DatabricksReadOnly

class DatabricksStatementClient {
public:
    // Waits the given seconds; may throw when the check is cancelled.
    using Pause = std::function<void(double seconds)>;

    static constexpr qint64 maxRows = 10000;
    static constexpr double budgetSeconds = 180;

    struct Statement {
        QString statement;
        QString warehouseId;
        std::optional<QString> catalog;
        std::optional<QString> schema;
        QString queryTag; // the monitor's id

        // The submission's JSON body.
        QByteArray json() const;
    };

    DatabricksStatementClient(DatabricksClient client, Pause pause, NowFunction now);
    ~DatabricksStatementClient();
    DatabricksStatementClient(const DatabricksStatementClient &) = delete;
    DatabricksStatementClient &operator=(const DatabricksStatementClient &) = delete;

    // The statement's rows (at most 10,000, marked truncated when rows were
    // left out). Throws DatabricksError, an HTTPFetchError or a transport
    // error, or the pause's error.
    ResultSet execute(const Statement &statement) const;

    // Waits for a cancel request still being sent.
    void finishCancelling() const;

    // The default pause: sleeps, ending early when the check is cancelled.
    static Pause defaultPause();

    // The address of a result chunk, checked as raw text: a path of this
    // statement's chunks with no scheme, host or ".." in any encoding.
    static QUrl chunkURL(const DatabricksClient &client, const QString &link, const QString &statementID);
    // A statement id that may stand in a path.
    static QString valid(const std::optional<QString> &id);

private:
    void cancel(const QString &statementID) const;
    ResultSet result(const JSONValue &reply) const;

    DatabricksClient m_client;
    Pause m_pause;
    NowFunction m_now;
    mutable std::unique_ptr<std::thread> m_cancelling;
};
