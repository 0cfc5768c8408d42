/*
 * Paints a provider's mark and asks for a repaint when the provider or the colour changes. The
 * shape and tint are looked up by id at each paint, so the item holds no path that could go stale.
 */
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
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path = BrandMarks::path(BrandMarks::providerMarkOrGlobe(m_provider), QRectF(0, 0, width(), height()));
    // Outlines that overlap, such as the mail flap across its frame, would show gaps where they
    // cross under a path's default even-odd rule.
    path.setFillRule(Qt::WindingFill);
    painter->fillPath(path, known() ? BrandMarks::providerTint(m_provider) : m_color);
}

#include "moc_BrandMarkItem.cpp"
