#include "Bar/PanelShape.h"

#include "Bar/BarShapes.h"
#include "platform/Desktop/FloatingPanel.h"

void PanelShape::setTarget(QWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    // Cut once the window is made for its first show: making it earlier
    // would fix its look before its QML (its transparent colour) is applied.
    if (m_window)
        connect(m_window, &QWindow::visibleChanged, this, &PanelShape::apply);
    apply();
    Q_EMIT changed();
}

void PanelShape::setRect(const QRectF &rect)
{
    if (m_rect == rect)
        return;
    m_rect = rect;
    apply();
    Q_EMIT changed();
}

void PanelShape::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    apply();
    Q_EMIT changed();
}

void PanelShape::apply()
{
    if (!m_window || !m_window->handle() || m_rect.isEmpty())
        return;
    FloatingPanel::setDrawnRegion(m_window, BarShapes::rounded(m_rect, m_radius));
}

#include "moc_PanelShape.cpp"
