/*
 * Checks how the settings screens choose what to show. A SettingsNavigation holds the chosen
 * section together with a route for monitors, alerts, agents and connectors, the alert search and
 * the pending delete confirmations. The tests drive it through its setters, through openAlert and
 * openAgent, or through apply with a request, then read the routes back. SettingsPanes keeps no
 * state in these tests: titles, subtitles and header tools are worked out from the navigation plus
 * a fake set of sources, and back writes the next route into the navigation. Changing section can
 * reset routes, so the order of calls inside a test matters.
 */
#include "FakeSettingsSources.h"
#include "Settings/Navigation/SettingsNavigation.h"
#include "Settings/Navigation/SettingsPanes.h"

#include <gtest/gtest.h>

TEST(SettingsSection, RawValuesGroupsAndTints)
{
    EXPECT_EQ(SettingsSections::fromRawValue(u"monitors"), SettingsSection::monitors);
    // Matching is by exact letter case, and a miss gives nullopt rather than a default section.
    EXPECT_EQ(SettingsSections::fromRawValue(u"Monitors"), std::nullopt);
    EXPECT_EQ(SettingsSections::fromRawValue(u""), std::nullopt);
    // The round trip also guards against two sections sharing a raw value, since the lookup could
    // return only one of them and the other would fail here.
    for (SettingsSection section : SettingsSections::all())
        EXPECT_EQ(SettingsSections::fromRawValue(SettingsSections::rawValue(section)), section);

    // Flattening the groups into one string pins group titles, group order, the order inside each
    // group and which group a section belongs to. Adding or moving a section means updating the
    // expected text.
    QStringList order;
    for (const auto &group : SettingsSections::groups())
        for (SettingsSection section : group.sections)
            order << group.title + QLatin1Char(':') + SettingsSections::rawValue(section);
    EXPECT_EQ(order.join(QLatin1Char(' ')),
              QStringLiteral("Workspace:monitors Workspace:alerts Workspace:agents Workspace:dashboards "
                             "Setup:connectors Setup:general Quenlark:about"));
    EXPECT_EQ(SettingsSections::tint(SettingsSection::general), SettingsSections::tint(SettingsSection::about));
    // QColor equality compares the colour model as well as the components, so the same shade built
    // as HSV would not match.
    EXPECT_EQ(SettingsSections::tint(SettingsSection::alerts), QColor::fromRgbF(1.0f, 0.27f, 0.29f));
}

TEST(SettingsNavigation, SectionObserverDropsPagesOfOtherSections)
{
    SettingsNavigation nav;
    // An open editor of a new monitor closes when another section is chosen.
    nav.setMonitorsRoute(MonitorsRoute::editing(testKind()));
    // The route is read while alerts is still showing, which proves the editor is dropped on
    // leaving and not on coming back.
    nav.setSection(SettingsSection::alerts);
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::list());
    nav.setSection(SettingsSection::monitors);
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::list());

    // A monitor's page survives a trip to Dashboards.
    nav.setMonitorsRoute(MonitorsRoute::monitor(QStringLiteral("m1")));
    // A saved monitor's page is only a place to return to, unlike an editor or a picker, so
    // leaving the section does not reset it.
    nav.setSection(SettingsSection::dashboards);
    nav.setSection(SettingsSection::monitors);
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::monitor(QStringLiteral("m1")));

    // Reassigning the same section keeps its own pages and confirmations.
    nav.setMonitorsRoute(MonitorsRoute::editing(testKind(), QStringLiteral("m1")));
    nav.setSection(SettingsSection::monitors);
    EXPECT_EQ(nav.monitorsRoute().page, MonitorsRoute::Page::editing);

    nav.setSection(SettingsSection::connectors);
    nav.setConnectorsRoute(ConnectorsRoute::adding(QStringLiteral("github")));
    // The pending confirmation is kept apart from the route and names the connector by provider
    // and name. It has to survive the reassignment below and go once the section really changes.
    nav.setDeletingConnector(Connector{QStringLiteral("github"), QStringLiteral("work")});
    nav.setSection(SettingsSection::connectors);
    EXPECT_TRUE(nav.deletingConnector().has_value());
    EXPECT_EQ(nav.connectorsRoute().page, ConnectorsRoute::Page::adding);
    nav.setSection(SettingsSection::general);
    EXPECT_FALSE(nav.deletingConnector().has_value());
    EXPECT_EQ(nav.connectorsRoute(), ConnectorsRoute::list());

    nav.setSection(SettingsSection::monitors);
    nav.setDeletingMonitor(QStringLiteral("m1"));
    // Without this reset, a delete confirmation for m1 would still be pending after the user had
    // moved to another section.
    nav.setSection(SettingsSection::about);
    EXPECT_FALSE(nav.deletingMonitor().has_value());
}

