#include "Bar/BarWindow.h"

#include "WatchCenter/Log.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickView>
#include <QtCore/QTimer>

BarWindow::BarWindow(QObject *parent) : QObject(parent)
{
    connect(&m_model, &BarModel::changed, this, [this] {
        place();
        updateInputRegion();
        Q_EMIT changed();
    });
    m_poll = new QTimer(this);
    m_poll->setSingleShot(true);
    connect(m_poll, &QTimer::timeout, this, [this] {
        // A window manager may map a dock where it likes; it goes back to its edge.
        if (m_view && m_view->isVisible() && m_view->geometry() != m_placed)
            m_view->setGeometry(m_placed);
        poll(QCursor::pos(), QDateTime::currentDateTimeUtc());
        schedulePoll();
    });
}

BarWindow::~BarWindow() = default;

QVariantList BarWindow::restDotCenters() const
{
    const BarLayout layout = m_model.layout();
    QVariantList centers;
    const int count = std::max(layout.restDots, 1);
    for (int i = 0; i < count; ++i)
        centers << layout.restDotCenter(i);
    return centers;
}

QVariantList BarWindow::restDotColors() const
{
    QVariantList colors;
    for (const QColor &color : m_model.restDots())
        colors << color;
    return colors;
}

void BarWindow::show(NotchEdge edge)
{
    m_model.edge = edge;
    if (!m_view) {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setColor(Qt::transparent);
        m_view->setTitle(QStringLiteral("Quenlark bar"));
        m_view->setInitialProperties({{QStringLiteral("bar"), QVariant::fromValue(this)}});
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Bar/BarTab.qml")));
        FloatingPanel::prepare(m_view.get());
        FloatingPanel::keepPlaced(m_view.get(), [this] { return m_placed; });
        // The start-up's figure: the first frame the bar puts on screen.
        connect(m_view.get(), &QQuickWindow::frameSwapped, this, [this] {
            if (!m_firstFrame) {
                m_firstFrame = true;
                qCInfo(Log::notch(), "bar: first frame");
            }
        });
    }
    place();
    m_view->show();
    FloatingPanel::claimState(m_view.get());
    updateInputRegion();
    schedulePoll();
    Q_EMIT changed();
}

void BarWindow::hide()
{
    m_poll->stop();
    if (m_view)
        m_view->hide();
}

void BarWindow::place()
{
    if (!m_view)
        return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSizeF size = m_model.layout().panelSize();
    const int w = int(size.width()), h = int(size.height());
    QPoint origin;
    switch (m_model.edge) {
    case NotchEdge::right: origin = QPoint(screen.right() + 1 - w, screen.center().y() - h / 2); break;
    case NotchEdge::left: origin = QPoint(screen.left(), screen.center().y() - h / 2); break;
    case NotchEdge::top: origin = QPoint(screen.center().x() - w / 2, screen.top()); break;
    case NotchEdge::bottom: origin = QPoint(screen.center().x() - w / 2, screen.bottom() + 1 - h); break;
    }
    m_placed = QRect(origin, QSize(w, h));
    m_view->setGeometry(m_placed);
    updateInputRegion();
}

void BarWindow::updateInputRegion()
{
    if (!m_view || !m_view->isVisible())
        return;
    // Folded, nothing takes a click: the tab is found by the poll. Expanded,
    // the column does.
    QList<QRect> region;
    if (m_model.expanded)
        region << m_model.layout().column().toAlignedRect();
    FloatingPanel::setInputRegion(m_view.get(), region);
}

int BarWindow::pollInterval() const
{
    if (m_model.expanded)
        return fastPollMs;
    if (!m_view)
        return slowPollMs;
    const QRectF tab = m_model.layout().tab().translated(m_view->position());
    const QPointF p = QCursor::pos();
    const bool near = BarPointer::grown(tab, reach).contains(p);
    return near ? fastPollMs : slowPollMs;
}

void BarWindow::schedulePoll()
{
    if (m_view && m_view->isVisible())
        m_poll->start(pollInterval());
}

void BarWindow::peek(const QDateTime &until)
{
    m_peekUntil = until;
    if (!m_model.expanded) {
        m_model.expanded = true;
        m_model.publish();
    }
    schedulePoll();
}

void BarWindow::poll(const QPointF &pointer, const QDateTime &now)
{
    if (!m_view)
        return;
    BarPointer::Input in;
    in.pointer = pointer;
    in.now = now;
    in.layout = m_model.layout();
    in.panelOrigin = m_view->position();
    in.expanded = m_model.expanded;
    in.hovered = m_model.hovered;
    in.hoveredRow = m_model.hoveredRow;
    in.showsSettings = m_model.showsSettings;
    in.hasAgents = !m_model.agents.isEmpty();
    in.awaySince = m_awaySince;
    in.peekUntil = m_peekUntil;
    const BarPointer::Actions out = BarPointer::step(in);
    m_awaySince = out.awaySince;
    bool dirty = false;
    if (out.expand) {
        m_model.expanded = true;
        dirty = true;
    }
    if (out.setHovered) {
        m_model.hovered = out.hovered;
        dirty = true;
    }
    if (out.setRow) {
        m_model.hoveredRow = out.row;
        dirty = true;
    }
    if (out.fold) {
        m_model.expanded = false;
        m_model.hovered.reset();
        m_model.hoveredRow.reset();
        dirty = true;
    }
    if (dirty)
        m_model.publish();
}
