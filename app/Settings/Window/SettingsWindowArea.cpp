/*
 * Assembles the settings window and turns the application's requests into changes of its
 * navigation. The constructor builds the QML engine, navigation, sources and controller, then adds
 * a model and a QML body for each pane set up here. Most open and edit methods change only the
 * navigation; they do not show the window, which is left to show() or toggle(). The preview route
 * is the exception: it sets up a named page, partly through delayed steps, and shows the window
 * itself. All the panes here share the one navigation, so a route set from outside and one set by
 * a pane act on the same state.
 */
#include "Settings/Window/SettingsWindowArea.h"

#include "Settings/Navigation/SettingsNavigation.h"
#include "Settings/Navigation/SettingsPreviewPages.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Window/WatchCenterSettingsSources.h"

#include "Items/ItemImageProvider.h"
#include "Items/RichTextDocument.h"
#include "Settings/Alerts/AlertsPaneModel.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "Transports/HTTP.h"
#include "Transports/TestRouting.h"

#include "Connectors/AgentKind.h"
#include "Connectors/ConnectorProviders.h"

#include "Connectors/AppIdentity.h"
#include "Connectors/ConnectorUsage.h"
#include "Settings/Connectors/ConnectorsPaneModel.h"
#include "Settings/General/AboutPaneModel.h"
#include "Settings/General/GeneralPaneModel.h"
#include "Settings/Navigation/SettingsPanes.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtQml/QQmlEngine>

