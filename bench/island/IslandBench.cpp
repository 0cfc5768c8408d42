// The island on the real display: its idle CPU folded, unfolded and
// unfolded with a waiting agent's shimmer, against an empty transparent
// window of the same size, and its frame times while it unfolds and while it
// moves to another edge on its largest panel.
//
//   IslandBench check
//       loads the island with 50 cells, unfolds it and fails (exit 1) unless
//       its root view loaded, every cell has its view and frames were drawn
//   IslandBench idle folded|unfolded|shimmer|shimmers|working|bar|empty SECONDS
//       prints cpu_ms=, core_percent=, width=, height=, frames=
//       (shimmers: unfolded with six waiting rings; bar: the edge bar
//       opened on the right edge, the island's peer)
//   IslandBench frames unfold|edge
//       prints frames=, median_ms=, p95_ms=, render_median_ms=, render_p95_ms=
// Every mode fails when the island's view does not load or draws nothing.
#include "Bar/BarWindow.h"
#include "Notch/NotchController.h"
#include "Notch/NotchWindow.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtWidgets/QApplication>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

// Measures the CPU time and frame timing of an island driven by made-up monitors on a made-up
// screen. Each mode builds an Island, whose model, desktop and controller live together, then
// calls relocate() before touching its window, which stays null until the controller asks for one.
// Helpers then spin the event loop while lambdas on the window's frame signals count or time
// frames. Results go to stdout only after the checks pass; a failed check ends in fail() and exit
// code 1.
Q_IMPORT_QML_PLUGIN(QuenlarkNotchPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkAgentsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkBarPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkInboxPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)

