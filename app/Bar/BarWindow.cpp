/*
 * Runs the edge bar's windows from one shared model: when the model reports a change, the bar is
 * placed and its input and drawn regions updated before the QML panels are told to redraw. Pointer
 * handling hangs on a single-shot timer; a tick packs the current state into a BarPointer::Input,
 * carries out what BarPointer::step() returns, then picks the next wait. That wait is short near
 * the tab or while expanded, and far away it becomes a sleep until the pointer moves. The side
 * panel is fitted against the bar's placed frame, so the bar has to be placed first, and much of
 * the code returns early until show() has made the bar's view.
 */
#include "Bar/BarWindow.h"

#include "Bar/BarPlacement.h"
#include "Bar/BarShapes.h"
#include "Bar/BarSideLayout.h"
#include "WatchCenter/Log.h"
#include "platform/Desktop/FloatingPanel.h"
#include "platform/Desktop/PointerMotionWatch.h"

#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

namespace {

// Items a loader made are found through the item tree.
QQuickItem *named(QQuickItem *item, const QString &name)
{
    // Depth first, with the item tested before its children, so the first match in tree order
    // wins. The item must not be null; a name that is nowhere below gives null.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = named(child, name))
            return found;
    return nullptr;
}

} // namespace

// The caller owns the view, but the view keeps a bare pointer to `bar`, which therefore has to
// outlive it.
std::unique_ptr<QQuickView> BarWindow::makePanel(BarViewModel *bar, const QString &title, const QString &qml)
{
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setColor(Qt::transparent);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setTitle(title);
    // Has to come before setSource(), which creates the root object: properties given later would
    // miss its creation.
    view->setInitialProperties({{QStringLiteral("bar"), QVariant::fromValue(bar)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Bar/") + qml));
    FloatingPanel::prepare(view.get());
    return view;
}

BarWindow::BarWindow(QObject *parent) : QObject(parent)
{
    // The windows follow the model before the panels draw it.
    connect(&m_model, &BarModel::changed, this, [this] {
        place();
        // Needed although place() does it too: place() returns early when the frame stays the
        // same, while folding or expanding may still change what takes clicks.
        updateInputRegion();
        updateDrawnRegion();
        Q_EMIT m_viewModel.changed();
    });
    // The view model reaches the windows through these callbacks alone. They capture `this`, which
    // holds because the view model is a member of this object.
    BarViewModel::Windows &windows = m_viewModel.windows;
    windows.openMore = [this] { openMore(); };
    windows.toggleSettings = [this] { toggleSettings(); };
    windows.fold = [this] { fold(); };
    windows.refitSide = [this] { refit(); };
    windows.cardWantsHeight = [this](double height) { cardWantsHeight(height); };
    windows.cardTaken = [this] { cardTaken(); };
    windows.toolTipAt = [this](const QRectF &control, const QSizeF &size, const QString &side) {
        return toolTipAt(control, size, side);
    };
    windows.visibleFrame = [this] { return visibleFrame(); };
    m_drawnSettle = new QTimer(this);
    m_drawnSettle->setSingleShot(true);
    m_drawnSettle->setInterval(600); // the outline's spring, with room to spare
    // The outline has come to rest, so the union that updateDrawnRegion() held shrinks to the
    // target.
    connect(m_drawnSettle, &QTimer::timeout, this, [this] {
        m_drawnShown = m_drawnTarget;
        if (m_view)
            FloatingPanel::setDrawnRegion(m_view.get(), m_drawnShown);
    });
    // A compositor can start or stop without any change in the model, so its signal asks for the
    // region by itself.
    connect(FloatingPanel::CompositorWatch::instance(), &FloatingPanel::CompositorWatch::changed, this,
            &BarWindow::updateDrawnRegion);
    m_poll = new QTimer(this);
    m_poll->setSingleShot(true);
    connect(m_poll, &QTimer::timeout, this, [this] {
        // One look at the pointer serves the step and the next wait.
        const QPoint pointer = QCursor::pos();
        poll(pointer, QDateTime::currentDateTimeUtc());
        // Comes after the step so that the wait fits what the step changed: a bar it has just
        // expanded is looked at again after 33 ms.
        schedulePoll(pointer);
    });
}

BarWindow::~BarWindow()
{
    // The views go before the models they show.
    m_card.reset();
    m_side.reset();
    m_view.reset();
}


// ---- what the panels' controls ask of the windows

void BarWindow::openMore()
{
    m_model.moreOpen = true;
    m_model.publish();
    // The change handler places the bar alone; relayout() also refits the side panel and places an
    // opened card again.
    relayout();
}

void BarWindow::toggleSettings()
{
    // Flipped before showSide(), which opens the more part only while showsSettings is set and the
    // settings hook returns content.
    m_model.showsSettings = !m_model.showsSettings;
    m_model.publish();
    if (m_model.showsSettings) {
        // The pointer step is given the hovered part, so it is set here as if the pointer had
        // chosen it.
        m_model.hovered = BarLayout::Part::more;
        m_model.publish();
        showSide(BarLayout::Part::more);
        if (hooks.settingsShown)
            hooks.settingsShown();
    } else {
        closeSide();
    }
}

QPointF BarWindow::toolTipAt(const QRectF &control, const QSizeF &size, const QString &side) const
{
    QList<QRectF> open;
    // The transparent margin does not count as covered: a window of 332 x 232 blocks 300 x 200.
    const QMarginsF shadow(chromeMargin, chromeMargin, chromeMargin, chromeMargin);
    if (sideVisible())
        open << QRectF(m_side->geometry()).marginsRemoved(shadow);
    if (cardVisible())
        open << QRectF(m_card->geometry()).marginsRemoved(shadow);
    // Null when the control's centre lies on no screen; the placement then gets an empty
    // rectangle.
    const QScreen *screen = QGuiApplication::screenAt(control.center().toPoint());
    return BarToolTipPlacement::place(control, size, BarToolTipPlacement::sideNamed(side), open,
                                      screen ? QRectF(screen->geometry()) : QRectF());
}

// ---- placing

QRectF BarWindow::onScreen(const QRectF &inBar) const { return inBar.translated(m_placed.topLeft()); }

std::optional<QRectF> BarWindow::visibleFrame() const
{
    // The screen handed to show() wins, then the first one listed. With no screen at all there is
    // no frame.
    if (m_screen)
        return m_screen->visible;
    const QList<ScreenGeometry::Screen> screens = ScreenGeometry::screens();
    if (screens.isEmpty())
        return std::nullopt;
    return screens.first().visible;
}

// Can be called again to move the bar to another edge or screen: the view and the motion watch are
// made once and reused.
void BarWindow::show(const std::optional<ScreenGeometry::Screen> &screen, NotchEdge edge)
{
    // Set before publishing, because place() in the change handler reads it.
    m_screen = screen;
    if (m_model.edge != edge) {
        m_model.edge = edge;
        m_model.publish();
    }
    if (!m_view) {
        m_view = makePanel(&m_viewModel, QStringLiteral("Quenlark bar"), QStringLiteral("BarTab.qml"));
        // A callback instead of a rectangle, so that later moves of the bar are followed.
        FloatingPanel::keepPlaced(m_view.get(), [this] { return m_placed; });
        // The count's size follows its text and its place its button's, both
        // laid out after the model changed.
        if ((m_badge = m_view->rootObject() ? named(m_view->rootObject(), QStringLiteral("badge")) : nullptr)) {
            for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                                &QQuickItem::heightChanged, &QQuickItem::visibleChanged})
                connect(m_badge, signal, this, &BarWindow::updateDrawnRegion);
            // The badge's x and y are relative to its button, so a moving button shifts it in the
            // scene without any signal from the badge.
            if (QQuickItem *button = m_badge->parentItem())
                for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged})
                    connect(button, signal, this, &BarWindow::updateDrawnRegion);
        }
        // The start-up's figure: the first frame the bar puts on screen.
        connect(m_view.get(), &QQuickWindow::frameSwapped, this, [this] {
            // frameSwapped comes with every frame, hence the flag. It may be emitted on the render
            // thread; with `this` as context the handler still runs on this object's thread.
            if (!m_firstFrame) {
                m_firstFrame = true;
                qCInfo(Log::notch(), "bar: first frame");
            }
        });
    }
    if (!m_motion) {
        m_motion = new PointerMotionWatch(this);
        connect(m_motion, &PointerMotionWatch::moved, this, &BarWindow::pointerMoved);
    }
    // Placed before it is shown, so the window does not first appear somewhere else.
    relayout();
    m_view->show();
    FloatingPanel::claimState(m_view.get());
    // Repeated after show(): the call made from place() does nothing while the view is hidden.
    updateInputRegion();
    updateDrawnRegion();
    schedulePoll();
    Q_EMIT m_viewModel.changed();
}

