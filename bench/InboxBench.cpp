// The inbox's work: the inbox model's refresh over a watch center holding
// 10,000 alerts (done on every publish of the center, so it must fit well
// inside one 16 ms frame), and the rows table of the inbox detail filled
// from 100,000 kept rows (it draws the newest 500). With --write-rows FILE it
// writes the same rows as a JSON array of arrays for the peer
// (bench/compare-inbox.sh runs `jq -r '.[]|@csv'` over it).

#include "Inbox/InboxModel.h"
#include "Items/RowsTableModel.h"

#include "Alerts/AlertStore.h"
#include "Connectors/ConnectorProviders.h"
#include "Connectors/Secrets.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const QDateTime benchNow = QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());

QList<WatchAlert> makeAlerts(int count)
{
    const char *const monitors[] = {"Failed orders", "Checkout errors", "Stale deploys", "Slow queries",
                                    "Open incidents", "Signups from trials", "Refunds over 500", "Queue depth"};
    const char *const kinds[] = {"postgres.custom-sql", "shell.json-rows", "github.issues", "mysql.custom-sql"};
    QList<WatchAlert> alerts;
    alerts.reserve(count);
    for (int i = 0; i < count; ++i) {
        QList<NewRow> rows;
        for (int r = 0; r < 1 + i % 3; ++r)
            rows << NewRow{QStringLiteral("k%1-%2").arg(i).arg(r), QStringLiteral("row %1").arg(i * 3 + r),
                           {{QStringLiteral("id"), QString::number(i * 3 + r)}}};
        // Most carry their monitor kind; the rest are looked up by monitor.
        const std::optional<QString> kind =
            i % 5 == 4 ? std::nullopt : std::optional(QString::fromLatin1(kinds[i % 4]));
        WatchAlert alert = WatchAlert::make(QUuid::createUuid(), QStringLiteral("m%1").arg(i % 40),
                                            QString::fromLatin1(monitors[i % 8]), benchNow.addSecs(-qint64(i) * 517),
                                            AlertRule::newRows(), rows.size(), rows.size(), rows, kind, std::nullopt,
                                            std::nullopt);
        // Half stay new: those are the inbox's entries.
        if (i % 4 == 1)
            alert.set(WatchAlert::Status::acknowledged, alert.detectedAt.addSecs(60));
        else if (i % 4 == 2)
            alert.set(WatchAlert::Status::resolved, alert.detectedAt.addSecs(120));
        if (i % 13 == 0)
            alert.snooze(benchNow.addSecs(3600));
        alerts << alert;
    }
    return alerts;
}

QList<NewRow> makeRows(int count)
{
    QList<NewRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << NewRow{QString::number(i), QStringLiteral("Order %1").arg(i),
                       {{QStringLiteral("order_id"), QString::number(100000 + i)},
                        {QStringLiteral("customer"), QStringLiteral("Customer %1").arg(i % 977)},
                        {QStringLiteral("total"), QString::number((i % 9000) / 7.0, 'f', 2)},
                        {QStringLiteral("placed_at"), benchNow.addSecs(-i * 13).toString(Qt::ISODate)}}};
    return rows;
}

const QList<NewRow> &rows()
{
    static const QList<NewRow> made = makeRows(100000);
    return made;
}

// A watch center over a throwaway home holding the alerts, loaded.
struct Home {
    QTemporaryDir dir;
    std::unique_ptr<WatchCenter> center;
    Home()
    {
        AppPaths paths{dir.filePath(QStringLiteral("watches")), dir.filePath(QStringLiteral("state.json"))};
        QDir().mkpath(paths.watches);
        const QList<WatchAlert> alerts = makeAlerts(10000);
        AlertStore(paths.alertsFile()).record(alerts);
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(dir.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        services.secrets = std::make_shared<MemorySecretStore>();
        services.registry = [] { return ConnectorRegistry(); };
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
        const QDeadlineTimer deadline(60000);
        while (center->alerts().size() < alerts.size() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

void InboxRefresh(benchmark::State &state)
{
    Home home;
    if (home.center->alerts().size() != 10000) {
        state.SkipWithError("the alerts did not load");
        return;
    }
    InboxModel model(home.center.get(), DelayScheduler::timers());
    for (auto _ : state) {
        model.refresh(benchNow);
        benchmark::DoNotOptimize(model.entries().size());
    }
    state.counters["entries"] = double(model.entries().size());
}
BENCHMARK(InboxRefresh)->Unit(benchmark::kMillisecond);

void RowsTable(benchmark::State &state)
{
    RowsTableModel table;
    const QTimeZone zone = QTimeZone::utc();
    for (auto _ : state) {
        table.set(ResultSet::fromRows(rows()), {}, {}, zone);
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.counters["drawn"] = double(table.rowCount());
}
BENCHMARK(RowsTable)->Unit(benchmark::kMillisecond);

bool writeRows(const QString &path)
{
    QJsonArray array;
    for (const NewRow &row : rows()) {
        QJsonArray cells;
        for (const NewRow::Field &field : row.fields)
            cells.append(field.value);
        array.append(cells);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--write-rows") == 0)
        return writeRows(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
