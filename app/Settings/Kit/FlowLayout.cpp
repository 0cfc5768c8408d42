/*
 * Connects the wrapping arithmetic to live Qt Quick items. Setters, child changes and width
 * changes merely request a polish, so several changes before a frame share one layout pass. That
 * pass measures the visible children, moves and resizes them, and reports the result as the
 * implicit size.
 */
#include "Settings/Kit/FlowLayout.h"

#include "Settings/Kit/FlowArrangement.h"

FlowLayout::FlowLayout(QQuickItem *parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_spacing))
        return;
    m_spacing = spacing;
    Q_EMIT spacingChanged();
    polish();
}

void FlowLayout::setLineSpacing(qreal spacing)
{
    if (qFuzzyCompare(spacing, m_lineSpacing))
        return;
    m_lineSpacing = spacing;
    Q_EMIT lineSpacingChanged();
    polish();
}

void FlowLayout::watch(QQuickItem *child)
{
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemChildAddedChange) {
        watch(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // A removed child may live on under another parent, where its changes must no longer cause
        // a layout here.
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Height plays no part in the wrapping, so a change of height alone needs no new pass.
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()))
        polish();
}

void FlowLayout::updatePolish()
{
    QList<QQuickItem *> shown;
    QList<QSizeF> sizes;
    for (QQuickItem *child : childItems()) {
        if (!child->isVisible())
            continue;
        shown.append(child);
        sizes.append(QSizeF(child->implicitWidth(), child->implicitHeight()));
    }
    // Without an explicit width, width() follows the implicit width, which starts at 0 and would
    // put nonempty children on separate rows; infinity keeps them on one.
    const qreal available = widthValid() ? width() : std::numeric_limits<qreal>::infinity();
    const FlowArrangement arranged = FlowArrangement::arrange(sizes, available, m_spacing, m_lineSpacing);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        shown[i]->setPosition(arranged.frames[i].topLeft());
        shown[i]->setSize(arranged.frames[i].size());
    }
    setImplicitSize(arranged.width, arranged.height);
}

#include "moc_FlowLayout.cpp"