void BarWindow::hide()
{
    closeCard();
    fold();
    if (m_view)
        m_view->hide();
    // fold() schedules a poll while the bar is still visible, so the timer and the motion watch
    // are stopped after it.
    m_poll->stop();
    stopWaiting();
}

void BarWindow::relayout()
{
    if (!m_view)
        return;
    place();
    // Follows place(), since the side panel is anchored to the bar's new m_placed.
    refit();
    if (m_cardSession)
        placeCard();
}

void BarWindow::place()
{
    if (!m_view)
        return;
    std::optional<ScreenGeometry::Screen> screen = m_screen;
    if (!screen) {
        const QList<ScreenGeometry::Screen> screens = ScreenGeometry::screens();
        if (screens.isEmpty())
            return;
        screen = screens.first();
    }
    const BarLayout layout = m_model.layout();
    const QRectF frame = BarPlacement::bar(m_model.edge, layout.panelSize(), layout.baseLength(), screen->frame,
                                           screen->visible);
    // BarPlacement works in the coordinates of ScreenGeometry::Screen; flipped() turns the result
    // into the desktop coordinates a window takes.
    const QRect placed = ScreenGeometry::flipped(frame).toRect();
    // The view's real geometry is compared as well: if the window was moved from outside, it is
    // put back although the layout gives the same frame.
    if (placed == m_placed && m_view->geometry() == placed)
        return;
    m_placed = placed;
    m_view->setGeometry(m_placed);
    updateInputRegion();
    // The tab may have come within reach of a pointer that stays still.
    if (m_waitsForMotion)
        schedulePoll();
}

