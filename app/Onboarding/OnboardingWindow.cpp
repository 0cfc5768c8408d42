/*
 * Builds the welcome window from QML around a new model, keeps it placed and pointed at the bar,
 * and settles the outcome once it is hidden. attach() has to come before show(), because show()
 * copies parts of the host into the model's context once per opening. After that the window's
 * signals drive the work: activation re-reads outside state, movement re-aims, and hiding runs
 * closed(). Window and model are tracked by pointers that closed() empties, so the next show()
 * starts afresh, while the QML engine is kept.
 */
#include "Onboarding/OnboardingWindow.h"

#include "Onboarding/OnboardingModel.h"
#include "Onboarding/TourOverlayGeometry.h"

#include "Shell/LoginItem.h"
#include "Tour/TourFlow.h"
#include "WatchCenter/Log.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>

OnboardingWindow::OnboardingWindow(WatchCenter &center, QObject *parent) : QObject(parent), m_center(&center) {}

OnboardingWindow::~OnboardingWindow()
{
    if (!m_window)
        return;
    // Torn down at quit, the window hides once more: that is not the person
    // closing the welcome, and what closed() uses may be gone already.
    disconnect(m_window.data(), nullptr, this, nullptr);
    // Deleted here because the engine that made it is a member and goes right after this body. The
    // model, a child of this object, is destroyed later still, so the window's bindings do not
    // outlive it.
    delete m_window.data();
}

bool OnboardingWindow::hasWindow() const
{
    return m_window != nullptr;
}

bool OnboardingWindow::hasModel() const
{
    return m_model != nullptr;
}

QQuickWindow *OnboardingWindow::window() const
{
    return m_window.data();
}

OnboardingModel *OnboardingWindow::model() const
{
    return m_model.data();
}

void OnboardingWindow::attach(const OnboardingHost &host)
{
    m_host = host;
}

// Empty without preferences or without a living bar. With both, a missing or unknown stored value
// counts as the right edge.
std::optional<NotchEdge> OnboardingWindow::storedEdge() const
{
    if (!m_host.defaults || m_host.notch.expired())
        return std::nullopt;
    return NotchEdges::fromRaw(m_host.defaults->value(QStringLiteral("notchEdge")).toString())
        .value_or(NotchEdge::right);
}

void OnboardingWindow::showConnectors(const std::optional<QString> &adding)
{
    if (m_model)
        m_model->showConnectors(adding);
}

// Unknown raw values fall back: the step to hello, the edge to top. Call it while no window is
// open, since show() merely raises an open one and the edge and form would not reach its model.
void OnboardingWindow::showPreview(int step, const std::optional<QString> &edge, const std::optional<QString> &form)
{
    m_preview = true;
    m_previewEdge = edge ? NotchEdges::fromRaw(*edge).value_or(NotchEdge::top) : NotchEdge::top;
    m_previewForm = form;
    show(OnboardingSteps::fromRaw(step).value_or(OnboardingStep::hello));
}

void OnboardingWindow::show(OnboardingStep step)
{
    // An open window keeps its current step; the `step` argument counts for a new window.
    if (m_window) {
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
        return;
    }
    OnboardingContext context;
    context.loginItem = m_host.loginItem;
    context.center = m_center;
    context.completed = m_host.defaults && Onboarding::isCompleted(*m_host.defaults);
    context.later = later;
    context.previewEdge = m_previewEdge;
    context.previewForm = m_previewForm;
    if (!m_host.notch.expired() && m_host.defaults) {
        // The callback holds its own share of the preferences, whereas the bar below is held
        // weakly and locked when its greeting is wanted.
        std::shared_ptr<QSettings> defaults = m_host.defaults;
        context.currentEdge = [this] { return storedEdge().value_or(NotchEdge::right); };
        // The surface follows the stored edge (the bar watches its
        // preferences file), as it does for any other program storing one.
        context.moveNotch = [defaults](NotchEdge edge) {
            defaults->setValue(QStringLiteral("notchEdge"), NotchEdges::rawValue(edge));
            // Writes the file at once; otherwise the bar, which watches that file, would learn of
            // the move with a delay.
            defaults->sync();
        };
        context.attention = [notch = m_host.notch] {
            if (auto presenter = notch.lock())
                presenter->greet();
        };
    }
    const bool reduced = reduceMotion && reduceMotion();
    auto *model = new OnboardingModel(step, std::move(context), reduced, this);
    m_model = model;
    // Closing goes through the window, so a close asked for by the model takes the same path
    // through visibleChanged to closed() as any other.
    model->closeWindow = [this] {
        if (m_window)
            m_window->close();
    };
    model->formShown = [this](bool shown) { fit(shown); };
    model->notchMoved = [this] { aim(); };

    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Onboarding/OnboardingView.qml")));
    if (!component.isReady()) {
        qWarning("the welcome window could not be made: %s", qUtf8Printable(component.errorString()));
        // Nothing has been shown yet, so closed() will not clean up. Deleting the model also
        // empties m_model, and a later show() can try again.
        delete model;
        return;
    }
    QObject *made = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model)}});
    auto *window = qobject_cast<QQuickWindow *>(made);
    if (!window) {
        qCWarning(Log::watch(), "the welcome window could not be made: %s", qUtf8Printable(component.errorString()));
        delete made;
        delete model;
        return;
    }
    m_window = window;
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            closed();
    });
    // Connectors, the edge and the login item can change elsewhere while the window is in the
    // background, so they are read again when it becomes active.
    connect(window, &QWindow::activeChanged, this, [this] {
        if (m_window && m_window->isActive() && m_model) {
            m_model->readConnectors();
            m_model->readEdge();
            if (m_host.loginItem)
                m_host.loginItem->refresh();
        }
    });
    connect(window, &QWindow::xChanged, this, &OnboardingWindow::aim);
    connect(window, &QWindow::yChanged, this, &OnboardingWindow::aim);
    qCInfo(Log::watch(), "welcome opened at step %d%s", static_cast<int>(step), reduced ? " with reduced motion" : "");
    // The order matters: place() sets the position, fit() grows the window from that top edge,
    // aim() judges the side from the screen it landed on, and then it is shown.
    place();
    // The model may have opened a form while it was constructed, before formShown was set, so the
    // size is caught up here.
    if (model->form())
        fit(true);
    aim();
    window->show();
    window->raise();
    window->requestActivate();
}

