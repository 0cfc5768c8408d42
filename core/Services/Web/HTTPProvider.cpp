#include "Services/Web/HTTPProvider.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Connectors/WatchDefinition.h"
#include "Connectors/WebConnectorSettings.h"
#include "Services/Web/WebPhrases.h"
#include "Support/Text.h"
#include "Support/WebError.h"
#include "Transports/CheckDeadline.h"
#include "Transports/WebAccess.h"
#include "Transports/WebFetch.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind httpKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                     QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                     const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"http"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.defaultInterval = 300;
    k.rowLine = rowLine;
    return k;
}

} // namespace

HTTPProvider::HTTPProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http)
    : m_store(std::move(store)), m_http(std::move(http))
{
}

MonitorKind HTTPProvider::value()
{
    return httpKind(u"http.value"_s, u"JSON value"_s, u"A value in a JSON answer changes, or crosses a threshold."_s,
                    u"curlybraces"_s, {u"PATH"_s, u"KEY"_s}, u"url:https://api.example.com/health path:$.status"_s,
                    u"url: the address (https; http only for localhost), path: where the value is ($.status, "
                    u"data.items[0].count, [*] for every element); optionally one of above:, below:, equals: or "
                    u"not: (a phrase writes a space as +). Without one, any change alerts."_s,
                    {u"value"_s, u"values"_s}, u"{PATH} = {VALUE}"_s);
}

MonitorKind HTTPProvider::items()
{
    return httpKind(u"http.items"_s, u"New JSON items"_s, u"A new item appears in a JSON list."_s,
                    u"list.bullet.rectangle"_s, {u"KEY"_s},
                    u"url:https://api.example.com/orders items:$.data key:id title:name"_s,
                    u"url: the address, items: where the list is ($.data, $.results[*]); optionally key: the field "
                    u"naming an item (id unless given) and title: the one titling it."_s,
                    {u"item"_s, u"items"_s}, u"{TITLE}"_s);
}

MonitorKind HTTPProvider::page()
{
    return httpKind(u"http.page"_s, u"Web page"_s, u"A page fails, or starts or stops saying something."_s,
                    u"safari"_s, {u"CHECK"_s, u"KEY"_s}, u"url:https://shop.example.com/product contains:In+stock"_s,
                    u"url: the page; then status: the statuses that are fine (2xx unless given, or like 200,301), "
                    u"contains: a phrase that alerts once it appears, or lacks: one that alerts once it is gone. "
                    u"Write a space as +."_s,
                    {u"change"_s, u"changes"_s}, u"{CHECK} {STATUS} {TEXT}"_s);
}

QString HTTPProvider::id() const { return u"http"_s; }
QString HTTPProvider::name() const { return u"HTTP / JSON"_s; }
QString HTTPProvider::queryLanguage() const { return u"HTTP filters"_s; }

QList<MonitorKind> HTTPProvider::monitorKinds() const
{
    return {value(), items(), page()};
}

QList<ConnectorField> HTTPProvider::fields() const
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"web"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Connector"_s),
        ConnectorField(u"site"_s, u"Site"_s, u"https://api.example.com"_s,
                       u"Optional. Where the key may go: it is sent to addresses under this site and nowhere else. "
                       u"Leave empty for public addresses."_s,
                       ConnectorField::Kind::text(), false, std::nullopt, u"Access"_s),
        ConnectorField(u"header"_s, u"Header"_s, u"Authorization: Bearer"_s,
                       u"Optional. The header carrying the key, and a prefix after a colon: X-API-Key, or "
                       u"Authorization: Bearer (unless given)."_s,
                       ConnectorField::Kind::text(), false, std::nullopt, u"Access"_s),
        ConnectorField(u"secret"_s, u"Key"_s, u"Optional"_s,
                       u"A token or API key the site gave you. Only GET requests are sent."_s,
                       ConnectorField::Kind::secret(), false, std::nullopt, u"Access"_s),
    };
}

QList<Connector> HTTPProvider::connectors() const
{
    QList<Connector> list;
    for (const StoredConnector &stored : m_store.connectors(id())) {
        QString detail = u"Public addresses"_s;
        if (const auto site = stored.settings.constFind(u"site"_s); site != stored.settings.constEnd()) {
            try {
                detail = WebAddress::display(WebAddress::url(*site));
            } catch (const WebError &) {
            }
        }
        list.append(Connector{id(), stored.name, detail, stored.isDefault, std::nullopt});
    }
    return list;
}

