#pragma once
// The sections of the settings window, their order, their sidebar groups and
// the look of their sidebar rows; the places of the General pane a request
// can scroll to. The raw values are an interface: the guided tour and the
// application's links name sections by them.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <optional>

enum class SettingsSection { monitors, alerts, agents, dashboards, connectors, general, about };

enum class GeneralAnchor { notch, updates, agents };

namespace SettingsSections {

struct Group {
    QString title;
    QList<SettingsSection> sections;
};

// Declaration order, which is also the sidebar's order.
const QList<SettingsSection> &all();
const QList<Group> &groups();

QString rawValue(SettingsSection section);
// Exactly the raw values; "Monitors" or any other text gives none.
std::optional<SettingsSection> fromRawValue(QStringView raw);

// The sidebar row of a section: its title, its symbol and its tile's tint.
QString title(SettingsSection section);
QString symbol(SettingsSection section);
QColor tint(SettingsSection section);

std::optional<GeneralAnchor> anchorFromRawValue(QStringView raw);
QString anchorRawValue(GeneralAnchor anchor);

} // namespace SettingsSections
