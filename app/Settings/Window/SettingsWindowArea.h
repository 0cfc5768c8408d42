#pragma once
// The settings window as the start-up sees it: the routes into it and the
// window, over one navigation for the application's life.

#include "Shell/LaunchServices.h"

#include <QtCore/QObject>

class QQmlEngine;
class SettingsNavigation;
class SettingsWindowController;
class WatchCenterSettingsSources;

class SettingsWindowArea : public QObject, public SettingsWindowing {
    Q_OBJECT
public:
    struct Options {
        // Builds a fresh connector registry for provider names; may be empty.
        std::function<ConnectorRegistry()> registry;
        // Where the sidebar and window frame are remembered.
        std::shared_ptr<QSettings> defaults;
        // The application's one quit path.
        std::function<void()> quit;
        // Onboarding takes the request instead while this answers true.
        std::function<bool()> defersTo;
        // The shell's login item, updates and folder opening for the
        // General pane; none in a preview.
        QObject *loginItem = nullptr;
        QObject *updates = nullptr;
        std::function<void()> openFolder;
        // The About pane's "Show Welcome"; none hides the button.
        std::function<void()> showWelcome;
    };

    SettingsWindowArea(WatchCenter &center, Options options);
    ~SettingsWindowArea() override;

    // The start-up's maker: LaunchServices::settings.
    // What `options` leaves empty comes from the host and the center (its
    // own registry).
    static std::function<std::shared_ptr<SettingsWindowing>(WatchCenter &, const SettingsHost &)>
    maker(std::function<Options()> options = {});

    void show(bool activating) override;
    void toggle() override;
    void setSection(SettingsSection section) override;
    void setGeneralAnchor(GeneralAnchor anchor) override;
    void openMonitorsList() override;
    void openMonitor(const QString &id) override;
    void openAgentsList() override;
    void openAlertsList() override;
    void openAlert(const QUuid &id) override;
    void openAgent(const QString &sessionID) override;
    void openConnectorsList() override;
    void editConnector(const QString &provider, const QString &name) override;
    void addConnector(const QString &provider) override;
    void openMonitorChooser() override;
    void openConnectorChooser() override;
    void leaveTourPages(const std::optional<QUuid> &demoAlert) override;
    void openPreview(const QString &page, const SettingsPreviewHost &host) override;

    SettingsNavigation &navigation() const { return *m_navigation; }
    SettingsWindowController &controller() const { return *m_controller; }

private:
    std::unique_ptr<QQmlEngine> m_engine;
    SettingsNavigation *m_navigation;
    WatchCenterSettingsSources *m_sources;
    SettingsWindowController *m_controller;
    WatchCenter &m_center;
    std::function<ConnectorRegistry()> m_registry;
};
