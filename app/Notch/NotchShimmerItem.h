#pragma once
// A thin ring with a bright band sweeping across it, and an optional slow
// breath: the activity ring of a cell whose agent works or waits. The band
// is a moving gradient shown 20 times a second (as slowly as a band this
// size still reads as gliding), and only while
// `running` (visible, unfolded, motion not reduced); stopped, the ring is
// steady and costs nothing. Every running ring moves on one shared tick, so
// however many rings shimmer the window draws at most 20 frames a second
// (rings on timers of their own, out of step, would each ask for frames
// of their own). A frame draws no gradient: the ring with its band at each
// place the sweep passes is drawn once, kept, and shared by every ring of
// the same look (see `picture`), and each frame repaints only the ring's own
// square. While the band rests the breath alone steps at every other tick.

#include <QtCore/QElapsedTimer>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <array>
#include <limits>

class QImage;

class NotchShimmerItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color WRITE setColor NOTIFY settingsChanged)
    Q_PROPERTY(double inset MEMBER m_inset WRITE setInset NOTIFY settingsChanged)
    Q_PROPERTY(double period MEMBER m_period WRITE setPeriod NOTIFY settingsChanged)
    Q_PROPERTY(bool breathes MEMBER m_breathes WRITE setBreathes NOTIFY settingsChanged)
    Q_PROPERTY(bool running MEMBER m_running WRITE setRunning NOTIFY runningChanged)
    // Whether frames are being drawn now (running, shown and in a window).
    Q_PROPERTY(bool animating READ animating NOTIFY runningChanged)
public:
    static constexpr int frameMs = 50; // 20 frames a second
    static constexpr double trackWidth = 2.068376068376068;

    explicit NotchShimmerItem(QQuickItem *parent = nullptr);
    // The ring as it is now, drawn with `painter` in this item's coordinates.
    void paint(QPainter *painter);
    // The part of the item the ring draws in (its circle, the band's pen
    // and a pixel of smoothing): only that is repainted at each frame.
    QRectF ringBounds() const;

    // The band's three gradient stops at position x.
    static std::array<double, 3> band(double x);
    // Where the band's middle is `t` seconds into a sweep of `period`
    // seconds: it crosses in the first 70 % (eased in and out) and rests.
    static double sweepPosition(double t, double period);
    // The whole ring's opacity while breathing: 1 down to 0.55 and back,
    // half a period each way.
    static double breath(double t, double period);
    // What a frame `t` seconds into the sweep draws of the band: its middle,
    // or -1 (no band) while it lies wholly off `span`, the part of the band's
    // axis (0 … 1 across the square) the ring's pixels cover. A frame that
    // would draw the same band is not repainted, so the rest between sweeps
    // and the sweep's ends cost no redraw.
    struct Span {
        double from = 0, to = 1;
    };
    static double shownBand(double t, double period, Span span);
    static double shownBand(double t, double period) { return shownBand(t, period, Span{0, 1}); }
    // The part of the band's axis a ring of `size` and `inset` covers with
    // its pen and a point of smoothing: a band outside it changes no pixel.
    static Span ringSpan(QSizeF size, double inset);
    // The band's middle rounded to the places a ring's picture is kept for
    // (1/64 of the ring's square, under a pixel on a 44-point ring; one
    // frame of the sweep moves it up to six places); -1 stays -1.
    static double bandPlace(double shown);
    static constexpr int bandPlaces = 64;

    // The ring as it is drawn: its track and, when `band` is not -1, the band
    // at that place. Kept after the first time, for every ring of the same
    // colour, size, inset, state and band place.
    struct Look {
        QColor color;
        QSizeF size;
        double inset = 0;
        bool running = false;
        qreal pixelRatio = 1;
        double band = -1;
    };
    static QImage picture(const Look &look);
    // How many pictures were drawn since the program started (kept ones
    // shown again are not counted).
    static int picturesDrawn();

    bool animating() const { return m_ticking; }
    ~NotchShimmerItem() override;
    // One frame of the sweep and the breath; the shared tick calls it, with
    // `even` true at every other tick.
    void tick(bool even = true);
    void setColor(const QColor &v);
    void setInset(double v);
    void setPeriod(double v);
    void setBreathes(bool v);
    void setRunning(bool v);

Q_SIGNALS:
    void settingsChanged();
    void runningChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void restart();
    void redraw();
    void place();
    double seconds() const;

    QColor m_color{Qt::white};
    double m_inset = 0;
    double m_period = 1.4;
    bool m_breathes = false;
    bool m_running = false;
    bool m_ticking = false;
    QElapsedTimer m_clock;
    // The painted child that holds the ring's pixels, cut to ringBounds().
    QQuickItem *m_drawn = nullptr;
    // The band last asked to be drawn by the timer; NaN when unknown.
    double m_lastBand = std::numeric_limits<double>::quiet_NaN();
};
