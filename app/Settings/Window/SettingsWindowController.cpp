/*
 * Creates the settings window from QML on first use and keeps that one window until the controller
 * is destroyed. Showing, toggling and requests from outside lead to show(), which makes the window
 * or brings it back onto a screen, then either raises it or puts it behind the others. Panes can
 * be added before or after the window exists, as their maps are kept here and passed on. The frame
 * is stored while the window is visible and read again when it is created. The controller also
 * tells when the window comes to the front or is hidden, and ends text editing on a click
 * elsewhere.
 */
#include "Settings/Window/SettingsWindowController.h"

#include "Settings/Models/SettingsPaneModel.h"
#include "Settings/Models/SettingsSidebarModel.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

namespace {

// Goes by class name, because the C++ classes behind TextInput and TextEdit are private to Qt
// Quick. inherits() also accepts types derived from them.
bool isTextField(const QQuickItem *item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

void unfocus(QQuickWindow *window)
{
    if (window && isTextField(window->activeFocusItem()))
        window->activeFocusItem()->setFocus(false);
}

// A static inside a function is built on first use, so an area can register its pane during
// start-up whatever the order of initialisation.
QVariantMap &registeredPanes()
{
    static QVariantMap panes;
    return panes;
}

} // namespace

// Each controller copies the map when it is constructed, so a pane registered later reaches only
// controllers made after that.
void SettingsWindowController::registerPane(const QString &section, const QUrl &body)
{
    registeredPanes().insert(section, body);
}

SettingsWindowController::SettingsWindowController(QQmlEngine *engine, SettingsNavigation *navigation,
                                                   SettingsSources *sources, std::shared_ptr<QSettings> defaults,
                                                   QObject *parent)
    : QObject(parent), m_engine(engine), m_navigation(navigation), m_sources(sources), m_defaults(std::move(defaults))
{
    // The application's QML modules are linked in; Qt 6.4 does not look for
    // them under this resource path by itself.
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_sidebar = new SettingsSidebarModel(m_navigation, m_sources, m_defaults, this);
    m_pane = new SettingsPaneModel(m_navigation, m_sources, this);
    connect(m_sidebar, &SettingsSidebarModel::quitRequested, this, &SettingsWindowController::quitRequested);
    // Panes registered by areas that plug themselves in (the agents pane);
    // those added to this window with their own model come on top.
    m_paneSources = registeredPanes();
    // A field of the section just left should not keep the cursor. A window in the background is
    // left alone.
    connect(m_sidebar, &SettingsSidebarModel::sectionSwitched, this, [this] {
        if (m_window && m_window->isActive())
            startUnfocused(m_window);
    });
}

// The window is deleted here, before the base class deletes the sidebar and pane models that its
// QML uses.
SettingsWindowController::~SettingsWindowController()
{
    if (m_window) {
        // Torn down, the window hides once more: no one is told, since
        // those who would be may be gone already.
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    delete m_window;
}

// Adding a section again replaces its body and model. The header's badge shares a map with the
// tools under a longer key: the badge of "alerts" is stored as "alerts.badge". An empty URL stores
// nothing, so earlier tools or an earlier badge stay.
void SettingsWindowController::addPane(const QString &section, const QUrl &body, QObject *model,
                                       const QUrl &headerTools, const QUrl &headerBadge)
{
    if (!headerBadge.isEmpty())
        m_paneTools.insert(section + QStringLiteral(".badge"), headerBadge);
    m_paneSources.insert(section, body);
    m_paneModels.insert(section, QVariant::fromValue(model));
    if (!headerTools.isEmpty())
        m_paneTools.insert(section, headerTools);
    // A window that exists has its own copies of the maps and must be given the new ones;
    // otherwise create() hands them over later.
    if (m_window) {
        m_window->setProperty("paneSources", m_paneSources);
        m_window->setProperty("paneModels", m_paneModels);
        m_window->setProperty("paneTools", m_paneTools);
    }
}

void SettingsWindowController::toggle()
{
    if (defersTo && defersTo())
        return;
    // Only a window that is both visible and active is closed. One hidden behind others is brought
    // forward instead.
    if (m_window && m_window->isVisible() && m_window->isActive()) {
        m_window->close();
        return;
    }
    show(true);
}

// Without activation the window goes behind the others, defersTo is not asked and no presence is
// announced. If creation fails there is no window, and the next call tries again.
void SettingsWindowController::show(bool activating)
{
    if (activating && defersTo && defersTo())
        return;
    if (m_window)
        recentreIfOffScreen();
    else
        create();
    if (!m_window)
        return;
    if (activating) {
        surface();
    } else {
        m_window->show();
        m_window->lower();
    }
}

void SettingsWindowController::show(const SettingsRequestValue &request)
{
    // Asked before the request is applied, so a request that is turned away does not change the
    // navigation either.
    if (defersTo && defersTo())
        return;
    m_navigation->apply(request);
    show(true);
}

void SettingsWindowController::surface()
{
    // Presence is announced once for each stretch in front: raising the window again is silent
    // until hiding it has cleared the flag.
    if (!m_present) {
        m_present = true;
        Q_EMIT presenceChanged(true);
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    startUnfocused(m_window);
}

// Clears the focus twice, now and on the next pass of the event loop, because activation can give
// a field the focus after this call. The guarded pointer covers a window deleted in between.
void SettingsWindowController::startUnfocused(QQuickWindow *window)
{
    unfocus(window);
    QTimer::singleShot(0, window, [target = QPointer<QQuickWindow>(window)] { unfocus(target); });
}

// Any overlap with a screen keeps the remembered frame as it is. Otherwise it keeps its size and
// is centred: 800 by 600 at (3000, 100), with one screen of 1920 by 1080 at the origin and 1920 by
// 1040 available, moves to (560, 220). With no valid frame, the default size is centred.
QRect SettingsWindowController::openingFrame(const std::optional<QRect> &remembered, const QList<QRect> &screens,
                                             const QRect &available)
{
    if (remembered && remembered->isValid()) {
        for (const QRect &screen : screens)
            if (screen.intersects(*remembered))
                return *remembered;
        QRect moved = *remembered;
        moved.moveCenter(available.center());
        return moved;
    }
    QRect frame(0, 0, defaultWidth, defaultHeight);
    frame.moveCenter(available.center());
    return frame;
}

void SettingsWindowController::create()
{
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/SettingsWindow.qml")));
    if (component.isError()) {
        qWarning("settings window: %s", qPrintable(component.errorString()));
        return;
    }
    // The models and maps are given as initial properties, so the bindings find them when the QML
    // is first evaluated.
    QObject *made = component.createWithInitialProperties({
        {QStringLiteral("sidebar"), QVariant::fromValue(m_sidebar)},
        {QStringLiteral("pane"), QVariant::fromValue(m_pane)},
        {QStringLiteral("paneSources"), m_paneSources},
        {QStringLiteral("paneModels"), m_paneModels},
        {QStringLiteral("paneTools"), m_paneTools},
    });
    m_window = qobject_cast<QQuickWindow *>(made);
    // Covers both a failed creation and a root object that is not a window. m_window stays null,
    // which callers check.
    if (!m_window) {
        qWarning("settings window: %s", qPrintable(component.errorString()));
        delete made;
        return;
    }
    m_window->setTitle(QStringLiteral("Quenlark"));
    m_window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    m_window->setMinimumSize(QSize(minimumWidth, minimumHeight));

    std::optional<QRect> remembered;
    if (m_defaults && m_defaults->contains(frameKey()))
        remembered = m_defaults->value(frameKey()).toRect();
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                              : QRect(0, 0, defaultWidth, defaultHeight);
    QRect frame = openingFrame(remembered, screens, available);
    // A remembered frame smaller than the minimum grows to the right and downwards, as setSize()
    // keeps the top left corner.
    frame.setSize(frame.size().expandedTo(QSize(minimumWidth, minimumHeight)));
    m_window->setGeometry(frame);

    m_window->installEventFilter(this);
    // Closing only hides the window; the same one is shown again later.
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && m_present) {
            m_present = false;
            Q_EMIT presenceChanged(false);
        }
    });
    connect(m_window, &QWindow::xChanged, this, &SettingsWindowController::rememberFrame);
    connect(m_window, &QWindow::yChanged, this, &SettingsWindowController::rememberFrame);
    connect(m_window, &QWindow::widthChanged, this, &SettingsWindowController::rememberFrame);
    connect(m_window, &QWindow::heightChanged, this, &SettingsWindowController::rememberFrame);
}

