#pragma once
// Where the tour's floating pieces and the welcome window stand on the
// desktop, whichever edge the surface (the island or the bar) sits on: the
// tour's card beside the surface, kept clear of its side panels; the pointer
// over what the step asks to hover or click; the welcome window beside the
// surface, and the side its cue points to. The surface tells its places in
// the desktop's coordinates (origin at the primary screen's top-left, y
// down) and windows are placed in them; the placement rules are written
// y-up, so each answer converts there and back exactly once, here.

#include "Tour/Onboarding.h"
#include "Tour/TourFlow.h"

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

class TourOverlayGeometry {
public:
    // A screen's frame and work area, in desktop coordinates.
    struct Screen {
        QRectF frame;
        QRectF available;
    };
    // The surface's places in desktop coordinates, each absent while it has
    // no window: the area the card keeps clear of, the surface's frame, its
    // settings button, the bar's Inbox button, and whether it is unfolded.
    struct Surface {
        std::optional<QRectF> reach;
        std::optional<QRectF> frame;
        std::optional<QPointF> gear;
        std::optional<QPointF> inbox;
        bool open = false;
    };
    // What the pointer says and the centre it stands on.
    struct Pointer {
        QPointF at;
        QString word;
        // Its window, `size` square, centred on `at`.
        QRect frame() const;
        bool operator==(const Pointer &) const = default;
    };
    static constexpr int pointerSize = 150;
    // The room the bar's side panels take beside it while a tour runs.
    static constexpr double tourPanels = 480;

    // `screens`: the primary one first (desktop coordinates start at its top-left).
    explicit TourOverlayGeometry(QList<Screen> screens);
    // The desktop's screens as they are now.
    static TourOverlayGeometry desktop();

    // The screen holding the centre of `area`, else the first it touches.
    std::optional<Screen> screenOf(const QRectF &area) const;
    // The tour's floating card of `size` beside the surface's reach; near
    // the top middle of the primary screen without one (or off every screen).
    QRect card(QSizeF size, const std::optional<QRectF> &reach) const;
    // The welcome window of `size` beside the surface's reach.
    QRect welcome(QSizeF size, const std::optional<QRectF> &reach) const;
    // The side of `screen` the surface's frame lies on; none when it lies
    // on another screen.
    static std::optional<OnboardingPlacement::Side> sideOf(const QRectF &surface, const QRectF &screen);
    // Where the pointer stands at `step`; none where the step shows none.
    static std::optional<Pointer> pointer(TourStep step, const Surface &surface);

private:
    QRectF up(const QRectF &rect) const;
    QRect down(const QRectF &rect) const;
    // The screen for `reach`, or the primary one with no reach to keep to.
    std::pair<std::optional<QRectF>, std::optional<Screen>> placeOn(const std::optional<QRectF> &reach) const;

    QList<Screen> m_screens;
    double m_primaryHeight = 0;
};
