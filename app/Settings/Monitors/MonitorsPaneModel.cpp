/*
 * Turns the navigation's monitors route into the page that the pane shows, and the user's actions
 * into new routes. An editor needs more than its route: m_start holds the draft, connectors and
 * file text prepared for one route, and the editor is ready only while that route is the current
 * one. Methods that open an editor therefore fill m_start first and set the route second. An
 * editing route set from elsewhere is noticed by the route handler, which prepares the start then.
 * Failed actions of the center end up in the problem text, which a change of route clears.
 */
#include "Settings/Monitors/MonitorsPaneModel.h"

#include "Settings/Connectors/RecommendedMonitorsOffer.h"
#include "Settings/Monitors/MonitorsPaneRules.h"
#include "Support/Errors.h"
#include "Watch/WatchFolder.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>

namespace {

// Finds the provider from the kind's id and then the kind in that provider's list; empty when
// either is unknown. The kind is returned as a copy, so it stays valid after the registry is gone.
std::optional<MonitorKind> monitorsPaneKind(const ConnectorRegistry &registry, const QString &kindID)
{
    const auto provider = registry.provider(MonitorKind::providerOfKind(kindID));
    if (!provider)
        return std::nullopt;
    for (const MonitorKind &kind : provider->monitorKinds())
        if (kind.id == kindID)
            return kind;
    return std::nullopt;
}

} // namespace

MonitorsPaneModel::MonitorsPaneModel(WatchCenter &center, SettingsNavigation *navigation, QObject *parent)
    : QObject(parent), m_center(center), m_navigation(navigation)
{
    m_offer = new RecommendedMonitorsOffer(m_center, this);
    connect(m_navigation, &SettingsNavigation::monitorsRouteChanged, this, [this] {
        // Runs before routeChanged goes out, so that editorReady() already has its answer when
        // listeners read it. Preparing may set a corrected route and so enter this handler again;
        // the inner run finds m_start matching and stops there.
        prepareEditor();
        setProblem(QString());
        // The empty state's offer follows connectors added in the meantime.
        if (page() == u"empty")
            m_offer->setConnectors(registry().connectors());
        Q_EMIT routeChanged();
    });
    connect(m_navigation, &SettingsNavigation::monitorSearchChanged, this, &MonitorsPaneModel::searchChanged);
    connect(m_navigation, &SettingsNavigation::deletingMonitorChanged, this, &MonitorsPaneModel::deletingChanged);
    bool wasEmpty = center.items().isEmpty();
    // page() changes between "empty" and "list" while the route stays the same, so routeChanged is
    // sent by hand when the last monitor goes or the first one comes. `wasEmpty` is the lambda's
    // own copy, kept from call to call, which is why it is mutable.
    connect(&m_center, &WatchCenter::itemsChanged, this, [this, wasEmpty]() mutable {
        Q_EMIT itemsChanged();
        const bool empty = m_center.items().isEmpty();
        if (empty != wasEmpty) {
            wasEmpty = empty;
            if (m_navigation->monitorsRoute().page == MonitorsRoute::Page::list)
                Q_EMIT routeChanged();
        }
    });
    connect(&m_center, &WatchCenter::actionFailed, this, &MonitorsPaneModel::setProblem);
    // The route may have been set before this model existed, and no signal comes for that, so the
    // handler's work is done once here.
    prepareEditor();
    if (page() == u"empty")
        m_offer->setConnectors(registry().connectors());
}

ConnectorRegistry MonitorsPaneModel::registry() const
{
    return m_center.makeRegistry();
}

QString MonitorsPaneModel::page() const
{
    const MonitorsRoute &route = m_navigation->monitorsRoute();
    switch (route.page) {
    case MonitorsRoute::Page::list:
        return m_center.items().isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
    case MonitorsRoute::Page::choosing: return route.provider ? QStringLiteral("kinds") : QStringLiteral("providers");
    case MonitorsRoute::Page::editing: return QStringLiteral("editor");
    case MonitorsRoute::Page::monitor: return QStringLiteral("monitor");
    }
    return QStringLiteral("list");
}