void BarWindow::updateInputRegion()
{
    if (!m_view || !m_view->isVisible())
        return;
    // Folded, nothing takes a click: the tab is found by the poll. Expanded,
    // the column does.
    QList<QRect> region;
    if (m_model.expanded)
        region << m_model.layout().column().toAlignedRect();
    FloatingPanel::setInputRegion(m_view.get(), region);
}

QRegion BarWindow::drawnRegion() const
{
    const BarLayout layout = m_model.layout();
    const QRectF outline = m_model.expanded ? layout.column() : layout.tab();
    // At most 20, and never more than half the shorter side: an outline of 60 x 300 gets 20, one
    // of 10 x 80 gets 5 and so fully round ends.
    const double radius = std::min(20.0, std::min(outline.width(), outline.height()) / 2);
    QRegion drawn = BarShapes::rounded(outline, radius, m_model.edge);
    // The inbox count sits on the button's corner and reaches past the
    // outline: cut away, only a sliver of it would show.
    if (m_badge && m_badge->isVisible() && m_badge->width() > 0) {
        // Mapped to the scene, because the outline is in panel coordinates while the badge's own
        // are relative to itself.
        const QRectF pill = m_badge->mapRectToScene(QRectF(0, 0, m_badge->width(), m_badge->height()));
        drawn += BarShapes::rounded(pill, pill.height() / 2);
    }
    return drawn;
}

void BarWindow::updateDrawnRegion()
{
    // With a compositor the window keeps its rectangle and its clear pixels
    // show what lies below; without one they would show black.
    if (!m_view || FloatingPanel::CompositorWatch::instance()->compositing())
        return;
    const QRegion target = drawnRegion();
    // Nothing to do when the target is the same and is either shown already or about to be once
    // the settle timer fires.
    if (target == m_drawnTarget && (m_drawnShown == target || m_drawnSettle->isActive()))
        return;
    const bool first = m_drawnShown.isEmpty() && m_drawnTarget.isEmpty();
    // The union keeps both ends of the spring visible. From tab to column the window is cut to tab
    // plus column at once, and to the column alone 600 ms later. Joining with what is shown, not
    // with the last target, also covers a reversal halfway. The first region has nothing to spring
    // from and is taken as it is.
    m_drawnShown = first ? target : m_drawnShown.united(target);
    m_drawnTarget = target;
    FloatingPanel::setDrawnRegion(m_view.get(), m_drawnShown);
    // start() restarts a running timer, so the cut waits 600 ms from the latest change.
    if (m_drawnShown != m_drawnTarget)
        m_drawnSettle->start();
}

int BarWindow::pollInterval() const { return pollInterval(std::nullopt); }

