/*
 * Holds which settings section is shown, which page each section has open, and which delete
 * confirmations, searches and scroll requests are pending. Requests arrive through apply(), which
 * assigns the section first and then the page through the ordinary setters. The setters stay
 * silent when nothing differs; otherwise they store the value and emit their own signal, which the
 * constructor forwards to changed(). Leaving a section through setSection() also closes
 * half-finished editors and confirmations that belong to it.
 */
#include "Settings/Navigation/SettingsNavigation.h"

// The starting section and routes go straight into the members, so building the object emits
// nothing.
SettingsNavigation::SettingsNavigation(SettingsSection section, MonitorsRoute monitors, ConnectorsRoute connectors,
                                       QObject *parent)
    : QObject(parent), m_section(section), m_monitorsRoute(std::move(monitors)),
      m_connectorsRoute(std::move(connectors))
{
    const auto signalsChange = [this] { Q_EMIT changed(); };
    // A new property signal has to be added to this list, or listeners that only follow changed()
    // miss it. changed() itself must stay out, since forwarding it to itself would recurse.
    for (auto signal : {&SettingsNavigation::sectionChanged, &SettingsNavigation::monitorsRouteChanged,
                        &SettingsNavigation::connectorsRouteChanged, &SettingsNavigation::alertsRouteChanged,
                        &SettingsNavigation::agentsRouteChanged, &SettingsNavigation::deletingConnectorChanged,
                        &SettingsNavigation::deletingMonitorChanged, &SettingsNavigation::monitorSearchChanged,
                        &SettingsNavigation::alertSearchChanged, &SettingsNavigation::generalAnchorChanged})
        connect(this, signal, this, signalsChange);
}

// sectionChanged goes out before the clean-up below, so a handler can still see the old section's
// route. The clean-up uses the public setters, which emit their own signals for whatever they
// reset.
void SettingsNavigation::setSection(SettingsSection section)
{
    const bool differs = section != m_section;
    m_section = section;
    if (differs)
        Q_EMIT sectionChanged();
    // The observer runs after every assignment, also of the same section.
    const auto page = m_monitorsRoute.page;
    // Only choosing and editing are dropped on leaving. A monitor's own page stays open, as do the
    // alerts and agents routes, so coming back to the section shows the same page again.
    if (section != SettingsSection::monitors
        && (page == MonitorsRoute::Page::choosing || page == MonitorsRoute::Page::editing))
        setMonitorsRoute(MonitorsRoute::list());
    // Connectors are stricter than monitors: any page below the list is closed on leaving.
    if (section != SettingsSection::connectors && m_connectorsRoute.page != ConnectorsRoute::Page::list)
        setConnectorsRoute(ConnectorsRoute::list());
    // A confirmation must not outlive the section it was opened in. When none is pending the
    // setter returns without a signal.
    if (section != SettingsSection::connectors)
        setDeletingConnector(std::nullopt);
    if (section != SettingsSection::monitors)
        setDeletingMonitor(std::nullopt);
}

// The write side of the section property. A name that matches no section is ignored and the
// current one stays; the match is case-sensitive, so "Alerts" does nothing while "alerts" works.
void SettingsNavigation::setSectionName(const QString &raw)
{
    if (const auto section = SettingsSections::fromRawValue(raw))
        setSection(*section);
}

// The return leaves the whole setter, so this has to be the last thing in its body. The member is
// assigned before the signal, so handlers already read the new value. The value is moved from and
// must not be used afterwards.
#define QUENLARK_SETTER(member, value, signal)                                                                       \
    if (member == value)                                                                                             \
        return;                                                                                                      \
    member = std::move(value);                                                                                       \
    Q_EMIT signal();