QString MonitorsPaneModel::routeKey() const
{
    // Joins page, provider, kind, monitor and readiness; the kind step of "localdev" gives
    // "kinds|localdev|||0". The last digit makes the key change when an editor's start becomes
    // ready on an unchanged route.
    const MonitorsRoute &route = m_navigation->monitorsRoute();
    return page() + u'|' + route.provider.value_or(QString()) + u'|' + (route.kind ? route.kind->id : QString()) + u'|'
         + route.monitorID.value_or(QString()) + u'|' + (editorReady() ? u'1' : u'0');
}

QString MonitorsPaneModel::provider() const
{
    const MonitorsRoute &route = m_navigation->monitorsRoute();
    // The route's own provider goes before the one of its kind.
    if (route.provider)
        return *route.provider;
    return route.kind ? route.kind->provider : QString();
}

QString MonitorsPaneModel::monitorID() const
{
    return m_navigation->monitorsRoute().monitorID.value_or(QString());
}

QString MonitorsPaneModel::deletingName() const
{
    const auto &id = m_navigation->deletingMonitor();
    if (!id)
        return {};
    if (const WatchCenter::Item *item = m_center.item(*id))
        return item->name;
    // A monitor the center does not know is named by its id, so the question still has something
    // to show.
    return *id;
}

bool MonitorsPaneModel::editorReady() const
{
    const MonitorsRoute &route = m_navigation->monitorsRoute();
    // Compares the whole route, with kind and monitor, so a start prepared for one monitor never
    // counts for another. A start without a route matches nothing.
    return route.page == MonitorsRoute::Page::editing && m_start.route == route;
}

bool MonitorsPaneModel::editorIsNew() const
{
    // True on any route without a monitor id, the list included, so it has a meaning only while
    // the editor is the page.
    return !m_navigation->monitorsRoute().monitorID.has_value();
}

QString MonitorsPaneModel::editorKind() const
{
    const auto &kind = m_navigation->monitorsRoute().kind;
    return kind ? kind->id : QString();
}

QVariantMap MonitorsPaneModel::editorRule() const
{
    const ValidationRule &rule = m_start.rule;
    // A rule equal to a default one counts as no rule and gives an empty map.
    if (rule == ValidationRule())
        return {};
    return {{QStringLiteral("table"), rule.table},
            {QStringLiteral("column"), rule.column},
            {QStringLiteral("condition"), ValidationRule::rawValue(rule.condition)},
            {QStringLiteral("value"), rule.value}};
}

QString MonitorsPaneModel::editorAlert() const
{
    return m_start.draft.alert.headerValue();
}

QString MonitorsPaneModel::editorKindTitle() const
{
    const auto &kind = m_navigation->monitorsRoute().kind;
    return kind ? kind->title : QString();
}

QString MonitorsPaneModel::editorFilePath() const
{
    const auto &id = m_navigation->monitorsRoute().monitorID;
    // The page is tested as well, because the route of a monitor's own page carries an id too.
    if (m_navigation->monitorsRoute().page != MonitorsRoute::Page::editing || !id)
        return {};
    return QDir(m_center.paths().watches).filePath(*id);
}

// Gives the list when the monitor has no definition, its provider is not in the registry, or the
// provider has no kinds. A kind that the provider does not list opens with the provider's first
// kind, so the order of monitorKinds() matters here.
MonitorsRoute MonitorsPaneModel::editRoute(const QString &id, const WatchCenter &center, const ConnectorRegistry &registry)
{
    const auto definition = center.definition(id);
    if (!definition)
        return MonitorsRoute::list();
    const auto provider = registry.providerFor(*definition);
    if (!provider)
        return MonitorsRoute::list();
    const QList<MonitorKind> kinds = provider->monitorKinds();
    if (kinds.isEmpty())
        return MonitorsRoute::list();
    for (const MonitorKind &kind : kinds)
        if (kind.id == definition->kind)
            return MonitorsRoute::editing(kind, id);
    return MonitorsRoute::editing(kinds.first(), id);
}

