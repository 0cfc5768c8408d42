/*
 * Serves the settings sections to QML as a flat list, reading counts, dots and selection live from
 * the sources and the navigation. The rows are fixed once built, so updates are sent as
 * dataChanged and never as inserted or removed rows. To keep those signals few, the model holds
 * the last figures and the last section, compares them when a signal arrives, and marks what
 * differs. Choosing a row goes the other way, into the navigation. The collapsed state stands
 * apart from the rows and is kept in the settings store, if there is one.
 */
#include "Settings/Models/SettingsSidebarModel.h"

#include "Connectors/AppIdentity.h"
#include "Settings/Navigation/SettingsPanes.h"

#include <QtCore/QSettings>

#include <utility>

namespace {

struct RowPlace {
    SettingsSection section;
    QString groupTitle;
    bool startsGroup;
    bool firstGroup;
};

// Flattens the groups once, on first use, so row numbers stay the same while the program runs.
// Groups of 2 and 3 sections would give rows 0 to 4, where 0 and 2 start a group and 0 and 1
// belong to the first group.
const QList<RowPlace> &rowPlaces()
{
    static const QList<RowPlace> places = [] {
        QList<RowPlace> list;
        const auto &groups = SettingsSections::groups();
        for (qsizetype g = 0; g < groups.size(); ++g)
            for (qsizetype s = 0; s < groups[g].sections.size(); ++s)
                list.append({groups[g].sections[s], groups[g].title, s == 0, g == 0});
        return list;
    }();
    return places;
}

} // namespace

// The two raw pointers are used unchecked for the model's whole life, so they must not be null and
// must outlive it. The defaults may be null: the sidebar then starts expanded and its state is not
// stored.
SettingsSidebarModel::SettingsSidebarModel(SettingsNavigation *navigation, SettingsSources *sources,
                                           std::shared_ptr<QSettings> defaults, QObject *parent)
    : QAbstractListModel(parent), m_navigation(navigation), m_sources(sources), m_defaults(std::move(defaults))
{
    m_collapsed = m_defaults && m_defaults->value(collapsedKey(), false).toBool();
    // This and the section below are the baselines for the change handlers, taken before the
    // signals are connected.
    m_shown = shown();
    m_selected = m_navigation->section();
    connect(m_navigation, &SettingsNavigation::sectionChanged, this, &SettingsSidebarModel::sectionChanged);
    connect(m_sources, &SettingsSources::changed, this, &SettingsSidebarModel::sourcesChanged);
}

SettingsSidebarModel::~SettingsSidebarModel() = default;

int SettingsSidebarModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(rowPlaces().size());
}

QVariant SettingsSidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowPlaces().size())
        return {};
    const RowPlace &place = rowPlaces()[index.row()];
    const SettingsSection section = place.section;
    switch (role) {
    case SectionRole: return SettingsSections::rawValue(section);
    case GroupTitleRole: return place.groupTitle;
    case StartsGroupRole: return place.startsGroup;
    case FirstGroupRole: return place.firstGroup;
    case TitleRole: return SettingsSections::title(section);
    case SymbolRole: return SettingsSections::symbol(section);
    case TintRole: return SettingsSections::tint(section);
    case CountRole: {
        const auto shown = count(section);
        return shown ? QString::number(*shown) : QString();
    }
    case DotRole: return dot(section).value_or(QColor(Qt::transparent));
    case HasDotRole: return dot(section).has_value();
    case SelectedRole: return m_navigation->section() == section;
    case AccessibleLabelRole: {
        const auto shown = count(section);
        const QString title = SettingsSections::title(section);
        return shown ? title + QStringLiteral(", ") + QString::number(*shown) : title;
    }
    default: return {};
    }
}

QHash<int, QByteArray> SettingsSidebarModel::roleNames() const
{
    return {
        {SectionRole, "section"},       {GroupTitleRole, "groupTitle"}, {StartsGroupRole, "startsGroup"},
        {FirstGroupRole, "firstGroup"}, {TitleRole, "title"},           {SymbolRole, "symbol"},
        {TintRole, "tint"},             {CountRole, "count"},           {DotRole, "dot"},
        {HasDotRole, "hasDot"},         {SelectedRole, "selected"},     {AccessibleLabelRole, "accessibleLabel"},
    };
}

