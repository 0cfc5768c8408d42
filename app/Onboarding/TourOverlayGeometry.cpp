/*
 * Turns rectangles reported by the surface into window positions for the tour card and the welcome
 * window, and picks the pointer's spot for a step. The card and welcome paths are the same: choose
 * a screen, flip surface and screen into y-up space, let the placement rules decide, then flip the
 * answer back. Every flip uses the primary screen's height, taken once at construction, so an
 * instance describes the screens as they were then. The side and pointer queries are static and
 * need no screen list.
 */
#include "Onboarding/TourOverlayGeometry.h"

#include "platform/Desktop/ScreenGeometry.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

QRect TourOverlayGeometry::Pointer::frame() const
{
    return QRect(int(at.x()) - pointerSize / 2, int(at.y()) - pointerSize / 2, pointerSize, pointerSize);
}

TourOverlayGeometry::TourOverlayGeometry(QList<Screen> screens) : m_screens(std::move(screens))
{
    // An empty list leaves the height at 0, which does no harm because card and welcome return
    // before any flip.
    if (!m_screens.isEmpty())
        m_primaryHeight = m_screens.constFirst().frame.height();
}

TourOverlayGeometry TourOverlayGeometry::desktop()
{
    QList<Screen> screens;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        screens << Screen{QRectF(primary->geometry()), QRectF(primary->availableGeometry())};
    // The primary is already in the list, so it is skipped here to keep it first and unduplicated.
    for (QScreen *each : QGuiApplication::screens())
        if (each != primary)
            screens << Screen{QRectF(each->geometry()), QRectF(each->availableGeometry())};
    return TourOverlayGeometry(std::move(screens));
}

QRectF TourOverlayGeometry::up(const QRectF &rect) const { return ScreenGeometry::flipped(rect, m_primaryHeight); }

QRect TourOverlayGeometry::down(const QRectF &rect) const
{
    return ScreenGeometry::flipped(rect, m_primaryHeight).toRect();
}

std::optional<TourOverlayGeometry::Screen> TourOverlayGeometry::screenOf(const QRectF &area) const
{
    // The centre test runs over all screens first, so an area straddling two goes to the one
    // holding its middle, even if the other is listed earlier.
    for (const Screen &screen : m_screens)
        if (screen.frame.contains(area.center()))
            return screen;
    for (const Screen &screen : m_screens)
        if (screen.frame.intersects(area))
            return screen;
    return std::nullopt;
}

std::pair<std::optional<QRectF>, std::optional<TourOverlayGeometry::Screen>>
TourOverlayGeometry::placeOn(const std::optional<QRectF> &reach) const
{
    if (reach)
        if (const auto screen = screenOf(*reach))
            return {up(*reach), screen};
    // A reach that touches no screen is dropped too, so the placement rules see no surface at all.
    if (m_screens.isEmpty())
        return {std::nullopt, std::nullopt};
    return {std::nullopt, m_screens.constFirst()};
}

QRect TourOverlayGeometry::card(QSizeF size, const std::optional<QRectF> &reach) const
{
    const auto [surface, screen] = placeOn(reach);
    if (!screen)
        return {};
    return down(TourPlacement::frame(size, surface, up(screen->frame), up(screen->available), tourPanels));
}

QRect TourOverlayGeometry::welcome(QSizeF size, const std::optional<QRectF> &reach) const
{
    const auto [surface, screen] = placeOn(reach);
    if (!screen)
        return {};
    return down(OnboardingPlacement::frame(size, surface, up(screen->frame), up(screen->available)));
}

std::optional<OnboardingPlacement::Side> TourOverlayGeometry::sideOf(const QRectF &surface, const QRectF &screen)
{
    if (!screen.contains(surface.center()))
        return std::nullopt;
    // Which edge is nearest reads the same either way up once both are
    // turned over about the screen's own middle.
    const double h = screen.top() + screen.bottom();
    // With a screen from 0 to 1080, a bar at y 0 and 30 high moves to 1050, while the screen maps
    // onto itself.
    const auto turned = [h](const QRectF &r) { return QRectF(r.x(), h - r.y() - r.height(), r.width(), r.height()); };
    return OnboardingPlacement::side(turned(surface), turned(screen));
}

std::optional<TourOverlayGeometry::Pointer> TourOverlayGeometry::pointer(TourStep step, const Surface &surface)
{
    const auto hover = [&]() -> std::optional<Pointer> {
        if (!surface.frame)
            return std::nullopt;
        return Pointer{surface.frame->center(), QStringLiteral("Hover")};
    };
    const auto click = [](const std::optional<QPointF> &at) -> std::optional<Pointer> {
        if (!at)
            return std::nullopt;
        return Pointer{*at, QStringLiteral("Click")};
    };
    switch (step) {
    case TourStep::island: return hover();
    // A folded surface has to be hovered open before its button can be clicked.
    case TourStep::gear: return surface.open ? click(surface.gear) : hover();
    case TourStep::alerted:
    case TourStep::agent: return surface.open ? std::nullopt : hover();
    case TourStep::inbox: return surface.open ? click(surface.inbox) : hover();
    default: return std::nullopt;
    }
}
