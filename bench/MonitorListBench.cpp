// The monitor list's work over 10,000 monitors: rebuilding its search index
// when the watch center publishes, and each filter tile and keystroke of the
// search after that (both must fit in one 16 ms frame). With --write FILE it
// writes the same monitors as JSON for the peer (bench/compare-monitors.sh
// runs jq over it). A monitor's page with 100,000 matching rows: each
// keystroke of its rows filter (--write-rows FILE writes those rows).

#include "Items/RowsTableLayout.h"
#include "Items/RowsTableModel.h"
#include "Settings/Monitors/MonitorsPaneRules.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <benchmark/benchmark.h>

#include <cstring>

using MonitorsPaneRules::MonitorFilter;

namespace {

QList<WatchCenter::Item> makeMonitors(int count)
{
    const char *const names[] = {"Failed orders", "Checkout errors", "Stale deploys", "Slow queries",
                                 "Open incidents", "Signups from trials", "Refunds over 500", "Queue depth"};
    const char *const tables[] = {"public.orders", "public.invoices", "ops.deploys", "pg_stat_activity",
                                  "ops.incidents", "public.signups", "public.refunds", "ops.jobs"};
    QList<WatchCenter::Item> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        WatchCenter::Item item;
        item.id = QStringLiteral("monitor-%1.sql").arg(i, 5, 10, QLatin1Char('0'));
        item.name = QStringLiteral("%1 %2").arg(QString::fromLatin1(names[i % 8])).arg(i);
        item.connectionLabel = QStringLiteral("warehouse-%1").arg(i % 12);
        if (i % 3 == 0)
            item.database = QStringLiteral("ANALYTICS");
        item.tables = {QString::fromLatin1(tables[i % 8]), QString::fromLatin1(tables[(i + 3) % 8])};
        item.unacknowledged = i % 7 == 0 ? 3 : 0;
        if (i % 11 == 0)
            item.runError = QStringLiteral("Connection refused");
        item.matchCount = i % 50;
        items.append(std::move(item));
    }
    return items;
}

const QList<WatchCenter::Item> &monitors()
{
    static const QList<WatchCenter::Item> made = makeMonitors(10000);
    return made;
}

const MonitorsPaneRules::MonitorIndex &index()
{
    static const MonitorsPaneRules::MonitorIndex built = [] {
        MonitorsPaneRules::MonitorIndex made;
        made.rebuild(monitors());
        return made;
    }();
    return built;
}

// The index must hold every monitor and the searches must find what the
// fixture put there; a bench that matched nothing measured nothing.
bool checked(benchmark::State &state)
{
    if (index().size() != 10000 || index().count(MonitorFilter::unseen) != 1429
        || index().count(MonitorFilter::failing) != 910) {
        state.SkipWithError("the monitor index did not load");
        return false;
    }
    if (index().shown(MonitorFilter::all, QStringLiteral(" Orders ")).size() != 2500) {
        state.SkipWithError("the search found the wrong monitors");
        return false;
    }
    return true;
}

void RebuildIndex(benchmark::State &state)
{
    for (auto _ : state) {
        MonitorsPaneRules::MonitorIndex made;
        made.rebuild(monitors());
        benchmark::DoNotOptimize(made.size());
    }
    if (index().size() != monitors().size())
        state.SkipWithError("the monitor index did not load");
}
BENCHMARK(RebuildIndex)->Unit(benchmark::kMillisecond);

