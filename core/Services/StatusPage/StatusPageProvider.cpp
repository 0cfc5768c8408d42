#include "Services/StatusPage/StatusPageProvider.h"

#include "Connectors/NameCache.h"
#include "Connectors/WatchDefinition.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Transports/CheckDeadline.h"
#include "Transports/WebAccess.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind statusPageKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                           QStringList identity, const QString &hint, MonitorKind::Noun noun, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"statuspage"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = u"page:github"_s;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 300;
    k.rowLine = rowLine;
    return k;
}

const NameCache::Thing statusPageThing{u"status page"_s};
const NameCache::Thing statusComponentThing{u"status component"_s};

void statusPageRememberComponents(const StatusPageSummary &summary, const QString &address)
{
    for (const auto &component : summary.components.value_or(QList<StatusPageSummary::Component>()))
        NameCache::shared().remember(component.name, component.id, statusComponentThing, address);
}

} // namespace

StatusPageProvider::StatusPageProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http)
    : m_store(std::move(store)), m_http(std::move(http))
{
}

const MonitorKind &StatusPageProvider::incidents()
{
    static const MonitorKind kind = statusPageKind(
        u"statuspage.incidents"_s, u"Incidents"_s, u"A service opens an incident, or posts an update to one."_s,
        u"exclamationmark.bubble"_s, {u"ID"_s, u"UPDATE_ID"_s},
        u"page: a listed service (github, openai, cloudflare...) or any status page's address; optionally "
        u"impact:minor, major or critical, the least that counts, and -updates to alert on new incidents only."_s,
        {u"incident"_s, u"incidents"_s}, u"{PAGE} {NAME}"_s);
    return kind;
}

const MonitorKind &StatusPageProvider::components()
{
    static const MonitorKind kind = statusPageKind(
        u"statuspage.components"_s, u"Component status"_s, u"A component goes degraded, down, or under maintenance."_s,
        u"square.stack.3d.up.trianglebadge.exclamationmark"_s, {u"ID"_s, u"STATUS"_s},
        u"page: a listed service or any status page's address; optionally component:, one or more ids (every "
        u"component unless given), and -maintenance to leave maintenance out."_s,
        {u"component"_s, u"components"_s}, u"{NAME} {STATUS}"_s);
    return kind;
}

const MonitorKind &StatusPageProvider::status()
{
    static const MonitorKind kind = statusPageKind(
        u"statuspage.status"_s, u"Overall status"_s, u"The page's overall status leaves All Systems Operational."_s,
        u"gauge.with.dots.needle.33percent"_s, {u"INDICATOR"_s},
        u"page: a listed service or any status page's address; optionally level:minor, major or critical, the least "
        u"that alerts (minor unless given). Maintenance never alerts."_s,
        {u"status"_s, u"statuses"_s}, u"{PAGE} {DESCRIPTION}"_s);
    return kind;
}

QString StatusPageProvider::id() const { return u"statuspage"_s; }
QString StatusPageProvider::name() const { return u"Status pages"_s; }
QString StatusPageProvider::queryLanguage() const { return u"Status page filters"_s; }
QList<MonitorKind> StatusPageProvider::monitorKinds() const { return {incidents(), components(), status()}; }

QList<ConnectorField> StatusPageProvider::fields() const
{
    return {ConnectorField(u"name"_s, u"Connector name"_s, u"status"_s,
                           u"What monitors call it. Status pages are public: there is nothing to sign in to, and each "
                           u"monitor names its page."_s,
                           ConnectorField::Kind::identifier(), true, std::nullopt, u"Connector"_s)};
}

QList<Connector> StatusPageProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id()))
        list.append(Connector{id(), stored.name, u"Public status pages"_s, stored.isDefault, std::nullopt});
    return list;
}

QString StatusPageProvider::suggestedName(const FormValues &) const { return u"status"_s; }

ConnectorDraft StatusPageProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    // Only spaces and tabs are trimmed: a name with a line break is refused
    // by the name rule, never saved.
    const QString name = Text::trimmedSpacesAndTabs(values.value(u"name"_s));
    if (auto problem = LocalConnectorStore::nameProblem(name, others))
        throw WebError::invalid(*problem);
    ConnectorDraft draft;
    draft.connector.provider = id();
    draft.connector.name = name;
    return draft;
}

ConnectorIdentity StatusPageProvider::test(const FormValues &values) const
{
    (void)draft(values, {});
    return ConnectorIdentity{{u"Public status pages: nothing to sign in to"_s,
                              QString::number(StatusPageService::catalog().size())
                                  + u" services listed, or any Statuspage page"_s},
                             std::nullopt};
}

