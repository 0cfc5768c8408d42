// Service answers into rows, the whole job per iteration (file read, parse,
// decode, rows as TSV), as the jq programs of bench/compare-ops-services.sh
// do on the same files:
//   SentryIssueRows      ten pages of 100 Sentry issues into the 17 columns
//   StatusPageComponents a ~5 MB status page summary into component rows
//   PagerDutyIncidents   1,000 PagerDuty incidents into assigned rows
// Each fails (SkipWithError) when its file is missing or yields no rows, so a
// subject that does no work never reports a time.
//
// Inputs (bench/run makes them): QUENLARK_BENCH_SENTRY_PAGES (a folder of
// page-0.json ... page-9.json), QUENLARK_BENCH_STATUS_SUMMARY,
// QUENLARK_BENCH_PAGERDUTY_INCIDENTS.

#include "REST/JSONBody.h"
#include "Services/PagerDuty/PagerDutyMonitors.h"
#include "Services/Sentry/SentryMonitors.h"
#include "Services/StatusPage/StatusPageClient.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

QString opsSetting(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

std::optional<QByteArray> opsRead(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// One row as a TSV line: cells joined by tabs, absent cells empty.
void opsTSV(QByteArray &out, const ResultRow &row)
{
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i)
            out += '\t';
        if (row[i])
            out += row[i]->toUtf8();
    }
    out += '\n';
}

void SentryIssueRows(benchmark::State &state)
{
    const QString folder = opsSetting("QUENLARK_BENCH_SENTRY_PAGES");
    if (!opsRead(folder + QStringLiteral("/page-0.json"))) {
        state.SkipWithError("set QUENLARK_BENCH_SENTRY_PAGES (bench/run does)");
        return;
    }
    const SentryOrganization organization{QStringLiteral("acme"), SentryAddress::cloud()};
    qsizetype rows = 0;
    for (auto _ : state) {
        QByteArray out;
        rows = 0;
        for (int page = 0; page < 10; ++page) {
            const QByteArray body = *opsRead(folder + QStringLiteral("/page-%1.json").arg(page));
            const auto issues = JSONBody::decode<QList<SentryIssue>>(body, QStringLiteral("Sentry"),
                                                                     JSONKeyDecoding::useDefaultKeys);
            for (const SentryIssue &issue : issues) {
                opsTSV(out, SentryIssueSearch::row(issue, organization));
                ++rows;
            }
        }
        benchmark::DoNotOptimize(out);
    }
    if (rows != 1000)
        state.SkipWithError("the pages did not give 1,000 rows");
    state.counters["rows"] = double(rows);
}

void StatusPageComponents(benchmark::State &state)
{
    const QString path = opsSetting("QUENLARK_BENCH_STATUS_SUMMARY");
    if (!opsRead(path)) {
        state.SkipWithError("set QUENLARK_BENCH_STATUS_SUMMARY (bench/run does)");
        return;
    }
    const StatusPageQuery query(QStringLiteral("statuspage.components"), QStringLiteral("page:github"));
    qsizetype rows = 0;
    for (auto _ : state) {
        const QByteArray body = *opsRead(path);
        const auto summary = Wire::decode<StatusPageSummary>(JsonReader(*JSONValue::parse(body)));
        const ResultSet set = StatusPageRows::components(summary, query);
        QByteArray out;
        for (qsizetype i = 0; i < set.rows.size(); ++i)
            opsTSV(out, set.rows[i]);
        rows = set.rows.size();
        benchmark::DoNotOptimize(out);
    }
    if (rows == 0)
        state.SkipWithError("the summary gave no component rows");
    state.counters["rows"] = double(rows);
}

void PagerDutyIncidents(benchmark::State &state)
{
    const QString path = opsSetting("QUENLARK_BENCH_PAGERDUTY_INCIDENTS");
    if (!opsRead(path)) {
        state.SkipWithError("set QUENLARK_BENCH_PAGERDUTY_INCIDENTS (bench/run does)");
        return;
    }
    const PagerDutyUser me{QStringLiteral("PUSER1"), {}, std::nullopt};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<ResultColumn> columns = PagerDutyQuery::incidentColumns(PagerDutyKind::assigned);
    qsizetype rows = 0;
    for (auto _ : state) {
        const QByteArray body = *opsRead(path);
        const auto page = JSONBody::decode<PagerDutyIncidentPage>(body, QStringLiteral("PagerDuty"),
                                                                  JSONKeyDecoding::convertFromSnakeCase);
        QByteArray out;
        rows = 0;
        for (const PagerDutyIncident &incident : page.incidents) {
            const auto cells = PagerDutyQuery::fields(incident, me, now);
            ResultRow row;
            for (const ResultColumn &column : columns)
                row.append(cells.value(column.name));
            opsTSV(out, row);
            ++rows;
        }
        benchmark::DoNotOptimize(out);
    }
    if (rows != 1000)
        state.SkipWithError("the answer did not give 1,000 rows");
    state.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(SentryIssueRows)->Unit(benchmark::kMillisecond);
BENCHMARK(StatusPageComponents)->Unit(benchmark::kMillisecond);
BENCHMARK(PagerDutyIncidents)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
