#include "Notch/NotchWindow.h"

#include "Notch/NotchController.h"
#include "Notch/NotchViewModel.h"
#include "platform/Desktop/DesktopSettings.h"
#include "platform/Desktop/FloatingPanel.h"

#include <QtCore/QTimer>
#include <utility>
#include <QtCore/QVariantAnimation>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtWidgets/QMenu>

using NotchScreenPlacement::flipped;

NotchWindow::NotchWindow(NotchViewModel &model, const QRectF &frame)
    : m_model(model), m_view(std::make_unique<QQuickView>())
{
    m_view->setColor(Qt::transparent);
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setInitialProperties({{QStringLiteral("island"), QVariant::fromValue(&model)}});
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Notch/NotchRoot.qml")));
    m_view->setTitle(QStringLiteral("Quenlark island"));
    FloatingPanel::prepare(m_view.get());
    FloatingPanel::keepPlaced(m_view.get(),
                              [this] { return flipped(m_frame, QtNotchDesktop::primaryHeight()).toRect(); });
    setFrame(frame);
    m_view->installEventFilter(this);
    applyInputShape();
}

NotchWindow::~NotchWindow() = default;

// The frame the controller asked for: the window manager may take a moment
// to move a newly mapped window there.
QRectF NotchWindow::frame() const { return m_frame; }

void NotchWindow::setFrame(const QRectF &frame)
{
    m_frame = frame;
    m_view->setGeometry(flipped(frame, QtNotchDesktop::primaryHeight()).toRect());
}

void NotchWindow::orderFront()
{
    m_view->show();
    m_view->setGeometry(flipped(m_frame, QtNotchDesktop::primaryHeight()).toRect());
    if (!m_claimed) {
        FloatingPanel::claimState(m_view.get());
        m_claimed = true;
    }
    m_view->raise();
    applyInputShape();
}

void NotchWindow::orderOut() { m_view->hide(); }

bool NotchWindow::isVisible() const { return m_view->isVisible(); }

void NotchWindow::setInteractiveRects(const QList<QRectF> &rects)
{
    if (rects == m_rects)
        return;
    m_rects = rects;
    applyInputShape();
}

void NotchWindow::setIgnoresMouseEvents(bool ignores) { m_ignores = ignores; }

// The input shape is the live rectangles themselves, so the window server
// lets every other click through whatever the poll last saw.
void NotchWindow::applyInputShape()
{
    QList<QRect> region;
    for (const QRectF &rect : m_rects)
        region << rect.toAlignedRect();
    FloatingPanel::setInputRegion(m_view.get(), region);
}

void NotchWindow::setAcceptsKey(bool accepts)
{
    m_view->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

bool NotchWindow::isKey() const { return m_view->isActive(); }

void NotchWindow::resignKey()
{
    // Hiding and showing again gives up the keyboard without a visible gap.
    m_view->hide();
    m_view->show();
}

void NotchWindow::setPointingCursor(bool pointing)
{
    if (pointing)
        m_view->setCursor(Qt::PointingHandCursor);
    else
        m_view->unsetCursor();
}

void NotchWindow::setOpacity(double opacity) { m_view->setOpacity(opacity); }

void NotchWindow::fadeOut(int ms, std::function<void()> done)
{
    auto *fade = new QVariantAnimation(this);
    fade->setStartValue(m_view->opacity());
    fade->setEndValue(0.0);
    fade->setDuration(ms);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { m_view->setOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [done = std::move(done)] { done(); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void NotchWindow::showMenu(QPointF global)
{
    QMenu menu;
    for (const NotchController::MenuEntry &entry : m_controller->contextMenu()) {
        if (entry.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(entry.title);
        action->setCheckable(entry.checked);
        action->setChecked(entry.checked);
        if (!entry.shortcut.isEmpty())
            action->setShortcut(QKeySequence(entry.shortcut));
        if (entry.action)
            QObject::connect(action, &QAction::triggered, action, entry.action);
    }
    menu.exec(global.toPoint());
}

bool NotchWindow::onCard(QPointF point) const
{
    const QString card = m_model.card();
    if (card == QLatin1String("agent"))
        return m_model.agentCardRect().contains(point);
    if (card == QLatin1String("reset"))
        return m_model.resetCard().value(QStringLiteral("rect")).toRectF().contains(point);
    if (card == QLatin1String("tooltip"))
        return m_model.tooltipRect().contains(point);
    return false;
}

bool NotchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view.get() || !m_controller)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            showMenu(mouse->globalPosition());
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_cardPress = onCard(mouse->position());
        if (m_cardPress)
            return false; // the card's buttons, fields and rows
        if (mouse->modifiers() & Qt::AltModifier) {
            m_optionDrag = true;
            m_lastDrag = mouse->globalPosition();
            m_controller->beginOptionDrag();
        } else {
            m_controller->handleClick(mouse->position());
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton) || m_cardPress)
            return false;
        if (m_optionDrag) {
            const QPointF delta = mouse->globalPosition() - m_lastDrag;
            m_lastDrag = mouse->globalPosition();
            m_controller->dragged(delta.x(), delta.y());
        } else {
            m_controller->mouseDragged(mouse->position());
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        if (std::exchange(m_cardPress, false))
            return false;
        m_optionDrag = false;
        m_controller->mouseUp();
        return true;
    case QEvent::UngrabMouse:
    case QEvent::FocusOut:
    case QEvent::Hide:
        m_optionDrag = false;
        m_controller->cancelPointer();
        return false;
    default:
        return false;
    }
}

// ---- the desktop -------------------------------------------------------------

double QtNotchDesktop::primaryHeight()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().bottom() + 1 : 0;
}

QList<NotchScreen> QtNotchDesktop::screens() const
{
    QList<NotchScreen> list;
    const double h0 = primaryHeight();
    QList<QScreen *> screens = QGuiApplication::screens();
    // The primary screen first, as the display choice's fall-back.
    std::stable_partition(screens.begin(), screens.end(), [](QScreen *s) { return s == QGuiApplication::primaryScreen(); });
    for (QScreen *screen : screens) {
        QString id = QStringList{screen->manufacturer(), screen->model(), screen->serialNumber()}.join(QLatin1Char('/'));
        if (screen->serialNumber().isEmpty())
            id = screen->name();
        list << NotchScreen{id, flipped(QRectF(screen->geometry()), h0),
                            screen == QGuiApplication::primaryScreen() ? injectedNotch : std::nullopt};
    }
    return list;
}

QPointF QtNotchDesktop::pointer() const { return flipped(QPointF(QCursor::pos()), primaryHeight()); }

bool QtNotchDesktop::leftButtonDown() const { return QGuiApplication::mouseButtons() & Qt::LeftButton; }

bool QtNotchDesktop::fullScreenAppFrontmost(const NotchScreen *) const
{
    // The full-screen watcher of the desktop layer answers this once it
    // lands; until then nothing counts as full screen.
    return false;
}

bool QtNotchDesktop::compositing() const { return FloatingPanel::compositing(); }

// Read once: the desktop's contrast wish rarely changes while running, and
// the fall-back asks a helper program.
bool QtNotchDesktop::reduceTransparency() const
{
    static const bool on = ReduceTransparency::isOn();
    return on;
}
