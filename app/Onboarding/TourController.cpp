/*
 * Carries a person through the tour: m_flow decides which step comes next, and this code acts it
 * out in the settings window, the Inbox and beside the bar. Buttons, reported events and watched
 * changes of the demo all feed the flow, and a changed step goes through enter(), which opens what
 * the step needs. From then on a timer keeps the ring, the card and the pointer on their targets.
 * attach() comes before start(); finish() drops the run's connections, delayed actions and
 * overlays, so a later start() begins anew.
 */
#include "Onboarding/TourController.h"

#include "Onboarding/TourOverlayGeometry.h"

#include "Agents/Hub/AgentHub.h"
#include "Bar/BarPresenter.h"
#include "Inbox/InboxModel.h"
#include "Shell/LaunchRoutes.h"
#include "Tour/Onboarding.h"
#include "Tour/TourDemo.h"
#include "WatchCenter/Log.h"
#include "WatchCenter/WatchCenter.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <algorithm>

TourController::TourController(WatchCenter &center, QObject *parent) : QObject(parent), m_center(&center)
{
    // Polls instead of listening, because windows, pages and the bar can open, move or close
    // between steps. It runs from the first enter() until finish().
    m_follow = new QTimer(this);
    m_follow->setInterval(120);
    connect(m_follow, &QTimer::timeout, this, [this] {
        updateOverlays();
        updatePointer();
    });
}

// The overlays, pointer and card are deleted in this body, while the engine that made them still
// exists. A tour cut off this way is not stored as completed.
TourController::~TourController()
{
    clearOverlays(true);
    if (m_pointer)
        delete m_pointer.data();
    if (m_card)
        delete m_card.data();
}

QQuickWindow *TourController::pointer() const
{
    return m_pointer.data();
}

// Made on first use and then shared by the card, the overlays and the pointer, so it must outlive
// all three.
QQmlEngine *TourController::engine()
{
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    return m_engine.get();
}

QQuickWindow *TourController::card() const
{
    return m_card.data();
}

void TourController::attach(const TourHost &host)
{
    m_host = host;
}

// The switch has no default, so a compiler can warn when a new step lacks a symbol; the last
// return covers values outside the enumeration.
QString TourController::symbol() const
{
    switch (m_flow.step) {
    case TourStep::island: return QStringLiteral("hand.raised.fill");
    case TourStep::gear:
    case TourStep::general: return QStringLiteral("gearshape.fill");
    case TourStep::newMonitor:
    case TourStep::create: return QStringLiteral("plus");
    case TourStep::monitorChooser:
    case TourStep::connectorChooser: return QStringLiteral("square.stack.3d.up");
    case TourStep::watching: return QStringLiteral("waveform.path.ecg");
    case TourStep::alerted:
    case TourStep::alertPage:
    case TourStep::alerts: return QStringLiteral("bell.fill");
    case TourStep::agent:
    case TourStep::agents: return QStringLiteral("apple.terminal.fill");
    case TourStep::inbox: return QStringLiteral("tray.full.fill");
    case TourStep::resolve:
    case TourStep::done: return QStringLiteral("checkmark");
    case TourStep::dashboards: return QStringLiteral("chart.bar.fill");
    case TourStep::connectors: return QStringLiteral("powerplug.fill");
    }
    return QStringLiteral("checkmark");
}

QString TourController::tint() const
{
    switch (m_flow.step) {
    case TourStep::gear:
    case TourStep::general: return QStringLiteral("graphite");
    case TourStep::agent:
    case TourStep::agents: return QStringLiteral("purple");
    case TourStep::inbox:
    case TourStep::dashboards: return QStringLiteral("blue");
    case TourStep::resolve:
    case TourStep::done: return QStringLiteral("green");
    case TourStep::alertPage:
    case TourStep::alerts: return QStringLiteral("red");
    case TourStep::connectors:
    case TourStep::connectorChooser: return QStringLiteral("teal");
    // Steps not named above are orange, so a new step gets that colour without a warning.
    default: return QStringLiteral("orange");
    }
}

