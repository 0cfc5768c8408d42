/*
 * Hosts the island's QML scene in a floating panel, turns its window events into controller calls,
 * and answers the controller's questions about screens, pointer and desktop. Frames are kept in
 * y-up coordinates and flipped against the primary screen's height on their way to Qt. Two shapes
 * are tracked apart: the input shape decides where clicks land, the drawn region what is visible
 * without a compositor. Mouse events meet the event filter first, which hands them to the
 * controller or lets them through to the card's own controls.
 */
#include "Notch/NotchWindow.h"
#include "Theme/DesktopLook.h"

#include "Notch/NotchController.h"
#include "Notch/NotchViewModel.h"
#include "WatchCenter/Log.h"
#include "platform/Desktop/DesktopSettings.h"
#include "platform/Desktop/FloatingPanel.h"
#include "platform/Desktop/FullScreenWatcher.h"
#include "platform/Desktop/PointerMotionWatch.h"

#include <QtCore/QTimer>
#include <utility>
#include <QtCore/QVariantAnimation>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtWidgets/QMenu>

using NotchScreenPlacement::flipped;

NotchWindow::NotchWindow(NotchViewModel &model, const QRectF &frame)
    : m_model(model), m_view(std::make_unique<QQuickView>())
{
    m_view->setColor(Qt::transparent);
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    // Must come before setSource, which builds the root object with these properties. The import
    // path too has to be known by then.
    m_view->setInitialProperties({{QStringLiteral("island"), QVariant::fromValue(&model)}});
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Notch/NotchRoot.qml")));
    m_view->setTitle(QStringLiteral("Quenlark island"));
    FloatingPanel::prepare(m_view.get());
    // The callback reads m_frame when it runs, not now, so it follows later setFrame calls.
    FloatingPanel::keepPlaced(m_view.get(),
                              [this] { return flipped(m_frame, QtNotchDesktop::primaryHeight()).toRect(); });
    setFrame(frame);
    m_view->installEventFilter(this);
    applyInputShape();
    // Each start() begins the 600 ms again, so a run of changes is trimmed once, after the last.
    m_drawnSettle.setSingleShot(true);
    m_drawnSettle.setInterval(600); // the slowest unfolding and card glide
    connect(&m_drawnSettle, &QTimer::timeout, this, [this] {
        m_drawnShown = m_drawnTarget;
        FloatingPanel::setDrawnRegion(m_view.get(), m_drawnShown);
    });
    connect(&m_model, &NotchViewModel::changed, this, &NotchWindow::updateDrawnRegion);
    // The benchmarks wait for this line: the island is on screen.
    connect(m_view.get(), &QQuickWindow::frameSwapped, this, [this] {
        if (!m_firstFrame) {
            m_firstFrame = true;
            qCInfo(Log::notch(), "island: first frame");
        }
    });
    connect(&m_model, &NotchViewModel::changed, this, [this] {
        if (m_model.state().isExpanded != m_loggedExpanded) {
            m_loggedExpanded = m_model.state().isExpanded;
            qCDebug(Log::notch(), m_loggedExpanded ? "island: unfolded" : "island: folded");
        }
    });
    connect(FloatingPanel::CompositorWatch::instance(), &FloatingPanel::CompositorWatch::changed, this,
            &NotchWindow::updateDrawnRegion);
    updateDrawnRegion();
}

// Going from shape A to B, the window is first cut to A and B together and, once the timer fires,
// to B alone. A shape C arriving in between joins the union and restarts the wait, so what is
// still moving isn't cut off.
void NotchWindow::updateDrawnRegion()
{
    // With a compositor the window keeps its rectangle (the panel lifts any
    // cut on its own), and nothing here needs working out.
    if (FloatingPanel::CompositorWatch::instance()->compositing())
        return;
    const QRegion target = m_model.drawnRegion();
    // An unchanged target needs no work if it is already shown or the timer is running to trim to
    // it. Returning here also keeps repeated change signals from pushing the timer back again and
    // again.
    if (target == m_drawnTarget && (m_drawnShown == target || m_drawnSettle.isActive()))
        return;
    const bool first = m_drawnShown.isEmpty() && m_drawnTarget.isEmpty();
    m_drawnShown = first ? target : m_drawnShown.united(target);
    m_drawnTarget = target;
    FloatingPanel::setDrawnRegion(m_view.get(), m_drawnShown);
    if (m_drawnShown != m_drawnTarget)
        m_drawnSettle.start();
}

