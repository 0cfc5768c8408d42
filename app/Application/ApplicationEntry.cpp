// The one entry point of quenlark-app.so: the executable loads this module
// only when it starts the application, and calls this function once. Here
// the areas that exist are handed to the start-up; the others stay
// do-nothing stand-ins until they are built.

#include "Application/AgentHubService.h"
#include "Agents/AgentViews.h"
#include "Bar/BarPresenter.h"
#include "Dashboards/DashboardViews.h"
#include "Inbox/InboxLaunch.h"
#include "Notch/IslandAgentCards.h"
#include "Notch/IslandSurface.h"
#include "Onboarding/OnboardingWindow.h"
#include "Onboarding/TourController.h"
#include "Settings/Alerts/AlertsPaneModel.h"
#include "Settings/Editor/MonitorEditorServices.h"
#include "Settings/Kit/FileChooser.h"
#include "Settings/Window/SettingsWindowArea.h"
#include "Shell/ApplicationMain.h"
#include "Shell/Chime.h"
#include "Shell/LaunchServices.h"
#include "platform/Desktop/DesktopSettings.h"

#include <QtCore/qcompilerdetection.h>
#include <QtWidgets/QFileDialog>

extern "C" Q_DECL_EXPORT int quenlark_run_application(int argc, char **argv)
{
    LaunchServices services = LaunchServices::placeholders();
    // The bar as made, for the tour (the inbox wraps the presenter below).
    auto madeBar = std::make_shared<std::weak_ptr<BarPresenter>>();
    // The edge bar is the display style at every launch.
    services.notch = [madeBar](WatchCenter &center, AgentHubbing &hub, std::shared_ptr<QSettings> defaults) {
        auto bar = std::make_shared<BarPresenter>(center, std::move(defaults), &hub);
        *madeBar = bar;
        // The "rings" style's surface, with the same agent cards as the bar.
        IslandSurface::plugInto(*bar, IslandAgentCards::installer(*bar));
        return bar;
    };
    services.settings = SettingsWindowArea::maker();
    services.agents = AgentHubService::maker();
    // The inbox window and its hot key ride on the notch presenter.
    InboxLaunch::install(services);
    AgentViews::plugIn(services);
    DashboardViews::plugIn(services);
    // The monitor editor saves and tests through the running watch center.
    services.settings = [make = services.settings](WatchCenter &center, const SettingsHost &host) {
        // Where an export goes and the agents' folder: the desktop's panels.
        FileChooser::install(
            [](const QString &title, const QString &suggested, const QString &filter) -> std::optional<QString> {
                const QString path = QFileDialog::getSaveFileName(nullptr, title, suggested, filter);
                return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
            },
            [](const QString &title, const QString &start) -> std::optional<QString> {
                const QString path = QFileDialog::getExistingDirectory(nullptr, title, start);
                return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
            });
        MonitorEditorServices::install(MonitorEditorServices::of(&center));
        MonitorEditorServices::setSounds([] { return Chime::shared().available(); },
                                         [](const QString &name) { Chime::shared().play(name); });
        return make(center, host);
    };
    // An alert's page shows the agent dock once there is a hub to show in it.
    services.agents = [make = services.agents](WatchCenter &center) {
        std::shared_ptr<AgentHubbing> hub = make(center);
        if (hub && hub->viewing())
            AlertsPaneModel::setAgentDock(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Agents/AgentDock.qml")));
        return hub;
    };
    // The first run: the welcome window and the guided tour.
    services.onboarding = [](WatchCenter &center) {
        auto welcome = std::make_shared<OnboardingWindow>(center);
        // The preview's switch, else the desktop's own wish (settings portal, else GSettings).
        welcome->reduceMotion = [] { return qEnvironmentVariableIsSet("QUENLARK_PREVIEW_REDUCE_MOTION") || ReduceMotion::isOn(); };
        return welcome;
    };
    services.tour = [madeBar](WatchCenter &center) {
        auto tour = std::make_shared<TourController>(center);
        tour->barSource = [madeBar] { return madeBar->lock().get(); };
        tour->reduceMotion = [] { return qEnvironmentVariableIsSet("QUENLARK_PREVIEW_REDUCE_MOTION") || ReduceMotion::isOn(); };
        return tour;
    };
    return ApplicationMain::run(argc, argv, std::move(services));
}
