#pragma once
// What the header of every settings pane shows, and what its Back button
// and tool buttons do: the titles and subtitles of each section and page,
// the tools a page has, and the version text of the running build.

#include "Settings/Navigation/SettingsNavigation.h"
#include "Settings/Navigation/SettingsSources.h"

namespace SettingsPanes {

struct HeaderTools {
    bool back = false;
    bool monitorRing = false;    // a monitor's page whose monitor exists
    bool alertBadge = false;     // an alert's page whose alert exists
    bool agentBadge = false;     // a session's page whose record exists
    bool monitorTools = false;   // search and New Monitor
    bool alertSearch = false;
    bool alertActions = false;
    bool agentActions = false;
    bool addConnector = false;
    bool monitorActions = false;

    bool operator==(const HeaderTools &) const = default;
};

QString title(const SettingsNavigation &navigation, const SettingsSources &sources);
QString subtitle(const SettingsNavigation &navigation, const SettingsSources &sources);
HeaderTools tools(const SettingsNavigation &navigation, const SettingsSources &sources);

// The Back button: only the route of the section shown changes.
void back(SettingsNavigation &navigation);

// The route that opens a monitor's editor, or the list when it has no kind.
MonitorsRoute editRoute(const QString &monitorID, const SettingsSources &sources);

// "1.2 (345)", "1.2", "dev (345)" or "dev".
QString version(const std::optional<QString> &shortVersion, const std::optional<QString> &build);
// The running build's.
QString version();

} // namespace SettingsPanes