// Keep this in line with primary(), which does what the title promises. The watching step has no
// title because its button does nothing: the step moves on when the demo fires.
QString TourController::primaryTitle() const
{
    if (!m_running)
        return {};
    switch (m_flow.step) {
    case TourStep::gear:
    case TourStep::inbox: return QStringLiteral("Open it for me");
    case TourStep::newMonitor:
    case TourStep::connectors:
    case TourStep::alerted: return QStringLiteral("Show me");
    // Depends on m_created as well as on the step, which is why createDemo() emits stepChanged()
    // while the step stays the same.
    case TourStep::create: return m_created ? QStringLiteral("Created") : QStringLiteral("Create monitor");
    case TourStep::watching: return {};
    case TourStep::agent:
    case TourStep::resolve: return QStringLiteral("Do it for me");
    case TourStep::done: return QStringLiteral("Done");
    default: return QStringLiteral("Next");
    }
}

// Plain for the steps where the button does something the person is invited to do themselves,
// which are the ones titled "Open it for me", "Show me" or "Do it for me".
bool TourController::primaryProminent() const
{
    switch (m_flow.step) {
    case TourStep::gear:
    case TourStep::inbox:
    case TourStep::newMonitor:
    case TourStep::connectors:
    case TourStep::alerted:
    case TourStep::agent:
    case TourStep::resolve: return false;
    default: return true;
    }
}

QVariantList TourController::formRows() const
{
    QVariantList rows;
    for (const auto &[label, value] : TourDemoData::form())
        rows << QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    return rows;
}

// Runs an action later, provided that the same run is still going. start() and finish() both raise
// m_run: an action scheduled in run 5 is dropped after finish() has made it 6, and also once a new
// start() has made it 7, although m_running is true again by then.
void TourController::schedule(int ms, std::function<void()> action)
{
    // The hook `later` has no context object that could cancel the call, so the action itself
    // checks that the controller still exists.
    QPointer<TourController> self(this);
    const quint64 run = m_run;
    auto guarded = [self, run, action = std::move(action)] {
        if (self && self->m_running && self->m_run == run)
            action();
    };
    if (later)
        later(ms, std::move(guarded));
    else
        QTimer::singleShot(ms, this, std::move(guarded));
}

// Starts a new run at the first step, or, when a run is going, just brings its step back into view
// without resetting anything.
void TourController::start()
{
    if (m_running) {
        // Brings the current step back into view.
        if (TourSteps::isAtIsland(m_flow.step))
            showCard();
        else if (m_flow.step == TourStep::resolve)
            openInbox();
        else
            showSettings();
        updateOverlays();
        return;
    }
    // The run's state is set before the connections and enter(), since the handlers they reach
    // return early while m_running is false.
    ++m_run;
    m_flow = TourFlow(TourStep::island);
    m_created = false;
    m_running = true;
    if (m_center) {
        // Handled one loop turn later, so that the flow does not move on, and open windows, from
        // inside the center's own signal.
        m_watching << connect(m_center, &WatchCenter::alertsChanged, this, [this] {
            QTimer::singleShot(0, this, &TourController::noticeDemoChanges);
        });
    }
    // A screen added or removed mid-tour: the card goes where the bar is now.
    if (qGuiApp) {
        m_watching << connect(qGuiApp, &QGuiApplication::screenAdded, this, &TourController::placeCard);
        // Placing waits one loop turn, until the removal has run its course and the remaining
        // screens are settled.
        m_watching << connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
            QTimer::singleShot(0, this, &TourController::placeCard);
        });
        m_watching << connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &TourController::placeCard);
    }
    // The hub is optional. Without it, no agent record can move the agent step on, and the tour
    // goes on with its other events and buttons.
    if (auto hub = m_host.hub.lock(); hub && hub->agentHub())
        m_watching << connect(hub->agentHub(), &AgentHub::recordsChanged, this, [this] {
            QTimer::singleShot(0, this, &TourController::noticeDemoChanges);
        });
    if (BarPresenter *bar = barPresenter()) {
        // Starting with the bar open does not count as opening it.
        m_barWasExpanded = bar->bar().viewModel().expanded();
        // The signal tells of changes in general, so the previous value is kept and just the turn
        // from closed to open counts. The captured bar is a plain pointer; finish() cuts this
        // connection.
        m_watching << connect(&bar->bar().viewModel(), &BarViewModel::changed, this, [this, bar] {
            const bool expanded = bar->bar().viewModel().expanded();
            if (expanded && !m_barWasExpanded)
                handleFlow(TourFlowEvent::islandOpened);
            m_barWasExpanded = expanded;
        });
    }
    enter();
}

void TourController::handle(TourEvent event)
{
    // Whatever is not settingsOpened is taken as the Inbox having opened, so a new kind of
    // TourEvent needs its own case here.
    handleFlow(event == TourEvent::settingsOpened ? TourFlowEvent::settingsOpened : TourFlowEvent::inboxOpened);
}

