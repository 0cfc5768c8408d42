/*
 * Provides the connector for public status pages through a table of three monitor kinds, each
 * tying together a query parser, a card, a builder for saved rows and a live reader. A monitor
 * fetches the page's summary once per run, records the page's and components' names in the shared
 * NameCache, and lets its kind's row function make the result. Cards look those names up under the
 * same page address, and fall back to what the query itself says until a name has been recorded.
 * Fetching the component choices for a form records component names too.
 */
#include "Services/StatusPage/StatusPageProvider.h"

#include "Connectors/NameCache.h"
#include "Services/StatusPage/StatusPageItems.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"
#include "Transports/CheckDeadline.h"
#include "Transports/WebAccess.h"

using namespace Qt::StringLiterals;

namespace {

// What every status-page kind shares: the example page and a check every five minutes.
MonitorKind statusPageKind(MonitorKind kind)
{
    // Set after the caller's fields, so these two values win over anything the kind already
    // carried.
    kind.queryPlaceholder = u"page:github"_s;
    kind.defaultInterval = 300;
    return kind;
}

// Names are written and looked up with these constants together with the page's address. Both
// sides must use the same pair, or a card will not find what a check recorded.
const NameCache::Thing statusPageThing{u"status page"_s};
const NameCache::Thing statusComponentThing{u"status component"_s};

// Shared by the monitor's run and by choices, so picking components in a form can already give the
// card their names before the first check.
void statusPageRememberComponents(const StatusPageSummary &summary, const QString &address)
{
    for (const auto &component : summary.components.value_or(QList<StatusPageSummary::Component>()))
        NameCache::shared().remember(component.name, component.id, statusComponentThing, address);
}

using StatusPageRowsOf = ResultSet (*)(const StatusPageSummary &, const StatusPageQuery &);

// A status-page monitor: its query read, one summary read per check, the
// page's and components' names remembered under the page's address.
class StatusPageMonitor final : public ServiceMonitor<WebClient> {
public:
    // The text is parsed once, here; each run then works from m_query. The row function is what
    // sets one kind's monitor apart from another's.
    StatusPageMonitor(const StatusPageKindWords &kind, const QString &text, StatusPageRowsOf rows)
        : m_query(kind, text), m_rows(rows)
    {
    }
    ResultSet run(const WebClient &web) const override
    {
        const auto summary = StatusPageSummary::fetch<StatusPageSummary>(u"summary"_s, m_query.page, web);
        const QString address = m_query.page.baseText();
        // The page's address serves both as the id being named and as the scope it is named under,
        // and statusPageCard repeats it in both places.
        NameCache::shared().remember(summary.page.name, address, statusPageThing, address);
        // Names are recorded before the rows are made, so they are kept even if making the rows
        // throws.
        statusPageRememberComponents(summary, address);
        return m_rows(summary, m_query);
    }

private:
    StatusPageQuery m_query;
    // A plain function pointer, so it keeps no state between runs: whatever the rows depend on
    // must come from the summary and the query.
    StatusPageRowsOf m_rows;
};

ServiceKind<WebClient>::Parser statusPageParse(const StatusPageKindWords &kind, StatusPageRowsOf rows)
{
    // The kind is captured by reference and must outlive the returned parser; the function pointer
    // is copied. The time argument is not used.
    return [&kind, rows](const QString &text, const QDateTime &) {
        return std::make_unique<StatusPageMonitor>(kind, text, rows);
    };
}

// The card: the page (by the name its last check read) and what the kind watches.
CardFacts statusPageCard(const StatusPageKindWords &kind,
                         QString (*watching)(const StatusPageQuery &, const QString &address))
{
    // The query is parsed anew for each text, and the kind is held by reference as in
    // statusPageParse, so it must live as long as the card does.
    return [&kind, watching](const QString &text) -> CardFacts::Facts {
        const StatusPageQuery query(kind, text);
        const QString address = query.page.baseText();
        QString page = NameCache::shared().name(address, statusPageThing, address).value_or(QString());
        // An empty remembered name counts as none. The next choice is the listed service's name,
        // and for a page that is not a listed service, its address in display form.
        if (page.isEmpty())
            page = query.page.service ? query.page.service->name : WebAddress::display(query.page.base);
        return QList<ItemDetailFact>{{u"Page"_s, page}, {u"Watching"_s, watching(query, address)}};
    };
}

QString statusPageIncidentsWatched(const StatusPageQuery &query, const QString &)
{
    // With no level and updates off this reads "Every incident, new ones only". With a level, its
    // readable word is followed by " impact and up", and the update part is added in the same way.
    QString watching =
        query.level ? StatusPageWords::readable(*query.level) + u" impact and up"_s : u"Every incident"_s;
    watching += query.updates ? u", and each update"_s : u", new ones only"_s;
    return watching;
}

QString statusPageComponentsWatched(const StatusPageQuery &query, const QString &address)
{
    QStringList names;
    // An id whose name has not been recorded for this page is shown as the id itself.
    for (const QString &component : query.components)
        names.append(NameCache::shared().name(component, statusComponentThing, address).value_or(component));
    // No ids means no filter. With maintenance off as well, the card reads "Every component,
    // maintenance left out".
    QString watching = names.isEmpty() ? u"Every component"_s : names.join(u", "_s);
    if (!query.maintenance)
        watching += u", maintenance left out"_s;
    return watching;
}

QString statusPageStatusWatched(const StatusPageQuery &query, const QString &)
{
    // A query without a level is shown as minor, the same default the kind's hint promises.
    return StatusPageWords::readable(query.level.value_or(u"minor"_s)) + u" and worse"_s;
}

} // namespace

