#pragma once
// The island's window controller: places the panel on its edge of the
// chosen screen, unfolds and folds it (its pointer gestures, hover, press
// and hold, drags along and off the edge, are NotchPointer's), opens it for
// peeks and the greeting and folds it over full-screen applications. Every
// delay runs on the injected scheduler, so tests drive time by hand.

#include "Inbox/DelayScheduler.h"
#include "Notch/NotchLayout.h"
#include "Notch/NotchPlatform.h"
#include "Notch/NotchViewModel.h"
#include "Theme/DesktopLook.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class NotchPointer;

class NotchController {
public:
    using PanelFactory = std::function<std::unique_ptr<NotchPanelHost>(const QRectF &frame)>;
    NotchController(NotchViewModel &model, NotchDesktop &desktop, std::shared_ptr<DelayScheduler> scheduler,
                    PanelFactory makePanel);
    ~NotchController();

    NotchViewModel &model() { return m_model; }
    NotchPanelHost *panel() const { return m_panel.get(); }

    QString displayId; // the chosen screen; empty means the first one
    bool foldsForFullScreen = true;
    std::function<void()> onRefresh;
    std::function<void()> onQuit;
    std::function<void(const QString &)> onClickProvider;
    std::function<void(const QString &)> onHoldProvider;
    std::function<bool(const QString &)> canHoldProvider;
    std::function<void(const QString &)> onRefreshProvider;
    std::function<void()> onOpenSettings;
    std::function<void(double)> onReposition;
    std::function<void(NotchEdge)> onMoveToEdge;
    std::function<void(qint64 pid)> onFocusProcess;
    // The edge picker shown while the island is moved: target edge (absent
    // hides it), resting depth and length in points.
    std::function<void(const NotchScreen &, std::optional<NotchEdge>, double, double)> showDropZones;
    std::function<void()> hideDropZones;

    static constexpr int hoverGraceMs = 250;
    static constexpr int foldGraceMs = 450;
    static constexpr int holdMs = 550;
    static constexpr double pressSlop = 8;
    static constexpr int pollMs = 300;
    // Folded, with the pointer far away and the desktop telling when it
    // moves: the pointer is looked at only this rarely (a program that warps
    // the pointer makes no motion), and after a move once a quick hand could
    // have come within reach (3 points a millisecond, at least `reachMs`).
    static constexpr int warpLookMs = 5000;
    static constexpr int reachMs = 33;
    static constexpr int fullScreenPollMs = 2000;
    static constexpr int clockMs = 30000;

    // Placement.
    void show();
    void relocate();
    void coalesceRelocate();
    void applyAlongOffset(double offset);
    void applyScale(double scale);
    void applyEdge(NotchEdge edge);
    void applyRestingBadge(std::optional<RestingBadge> badge);
    void applyVisibility(NotchVisibility visibility);
    void screensChanged() { relocate(); }
    void cellsChanged() { relocate(); }
    std::optional<NotchScreen> currentScreen() const;
    NotchVisibility visibility() const { return m_visibility; }

    // Pointer (panel-local points, y down; screen points y-up).
    void cursorMoved();
    // The panel saw the pointer come, go or move over it: handled at once,
    // and the next look planned from where it is now.
    void pointerEvent();
    // Whether the pointer is left alone until it moves (tests).
    bool awaitsMotion() const;
    void handleClick(QPointF local);
    void mouseUp();
    void mouseDragged(QPointF local);
    void togglePinned();
    void beginOptionDrag();
    void dragged(double dx, double dy);
    void endOptionDrag();
    void beginMove();
    void moveTo(QPointF screenPoint);
    void moveReleased(QPointF screenPoint);
    // The pointer grab ended without a release (ungrab, focus loss, a
    // window manager taking the pointer): every drag and press ends here.
    void cancelPointer();
    bool isOptionDragging() const;
    bool takePendingFocus();
    void agentSessionChanged();
    void expandedChanged();

    // Peeks, greeting, full screen.
    void peek(double seconds, std::optional<qint64> pid, std::optional<int> index);
    void greet();
    void fullScreenMayHaveChanged();
    void handleActiveSpaceOrAppChange();
    bool isFullScreenActive();

    // The context menu's entries, rebuilt on every right press.
    struct MenuEntry {
        QString title; // empty for a separator
        bool checked = false;
        QString shortcut;
        std::function<void()> action;
        QList<MenuEntry> submenu; // shown as a submenu when not empty
    };
    QList<MenuEntry> contextMenu(const QList<MenuEntry> &extra = {});
    // The presenter's own entries (muting alerts), asked afresh for every
    // menu; they stand after "Refresh now" when no `extra` is given.
    std::function<QList<MenuEntry>()> extraMenuItems;

    // The live rectangles as last given to the panel.
    QList<QRectF> interactiveRects() const { return m_rects; }
    void updateInteractiveRects();
    QSizeF placementSize() const;
    QPointF toLocal(QPointF screenPoint) const;

    // Where the island is on screen (y-up), for the guided tour's pointer,
    // the onboarding window and the docked inbox; all absent while there is
    // no panel. The island's rectangle as it is now (folded or not):
    std::optional<QRectF> notchScreenFrame() const;
    // The island as it is when unfolded, without its handles:
    std::optional<QRectF> openNotchScreenFrame() const;
    // The centre of the settings orb:
    std::optional<QPointF> gearScreenPoint() const;

private:
    friend class NotchPointer;
    void applySurface();
    // A panel-local rectangle (y down) on screen (y-up); the panel must exist.
    QRectF toScreen(const QRectF &local) const;
    void watchCards();
    QMetaObject::Connection m_cardsWatch;
    DesktopLook m_look;
    QMetaObject::Connection m_lookWatch;
    // The cell a usage-reset card points at: the first with the alert's id.
    std::optional<int> resetAlertIndex() const;

    struct Task {
        DelayScheduler::Handle handle = 0;
        bool pending = false;
    };
    void schedule(Task &task, qint64 ms, std::function<void()> work);
    void cancel(Task &task);
    void every(qint64 ms, std::function<void()> work);
    void setExpandedHover(bool inside);
    void expand();
    void fold();
    void endPeek();
    void runGreeting(QList<std::pair<bool, int>> steps);
    bool pointerOnIsland() const;
    bool peekHolds() const;
    void foldForFullScreen();
    void writeHovered(std::optional<int> index);
    void cancelAll();

    NotchViewModel &m_model;
    NotchState &m;
    NotchDesktop &m_desktop;
    std::shared_ptr<DelayScheduler> m_scheduler;
    PanelFactory m_makePanel;
    // Made before the panel and gone after it: a panel going away may still
    // report the pointer.
    std::unique_ptr<NotchPointer> m_pointer;
    std::unique_ptr<NotchPanelHost> m_panel;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    NotchVisibility m_visibility = NotchVisibility::onHover;
    Task m_foldWork, m_peekWork, m_pendingRelocate, m_fullScreenFollowUp;
    std::optional<std::pair<qint64, QDateTime>> m_pendingFocus;
    std::optional<QDateTime> m_peekUntil;
    std::optional<int> m_peekIndex;
    std::optional<std::pair<QDateTime, bool>> m_lastFullScreen;
    QString m_lastFullScreenScreen;
    QDateTime m_lastRelocate;
    int m_edgeChange = 0;
    QList<QRectF> m_rects;
    bool m_acceptsKey = false;
};
