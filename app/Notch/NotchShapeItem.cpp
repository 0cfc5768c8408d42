#include "Notch/NotchShapeItem.h"

#include <QtGui/QPainter>

NotchShapeItem::NotchShapeItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &NotchShapeItem::shapeChanged, this, [this] { update(); });
}

void NotchShapeItem::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(m_shape.path(QRectF(0, 0, width(), height())), m_color);
}

void NotchShapeItem::setEdge(const QString &edge)
{
    const auto parsed = NotchEdges::fromRaw(edge);
    if (!parsed || *parsed == m_shape.edge)
        return;
    m_shape.edge = *parsed;
    Q_EMIT shapeChanged();
}

QSizeF NotchShapeItem::joining() const
{
    return m_shape.joining ? QSizeF(m_shape.joining->width, m_shape.joining->height) : QSizeF();
}

void NotchShapeItem::setJoining(QSizeF size)
{
    const std::optional<HardwareNotch> next = size.isEmpty() ? std::nullopt
                                                             : std::optional(HardwareNotch{size.width(), size.height()});
    if (next == m_shape.joining)
        return;
    m_shape.joining = next;
    Q_EMIT shapeChanged();
}

void NotchShapeItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT shapeChanged();
}
