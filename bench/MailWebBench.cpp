// Strangers' text: a 5 MiB feed read into entries (file read included, as
// `xmllint --stream` reads it), and the first pass over 2 MiB of mail HTML
// whose script never closes. Each benchmark fails when its subject did no
// work (no entries read, nothing rewritten).
//
// Input from the environment (bench/compare-mailweb.sh makes it):
//   QUENLARK_BENCH_FEED   an RSS 2.0 feed of about 5 MiB

#include "Services/Feeds/FeedParser.h"
#include "Services/Mail/MailHTML.h"

#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void FeedParse(benchmark::State &state)
{
    const char *path = std::getenv("QUENLARK_BENCH_FEED");
    QFile probe(QString::fromLocal8Bit(path ? path : ""));
    if (!path || !probe.open(QIODevice::ReadOnly)) {
        state.SkipWithError("set QUENLARK_BENCH_FEED to a feed file (bench/compare-mailweb.sh does)");
        return;
    }
    qsizetype entries = 0;
    for (auto _ : state) {
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the feed file could not be read");
            return;
        }
        const Feed feed = FeedParser::parse(file.readAll());
        entries = feed.entries.size();
        benchmark::DoNotOptimize(entries);
    }
    if (entries == 0)
        state.SkipWithError("the feed gave no entries");
}

void MailHTMLUnclosedScript(benchmark::State &state)
{
    const QString html = QStringLiteral("<p>hi</p><script>") + QString(2 * 1024 * 1024, QLatin1Char('x'))
                         + QStringLiteral("<script src=a>").repeated(1000);
    qsizetype size = -1;
    for (auto _ : state) {
        const QString out = MailHTML::rewritten(html);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    // The tags go and the text stays: anything else means the pass did not run.
    if (size != 9 + 2 * 1024 * 1024)
        state.SkipWithError("the rewrite did not remove the script tags");
}

} // namespace

BENCHMARK(FeedParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MailHTMLUnclosedScript)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