void TourController::handleFlow(TourFlowEvent event)
{
    if (!m_running)
        return;
    const TourStep before = m_flow.step;
    // The flow decides whether the event matters at the current step. If the step stays the same,
    // enter() is not run again, so a repeated event does not reopen pages.
    m_flow.handle(event);
    if (m_flow.isFinished)
        finish();
    else if (m_flow.step != before)
        enter();
}

void TourController::next()
{
    if (!m_running)
        return;
    const TourStep before = m_flow.step;
    m_flow.next();
    if (m_flow.isFinished)
        finish();
    else if (m_flow.step != before)
        enter();
}

// Going back enters the earlier step in full, so its actions run again, such as opening its page
// or scheduling the demo's firing.
void TourController::back()
{
    if (!m_running)
        return;
    const TourStep before = m_flow.step;
    m_flow.back();
    if (m_flow.step != before)
        enter();
}

// Ends the run from whichever step it is at, with the same clean-up and the same stored completion
// as a tour seen to its end.
void TourController::skip()
{
    if (!m_running)
        return;
    m_flow.skip();
    finish();
}

void TourController::primary()
{
    if (!m_running)
        return;
    switch (m_flow.step) {
    case TourStep::gear:
        if (auto settings = m_host.settings.lock())
            settings->show(true);
        // The flow is told here as well, so the step moves on even when there is no settings
        // window to report that it opened.
        handleFlow(TourFlowEvent::settingsOpened);
        break;
    case TourStep::create: createDemo(); break;
    case TourStep::watching: break;
    case TourStep::alerted: openDemoAlert(); break;
    case TourStep::newMonitor:
    case TourStep::connectors:
    case TourStep::agent:
    case TourStep::inbox:
    case TourStep::resolve: doAction(); break;
    default: next(); break;
    }
}

// Turns the step's section into the matching page. A section that matches none of the names leaves
// the page as it is, and the window is still shown.
void TourController::showSettings()
{
    auto settings = m_host.settings.lock();
    if (!settings)
        return;
    const auto section = TourSteps::section(m_flow.step);
    if (section == QStringLiteral("monitors"))
        settings->openMonitorsList();
    else if (section == QStringLiteral("alerts"))
        settings->openAlertsList();
    else if (section == QStringLiteral("agents"))
        settings->openAgentsList();
    else if (section == QStringLiteral("connectors"))
        settings->openConnectorsList();
    else if (section == QStringLiteral("dashboards"))
        settings->setSection(SettingsSection::dashboards);
    else if (section == QStringLiteral("general"))
        settings->setSection(SettingsSection::general);
    settings->show(true);
}

// doAction() calls this before the flow moves, and enter() calls it on arriving at a chooser step,
// so the same chooser may be asked for twice in a row.
void TourController::openChooser()
{
    // The chooser of the section the step (or the one it leads to) speaks of.
    auto settings = m_host.settings.lock();
    if (!settings)
        return;
    if (TourSteps::section(m_flow.step) == QStringLiteral("connectors"))
        settings->openConnectorChooser();
    else
        settings->openMonitorChooser();
    settings->show(true);
}

// Runs when the step has changed. Listeners hear of the new step first, then its windows open, and
// last come the overlays and the pointer, which need those windows to find their targets.
void TourController::enter()
{
    const TourStep step = m_flow.step;
    qCInfo(Log::watch(), "tour: %s", qUtf8Printable(TourSteps::name(step)));
    Q_EMIT stepChanged();
    switch (step) {
    case TourStep::newMonitor:
    case TourStep::create:
    case TourStep::alerts:
    case TourStep::agents:
    case TourStep::dashboards:
    case TourStep::connectors:
    case TourStep::general: showSettings(); break;
    case TourStep::watching:
        // The center is asked to fire before the flow hears of it, so that the step entered by the
        // event can already look for the demo alert.
        schedule(Tour::demoDelayMs, [this] {
            if (m_center)
                m_center->fireDemo();
            handleFlow(TourFlowEvent::demoFired);
        });
        break;
    case TourStep::agent:
    // What these steps wait for may have happened before they were entered, so the present state
    // is checked at once. That check can move the flow and enter the next step before this call
    // returns; the updates after the switch read m_flow.step afresh for that reason.
    case TourStep::inbox: noticeDemoChanges(); break;
    case TourStep::resolve:
        openInbox();
        noticeDemoChanges();
        break;
    case TourStep::monitorChooser:
    case TourStep::connectorChooser: openChooser(); break;
    case TourStep::alertPage: openDemoAlert(); break;
    // The demo goes on reaching the last step, and finish() calls endDemo() once more, so it has
    // to bear being called twice.
    case TourStep::done: endDemo(); break;
    default: break;
    }
    if (!m_follow->isActive())
        m_follow->start();
    // The card goes into the step's window when it is up, else beside the bar.
    updateOverlays();
    updatePointer();
}

