// The alert list's work on each keystroke of its search: keep the alerts the
// filter and the search keep, count every filter, and group what is left by
// day, over 10,000 alerts. With --write FILE it writes the same alerts as
// alerts.json for the peer (bench/compare-alerts.sh runs jq over it).

#include "Alerts/AlertStore.h"
#include "Settings/Alerts/AlertListing.h"

#include <QtCore/QFile>
#include <QtCore/QTimeZone>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const QDateTime benchNow = QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());

QList<WatchAlert> makeAlerts(int count)
{
    const char *const monitors[] = {"Failed orders", "Checkout errors", "Stale deploys", "Slow queries",
                                    "Open incidents", "Signups from trials", "Refunds over 500", "Queue depth"};
    const char *const things[] = {"order", "invoice", "deploy", "query", "incident", "signup", "refund", "job"};
    QList<WatchAlert> alerts;
    alerts.reserve(count);
    for (int i = 0; i < count; ++i) {
        QList<NewRow> rows;
        for (int r = 0; r < 1 + i % 3; ++r)
            rows << NewRow{QStringLiteral("k%1-%2").arg(i).arg(r),
                           QStringLiteral("%1 #%2").arg(QString::fromLatin1(things[(i + r) % 8])).arg(10000 + i * 3 + r),
                           {{QStringLiteral("id"), QString::number(10000 + i * 3 + r)}}};
        WatchAlert alert = WatchAlert::make(
            QUuid::createUuid(), QStringLiteral("m%1").arg(i % 40), QString::fromLatin1(monitors[i % 8]),
            benchNow.addSecs(-qint64(i) * 517), AlertRule::newRows(), rows.size(), rows.size() + i % 5, rows,
            std::nullopt, std::nullopt, std::nullopt);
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

const QList<WatchAlert> &alerts()
{
    static const QList<WatchAlert> made = makeAlerts(10000);
    return made;
}

void SearchFilterAndGroup(benchmark::State &state)
{
    const QTimeZone zone = QTimeZone::utc();
    for (auto _ : state) {
        qsizetype counts = 0;
        for (AlertFilter filter : AlertFilters::all())
            counts += AlertListing::count(alerts(), filter);
        const QList<WatchAlert> shown = AlertListing::shown(alerts(), AlertFilter::new_, QStringLiteral(" Order "));
        const auto days = AlertListing::days(shown, benchNow.date(), zone, QLocale::c());
        benchmark::DoNotOptimize(counts);
        benchmark::DoNotOptimize(days.size());
    }
}
BENCHMARK(SearchFilterAndGroup)->Unit(benchmark::kMillisecond);

// The same, starting from the bytes of alerts.json, as the peer does.
void ReadSearchFilterAndGroup(benchmark::State &state)
{
    const QByteArray bytes = AlertStore::encode(alerts());
    const QTimeZone zone = QTimeZone::utc();
    for (auto _ : state) {
        const auto read = AlertStore::decode(bytes);
        if (!read) {
            state.SkipWithError("the alerts did not read back");
            return;
        }
        qsizetype counts = 0;
        for (AlertFilter filter : AlertFilters::all())
            counts += AlertListing::count(*read, filter);
        const QList<WatchAlert> shown = AlertListing::shown(*read, AlertFilter::new_, QStringLiteral(" Order "));
        const auto days = AlertListing::days(shown, benchNow.date(), zone, QLocale::c());
        benchmark::DoNotOptimize(counts);
        benchmark::DoNotOptimize(days.size());
    }
    // One listing (counts, the new alerts found, their days) each iteration, as jq prints one.
    state.counters["rows"] = 1;
}
BENCHMARK(ReadSearchFilterAndGroup)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::WriteOnly) || file.write(AlertStore::encode(alerts())) < 0)
            return 1;
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
