/*
 * Paints one small picture chosen by its name, using a helper for nearly every symbol. paint()
 * centres a square in the item and scales it to 24 units, so the helpers work in fixed coordinates
 * and know nothing of the item's size. The setters and size changes only request a repaint, and
 * the drawing happens later, when Qt Quick calls paint(). Helpers leave their pen and brush
 * behind, so each one sets what it needs before drawing.
 */
#include "Notch/NotchGlyphItem.h"

#include "Symbols/BrandMarks.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// Everything is drawn in a 24 × 24 box and scaled to the item.
void gear(QPainter &p, const QColor &ink)
{
    QPainterPath teeth;
    // Eight teeth, 45 degrees apart. Each is built pointing up around the origin, and the
    // transform turns it first and moves it to the centre second. A tooth spans radius 11 down to
    // 5, so it bites into the body of radius 8 and no gap shows at its root.
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-2.2, -11, 4.4, 6), 1.2, 1.2);
        teeth.addPath(QTransform().translate(12, 12).rotateRadians(a).map(tooth));
    }
    QPainterPath body;
    body.addEllipse(QPointF(12, 12), 8, 8);
    QPainterPath hole;
    hole.addEllipse(QPointF(12, 12), 3.4, 3.4);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The hole is subtracted from the path instead of painted over, so whatever lies behind the
    // item shows through it.
    p.drawPath(body.united(teeth).subtracted(hole));
}

void hand(QPainter &p, const QColor &ink, bool filled)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(6, 11, 12, 10), 4, 4);
    const double xs[4] = {6.2, 9.1, 12.0, 14.9};
    const double tops[4] = {6, 3.5, 3, 4.5};
    // The height is chosen so that every finger ends at y = 14, three units inside the palm, which
    // starts at 11. The third finger, for instance, starts at 3 and is 11 high. A new top needs no
    // other change.
    for (int i = 0; i < 4; ++i)
        shape.addRoundedRect(QRectF(xs[i], tops[i], 2.9, 12 - tops[i] + 2), 1.45, 1.45);
    shape.addPath(QTransform().translate(17.5, 14).rotate(-40).map([] {
        QPainterPath thumb;
        thumb.addRoundedRect(QRectF(-1.5, -5.5, 3, 7), 1.5, 1.5);
        return thumb;
    }()));
    shape = shape.simplified();
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
    } else {
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
    }
    p.drawPath(shape);
}

void bellSlash(QPainter &p, const QColor &ink)
{
    QPainterPath bell;
    bell.moveTo(12, 3);
    bell.cubicTo(7, 3, 6, 7, 6, 11);
    bell.lineTo(6, 15);
    bell.lineTo(4, 18);
    bell.lineTo(20, 18);
    bell.lineTo(18, 15);
    bell.lineTo(18, 11);
    bell.cubicTo(18, 7, 17, 3, 12, 3);
    bell.addEllipse(QPointF(12, 19.8), 2.2, 2.2);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(bell);
    // The slash cuts a gap through the bell before it is drawn over it.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // Clear mode erases whatever the pen's colour, so black is arbitrary. The width of 4 against
    // the 1.8 of the visible slash leaves a gap of 1.1 on either side.
    p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    // Without going back to normal mode the slash itself would erase as well.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
}

void key(QPainter &p, const QColor &ink)
{
    QPainterPath shape;
    shape.addEllipse(QPointF(8, 12), 5, 5);
    shape.addRect(QRectF(11, 10.8, 10, 2.4));
    shape.addRect(QRectF(17, 12, 2.2, 4));
    shape.addRect(QRectF(13.5, 12, 2.2, 3));
    QPainterPath hole;
    hole.addEllipse(QPointF(7, 12), 1.7, 1.7);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(shape.simplified().subtracted(hole));
}

void sparkle(QPainterPath &path, QPointF c, double r)
{
    const double w = r * 0.28;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + w, c.y() - w, c.x() + r, c.y());
    path.quadTo(c.x() + w, c.y() + w, c.x(), c.y() + r);
    path.quadTo(c.x() - w, c.y() + w, c.x() - r, c.y());
    path.quadTo(c.x() - w, c.y() - w, c.x(), c.y() - r);
    path.closeSubpath();
}