void TourController::createDemo()
{
    if (m_flow.step != TourStep::create || m_created)
        return;
    // Set before anything else happens, so a second press finds it and does not start the demo
    // again.
    m_created = true;
    if (m_center)
        m_center->startDemo();
    // The step is unchanged, but the button's title now reads "Created", and this makes the views
    // ask for it again.
    Q_EMIT stepChanged();
    schedule(createDelayMs, [this] {
        // The person may have pressed Next during the delay; without this test the tour would skip
        // a step.
        if (m_flow.step == TourStep::create)
            next();
    });
}

void TourController::openDemoAlert()
{
    const auto alert = m_center ? m_center->demoAlert() : std::nullopt;
    // Without a demo alert there is no page to open, and the step stays as it is.
    if (!alert)
        return;
    // The Inbox's own way to an alert's page: it closes first, so that it
    // does not stand over the page and the card.
    if (auto notch = m_host.notch.lock(); notch && notch->inboxModel() && notch->inboxModel()->onOpenAlert)
        notch->inboxModel()->onOpenAlert(alert->id);
    // Asked for directly too, so the page opens even when there is no bar or no Inbox model to go
    // through.
    if (auto settings = m_host.settings.lock()) {
        settings->openAlert(alert->id);
        settings->show(true);
    }
}

// Does on the person's behalf what the step asks for. The chooser and Inbox cases report their
// event themselves; resolve and agent change the demo and leave the flow to be moved by
// noticeDemoChanges().
void TourController::doAction()
{
    const auto alert = m_center ? m_center->demoAlert() : std::nullopt;
    switch (m_flow.step) {
    case TourStep::newMonitor:
        openChooser();
        handleFlow(TourFlowEvent::monitorChooserOpened);
        break;
    case TourStep::connectors:
        openChooser();
        handleFlow(TourFlowEvent::connectorChooserOpened);
        break;
    case TourStep::inbox:
        // The Inbox the tour shows counts as opened, whether or not its
        // window reports back.
        openInbox();
        handleFlow(TourFlowEvent::inboxOpened);
        break;
    case TourStep::resolve:
        // No event is sent from here: the center's alertsChanged leads to noticeDemoChanges(), the
        // same route as when the person resolves the alert by hand.
        if (alert && m_center)
            m_center->setStatus(alert->id, WatchAlert::Status::resolved);
        break;
    case TourStep::agent:
        if (alert) {
            // The hub plays the canned replay for the demo alert; no agent runs.
            if (auto hub = m_host.hub.lock())
                if (const auto session = hub->session(QStringLiteral("claude"), alert->id, alert->watchID))
                    hub->focus(*session);
        }
        break;
    default: break;
    }
}

// A source set from outside comes first. Otherwise the host's bar is known by its interface alone,
// and the cast gives null when it is another kind of presenter, so callers must be ready for null.
BarPresenter *TourController::barPresenter() const
{
    if (barSource)
        return barSource();
    if (auto notch = m_host.notch.lock())
        return dynamic_cast<BarPresenter *>(notch.get());
    return nullptr;
}

void TourController::openInbox()
{
    // Shown, never toggled: the Inbox may be open already.
    if (BarPresenter *bar = barPresenter(); bar && bar->showInbox) {
        bar->showInbox(std::nullopt);
        return;
    }
    if (m_host.routes)
        m_host.routes->toggleInbox();
}

