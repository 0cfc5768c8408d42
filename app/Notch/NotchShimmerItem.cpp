#include "Notch/NotchShimmerItem.h"

#include <QtCore/QBasicTimer>
#include <QtCore/QEasingCurve>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QTimerEvent>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtQuick/QQuickPaintedItem>
#include <QtQuick/QQuickWindow>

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
        m_even = !m_even;
        for (NotchShimmerItem *item : items)
            if (m_items.contains(item))
                item->tick(m_even);
    }

private:
    QList<NotchShimmerItem *> m_items;
    QBasicTimer m_timer;
    bool m_even = false;
};

} // namespace

NotchShimmerItem::~NotchShimmerItem() { ShimmerTick::instance().remove(this); }

namespace {

// The ring's pixels: a painted child as large as the ring, so a frame
// repaints no more of the window than the ring (the item itself fills its
// cell's 44-point square, which the band's gradient spans).
class RingPicture : public QQuickPaintedItem {
public:
    explicit RingPicture(NotchShimmerItem *ring) : QQuickPaintedItem(ring), m_ring(ring) { setAntialiasing(true); }
    void paint(QPainter *painter) override
    {
        painter->translate(-position());
        m_ring->paint(painter);
    }

private:
    NotchShimmerItem *m_ring;
};

} // namespace

NotchShimmerItem::NotchShimmerItem(QQuickItem *parent) : QQuickItem(parent), m_drawn(new RingPicture(this))
{
    connect(this, &QQuickItem::widthChanged, this, &NotchShimmerItem::place);
    connect(this, &QQuickItem::heightChanged, this, &NotchShimmerItem::place);
}

QRectF NotchShimmerItem::ringBounds() const
{
    const double side = std::min(width(), height());
    const double r = std::max(side / 2 - m_inset, 0.0);
    if (r <= 0)
        return {};
    const double reach = r + (trackWidth + 0.5) / 2 + 1;
    const QPointF centre(width() / 2, height() / 2);
    // Whole points, so the ring's pixels fall where the item's do.
    const QRectF bounds = QRectF(centre - QPointF(reach, reach), centre + QPointF(reach, reach)) & QRectF(0, 0, width(), height());
    return QRectF(QPointF(std::floor(bounds.left()), std::floor(bounds.top())),
                  QPointF(std::ceil(bounds.right()), std::ceil(bounds.bottom())));
}

void NotchShimmerItem::place()
{
    const QRectF bounds = ringBounds();
    m_drawn->setPosition(bounds.topLeft());
    m_drawn->setSize(bounds.size());
    redraw();
}

void NotchShimmerItem::redraw() { m_drawn->update(); }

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

double NotchShimmerItem::shownBand(double t, double period, Span span)
{
    const double x = sweepPosition(t, period);
    // The band's stops lie at x - 0.3 and x + 0.3, and it is clear at both:
    // wholly outside the span it draws nothing on the ring.
    return x + 0.3 <= span.from || x - 0.3 >= span.to ? -1 : x;
}