// Expanded gives 33 ms whatever the pointer does. Folded, a pointer 100 pixels straight out from
// the tab also gives 33 ms, as it is within the reach of 120; farther out the wait follows from
// the distance. Without a pointer passed in, the cursor is read here.
int BarWindow::pollInterval(std::optional<QPointF> pointer) const
{
    if (m_model.expanded)
        return fastPollMs;
    if (!m_view)
        return slowPollMs;
    const QRectF within = BarPointer::grown(onScreen(m_model.layout().tab()), reach);
    if (!pointer)
        pointer = QCursor::pos();
    if (within.contains(*pointer))
        return fastPollMs;
    return BarPointer::idleWaitMs(BarPointer::distanceOutside(within, *pointer), slowPollMs);
}

void BarWindow::schedulePoll(std::optional<QPointF> pointer)
{
    // The idle benchmark's baseline: the same build with the bar never polling.
    static const bool disabled = qEnvironmentVariableIsSet("QUENLARK_BENCH_NO_BAR_POLL");
    if (disabled)
        return;
    if (!m_view || !m_view->isVisible()) {
        stopWaiting();
        return;
    }
    int wait = pollInterval(pointer);
    // A wait above 33 ms means folded and out of reach, the one case where sleeping until motion
    // is considered.
    if (wait > fastPollMs && mayWaitForMotion()) {
        if (!m_motion->watching()) {
            m_motion->setWatching(true);
            // Looked at again now that the watch is on: a move between the
            // first look and the watch is not missed.
            wait = pollInterval();
        }
        if (wait > fastPollMs) {
            m_waitsForMotion = true;
            // The sleep still has a timer behind it. start() replaces a pending timeout, so
            // repeated calls do not stack up polls.
            m_poll->start(warpPollMs);
            return;
        }
    }
    // Near the tab, or where motion cannot be waited for, plain polling takes over and the watch
    // is switched off.
    stopWaiting();
    m_poll->start(wait);
}

bool BarWindow::mayWaitForMotion() const
{
    // A peek ends by the clock, not by motion, so it needs the polls to go on. The null test comes
    // first because show() makes the watch.
    return m_motion && m_motion->available() && !m_model.expanded && !m_peekUntil && !sideVisible();
}

// The pointer moved while the bar slept: it looks again once a quick hand
// could have come within reach. Until then further motion changes nothing,
// so the watch rests.
void BarWindow::pointerMoved()
{
    // Motion reported after the sleep has ended is ignored, or it would restart a poll that is
    // already due.
    if (!m_waitsForMotion)
        return;
    stopWaiting();
    // Starts the timer directly: schedulePoll() would find the pointer still far, go back to sleep
    // and put the look off by 5 s.
    m_poll->start(pollInterval());
}

// Leaves m_poll running; the caller decides whether to restart or stop it.
void BarWindow::stopWaiting()
{
    m_waitsForMotion = false;
    if (m_motion)
        m_motion->setWatching(false);
}

// ---- the side panel

bool BarWindow::sideVisible() const { return m_side && m_side->isVisible(); }

void BarWindow::makeSide()
{
    // Made on first use and then kept: closing hides the view, and the next opening shows it
    // again.
    if (m_side)
        return;
    m_side = makePanel(&m_viewModel, QStringLiteral("Quenlark bar panel"), QStringLiteral("BarSide.qml"));
    FloatingPanel::keepPlaced(m_side.get(), [this] { return m_sidePlaced; });
}

void BarWindow::closeSide()
{
    if (m_side)
        m_side->hide();
    m_viewModel.setSide(std::nullopt);
    // A preview goes with its panel unless the pointer reached it.
    if (m_previewed && !m_previewKept)
        closeCard();
}

void BarWindow::showSide(BarLayout::Part part)
{
    // An opened card keeps side panels away, and a part without a frame in the current layout has
    // nothing to sit beside.
    if (!m_view || m_cardSession || !m_model.layout().frame(part)) {
        closeSide();
        return;
    }
    if (part == BarLayout::Part::more) {
        // Asked for at each opening, so the panel shows the settings as they are now. No hook, or
        // no content, closes the panel instead.
        std::optional<BarSettings> content = m_model.showsSettings && hooks.settings ? hooks.settings() : std::nullopt;
        if (!content) {
            closeSide();
            return;
        }
        m_viewModel.setSettings(std::move(content));
    } else {
        // Moving on to another part leaves the settings, so that coming back to the more part does
        // not reopen them.
        if (m_model.showsSettings) {
            m_model.showsSettings = false;
            m_model.publish();
        }
        if (part == BarLayout::Part::agents && m_model.agents.isEmpty()) {
            closeSide();
            return;
        }
    }
    makeSide();
    // Drops the frames of the part shown before. fitSide() does not clear them for the agents,
    // whose panel fills them in itself, so it has to happen here and before setSide().
    m_viewModel.rowFrames().clear();
    m_viewModel.setSide(part);
    // Fitted while still hidden on a first opening, so the panel appears at its right size and
    // place.
    fitSide();
    m_side->show();
    FloatingPanel::claimState(m_side.get());
    // Above the bar: it overlaps the bar's column.
    m_side->raise();
}

