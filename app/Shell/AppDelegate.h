#pragma once
// The application's owner of every long-lived object. The start-up builds
// them in one fixed order on the main thread, takes the single-instance lock
// (a second start hands its link to the running one and ends), wires the
// objects together through LaunchRoutes, and starts watching. Links, reopen
// and the one quit path live here too.

#include "Shell/LaunchRoutes.h"
#include "Shell/LaunchServices.h"
#include "Shell/PreviewSwitches.h"

#include "Alerts/AppLock.h"
#include "CommandLine/CommandLineInterface.h"
#include "Watch/AppPaths.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>

class InstanceChannel;
class LoginItemController;
class MainMenu;
class QSettings;
class StatusItemController;
class SystemActivity;
class Tray;
class UpdateController;
class WatchCenter;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the start-up ends in.
    enum class Launch {
        running,     // the application runs
        handedOver,  // another instance runs this home and took our link
        failed,      // another instance holds the lock and does not answer
        quitting,    // a preview that cannot run asked to quit
    };

    struct Options {
        QHash<QString, QString> environment = AppPaths::processEnvironment();
        QStringList arguments;        // after the program's path: links, if any
        QString program;              // the executable, for the desktop entries
        LaunchServices services = LaunchServices::placeholders();
        std::function<std::unique_ptr<Tray>()> tray; // empty: the system tray
        bool installDesktopEntries = true;
        // How long quitting may wait for pending writes.
        int quitWaitMs = 5000;
    };

    explicit AppDelegate(Options options, QObject *parent = nullptr);
    ~AppDelegate() override;

    Launch start();
    // The one quit path: saves what is pending within a bound, ends the
    // agents, then quits the event loop. Safe to call more than once.
    void requestQuit();
    // Runs before the pending writes are waited for (an undo window's
    // action, for instance).
    void beforeQuit(std::function<void()> flush) { m_beforeQuit.append(std::move(flush)); }

    // A link from the command line, a second start or the desktop.
    void open(const QUrl &url);
    // The user opened the application again.
    void reopen();

    WatchCenter *center() const { return m_center.get(); }
    LaunchRoutes *routes() const { return m_routes.get(); }
    StatusItemController *statusItem() const { return m_statusItem.get(); }
    UpdateController *updates() const { return m_updates.get(); }
    LoginItemController *loginItem() const { return m_loginItem.get(); }
    const std::shared_ptr<AgentHubbing> &hub() const { return m_hub; }
    const std::shared_ptr<NotchPresenting> &notch() const { return m_notch; }
    const AppPaths &paths() const { return m_paths; }
    std::shared_ptr<QSettings> defaults() const { return m_defaults; }
    bool holdsLock() const { return m_appLock != nullptr; }
    const QList<AppLink> &pendingLinks() const { return m_pendingLinks; }

    // Copies the earlier identity's preferences once, into an empty domain.
    static void carryOverLegacyPreferences(const QString &configHome, bool isProduction);

Q_SIGNALS:
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installMainMenu();
    bool takeLockOrHandOver();
    void buildApplication(std::optional<AlertInbox> inbox);
    void announceUpdate(const QString &version, const QString &title, const QUrl &page);
    // Open Watches Folder found nothing to open it with: say where it is.
    void reportUnopenedFolder();
    void playFireSound(const QList<WatchCenter::Fire> &fires);

    Options m_options;
    PreviewSwitches m_switches;
    AppPaths m_paths;
    std::shared_ptr<QSettings> m_defaults;
    std::shared_ptr<AppLock> m_appLock;
    std::unique_ptr<InstanceChannel> m_channel;
    std::unique_ptr<WatchCenter> m_center;
    std::shared_ptr<AgentHubbing> m_hub;
    std::shared_ptr<NotchPresenting> m_notch;
    std::shared_ptr<SettingsWindowing> m_settings;
    std::shared_ptr<OnboardingWindowing> m_onboarding;
    std::shared_ptr<TourControlling> m_tour;
    std::unique_ptr<InboxShortcutting> m_inboxShortcut;
    std::unique_ptr<UpdateController> m_updates;
    std::unique_ptr<LoginItemController> m_loginItem;
    std::unique_ptr<StatusItemController> m_statusItem;
    std::unique_ptr<SystemActivity> m_activity;
    std::unique_ptr<LaunchRoutes> m_routes;
    std::unique_ptr<MainMenu> m_mainMenu;
    bool m_quitsWithSettings = false;
    std::function<void(const AppLink &)> m_openLink;
    QList<AppLink> m_pendingLinks;
    QList<std::function<void()>> m_beforeQuit;
    bool m_quitting = false;
    bool m_handedOver = false;
};
