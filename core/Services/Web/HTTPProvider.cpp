/*
 * Describes the three monitor kinds of the connector and runs their checks through one shared HTTP
 * layer. Each table entry ties a query description to its display texts, a function that words the
 * card and two functions that build an item, from the saved row or from a fresh read. A monitor's
 * text is read into an HTTPQuery when the monitor is built, so a check needs only a WebClient.
 * That client comes from a sign-in: its settings and token go through WebConnector, and checks,
 * the connection test and JSON samples all work on such a client.
 */
#include "Services/Web/HTTPProvider.h"

#include "Connectors/WebConnectorSettings.h"
#include "Services/Web/WebConnector.h"
#include "Transports/CheckDeadline.h"
#include "Transports/WebAccess.h"
#include "Transports/WebFetch.h"

using namespace Qt::StringLiterals;

namespace {

// A monitor of one of the three kinds: its query read, one fetch per check.
class HTTPKindMonitor final : public ServiceMonitor<WebClient> {
public:
    // The body is read here, and HTTPQuery throws on one it cannot read, so a monitor never exists
    // with a half-read query. The id and the reading rules come from the same kind and cannot
    // disagree.
    HTTPKindMonitor(const HTTPKindQuery &kind, const QString &text) : m_monitor(kind.kind, HTTPQuery(kind, text)) {}
    // Keeps only the rows of the answer. This and answer() each start a check of their own, so
    // calling both fetches the address twice.
    ResultSet run(const WebClient &web) const override { return m_monitor.run(web).result; }
    QueryAnswer answer(const WebClient &web) const override { return m_monitor.run(web); }

private:
    HTTPMonitor m_monitor;
};

// A kind's entry: its monitor and card read the kind's own query; every
// kind is checked every five minutes.
ServiceKind<WebClient> httpKind(const HTTPKindQuery &words, MonitorKind kind,
                                QString (*watching)(const HTTPQuery &query), SavedItem item, LiveDetail<WebClient> live)
{
    // The id is taken from the query description, which is why the table below leaves it out of
    // each MonitorKind. An id written there would be overwritten here.
    kind.id = words.kind;
    kind.defaultInterval = 300;
    // Both lambdas hold the query description by reference and run long after this function has
    // returned, so the description must live as long as the table. A temporary passed as the first
    // argument would leave them dangling.
    return {.kind = std::move(kind),
            .parse = [&words](const QString &text, const QDateTime &) {
                // Text that cannot be read throws from this call, so the caller gets either a
                // complete monitor or the error. The date argument is ignored, as no word of these
                // queries depends on the time.
                return std::make_unique<HTTPKindMonitor>(words, text);
            },
            // The card: the address, and what the kind watches there.
            .card = [&words, watching](const QString &text) -> CardFacts::Facts {
                // The text is read afresh for each card, and an error in it passes to the caller.
                // Only the address formatting below has a fallback.
                const HTTPQuery query(words, text);
                QString address = query.url;
                // A path such as "/orders" is relative to the connector's site, which is not known
                // here, so it is shown as written. Only other addresses are parsed and shortened
                // for display.
                if (!address.startsWith(u'/')) {
                    try {
                        // If the address cannot be parsed, the WebError is dropped before the
                        // assignment happens, and the card shows the address as typed.
                        address = WebAddress::display(WebAddress::url(query.url));
                    } catch (const WebError &) {
                    }
                }
                return QList<ItemDetailFact>{{u"Address"_s, address}, {u"Watching"_s, watching(query)}};
            },
            .item = std::move(item),
            .detail = std::move(live)};
}

QString httpValueWatched(const HTTPQuery &query)
{
    // The path is optional in the query type, so an absent one falls back to a default JSONPath
    // instead of being dereferenced. With the rule above:300 the text is the path's description
    // followed by "above 300".
    return query.path.value_or(JSONPath()).description() + u' ' + query.rule.label();
}

QString httpItemsWatched(const HTTPQuery &query)
{
    QString watching = u"New in "_s + query.path.value_or(JSONPath()).description();
    // The key path is named only when the query gives one. Without it the monitor falls back to an
    // element's "id" or the element itself, and the card does not mention that.
    if (query.key)
        watching += u" by "_s + query.key->description();
    return watching;
}

QString httpPageWatched(const HTTPQuery &query)
{
    // Each text names the condition that alerts. Since the status list holds the fine statuses,
    // its text is turned round: status:200,301 reads "Status other than 200, 301". The status case
    // leaves the switch for the final return, so every path returns a text.
    switch (query.page.kind) {
    case HTTPPageCheck::Kind::contains:
        return u"Says \u201C"_s + query.page.phrase + u"\u201D"_s;
    case HTTPPageCheck::Kind::lacks:
        return u"Stops saying \u201C"_s + query.page.phrase + u"\u201D"_s;
    case HTTPPageCheck::Kind::status:
        break;
    }
    return u"Status other than "_s + query.page.statuses.join(u", "_s);
}

} // namespace