// Compares the demo's present state with what the flow may be waiting for. It can be called at any
// time and as often as needed, because it reads the state anew and the flow judges whether an
// event fits the step.
void TourController::noticeDemoChanges()
{
    if (!m_running || !m_center)
        return;
    const auto alert = m_center->demoAlert();
    if (!alert)
        return;
    if (auto hub = m_host.hub.lock()) {
        for (const QString &id : hub->recordIDs()) {
            const auto record = hub->record(id);
            if (record && record->alertID == alert->id) {
                // One record for the demo alert is enough; a second one would only send the same
                // event again.
                handleFlow(TourFlowEvent::agentStarted);
                break;
            }
        }
    }
    // The event above may have finished the tour, and then the alert's status no longer concerns
    // it.
    if (!m_running)
        return;
    if (alert->status == WatchAlert::Status::resolved)
        handleFlow(TourFlowEvent::resolved);
    else if (alert->status == WatchAlert::Status::acknowledged)
        handleFlow(TourFlowEvent::acknowledged);
}

// The order is pages, then the hub's replay, then the alert itself. The alert's id has to be read
// while the center still has it, so that the settings can leave that very page.
void TourController::endDemo()
{
    // The pages the tour opened go back first: the demo alert's page would
    // otherwise show an alert that no longer exists.
    if (auto settings = m_host.settings.lock()) {
        const auto alert = m_center ? m_center->demoAlert() : std::nullopt;
        settings->leaveTourPages(alert ? std::optional<QUuid>(alert->id) : std::nullopt);
    }
    if (auto hub = m_host.hub.lock(); hub && hub->agentHub())
        hub->agentHub()->endDemo();
    if (m_center)
        m_center->endDemo();
}

void TourController::finish()
{
    // Disconnected first, so that the changes made by endDemo() below do not come back as events
    // of a tour that is ending.
    for (const auto &connection : std::as_const(m_watching))
        disconnect(connection);
    m_watching.clear();
    // Disarms the actions still waiting in schedule().
    ++m_run;
    endDemo();
    m_running = false;
    m_created = false;
    hideCard();
    m_follow->stop();
    // Deletion is deferred here, since this may run from a button on the card inside one of these
    // overlays.
    clearOverlays();
    // Forgotten so that the next run writes its card's place to the log again, even if it is the
    // same.
    m_cardSaid.clear();
    if (m_pointer)
        m_pointer->hide();
    // Reached by skipping as well as by going through to the end, so a skipped tour counts as
    // completed too.
    if (m_host.defaults)
        Tour::markCompleted(*m_host.defaults);
    Q_EMIT stepChanged();
    qCInfo(Log::watch(), "tour finished");
}

