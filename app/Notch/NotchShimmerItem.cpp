#include "Notch/NotchShimmerItem.h"

#include <QtCore/QBasicTimer>
#include <QtCore/QEasingCurve>
#include <QtCore/QList>
#include <QtCore/QTimerEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The one tick of every running ring.
class ShimmerTick : public QObject {
public:
    static ShimmerTick &instance()
    {
        static auto *tick = new ShimmerTick; // lives as long as the application
        return *tick;
    }
    void add(NotchShimmerItem *item)
    {
        if (!m_items.contains(item))
            m_items.append(item);
        if (!m_timer.isActive())
            m_timer.start(NotchShimmerItem::frameMs, Qt::PreciseTimer, this);
    }
    void remove(NotchShimmerItem *item)
    {
        m_items.removeAll(item);
        if (m_items.isEmpty())
            m_timer.stop();
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_timer.timerId())
            return QObject::timerEvent(event);
        // A copy: a ring's frame may stop a ring.
        const QList<NotchShimmerItem *> items = m_items;
        for (NotchShimmerItem *item : items)
            if (m_items.contains(item))
                item->tick();
    }

private:
    QList<NotchShimmerItem *> m_items;
    QBasicTimer m_timer;
};

} // namespace

NotchShimmerItem::~NotchShimmerItem() { ShimmerTick::instance().remove(this); }

NotchShimmerItem::NotchShimmerItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

std::array<double, 3> NotchShimmerItem::band(double x) { return {x - 0.3, x, x + 0.3}; }

double NotchShimmerItem::sweepPosition(double t, double period)
{
    if (period <= 0)
        return -0.4;
    const double phase = std::fmod(std::max(t, 0.0), period) / period;
    if (phase >= 0.7)
        return 1.4;
    const double eased = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(phase / 0.7);
    return -0.4 + 1.8 * eased;
}

double NotchShimmerItem::shownBand(double t, double period)
{
    const double x = sweepPosition(t, period);
    // The band's stops lie at x - 0.3 and x + 0.3: outside 0 ... 1 on both
    // sides it leaves the ring's square and draws nothing.
    return x + 0.3 <= 0 || x - 0.3 >= 1 ? -1 : x;
}

double NotchShimmerItem::breath(double t, double period)
{
    const double half = period * 0.5;
    if (half <= 0)
        return 1;
    const double phase = std::fmod(std::max(t, 0.0), period);
    const double p = phase < half ? phase / half : 2 - phase / half; // 0 → 1 → 0
    return 1 - 0.45 * QEasingCurve(QEasingCurve::InOutSine).valueForProgress(p);
}

double NotchShimmerItem::seconds() const { return m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0; }

void NotchShimmerItem::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    const double r = std::max(side / 2 - m_inset, 0.0);
    if (r <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2, height() / 2);
    QColor track = m_color;
    track.setAlphaF(m_running ? 0.4 : 0.9);
    painter->setPen(QPen(track, trackWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(centre, r, r);
    if (!m_running)
        return;
    // The band runs across the square from its lower left to its upper
    // right (unit points (0, 0.35) to (1, 0.65), y upward).
    const QRectF square(centre.x() - side / 2, centre.y() - side / 2, side, side);
    QLinearGradient sheen(QPointF(square.left(), square.bottom() - 0.35 * side),
                          QPointF(square.right(), square.bottom() - 0.65 * side));
    const std::array<double, 3> stops = band(sweepPosition(seconds(), m_period));
    QColor clear = m_color;
    clear.setAlphaF(0);
    const QColor colours[3] = {clear, m_color, clear};
    for (int i = 0; i < 3; ++i)
        if (stops[i] >= 0 && stops[i] <= 1)
            sheen.setColorAt(stops[i], colours[i]);
    // Stops outside the square still shape the part inside: interpolate the
    // colour at the square's ends.
    auto at = [&](double x) {
        QColor c = m_color;
        double a = 0;
        if (x > stops[0] && x < stops[2])
            a = x <= stops[1] ? (x - stops[0]) / 0.3 : (stops[2] - x) / 0.3;
        c.setAlphaF(std::clamp(a, 0.0, 1.0));
        return c;
    };
    sheen.setColorAt(0, at(0));
    sheen.setColorAt(1, at(1));
    painter->setPen(QPen(QBrush(sheen), trackWidth + 0.5));
    painter->drawEllipse(centre, r, r);
}

void NotchShimmerItem::restart()
{
    const bool live = m_running && isVisible() && window();
    const bool was = m_ticking;
    if (live && !m_ticking) {
        m_clock.start();
        m_ticking = true;
        ShimmerTick::instance().add(this);
    } else if (!live && m_ticking) {
        m_ticking = false;
        ShimmerTick::instance().remove(this);
        m_clock.invalidate();
        setOpacity(1);
    }
    m_lastBand = std::numeric_limits<double>::quiet_NaN();
    update();
    if (was != m_ticking)
        Q_EMIT runningChanged();
}

void NotchShimmerItem::tick()
{
    const double t = seconds();
    // Breathing is the item's opacity, which needs no repaint of the ring.
    if (m_breathes)
        setOpacity(breath(t, m_period));
    const double shown = shownBand(t, m_period);
    if (shown == m_lastBand)
        return;
    m_lastBand = shown;
    update();
}

void NotchShimmerItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        restart();
}

void NotchShimmerItem::setColor(const QColor &v)
{
    if (m_color == v)
        return;
    m_color = v;
    Q_EMIT settingsChanged();
    update();
}

void NotchShimmerItem::setInset(double v)
{
    if (m_inset == v)
        return;
    m_inset = v;
    Q_EMIT settingsChanged();
    update();
}

// A new period or breath starts the sweep over with the new timing.
void NotchShimmerItem::setPeriod(double v)
{
    if (m_period == v)
        return;
    m_period = v;
    if (m_clock.isValid())
        m_clock.start();
    Q_EMIT settingsChanged();
}

void NotchShimmerItem::setBreathes(bool v)
{
    if (m_breathes == v)
        return;
    m_breathes = v;
    if (m_clock.isValid())
        m_clock.start();
    if (!v)
        setOpacity(1);
    Q_EMIT settingsChanged();
}

void NotchShimmerItem::setRunning(bool v)
{
    if (m_running == v)
        return;
    m_running = v;
    restart();
    Q_EMIT runningChanged();
}
