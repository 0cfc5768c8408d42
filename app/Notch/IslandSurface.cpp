/*
 * Builds the island from its model, controller, window and drop-zone overlay, keeps it placed as
 * screens change, and lends it to the bar's presenter as a set of callbacks. Screen signals meet
 * in screensChanged(), which passes a burst on to the controller as one call. plugInto() ties the
 * callbacks to one shared record that stays empty until the first show, so calls before then do
 * nothing or are answered with defaults, except that a host is remembered. On show and on hide
 * alike, the feed goes before the surface.
 */
#include "Notch/IslandSurface.h"

#include "Bar/BarPresenter.h"
#include "Notch/DropZoneOverlay.h"
#include "Notch/IslandPresenter.h"
#include "platform/Desktop/FloatingPanel.h"
#include "platform/Desktop/FullScreenWatcher.h"

#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

IslandSurface::IslandSurface(std::shared_ptr<DelayScheduler> scheduler, AgentCardInstaller agentCard)
    : m_dropZones(std::make_unique<DropZoneOverlay>())
{
    m_model.hasAgentView = bool(agentCard);
    m_controller = std::make_unique<NotchController>(m_model, m_desktop, std::move(scheduler),
                                                     [this, agentCard](const QRectF &frame) {
        auto window = std::make_unique<NotchWindow>(m_model, frame);
        window->attach(m_controller.get());
        if (agentCard)
            agentCard(*window->view(), m_model);
        // A borrowed pointer: the controller receives the window itself, and a later call of this
        // factory puts the newer window here.
        m_window = window.get();
        return window;
    });
    m_controller->showDropZones = [this](const NotchScreen &screen, std::optional<NotchEdge> target, double depth,
                                         double length) {
        // The screen's frame is flipped against the primary screen's height before it reaches the
        // overlay, and reduced motion is read anew on each call.
        m_dropZones->show(NotchScreenPlacement::flipped(screen.frame, QtNotchDesktop::primaryHeight()), target, depth,
                          length, m_desktop.reduceMotion());
    };
    m_controller->hideDropZones = [this] { m_dropZones->hide(); };
    followScreens();
    // A window of another application entering or leaving full screen, or
    // another one becoming active, is looked at at once.
    QObject::connect(m_desktop.fullScreenWatcher(), &FullScreenWatcher::changed, m_watching.get(), [this] {
        // While the island is hidden the change is ignored; show() places it again anyway.
        if (m_shown)
            m_controller->fullScreenMayHaveChanged();
    });
    // Glass needs a compositor: the surface follows one starting or stopping.
    QObject::connect(FloatingPanel::CompositorWatch::instance(), &FloatingPanel::CompositorWatch::changed, m_watching.get(),
                     [this] {
                         // Without a panel there is nothing to place again.
                         if (m_controller->panel())
                             m_controller->relocate();
                     });
}