// Defaulted here because the header only forward-declares QQuickView, and unique_ptr needs the
// full type to delete it.
NotchWindow::~NotchWindow() = default;

// The frame the controller asked for: the window manager may take a moment
// to move a newly mapped window there.
QRectF NotchWindow::frame() const { return m_frame; }

void NotchWindow::setFrame(const QRectF &frame)
{
    m_frame = frame;
    m_view->setGeometry(flipped(frame, QtNotchDesktop::primaryHeight()).toRect());
}

void NotchWindow::orderFront()
{
    m_view->show();
    m_view->setGeometry(flipped(m_frame, QtNotchDesktop::primaryHeight()).toRect());
    if (!m_claimed) {
        FloatingPanel::claimState(m_view.get());
        m_claimed = true;
    }
    m_view->raise();
    applyInputShape();
}

// The menu goes first, or it would stay open over a hidden island.
void NotchWindow::orderOut()
{
    dismissMenu();
    m_view->hide();
}

bool NotchWindow::isVisible() const { return m_view->isVisible(); }

void NotchWindow::setInteractiveRects(const QList<QRectF> &rects)
{
    if (rects == m_rects)
        return;
    m_rects = rects;
    applyInputShape();
}

// Only records the value for ignoresMouseEvents() to report. The window itself is untouched, since
// the input shape is what lets clicks through.
void NotchWindow::setIgnoresMouseEvents(bool ignores) { m_ignores = ignores; }

// The input shape is the live rectangles themselves, so the window server
// lets every other click through whatever the poll last saw.
void NotchWindow::applyInputShape()
{
    QList<QRect> region;
    // Rounds outwards to whole pixels: a span from 10.4 to 20.6 becomes 10 to 21, so no live edge
    // is lost.
    for (const QRectF &rect : m_rects)
        region << rect.toAlignedRect();
    FloatingPanel::setInputRegion(m_view.get(), region);
}