void OnboardingWindow::place()
{
    if (!m_window)
        return;
    std::optional<QRectF> notch;
    if (auto presenter = m_host.notch.lock())
        notch = presenter->reachFrame();
    // Uses the height without a form; an empty answer leaves the window where it is.
    const QRect frame = TourOverlayGeometry::desktop().welcome(QSizeF(width, height), notch);
    if (!frame.isEmpty())
        m_window->setGeometry(frame);
}

void OnboardingWindow::aim()
{
    if (!m_window || !m_model)
        return;
    std::optional<QRectF> surface;
    if (auto presenter = m_host.notch.lock())
        surface = presenter->screenFrame();
    // Without a frame of the bar on screen, the side follows the model's chosen edge alone.
    if (!surface) {
        switch (m_model->notchEdge()) {
        case NotchEdge::right: m_model->setSide(OnboardingPlacement::Side::right); break;
        case NotchEdge::left: m_model->setSide(OnboardingPlacement::Side::left); break;
        case NotchEdge::top: m_model->setSide(OnboardingPlacement::Side::top); break;
        case NotchEdge::bottom: m_model->setSide(OnboardingPlacement::Side::bottom); break;
        }
        return;
    }
    QScreen *screen = m_window->screen();
    m_model->setSide(screen ? TourOverlayGeometry::sideOf(*surface, QRectF(screen->geometry())) : std::nullopt);
}

void OnboardingWindow::fit(bool formOpen)
{
    if (!m_window)
        return;
    const int target = formOpen ? formHeight : height;
    QRect frame = m_window->geometry();
    if (frame.height() == target)
        return;
    // The top edge stays; the window keeps 16 points inside the work area.
    int top = frame.top();
    if (QScreen *screen = m_window->screen()) {
        const QRect work = screen->availableGeometry();
        // With a work area from 0 to 1079 and a target of 640, the lowest top is 1079 + 1 - 16 -
        // 640 = 424, so a window at 500 moves up to 424. In an area too short for the target the
        // outer max wins, and the top stays 16 below the area's start.
        top = std::max(work.top() + 16, std::min(top, work.bottom() + 1 - 16 - target));
    }
    // setTop() keeps the bottom edge and so changes the height; setHeight() has to come after it.
    frame.setTop(top);
    frame.setHeight(target);
    m_window->setGeometry(frame);
}

void OnboardingWindow::closed()
{
    // A second hide signal ends here, since the first one has emptied m_model.
    if (!m_model)
        return;
    OnboardingModel *model = m_model;
    model->closeFlow();
    const OnboardingFlow flow = model->flow();
    if (m_host.loginItem) {
        // Refreshed first, so that the switch is compared with the system's present state and not
        // with the one seen at opening.
        m_host.loginItem->refresh();
        if (const auto change = flow.loginItemChange(model->opensAtLogin(), m_host.loginItem->isOn()))
            m_host.loginItem->set(*change);
    }
    // Both pointers are emptied before anything is deleted, and deletion is deferred because this
    // runs inside a signal of the window itself.
    m_model = nullptr;
    QQuickWindow *window = m_window;
    m_window = nullptr;
    if (window)
        window->deleteLater();
    model->deleteLater();
    m_lastFlow = flow;
    qCInfo(Log::watch(), "welcome closed at step %d%s", static_cast<int>(flow.step), flow.isStarted ? ", started" : "");
    if (m_preview) {
        // The preview ends with its window.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // A preview stores no completion and starts no tour.
        return;
    }
    // Closed in any way, the welcome does not open by itself again.
    if (m_host.defaults) {
        const bool tourTaken = Tour::isCompleted(*m_host.defaults);
        Onboarding::markCompleted(*m_host.defaults);
        if (Tour::startsAfterWelcome(flow.isStarted, tourTaken) && m_host.startTour) {
            // Copied, so a later attach() cannot change what runs. With this object as the timer's
            // context, the call is dropped if the object goes first.
            auto start = m_host.startTour;
            QTimer::singleShot(tourDelayMs, this, [start] { start(); });
        }
    }
}

#include "moc_OnboardingWindow.cpp"
