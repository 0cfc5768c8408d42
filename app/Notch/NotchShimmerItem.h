#pragma once
// A thin ring with a bright band sweeping across it, and an optional slow
// breath: the activity ring of a cell whose agent works or waits. The band
// is a moving gradient repainted 20 times a second (as slowly as a band this
// size still reads as gliding), and only while
// `running` (visible, unfolded, motion not reduced); stopped, the ring is
// steady and costs nothing. Every running ring moves on one shared tick, so
// however many rings shimmer the window draws at most 20 frames a second
// (rings on timers of their own, out of step, would each ask for frames
// of their own).

#include <QtCore/QElapsedTimer>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

#include <array>
#include <limits>

class NotchShimmerItem : public QQuickPaintedItem {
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
    void paint(QPainter *painter) override;

    // The band's three gradient stops at position x.
    static std::array<double, 3> band(double x);
    // Where the band's middle is `t` seconds into a sweep of `period`
    // seconds: it crosses in the first 70 % (eased in and out) and rests.
    static double sweepPosition(double t, double period);
    // The whole ring's opacity while breathing: 1 down to 0.55 and back,
    // half a period each way.
    static double breath(double t, double period);
    // What a frame `t` seconds into the sweep draws of the band: its middle,
    // or -1 (no band) while it lies wholly off the ring. A frame that would
    // draw the same band is not repainted, so the rest between sweeps and
    // the sweep's ends cost no redraw.
    static double shownBand(double t, double period);

    bool animating() const { return m_ticking; }
    ~NotchShimmerItem() override;
    // One frame of the sweep and the breath; the shared tick calls it.
    void tick();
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
    double seconds() const;

    QColor m_color{Qt::white};
    double m_inset = 0;
    double m_period = 1.4;
    bool m_breathes = false;
    bool m_running = false;
    bool m_ticking = false;
    QElapsedTimer m_clock;
    // The band last asked to be drawn by the timer; NaN when unknown.
    double m_lastBand = std::numeric_limits<double>::quiet_NaN();
};