// The "site" id must match the setting that WebConnector::shape and suggestedName() look up. The
// kinds are handed over as a function, so this line does not itself build the table. The HTTP
// layer is kept here because session() gives it to each client it makes.
HTTPProvider::HTTPProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http)
    : LocalServiceProvider(
          std::move(store),
          {.id = u"http"_s,
           .name = u"HTTP / JSON"_s,
           .queryLanguage = u"HTTP filters"_s,
           .fields = {ConnectorField(u"name"_s, u"Connector name"_s, u"web"_s, u"What monitors call it."_s,
                                     ConnectorField::Kind::identifier(), true, std::nullopt, u"Connector"_s),
                      ConnectorField(u"site"_s, u"Site"_s, u"https://api.example.com"_s,
                                     u"Optional. Where the key may go: it is sent to addresses under this site and "_s
                                     u"nowhere else. Leave empty for public addresses."_s,
                                     ConnectorField::Kind::text(), false, std::nullopt, u"Access"_s),
                      ConnectorField(u"header"_s, u"Header"_s, u"Authorization: Bearer"_s,
                                     u"Optional. The header carrying the key, and a prefix after a colon: "_s
                                     u"X-API-Key, or Authorization: Bearer (unless given)."_s,
                                     ConnectorField::Kind::text(), false, std::nullopt, u"Access"_s),
                      ConnectorField(u"secret"_s, u"Key"_s, u"Optional"_s,
                                     u"A token or API key the site gave you. Only GET requests are sent."_s,
                                     ConnectorField::Kind::secret(), false, std::nullopt, u"Access"_s)},
           .kinds = &kinds,
           .testReadsForm = true},
          WebConnector::shape(u"http"_s, u"Public addresses"_s)),
      m_http(std::move(http))
{
}