void MonitorsPaneModel::open(const QString &id)
{
    m_navigation->setMonitorsRoute(MonitorsRoute::monitor(id));
}

void MonitorsPaneModel::edit(const QString &id)
{
    openInEditor(id);
}

void MonitorsPaneModel::editFile(const QString &id)
{
    const WatchCenter::Item *item = m_center.item(id);
    if (!item || !item->fileError || id.contains(QLatin1Char('/'))) {
        openInEditor(id);
        return;
    }
    QString text;
    try {
        text = WatchFolder::readFile(QDir(m_center.paths().watches).filePath(id));
    } catch (const QuenlarkError &) {
    }
    // The route names the kind the file names, as far as this build knows it.
    const QString named = MonitorsPaneRules::namedKind(text);
    MonitorKind kind = monitorsPaneKind(registry(), named).value_or(MonitorKind());
    // When the file names no kind, or one that the registry does not have, a plain kind is filled
    // in, so that the route still carries a title and a noun for the editor.
    if (kind.id.isEmpty()) {
        kind.provider = named.isEmpty() ? QString() : MonitorKind::providerOfKind(named);
        kind.id = named;
        kind.title = QStringLiteral("Monitor file");
        kind.noun = MonitorKind::Noun::row();
    }
    EditorStart start;
    start.route = MonitorsRoute::editing(kind, id);
    start.fileText = text;
    m_start = std::move(start);
    m_navigation->setMonitorsRoute(*m_start.route);
}

void MonitorsPaneModel::requestDelete(const QString &id)
{
    m_navigation->setDeletingMonitor(id);
}

void MonitorsPaneModel::confirmDelete(const QString &given)
{
    // A given id goes before the one waiting for an answer. It is held as a copy, since the next
    // line clears the navigation's value.
    const auto id = given.isEmpty() ? m_navigation->deletingMonitor() : std::optional<QString>(given);
    m_navigation->setDeletingMonitor(std::nullopt);
    if (!id)
        return;
    const MonitorsRoute route = m_navigation->monitorsRoute();
    // The page of a monitor about to go is left first. The order also matters for errors: the
    // route handler clears the problem, so leaving after the deletion would wipe out the reason
    // for a failure.
    if (route.page == MonitorsRoute::Page::monitor && route.monitorID == id)
        m_navigation->setMonitorsRoute(MonitorsRoute::list());
    // A move to the trash that fails keeps the file and says why (problem).
    m_center.deleteMonitor(*id);
}

void MonitorsPaneModel::dismissDelete()
{
    m_navigation->setDeletingMonitor(std::nullopt);
}

void MonitorsPaneModel::newMonitor()
{
    m_navigation->setMonitorsRoute(MonitorsRoute::choosing());
}

void MonitorsPaneModel::chooseProvider(const QString &provider)
{
    // A provider with at least one connector leads to its kinds. Without one, the user is sent to
    // add a connector first, and nothing happens when onAddConnector is not set.
    bool mine = false;
    for (const Connector &connector : registry().connectors())
        if (connector.provider == provider)
            mine = true;
    if (mine)
        m_navigation->setMonitorsRoute(MonitorsRoute::choosing(provider));
    else if (onAddConnector)
        onAddConnector(provider);
}

void MonitorsPaneModel::begin(const QString &kindID, const QString &exampleID)
{
    const ConnectorRegistry made = registry();
    const auto kind = monitorsPaneKind(made, kindID);
    if (!kind)
        return;
    const auto provider = made.provider(kind->provider);
    const QList<Connector> connectors = provider ? provider->connectors() : QList<Connector>();
    const auto example = exampleID.isEmpty() ? std::nullopt : MonitorExample::withID(exampleID);
    EditorStart start;
    // An empty or unknown example id gives the plain draft of the kind. The connection is filled
    // in afterwards in both cases.
    start.draft = example ? example->draft(*kind) : MonitorDraft::fromKind(*kind, QString(), QString());
    start.draft.connection = MonitorsPaneRules::usableConnector(connectors);
    if (example && example->rule)
        start.rule = *example->rule;
    start.connectors = connectors;
    start.route = MonitorsRoute::editing(*kind);
    // Stored before the route is set, because the route handler calls prepareEditor() at once.
    // With no matching start, that would call begin() again with the kind alone, and the example
    // would be lost.
    m_start = std::move(start);
    m_navigation->setMonitorsRoute(*m_start.route);
}

