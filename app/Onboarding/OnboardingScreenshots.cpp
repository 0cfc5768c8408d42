/*
 * Drives the welcome window and then the tour through their steps and saves a picture of each
 * stage into one folder. Both halves share one watch center and one preferences object that live
 * in a temporary folder. A picture is grabbed after the event loop has run for a fixed while, and
 * it shows whatever state the calls above it have left, so calls that change a step and calls that
 * save must keep their order. The welcome half ends and its monitor files are removed before the
 * tour half begins.
 */
#include "Onboarding/OnboardingScreenshots.h"

#include "Inbox/InboxModel.h"
#include "Inbox/InboxWindow.h"
#include "Onboarding/OnboardingModel.h"
#include "Onboarding/OnboardingWindow.h"
#include "Onboarding/TourController.h"
#include "Settings/Window/SettingsWindowArea.h"
#include "Settings/Window/SettingsWindowController.h"

#include "Connectors/Secrets.h"
#include "Tour/TourDemo.h"
#include "Support/Clock.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtQuick/QQuickView>
#include <QtQuick/QQuickWindow>

namespace {

// Runs the event loop for the full 600 ms, even when the window has long stopped changing, so that
// animations and queued work get their time before a grab. The window is not consulted, so null is
// fine here.
void settleOnboardingPicture(QQuickWindow *window)
{
    const QDeadlineTimer deadline(600);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Q_UNUSED(window);
}

void saveOnboardingPicture(QQuickWindow *window, const QString &path)
{
    // Without a window no file is written and rendering goes on with the next picture.
    if (!window)
        return;
    settleOnboardingPicture(window);
    // The image format follows from the path's suffix. Saving does not create directories, so the
    // target folder has to exist before render() is called.
    window->grabWindow().save(path);
}

// The bar's tab on the right edge of the screen, for the tour's pointer.
struct OnboardingPictureBar : NotchPresenting {
    void show() override {}
    void greet() override {}
    void peek(const QList<WatchCenter::Fire> &) override {}
    void askFirst(const QString &) override {}
    void pinOpen() override {}
    void toggleInbox() override {}
    // Both frames end at x 640 (560 + 80 and 620 + 20) and are centred on y 300, so the tab lies
    // in the middle of its reach, flush with the right edge.
    std::optional<QRectF> reachFrame() override { return QRectF(560, 200, 80, 200); }
    std::optional<QRectF> screenFrame() override { return QRectF(620, 250, 20, 100); }
};

} // namespace