TEST(SettingsNavigation, AlertAgentAndSearchesAreNeverDropped)
{
    SettingsNavigation nav;
    // A half-finished picker is set up first so that openAlert can be seen to drop it: opening an
    // alert changes section and follows the same rule as setSection.
    nav.setMonitorsRoute(MonitorsRoute::choosing(QStringLiteral("github")));
    nav.setAlertSearch(QStringLiteral("disk"));
    const QUuid alert = QUuid::createUuid();
    nav.openAlert(alert);
    EXPECT_EQ(nav.section(), SettingsSection::alerts);
    EXPECT_EQ(nav.alertsRoute(), AlertsRoute::page(alert));
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::list());

    const QUuid session = QUuid::createUuid();
    nav.openAgent(session);
    // Going back to alerts finds the same alert open, and the agent's page is kept as well. Code
    // that wants the plain alert list must therefore set that route itself.
    nav.setSection(SettingsSection::alerts);
    EXPECT_EQ(nav.alertsRoute(), AlertsRoute::page(alert));
    EXPECT_EQ(nav.agentsRoute(), AgentsRoute::page(session));
    EXPECT_EQ(nav.alertSearch(), QStringLiteral("disk"));
}

TEST(SettingsNavigation, RequestsAssignSectionThenPage)
{
    SettingsNavigation nav;
    // One request has to leave both the section and the page in place. Starting from a fresh
    // navigation shows that the section change does not wipe the editor just asked for.
    nav.apply(SettingsRequest::EditConnector{QStringLiteral("github"), QStringLiteral("work")});
    EXPECT_EQ(nav.section(), SettingsSection::connectors);
    EXPECT_EQ(nav.connectorsRoute(), ConnectorsRoute::editing(QStringLiteral("github"), QStringLiteral("work")));
    // Moving to General leaves connectors, so the connector editor opened above falls back to the
    // list.
    nav.apply(SettingsRequest::General{GeneralAnchor::agents});
    EXPECT_EQ(nav.section(), SettingsSection::general);
    EXPECT_EQ(nav.generalAnchorName(), QStringLiteral("agents"));
    EXPECT_EQ(nav.connectorsRoute(), ConnectorsRoute::list());
    nav.clearGeneralAnchor();
    EXPECT_EQ(nav.generalAnchor(), std::nullopt);
    // Navigation has no access to the sources, so it accepts an id that may not exist. Whether the
    // monitor is there is decided later, when the title and tools are worked out.
    nav.apply(SettingsRequest::MonitorPage{QStringLiteral("m9")});
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::monitor(QStringLiteral("m9")));
    // The section is already monitors here, so the request must reset the page itself; choosing
    // the same section again would leave it alone.
    nav.apply(SettingsRequest::MonitorList{});
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::list());
}

namespace {

// One row of the title table: a step that moves the navigation, and the header text expected
// afterwards. The text is read as UTF-8, which the middle dot in one subtitle depends on.
struct TitleCase {
    // Printed when a check fails, as the loop gives no other hint of which row it was on.
    const char *label;
    // A std::function rather than a plain function pointer, because the alert row captures an id.
    std::function<void(SettingsNavigation &)> set;
    const char *title;
    const char *subtitle;
};

} // namespace