void FilterTiles(benchmark::State &state)
{
    if (!checked(state))
        return;
    for (auto _ : state) {
        qsizetype shown = 0;
        for (MonitorFilter filter : {MonitorFilter::all, MonitorFilter::unseen, MonitorFilter::failing})
            shown += index().shown(filter, QString()).size();
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(FilterTiles)->Unit(benchmark::kMillisecond);

void SearchKeystrokes(benchmark::State &state)
{
    if (!checked(state))
        return;
    // "orders" typed one letter at a time, then a miss.
    const QStringList typed{QStringLiteral("o"), QStringLiteral("or"), QStringLiteral("ord"), QStringLiteral("orde"),
                            QStringLiteral("order"), QStringLiteral("orders"), QStringLiteral("ordersx")};
    for (auto _ : state) {
        qsizetype shown = 0;
        for (const QString &text : typed)
            shown += index().shown(MonitorFilter::all, text).size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["keystrokes"] = benchmark::Counter(double(typed.size()) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(SearchKeystrokes)->Unit(benchmark::kMillisecond);

// A monitor's page: 100,000 rows of six columns, as its query matched them.
const ResultSet &pageRows()
{
    static const ResultSet made = [] {
        const char *const states[] = {"paid", "refunded", "failed", "pending"};
        QList<NewRow> rows;
        rows.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            const QString id = QString::number(100000 + i);
            rows << NewRow{id, QStringLiteral("Order ") + id,
                           {{QStringLiteral("id"), id},
                            {QStringLiteral("customer"), QStringLiteral("customer-%1@example.com").arg(i % 9973)},
                            {QStringLiteral("total"), QString::number(10 + (i * 37) % 5000) + QStringLiteral(".50")},
                            {QStringLiteral("state"), QString::fromLatin1(states[i % 4])},
                            {QStringLiteral("region"), i % 3 == 0 ? QStringLiteral("EU") : QStringLiteral("US")},
                            {QStringLiteral("note"), i % 10 == 0 ? QStringLiteral("order held for review") : QString()}}};
        }
        return ResultSet::fromRows(rows);
    }();
    return made;
}

// "refund" typed into the page's filter, one letter at a time: the rows the
// filter keeps, laid into the rows table each time. Reading the rows when
// they load is measured apart (PageRowsLoad).
void PageRowsFilterKeystrokes(benchmark::State &state)
{
    const QTimeZone zone = QTimeZone::utc();
    if (pageRows().rows.size() != 100000
        || MonitorsPaneRules::filterRows(pageRows(), QStringLiteral("refund"), zone).rows.size() != 25000) {
        state.SkipWithError("the page's rows did not load or the filter kept the wrong rows");
        return;
    }
    const QStringList typed{QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("ref"), QStringLiteral("refu"),
                            QStringLiteral("refun"), QStringLiteral("refund")};
    // The rows are read once when the page loads them, as the page does.
    MonitorsPaneRules::RowsFilter rows;
    rows.load(pageRows(), zone);
    RowsTableModel table;
    for (auto _ : state) {
        for (const QString &text : typed) {
            table.set(rows.filter(text), {}, {}, zone);
            benchmark::DoNotOptimize(table.rowCount());
        }
    }
    // The table lays out the first rows the page shows of the 25,000 kept.
    if (table.rowCount() != int(std::min<qsizetype>(25000, RowsTableLayout::shownLimit)))
        state.SkipWithError("the rows table did not take the filtered rows");
    state.counters["keystrokes"] = benchmark::Counter(double(typed.size()) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(PageRowsFilterKeystrokes)->Unit(benchmark::kMillisecond);

void PageRowsLoad(benchmark::State &state)
{
    MonitorsPaneRules::RowsFilter rows;
    for (auto _ : state) {
        rows.load(pageRows(), QTimeZone::utc());
        benchmark::DoNotOptimize(rows.loaded().rows.size());
    }
    if (rows.filter(QStringLiteral("refund")).rows.size() != 25000)
        state.SkipWithError("the loaded rows filter kept the wrong rows");
}
BENCHMARK(PageRowsLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-rows") == 0) {
        QJsonArray list;
        const ResultRows &rows = pageRows().rows;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonArray cells;
            for (const ResultCell &cell : rows.at(i))
                cells.append(cell.value_or(QString()));
            list.append(cells);
        }
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        QJsonArray list;
        for (const WatchCenter::Item &item : monitors())
            list.append(QJsonObject{{QStringLiteral("id"), item.id},
                                    {QStringLiteral("name"), item.name},
                                    {QStringLiteral("connectionLabel"), item.connectionLabel.value_or(QString())},
                                    {QStringLiteral("database"), item.database.value_or(QString())},
                                    {QStringLiteral("tables"), QJsonArray::fromStringList(item.tables)},
                                    {QStringLiteral("unacknowledged"), item.unacknowledged},
                                    {QStringLiteral("runError"), item.runError.value_or(QString())}});
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
