// Strangers' text: a 5 MiB feed read into entries (file read included, as
// `xmllint --stream` reads it), and the first pass over 2 MiB of mail HTML
// whose script never closes. Each benchmark fails when its subject did no
// work (no entries read, nothing rewritten).
//
// And one IMAP session against a private dovecot: TLS, login, a search and
// 100 header fetches, as Python's imaplib does it in compare-mailweb.sh.
//
// (The library may call a benchmark once without running its loop: the
// checks look only at calls that ran.)
//
// Input from the environment (bench/compare-mailweb.sh makes it):
//   QUENLARK_BENCH_FEED   an RSS 2.0 feed of about 5 MiB
//   QUENLARK_TEST_IMAP_*  the dovecot of scripts/lib/servers/dovecot.sh

#include "MIMEBenchWork.h"
#include "Services/Feeds/FeedParser.h"
#include "Services/Mail/IMAPSession.h"
#include "Services/Mail/MailHTML.h"
#include "Transports/WireStream.h"

#include <QtCore/QFile>

#include "BenchOnce.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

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
    qint64 runs = 0;
    for (auto _ : state) {
        ++runs;
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the feed file could not be read");
            return;
        }
        const Feed feed = FeedParser::parse(file.readAll());
        entries += feed.entries.size();
        benchmark::DoNotOptimize(entries);
    }
    if (runs > 0 && entries == 0)
        state.SkipWithError("the feed gave no entries");
    state.counters["entries"] = runs > 0 ? double(entries / runs) : 0.0;
}

// FeedParse's peer in the same process: libxml2's streaming reader, what
// `xmllint --stream` runs, over the same file read the same way, every node
// read (no network, no entity replaced) and nothing kept; it counts the
// items it passed, so the two sides show the same work.
void FeedReaderPeer(benchmark::State &state)
{
    const char *path = std::getenv("QUENLARK_BENCH_FEED");
    if (!path) {
        state.SkipWithError("set QUENLARK_BENCH_FEED to a feed file (bench/compare-mailweb.sh does)");
        return;
    }
    qsizetype items = 0;
    qint64 runs = 0;
    for (auto _ : state) {
        ++runs;
        QFile file(QString::fromLocal8Bit(path));
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("the feed file could not be read");
            return;
        }
        const QByteArray bytes = file.readAll();
        xmlTextReaderPtr reader = xmlReaderForMemory(bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                                     XML_PARSE_NONET);
        int status = 0;
        while ((status = xmlTextReaderRead(reader)) == 1) {
            if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT
                && xmlStrEqual(xmlTextReaderConstLocalName(reader), reinterpret_cast<const xmlChar *>("item")))
                ++items;
        }
        xmlFreeTextReader(reader);
        if (status != 0) {
            state.SkipWithError("the reader did not read the feed to its end");
            return;
        }
    }
    state.counters["entries"] = runs > 0 ? double(items / runs) : 0.0;
}

void MailHTMLUnclosedScript(benchmark::State &state)
{
    const QString html = QStringLiteral("<p>hi</p><script>") + QString(2 * 1024 * 1024, QLatin1Char('x'))
                         + QStringLiteral("<script src=a>").repeated(1000);
    qsizetype size = -1;
    qint64 runs = 0;
    for (auto _ : state) {
        ++runs;
        const QString out = MailHTML::rewritten(html);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    // The tags go and the text stays: anything else means the pass did not run.
    if (runs > 0 && size != 9 + 2 * 1024 * 1024)
        state.SkipWithError("the rewrite did not remove the script tags");
}

void IMAPSessionDovecot(benchmark::State &state)
{
    const QString port = qEnvironmentVariable("QUENLARK_TEST_IMAP_PORT");
    if (port.isEmpty()) {
        state.SkipWithError("start dovecot (bench/compare-mailweb.sh does)");
        return;
    }
    auto wire = std::make_shared<URLSessionWire>();
    wire->caFile = qEnvironmentVariable("QUENLARK_TEST_IMAP_CA");
    WireIMAPConnector connector(wire);
    qsizetype fetched = 0;
    qint64 runs = 0;
    for (auto _ : state) {
        ++runs;
        auto session = IMAPSession::open(connector, qEnvironmentVariable("QUENLARK_TEST_IMAP_HOST"), port.toInt(), 10);
        session->login(qEnvironmentVariable("QUENLARK_TEST_IMAP_USER"), qEnvironmentVariable("QUENLARK_TEST_IMAP_PASSWORD"));
        session->examine(QStringLiteral("INBOX"));
        const QList<quint64> uids = session->uidSearch({IMAPArgument::atom(QStringLiteral("ALL"))});
        fetched = 0;
        for (int i = 0; i < 100 && !uids.isEmpty(); ++i)
            fetched += session->uidFetch({uids[i % uids.size()]}, QStringLiteral("(BODY.PEEK[HEADER])")).size();
        session->logout();
        session->close();
    }
    if (runs > 0 && fetched != 100)
        state.SkipWithError("the session fetched no headers");
    state.counters["fetched"] = double(fetched);
}

void MIMEDecodeMessages(benchmark::State &state)
{
    const char *path = std::getenv("QUENLARK_BENCH_MIME");
    QFile file(QString::fromLocal8Bit(path ? path : ""));
    if (!path || !file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("set QUENLARK_BENCH_MIME to a message file (bench/compare-mailweb.sh does)");
        return;
    }
    const QByteArray all = file.readAll();
    MIMEBenchCounts counts;
    for (auto _ : state) {
        counts = mimeBenchDecode(all);
        benchmark::DoNotOptimize(counts.characters);
    }
    if (counts.messages == 0 || counts.parts < counts.messages * 2)
        state.SkipWithError("the file gave no multipart messages");
    state.counters["messages"] = double(counts.messages);
    state.counters["parts"] = double(counts.parts);
}

} // namespace

BENCHMARK(IMAPSessionDovecot)->Unit(benchmark::kMillisecond)->Apply(BenchOnce::orMinTime<1>);
BENCHMARK(MIMEDecodeMessages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FeedParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(FeedReaderPeer)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MailHTMLUnclosedScript)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