TEST(SettingsPanes, TitlesAndSubtitles)
{
    FakeSettingsSources sources;
    // The only known monitor is m1, so a row using the id "gone" gets the text for a deleted one.
    sources.monitorList = {{QStringLiteral("m1"), QStringLiteral("Open PRs"), testKind()}};
    const QUuid alert = QUuid::createUuid();
    sources.alertList = {{alert, QStringLiteral("m1"), QStringLiteral("3 new pull requests"), true}};
    // Row order matters because the rows share one navigation. Rows that only set a route count on
    // the section chosen by an earlier row. The "alert list" row must come before "alert page",
    // since an open alert survives a section change and its title would show instead.
    const QList<TitleCase> cases = {
        {"monitor list", [](auto &n) { n.setSection(SettingsSection::monitors); }, "Monitors",
         "Checks that tell you when something new shows up."},
        {"deleted monitor",
         [](auto &n) { n.apply(SettingsRequest::MonitorPage{QStringLiteral("gone")}); }, "Monitors",
         "This monitor no longer exists."},
        {"picking provider", [](auto &n) { n.setMonitorsRoute(MonitorsRoute::choosing()); }, "New monitor",
         "Choose where it runs."},
        {"picking kind", [](auto &n) { n.setMonitorsRoute(MonitorsRoute::choosing(QStringLiteral("github"))); },
         "New GitHub monitor", "Choose what to watch."},
        {"unknown provider", [](auto &n) { n.setMonitorsRoute(MonitorsRoute::choosing(QStringLiteral("zz"))); },
         "New zz monitor", "Choose what to watch."},
        {"new monitor", [](auto &n) { n.setMonitorsRoute(MonitorsRoute::editing(testKind())); },
         "New GitHub monitor", "Pull requests"},
        {"existing monitor",
         [](auto &n) { n.setMonitorsRoute(MonitorsRoute::editing(testKind(), QStringLiteral("m1"))); }, "Open PRs",
         "GitHub \u00B7 Pull requests"},
        {"alert list", [](auto &n) { n.setSection(SettingsSection::alerts); }, "Alerts",
         "Every time a monitor fired, each one to work through."},
        {"alert page", [alert](auto &n) { n.openAlert(alert); }, "3 new pull requests", ""},
        {"gone alert", [](auto &n) { n.openAlert(QUuid::createUuid()); }, "Alerts", "This alert no longer exists."},
        {"agents", [](auto &n) { n.setSection(SettingsSection::agents); }, "Agents",
         "Your coding agents' conversations on this computer, and the alerts you handed them."},
        {"gone session", [](auto &n) { n.openAgent(QUuid::createUuid()); }, "Agents",
         "This session no longer exists."},
        {"connectors", [](auto &n) { n.setSection(SettingsSection::connectors); }, "Connectors",
         "The accounts your monitors run on."},
        {"picking connector", [](auto &n) { n.setConnectorsRoute(ConnectorsRoute::choosing()); }, "Add a connector",
         "Choose the service your monitors will run on."},
        {"adding with secret",
         [](auto &n) { n.setConnectorsRoute(ConnectorsRoute::adding(QStringLiteral("github"))); },
         "New GitHub connector", "Where it is, and what signs in to it."},
        {"adding without secret",
         [](auto &n) { n.setConnectorsRoute(ConnectorsRoute::adding(QStringLiteral("shell"))); },
         "New Shell command connector", "What to call it, and what it reads."},
        {"editing with secret",
         [](auto &n) {
             // The subtitle depends on whether the provider takes a secret: github gets the hint
             // about leaving it blank, shell does not. An unknown provider such as zz is shown by
             // its id and gets the hint too.
             n.setConnectorsRoute(ConnectorsRoute::editing(QStringLiteral("github"), QStringLiteral("work")));
         },
         "work", "GitHub connector. Leave the secret blank to keep the saved one."},
        {"editing without secret",
         [](auto &n) {
             n.setConnectorsRoute(ConnectorsRoute::editing(QStringLiteral("shell"), QStringLiteral("local")));
         },
         "local", "Shell command connector."},
        {"editing unknown provider",
         [](auto &n) { n.setConnectorsRoute(ConnectorsRoute::editing(QStringLiteral("zz"), QStringLiteral("x"))); },
         "x", "zz connector. Leave the secret blank to keep the saved one."},
        {"dashboards", [](auto &n) { n.setSection(SettingsSection::dashboards); }, "Dashboards",
         "How your alerts and checks are going."},
        {"general", [](auto &n) { n.setSection(SettingsSection::general); }, "General",
         "The watches folder, the AI agents and everything else."},
        {"about", [](auto &n) { n.setSection(SettingsSection::about); }, "About",
         "What Quenlark is, and what it is not."},
    };
    SettingsNavigation nav;
    for (const auto &entry : cases) {
        // Expectations do not stop the loop, so the remaining rows still run after a failure.
        entry.set(nav);
        EXPECT_EQ(SettingsPanes::title(nav, sources), QString::fromUtf8(entry.title)) << entry.label;
        EXPECT_EQ(SettingsPanes::subtitle(nav, sources), QString::fromUtf8(entry.subtitle)) << entry.label;
    }
}

TEST(SettingsPanes, BackWalksUpOneLevel)
{
    SettingsNavigation nav;
    // New monitor editor -> kind picker of its provider -> provider picker -> list.
    nav.setMonitorsRoute(MonitorsRoute::editing(testKind()));
    // A new monitor has no id, so back goes to the kind picker, with the provider taken from the
    // kind being edited: editing, choosing github, choosing, list.
    SettingsPanes::back(nav);
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::choosing(QStringLiteral("github")));
    SettingsPanes::back(nav);
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::choosing());
    SettingsPanes::back(nav);
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::list());
    // With an id the editor belongs to an existing monitor, and back skips the pickers and goes
    // straight to the list.
    nav.setMonitorsRoute(MonitorsRoute::editing(testKind(), QStringLiteral("m1")));
    SettingsPanes::back(nav);
    EXPECT_EQ(nav.monitorsRoute(), MonitorsRoute::list());

    nav.apply(SettingsRequest::AddConnector{QStringLiteral("github")});
    // Connectors have one picker step fewer than monitors: adding github, choosing, list.
    SettingsPanes::back(nav);
    EXPECT_EQ(nav.connectorsRoute(), ConnectorsRoute::choosing());
    SettingsPanes::back(nav);
    EXPECT_EQ(nav.connectorsRoute(), ConnectorsRoute::list());

    nav.openAlert(QUuid::createUuid());
    // Back changes the page only; the section stays on alerts.
    SettingsPanes::back(nav);
    EXPECT_EQ(nav.alertsRoute(), AlertsRoute::list());
    EXPECT_EQ(nav.section(), SettingsSection::alerts);
}

