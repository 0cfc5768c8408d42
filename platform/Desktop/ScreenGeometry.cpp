/*
 * Turns Qt's screens into records with y-up rectangles and reports when that set changes. The
 * conversions mirror y about the primary screen's bottom edge, so rectangles taken before and
 * after a change of primary screen may differ in origin. Changes funnels Qt's screen signals
 * through schedule(), which merges them into one changed() sent from the event loop.
 */
#include "platform/Desktop/ScreenGeometry.h"

#include <QtGui/QGuiApplication>
#include <QtCore/QTimer>
#include <QtGui/QScreen>

#include <algorithm>

namespace ScreenGeometry {

namespace {
double primaryHeight()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().y() + primary->geometry().height() : 0;
}
} // namespace

QString id(const QScreen *screen)
{
    if (!screen)
        return {};
    if (screen->serialNumber().isEmpty())
        return screen->name();
    return QStringList{screen->manufacturer(), screen->model(), screen->serialNumber()}.join(QLatin1Char('/'));
}

QList<Screen> screens()
{
    QList<QScreen *> all = QGuiApplication::screens();
    // Stable, so the other screens keep Qt's order.
    std::stable_partition(all.begin(), all.end(), [](QScreen *s) { return s == QGuiApplication::primaryScreen(); });
    QList<Screen> list;
    for (QScreen *screen : all)
        list << Screen{id(screen), screen->name(), flipped(QRectF(screen->geometry())),
                       flipped(QRectF(screen->availableGeometry()))};
    return list;
}

QRectF flipped(const QRectF &rect, double h0)
{
    // With h0 = 1080, y = 30 and height 50 become y = 1000, the rectangle's lower edge; a second
    // pass gives 30 again.
    return QRectF(rect.x(), h0 - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flipped(const QPointF &point, double h0) { return QPointF(point.x(), h0 - point.y()); }
QRectF flipped(const QRectF &rect) { return flipped(rect, primaryHeight()); }
QPointF flipped(const QPointF &point) { return flipped(point, primaryHeight()); }

Changes::Changes(QObject *parent)
    : QObject(parent)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        follow(screen);
        schedule();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &Changes::schedule);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &Changes::schedule);
    // Screens already connected raise no screenAdded, so they are followed here.
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
}

void Changes::follow(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &Changes::schedule);
    connect(screen, &QScreen::availableGeometryChanged, this, &Changes::schedule);
}

void Changes::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    // Queued, so a screen being removed is gone from screens() when it is told.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a change made by a slot schedules another one.
        m_pending = false;
        Q_EMIT changed();
    });
}

} // namespace ScreenGeometry

#include "moc_ScreenGeometry.cpp"
