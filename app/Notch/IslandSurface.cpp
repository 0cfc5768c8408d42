#include "Notch/IslandSurface.h"

#include "Bar/BarPresenter.h"
#include "Notch/DropZoneOverlay.h"

IslandSurface::IslandSurface(std::shared_ptr<DelayScheduler> scheduler)
    : m_dropZones(std::make_unique<DropZoneOverlay>())
{
    m_controller = std::make_unique<NotchController>(m_model, m_desktop, std::move(scheduler), [this](const QRectF &frame) {
        auto window = std::make_unique<NotchWindow>(m_model, frame);
        window->attach(m_controller.get());
        m_window = window.get();
        return window;
    });
    m_controller->showDropZones = [this](const NotchScreen &screen, std::optional<NotchEdge> target, double depth,
                                         double length) {
        m_dropZones->show(NotchScreenPlacement::flipped(screen.frame, QtNotchDesktop::primaryHeight()), target, depth,
                          length, m_desktop.reduceMotion());
    };
    m_controller->hideDropZones = [this] { m_dropZones->hide(); };
}

IslandSurface::~IslandSurface()
{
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
    m_controller->applyVisibility(NotchVisibility::onHover);
    m_controller->relocate();
}

void IslandSurface::hide()
{
    m_shown = false;
    m_dropZones->hide();
    m_controller->applyVisibility(NotchVisibility::hidden);
}

void IslandSurface::plugInto(BarPresenter &presenter)
{
    auto surface = std::make_shared<std::unique_ptr<IslandSurface>>();
    presenter.island.show = [surface] {
        if (!*surface)
            *surface = std::make_unique<IslandSurface>();
        (*surface)->show();
    };
    presenter.island.hide = [surface] {
        if (*surface)
            (*surface)->hide();
    };
}