namespace {

// One 1920 × 1080 screen, the pointer far away.
class BenchDesktop final : public NotchDesktop {
public:
    QList<NotchScreen> screens() const override { return {{QStringLiteral("bench"), QRectF(0, 0, 1920, 1080), std::nullopt}}; }
    QPointF pointer() const override { return {-1000, -1000}; }
    bool leftButtonDown() const override { return false; }
    bool fullScreenAppFrontmost(const NotchScreen *) const override { return false; }
    bool reduceMotion() const override { return false; }
    // The one answer taken from the real display; the others are constants, so runs differ only in
    // how the desktop draws.
    bool compositing() const override { return FloatingPanel::compositing(); }
};

// The id is what idle() and frames() use as key for activities and session counts: "m1" is the
// second cell.
NotchCell monitor(int i)
{
    NotchCell cell;
    cell.id = QStringLiteral("m%1").arg(i);
    cell.displayName = QStringLiteral("Monitor %1").arg(i);
    cell.glyph = QStringLiteral("postgres");
    cell.opensAgentCards = true;
    // The fraction cycles through ten values, 0 to 0.9, so monitor 13 gets 0.3. The row's id must
    // match headlineID below.
    cell.windows << NotchRow{QStringLiteral("next-check"), QStringLiteral("Next check"), {}, 0.1 * (i % 10), {}, {}, {},
                             QString::number(i), true};
    cell.headlineID = QStringLiteral("next-check");
    return cell;
}

struct Island {
    // The controller is built with references to the model and desktop, so they must be declared
    // before it; they are then also destroyed after it.
    NotchViewModel model;
    BenchDesktop desktop;
    // Not owned: the factory below hands the window to the controller and keeps only this pointer
    // for the modes to read.
    NotchWindow *window = nullptr;
    NotchController controller;
    explicit Island(int cells)
        : controller(model, desktop, DelayScheduler::timers(), [this](const QRectF &frame) {
              auto made = std::make_unique<NotchWindow>(model, frame);
              window = made.get();
              made->attach(&controller);
              return made;
          })
    {
        for (int i = 0; i < cells; ++i)
            model.state().cells << monitor(i);
    }
};

constexpr int benchCells = 50;

// Writes to stderr, so stdout holds nothing but key=value lines, and returns 1 so that a mode can
// end with "return fail(...)".
int fail(const char *why)
{
    std::fprintf(stderr, "IslandBench: %s\n", why);
    return 1;
}

int countCells(QQuickItem *item)
{
    if (!item)
        return 0;
    // Counts this item and everything below it, by object name, so the names in the QML must keep
    // the "cell-" prefix or loaded() fails.
    int n = item->objectName().startsWith(QLatin1String("cell-")) ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        n += countCells(child);
    return n;
}

// The activity rings drawing their sweep now.
int shimmering(QQuickItem *item)
{
    if (!item)
        return 0;
    // Class and property are looked up by name at run time. A missing property reads as false, so
    // a renamed one shows up as too few rings.
    int n = item->inherits("NotchShimmerItem") && item->property("animating").toBool() ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        n += shimmering(child);
    return n;
}

// The island's view loaded its root and made a view for every cell.
bool loaded(QQuickView *view, int cells)
{
    if (!view || view->status() != QQuickView::Ready || !view->rootObject())
        return false;
    // The match is exact: with 50 cells, 49 views fail and so do 51.
    return countCells(view->rootObject()) == cells;
}

// A nested event loop rather than a sleep, because timers, animations and window events must go on
// while the time passes.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuMs()
{
    // User plus system time of the whole process, so a separate render thread is included. 2 s and
    // 500000 µs come to 2500 ms.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3
           + usage.ru_stime.tv_usec / 1e3;
}

// Returns after 5 s even if the window is still not exposed; callers find that out from their
// frame counts.
void waitExposed(QWindow *window)
{
    QElapsedTimer t;
    t.start();
    while (!window->isExposed() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Lays out a temporary island just to read its size; it is gone before the measured window is
// made.
QSizeF panelSize()
{
    Island island(benchCells);
    island.controller.relocate();
    return island.window->frame().size();
}

int idle(const QString &mode, int seconds)
{
    // Taken in every mode, so the width and height printed at the end are this panel's, also for
    // the bar.
    const QSizeF size = panelSize();
    std::unique_ptr<Island> island;
    std::unique_ptr<QQuickView> empty;
    std::unique_ptr<BarWindow> bar;
    if (mode == QLatin1String("bar")) {
        bar = std::make_unique<BarWindow>();
        bar->model().badge = 3;
        bar->show(NotchEdge::right);
        waitExposed(bar->view());
        // The end time is an hour ahead, well past the settling time and a run of ordinary length.
        bar->peek(QDateTime::currentDateTimeUtc().addSecs(3600));
    } else if (mode == QLatin1String("empty")) {
        // The same window size, transparent, drawing nothing: the floor.
        empty = std::make_unique<QQuickView>();
        empty->setColor(Qt::transparent);
        empty->setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        empty->resize(size.toSize());
        empty->show();
        waitExposed(empty.get());
    } else {
        // Activities go into the model before relocate(), so the window starts with them.
        // "unfolded" has no test of its own: it is what remains when no other name matches.
        island = std::make_unique<Island>(benchCells);
        if (mode == QLatin1String("shimmer"))
            island->model.state().activities.insert(QStringLiteral("m1"), NotchActivity{NotchActivity::State::waiting, 0, {}});
        if (mode == QLatin1String("shimmers"))
            for (int i = 0; i < 6; ++i)
                island->model.state().activities.insert(QStringLiteral("m%1").arg(i),
                                                        NotchActivity{NotchActivity::State::waiting, 0, {}});
        if (mode == QLatin1String("working"))
            island->model.state().activities.insert(QStringLiteral("m1"), NotchActivity{NotchActivity::State::working, 0, {}});
        island->controller.relocate();
        if (mode != QLatin1String("folded"))
            island->controller.togglePinned();
        waitExposed(island->window->view());
    }
    // Exactly one of the three pointers is set; a common type lets the counting below serve them
    // all.
    QQuickWindow *shown = island ? static_cast<QQuickWindow *>(island->window->view())
                          : bar ? static_cast<QQuickWindow *>(bar->view())
                                : empty.get();
    int frames = 0;
    // Direct, so the count is made where the signal is emitted. A queued call would wake the main
    // thread for each frame and add to the CPU time being measured.
    QObject::connect(shown, &QQuickWindow::frameSwapped, shown, [&] { ++frames; }, Qt::DirectConnection);
    runFor(3000); // the unfolding and first frames settle
    if (island && !loaded(island->window->view(), benchCells))
        return fail("the island's view did not load");
    if (bar && (!bar->viewModel().expanded() || !bar->view()->rootObject()))
        return fail("the bar did not open");
    if (mode == QLatin1String("shimmers") && shimmering(island->window->view()->rootObject()) < 6)
        return fail("fewer than six rings shimmer");
    if (frames == 0)
        return fail("nothing was drawn");
    // Frames from the settling time are subtracted later. A still window with 40 frames before and
    // 40 after prints frames=0 and passes, since only the total must be above zero.
    const int settled = frames;
    const double before = cpuMs();
    runFor(seconds * 1000);
    const double spent = cpuMs() - before;
    // One full core is 1000 ms per second, so percent is ms / (seconds × 10): 150 ms over 10 s
    // gives 1.5.
    std::printf("cpu_ms=%.1f\ncore_percent=%.3f\nwidth=%.0f\nheight=%.0f\nframes=%d\n", spent,
                spent / (seconds * 10.0), size.width(), size.height(), frames - settled);
    return 0;
}

// Takes a copy because it sorts. An empty list gives 0.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    // Nearest rank: for ten values, 0.5 gives index 5, the upper middle one, and 0.95 gives 9.05,
    // so index 9, the largest.
    const qsizetype i = std::min(values.size() - 1, qsizetype(p * (values.size() - 1) + 0.5));
    return values[i];
}

int frames(const QString &what)
{
    // The largest panel: a side edge with a dozen cells, each of whose cards
    // can open an agent card.
    Island island(12);
    island.model.state().edge = NotchEdge::right;
    // Keyed to the first cell; like the edge, it is set before relocate() so the first layout
    // already has it.
    island.model.state().sessionCounts.insert(QStringLiteral("m0"), 12);
    island.controller.relocate();
    QQuickView *view = island.window->view();
    waitExposed(view);
    runFor(1500);
    if (!loaded(view, 12))
        return fail("the island's view did not load");
    // Moving edges is measured on an open panel, so it unfolds beforehand; otherwise the unfolding
    // itself is what gets measured.
    if (what == QLatin1String("edge")) {
        island.controller.togglePinned();
        runFor(1500);
    }

    QElapsedTimer clock;
    clock.start();
    QList<double> swaps, renders;
    qint64 syncStart = -1;
    bool recording = false;
    // Noted even while not recording, so a frame already under way when recording starts still has
    // a start time. Direct connections keep both stamps at the moment of the signal.
    QObject::connect(view, &QQuickWindow::beforeSynchronizing, view, [&] { syncStart = clock.nsecsElapsed(); }, Qt::DirectConnection);
    QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (!recording)
            return;
        swaps << now / 1e6;
        if (syncStart >= 0)
            renders << (now - syncStart) / 1e6;
    }, Qt::DirectConnection);

