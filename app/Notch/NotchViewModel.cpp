#include "Notch/NotchViewModel.h"

#include "Notch/NotchRegions.h"

NotchViewModel::NotchViewModel(QObject *parent) : QObject(parent), now(QDateTime::currentDateTimeUtc()) {}

QVariantList NotchViewModel::cells() const
{
    QVariantList list;
    for (const NotchCell &cell : m_state.cells) {
        const NotchRow *headline = cell.headline();
        list << QVariantMap{{QStringLiteral("id"), cell.id},
                            {QStringLiteral("name"), cell.displayName},
                            {QStringLiteral("glyph"), cell.glyph},
                            {QStringLiteral("fraction"), headline && headline->usedFraction ? *headline->usedFraction : 0.0},
                            {QStringLiteral("text"), headline ? (headline->usedText.isEmpty() ? headline->label : headline->usedText) : QStringLiteral("—")}};
    }
    return list;
}

QSizeF NotchViewModel::panelSize() const { return m_panelSize.value_or(m_state.panelSize()); }

QRectF NotchViewModel::bodyRect() const
{
    const NotchRegions regions(m_state, panelSize());
    const int n = m_state.cellCount();
    const double k = m_state.sizeScale;
    const double length = m_state.notchLength() * k;
    const double start = m_state.slack(n) + (m_state.shapeLength(n) * k - length) / 2;
    return regions.edgeRect(m_state.isExpanded ? m_state.slack(n) : start, length, 0, m_state.notchDepth() * k);
}

QPointF NotchViewModel::orbCentre() const { return NotchRegions(m_state, panelSize()).orbCentre(); }
QPointF NotchViewModel::moveCentre() const { return NotchRegions(m_state, panelSize()).moveCentre(); }

QRectF NotchViewModel::tooltipRect() const
{
    if (!m_state.isExpanded || !m_state.hoveredIndex)
        return {};
    return NotchRegions(m_state, panelSize()).tooltipRect(*m_state.hoveredIndex).value_or(QRectF());
}

QPointF NotchViewModel::ringCentre(int index) const
{
    const NotchRegions regions(m_state, panelSize());
    const double along = m_state.slack(m_state.cellCount()) + m_state.ringCenter(index) * m_state.sizeScale;
    return regions.edgePoint(along, (m_state.joinedNotch() ? m_state.joinedNotch()->height : 0) * m_state.sizeScale
                                        + NotchLayout::bodyDepth(m_state.edge, m_state.lines) * m_state.sizeScale / 2);
}

void NotchViewModel::tapSettings()
{
    ++settingsSpins_;
    publish();
    Q_EMIT settingsRequested();
}

QSizeF NotchViewModel::joining() const
{
    if (m_state.isExpanded || !m_state.hardwareNotch)
        return {};
    return QSizeF(m_state.hardwareNotch->width, m_state.hardwareNotch->height);
}
