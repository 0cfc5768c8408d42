#include "Onboarding/OnboardingScreenshots.h"

#include "Onboarding/OnboardingModel.h"
#include "Onboarding/OnboardingWindow.h"
#include "Onboarding/TourController.h"

#include "Connectors/Secrets.h"
#include "Support/Clock.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtQuick/QQuickWindow>

namespace {

void settleOnboardingPicture(QQuickWindow *window)
{
    const QDeadlineTimer deadline(600);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Q_UNUSED(window);
}

void saveOnboardingPicture(QQuickWindow *window, const QString &path)
{
    if (!window)
        return;
    settleOnboardingPicture(window);
    window->grabWindow().save(path);
}

} // namespace

void OnboardingScreenshots::render(const QString &folder)
{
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
        OnboardingWindow welcome(center);
        welcome.attach(OnboardingHost{nullptr, defaults, {}, {}});
        welcome.show(OnboardingStep::hello);
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-1-hello.png"));
        welcome.model()->performPrimary();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-2-island.png"));
        welcome.model()->performPrimary();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-3-first-tool.png"));
        welcome.model()->performPrimary();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-4-ready-missing.png"));
        welcome.model()->revisit(int(OnboardingStep::firstTool));
        welcome.model()->openForm(QStringLiteral("github"));
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-3-connector-form.png"));
        welcome.model()->closeForm();
        settleOnboardingPicture(welcome.window());
        // A tool connected: its tile is marked and the last step is ready.
        if (const auto provider = center.makeRegistry().provider(QStringLiteral("shell"))) {
            try {
                provider->add({{QStringLiteral("name"), QStringLiteral("local")}});
            } catch (...) {
            }
        }
        welcome.model()->readConnectors();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-3-first-tool-connected.png"));
        welcome.model()->performPrimary();
        saveOnboardingPicture(welcome.window(), folder + QStringLiteral("/welcome-4-ready.png"));
    }

    TourController tour(center);
    tour.attach(TourHost{{}, {}, {}, defaults, nullptr});
    tour.start();
    const auto card = [&](const QString &name) {
        saveOnboardingPicture(tour.card(), folder + QStringLiteral("/tour-card-") + name + QStringLiteral(".png"));
    };
    card(QStringLiteral("island"));
    tour.next();
    card(QStringLiteral("gear"));
    tour.next();
    tour.next();
    tour.next();
    card(QStringLiteral("create"));
    tour.primary();
    card(QStringLiteral("created"));
    tour.next();
    card(QStringLiteral("watching"));
    center.fireDemo();
    tour.handleFlow(TourFlowEvent::demoFired);
    card(QStringLiteral("alerted"));
    tour.next();
    card(QStringLiteral("agent"));
    tour.next();
    tour.next();
    card(QStringLiteral("resolve"));
    while (tour.step() && tour.step() != TourStep::agents)
        tour.next();
    card(QStringLiteral("agents"));
    while (tour.step() && tour.step() != TourStep::done)
        tour.next();
    card(QStringLiteral("done"));
    tour.skip();
}
