/*
 * Works out the header of the settings window from two inputs: the navigation, which says what
 * page is open, and the sources, which say what exists. The shown... helpers join the two and give
 * nothing when another section is on screen or the record is gone. title(), subtitle() and tools()
 * all build on them, so they agree on whether a page still has its record. They only read; back()
 * is the one function here that changes the navigation, and editRoute() merely returns a route for
 * the caller to assign.
 */
#include "Settings/Navigation/SettingsPanes.h"

// Walks monitors() from the start and returns a copy of the first match, or nothing for an unknown
// id.
std::optional<MonitorFact> SettingsSources::monitor(const QString &id) const
{
    for (const MonitorFact &fact : monitors())
        if (fact.id == id)
            return fact;
    return std::nullopt;
}

// Counted afresh on each call, so there is no stored number to keep in step with the alerts.
qsizetype SettingsSources::newAlertCount() const
{
    qsizetype fresh = 0;
    for (const AlertFact &fact : alerts())
        fresh += fact.isNew ? 1 : 0;
    return fresh;
}

std::optional<AlertFact> SettingsSources::alert(const QUuid &id) const
{
    for (const AlertFact &fact : alerts())
        if (fact.id == id)
            return fact;
    return std::nullopt;
}

namespace SettingsPanes {
namespace {

// Falls back to the raw provider id, so a provider the sources cannot name still gives readable
// text: an unnamed "snowflake" yields "New snowflake monitor".
QString providerName(const SettingsSources &sources, const QString &provider)
{
    return sources.providerName(provider).value_or(provider);
}

// Gives a monitor only while its own page is on screen. The section check matters because that
// route survives a change of section, and the page check because the editor's route carries a
// monitorID too. A monitor deleted while its page is open also gives nothing.
std::optional<MonitorFact> shownMonitor(const SettingsNavigation &navigation, const SettingsSources &sources)
{
    const auto &route = navigation.monitorsRoute();
    if (navigation.section() != SettingsSection::monitors || route.page != MonitorsRoute::Page::monitor
        || !route.monitorID)
        return std::nullopt;
    return sources.monitor(*route.monitorID);
}

// The alerts route is kept when the user moves to another section, so the section has to be
// checked as well as the id.
std::optional<AlertFact> shownAlert(const SettingsNavigation &navigation, const SettingsSources &sources)
{
    const auto &route = navigation.alertsRoute();
    if (navigation.section() != SettingsSection::alerts || !route.alert)
        return std::nullopt;
    return sources.alert(*route.alert);
}

// The title doubles as the test for existence: callers treat a session without one as gone.
std::optional<QString> shownSessionTitle(const SettingsNavigation &navigation, const SettingsSources &sources)
{
    const auto &route = navigation.agentsRoute();
    if (navigation.section() != SettingsSection::agents || !route.session)
        return std::nullopt;
    return sources.agentTitle(*route.session);
}

// Empty when the route has no kind, which spares the callers a check before they ask for the
// provider's name.
QString kindProvider(const MonitorsRoute &route)
{
    return route.kind ? route.kind->provider : QString();
}

} // namespace

// When the record behind an open page is gone, the title falls back to the section's name and
// subtitle() says that the record no longer exists.
QString title(const SettingsNavigation &navigation, const SettingsSources &sources)
{
    switch (navigation.section()) {
    case SettingsSection::monitors: {
        const auto &route = navigation.monitorsRoute();
        switch (route.page) {
        case MonitorsRoute::Page::list: return QStringLiteral("Monitors");
        case MonitorsRoute::Page::monitor: {
            const auto shown = shownMonitor(navigation, sources);
            return shown ? shown->name : QStringLiteral("Monitors");
        }
        case MonitorsRoute::Page::choosing:
            // Choosing has two steps: without a provider the user is still picking where the
            // monitor runs, and with one the provider's name goes into the title.
            if (!route.provider)
                return QStringLiteral("New monitor");
            return QStringLiteral("New ") + providerName(sources, *route.provider) + QStringLiteral(" monitor");
        case MonitorsRoute::Page::editing:
            // An existing monitor is titled by its name. A new one has no id, and an id the
            // sources do not know ends up at the same "New ... monitor" text.
            if (route.monitorID)
                if (const auto item = sources.monitor(*route.monitorID))
                    return item->name;
            return QStringLiteral("New ") + providerName(sources, kindProvider(route)) + QStringLiteral(" monitor");
        }
        break;
    }
    case SettingsSection::alerts: {
        if (navigation.alertsRoute().isList())
            return QStringLiteral("Alerts");
        const auto shown = shownAlert(navigation, sources);
        return shown ? shown->title : QStringLiteral("Alerts");
    }
    case SettingsSection::agents: {
        if (navigation.agentsRoute().isList())
            return QStringLiteral("Agents");
        return shownSessionTitle(navigation, sources).value_or(QStringLiteral("Agents"));
    }
    case SettingsSection::dashboards: return QStringLiteral("Dashboards");
    case SettingsSection::connectors: {
        const auto &route = navigation.connectorsRoute();
        switch (route.page) {
        case ConnectorsRoute::Page::list: return QStringLiteral("Connectors");
        case ConnectorsRoute::Page::choosing: return QStringLiteral("Add a connector");
        case ConnectorsRoute::Page::adding:
            return QStringLiteral("New ") + providerName(sources, route.provider) + QStringLiteral(" connector");
        // The name comes from the route itself, so no lookup is needed and no fallback applies.
        case ConnectorsRoute::Page::editing: return route.name;
        }
        break;
    }
    case SettingsSection::general: return QStringLiteral("General");
    case SettingsSection::about: return QStringLiteral("About");
    }
    // Each page above returns its own text, so only a value outside the enums gets here and gives
    // an empty title.
    return {};
}

// Follows the same cases as title(), so a new page needs an entry in both.
QString subtitle(const SettingsNavigation &navigation, const SettingsSources &sources)
{
    switch (navigation.section()) {
    case SettingsSection::monitors: {
        const auto &route = navigation.monitorsRoute();
        switch (route.page) {
        case MonitorsRoute::Page::list: return QStringLiteral("Checks that tell you when something new shows up.");
        case MonitorsRoute::Page::monitor: {
            const auto shown = shownMonitor(navigation, sources);
            // The text comes from the sources only after the monitor has been found; otherwise the
            // line explains why the page is empty.
            return shown ? sources.monitorSubtitle(shown->id) : QStringLiteral("This monitor no longer exists.");
        }
        case MonitorsRoute::Page::choosing:
            return route.provider ? QStringLiteral("Choose what to watch.") : QStringLiteral("Choose where it runs.");
        case MonitorsRoute::Page::editing: {
            const QString kindTitle = route.kind ? route.kind->title : QString();
            if (!route.monitorID)
                return kindTitle;
            return providerName(sources, kindProvider(route)) + QStringLiteral(" \u00B7 ") + kindTitle;
        }
        }
        break;
    }
    case SettingsSection::alerts: {
        if (navigation.alertsRoute().isList())
            return QStringLiteral("Every time a monitor fired, each one to work through.");
        const auto shown = shownAlert(navigation, sources);
        return shown ? sources.alertSubtitle(shown->id) : QStringLiteral("This alert no longer exists.");
    }
    case SettingsSection::agents: {
        const auto &route = navigation.agentsRoute();
        if (route.isList())
            return QStringLiteral("Your coding agents' conversations on this computer, and the alerts you handed them.");
        // The list case has returned above, so the session id is set and can be dereferenced.
        return shownSessionTitle(navigation, sources) ? sources.agentSubtitle(*route.session)
                                                      : QStringLiteral("This session no longer exists.");
    }
    case SettingsSection::dashboards: return QStringLiteral("How your alerts and checks are going.");
    case SettingsSection::connectors: {
        const auto &route = navigation.connectorsRoute();
        switch (route.page) {
        case ConnectorsRoute::Page::list: return QStringLiteral("The accounts your monitors run on.");
        case ConnectorsRoute::Page::choosing: return QStringLiteral("Choose the service your monitors will run on.");
        case ConnectorsRoute::Page::adding:
            // A provider without a secret field names what it reads; an
            // unknown one is asked where it is and what signs in.
            return sources.providerHasSecret(route.provider) == std::optional<bool>(false)
                       ? QStringLiteral("What to call it, and what it reads.")
                       : QStringLiteral("Where it is, and what signs in to it.");
        case ConnectorsRoute::Page::editing: {
            QString text = providerName(sources, route.provider) + QStringLiteral(" connector.");
            // An unknown provider counts as having a secret, the same assumption as on the adding
            // page, so the hint is left out only when the provider is known to have none.
            if (sources.providerHasSecret(route.provider).value_or(true))
                text += QStringLiteral(" Leave the secret blank to keep the saved one.");
            return text;
        }
        }
        break;
    }
    case SettingsSection::general: return QStringLiteral("The watches folder, the AI agents and everything else.");
    case SettingsSection::about: return QStringLiteral("What Quenlark is, and what it is not.");
    }
    return {};
}

// Starts with every tool off and turns on those the current page calls for.
HeaderTools tools(const SettingsNavigation &navigation, const SettingsSources &sources)
{
    HeaderTools tools;
    const SettingsSection section = navigation.section();
    // Depends on the route only, so a page whose record was deleted still has a way back to the
    // list.
    tools.back = navigation.isNested(section);
    // Each of these three helpers checks for a different section, so at most one of them is true
    // and the flags below need no section check of their own.
    const bool monitorShown = shownMonitor(navigation, sources).has_value();
    const bool alertShown = shownAlert(navigation, sources).has_value();
    const bool sessionShown = shownSessionTitle(navigation, sources).has_value();
    tools.monitorRing = monitorShown;
    tools.monitorActions = monitorShown;
    tools.alertBadge = alertShown;
    tools.alertActions = alertShown;
    tools.agentBadge = sessionShown;
    tools.agentActions = sessionShown;
    // Only on the list itself, and only when it has at least one monitor.
    tools.monitorTools = section == SettingsSection::monitors
                         && navigation.monitorsRoute().page == MonitorsRoute::Page::list
                         && sources.monitorCount() > 0;
    tools.alertSearch =
        section == SettingsSection::alerts && navigation.alertsRoute().isList() && sources.alertCount() > 0;
    // Unlike the search tools above, this does not depend on a count, so it is there when no
    // connector exists yet.
    tools.addConnector = section == SettingsSection::connectors
                         && navigation.connectorsRoute().page == ConnectorsRoute::Page::list;
    return tools;
}

// Goes up one step within the section shown and never changes the section. Sections without nested
// pages do nothing.
void back(SettingsNavigation &navigation)
{
    switch (navigation.section()) {
    case SettingsSection::alerts: navigation.setAlertsRoute(AlertsRoute::list()); break;
    case SettingsSection::agents: navigation.setAgentsRoute(AgentsRoute::list()); break;
    case SettingsSection::connectors:
        // Adding came after the choice of a service, so it returns there, even when a request
        // opened the adding page directly. Choosing and editing return to the list.
        navigation.setConnectorsRoute(navigation.connectorsRoute().page == ConnectorsRoute::Page::adding
                                          ? ConnectorsRoute::choosing()
                                          : ConnectorsRoute::list());
        break;
    case SettingsSection::monitors: {
        // Taken as a copy, because the setters below overwrite the route held by the navigation.
        const MonitorsRoute route = navigation.monitorsRoute();
        switch (route.page) {
        case MonitorsRoute::Page::choosing:
            // Undoes one choice at a time: with a provider picked, the first Back drops the
            // provider and the second reaches the list.
            navigation.setMonitorsRoute(route.provider ? MonitorsRoute::choosing() : MonitorsRoute::list());
            break;
        case MonitorsRoute::Page::editing:
            // Editing an existing monitor ends at the list, not at that monitor's page. A new
            // monitor goes back to its provider's kinds, so leaving the editor for good takes
            // three steps: choosing with the provider, choosing without it, then the list.
            navigation.setMonitorsRoute(route.monitorID ? MonitorsRoute::list()
                                                        : MonitorsRoute::choosing(kindProvider(route)));
            break;
        case MonitorsRoute::Page::monitor:
        // On the list this assigns an equal route, which the setter drops without a signal.
        case MonitorsRoute::Page::list: navigation.setMonitorsRoute(MonitorsRoute::list()); break;
        }
        break;
    }
    case SettingsSection::dashboards:
    case SettingsSection::general:
    case SettingsSection::about: break;
    }
}

MonitorsRoute editRoute(const QString &monitorID, const SettingsSources &sources)
{
    const auto item = sources.monitor(monitorID);
    // Covers both an id that no longer exists and a monitor without a kind, as the editor's route
    // cannot be built without one.
    if (!item || !item->kind)
        return MonitorsRoute::list();
    // Passing the id marks this as an existing monitor, which title(), subtitle() and back() tell
    // apart from a new one.
    return MonitorsRoute::editing(*item->kind, monitorID);
}

QString version(const std::optional<QString> &shortVersion, const std::optional<QString> &build)
{
    const QString first = shortVersion.value_or(QStringLiteral("dev"));
    // The parentheses depend only on whether a build is given: "1.2" with "345" gives "1.2 (345)",
    // and without it just "1.2".
    return build ? first + QStringLiteral(" (") + *build + QLatin1Char(')') : first;
}

QString version()
{
#ifdef QUENLARK_BUILD_NUMBER
    // Both macros have to expand to string literals, since QStringLiteral works on a literal at
    // compile time. Either may be left undefined on its own.
    const std::optional<QString> build = QStringLiteral(QUENLARK_BUILD_NUMBER);
#else
    const std::optional<QString> build;
#endif
#ifdef QUENLARK_VERSION
    return version(QStringLiteral(QUENLARK_VERSION), build);
#else
    return version(std::nullopt, build);
#endif
}

} // namespace SettingsPanes