QString HTTPProvider::suggestedName(const FormValues &values) const
{
    return WebConnectorSettings::suggestedName(values.value(u"site"_s), u"web"_s);
}

LocalConnectorStore HTTPProvider::store() const
{
    return m_store;
}

ConnectorDraft HTTPProvider::draft(const FormValues &values, const QList<StoredConnector> &others) const
{
    return WebConnectorSettings::draft(id(), values, others);
}

WebClient HTTPProvider::client(const std::optional<QString> &name) const
{
    const std::optional<StoredConnector> stored = m_store.connector(id(), name);
    if (!stored) {
        QStringList available;
        for (const StoredConnector &each : m_store.connectors(id()))
            available.append(each.name);
        throw WebError::noConnector(this->name(), name, available);
    }
    // Only a connector that names a site keeps a secret: no other asks the keyring.
    const std::optional<QString> secret =
        WebAccess::sendsSecret(stored->settings) ? m_store.secrets()->secret(stored->account()) : std::nullopt;
    return WebClient{m_http, WebAccess::fromSettings(stored->settings, secret), nullptr};
}

ConnectorIdentity HTTPProvider::test(const FormValues &values) const
{
    const ConnectorDraft checked = draft(values, {});
    const WebAccess access = WebAccess::fromSettings(checked.connector.settings, checked.secret);
    if (!access.site)
        return {{u"Public addresses: no key is sent"_s, u"Each monitor names its address"_s}, std::nullopt};
    CheckScope scope;
    const WebClient web{m_http, access, nullptr};
    const HTTPReply reply = web.fetch(*access.site, u"application/json, */*;q=0.8"_s);
    if (reply.status == 401 || reply.status == 403)
        web.check(reply, *access.site);
    QString second = u"No key"_s;
    if (access.value) {
        const QString header = checked.connector.settings.value(u"header"_s);
        second = u"Key sent as "_s + WebConnectorSettings::header(header.isEmpty() ? std::nullopt : std::optional(header)).name;
    }
    return {{WebAddress::display(*access.site) + u" answered HTTP "_s + QString::number(reply.status), second},
            std::nullopt};
}

QueryAnswer HTTPProvider::run(const WatchDefinition &definition, const QString &) const
{
    refuseUnlessOwning(definition);
    const HTTPQuery query(definition.kind, definition.body);
    const WebClient web = client(definition.connection);
    CheckScope scope;
    return HTTPMonitor(definition.kind, query).run(web);
}

std::optional<QString> HTTPProvider::queryProblem(const QString &kind, const QString &query) const
{
    try {
        HTTPQuery checked(kind, query);
        return std::nullopt;
    } catch (const QuenlarkError &error) {
        return error.message();
    }
}

QList<ItemDetailFact> HTTPProvider::context(const WatchDefinition &definition) const
{
    const QString text = Text::trimmedSpacesAndTabs(WebPhrase::oneLine(definition.body));
    std::optional<HTTPQuery> query;
    try {
        query.emplace(definition.kind, text);
    } catch (const QuenlarkError &) {
        if (text.isEmpty())
            return {};
        return {{u"Query"_s, text}};
    }
    QString address = query->url;
    if (!address.startsWith(u'/')) {
        try {
            address = WebAddress::display(WebAddress::url(query->url));
        } catch (const WebError &) {
        }
    }
    QString watching;
    if (definition.kind == u"http.value") {
        watching = query->path.value_or(JSONPath()).description() + u' ' + query->rule.label();
    } else if (definition.kind == u"http.items") {
        watching = u"New in "_s + query->path.value_or(JSONPath()).description();
        if (query->key)
            watching += u" by "_s + query->key->description();
    } else {
        switch (query->page.kind) {
        case HTTPPageCheck::Kind::contains:
            watching = u"Says \u201C"_s + query->page.phrase + u"\u201D"_s;
            break;
        case HTTPPageCheck::Kind::lacks:
            watching = u"Stops saying \u201C"_s + query->page.phrase + u"\u201D"_s;
            break;
        case HTTPPageCheck::Kind::status:
            watching = u"Status other than "_s + query->page.statuses.join(u", "_s);
            break;
        }
    }
    return {{u"Address"_s, address}, {u"Watching"_s, watching}};
}

JSONValue HTTPProvider::sample(const QString &address, const std::optional<QString> &connector) const
{
    const WebClient web = client(connector);
    const QUrl url = web.access.address(address);
    CheckScope scope;
    return HTTPMonitor::document(url, web).json;
}