std::optional<qint64> SettingsSidebarModel::count(SettingsSection section) const
{
    switch (section) {
    // A monitor count of 0 is still shown as 0, while alerts and agents have no count at all when
    // theirs is 0.
    case SettingsSection::monitors: return m_sources->monitorCount();
    case SettingsSection::alerts: {
        const qint64 fresh = m_sources->newAlertCount();
        return fresh > 0 ? std::optional<qint64>(fresh) : std::nullopt;
    }
    case SettingsSection::agents: {
        const qint64 live = m_sources->liveAgents();
        return live > 0 ? std::optional<qint64>(live) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

std::optional<QColor> SettingsSidebarModel::dot(SettingsSection section) const
{
    switch (section) {
    case SettingsSection::alerts:
        return m_sources->newAlertCount() > 0 ? std::optional<QColor>(watchColor()) : std::nullopt;
    case SettingsSection::agents:
        return m_sources->agentNeedsYou() ? std::optional<QColor>(watchColor()) : std::nullopt;
    default: return std::nullopt;
    }
}

void SettingsSidebarModel::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    if (m_defaults) {
        m_defaults->setValue(collapsedKey(), collapsed);
        // Writes the value out now and not at some later turn of the event loop.
        m_defaults->sync();
    }
    Q_EMIT collapsedChanged();
}

QString SettingsSidebarModel::toggleHelp() const
{
    return m_collapsed ? QStringLiteral("Expand Sidebar (Ctrl+Alt+S)") : QStringLiteral("Collapse Sidebar (Ctrl+Alt+S)");
}

QString SettingsSidebarModel::productName() const
{
    return QStringLiteral("Quenlark");
}

QString SettingsSidebarModel::productSubtitle() const
{
    return AppIdentity::current().isProduction() ? QStringLiteral("Your work, in the island")
                                                 : QStringLiteral("Development build");
}

QString SettingsSidebarModel::versionLine() const
{
    return AppIdentity::current().name + QLatin1Char(' ') + SettingsPanes::version();
}

void SettingsSidebarModel::select(SettingsSection section)
{
    // Choosing the current row again goes from a nested page back to that section's list, and does
    // nothing at the top level. sectionSwitched is not sent on this path.
    if (section == m_navigation->section()) {
        if (!m_navigation->isNested(section))
            return;
        switch (section) {
        case SettingsSection::monitors: m_navigation->setMonitorsRoute(MonitorsRoute::list()); break;
        case SettingsSection::alerts: m_navigation->setAlertsRoute(AlertsRoute::list()); break;
        case SettingsSection::agents: m_navigation->setAgentsRoute(AgentsRoute::list()); break;
        default: break; // a nested Connectors page stays
        }
        return;
    }
    m_navigation->setSection(section);
    Q_EMIT sectionSwitched();
}

void SettingsSidebarModel::select(const QString &section)
{
    // Text that names no section is ignored.
    if (const auto value = SettingsSections::fromRawValue(section))
        select(*value);
}

SettingsSidebarModel::Shown SettingsSidebarModel::shown() const
{
    return {m_sources->monitorCount(), m_sources->newAlertCount(), m_sources->liveAgents(),
            m_sources->agentNeedsYou()};
}

void SettingsSidebarModel::changedRows(const QList<SettingsSection> &sections, const QList<int> &roles)
{
    // One signal over the rows from the first changed to the last.
    int first = -1, last = -1;
    for (qsizetype row = 0; row < rowPlaces().size(); ++row) {
        if (!sections.contains(rowPlaces()[row].section))
            continue;
        if (first < 0)
            first = int(row);
        last = int(row);
    }
    // If rows 1 and 3 changed, the signal spans 1 to 3, so row 2 is refreshed as well. With no
    // match first is still -1 and nothing is sent.
    if (first >= 0)
        Q_EMIT dataChanged(index(first), index(last), roles);
}

void SettingsSidebarModel::sourcesChanged()
{
    // A check changes a monitor, seldom how many there are: most changes
    // redraw nothing, open window or closed.
    const Shown now = shown();
    // The new figures are stored before any signal goes out, so each change is compared with the
    // one just before it.
    const Shown before = std::exchange(m_shown, now);
    QList<SettingsSection> changed;
    if (now.monitors != before.monitors)
        changed.append(SettingsSection::monitors);
    if (now.newAlerts != before.newAlerts)
        changed.append(SettingsSection::alerts);
    // The flag is compared on its own because it can turn the dot on or off while the number of
    // agents stays the same.
    if (now.liveAgents != before.liveAgents || now.agentNeedsYou != before.agentNeedsYou)
        changed.append(SettingsSection::agents);
    changedRows(changed, {CountRole, AccessibleLabelRole, DotRole, HasDotRole});
}

void SettingsSidebarModel::sectionChanged()
{
    const SettingsSection now = m_navigation->section();
    // The navigation knows only the new section. The old one is remembered here so that its row
    // can lose the highlight.
    const SettingsSection before = std::exchange(m_selected, now);
    if (now == before)
        return;
    changedRows({before, now}, {SelectedRole});
}

#include "moc_SettingsSidebarModel.cpp"