void IslandSurface::followScreens()
{
    // Captures only `this`, since the screenAdded handler keeps a copy after this function has
    // returned.
    const auto watch = [this](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, m_watching.get(), [this] { screensChanged(); });
    };
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, m_watching.get(), [this, watch](QScreen *screen) {
        watch(screen);
        screensChanged();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, m_watching.get(), [this] { screensChanged(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, m_watching.get(), [this] { screensChanged(); });
}

void IslandSurface::screensChanged()
{
    // Three signals in one pass of the event loop lead to one placement: the first sets the flag
    // and queues the timer, the other two return here.
    if (m_placePending)
        return;
    m_placePending = true;
    // After the burst: a screen that goes often takes its neighbours'
    // positions with it, in several signals.
    QTimer::singleShot(0, m_watching.get(), [this] {
        // Cleared before the call, so that a change arriving during the placement queues another
        // one instead of being lost.
        m_placePending = false;
        m_controller->screensChanged();
    });
}

IslandSurface::~IslandSurface()
{
    // Ends the desktop connections and a placement still queued, as their lambdas use `this` and
    // the controller.
    m_watching.reset();
    // The controller's callbacks point at the overlay: end them first.
    m_controller.reset();
}

void IslandSurface::show()
{
    if (m_shown)
        return;
    m_shown = true;
    if (!m_started) {
        // The controller's pointer poll, full-screen check and clock start once.
        m_started = true;
        m_controller->show();
    }
    // A show after a hide skips the start above and renews just the visibility and the place, as
    // the screens may have changed meanwhile.
    m_controller->applyVisibility(NotchVisibility::onHover);
    m_controller->relocate();
}

void IslandSurface::hide()
{
    // The controller is kept and m_started stays true, so the next show() resumes it rather than
    // starting it again.
    m_shown = false;
    m_dropZones->hide();
    m_controller->applyVisibility(NotchVisibility::hidden);
}

void IslandSurface::plugInto(BarPresenter &presenter, AgentCardInstaller agentCard)
{
    // Made on first show: the island's windows and the presenter that feeds
    // them. The presenter goes first, as it holds the surface's controller.
    struct Held {
        std::unique_ptr<IslandSurface> surface;
        std::unique_ptr<IslandPresenter> feed;
        // A host attached before the first show waits here until there is a feed to give it to.
        NotchHost host;
    };
    // The callbacks share ownership of this record, so the island lives until the last of them is
    // dropped.
    auto held = std::make_shared<Held>();
    // Center, hub and defaults are read once, here, and not again at show time, so the center and
    // the hub must still exist at the first show.
    WatchCenter *center = presenter.center();
    AgentHubbing *hub = presenter.hub();
    std::shared_ptr<QSettings> defaults = presenter.defaults();
    // Turns null when the presenter is destroyed; the sound and terminal callbacks check it before
    // use.
    QPointer<BarPresenter> owner(&presenter);
    presenter.island.show = [held, center, hub, defaults, agentCard, owner] {
        if (!held->surface) {
            auto scheduler = DelayScheduler::timers();
            held->surface = std::make_unique<IslandSurface>(scheduler, agentCard);
            // Without a watch center there is no feed: the island can still be shown, but peek,
            // greet and the other feed calls do nothing.
            if (center) {
                held->feed = std::make_unique<IslandPresenter>(held->surface->controller(), *center, hub, defaults,
                                                               scheduler);
                held->feed->attach(held->host);
                // One sound path for both surfaces.
                held->feed->focusProcess = [owner](qint32 pid) {
                    // Looked up at the time of the call, so a function set or replaced on the
                    // presenter later is the one used.
                    if (owner && owner->focusProcess)
                        owner->focusProcess(pid);
                };
                held->feed->play = [owner](const QString &sound) {
                    if (owner && owner->play)
                        owner->play(sound);
                };
            }
        }
        // The feed places the island on its saved edge first, so the panel
        // is made there rather than made on the right and moved over.
        if (held->feed)
            held->feed->show();
        held->surface->show();
    };
    presenter.island.hide = [held] {
        // The feed stops first, so it no longer publishes to a surface that is being hidden.
        if (held->feed)
            held->feed->hide();
        if (held->surface)
            held->surface->hide();
    };
    presenter.island.peek = [held](const QList<WatchCenter::Fire> &fires) {
        // Fires that come before the first show are dropped, not kept for later.
        if (held->feed)
            held->feed->peek(fires);
    };
    presenter.island.agentAsks = [held](const QUuid &session) {
        if (held->feed)
            held->feed->agentAsks(session);
    };
    presenter.island.askFirst = [held](const QString &kind) {
        if (held->feed)
            held->feed->askFirst(kind);
    };
    presenter.island.greet = [held] {
        if (held->feed)
            held->feed->greet();
    };
    presenter.island.defaultsChanged = [held] {
        if (held->feed)
            held->feed->defaultsChanged();
    };
    presenter.island.pinOpen = [held] {
        // A toggle would release an island already pinned, so the state is checked first and a
        // second call changes nothing.
        if (held->surface && !held->surface->model().state().isPinned)
            held->surface->controller().togglePinned();
    };
    presenter.island.geometry = [held] {
        BarPresenter::Island::Geometry geometry;
        // Before the first show there are no frames to report, so the caller gets the default
        // geometry.
        if (!held->surface)
            return geometry;
        const NotchController &controller = held->surface->controller();
        geometry.notch = controller.notchScreenFrame();
        geometry.open = controller.openNotchScreenFrame();
        geometry.gear = controller.gearScreenPoint();
        geometry.edge = held->surface->model().state().edge;
        return geometry;
    };
    presenter.island.attach = [held](const NotchHost &host) {
        held->host = host;
        if (held->feed)
            held->feed->attach(host);
    };
}