void SettingsNavigation::setMonitorsRoute(MonitorsRoute route) { QUENLARK_SETTER(m_monitorsRoute, route, monitorsRouteChanged) }
void SettingsNavigation::setConnectorsRoute(ConnectorsRoute route) { QUENLARK_SETTER(m_connectorsRoute, route, connectorsRouteChanged) }
void SettingsNavigation::setAlertsRoute(AlertsRoute route) { QUENLARK_SETTER(m_alertsRoute, route, alertsRouteChanged) }
void SettingsNavigation::setAgentsRoute(AgentsRoute route) { QUENLARK_SETTER(m_agentsRoute, route, agentsRouteChanged) }
void SettingsNavigation::setDeletingConnector(std::optional<Connector> connector) { QUENLARK_SETTER(m_deletingConnector, connector, deletingConnectorChanged) }
void SettingsNavigation::setDeletingMonitor(std::optional<QString> id) { QUENLARK_SETTER(m_deletingMonitor, id, deletingMonitorChanged) }
// A repeated request for an anchor that is still pending emits nothing. Once clearGeneralAnchor()
// has reset it, the same anchor signals again.
void SettingsNavigation::setGeneralAnchor(std::optional<GeneralAnchor> anchor) { QUENLARK_SETTER(m_generalAnchor, anchor, generalAnchorChanged) }

void SettingsNavigation::setMonitorSearch(const QString &text)
{
    // The macro moves from its argument, so it gets a local copy rather than the caller's constant
    // reference.
    QString value = text;
    QUENLARK_SETTER(m_monitorSearch, value, monitorSearchChanged)
}

void SettingsNavigation::setAlertSearch(const QString &text)
{
    QString value = text;
    QUENLARK_SETTER(m_alertSearch, value, alertSearchChanged)
}

#undef QUENLARK_SETTER

QString SettingsNavigation::generalAnchorName() const
{
    return m_generalAnchor ? SettingsSections::anchorRawValue(*m_generalAnchor) : QString();
}

void SettingsNavigation::openAlert(const QUuid &id)
{
    setSection(SettingsSection::alerts);
    setAlertsRoute(AlertsRoute::page(id));
}

void SettingsNavigation::openAgent(const QUuid &id)
{
    setSection(SettingsSection::agents);
    setAgentsRoute(AgentsRoute::page(id));
}

// The branches are chosen at compile time by the type held. There is no final else, so a new
// request type without a branch compiles and does nothing.
void SettingsNavigation::apply(const SettingsRequestValue &request)
{
    using namespace SettingsRequest;
    std::visit(
        [this](const auto &value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Section>) {
                // Only the section changes here: a Section request for alerts still shows an alert
                // page that was left open.
                setSection(value.section);
            } else if constexpr (std::is_same_v<T, MonitorPage>) {
                setSection(SettingsSection::monitors);
                setMonitorsRoute(MonitorsRoute::monitor(value.id));
            } else if constexpr (std::is_same_v<T, MonitorList>) {
                setSection(SettingsSection::monitors);
                // The explicit list route closes a monitor's page, which setSection() alone would
                // keep.
                setMonitorsRoute(MonitorsRoute::list());
            } else if constexpr (std::is_same_v<T, Alert>) {
                openAlert(value.id);
            } else if constexpr (std::is_same_v<T, AgentSession>) {
                openAgent(value.id);
            } else if constexpr (std::is_same_v<T, AddConnector>) {
                setSection(SettingsSection::connectors);
                setConnectorsRoute(ConnectorsRoute::adding(value.provider));
            } else if constexpr (std::is_same_v<T, EditConnector>) {
                setSection(SettingsSection::connectors);
                setConnectorsRoute(ConnectorsRoute::editing(value.provider, value.name));
            } else if constexpr (std::is_same_v<T, General>) {
                setSection(SettingsSection::general);
                setGeneralAnchor(value.anchor);
            }
        },
        request);
}

// Answers from the stored route alone, whether or not the section is on screen and whether or not
// the record behind the page still exists.
bool SettingsNavigation::isNested(SettingsSection section) const
{
    switch (section) {
    case SettingsSection::monitors: return m_monitorsRoute.page != MonitorsRoute::Page::list;
    case SettingsSection::alerts: return !m_alertsRoute.isList();
    case SettingsSection::agents: return !m_agentsRoute.isList();
    case SettingsSection::connectors: return m_connectorsRoute.page != ConnectorsRoute::Page::list;
    case SettingsSection::dashboards:
    case SettingsSection::general:
    case SettingsSection::about: return false;
    }
    // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
    // when a new section is not handled above.
    return false;
}

#include "moc_SettingsNavigation.cpp"
