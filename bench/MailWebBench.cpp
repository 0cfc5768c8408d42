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

#include "Services/Feeds/FeedParser.h"
#include "Services/Mail/IMAPSession.h"
#include "Services/Mail/MIME.h"
#include "Services/Mail/MailHTML.h"
#include "Transports/WireStream.h"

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
}

// Every message of the file split at the separator line, its header block read
// (encoded words, the sender and the recipients), and each leaf of its
// multipart body decoded from its transfer encoding and its charset. The
// split of a body at its boundary lines is this benchmark's own: the
// application reads parts by their section, split by the mail server.
struct MIMEBenchCounts {
    qsizetype messages = 0;
    qsizetype parts = 0;
    qsizetype characters = 0;
};

void mimeBenchLeaf(const QByteArray &leaf, MIMEBenchCounts &counts)
{
    const qsizetype split = leaf.indexOf("\r\n\r\n");
    if (split < 0)
        return;
    const QHash<QString, QString> headers = MIME::headers(leaf.first(split));
    const QByteArray body = leaf.sliced(split + 4);
    const std::optional<QString> encoding = headers.contains(QStringLiteral("content-transfer-encoding"))
                                                ? std::optional(headers.value(QStringLiteral("content-transfer-encoding")))
                                                : std::nullopt;
    const QByteArray bytes = MIME::decodeTransfer(body, encoding);
    const QString type = headers.value(QStringLiteral("content-type"));
    if (type.startsWith(QStringLiteral("text/"))) {
        std::optional<QString> charset;
        const qsizetype at = type.indexOf(QStringLiteral("charset="));
        if (at >= 0)
            charset = type.sliced(at + 8).section(QLatin1Char(';'), 0, 0).remove(QLatin1Char('"'));
        counts.characters += MIME::decode(bytes, charset).value_or(QString()).size();
    } else {
        counts.characters += bytes.size();
    }
    ++counts.parts;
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
    const QByteArray separator("\r\nFrom quenlark-bench\r\n");
    MIMEBenchCounts counts;
    for (auto _ : state) {
        counts = {};
        qsizetype from = 0;
        while (from < all.size()) {
            qsizetype end = all.indexOf(separator, from);
            if (end < 0)
                end = all.size();
            const QByteArray message = QByteArray::fromRawData(all.constData() + from, end - from);
            from = end + separator.size();
            const qsizetype split = message.indexOf("\r\n\r\n");
            if (split < 0)
                continue;
            const QHash<QString, QString> headers = MIME::headers(message.first(split));
            counts.characters += headers.value(QStringLiteral("subject")).size();
            counts.characters += MIME::addresses(headers.value(QStringLiteral("from"))).size();
            counts.characters += MIME::addresses(headers.value(QStringLiteral("to"))).size();
            const QString type = headers.value(QStringLiteral("content-type"));
            const qsizetype at = type.indexOf(QStringLiteral("boundary="));
            if (at < 0) {
                mimeBenchLeaf(message, counts);
            } else {
                const QByteArray dashes = "\r\n--" + type.sliced(at + 9).section(QLatin1Char(';'), 0, 0)
                                                     .remove(QLatin1Char('"')).toUtf8();
                qsizetype cursor = message.indexOf(dashes, split);
                while (cursor >= 0) {
                    const qsizetype start = cursor + dashes.size();
                    if (message.sliced(start).startsWith("--"))
                        break;
                    const qsizetype next = message.indexOf(dashes, start);
                    if (next < 0)
                        break;
                    mimeBenchLeaf(message.sliced(start + 2, next - start - 2), counts);
                    cursor = next;
                }
            }
            ++counts.messages;
        }
        benchmark::DoNotOptimize(counts.characters);
    }
    if (counts.messages == 0 || counts.parts < counts.messages * 2)
        state.SkipWithError("the file gave no multipart messages");
    state.counters["messages"] = double(counts.messages);
    state.counters["parts"] = double(counts.parts);
}

} // namespace

BENCHMARK(IMAPSessionDovecot)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MIMEDecodeMessages)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FeedParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MailHTMLUnclosedScript)->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
