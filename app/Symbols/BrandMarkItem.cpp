#include "Symbols/BrandMarkItem.h"

#include "Symbols/BrandMarks.h"

#include <QtGui/QPainter>

BrandMarkItem::BrandMarkItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BrandMarkItem::setProvider(const QString &provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    Q_EMIT providerChanged();
    update();
}

void BrandMarkItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

bool BrandMarkItem::known() const
{
    return BrandMarks::markForProvider(m_provider).has_value();
}

void BrandMarkItem::paint(QPainter *painter)
{
    const auto mark = BrandMarks::markForProvider(m_provider);
    if (!mark)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path = BrandMarks::path(*mark, QRectF(0, 0, width(), height()));
    path.setFillRule(Qt::WindingFill);
    painter->fillPath(path, BrandMarks::color(*mark).value_or(m_color));
}