// The base class gets the address of the kinds function, not a finished table, so the table is
// built when kinds is first called. The HTTP object goes to this class alone and is used in
// session.
StatusPageProvider::StatusPageProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http)
    : ServiceProvider(std::move(store),
                      {.id = u"statuspage"_s,
                       .name = u"Status pages"_s,
                       .queryLanguage = u"Status page filters"_s,
                       .suggestedName = u"status"_s,
                       .connector = ServiceConnector::named(u"Public status pages"_s),
                       .fields = {ConnectorField(u"name"_s, u"Connector name"_s, u"status"_s,
                                                 u"What monitors call it. Status pages are public: there is nothing "_s
                                                 u"to sign in to, and each monitor names its page."_s,
                                                 ConnectorField::Kind::identifier(), true, std::nullopt,
                                                 u"Connector"_s)},
                       .kinds = &kinds,
                       .testReadsForm = true}),
      m_http(std::move(http))
{
}

// Each entry wraps its row builder in a lambda because incident, component and status are
// overloaded, and the call with a row selects the right one. The live readers have one signature
// each and are passed directly. The parser and the card of an entry must be given the same kind
// words, or the card would describe the query by other rules than the check applies.
const KindTable<WebClient> &StatusPageProvider::kinds()
{
    // Built once, on the first call, and shared from then on, so the references handed out by the
    // header's accessors stay valid. The identity columns differ by kind: an incident pairs its ID
    // with UPDATE_ID, so another update makes another identity, and a component pairs its ID with
    // STATUS.
    static const KindTable<WebClient> table(
        {
            {statusPageKind({.id = u"statuspage.incidents"_s,
                             .title = u"Incidents"_s,
                             .subtitle = u"A service opens an incident, or posts an update to one."_s,
                             .symbol = u"exclamationmark.bubble"_s,
                             .identityColumns = {u"ID"_s, u"UPDATE_ID"_s},
                             .queryHint = u"page: a listed service (github, openai, cloudflare...) or any status "_s
                                          u"page's address; optionally impact:minor, major or critical, the least "_s
                                          u"that counts, and -updates to alert on new incidents only."_s,
                             .noun = {u"incident"_s, u"incidents"_s},
                             .rowLine = u"{PAGE} {NAME}"_s}),
             statusPageParse(StatusPageKindWords::incidents(), &StatusPageRows::incidents),
             statusPageCard(StatusPageKindWords::incidents(), &statusPageIncidentsWatched),
             [](const SavedFields &row) { return StatusPageItems::incident(row); },
             &StatusPageItems::liveIncident},
            {statusPageKind({.id = u"statuspage.components"_s,
                             .title = u"Component status"_s,
                             .subtitle = u"A component goes degraded, down, or under maintenance."_s,
                             .symbol = u"square.stack.3d.up.trianglebadge.exclamationmark"_s,
                             .identityColumns = {u"ID"_s, u"STATUS"_s},
                             .queryHint = u"page: a listed service or any status page's address; optionally "_s
                                          u"component:, one or more ids (every component unless given), and "_s
                                          u"-maintenance to leave maintenance out."_s,
                             .noun = {u"component"_s, u"components"_s},
                             .rowLine = u"{NAME} {STATUS}"_s}),
             statusPageParse(StatusPageKindWords::components(), &StatusPageRows::components),
             statusPageCard(StatusPageKindWords::components(), &statusPageComponentsWatched),
             [](const SavedFields &row) { return StatusPageItems::component(row); },
             &StatusPageItems::liveComponent},
            {statusPageKind({.id = u"statuspage.status"_s,
                             .title = u"Overall status"_s,
                             .subtitle = u"The page's overall status leaves All Systems Operational."_s,
                             .symbol = u"gauge.with.dots.needle.33percent"_s,
                             .identityColumns = {u"INDICATOR"_s},
                             .queryHint = u"page: a listed service or any status page's address; optionally "_s
                                          u"level:minor, major or critical, the least that alerts (minor unless "_s
                                          u"given). Maintenance never alerts."_s,
                             .noun = {u"status"_s, u"statuses"_s},
                             .rowLine = u"{PAGE} {DESCRIPTION}"_s}),
             statusPageParse(StatusPageKindWords::status(), &StatusPageRows::status),
             statusPageCard(StatusPageKindWords::status(), &statusPageStatusWatched),
             [](const SavedFields &row) { return StatusPageItems::status(row); },
             &StatusPageItems::liveStatus},
        },
        [](const QString &kind) { throw WebError::unknownKind(kind); });
    return table;
}

