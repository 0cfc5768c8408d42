// The running watch center on a real home, with real timers, real monitor
// files and real checks (a shell monitor running /bin/true through the
// application's own registry). Not a Google Benchmark: each mode runs for a
// stretch of wall time and prints what it saw as key=value lines for
// bench/compare-schedule.sh and bench/compare-idle.sh.
//
//   WatchCenterRun schedule HOME SECONDS   500 monitors `every: 30s`: how often
//                                          each was checked against the
//                                          number of 30 s slots in the run,
//                                          how late, and the most at once
//   WatchCenterRun idle HOME SECONDS       500 monitors `every: 24h`: once the
//                                          first checks are done, the process
//                                          CPU time over SECONDS
//   WatchCenterRun scale HOME SECONDS      500 monitors `every: 30s`: once the
//                                          first checks are done, the CPU time
//                                          of the process and of the commands
//                                          it started, the bytes it wrote and
//                                          the checks it logged over SECONDS
//   WatchCenterRun alerts FILE COUNT       writes an alerts.json of COUNT alerts

#include "WatchCenter/WatchCenter.h"

#include "Alerts/AlertInbox.h"
#include "Alerts/AlertStore.h"
#include "LocalDev/ShellCommand.h"
#include "LocalDev/ShellCommandProvider.h"
#include "Watch/CheckLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

constexpr int monitorCount = 500;

double processCPUSeconds()
{
    timespec spent{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
}

// The CPU time of this process and of the children it has reaped.
double allCPUSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

// The bytes this process handed to write calls (files, pipes and all).
double writtenBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toDouble();
    return -1;
}

void say(const char *key, double value)
{
    std::printf("%s=%.4f\n", key, value);
    std::fflush(stdout);
}

