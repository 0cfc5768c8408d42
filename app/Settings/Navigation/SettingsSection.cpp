/*
 * Defines the settings sections as data: their order, their grouping, and the raw name, title,
 * symbol and colour of each. The raw names are what a section is written and parsed as, and
 * parsing goes through all() and rawValue(), so both directions use one set of strings. The
 * anchors of the General pane have a similar pair of functions, but there each direction is
 * spelled out by hand. A new section needs an entry in both lists and in each of the switches.
 */
#include "Settings/Navigation/SettingsSection.h"

namespace SettingsSections {

// The list is built on the first call and shared afterwards, so the returned reference stays
// valid. fromRawValue() searches it, which means a section left out here cannot be parsed from its
// name.
const QList<SettingsSection> &all()
{
    static const QList<SettingsSection> sections = {
        SettingsSection::monitors,   SettingsSection::alerts,  SettingsSection::agents, SettingsSection::dashboards,
        SettingsSection::connectors, SettingsSection::general, SettingsSection::about,
    };
    return sections;
}

// Read from top to bottom, the groups give the same sections in the same order as all(), each
// exactly once; keep the two in step.
const QList<Group> &groups()
{
    static const QList<Group> list = {
        {QStringLiteral("Workspace"),
         {SettingsSection::monitors, SettingsSection::alerts, SettingsSection::agents, SettingsSection::dashboards}},
        {QStringLiteral("Setup"), {SettingsSection::connectors, SettingsSection::general}},
        {QStringLiteral("Quenlark"), {SettingsSection::about}},
    };
    return list;
}

// These strings are identifiers, not display text. SettingsNavigation exposes them as its section
// property, so renaming one breaks whoever sets or compares that name.
QString rawValue(SettingsSection section)
{
    switch (section) {
    case SettingsSection::monitors: return QStringLiteral("monitors");
    case SettingsSection::alerts: return QStringLiteral("alerts");
    case SettingsSection::agents: return QStringLiteral("agents");
    case SettingsSection::dashboards: return QStringLiteral("dashboards");
    case SettingsSection::connectors: return QStringLiteral("connectors");
    case SettingsSection::general: return QStringLiteral("general");
    case SettingsSection::about: return QStringLiteral("about");
    }
    return {};
}

// Compares with rawValue() of each section, so whatever rawValue() writes is read back as the same
// section. The match is exact and case-sensitive: "general" is found, "General" is not.
std::optional<SettingsSection> fromRawValue(QStringView raw)
{
    for (SettingsSection section : all())
        if (rawValue(section) == raw)
            return section;
    return std::nullopt;
}

QString title(SettingsSection section)
{
    switch (section) {
    case SettingsSection::monitors: return QStringLiteral("Monitors");
    case SettingsSection::alerts: return QStringLiteral("Alerts");
    case SettingsSection::agents: return QStringLiteral("Agents");
    case SettingsSection::dashboards: return QStringLiteral("Dashboards");
    case SettingsSection::connectors: return QStringLiteral("Connectors");
    case SettingsSection::general: return QStringLiteral("General");
    case SettingsSection::about: return QStringLiteral("About");
    }
    return {};
}

// The names follow Apple's SF Symbols.
QString symbol(SettingsSection section)
{
    switch (section) {
    case SettingsSection::monitors: return QStringLiteral("waveform.path.ecg");
    case SettingsSection::alerts: return QStringLiteral("bell.fill");
    case SettingsSection::agents: return QStringLiteral("apple.terminal.fill");
    case SettingsSection::dashboards: return QStringLiteral("chart.bar.fill");
    case SettingsSection::connectors: return QStringLiteral("powerplug.fill");
    case SettingsSection::general: return QStringLiteral("gearshape.fill");
    case SettingsSection::about: return QStringLiteral("info");
    }
    return {};
}

// The components run from 0 to 1. General and about share one neutral colour, so a tint does not
// identify a section.
QColor tint(SettingsSection section)
{
    switch (section) {
    case SettingsSection::monitors: return QColor::fromRgbF(1.0f, 0.58f, 0.20f);   // orange
    case SettingsSection::alerts: return QColor::fromRgbF(1.0f, 0.27f, 0.29f);     // red
    case SettingsSection::agents: return QColor::fromRgbF(0.62f, 0.40f, 0.96f);    // purple
    case SettingsSection::dashboards: return QColor::fromRgbF(0.20f, 0.50f, 1.0f); // blue
    case SettingsSection::connectors: return QColor::fromRgbF(0.19f, 0.70f, 0.78f); // teal
    case SettingsSection::general:
    case SettingsSection::about: return QColor::fromRgbF(0.46f, 0.47f, 0.50f); // graphite
    }
    // A default-constructed QColor is invalid, not black, which a caller can test with isValid().
    return {};
}

// Written out by hand instead of searching a list, so a new anchor has to be added both here and
// in anchorRawValue(), with the same spelling.
std::optional<GeneralAnchor> anchorFromRawValue(QStringView raw)
{
    if (raw == u"notch")
        return GeneralAnchor::notch;
    if (raw == u"updates")
        return GeneralAnchor::updates;
    if (raw == u"agents")
        return GeneralAnchor::agents;
    return std::nullopt;
}

// The "agents" here is a place in the General pane. The section of the same raw name is a separate
// enum, so the two never meet in one lookup.
QString anchorRawValue(GeneralAnchor anchor)
{
    switch (anchor) {
    case GeneralAnchor::notch: return QStringLiteral("notch");
    case GeneralAnchor::updates: return QStringLiteral("updates");
    case GeneralAnchor::agents: return QStringLiteral("agents");
    }
    return {};
}

} // namespace SettingsSections