void sparkles(QPainter &p, const QColor &ink)
{
    QPainterPath path;
    // Centres and radii keep all three stars inside the box; the large one covers x from 2 to 18
    // and y from 5 to 21.
    sparkle(path, QPointF(10, 13), 8);
    sparkle(path, QPointF(18.5, 5.5), 4);
    sparkle(path, QPointF(19, 18), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(path);
}

void check(QPainter &p, const QColor &ink, const QColor &disc)
{
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    // The disc goes first, since the tick is stroked on top of it.
    p.drawEllipse(QPointF(12, 12), 11, 11);
    QPainterPath tick;
    tick.moveTo(7, 12.5);
    tick.lineTo(10.5, 16);
    tick.lineTo(17, 8.5);
    p.setPen(QPen(ink, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

void snowflake(QPainter &p, const QColor &ink)
{
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 6; ++i) {
        // Saving and restoring around each arm keeps the moves and turns from adding up. An arm
        // reaches radius 10, and its round cap adds 1, which still fits the half box of 12.
        p.save();
        p.translate(12, 12);
        p.rotate(i * 60);
        p.drawLine(QPointF(0, 0), QPointF(0, -10));
        p.drawLine(QPointF(0, -6.5), QPointF(-3, -9));
        p.drawLine(QPointF(0, -6.5), QPointF(3, -9));
        p.restore();
    }
}

void mark(QPainter &p, const QColor &ink, const QString &provider)
{
    // The provider's mark from the one marks table; an id no connector has
    // shows the neutral globe.
    QPainterPath path = BrandMarks::path(BrandMarks::providerMarkOrGlobe(provider), QRectF(1, 1, 22, 22));
    // With winding fill, overlapping parts drawn in the same direction stay solid, where the
    // odd-even rule would punch holes.
    path.setFillRule(Qt::WindingFill);
    p.fillPath(path, ink);
}

} // namespace

NotchGlyphItem::NotchGlyphItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void NotchGlyphItem::paint(QPainter *painter)
{
    const double side = std::min(width(), height());
    // An item without size or name draws nothing, which also avoids scaling by zero.
    if (side <= 0 || m_name.isEmpty())
        return;
    QPainter &p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The shift comes before the scale because it is in item units. A 32 × 20 item gets a side of
    // 20, a shift of 6 to the right and a scale of 20/24.
    p.translate((width() - side) / 2, (height() - side) / 2);
    p.scale(side / 24, side / 24);
    // The order of the tests matters: "agents" with a list must be caught before the sparkles
    // branch. Several tests match prefixes, so a provider id starting with "key", say, would draw
    // the symbol and never reach mark().
    if (m_name == QLatin1String("gearshape"))
        gear(p, m_color);
    else if (m_name.startsWith(QLatin1String("hand.draw")))
        hand(p, m_color, m_name.endsWith(QLatin1String(".fill")));
    else if (m_name.startsWith(QLatin1String("bell.slash")))
        bellSlash(p, m_color);
    else if (m_name.startsWith(QLatin1String("key")))
        key(p, m_color);
    else if (m_name == QLatin1String("ellipsis")) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        // The dots are centred at x = 5, 12 and 19.
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(5 + 7 * i, 12), 2.3, 2.3);
    } else if (m_name == QLatin1String("agents") && !m_agents.isEmpty())
        BrandMarks::paintStack(p, m_agents, QRectF(0, 0, 24, 24), Qt::black);
    else if (m_name == QLatin1String("sparkles") || m_name == QLatin1String("agents"))
        sparkles(p, m_color);
    else if (m_name.startsWith(QLatin1String("checkmark.circle")))
        check(p, m_color, m_accent);
    else if (m_name == QLatin1String("snowflake"))
        snowflake(p, m_color);
    else
        mark(p, m_color, m_name);
}

void NotchGlyphItem::setName(const QString &v)
{
    // An unchanged value neither signals nor repaints. The properties share one notify signal, so
    // a change to one makes QML read bindings on the others again too.
    if (m_name == v)
        return;
    m_name = v;
    Q_EMIT glyphChanged();
    update();
}

void NotchGlyphItem::setColor(const QColor &v)
{
    if (m_color == v)
        return;
    m_color = v;
    Q_EMIT glyphChanged();
    update();
}

void NotchGlyphItem::setAgents(const QStringList &v)
{
    // The comparison depends on order, so the same agents in a new order repaint the stack.
    if (m_agents == v)
        return;
    m_agents = v;
    Q_EMIT glyphChanged();
    update();
}

void NotchGlyphItem::setAccent(const QColor &v)
{
    if (m_accent == v)
        return;
    m_accent = v;
    Q_EMIT glyphChanged();
    update();
}

#include "moc_NotchGlyphItem.cpp"
