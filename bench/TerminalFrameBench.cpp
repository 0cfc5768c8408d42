// The terminal item on the display while a file scrolls through it, timed by
// bench/compare-terminal-frames.sh beside xterm fed the same bytes:
//
//   TerminalFrameBench FILE [COLUMNS ROWS]
//
// shows the item alone in a window of COLUMNS × ROWS cells (100 × 30 by
// default), runs `cat FILE` in its terminal and prints, as key=value lines:
//   frames=, interval_median_ms=, interval_p95_ms=, interval_max_ms=
//       the gaps between frames shown while the text scrolls (frameSwapped)
//   work_median_ms=, work_p95_ms=
//       each frame's own work: synchronising, drawing and swapping
//   paint_median_ms=, paint_p95_ms=, paints=
//       the item's paint() alone (QQuickPaintedItem draws into an image)
//   cat_ms=       from starting cat to the last frame after it ended
//   cpu_ms=       this process's CPU (all threads) and cat's over that time
//   render_loop=, graphics_api=, width=, height=
// The file is the only input; nothing is read from the environment.

#include "Agents/AgentTerminalItem.h"
#include "Agents/Hub/AgentTerminal.h"
#include "Agents/Hub/AgentTimers.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickView>
#include <QtQuick/QSGRendererInterface>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// The real item, with its paint() timed; paint() runs on the render thread.
class TimedTerminalItem final : public AgentTerminalItem {
public:
    void paint(QPainter *painter) override
    {
        QElapsedTimer timer;
        timer.start();
        AgentTerminalItem::paint(painter);
        const double ms = timer.nsecsElapsed() / 1e6;
        const std::lock_guard lock(mutex);
        if (recording)
            paints.push_back(ms);
    }
    std::mutex mutex;
    bool recording = false;
    std::vector<double> paints;
};

double cpuMs()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
            + usage.ru_stime.tv_usec / 1e3;
    }
    return total;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 4) {
        std::fprintf(stderr, "usage: TerminalFrameBench FILE [COLUMNS ROWS]\n");
        return 64;
    }
    const QString file = QFileInfo(args[1]).absoluteFilePath();
    if (!QFileInfo(file).isReadable()) {
        std::fprintf(stderr, "TerminalFrameBench: cannot read %s\n", qPrintable(file));
        return 66;
    }
    const int columns = args.size() == 4 ? args[2].toInt() : AgentTerminal::defaultColumns;
    const int rows = args.size() == 4 ? args[3].toInt() : AgentTerminal::defaultRows;

    QQuickView view;
    view.setTitle(QStringLiteral("TerminalFrameBench"));
    auto *item = new TimedTerminalItem;
    item->setParentItem(view.contentItem());
    const QSize size(int(std::ceil(columns * item->cellSize().width())), int(std::ceil(rows * item->cellSize().height())));
    item->setSize(size);
    view.resize(size);
    AgentTerminal terminal(AgentTimers::real());
    item->setTerminal(&terminal);

    QElapsedTimer clock;
    clock.start();
    // Written on the render thread, read on this one once it stopped.
    std::vector<qint64> swaps;
    std::vector<double> work;
    qint64 syncStart = -1;
    std::atomic<bool> recording = false;
    std::atomic<bool> shown = false;
    std::atomic<bool> threaded = false;
    // The end: cat ended, and a frame synchronised after that was swapped.
    std::atomic<qint64> endedAt = -1;
    std::atomic<qint64> lastAt = -1;
    QEventLoop loop;
    QObject::connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] { syncStart = clock.nsecsElapsed(); },
                     Qt::DirectConnection);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] {
        const qint64 now = clock.nsecsElapsed();
        shown = true;
        threaded = QThread::currentThread() != app.thread();
        if (!recording)
            return;
        swaps.push_back(now);
        if (syncStart >= 0)
            work.push_back((now - syncStart) / 1e6);
        if (endedAt >= 0 && syncStart > endedAt && lastAt < 0) {
            lastAt = now;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
    }, Qt::DirectConnection);

    view.show();
    QElapsedTimer wait;
    wait.start();
    while (!shown && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!shown) {
        std::fprintf(stderr, "TerminalFrameBench: the window never drew a frame\n");
        return 1;
    }
    if (terminal.columns() != columns || terminal.rows() != rows) {
        std::fprintf(stderr, "TerminalFrameBench: the terminal is %d × %d, not %d × %d\n", terminal.columns(),
                     terminal.rows(), columns, rows);
        return 1;
    }

    terminal.onExit = [&](std::optional<qint32>) {
        endedAt = clock.nsecsElapsed();
        item->update();
    };
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);

    const double cpuBefore = cpuMs();
    {
        const std::lock_guard lock(item->mutex);
        item->recording = true;
    }
    const qint64 start = clock.nsecsElapsed();
    recording = true;
    if (const auto problem = terminal.start(QStringLiteral("/bin/cat"), {file},
                                            {QStringLiteral("TERM=xterm-256color"), QStringLiteral("LANG=C.UTF-8")},
                                            QStringLiteral("/"))) {
        std::fprintf(stderr, "TerminalFrameBench: %s\n", qPrintable(*problem));
        return 1;
    }
    loop.exec();
    recording = false;
    view.hide();
    {
        const std::lock_guard lock(item->mutex);
        item->recording = false;
    }
    const double cpu = cpuMs() - cpuBefore;
    if (lastAt < 0) {
        std::fprintf(stderr, "TerminalFrameBench: cat did not finish within ten minutes\n");
        return 1;
    }

    std::vector<double> intervals;
    qint64 last = start;
    for (const qint64 at : swaps) {
        if (at > lastAt)
            break;
        intervals.push_back((at - last) / 1e6);
        last = at;
    }
    const char *api = "other";
    switch (view.rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software: api = "software"; break;
    case QSGRendererInterface::OpenGL: api = "opengl"; break;
    default: break;
    }
    std::printf("frames=%zu\ninterval_median_ms=%.2f\ninterval_p95_ms=%.2f\ninterval_max_ms=%.2f\n"
                "work_median_ms=%.2f\nwork_p95_ms=%.2f\npaints=%zu\npaint_median_ms=%.2f\npaint_p95_ms=%.2f\n"
                "cat_ms=%.1f\ncpu_ms=%.1f\nrender_loop=%s\ngraphics_api=%s\nwidth=%d\nheight=%d\n",
                intervals.size(), percentile(intervals, 0.5), percentile(intervals, 0.95),
                intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end()),
                percentile(work, 0.5), percentile(work, 0.95), item->paints.size(), percentile(item->paints, 0.5),
                percentile(item->paints, 0.95), (lastAt - start) / 1e6, cpu, threaded ? "threaded" : "basic", api, size.width(),
                size.height());
    return 0;
}
