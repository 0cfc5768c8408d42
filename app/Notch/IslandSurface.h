#pragma once
// The island as one piece on the real desktop: its view model, the window
// controller with its panel window, and the drop-zone overlay its move drag
// shows. The presenter that feeds cells owns one and shows or hides it as
// the display style asks.

#include "Notch/NotchController.h"
#include "Notch/NotchViewModel.h"
#include "Notch/NotchWindow.h"

#include <QtCore/QObject>

#include <functional>
#include <memory>

class BarPresenter;
class DropZoneOverlay;
class QQuickView;

class IslandSurface {
public:
    // Installs the agent card in a new island window: sets the root's
    // `agentCard` component (and whatever it needs) on the view.
    using AgentCardInstaller = std::function<void(QQuickView &view, NotchViewModel &model)>;

    explicit IslandSurface(std::shared_ptr<DelayScheduler> scheduler = DelayScheduler::timers(),
                           AgentCardInstaller agentCard = {});
    ~IslandSurface();

    NotchViewModel &model() { return m_model; }
    NotchController &controller() { return *m_controller; }
    QtNotchDesktop &desktop() { return m_desktop; }
    NotchWindow *window() const { return m_window; }

    void show();
    void hide();
    // Lends the presenter an island it shows while the style asks for one,
    // fed by an IslandPresenter; made on first use, so a run that keeps the
    // bar never builds its windows. Without `agentCard` the island opens no
    // agent card under its cells.
    static void plugInto(BarPresenter &presenter, AgentCardInstaller agentCard = {});
    bool isShown() const { return m_shown; }

    // The screens changed (added, removed, resized, a new primary one): the
    // island is placed again, once for a burst of changes.
    void screensChanged();

private:
    void followScreens();
    std::unique_ptr<QObject> m_watching = std::make_unique<QObject>(); // the desktop's signals
    bool m_placePending = false;
    NotchViewModel m_model;
    QtNotchDesktop m_desktop;
    std::unique_ptr<NotchController> m_controller;
    std::unique_ptr<DropZoneOverlay> m_dropZones;
    NotchWindow *m_window = nullptr;
    bool m_shown = false;
    bool m_started = false;
};