WebClient StatusPageProvider::client(const std::optional<QString> &connector) const
{
    if (!m_store.connector(id(), connector)) {
        QStringList names;
        for (const StoredConnector &each : m_store.connectors(id()))
            names.append(each.name);
        throw WebError::noConnector(name(), connector, names);
    }
    return WebClient{m_http, WebAccess::none(), nullptr};
}

QueryAnswer StatusPageProvider::run(const WatchDefinition &definition, const QString &) const
{
    const StatusPageQuery query(definition.kind, definition.body);
    const WebClient web = client(definition.connection);
    CheckScope check;
    const auto summary = StatusPageSummary::fetch<StatusPageSummary>(u"summary"_s, query.page, web);
    const QString address = query.page.baseText();
    NameCache::shared().remember(summary.page.name, address, statusPageThing, address);
    statusPageRememberComponents(summary, address);
    QueryAnswer answer;
    if (definition.kind == incidents().id)
        answer.result = StatusPageRows::incidents(summary, query);
    else if (definition.kind == components().id)
        answer.result = StatusPageRows::components(summary, query);
    else
        answer.result = StatusPageRows::status(summary, query);
    return answer;
}

std::optional<QString> StatusPageProvider::queryProblem(const QString &kind, const QString &query) const
{
    try {
        (void)StatusPageQuery(kind, query);
    } catch (const QuenlarkError &error) {
        return error.message();
    }
    return std::nullopt;
}

QList<ItemDetailFact> StatusPageProvider::context(const WatchDefinition &definition) const
{
    std::optional<StatusPageQuery> query;
    try {
        query.emplace(definition.kind, definition.body);
    } catch (const QuenlarkError &) {
        QStringList lines;
        for (const QString &line : Text::splitLines(definition.body)) {
            if (!line.isEmpty())
                lines.append(line);
        }
        const QString joined = lines.join(u' ');
        if (Text::trimmedWhitespaceAndNewlines(joined).isEmpty())
            return {};
        return {{u"Query"_s, joined}};
    }
    const QString address = query->page.baseText();
    QString page = NameCache::shared().name(address, statusPageThing, address).value_or(QString());
    if (page.isEmpty())
        page = query->page.service ? query->page.service->name : WebAddress::display(query->page.base);
    QString watching;
    if (definition.kind == incidents().id) {
        watching = query->level ? StatusPageWords::readable(*query->level) + u" impact and up"_s : u"Every incident"_s;
        watching += query->updates ? u", and each update"_s : u", new ones only"_s;
    } else if (definition.kind == components().id) {
        QStringList names;
        for (const QString &component : query->components)
            names.append(NameCache::shared().name(component, statusComponentThing, address).value_or(component));
        watching = names.isEmpty() ? u"Every component"_s : names.join(u", "_s);
        if (!query->maintenance)
            watching += u", maintenance left out"_s;
    } else {
        watching = StatusPageWords::readable(query->level.value_or(u"minor"_s)) + u" and worse"_s;
    }
    return {{u"Page"_s, page}, {u"Watching"_s, watching}};
}

QList<Choice> StatusPageProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    if (list.name == u"pages"_s) {
        QList<Choice> choices;
        for (const StatusPageService &service : StatusPageService::catalog())
            choices.append(Choice{service.id, service.name, service.host});
        return choices;
    }
    if (list.name != u"components"_s)
        throw WebError::invalid(u"Status pages have no list named "_s + list.name + u"."_s);
    const QString pageText = list.within.value(u"page"_s);
    if (Text::trimmedWhitespaceAndNewlines(pageText).isEmpty())
        return {};
    const StatusPageAddress page = StatusPageAddress::from(pageText);
    const WebClient web = client(connector);
    CheckScope check;
    const auto summary = StatusPageSummary::fetch<StatusPageSummary>(u"summary"_s, page, web);
    statusPageRememberComponents(summary, page.baseText());
    const QList<StatusPageSummary::Component> all = summary.components.value_or(QList<StatusPageSummary::Component>());
    QHash<QString, QString> groups;
    for (const auto &component : all) {
        if (component.isGroup() && !groups.contains(component.id))
            groups.insert(component.id, component.name);
    }
    QList<Choice> choices;
    for (const auto &component : all) {
        if (component.isGroup())
            continue;
        std::optional<QString> group;
        if (component.groupId && groups.contains(*component.groupId))
            group = groups.value(*component.groupId);
        choices.append(Choice{component.id, component.name, group});
    }
    return choices;
}