// The sign-in is ignored, since there is no credential to take from it. The clients share the one
// HTTP object.
WebClient StatusPageProvider::session(const SignIn &) const { return WebClient{m_http, WebAccess::none(), nullptr}; }

ConnectorIdentity StatusPageProvider::identity(const WebClient &) const
{
    // The number of services is taken from the catalog, so this line keeps up when services are
    // added or removed.
    return ConnectorIdentity{{u"Public status pages: nothing to sign in to"_s,
                              QString::number(StatusPageService::catalog().size())
                                  + u" services listed, or any Statuspage page"_s},
                             std::nullopt};
}

QString StatusPageProvider::openTitle() const { return u"Open Status Page"_s; }

ItemDetail StatusPageProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                      const std::optional<QString> &connector) const
{
    // Must come before the base class call: a kind outside the table then gets the row's message,
    // not an unknownKind error carrying its name.
    if (!kinds().find(kind))
        StatusPageItems::unknownRow();
    return ServiceProvider::detail(fields, kind, connector);
}

QList<Choice> StatusPageProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    // Answered from the catalog before a client is made, which is why this list works without a
    // connector.
    if (list.name == u"pages"_s) {
        QList<Choice> choices;
        for (const StatusPageService &service : StatusPageService::catalog())
            choices.append(Choice{service.id, service.name, service.host});
        return choices;
    }
    // From here on the list can only be "components"; another name is an error that repeats it,
    // not an empty list.
    if (list.name != u"components"_s)
        throw WebError::invalid(u"Status pages have no list named "_s + list.name + u"."_s);
    const QString pageText = list.within.value(u"page"_s);
    // A form whose page is still blank has no components to offer yet. Returning an empty list
    // here avoids both parsing the blank text and making a request.
    if (Text::trimmedWhitespaceAndNewlines(pageText).isEmpty())
        return {};
    const StatusPageAddress page = StatusPageAddress::from(pageText);
    const WebClient web = client(connector);
    // A named local, so that it lasts through the fetch below; an unnamed temporary would be
    // destroyed at the end of this line.
    CheckScope check;
    const auto summary = StatusPageSummary::fetch<StatusPageSummary>(u"summary"_s, page, web);
    statusPageRememberComponents(summary, page.baseText());
    const QList<StatusPageSummary::Component> all = summary.components.value_or(QList<StatusPageSummary::Component>());
    // Groups are collected in a pass of their own because a component may come before its group in
    // the page's list. If two groups share an id, the first name is kept.
    QHash<QString, QString> groups;
    for (const auto &component : all) {
        if (component.isGroup() && !groups.contains(component.id))
            groups.insert(component.id, component.name);
    }
    QList<Choice> choices;
    for (const auto &component : all) {
        // Groups are not offered as choices; they appear only as the third value of their members.
        // A component "API" whose group id belongs to "Core" becomes a choice named API with Core
        // beside it.
        if (component.isGroup())
            continue;
        std::optional<QString> group;
        // A group id that matches no group on the page leaves the value absent, and the component
        // is still offered.
        if (component.groupId && groups.contains(*component.groupId))
            group = groups.value(*component.groupId);
        choices.append(Choice{component.id, component.name, group});
    }
    return choices;
}