// The registry maker is copied into m_registry before the body moves options.registry into the
// sources. Later code must use m_registry, as the option may be empty by then.
SettingsWindowArea::SettingsWindowArea(WatchCenter &center, Options options)
    : m_engine(std::make_unique<QQmlEngine>()), m_center(center), m_registry(options.registry)
{
    m_navigation = new SettingsNavigation(SettingsSection::monitors, MonitorsRoute::list(), ConnectorsRoute::list(), this);
    m_sources = new WatchCenterSettingsSources(center, std::move(options.registry), this);
    m_controller = new SettingsWindowController(m_engine.get(), m_navigation, m_sources, options.defaults, this);
    m_controller->defersTo = std::move(options.defersTo);
    // Item pictures come only through our own provider, https only.
    m_engine->addImageProvider(RichTextDocument::imageProviderID(),
                               new ItemImageProvider(std::make_shared<URLSessionFetcher>(30, TestRouting::http())));
    // The Connectors and About sections.
    ConnectorsPaneModel::Options connectorOptions;
    connectorOptions.registry = m_registry;
    connectorOptions.preferences = std::make_shared<SettingsPreferences>();
    // One usage object serves both the Connectors and the General pane, so the two work on the
    // same state and the same preferences.
    const auto connectorUsage = std::make_shared<ConnectorUsage>(AppIdentity::current(), SettingsPanes::version(),
                                                                 connectorOptions.preferences,
                                                                 std::make_shared<URLSessionFetcher>(15));
    connectorOptions.usage = connectorUsage;
    auto *connectors = new ConnectorsPaneModel(center, m_navigation, std::move(connectorOptions), this);
    m_controller->addPane(QStringLiteral("connectors"),
                          QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/ConnectorsPane.qml")), connectors);
    GeneralPaneModel::Options general;
    general.loginItem = options.loginItem;
    general.updates = options.updates;
    general.defaults = options.defaults;
    general.usage = connectorUsage;
    // The options are emptied piece by piece as they are handed on. Anything needed twice, such as
    // the defaults, is copied instead of moved.
    general.openFolder = std::move(options.openFolder);
    general.websiteHost = UsageService::deployment().website.host();
    m_controller->addPane(QStringLiteral("general"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/GeneralPane.qml")),
                          new GeneralPaneModel(center, m_navigation, std::move(general), this));
    m_controller->addPane(QStringLiteral("about"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AboutPane.qml")),
                          new AboutPaneModel(center, options.showWelcome, this));

    auto *alerts = new AlertsPaneModel(center, m_navigation, this);
    m_controller->addPane(QStringLiteral("alerts"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertsPane.qml")),
                          alerts, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertHeaderTools.qml")),
                          QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertHeaderBadge.qml")));
    auto *monitors = new MonitorsPaneModel(center, m_navigation, this);
    // The request goes through the navigation, just as addConnector() sends it, so the monitors'
    // pane needs no link to the connectors' model.
    monitors->onAddConnector = [navigation = m_navigation](const QString &provider) {
        navigation->apply(SettingsRequest::AddConnector{provider});
    };
    m_controller->addPane(QStringLiteral("monitors"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/MonitorsPane.qml")),
                          monitors, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/MonitorHeaderTools.qml")));
    // An empty function must not be connected: calling one throws std::bad_function_call when the
    // signal is emitted.
    if (options.quit)
        connect(m_controller, &SettingsWindowController::quitRequested, this, std::move(options.quit));
}

// The controller cannot be left to its QObject parent. Children are deleted by the base class
// destructor, which runs after the members, m_engine among them, are already gone.
SettingsWindowArea::~SettingsWindowArea()
{
    // The window goes before the engine that made it.
    delete m_controller;
}

// The options function runs anew each time a window area is made, not when maker() is called. Each
// field is then filled from the host on its own, so a caller may set just one and keep the rest.
// There is no fallback for defersTo: left empty, the window never gives way to onboarding.
std::function<std::shared_ptr<SettingsWindowing>(WatchCenter &, const SettingsHost &)>
SettingsWindowArea::maker(std::function<Options()> options)
{
    return [options = std::move(options)](WatchCenter &center,
                                          const SettingsHost &host) -> std::shared_ptr<SettingsWindowing> {
        Options made = options ? options() : Options{};
        // The center is captured by reference and the maker is kept by the window area, so the
        // center must outlive the area.
        if (!made.registry)
            made.registry = [&center] { return center.makeRegistry(); };
        if (!made.defaults)
            made.defaults = host.defaults;
        if (!made.quit)
            made.quit = host.quit;
        if (!made.loginItem)
            made.loginItem = host.loginItem;
        if (!made.updates)
            made.updates = host.updates;
        if (!made.openFolder)
            made.openFolder = host.openFolder;
        if (!made.showWelcome)
            made.showWelcome = host.showWelcome;
        return std::make_shared<SettingsWindowArea>(center, std::move(made));
    };
}

void SettingsWindowArea::show(bool activating) { m_controller->show(activating); }
void SettingsWindowArea::toggle() { m_controller->toggle(); }
void SettingsWindowArea::setSection(SettingsSection section) { m_navigation->setSection(section); }
void SettingsWindowArea::setGeneralAnchor(GeneralAnchor anchor) { m_navigation->setGeneralAnchor(anchor); }

void SettingsWindowArea::openMonitorsList()
{
    m_navigation->apply(SettingsRequest::MonitorList{});
}

void SettingsWindowArea::openMonitor(const QString &id)
{
    m_navigation->apply(SettingsRequest::MonitorPage{id});
}

// Sets the route as well as the section, so that the list is asked for even when a session's page
// was the last one open there.
void SettingsWindowArea::openAgentsList()
{
    m_navigation->setSection(SettingsSection::agents);
    m_navigation->setAgentsRoute(AgentsRoute::list());
}

void SettingsWindowArea::openAlertsList()
{
    m_navigation->setSection(SettingsSection::alerts);
    m_navigation->setAlertsRoute(AlertsRoute::list());
}

void SettingsWindowArea::openAlert(const QUuid &id)
{
    m_navigation->openAlert(id);
}

// Text that is not a UUID turns into a null QUuid, and that is what the navigation is given.
void SettingsWindowArea::openAgent(const QString &sessionID)
{
    m_navigation->openAgent(QUuid::fromString(sessionID));
}

void SettingsWindowArea::openConnectorsList()
{
    m_navigation->setSection(SettingsSection::connectors);
    m_navigation->setConnectorsRoute(ConnectorsRoute::list());
}

void SettingsWindowArea::openMonitorChooser()
{
    m_navigation->setSection(SettingsSection::monitors);
    m_navigation->setMonitorsRoute(MonitorsRoute::choosing());
}

void SettingsWindowArea::openConnectorChooser()
{
    m_navigation->setSection(SettingsSection::connectors);
    m_navigation->setConnectorsRoute(ConnectorsRoute::choosing());
}

// Each route is checked on its own, whatever section is showing, and the section itself stays.
// Only the demo alert's page is left: if the user has another alert open, its page remains. The
// two choosers go back to their lists, while a monitor or connector page that is not a chooser is
// not touched.
void SettingsWindowArea::leaveTourPages(const std::optional<QUuid> &demoAlert)
{
    // Before the demo alert goes: its page must not outlive it.
    if (demoAlert && m_navigation->alertsRoute() == AlertsRoute::page(*demoAlert))
        m_navigation->setAlertsRoute(AlertsRoute::list());
    if (m_navigation->monitorsRoute().page == MonitorsRoute::Page::choosing)
        m_navigation->setMonitorsRoute(MonitorsRoute::list());
    if (m_navigation->connectorsRoute().page == ConnectorsRoute::Page::choosing)
        m_navigation->setConnectorsRoute(ConnectorsRoute::list());
}

void SettingsWindowArea::editConnector(const QString &provider, const QString &name)
{
    m_navigation->apply(SettingsRequest::EditConnector{provider, name});
}

void SettingsWindowArea::addConnector(const QString &provider)
{
    m_navigation->apply(SettingsRequest::AddConnector{provider});
}

// Works in two stages. The section and the monitors' and connectors' routes are set at once from
// the preview table. Names that need live data, such as an alert or a session, are finished by a
// single-shot timer after the window is shown, which gives the center time to fill. If there is
// still nothing to show by then, the step is dropped and the page stays as the table set it.
void SettingsWindowArea::openPreview(const QString &name, const SettingsPreviewHost &host)
{
    const ConnectorRegistry registry = m_registry ? m_registry() : ConnectorRegistry();
    const SettingsPreviewPage page = SettingsPreviewPages::page(SettingsPreviewPages::table(registry), name);
    m_navigation->setSection(page.section);
    m_navigation->setMonitorsRoute(page.monitors);
    m_navigation->setConnectorsRoute(SettingsPreviewPages::connectorsRoute(name));

    // The delayed steps run after this call has returned, when the host reference may be gone, so
    // they capture copies of what they need from it.
    const auto environment = host.environment;
    QPointer<SettingsNavigation> navigation = m_navigation;
    WatchCenter *center = &m_center;
    AgentHubbing *hub = host.hub;

    if (name == QLatin1String("edit-connector") || name == QLatin1String("delete-connector")) {
        const QList<Connector> connectors = registry.connectors();
        const auto wanted = environment.constFind(QStringLiteral("QUENLARK_PREVIEW_CONNECTOR"));
        std::optional<Connector> chosen;
        // With the variable unset, the first connector is taken. Set to the id of the third, the
        // loop passes two and takes the third; set to an id no connector has, it leaves nothing
        // chosen and no further step follows. The test for the end must come first, because an end
        // iterator must not be dereferenced.
        for (const Connector &connector : connectors)
            if (wanted == environment.cend() || connector.id() == *wanted) {
                chosen = connector;
                break;
            }
        // Editing is only a route and can be set at once. The deletion request waits 500 ms, so it
        // comes after the window has been shown.
        if (chosen && name == QLatin1String("edit-connector"))
            m_navigation->setConnectorsRoute(ConnectorsRoute::editing(chosen->provider, chosen->name));
        else if (chosen)
            QTimer::singleShot(500, m_navigation, [navigation, connector = *chosen] {
                if (navigation)
                    navigation->setDeletingConnector(connector);
            });
    } else if (name == QLatin1String("dashboard") || name == QLatin1String("edit-monitor")
               || name == QLatin1String("delete-monitor")) {
        // The navigation is the timer's context as well, so the step is cancelled if the
        // navigation is destroyed first.
        QTimer::singleShot(300, m_navigation, [navigation, center, name] {
            if (!navigation || center->items().isEmpty())
                return;
            const WatchCenter::Item item = center->items().constFirst();
            navigation->setSection(SettingsSection::monitors);
            navigation->setMonitorsRoute(MonitorsRoute::monitor(item.id));
            // All three names open the first monitor's page. "dashboard" stops there,
            // "delete-monitor" adds the deletion request, and "edit-monitor" moves on to the
            // editor only if the monitor has a kind, since the editing route needs one.
            if (name == QLatin1String("delete-monitor"))
                navigation->setDeletingMonitor(item.id);
            else if (name == QLatin1String("edit-monitor") && item.kind)
                navigation->setMonitorsRoute(MonitorsRoute::editing(*item.kind, item.id));
        });
    } else if (name == QLatin1String("alert")) {
        QTimer::singleShot(500, m_navigation, [navigation, center, hub, environment] {
            if (!navigation || center->alerts().isEmpty())
                return;
            const WatchAlert alert = center->alerts().constFirst();
            navigation->openAlert(alert.id);
            // An unset variable gives an empty or unknown kind. The alert's page then opens
            // without a session being asked for.
            const QString kind = environment.value(QStringLiteral("QUENLARK_PREVIEW_AGENT"));
            if (hub && AgentKinds::fromRawValue(kind))
                hub->session(kind, alert.id, alert.watchID);
        });
    } else if (name == QLatin1String("agent")) {
        QTimer::singleShot(500, m_navigation, [navigation, hub, environment] {
            if (!navigation || !hub || hub->recordIDs().isEmpty())
                return;
            const QString session = hub->recordIDs().constFirst();
            navigation->openAgent(QUuid::fromString(session));
            // The same variable has another use here: for the "agent" page, the word "resume"
            // resumes the first recorded session instead of only showing it.
            if (environment.value(QStringLiteral("QUENLARK_PREVIEW_AGENT")) == QLatin1String("resume"))
                hub->resume(session);
        });
    }
    // Shown without activation, so the preview does not take the focus and is not held back by
    // defersTo.
    show(false);
}

#include "moc_SettingsWindowArea.cpp"