void BarWindow::refit()
{
    if (!m_view || !sideVisible() || !m_viewModel.side())
        return;
    fitSide();
}

void BarWindow::fitSide()
{
    const std::optional<BarLayout::Part> part = m_viewModel.side();
    if (!m_side || !part)
        return;
    const std::optional<BarSettings> &settings = m_viewModel.settings();
    QHash<QString, QRectF> &rowFrames = m_viewModel.rowFrames();
    QSizeF size;
    if (*part != BarLayout::Part::agents)
        rowFrames.clear();
    switch (*part) {
    case BarLayout::Part::inbox: {
        const auto rows = BarInboxRows::rows(m_model.entries, m_model.snoozable);
        const auto layout = BarSideLayout::inbox(int(rows.size()), BarInboxRows::moreText(m_model.entries).has_value());
        // The layout was made for this number of rows and in this order, so the index pairs a row
        // with its frame.
        for (qsizetype i = 0; i < rows.size(); ++i)
            rowFrames.insert(rows[i].id, layout.rows[i]);
        size = layout.size;
        break;
    }
    case BarLayout::Part::more: {
        const int rows = settings ? int(settings->rows.size()) : 0;
        const int actions = settings ? int(settings->actions.size()) : 0;
        const auto layout = BarSideLayout::settings(rows, actions);
        // Rows and actions share one table keyed by title, so titles must differ across both: an
        // equal one would replace the earlier frame.
        for (int i = 0; i < rows; ++i)
            rowFrames.insert(settings->rows[i].title, layout.rows[i]);
        for (int i = 0; i < actions; ++i)
            rowFrames.insert(settings->actions[i].title, layout.actions[i]);
        size = layout.size;
        break;
    }
    // The shadow's margin is added on both sides: a panel of 300 x 200 asks for a window of 332 x
    // 232.
    case BarLayout::Part::agents: {
        // The agents panel reports its rows itself (they scroll).
        if (QQuickItem *root = m_side->rootObject())
            if (QQuickItem *panel = named(root, QStringLiteral("agentsPanel")))
                size = QSizeF(panel->width(), panel->height()) + QSizeF(2 * chromeMargin, 2 * chromeMargin);
        break;
    }
    }
    const auto frame = m_model.layout().frame(*part);
    if (!frame)
        return;
    // m_placed is in desktop coordinates, so it is flipped back for BarPlacement, and the result
    // is flipped once more for the window.
    const QRectF barFrame = ScreenGeometry::flipped(QRectF(m_placed));
    const QRectF anchor = BarPlacement::onScreen(*frame, barFrame);
    std::optional<QRectF> visible = m_screen ? std::optional<QRectF>(m_screen->visible) : std::nullopt;
    if (!visible) {
        const QList<ScreenGeometry::Screen> screens = ScreenGeometry::screens();
        if (!screens.isEmpty())
            visible = screens.first().visible;
    }
    // Stored before it is applied: the keepPlaced() callback and the pointer step both read
    // m_sidePlaced.
    m_sidePlaced = ScreenGeometry::flipped(BarPlacement::beside(m_model.edge, anchor, size, visible)).toRect();
    m_side->setGeometry(m_sidePlaced);
    cutToPanel(m_side.get(), m_sidePlaced.size());
}

// `size` is the whole window with its margin: 332 x 232 leaves a panel of 300 x 200 at (16, 16).
void BarWindow::cutToPanel(QQuickView *view, QSize size)
{
    // The shadow's margin lets clicks through to what lies below.
    const QRect panel = QRect(QPoint(0, 0), size)
                            .adjusted(int(chromeMargin), int(chromeMargin), -int(chromeMargin), -int(chromeMargin));
    FloatingPanel::setInputRegion(view, {panel});
    // Without a compositor the shadow's margin would show black: the window
    // is then cut to the rounded panel (the platform lifts the cut when one runs).
    FloatingPanel::setDrawnRegion(view, BarShapes::rounded(panel, 18));
}