NotchShimmerItem::Span NotchShimmerItem::ringSpan(QSizeF size, double inset)
{
    const double side = std::min(size.width(), size.height());
    const double r = std::max(side / 2 - inset, 0.0);
    if (side <= 0 || r <= 0)
        return {};
    // The band's axis runs from (0, 0.35) to (1, 0.65) of the square, y
    // upward: the centre lies at its middle, and a circle of radius `reach`
    // covers reach / |axis| of it each way.
    const double reach = r + (trackWidth + 0.5) / 2 + 1;
    const double half = reach / (side * std::hypot(1.0, 0.3));
    return {std::max(0.5 - half, 0.0), std::min(0.5 + half, 1.0)};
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

namespace {

struct PictureKey {
    QRgb color;
    double width, height, inset;
    bool running;
    qreal pixelRatio;
    double band;
    bool operator==(const PictureKey &) const = default;
    friend size_t qHash(const PictureKey &k, size_t seed = 0)
    {
        return qHashMulti(seed, k.color, k.width, k.height, k.inset, k.running, k.pixelRatio, k.band);
    }
};

// The ring's pictures, drawn once each. A sweep passes about a hundred band
// places; two looks (working and waiting) at most are shown at once. The
// kept pictures are let go together when they outgrow a few megabytes (a
// change of screen scale, many colours), and drawn again as needed.
class ShimmerPictures {
public:
    static ShimmerPictures &instance()
    {
        static ShimmerPictures pictures;
        return pictures;
    }
    QImage picture(const NotchShimmerItem::Look &look)
    {
        const PictureKey key{look.color.rgba(), look.size.width(), look.size.height(), look.inset, look.running,
                      look.pixelRatio, look.band};
        if (const auto kept = m_kept.constFind(key); kept != m_kept.cend())
            return *kept;
        QImage drawn = draw(look);
        if (m_bytes + drawn.sizeInBytes() > maxBytes) {
            m_kept.clear();
            m_bytes = 0;
        }
        m_bytes += drawn.sizeInBytes();
        m_kept.insert(key, drawn);
        ++m_drawn;
        return drawn;
    }
    int drawn() const { return m_drawn; }

private:
    static constexpr qsizetype maxBytes = 8 << 20;
    static QImage draw(const NotchShimmerItem::Look &look)
    {
        const QSize pixels = (look.size * look.pixelRatio).toSize();
        QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(look.pixelRatio);
        image.fill(Qt::transparent);
        const double side = std::min(look.size.width(), look.size.height());
        const double r = std::max(side / 2 - look.inset, 0.0);
        if (r <= 0)
            return image;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(look.size.width() / 2, look.size.height() / 2);
        QColor track = look.color;
        track.setAlphaF(look.running ? 0.4 : 0.9);
        painter.setPen(QPen(track, NotchShimmerItem::trackWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, r, r);
        if (!look.running || look.band == -1)
            return image;
        // The band runs across the square from its lower left to its upper
        // right (unit points (0, 0.35) to (1, 0.65), y upward).
        const QRectF square(centre.x() - side / 2, centre.y() - side / 2, side, side);
        QLinearGradient sheen(QPointF(square.left(), square.bottom() - 0.35 * side),
                              QPointF(square.right(), square.bottom() - 0.65 * side));
        const std::array<double, 3> stops = NotchShimmerItem::band(look.band);
        QColor clear = look.color;
        clear.setAlphaF(0);
        const QColor colours[3] = {clear, look.color, clear};
        for (int i = 0; i < 3; ++i)
            if (stops[i] >= 0 && stops[i] <= 1)
                sheen.setColorAt(stops[i], colours[i]);
        // Stops outside the square still shape the part inside: interpolate
        // the colour at the square's ends.
        auto at = [&](double x) {
            QColor c = look.color;
            double a = 0;
            if (x > stops[0] && x < stops[2])
                a = x <= stops[1] ? (x - stops[0]) / 0.3 : (stops[2] - x) / 0.3;
            c.setAlphaF(std::clamp(a, 0.0, 1.0));
            return c;
        };
        sheen.setColorAt(0, at(0));
        sheen.setColorAt(1, at(1));
        painter.setPen(QPen(QBrush(sheen), NotchShimmerItem::trackWidth + 0.5));
        painter.drawEllipse(centre, r, r);
        return image;
    }

    QHash<PictureKey, QImage> m_kept;
    qsizetype m_bytes = 0;
    int m_drawn = 0;
};

} // namespace

double NotchShimmerItem::bandPlace(double shown)
{
    return shown == -1 ? -1 : std::round(shown * bandPlaces) / bandPlaces;
}

QImage NotchShimmerItem::picture(const Look &look) { return ShimmerPictures::instance().picture(look); }

int NotchShimmerItem::picturesDrawn() { return ShimmerPictures::instance().drawn(); }

void NotchShimmerItem::paint(QPainter *painter)
{
    Look look;
    look.color = m_color;
    look.size = size();
    look.inset = m_inset;
    look.running = m_running;
    look.pixelRatio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    look.band = m_running ? bandPlace(shownBand(seconds(), m_period, ringSpan(size(), m_inset))) : -1;
    if (look.size.isEmpty())
        return;
    painter->drawImage(QPointF(0, 0), picture(look));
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
    redraw();
    if (was != m_ticking)
        Q_EMIT runningChanged();
}

void NotchShimmerItem::tick(bool even)
{
    const double t = seconds();
    const double shown = bandPlace(shownBand(t, m_period, ringSpan(size(), m_inset)));
    const bool moved = shown != m_lastBand;
    // Breathing is the item's opacity, which needs no repaint of the ring,
    // only a frame of the window. While the band moves the breath steps with
    // it; alone, a fade of a second each way reads the same at every other
    // tick (all rings on the same ticks), and the window draws half as often.
    if (m_breathes && (moved || even))
        setOpacity(breath(t, m_period));
    if (!moved)
        return;
    m_lastBand = shown;
    redraw();
}

void NotchShimmerItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        restart();
}

void NotchShimmerItem::setColor(const QColor &v)
{
    if (m_color == v)
        return;
    m_color = v;
    Q_EMIT settingsChanged();
    redraw();
}

void NotchShimmerItem::setInset(double v)
{
    if (m_inset == v)
        return;
    m_inset = v;
    Q_EMIT settingsChanged();
    place();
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

#include "moc_NotchShimmerItem.cpp"