TEST(SettingsPanes, HeaderToolsFollowThePage)
{
    FakeSettingsSources sources;
    // A fresh navigation starts on the monitor list, which is why the first two checks choose no
    // section.
    SettingsNavigation nav;
    // No monitors: neither search nor New Monitor.
    EXPECT_EQ(SettingsPanes::tools(nav, sources), SettingsPanes::HeaderTools{});
    sources.monitorList = {{QStringLiteral("m1"), QStringLiteral("Open PRs"), testKind()}};
    EXPECT_TRUE(SettingsPanes::tools(nav, sources).monitorTools);

    nav.apply(SettingsRequest::MonitorPage{QStringLiteral("gone")});
    auto tools = SettingsPanes::tools(nav, sources);
    // Back stays so the user can leave the page of a missing monitor, while the tools that need a
    // real monitor are hidden.
    EXPECT_TRUE(tools.back);
    EXPECT_FALSE(tools.monitorRing);
    EXPECT_FALSE(tools.monitorActions);
    EXPECT_FALSE(tools.monitorTools);
    nav.apply(SettingsRequest::MonitorPage{QStringLiteral("m1")});
    EXPECT_TRUE(SettingsPanes::tools(nav, sources).monitorActions);

    nav.setSection(SettingsSection::alerts);
    // As with monitors, search is offered only once there is something to search. Tools are worked
    // out again on each call, so adding an alert to the sources is enough to change the answer.
    EXPECT_FALSE(SettingsPanes::tools(nav, sources).alertSearch);
    sources.alertList = {{QUuid::createUuid(), QStringLiteral("m1"), QStringLiteral("A"), false}};
    tools = SettingsPanes::tools(nav, sources);
    EXPECT_TRUE(tools.alertSearch);
    EXPECT_FALSE(tools.addConnector);

    nav.setSection(SettingsSection::agents);
    // Agents shows no tools even though the sources now hold a monitor and an alert.
    EXPECT_EQ(SettingsPanes::tools(nav, sources), SettingsPanes::HeaderTools{});

    nav.setSection(SettingsSection::connectors);
    EXPECT_TRUE(SettingsPanes::tools(nav, sources).addConnector);
    nav.setConnectorsRoute(ConnectorsRoute::choosing());
    tools = SettingsPanes::tools(nav, sources);
    EXPECT_TRUE(tools.back);
    // Adding belongs to the list; inside the picker only back remains of the two.
    EXPECT_FALSE(tools.addConnector);
}

TEST(SettingsPanes, VersionText)
{
    // The build number goes in brackets and is left out when absent, while a missing version is
    // replaced by "dev". The two fall back independently, so all four combinations are checked.
    EXPECT_EQ(SettingsPanes::version(QStringLiteral("1.2"), QStringLiteral("345")), QStringLiteral("1.2 (345)"));
    EXPECT_EQ(SettingsPanes::version(QStringLiteral("1.2"), std::nullopt), QStringLiteral("1.2"));
    EXPECT_EQ(SettingsPanes::version(std::nullopt, QStringLiteral("7")), QStringLiteral("dev (7)"));
    EXPECT_EQ(SettingsPanes::version(std::nullopt, std::nullopt), QStringLiteral("dev"));
}

TEST(SettingsPanes, EditRouteNeedsAKind)
{
    FakeSettingsSources sources;
    // An editing route carries a kind, so a monitor whose kind is nullopt has no editor to open
    // and gets the list, the same answer as an unknown id.
    sources.monitorList = {{QStringLiteral("m1"), QStringLiteral("A"), testKind()},
                           {QStringLiteral("broken"), QStringLiteral("B"), std::nullopt}};
    EXPECT_EQ(SettingsPanes::editRoute(QStringLiteral("m1"), sources),
              MonitorsRoute::editing(testKind(), QStringLiteral("m1")));
    EXPECT_EQ(SettingsPanes::editRoute(QStringLiteral("broken"), sources), MonitorsRoute::list());
    EXPECT_EQ(SettingsPanes::editRoute(QStringLiteral("none"), sources), MonitorsRoute::list());
}
