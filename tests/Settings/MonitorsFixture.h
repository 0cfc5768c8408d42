/*
 * Sets up a real WatchCenter over a throwaway folder, so a test can drive it by writing monitor
 * files and turning the event loop. Home owns the folder, lays out its paths and builds centers on
 * it. The table it shares with TableProvider is read again at each check, so rows or connectors
 * changed by a test show up without a new center. Providers added to a Home must be in place
 * before the center is built, and the Home has to outlive it.
 */
#pragma once
// A temporary watches folder under the real watch center, for the Monitors
// pane's tests: a provider of our own ("test") whose checks answer a shared
// table, beside the providers of this build over a temporary connector
// store. The trash is a temporary folder too (XDG_DATA_HOME).

#include "Connectors/Connectors.h"
#include "Connectors/LocalConnectors.h"
#include "Registry/BuildProviders.h"
#include "Support/Clock.h"
#include "Support/Errors.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>

namespace MonitorsTest {

// Looks at the condition before the deadline, so one that already holds returns true even with ms
// at 0, and a result arriving in the last turn still counts. False means time ran out.
inline bool spinUntil(const std::function<bool()> &done, int ms = 20000)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The 20 caps one turn in milliseconds, so a steady stream of events cannot keep the loop
        // from looking at the condition and the deadline again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// State held jointly by the test and the provider. The provider locks the mutex around its reads;
// tests assign the fields directly, so they should do it while no check is running.
struct TableShared {
    std::mutex mutex;
    // Each row needs two cells, in the order id then name, to fit the columns that run() declares.
    QList<QStringList> rows{{QStringLiteral("1"), QStringLiteral("Ada")}};
    QList<Connector> connectors;
    // Goes up once per run() call, so a test can tell that one request led to exactly one check.
    int runs = 0;
};

class TableProvider final : public ConnectorProvider {
public:
    explicit TableProvider(std::shared_ptr<TableShared> shared) : m_shared(std::move(shared)) {}
    QString id() const override { return QStringLiteral("test"); }
    QString name() const override { return QStringLiteral("Test"); }
    QString queryLanguage() const override { return QStringLiteral("SQL"); }
    QList<MonitorKind> monitorKinds() const override
    {
        MonitorKind kind;
        kind.provider = id();
        kind.id = QStringLiteral("test.rows");
        kind.title = QStringLiteral("Rows");
        kind.identityColumns = {QStringLiteral("id")};
        kind.noun = {QStringLiteral("order"), QStringLiteral("orders")};
        // The copy keeps the provider, identity column and noun; just the id and title differ,
        // which is enough to tell which kind a route or draft picked.
        MonitorKind other = kind;
        other.id = QStringLiteral("test.other");
        other.title = QStringLiteral("Other rows");
        return {kind, other};
    }
    QList<ConnectorField> fields() const override { return {}; }
    QList<Connector> connectors() const override
    {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->connectors;
    }
    QString suggestedName(const FormValues &) const override { return {}; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override {}
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override {}
    void remove(const QString &) const override {}
    ConnectorIdentity test(const FormValues &) const override { throw MessageError(QStringLiteral("no")); }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }
    // Ignores the definition and the query: whatever a monitor file asks, the answer is the shared
    // table. The lock is held while the rows are copied, so one answer is one consistent snapshot.
    QueryAnswer run(const WatchDefinition &, const QString &) const override
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->runs;
        ResultSet result;
        result.columns = {ResultColumn(QStringLiteral("id"), QStringLiteral("text")),
                          ResultColumn(QStringLiteral("name"), QStringLiteral("text"))};
        for (const QStringList &row : m_shared->rows) {
            ResultRow cells;
            for (const QString &cell : row)
                cells.append(ResultCell(cell));
            result.rows.append(cells);
        }
        return QueryAnswer{result, {}, std::nullopt, true};
    }

private:
    std::shared_ptr<TableShared> m_shared;
};

inline QString monitorText(const QString &name, const QString &kind = QStringLiteral("test.rows"))
{
    return QStringLiteral("-- name: ") + name + QStringLiteral("\n-- kind: ") + kind
         + QStringLiteral("\n-- key: id\n-- every: 1h\n\nselect id, name from orders\n");
}

class Home {
public:
    // The folders are made here because opening a QFile for writing does not create missing
    // parents. The environment variable belongs to the whole process, so the Home built last
    // decides where the trash is.
    Home()
    {
        paths.watches = dir.filePath(QStringLiteral("watches"));
        paths.stateFile = dir.filePath(QStringLiteral("state/state.json"));
        QDir().mkpath(paths.watches);
        QDir().mkpath(dir.filePath(QStringLiteral("state")));
        // Moves to the trash land in the temporary folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QDir().mkpath(dir.filePath(QStringLiteral("data")));
    }

    // Replaces a file of the same name, which lets a test play another program changing a monitor
    // on disk.
    void write(const QString &file, const QString &text) const
    {
        QFile out(QDir(paths.watches).filePath(file));
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(text.toUtf8());
    }
    bool exists(const QString &file) const { return QFile::exists(QDir(paths.watches).filePath(file)); }
    QString trash() const { return dir.filePath(QStringLiteral("data/Trash/files")); }

    std::unique_ptr<WatchCenter> center(std::shared_ptr<const Clock> clock = nullptr)
    {
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        services.secrets = std::make_shared<MemorySecretStore>();
        // A null clock leaves the one that Services starts with.
        if (clock)
            services.clock = std::move(clock);
        services.timeZone = QTimeZone::utc();
        // The factory below captures copies, because services is moved into the center and
        // references to it would dangle. The table is a shared pointer and stays live, but extra
        // is copied as it is now.
        auto state = shared;
        const AppPaths where = paths;
        auto secrets = services.secrets;
        const auto more = extra;
        services.registry = [state, where, secrets, more] {
            ProviderServices provided{LocalConnectorStore(where.connectorsFile(), secrets), nullptr, nullptr, nullptr,
                                      nullptr, nullptr};
            QList<ConnectorProviders::ProviderPointer> providers{std::make_shared<TableProvider>(state)};
            providers.append(more);
            providers.append(ConnectorProviders::registry(provided).providers());
            return ConnectorRegistry(providers);
        };
        services.timers = false;
        return std::make_unique<WatchCenter>(std::move(services));
    }

    // Declared first, so it is destroyed last; its destructor deletes the folder with its
    // contents.
    QTemporaryDir dir;
    AppPaths paths;
    std::shared_ptr<TableShared> shared = std::make_shared<TableShared>();
    // Providers put before the build's own (a loopback GitHub, a test
    // server's PostgreSQL).
    QList<ConnectorProviders::ProviderPointer> extra;
};

} // namespace MonitorsTest
