#pragma once
// The callbacks that the start-up hands the long-lived objects, which know
// nothing of each other: every click in the notch, the bar, the status-bar
// menu, the inbox hot key and every link reaches the right page of the
// settings window, the welcome window or the tour through here. Each target
// is held weakly; a callback whose target has gone does nothing.

#include "Shell/LaunchServices.h"

#include "CommandLine/CommandLineInterface.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <optional>

class LaunchRoutes {
public:
    struct Targets {
        QPointer<WatchCenter> center;
        std::weak_ptr<SettingsWindowing> settings;
        std::weak_ptr<AgentHubbing> hub;
        std::weak_ptr<NotchPresenting> notch;
        std::weak_ptr<OnboardingWindowing> onboarding;
        std::weak_ptr<TourControlling> tour;
    };

    // `openFolder` opens a folder in the file manager (replaced in tests).
    LaunchRoutes(Targets targets, QString watchesFolder, std::function<bool(const QString &)> openFolder);

    // The notch presenter's nine callbacks.
    void openSettings();
    void openMonitor(const QString &id);
    void openMonitors();
    void openAgents();
    std::optional<QString> askAgent(const QString &monitorID, const std::optional<QUuid> &alertID, const QString &kind);
    void openAgent(const QString &sessionID);
    void openConnector(const QString &provider, const QString &name);
    void openAlerts();
    void openAlert(const QUuid &id);

    // The other callbacks and actions.
    void fire(const QList<WatchCenter::Fire> &fires);
    void settingsCard();
    void openSection(SettingsSection section);
    // The bar settings' open callback: no anchor selects the section, an
    // anchor selects the general section and that anchor.
    void openFromBar(SettingsSection section, const std::optional<GeneralAnchor> &anchor);
    void toggleInbox();
    void inboxShown();
    // False when nothing could open it.
    bool openWatchesFolder();
    void showSettingsWindow();
    void showWelcome();
    void startTour();
    void pause(bool paused);
    void openLink(const AppLink &link);
    // The settings window's defer rule: while the welcome window exists it is
    // brought forward instead, and the answer is true.
    bool settingsDefers();

    void sendTourEvent(TourEvent event);

private:
    Targets m_targets;
    QString m_watchesFolder;
    std::function<bool(const QString &)> m_openFolder;
};
