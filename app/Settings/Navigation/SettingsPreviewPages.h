#pragma once
// The pages a settings preview can open by name (QUENLARK_SETTINGS_PREVIEW):
// the sections' lists, the provider choice, and the monitor editor for a new
// monitor of any kind the registry offers. Built anew for each preview, so
// that it follows the registry it is given.

#include "Settings/Navigation/SettingsRoutes.h"
#include "Settings/Navigation/SettingsSection.h"

#include <QtCore/QHash>

class ConnectorRegistry;

struct SettingsPreviewPage {
    SettingsSection section = SettingsSection::monitors;
    MonitorsRoute monitors;
    bool operator==(const SettingsPreviewPage &) const = default;
};

namespace SettingsPreviewPages {

// Name to page; where a short name and a generated one are spelled alike,
// the short name's kind wins.
QHash<QString, SettingsPreviewPage> table(const ConnectorRegistry &registry);
// The page of a name; a name the table lacks gives the monitors list.
SettingsPreviewPage page(const QHash<QString, SettingsPreviewPage> &table, const QString &name);
// The connectors route of a name, decided by the name alone.
ConnectorsRoute connectorsRoute(const QString &name);

} // namespace SettingsPreviewPages
