/*
 * Carries requests from the bar, links and other entry points to the settings window, the island,
 * the welcome window and the tour. Most targets are held weakly and locked for the length of one
 * call, so a request to one that is gone does nothing. Routes into settings first choose what the
 * window shows and then call showSettingsWindow, which gives way to the welcome window while that
 * is open. Some routes also tell the tour that settings were opened.
 */
#include "Shell/LaunchRoutes.h"

#include <QtCore/QDir>

LaunchRoutes::LaunchRoutes(Targets targets, QString watchesFolder, std::function<bool(const QString &)> openFolder)
    : m_targets(std::move(targets)), m_watchesFolder(std::move(watchesFolder)), m_openFolder(std::move(openFolder))
{
}

void LaunchRoutes::sendTourEvent(TourEvent event)
{
    // Events before the tour exists are dropped, not queued.
    if (auto tour = m_targets.tour.lock())
        tour->handle(event);
}

// Not a mere question: when the welcome window exists, this brings it forward and answers true,
// and the caller must then leave settings alone.
bool LaunchRoutes::settingsDefers()
{
    auto onboarding = m_targets.onboarding.lock();
    if (onboarding && onboarding->hasWindow()) {
        onboarding->showHello();
        return true;
    }
    return false;
}

void LaunchRoutes::showSettingsWindow()
{
    auto settings = m_targets.settings.lock();
    if (!settings || settingsDefers())
        return;
    settings->show(true);
}

// Unlike the other routes this toggles, so a second call can close the window. The tour event is
// sent even when settings are gone or gave way to the welcome window.
void LaunchRoutes::openSettings()
{
    if (auto settings = m_targets.settings.lock()) {
        if (!settingsDefers())
            settings->toggle();
    }
    sendTourEvent(TourEvent::settingsOpened);
}

void LaunchRoutes::openMonitor(const QString &id)
{
    auto settings = m_targets.settings.lock();
    if (!settings)
        return;
    // A monitor with a new alert opens on the newest such alert, otherwise on the monitor itself.
    // Without a center there is no alert to look up.
    const auto alert = m_targets.center ? m_targets.center->newestNewAlert(id) : std::nullopt;
    if (alert)
        settings->openAlert(alert->id);
    else
        settings->openMonitor(id);
    showSettingsWindow();
}

void LaunchRoutes::openMonitors()
{
    if (auto settings = m_targets.settings.lock())
        settings->openMonitorsList();
    showSettingsWindow();
}

void LaunchRoutes::openAgents()
{
    if (auto settings = m_targets.settings.lock())
        settings->openAgentsList();
    showSettingsWindow();
}

// Returns the session's id from the hub. Nothing comes back when the hub is gone or the agent kind
// is missing; in the second case the agents part of the general settings opens instead.
std::optional<QString> LaunchRoutes::askAgent(const QString &monitorID, const std::optional<QUuid> &alertID,
                                              const QString &kind)
{
    auto hub = m_targets.hub.lock();
    if (!hub)
        return std::nullopt;
    if (hub->isMissing(kind)) {
        openFromBar(SettingsSection::general, GeneralAnchor::agents);
        return std::nullopt;
    }
    return hub->session(kind, alertID, monitorID);
}

void LaunchRoutes::openAgent(const QString &sessionID)
{
    auto hub = m_targets.hub.lock();
    if (!hub)
        return;
    // An unknown session ends here, before focus or settings change.
    const auto record = hub->record(sessionID);
    if (!record)
        return;
    hub->focus(sessionID);
    if (auto settings = m_targets.settings.lock()) {
        // A session that belongs to an alert is shown through that alert; only one without an
        // alert opens on its own.
        if (record->alertID)
            settings->openAlert(*record->alertID);
        else
            settings->openAgent(sessionID);
    }
    showSettingsWindow();
}

void LaunchRoutes::openConnector(const QString &provider, const QString &name)
{
    if (auto settings = m_targets.settings.lock())
        settings->editConnector(provider, name);
    showSettingsWindow();
}

void LaunchRoutes::openAlerts()
{
    if (auto settings = m_targets.settings.lock())
        settings->openAlertsList();
    showSettingsWindow();
}

void LaunchRoutes::openAlert(const QUuid &id)
{
    if (auto settings = m_targets.settings.lock())
        settings->openAlert(id);
    showSettingsWindow();
}

void LaunchRoutes::fire(const QList<WatchCenter::Fire> &fires)
{
    if (auto notch = m_targets.notch.lock())
        notch->peek(fires);
}

// Only tells the tour; no window is shown from here.
void LaunchRoutes::settingsCard()
{
    sendTourEvent(TourEvent::settingsOpened);
}

void LaunchRoutes::openSection(SettingsSection section)
{
    if (auto settings = m_targets.settings.lock())
        settings->setSection(section);
    showSettingsWindow();
    sendTourEvent(TourEvent::settingsOpened);
}

void LaunchRoutes::openFromBar(SettingsSection section, const std::optional<GeneralAnchor> &anchor)
{
    if (auto settings = m_targets.settings.lock()) {
        // An anchor wins over the section, since anchors belong to the general section: connectors
        // with the notch anchor still opens general. A section counts only without an anchor.
        if (anchor) {
            settings->setSection(SettingsSection::general);
            settings->setGeneralAnchor(*anchor);
        } else {
            settings->setSection(section);
        }
    }
    showSettingsWindow();
    sendTourEvent(TourEvent::settingsOpened);
}

void LaunchRoutes::toggleInbox()
{
    if (auto notch = m_targets.notch.lock())
        notch->toggleInbox();
}

void LaunchRoutes::inboxShown()
{
    sendTourEvent(TourEvent::inboxOpened);
}

bool LaunchRoutes::openWatchesFolder()
{
    // Made again here: the start-up may have failed to create it.
    QDir().mkpath(m_watchesFolder);
    // False when no opener was given or when it reports failure, so the caller can tell the user
    // where the folder is.
    return m_openFolder && m_openFolder(m_watchesFolder);
}

void LaunchRoutes::showWelcome()
{
    if (auto onboarding = m_targets.onboarding.lock())
        onboarding->showHello();
}

void LaunchRoutes::startTour()
{
    if (auto tour = m_targets.tour.lock())
        tour->start();
}

void LaunchRoutes::pause(bool paused)
{
    if (m_targets.center)
        m_targets.center->setPaused(paused);
}

void LaunchRoutes::openLink(const AppLink &link)
{
    // Only an addConnector link carries a provider; any other link leads to the plain list of
    // connectors.
    const std::optional<QString> provider =
        link.linkCase == AppLink::Case::addConnector ? std::optional<QString>(link.provider) : std::nullopt;
    auto onboarding = m_targets.onboarding.lock();
    // During the welcome the link is shown there, which needs both its window and its model. With
    // a window but no model, settings are prepared below, but showSettingsWindow then brings the
    // welcome window forward instead.
    if (onboarding && onboarding->hasWindow() && onboarding->hasModel()) {
        onboarding->showHello();
        onboarding->showConnectors(provider);
        return;
    }
    if (auto settings = m_targets.settings.lock()) {
        if (provider)
            settings->addConnector(*provider);
        else
            settings->openConnectorsList();
    }
    showSettingsWindow();
}