AppPaths prepareHome(const QString &home, const QString &every)
{
    AppPaths paths;
    paths.watches = home + QStringLiteral("/watches");
    paths.stateFile = home + QStringLiteral("/state/state.json");
    QDir().mkpath(paths.watches);
    QDir().mkpath(paths.stateFolder());
    const QString work = home + QStringLiteral("/work");
    QDir().mkpath(work);
    ShellProvider shell(LocalConnectorStore(paths.connectorsFile(), std::make_shared<MemorySecretStore>()),
                        std::make_shared<ProcessShell>(), std::nullopt, home);
    shell.add({{QStringLiteral("name"), QStringLiteral("bench")}, {QStringLiteral("directory"), work}});
    for (int i = 0; i < monitorCount; ++i) {
        QFile file(paths.watches + QStringLiteral("/monitor-%1.sql").arg(i, 3, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        file.write(QStringLiteral("-- name: Monitor %1\n-- kind: shell.exit-code\n-- connector: bench\n-- every: %2\n\n"
                                  "/bin/true\n")
                       .arg(i)
                       .arg(every)
                       .toUtf8());
    }
    return paths;
}

std::unique_ptr<WatchCenter> makeCenter(const AppPaths &paths)
{
    WatchCenter::Services services;
    services.paths = paths;
    services.secrets = std::make_shared<MemorySecretStore>();
    auto center = std::make_unique<WatchCenter>(std::move(services));
    center->start(true, AlertInbox(paths.inbox()));
    return center;
}

bool allCheckedOnce(const WatchCenter &center)
{
    if (center.items().size() != monitorCount)
        return false;
    return std::all_of(center.items().cbegin(), center.items().cend(),
                       [](const WatchCenter::Item &item) { return item.lastChecked && !item.isRunning; });
}

int schedule(const QString &home, int seconds)
{
    const AppPaths paths = prepareHome(home, QStringLiteral("30s"));
    const QDateTime began = QDateTime::currentDateTimeUtc();
    auto center = makeCenter(paths);
    int mostAtOnce = 0;
    QObject::connect(center.get(), &WatchCenter::itemsChanged, [&center, &mostAtOnce] {
        const auto running = std::count_if(center->items().cbegin(), center->items().cend(),
                                           [](const WatchCenter::Item &item) { return item.isRunning; });
        mostAtOnce = std::max(mostAtOnce, int(running));
    });
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const QDateTime ended = QDateTime::currentDateTimeUtc();
    center.reset();

    // Every check's line in the check log: its monitor and its start.
    QHash<QString, QList<qint64>> starts;
    for (const CheckRecord &record : CheckLog(paths.checkLogFolder()).records(began.addSecs(-1)))
        starts[record.watchID].append(record.startedAt.toSecsSinceEpoch());
    // The schedule asks for one check per monitor in each 30 s slot; a check
    // counts for the slot it started in. Slots that opened after the start
    // and at least 20 s before the end (time to work through 500 checks)
    // are counted.
    const qint64 first = began.toSecsSinceEpoch() / 30 + 1;
    const qint64 last = (ended.toSecsSinceEpoch() - 20) / 30;
    const qint64 slots = std::max<qint64>(0, last - first + 1);
    QList<double> counts;
    QList<double> lateness;
    qint64 missed = 0;
    for (int i = 0; i < monitorCount; ++i) {
        const QString id = QStringLiteral("monitor-%1.sql").arg(i, 3, 10, QLatin1Char('0'));
        const QList<qint64> list = starts.value(id);
        qint64 served = 0;
        for (qint64 slot = first; slot <= last; ++slot) {
            const qint64 opens = slot * 30;
            std::optional<qint64> taken;
            for (const qint64 start : list)
                if (start >= opens && start < opens + 30)
                    taken = std::min(taken.value_or(30), start - opens);
            if (taken) {
                ++served;
                lateness.append(double(*taken));
            } else {
                ++missed;
            }
        }
        counts.append(double(served));
    }
    std::sort(counts.begin(), counts.end());
    std::sort(lateness.begin(), lateness.end());
    say("expected_checks", double(slots));
    say("min_checks", counts.isEmpty() ? 0 : counts.first());
    say("median_checks", counts.isEmpty() ? 0 : counts[counts.size() / 2]);
    say("missed_slots", double(missed));
    say("slots", double(slots * monitorCount));
    say("median_late_s", lateness.isEmpty() ? -1 : lateness[lateness.size() / 2]);
    say("max_late_s", lateness.isEmpty() ? -1 : lateness.last());
    say("most_at_once", mostAtOnce);
    return 0;
}

int idle(const QString &home, int seconds)
{
    const AppPaths paths = prepareHome(home, QStringLiteral("24h"));
    auto center = makeCenter(paths);
    QElapsedTimer settling;
    settling.start();
    // The first checks (each new monitor is checked at once) end first.
    while (!allCheckedOnce(*center)) {
        if (settling.elapsed() > 600000)
            qFatal("the first checks did not end");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    QTimer::singleShot(2000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double before = processCPUSeconds();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double spent = processCPUSeconds() - before;
    say("settle_s", double(settling.elapsed()) / 1000.0);
    say("cpu_ms", spent * 1000.0);
    say("core_percent", spent / double(seconds) * 100.0);
    return 0;
}

int scale(const QString &home, int seconds)
{
    const AppPaths paths = prepareHome(home, QStringLiteral("30s"));
    auto center = makeCenter(paths);
    QElapsedTimer settling;
    settling.start();
    while (!allCheckedOnce(*center)) {
        if (settling.elapsed() > 600000)
            qFatal("the first checks did not end");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    const QDateTime began = QDateTime::currentDateTimeUtc();
    const double cpuBefore = allCPUSeconds();
    const double bytesBefore = writtenBytes();
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    const double cpu = allCPUSeconds() - cpuBefore;
    const double bytes = writtenBytes() - bytesBefore;
    center.reset();
    // Only checks that started inside the window count.
    const qsizetype checks = CheckLog(paths.checkLogFolder()).records(began).size();
    say("cpu_s", cpu);
    say("core_percent", cpu / double(seconds) * 100.0);
    say("written_mb_per_minute", bytes / 1e6 / (double(seconds) / 60.0));
    say("checks", double(checks));
    // The slots that open and end inside the window (the first checks end
    // just before it starts, so the next ones come due 30 s later).
    say("expected_checks", double(monitorCount) * double((seconds - 5) / 30));
    return 0;
}

int alerts(const QString &file, int count)
{
    QList<WatchAlert> made;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'780'000'000, QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        QList<NewRow> rows;
        for (int r = 0; r < 3; ++r)
            rows.append(NewRow{QStringLiteral("row-%1-%2").arg(i).arg(r), QStringLiteral("Order #%1 from customer %2").arg(i * 3 + r).arg(r),
                               {{QStringLiteral("id"), QString::number(i * 3 + r)},
                                {QStringLiteral("total"), QStringLiteral("%1.50").arg(i)},
                                {QStringLiteral("status"), QStringLiteral("failed")}}});
        const QString watch = QStringLiteral("monitor-%1.sql").arg(i % 50, 3, 10, QLatin1Char('0'));
        WatchAlert alert = WatchAlert::make(QUuid::createUuid(), watch, QStringLiteral("Monitor %1").arg(i % 50),
                                            start.addSecs(i * 60), AlertRule::newRows(), 3, 12, rows,
                                            QStringLiteral("postgres.custom-sql"), QStringLiteral("warehouse"),
                                            std::nullopt);
        if (i % 3 == 0)
            alert.set(WatchAlert::Status::acknowledged, start.addSecs(i * 60 + 30));
        made.append(alert);
    }
    AlertStore(file).record(made);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: WatchCenterRun schedule|idle|scale HOME SECONDS | alerts FILE COUNT\n");
        return 64;
    }
    const QString mode = args[1];
    const int number = args[3].toInt();
    if (mode == u"schedule")
        return schedule(args[2], number);
    if (mode == u"idle")
        return idle(args[2], number);
    if (mode == u"scale")
        return scale(args[2], number);
    if (mode == u"alerts")
        return alerts(args[2], number);
    std::fprintf(stderr, "WatchCenterRun: unknown mode %s\n", argv[1]);
    return 64;
}