// Moves made while the window is hidden, such as the placing in create(), are not stored.
void SettingsWindowController::rememberFrame()
{
    if (!m_window || !m_defaults || !m_window->isVisible())
        return;
    m_defaults->setValue(frameKey(), m_window->geometry());
}

// Screens may have been unplugged or rearranged since the window was last shown. A frame that
// touches any screen stays where it is.
void SettingsWindowController::recentreIfOffScreen()
{
    QList<QRect> screens;
    for (QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    const QRect frame = m_window->geometry();
    for (const QRect &screen : screens)
        if (screen.intersects(frame))
            return;
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        QRect moved = frame;
        moved.moveCenter(primary->availableGeometry().center());
        m_window->setGeometry(moved);
    }
}

// Only watches: the base class returns false, so the click still reaches the item under it.
bool SettingsWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            endEditingOnClickAway(mouse->scenePosition());
    }
    return QObject::eventFilter(watched, event);
}

void SettingsWindowController::endEditingOnClickAway(const QPointF &scenePosition)
{
    QQuickItem *field = m_window->activeFocusItem();
    // Only single-line fields end their editing this way; the code editor
    // keeps its cursor, as a text view does.
    if (!field || !field->inherits("QQuickTextInput"))
        return;
    // The field's bounds are those of its surface, which frames the input.
    QQuickItem *bounds = field;
    // The nearest ancestor marked as a field surface gives the bounds; without one, the input's
    // own are used.
    for (QQuickItem *up = field->parentItem(); up; up = up->parentItem())
        if (up->property("fieldSurface").toBool()) {
            bounds = up;
            break;
        }
    // The bounds are widened by 4 on each side. A surface of 200 by 30 at (100, 100) covers 96 to
    // 304 across and 96 to 134 down, so a click at (302, 120) keeps the cursor and one at (310,
    // 120) ends the editing.
    const QRectF area =
        bounds->mapRectToScene(QRectF(0, 0, bounds->width(), bounds->height())).adjusted(-4, -4, 4, 4);
    if (area.contains(scenePosition))
        return;
    // Waits until the click has been delivered. If it moved the focus to another item, the field
    // no longer has it and the new focus is left alone.
    QTimer::singleShot(0, this, [this, target = QPointer<QQuickItem>(field)] {
        if (m_window && target && m_window->activeFocusItem() == target)
            target->setFocus(false);
    });
}

#include "moc_SettingsWindowController.cpp"
