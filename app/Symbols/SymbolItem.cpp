/*
 * Draws one named symbol as a Qt Quick item. Each setter ignores an unchanged value, otherwise
 * stores it, emits its signal and requests a repaint. Painting then fetches an image from Symbols
 * for the current name, colour and weight, at the window's pixel density.
 */
#include "Symbols/SymbolItem.h"

#include "Symbols/Symbols.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>

namespace {
Q_LOGGING_CATEGORY(symbolsLog, "symbols")
}

SymbolItem::SymbolItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setImplicitSize(m_size, m_size);
    setAntialiasing(true);
}

void SymbolItem::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    if (!name.isEmpty() && !Symbols::has(name)) {
        // Shared by all items, so a missing name is logged once per run, however many items use
        // it.
        static QSet<QString> told;
        if (!told.contains(name)) {
            told.insert(name);
            qCWarning(symbolsLog) << "No symbol is drawn for" << name;
        }
    }
    Q_EMIT nameChanged();
    update();
}

void SymbolItem::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
    update();
}

void SymbolItem::setSize(qreal size)
{
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    setImplicitSize(size * m_optical, size * m_optical);
    Q_EMIT sizeChanged();
    update();
}

void SymbolItem::setOptical(qreal optical)
{
    if (qFuzzyCompare(optical, m_optical))
        return;
    m_optical = optical;
    setImplicitSize(m_size * optical, m_size * optical);
    // The optical factor changes the implicit size too, so it shares the size's signal.
    Q_EMIT sizeChanged();
    update();
}

void SymbolItem::setWeight(qreal weight)
{
    if (qFuzzyCompare(weight, m_weight))
        return;
    m_weight = weight;
    Q_EMIT weightChanged();
    update();
}

bool SymbolItem::known() const
{
    return Symbols::has(m_name);
}

void SymbolItem::paint(QPainter *painter)
{
    // As large as `size`, centred, unless the item is smaller.
    const qreal side = qMin(m_size * m_optical, qMin(width(), height()));
    if (side <= 0 || m_name.isEmpty())
        return;
    // Without a window the ratio falls back to 1.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QImage image = Symbols::image(m_name, qRound(side * ratio), m_color, m_weight);
    if (image.isNull())
        return;
    // Makes the image measure `side` in item units again: side 16 at ratio 2 gives 32 pixels,
    // drawn 16 wide.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), image);
}

#include "moc_SymbolItem.cpp"