void NotchWindow::setAcceptsKey(bool accepts)
{
    m_view->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

bool NotchWindow::isKey() const { return m_view->isActive(); }

// hide() also sends a Hide event through eventFilter, which cancels a press or drag under way.
void NotchWindow::resignKey()
{
    // Hiding and showing again gives up the keyboard without a visible gap.
    m_view->hide();
    m_view->show();
}

void NotchWindow::setPointingCursor(bool pointing)
{
    if (pointing)
        m_view->setCursor(Qt::PointingHandCursor);
    else
        m_view->unsetCursor();
}

void NotchWindow::setOpacity(double opacity) { m_view->setOpacity(opacity); }

// Starts at the present opacity, so a half-faded window doesn't jump back. done is called without
// a check, so it must not be empty. If the window is destroyed first, the fade goes with it and
// done doesn't run. The window is still shown, at opacity 0, when done is called.
void NotchWindow::fadeOut(int ms, std::function<void()> done)
{
    auto *fade = new QVariantAnimation(this);
    fade->setStartValue(m_view->opacity());
    fade->setEndValue(0.0);
    fade->setDuration(ms);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { m_view->setOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [done = std::move(done)] { done(); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

namespace {

// The order of the tests matters: an empty title makes a separator whatever else the entry holds,
// and an entry with a submenu ignores its own action and check mark. Only checked entries become
// checkable, so the others show no empty box.
void fill(QMenu &menu, const QList<NotchController::MenuEntry> &entries)
{
    for (const NotchController::MenuEntry &entry : entries) {
        if (entry.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        if (!entry.submenu.isEmpty()) {
            fill(*menu.addMenu(entry.title), entry.submenu);
            continue;
        }
        QAction *action = menu.addAction(entry.title);
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
        if (!entry.shortcut.isEmpty())
            action->setShortcut(QKeySequence(entry.shortcut));
        if (entry.action)
            QObject::connect(action, &QAction::triggered, action, entry.action);
    }
}

} // namespace

void NotchWindow::showMenu(QPointF global)
{
    // The menu lives on the stack while exec() runs its own event loop, so other events, and with
    // them dismissMenu(), can still arrive. m_menu is a QPointer and turns null by itself when the
    // menu is destroyed on return.
    QMenu menu;
    menu.setObjectName(QStringLiteral("islandMenu"));
    fill(menu, m_controller->contextMenu());
    // The island never takes the focus, so the menu's keys (Escape, the
    // arrows, Return) would go to the window that has it: the menu takes the
    // keyboard as soon as it is on screen (a grab fails until it is mapped).
    QTimer grab;
    grab.setInterval(10);
    int tries = 0;
    connect(&grab, &QTimer::timeout, &menu, [&] {
        QWindow *window = menu.windowHandle();
        // Tries every 10 ms and gives up after 100 tries, about one second, so a grab that keeps
        // failing doesn't leave the timer running while the menu is open.
        if (++tries > 100 || (window && menu.isVisible() && window->setKeyboardGrabEnabled(true)))
            grab.stop();
    });
    grab.start();
    m_menu = &menu;
    menu.exec(global.toPoint());
    grab.stop();
}

void NotchWindow::dismissMenu()
{
    if (m_menu)
        m_menu->close();
}

// The point is in window coordinates. A card name not listed here counts as no card, so a new card
// with controls of its own needs a branch, or its presses go to the controller.
bool NotchWindow::onCard(QPointF point) const
{
    const QString card = m_model.card();
    if (card == QLatin1String("agent"))
        return m_model.agentCardRect().contains(point);
    if (card == QLatin1String("reset"))
        return m_model.resetCard().value(QStringLiteral("rect")).toRectF().contains(point);
    if (card == QLatin1String("tooltip"))
        return m_model.tooltipRect().contains(point);
    return false;
}

// Returning true keeps an event from the QML scene, false lets it through. A left press decides
// who owns the gesture, card or controller, and the moves and release follow that choice even if
// the pointer has crossed the card's edge.
bool NotchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view.get() || !m_controller)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            showMenu(mouse->globalPosition());
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_cardPress = onCard(mouse->position());
        if (m_cardPress)
            return false; // the card's buttons, fields and rows
        // Ctrl, not Alt: window managers take Alt-drag to move windows
        // themselves, and none takes Ctrl-drag.
        if (mouse->modifiers() & Qt::ControlModifier) {
            m_optionDrag = true;
            // Global positions, because the window may move under the pointer during the drag and
            // local ones would shift with it.
            m_lastDrag = mouse->globalPosition();
            m_controller->beginOptionDrag();
        } else {
            m_controller->handleClick(mouse->position());
        }
        return true;
    }
    case QEvent::Enter:
    case QEvent::Leave:
        // The pointer came onto the live island or left it: seen at once,
        // not at the next look.
        m_controller->pointerEvent();
        return false;
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_controller->pointerEvent();
            return false;
        }
        if (m_cardPress)
            return false;
        if (m_optionDrag) {
            // The step since the last move, not since the press: 100 to 103 to 107 gives 3, then
            // 4.
            const QPointF delta = mouse->globalPosition() - m_lastDrag;
            m_lastDrag = mouse->globalPosition();
            m_controller->dragged(delta.x(), delta.y());
        } else {
            m_controller->mouseDragged(mouse->position());
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        // Reads and clears the flag in one step. The release of a press that began on the card
        // goes to the card, not to mouseUp().
        if (std::exchange(m_cardPress, false))
            return false;
        m_optionDrag = false;
        m_controller->mouseUp();
        return true;
    case QEvent::UngrabMouse:
    case QEvent::FocusOut:
    case QEvent::Hide:
        m_optionDrag = false;
        m_controller->cancelPointer();
        return false;
    default:
        return false;
    }
}

// ---- the desktop -------------------------------------------------------------

double QtNotchDesktop::primaryHeight()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    // QRect::bottom() is top plus height minus 1: a screen 1080 high at 0 gives 1079, and the
    // added 1 makes it 1080.
    return primary ? primary->geometry().bottom() + 1 : 0;
}