void OnboardingScreenshots::render(const QString &folder)
{
    // Declared first so that it is destroyed last: the center, the preferences and the windows
    // below still use files in this folder while they are torn down.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral("watches")));
    auto defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("prefs.conf")), QSettings::IniFormat);
    WatchCenter::Services services;
    services.paths = AppPaths{home.filePath(QStringLiteral("watches")), home.filePath(QStringLiteral("state.json"))};
    services.defaults = defaults;
    services.secrets = std::make_shared<MemorySecretStore>();
    services.clock = std::make_shared<SystemClock>();
    services.timers = false;
    WatchCenter center(std::move(services));
    center.onFire = [](const QList<WatchCenter::Fire> &) {};
    center.start(false, std::nullopt);

    {
        // The inner block ends the welcome before the tour starts. The window's destructor
        // disconnects before deleting, so closed() does not run here and no completion is stored.
        OnboardingWindow welcome(center);
        // With no login item, no bar and no tour starter, the window skips those parts: it is
        // placed without a bar frame, and the side it points to comes from the model's edge.
        welcome.attach(OnboardingHost{nullptr, defaults, {}, {}});
        welcome.show(OnboardingStep::hello);
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-1-hello.png"));
        welcome.model()->performPrimary();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-2-island.png"));
        welcome.model()->performPrimary();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-3-first-tool.png"));
        // This picture needs a center with no tool connected, so it has to come before the adds
        // below.
        welcome.model()->performPrimary();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-4-ready-missing.png"));
        // Back to an earlier step for the form. The number in a file name tells the step, not the
        // order in which the pictures are taken.
        welcome.model()->revisit(int(OnboardingStep::firstTool));
        welcome.model()->openForm(QStringLiteral("github"));
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-3-connector-form.png"));
        welcome.model()->closeForm();
        settleOnboardingPicture(welcome.window());
        // A tool connected: its tile is marked and the last step is ready.
        if (const auto provider = center.makeRegistry().provider(QStringLiteral("shell"))) {
            // A failed add is swallowed: rendering continues, and the pictures below then show the
            // step without this tool.
            try {
                provider->add({{QStringLiteral("name"), QStringLiteral("local")}});
            } catch (...) {
            }
        }
        // The tool was added through a registry, past the model, so the model has to be told to
        // read the connectors again before the grab.
        welcome.model()->readConnectors();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-3-first-tool-connected.png"));
        welcome.model()->performPrimary();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-4-ready.png"));
        // A tool with recommended monitors: the offer, then what was added.
        if (const auto provider = center.makeRegistry().provider(QStringLiteral("localdev"))) {
            try {
                provider->add({{QStringLiteral("name"), QStringLiteral("laptop")}});
            } catch (...) {
            }
        }
        welcome.model()->readConnectors();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-4-ready-recommended.png"));
        welcome.model()->addRecommended();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-4-ready-added.png"));
    }
    // The monitors added above would stand in the tour's pictures.
    for (const QString &file : QDir(home.filePath(QStringLiteral("watches"))).entryList(QDir::Files))
        QFile::remove(QDir(home.filePath(QStringLiteral("watches"))).filePath(file));
    // Must follow the removal. Timers are off in this center, so this call gives it a turn with
    // the emptied folder before the tour's pictures.
    center.tick();

    SettingsWindowArea::Options options;
    options.registry = [&center] { return center.makeRegistry(); };
    options.defaults = defaults;
    auto settings = std::make_shared<SettingsWindowArea>(center, std::move(options));
    auto bar = std::make_shared<OnboardingPictureBar>();
    TourController tour(center);
    // The controller locks the settings and the bar anew at each use, so the shared pointers above
    // must live as long as the tour. There is no hub and no routes object, so the agent and Inbox
    // actions find nothing to open.
    tour.attach(TourHost{settings, {}, bar, defaults, nullptr});
    defaults->setValue(QStringLiteral("notchEdge"), QStringLiteral("right"));
    tour.start();
    saveOnboardingPicture(tour.pointer(), folder + QStringLiteral("/tour-pointer-hover.png"));
    const auto ringed = [&](const QString &name) {
        tour.updateOverlays();
        saveOnboardingPicture(settings->controller().window(), folder + QStringLiteral("/tour-ring-") + name + QStringLiteral(".png"));
    };
    // Beside the bar, or inside the settings window at the steps taking place there.
    const auto card = [&](const QString &name) {
        tour.updateOverlays();
        // updateOverlays() hides the floating card while a window shows it, so a hidden card means
        // that the settings window is the one to grab.
        QQuickWindow *shown = tour.card() && tour.card()->isVisible() ? tour.card() : settings->controller().window();
        saveOnboardingPicture(shown, folder + QStringLiteral("/tour-card-") + name + QStringLiteral(".png"));
    };
    card(QStringLiteral("island"));
    tour.next();
    card(QStringLiteral("gear"));
    tour.next();
    ringed(QStringLiteral("new-monitor"));
    // Two steps on; the one in between gets no picture.
    tour.next();
    tour.next();
    card(QStringLiteral("create"));
    ringed(QStringLiteral("monitors"));
    tour.primary();
    card(QStringLiteral("created"));
    tour.next();
    card(QStringLiteral("watching"));
    // The demo fires by itself a moment after watching begins.
    const QDeadlineTimer fired(5000);
    // Waits for the controller's delayed firing to move the flow on. After five seconds it gives
    // up and pictures whatever step is current.
    while (tour.step() == TourStep::watching && !fired.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    card(QStringLiteral("alerted"));
    tour.next();
    card(QStringLiteral("agent"));
    tour.next();
    tour.next();
    card(QStringLiteral("resolve"));
    {
        // The Inbox with the demo alert: the ring goes round its Resolve button.
        InboxModel model(&center, DelayScheduler::timers());
        QSettings ui(home.filePath(QStringLiteral("ui.ini")), QSettings::IniFormat);
        InboxWindow inbox(&model, &center, &ui);
        // The window has to be visible and the alert selected before updateOverlays(), which looks
        // through visible windows for a shown item to ring.
        inbox.show();
        const auto demo = center.demoAlert();
        for (const InboxEntry &entry : model.entries())
            if (entry.alert && demo && entry.alert->id == demo->id)
                inbox.select(entry.id());
        tour.updateOverlays();
        saveOnboardingPicture(inbox.view(), folder + QStringLiteral("/tour-ring-resolve.png"));
        inbox.close();
    }
    // An empty step ends the loop too, so a tour that finishes before reaching the wanted step
    // does not keep it spinning.
    while (tour.step() && tour.step() != TourStep::agents)
        tour.next();
    card(QStringLiteral("agents"));
    ringed(QStringLiteral("agents"));
    while (tour.step() && tour.step() != TourStep::connectors)
        tour.next();
    ringed(QStringLiteral("add-connector"));
    while (tour.step() && tour.step() != TourStep::done)
        tour.next();
    // The end: the settings window dimmed, the card in its middle.
    card(QStringLiteral("done"));
    // Ends the run through finish(), which clears the demo and stores the tour as completed in the
    // temporary preferences.
    tour.skip();
}
