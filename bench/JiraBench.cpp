// A Jira Data Center search page of 1,000 issues read into the issues
// monitor's rows, timed beside jq projecting the same fields from the same
// file by bench/compare-jira.sh.
//
// Input from the environment: QUENLARK_BENCH_JIRA_PAGE.

#include "Services/Jira/JiraProvider.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void JiraDataCenterPageToRows(benchmark::State &state)
{
    const char *path = std::getenv("QUENLARK_BENCH_JIRA_PAGE");
    QFile file(path ? QString::fromLocal8Bit(path) : QString());
    if (!path || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("QUENLARK_BENCH_JIRA_PAGE is not set (bench/compare-jira.sh writes it)");
        return;
    }
    const QByteArray bytes = file.readAll();
    const QUrl site(QStringLiteral("https://jira.acme.test/jira"));
    for (auto _ : state) {
        JiraClient::Search search;
        search.issues = JiraSearchPage::read(JSONBody::parsed(bytes, JiraError::service()), std::nullopt).issues;
        const ResultSet rows = JiraMonitors::result(JiraMonitor::issues, search, site);
        if (rows.rows.size() != 1000) {
            state.SkipWithError("the page did not read into 1,000 rows");
            return;
        }
        benchmark::DoNotOptimize(rows.rows.size());
    }
    // Each iteration checks it did this much (the rows jq is compared with).
    state.counters["rows"] = 1000;
}

} // namespace

BENCHMARK(JiraDataCenterPageToRows)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK_MAIN();