const KindTable<WebClient> &HTTPProvider::kinds()
{
    // Built on the first call and shared from then on, so the returned reference stays valid. In
    // each entry the lambda passes nullopt for the fresh data, so the item comes from the saved
    // row alone, while the live function beside it reads the address again. The names in braces in
    // a row line are column names. The last argument turns a lookup of an unknown kind into a
    // WebError.
    static const KindTable<WebClient> table(
        {
            httpKind(HTTPQueries::value(),
                     MonitorKind{.title = u"JSON value"_s,
                                .subtitle = u"A value in a JSON answer changes, or crosses a threshold."_s,
                                .symbol = u"curlybraces"_s,
                                .identityColumns = {u"PATH"_s, u"KEY"_s},
                                .queryPlaceholder = u"url:https://api.example.com/health path:$.status"_s,
                                .queryHint = u"url: the address (https; http only for localhost), path: where the "_s
                                             u"value is ($.status, data.items[0].count, [*] for every element); "_s
                                             u"optionally one of above:, below:, equals: or not: (a phrase writes a "_s
                                             u"space as +). Without one, any change alerts."_s,
                                .noun = {u"value"_s, u"values"_s},
                                .rowLine = u"{PATH} = {VALUE}"_s},
                     &httpValueWatched, [](const SavedFields &row) { return HTTPItems::value(row, std::nullopt); },
                     &HTTPItems::liveValue),
            httpKind(HTTPQueries::items(),
                     MonitorKind{.title = u"New JSON items"_s,
                                .subtitle = u"A new item appears in a JSON list."_s,
                                .symbol = u"list.bullet.rectangle"_s,
                                .identityColumns = {u"KEY"_s},
                                .queryPlaceholder = u"url:https://api.example.com/orders items:$.data key:id title:name"_s,
                                .queryHint = u"url: the address, items: where the list is ($.data, $.results[*]); "_s
                                             u"optionally key: the field naming an item (id unless given) and title: "_s
                                             u"the one titling it."_s,
                                .noun = {u"item"_s, u"items"_s},
                                .rowLine = u"{TITLE}"_s},
                     &httpItemsWatched, [](const SavedFields &row) { return HTTPItems::element(row, std::nullopt); },
                     &HTTPItems::liveElement),
            httpKind(HTTPQueries::page(),
                     MonitorKind{.title = u"Web page"_s,
                                .subtitle = u"A page fails, or starts or stops saying something."_s,
                                .symbol = u"safari"_s,
                                .identityColumns = {u"CHECK"_s, u"KEY"_s},
                                .queryPlaceholder = u"url:https://shop.example.com/product contains:In+stock"_s,
                                .queryHint = u"url: the page; then status: the statuses that are fine (2xx unless "_s
                                             u"given, or like 200,301), contains: a phrase that alerts once it "_s
                                             u"appears, or lacks: one that alerts once it is gone. Write a space as "_s
                                             u"+."_s,
                                .noun = {u"change"_s, u"changes"_s},
                                .rowLine = u"{CHECK} {STATUS} {TEXT}"_s},
                     &httpPageWatched, [](const SavedFields &row) { return HTTPItems::page(row, std::nullopt); },
                     &HTTPItems::livePage),
        },
        [](const QString &kind) { throw WebError::unknownKind(kind); });
    return table;
}

WebClient HTTPProvider::session(const SignIn &signIn) const
{
    // The token may be empty: the client then carries no key, and public addresses can still be
    // read.
    return WebConnector::client(m_http, signIn.connector.settings, signIn.token);
}

ConnectorIdentity HTTPProvider::identity(const WebClient &web) const
{
    // The two public lines are used when the connector has no site, in which case no request is
    // made. The Accept value prefers JSON but takes any other type at a lower weight, since a
    // site's root is often an ordinary page. The lambda captures the client by reference, which
    // holds because it is called before test() returns.
    return WebConnector::test(web, {u"Public addresses: no key is sent"_s, u"Each monitor names its address"_s},
                              u"application/json, */*;q=0.8"_s, [&](bool sendsKey) -> QString {
                                  return sendsKey ? u"Key sent as "_s + web.access.header.value_or(QString())
                                                  : u"No key"_s;
                              });
}

QString HTTPProvider::suggestedName(const FormValues &values) const
{
    return WebConnectorSettings::suggestedName(values.value(u"site"_s), u"web"_s);
}

JSONValue HTTPProvider::sample(const QString &address, const std::optional<QString> &connector) const
{
    // The order matters: the address may be a path, which can only be resolved with the access
    // settings of the signed-in connector. The scope is opened after that and lasts until the
    // document has been read, so it covers the fetch. Reading goes through the same function as
    // the checks, so a status outside 2xx or a body that is not JSON fails here too.
    const WebClient web = signedIn(connector).session;
    const QUrl url = web.access.address(address);
    CheckScope scope;
    return HTTPMonitor::document(url, web).json;
}
