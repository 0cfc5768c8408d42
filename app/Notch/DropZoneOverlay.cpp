/*
 * Shows a transparent, input-transparent window over a screen and passes the drag's current target
 * and sizes to its QML root. `show` can be called repeatedly during a drag, and `hide` destroys
 * the window so that the next `show` builds a new one.
 */
#include "Notch/DropZoneOverlay.h"

#include "platform/Desktop/FloatingPanel.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>

// Constructor and destructor are defined here because the `unique_ptr` needs the complete
// `QQuickView`, which the header just declares.
DropZoneOverlay::DropZoneOverlay() = default;
DropZoneOverlay::~DropZoneOverlay() = default;

void DropZoneOverlay::show(const QRectF &screen, std::optional<NotchEdge> target, double restingDepth,
                           double restingLength, bool reduceMotion)
{
    if (!m_view) {
        m_view = std::make_unique<QQuickView>();
        m_view->setColor(Qt::transparent);
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Notch/DropZones.qml")));
        m_view->setTitle(QStringLiteral("Quenlark edges"));
        m_view->setFlag(Qt::WindowTransparentForInput, true);
        FloatingPanel::prepare(m_view.get());
        // `screen` is read at creation alone, so moving to another screen takes a `hide` first.
        m_view->setGeometry(screen.toRect());
        m_view->show();
        // No input shape at all: every click and drag reaches the windows
        // below, and the island's own drag keeps every pointer event.
        FloatingPanel::setInputRegion(m_view.get(), {});
    }
    // There is no root object if the QML failed to load.
    if (QQuickItem *root = m_view->rootObject()) {
        root->setProperty("target", target ? NotchEdges::rawValue(*target) : QString());
        root->setProperty("restingDepth", restingDepth);
        root->setProperty("restingLength", restingLength);
        root->setProperty("reduceMotion", reduceMotion);
    }
}

void DropZoneOverlay::hide()
{
    if (m_view)
        m_view->hide();
    m_view.reset();
}