// ---- expanding, folding, peeking

void BarWindow::expand()
{
    // Returning early keeps the opened hook to real openings: a peek at an expanded bar does not
    // call it again.
    if (m_model.expanded)
        return;
    // An away time left from before would count against the newly opened bar.
    m_awaySince.reset();
    m_model.expanded = true;
    m_model.publish();
    if (hooks.opened)
        hooks.opened();
}

// Clears the pointer's state as a whole, a running peek included. A preview goes with the side
// panel unless it was kept; an opened card is not closed here.
void BarWindow::fold()
{
    m_awaySince.reset();
    m_peekUntil.reset();
    m_model.hovered.reset();
    m_model.hoveredRow.reset();
    m_model.showsSettings = false;
    closeSide();
    m_model.expanded = false;
    const bool wasOpen = m_model.moreOpen;
    m_model.moreOpen = false;
    m_model.publish();
    // Closing the more part changes the layout, so the panels are placed again; otherwise the
    // change handler's placing is enough.
    if (wasOpen)
        relayout();
    schedulePoll();
}

void BarWindow::peek(const QDateTime &until, std::optional<BarLayout::Part> showing)
{
    if (!m_view || !m_view->isVisible())
        return;
    m_peekUntil = until;
    expand();
    if (showing) {
        m_model.hovered = showing;
        m_model.publish();
        showSide(*showing);
    }
    // The bar may have been asleep for up to 5 s; now that it is expanded, this ends the sleep and
    // polls every 33 ms.
    schedulePoll();
}

// Does one step and schedules nothing itself; the timer's handler does that afterwards. Pointer
// and time are passed in, so a step can be run for any moment.
void BarWindow::poll(const QPointF &pointer, const QDateTime &now)
{
    if (!m_view || !m_view->isVisible())
        return;
    ++m_steps;
    // A window manager may map a dock where it likes; it goes back to its edge.
    if (m_view->geometry() != m_placed)
        m_view->setGeometry(m_placed);
    BarPointer::Input in;
    in.pointer = pointer;
    in.now = now;
    in.layout = m_model.layout();
    in.panelOrigin = m_placed.topLeft();
    in.expanded = m_model.expanded;
    in.hovered = m_model.hovered;
    in.hoveredRow = m_model.hoveredRow;
    in.showsSettings = m_model.showsSettings;
    in.hasAgents = !m_model.agents.isEmpty();
    // Frames of hidden panels are left unset, so the step does not take the pointer to be over
    // them.
    if (sideVisible())
        in.side = QRectF(m_sidePlaced);
    if (cardVisible())
        in.card = QRectF(m_card->geometry());
    in.cardOpened = m_cardSession.has_value();
    in.previewed = m_previewed.has_value();
    in.previewKept = m_previewKept;
    in.cardMoved = m_cardMoved;
    in.rowFrames = m_viewModel.rowFrames();
    in.awaySince = m_awaySince;
    in.peekUntil = m_peekUntil;
    const BarPointer::Actions out = BarPointer::step(in);
    // Stored before acting on the rest: expand() and fold() reset m_awaySince, and a later write
    // would undo that.
    m_awaySince = out.awaySince;
    // Set before the side panel may close below, because closeSide() closes a preview that is not
    // kept.
    if (out.keepPreview)
        m_previewKept = true;
    if (out.closeCard)
        closeCard();
    // Expanding or folding ends the step, since the other actions were worked out for the state
    // before it. Hovering is picked up by the next poll.
    if (out.expand) {
        expand();
        return;
    }
    if (out.fold) {
        fold();
        return;
    }
    // Gathers both hover changes into a single publish, and none when nothing changed.
    bool dirty = false;
    if (out.setHovered) {
        m_model.hovered = out.hovered;
        dirty = true;
    }
    if (out.setRow) {
        m_model.hoveredRow = out.row;
        dirty = true;
    }
    if (dirty)
        m_model.publish();
    // Runs after the hover is stored, as it opens the part now hovered. Opening wins if both are
    // asked for.
    if (out.showSide && m_model.hovered)
        showSide(*m_model.hovered);
    else if (out.closeSide)
        closeSide();
    // Comes last, because closeSide() above would close a preview opened earlier in the step. An
    // agent that is gone from the model by now is skipped.
    if (out.previewAgent)
        if (const auto agent = m_viewModel.agentWithID(*out.previewAgent))
            preview(*agent);
}

#include "moc_BarWindow.cpp"