void MonitorsPaneModel::openInEditor(const QString &id)
{
    const ConnectorRegistry made = registry();
    const MonitorsRoute route = editRoute(id, m_center, made);
    const auto definition = m_center.definition(id);
    if (!definition) {
        if (const WatchCenter::Item *item = m_center.item(id); item && item->fileError) {
            editFile(id);
            return;
        }
    }
    if (route.page != MonitorsRoute::Page::editing || !definition) {
        m_navigation->setMonitorsRoute(MonitorsRoute::list());
        return;
    }
    const auto provider = made.providerFor(*definition);
    EditorStart start;
    // This route may differ from the one that led here, for example in its kind. Keeping the final
    // one in m_start makes prepareEditor() see a match when the route below is announced.
    start.route = route;
    start.draft = MonitorDraft::fromDefinition(*definition);
    start.connectors = provider ? provider->connectors() : QList<Connector>();
    start.fileText = definition->statement;
    m_start = std::move(start);
    m_navigation->setMonitorsRoute(route);
}

// The comparison with m_start keeps a start that is already prepared and ends the chain of route
// changes that openInEditor() and begin() set off. An editing route with neither monitor nor kind
// stays not ready.
void MonitorsPaneModel::prepareEditor()
{
    const MonitorsRoute route = m_navigation->monitorsRoute();
    if (route.page != MonitorsRoute::Page::editing || m_start.route == route)
        return;
    if (route.monitorID)
        openInEditor(*route.monitorID);
    else if (route.kind)
        begin(route.kind->id);
}

void MonitorsPaneModel::editorSaved(const QString &)
{
    // Dropped so that the same editing route, set again later, is prepared afresh; prepareEditor()
    // would otherwise take the old draft as matching.
    m_start = EditorStart();
    m_navigation->setMonitorsRoute(MonitorsRoute::list());
}

void MonitorsPaneModel::editorCancelled()
{
    const MonitorsRoute route = m_navigation->monitorsRoute();
    m_start = EditorStart();
    // Giving up a new monitor goes one step back, to the kinds of its provider; giving up an
    // existing one goes to the list. The route was copied above because it is still needed here.
    if (route.page == MonitorsRoute::Page::editing && !route.monitorID && route.kind)
        m_navigation->setMonitorsRoute(MonitorsRoute::choosing(route.kind->provider));
    else
        m_navigation->setMonitorsRoute(MonitorsRoute::list());
}

// Returns an empty string on success and otherwise the message to show. A draft with a problem or
// a failed save leaves m_start and the route alone, so the editor stays open with its content.
QString MonitorsPaneModel::saveStart()
{
    const MonitorsRoute route = m_navigation->monitorsRoute();
    if (!editorReady())
        return QStringLiteral("There is no monitor to save.");
    if (const auto problem = m_start.draft.problem())
        return *problem;
    QString id;
    try {
        // The monitor id is empty for a new monitor. The returned id names the file that was
        // saved, and the path below is built from it.
        id = m_center.save(m_start.draft.fileText(), m_start.draft.name, route.monitorID, m_start.fileText);
    } catch (const std::exception &error) {
        return errorMessage(error);
    }
    editorSaved(QDir(m_center.paths().watches).filePath(id));
    return {};
}

void MonitorsPaneModel::clearProblem()
{
    setProblem(QString());
}

void MonitorsPaneModel::setProblem(const QString &problem)
{
    // Each change of route sets an empty problem, so without this test problemChanged would go out
    // with nothing changed.
    if (problem == m_problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
}

#include "moc_MonitorsPaneModel.cpp"