    // Switched on before the change is triggered, so its first frame is not lost.
    recording = true;
    const qint64 start = clock.elapsed();
    if (what == QLatin1String("edge"))
        island.controller.applyEdge(NotchEdge::top);
    else
        island.controller.togglePinned();
    runFor(1200); // the spring settles within a second
    recording = false;
    QList<double> intervals;
    // The first interval runs from the trigger to the first swap. With start 200 and swaps at
    // 212.5 and 229.1, the intervals are 12.5 and 16.6 ms, one per swap.
    double last = start;
    for (double at : swaps) {
        intervals << at - last;
        last = at;
    }
    if (intervals.isEmpty())
        return fail("the island drew no frame");
    std::printf("frames=%lld\nmedian_ms=%.2f\np95_ms=%.2f\nrender_median_ms=%.2f\nrender_p95_ms=%.2f\nwidth=%.0f\nheight=%.0f\n",
                static_cast<long long>(intervals.size()), percentile(intervals, 0.5), percentile(intervals, 0.95),
                percentile(renders, 0.5), percentile(renders, 0.95), island.window->frame().width(),
                island.window->frame().height());
    return 0;
}

} // namespace

int check()
{
    Island island(benchCells);
    island.controller.relocate();
    QQuickView *view = island.window->view();
    waitExposed(view);
    int frames = 0;
    QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] { ++frames; }, Qt::DirectConnection);
    // Unfolds after the counter is connected, so frames of the unfolding are counted.
    island.controller.togglePinned();
    runFor(1500);
    if (!loaded(view, benchCells))
        return fail("the island's view did not load");
    if (frames == 0)
        return fail("the island drew no frame");
    std::printf("loaded=1\ncells=%d\nframes=%d\n", benchCells, frames);
    return 0;
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Extra arguments are ignored; too few for a mode, or an unknown mode, fall through to the
    // usage text and exit code 64.
    if (args.size() >= 2 && args[1] == QLatin1String("check"))
        return check();
    if (args.size() >= 4 && args[1] == QLatin1String("idle"))
        return idle(args[2], args[3].toInt());
    if (args.size() >= 3 && args[1] == QLatin1String("frames"))
        return frames(args[2]);
    std::fprintf(stderr, "usage: IslandBench check | idle folded|unfolded|shimmer|working|empty SECONDS | frames unfold|edge\n");
    return 64;
}