// Makes the floating card on first use and keeps it afterwards; hideCard() merely hides it. If it
// cannot be made, the tour runs on and a later updateOverlays() tries again.
void TourController::showCard()
{
    if (!m_card) {
        QQmlComponent component(engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Onboarding/TourCardWindow.qml")));
        if (!component.isReady()) {
            qWarning("the tour card could not be made: %s", qUtf8Printable(component.errorString()));
            return;
        }
        QObject *made = component.createWithInitialProperties({{QStringLiteral("tour"), QVariant::fromValue(this)}});
        m_card = qobject_cast<QQuickWindow *>(made);
        // The card's height can change while it is up, and its place beside the bar depends on
        // that height.
        if (m_card)
            connect(m_card, &QWindow::heightChanged, this, &TourController::placeCard);
        if (!m_card) {
            qCWarning(Log::watch(), "the tour card could not be made: %s", qUtf8Printable(component.errorString()));
            delete made;
            return;
        }
    }
    placeCard();
    m_card->show();
    m_card->raise();
}

void TourController::hideCard()
{
    if (m_card)
        m_card->hide();
}

// Places the card from its size and the bar's reach. A card that has grown beyond cardHeight keeps
// its own height, a lower one is brought up to cardHeight, and an empty frame leaves it where it
// stands.
void TourController::placeCard()
{
    if (!m_card)
        return;
    std::optional<QRectF> reach;
    if (auto notch = m_host.notch.lock())
        reach = notch->reachFrame();
    const QRect frame = TourOverlayGeometry::desktop().card(
        QSizeF(cardWidth, std::max(cardHeight, m_card->height())), reach);
    if (!frame.isEmpty())
        m_card->setGeometry(frame);
}

namespace {

// The last of a window's shown items named `name` (a later one wins, as the
// views drawn later lie on top); `sized`: only one with an area.
QQuickItem *tourLastNamed(QQuickItem *item, const QString &name, bool sized = true)
{
    // A hidden item ends the search for its whole branch, so items on pages that are not showing
    // are not found.
    if (!item || !item->isVisible())
        return nullptr;
    QQuickItem *found =
        item->objectName() == name && (!sized || (item->width() > 0 && item->height() > 0)) ? item : nullptr;
    // Overwriting the result without stopping is what makes the last match win. With two shown
    // siblings of the same name the second is returned, and a match inside an item replaces the
    // item itself.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *inner = tourLastNamed(child, name, sized))
            found = inner;
    return found;
}

QQuickItem *tourOverlayOf(QQuickWindow *window)
{
    if (!window || !window->contentItem())
        return nullptr;
    // Looks at direct children alone, because that is where updateOverlays() puts an overlay.
    for (QQuickItem *child : window->contentItem()->childItems())
        if (child->objectName() == QStringLiteral("tourOverlay"))
            return child;
    return nullptr;
}

// Tells a window by the view it holds, not by its title. The views need no area here, so a window
// not laid out yet is recognised too. The window must not be null.
std::optional<TourPlace> tourPlaceOf(QQuickWindow *window)
{
    if (tourLastNamed(window->contentItem(), QStringLiteral("settingsView"), false))
        return TourPlace::settings;
    if (tourLastNamed(window->contentItem(), QStringLiteral("inboxView"), false))
        return TourPlace::inbox;
    return std::nullopt;
}

} // namespace

// Gives the kind of window and the item names to try, in order of preference. Steps without an
// anchor get no ring.
std::optional<std::pair<TourPlace, QStringList>> TourController::ringTarget(TourStep step)
{
    const auto anchor = TourSteps::anchor(step);
    if (!anchor)
        return std::nullopt;
    // The anchors are what the views are named by. With no monitors yet the
    // page's own button stands where the corner's will be.
    if (*anchor == TourAnchor::newMonitor())
        return std::pair{TourPlace::settings, QStringList{QStringLiteral("newMonitor"), QStringLiteral("newMonitorButton")}};
    if (*anchor == TourAnchor::addConnector())
        return std::pair{TourPlace::settings, QStringList{QStringLiteral("addConnector")}};
    if (*anchor == TourAnchor::resolve())
        return std::pair{TourPlace::inbox, QStringList{QStringLiteral("action:resolve")}};
    // Any other anchor stands for a settings row named by prefix: an anchor "abc" is looked for as
    // "row_abc".
    return std::pair{TourPlace::settings, QStringList{QStringLiteral("row_") + *anchor}};
}

// Reads back the ring last set, in the overlay's own coordinates; empty for a null window, a
// window without an overlay, or an overlay with its ring off.
std::optional<QRectF> TourController::ringIn(QQuickWindow *window)
{
    QQuickItem *overlay = tourOverlayOf(window);
    if (!overlay || !overlay->property("ringed").toBool())
        return std::nullopt;
    return overlay->property("target").toRectF();
}

// Brings the ring and the card in line with the current step. It runs on every turn of the follow
// timer, so it makes things once, then just updates their properties, and can be called at any
// moment. With no tour running, it merely switches off what is left in the windows.
void TourController::updateOverlays()
{
    const auto target = m_running ? ringTarget(m_flow.step) : std::nullopt;
    // The steps taking place in the settings or Inbox window show their card
    // there, once that window is up; until then (or with it closed) the card
    // floats beside the bar.
    const std::optional<TourPlace> cardPlace =
        m_running && !TourSteps::isAtIsland(m_flow.step) ? std::optional<TourPlace>(TourSteps::place(m_flow.step))
                                                         : std::nullopt;
    bool cardInWindow = false;
    for (QWindow *each : QGuiApplication::topLevelWindows()) {
        auto *window = qobject_cast<QQuickWindow *>(each);
        // The tour's own card and pointer are top-level windows too and must not be taken as
        // places to put an overlay.
        if (!window || window == m_card || window == m_pointer || !window->isVisible())
            continue;
        QQuickItem *overlay = tourOverlayOf(window);
        const auto place = target || cardPlace ? tourPlaceOf(window) : std::nullopt;
        const bool ringsHere = target && place == target->first;
        // The test of cardPlace itself is needed because two empty optionals compare as equal,
        // which would put the card into an unrelated window. The first fitting window takes the
        // card.
        const bool cardHere = cardPlace && place == cardPlace && !cardInWindow;
        if (!ringsHere && !cardHere) {
            // An overlay no longer needed is switched off and kept, so a return to its window
            // finds it ready.
            if (overlay) {
                overlay->setProperty("ringed", false);
                overlay->setProperty("showsCard", false);
            }
            continue;
        }
        if (!overlay) {
            QQmlComponent component(engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Onboarding/TourOverlay.qml")));
            overlay = qobject_cast<QQuickItem *>(component.create());
            if (!overlay) {
                qCWarning(Log::watch(), "the tour's ring could not be made: %s", qUtf8Printable(component.errorString()));
                continue;
            }
            // The window owns it: it goes with the window.
            overlay->setParent(window->contentItem());
            // The two parents do different work: the object parent decides who deletes the
            // overlay, the item parent puts it into the scene. m_overlays holds weak pointers, so
            // a window closed mid-tour leaves empty entries there.
            overlay->setParentItem(window->contentItem());
            overlay->setProperty("reduceMotion", reduceMotion && reduceMotion());
            overlay->setProperty("tour", QVariant::fromValue(this));
            m_overlays << overlay;
        }
        overlay->setProperty("step", TourSteps::name(m_flow.step));
        overlay->setProperty("showsCard", cardHere);
        if (cardHere) {
            cardInWindow = true;
            sayCardIn(window, overlay);
        }
        if (!ringsHere) {
            overlay->setProperty("ringed", false);
            continue;
        }
        QQuickItem *anchor = nullptr;
        QString named;
        // The names are tried in order and the first one on screen wins, so the second name
        // matters when the first is not shown.
        for (const QString &name : target->second)
            if ((anchor = tourLastNamed(window->contentItem(), name))) {
                named = name;
                break;
            }
        if (anchor) {
            // Mapped from the anchor's own coordinates to the overlay's, so nesting and scrolling
            // are already included. Repeated calls let the ring follow an anchor that moves.
            const QRectF ring = anchor->mapRectToItem(overlay, QRectF(0, 0, anchor->width(), anchor->height()));
            overlay->setProperty("target", ring);
            overlay->setProperty("ringed", true);
            const QString said = named + QLatin1Char(' ') + QString::number(qRound(ring.x())) + QLatin1Char(',')
                                 + QString::number(qRound(ring.y()));
            // With the timer calling several times a second, the log line is written just when the
            // name or the rounded position differs from the last one.
            if (m_ringSaid != said) {
                m_ringSaid = said;
                qCInfo(Log::watch(), "tour: ring on %s at %d,%d %dx%d", qUtf8Printable(named), qRound(ring.x()),
                       qRound(ring.y()), qRound(ring.width()), qRound(ring.height()));
            }
        } else {
            // Not on screen (another page is shown): no ring.
            overlay->setProperty("ringed", false);
        }
    }
    if (!m_running)
        return;
    // The card shows in a window or beside the bar, not in both. showCard() also raises the card,
    // so it is called for a missing or hidden card and not on each turn of the timer.
    if (cardInWindow)
        hideCard();
    else if (!m_card || !m_card->isVisible())
        showCard();
}

void TourController::sayCardIn(QQuickWindow *window, QQuickItem *overlay)
{
    // Where the card and its buttons stand on the screen, once per step and
    // place (for people reading the log, and for driving it from outside).
    QQuickItem *card = tourLastNamed(overlay, QStringLiteral("tourCard"));
    // A card not laid out yet has no useful place. m_cardSaid stays untouched, so a later call can
    // still write the line.
    if (!card || !card->isVisible() || overlay->width() <= 0 || overlay->height() <= 0)
        return;
    QStringList parts;
    const auto at = [&](const QString &name) {
        QQuickItem *item = tourLastNamed(card, name);
        if (!item)
            return;
        // The centre in screen coordinates: a button of 80 by 30 whose corner is at 100,200 is
        // written as 140,215. Buttons the step does not show are left out.
        const QPointF centre = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
        parts << name + QLatin1Char(' ') + QString::number(qRound(centre.x())) + QLatin1Char(',')
                     + QString::number(qRound(centre.y()));
    };
    at(QStringLiteral("tourPrimary"));
    at(QStringLiteral("tourSkip"));
    at(QStringLiteral("tourBack"));
    // Mapped to the window's scene, so this frame counts from the window's corner, unlike the
    // button centres above.
    const QRectF frame = card->mapRectToItem(nullptr, QRectF(0, 0, card->width(), card->height()));
    const QString said = TourSteps::name(m_flow.step) + QLatin1Char(' ') + window->title() + QLatin1Char(' ')
                         + QString::number(qRound(frame.x())) + QLatin1Char(',') + QString::number(qRound(frame.y()))
                         + QLatin1Char(' ') + QString::number(qRound(frame.width())) + QLatin1Char('x')
                         + QString::number(qRound(frame.height())) + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
    if (m_cardSaid == said)
        return;
    m_cardSaid = said;
    qCInfo(Log::watch(), "tour: card at %s", qUtf8Printable(said));
}

void TourController::clearOverlays(bool now)
{
    // The rings were made by this controller's engine: they go before it does.
    for (const QPointer<QQuickItem> &overlay : std::as_const(m_overlays))
        if (overlay) {
            // Taken out of the scene at once, so that tourOverlayOf() cannot find and reuse an
            // overlay that is waiting for its deletion.
            overlay->setParentItem(nullptr);
            // Immediate deletion is for the destructor: a deferred one would come after the engine
            // is gone.
            if (now)
                delete overlay.data();
            else
                overlay->deleteLater();
        }
    m_overlays.clear();
}

// Works out where the floating pointer belongs at this step and moves, shows or hides it. It is
// called by the timer and by enter(), so the pointer follows a bar that opens, closes or changes
// edge.
void TourController::updatePointer()
{
    // Where the pointer stands (desktop coordinates) and what it says.
    std::optional<TourOverlayGeometry::Pointer> point;
    auto notch = m_host.notch.lock();
    BarPresenter *bar = barPresenter();
    if (m_running && notch) {
        TourOverlayGeometry::Surface surface;
        surface.open = bar && bar->bar().viewModel().expanded();
        surface.frame = notch->screenFrame();
        surface.gear = notch->gearScreenPoint();
        // The rectangle counts from the bar's own corner, so the bar's position is added: a bar at
        // 600,0 with the centre at 30,20 gives 630,20 on the desktop.
        if (bar && bar->bar().view())
            surface.inbox = QPointF(bar->bar().placed().topLeft()) + bar->bar().viewModel().inboxRect().center();
        point = TourOverlayGeometry::pointer(m_flow.step, surface);
    }
    // Empty when no tour runs, when the bar is gone, or when the geometry names no point for this
    // step. The window is then hidden and kept for later steps.
    if (!point) {
        if (m_pointer)
            m_pointer->hide();
        return;
    }
    if (!m_pointer) {
        QQmlComponent component(engine(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Onboarding/TourPointer.qml")));
        QObject *made = component.create();
        m_pointer = qobject_cast<QQuickWindow *>(made);
        if (!m_pointer) {
            qCWarning(Log::watch(), "the tour's pointer could not be made: %s", qUtf8Printable(component.errorString()));
            delete made;
            return;
        }
        m_pointer->setProperty("reduceMotion", reduceMotion && reduceMotion());
        // Flags, input region and placement are prepared before the window is first shown.
        FloatingPanel::prepare(m_pointer);
        // Every click goes through to the bar below.
        m_pointer->setFlags(m_pointer->flags() | Qt::WindowTransparentForInput);
        FloatingPanel::setInputRegion(m_pointer, {});
        // The callback is handed on and may be called after the controller is gone, so it holds a
        // weak pointer and then answers with an empty rectangle.
        FloatingPanel::keepPlaced(m_pointer, [self = QPointer<TourController>(this)] {
            return self ? self->m_pointerAt : QRect();
        });
    }
    QString edge = QStringLiteral("right");
    if (m_host.defaults)
        edge = m_host.defaults->value(QStringLiteral("notchEdge"), edge).toString();
    m_pointer->setProperty("action", point->word);
    m_pointer->setProperty("edge", edge);
    const QRect placed = point->frame();
    // Stored before the window moves, because the callback given to keepPlaced() answers with this
    // value.
    m_pointerAt = placed;
    if (m_pointer->geometry() != placed)
        m_pointer->setGeometry(placed);
    // Without a compositor only the word shows (transparent pixels would be black).
    const QRect label = m_pointer->property("labelRect").toRectF().toAlignedRect();
    // The property remembers the region last set, so the window's shape is changed just when the
    // label's rectangle has changed.
    if (m_pointer->property("drawnLabel").toRect() != label) {
        m_pointer->setProperty("drawnLabel", label);
        FloatingPanel::setDrawnRegion(m_pointer, QRegion(label));
    }
    if (!m_pointer->isVisible()) {
        m_pointer->show();
        // Called after show(), and again whenever the pointer comes back from being hidden.
        FloatingPanel::claimState(m_pointer);
    }
}

#include "moc_TourController.cpp"