QList<NotchScreen> QtNotchDesktop::screens() const
{
    QList<NotchScreen> list;
    const double h0 = primaryHeight();
    QList<QScreen *> screens = QGuiApplication::screens();
    // The primary screen first, as the display choice's fall-back.
    std::stable_partition(screens.begin(), screens.end(), [](QScreen *s) { return s == QGuiApplication::primaryScreen(); });
    for (QScreen *screen : screens) {
        // Without a serial number two monitors of one model would share this id, so the screen's
        // name is used instead.
        QString id = QStringList{screen->manufacturer(), screen->model(), screen->serialNumber()}.join(QLatin1Char('/'));
        if (screen->serialNumber().isEmpty())
            id = screen->name();
        list << NotchScreen{id, flipped(QRectF(screen->geometry()), h0),
                            screen == QGuiApplication::primaryScreen() ? injectedNotch : std::nullopt};
    }
    return list;
}

QPointF QtNotchDesktop::pointer() const { return flipped(QPointF(QCursor::pos()), primaryHeight()); }

bool QtNotchDesktop::leftButtonDown() const { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

QtNotchDesktop::QtNotchDesktop() = default;
QtNotchDesktop::~QtNotchDesktop() = default;

FullScreenWatcher *QtNotchDesktop::fullScreenWatcher() const
{
    if (!m_fullScreen)
        m_fullScreen = std::make_unique<FullScreenWatcher>();
    return m_fullScreen.get();
}

// A null screen means the first of screens(), which is the primary one; with no screens the answer
// is false. Frames are y-up, so the rectangle is flipped back to Qt's coordinates before the
// watcher is asked.
bool QtNotchDesktop::fullScreenAppFrontmost(const NotchScreen *screen) const
{
    QRectF frame;
    if (screen) {
        frame = screen->frame;
    } else {
        const QList<NotchScreen> all = screens();
        if (all.isEmpty())
            return false;
        frame = all.first().frame;
    }
    return fullScreenWatcher()->fullScreenOn(flipped(frame, primaryHeight()).toRect());
}

bool QtNotchDesktop::awaitMotion(std::function<void()> moved)
{
    // Connected once. The lambda reads m_moved when the signal comes, so a later call replaces the
    // callback without adding a second connection.
    if (!m_motion) {
        m_motion = std::make_unique<PointerMotionWatch>();
        QObject::connect(m_motion.get(), &PointerMotionWatch::moved, m_motion.get(), [this] {
            // A copy: the call may stop the wait, which forgets the callback.
            if (const std::function<void()> moved = m_moved)
                moved();
        });
    }
    // On false the callback isn't stored and nothing is watched, so the caller has to notice
    // motion some other way.
    if (!m_motion->available())
        return false;
    m_moved = std::move(moved);
    m_motion->setWatching(true);
    return true;
}

void QtNotchDesktop::stopAwaitingMotion()
{
    // Cleared before the watch stops, so a signal that still comes through finds no callback.
    m_moved = nullptr;
    if (m_motion)
        m_motion->setWatching(false);
}

bool QtNotchDesktop::compositing() const { return FloatingPanel::compositing(); }

bool QtNotchDesktop::dark() const { return DesktopLook::desktopDark(); }

// Read once: the desktop's contrast wish rarely changes while running, and
// the fall-back asks a helper program.
bool QtNotchDesktop::reduceTransparency() const
{
    static const bool on = ReduceTransparency::isOn();
    return on;
}

#include "moc_NotchWindow.cpp"
