#pragma once
// The island as one piece on the real desktop: its view model, the window
// controller with its panel window, and the drop-zone overlay its move drag
// shows. The presenter that feeds cells owns one and shows or hides it as
// the display style asks.

#include "Notch/NotchController.h"
#include "Notch/NotchViewModel.h"
#include "Notch/NotchWindow.h"

#include <memory>

class BarPresenter;
class DropZoneOverlay;

class IslandSurface {
public:
    explicit IslandSurface(std::shared_ptr<DelayScheduler> scheduler = DelayScheduler::timers());
    ~IslandSurface();

    NotchViewModel &model() { return m_model; }
    NotchController &controller() { return *m_controller; }
    QtNotchDesktop &desktop() { return m_desktop; }
    NotchWindow *window() const { return m_window; }

    void show();
    void hide();
    // Lends the presenter an island it shows while the style asks for one;
    // made on first use, so a run that keeps the bar never builds its windows.
    static void plugInto(BarPresenter &presenter);
    bool isShown() const { return m_shown; }

private:
    NotchViewModel m_model;
    QtNotchDesktop m_desktop;
    std::unique_ptr<NotchController> m_controller;
    std::unique_ptr<DropZoneOverlay> m_dropZones;
    NotchWindow *m_window = nullptr;
    bool m_shown = false;
    bool m_started = false;
};
