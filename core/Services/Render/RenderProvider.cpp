/*
 * Turns Render's REST answers into the kinds, pickers, form fields and items of the connector.
 * kinds() ties each monitor to its runner, card, row item and live detail, and the constructor
 * hands that table, the form fields and the pickers to the listing base. An alert row becomes an
 * item straight from its saved columns; its live detail signs in, reads Render again and goes
 * through the same shaping code. IDs get their names from one NameCache, which the pickers and
 * afterRun fill and the cards ask.
 */
#include "Services/Render/RenderProvider.h"

#include "Connectors/ConnectorProviders.h"
#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Render/RenderMonitors.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// The pickers and afterRun store a name under the same Thing the cards ask with. An ID stored
// under one Thing and asked for under the other would mix services with workspaces.
const NameCache::Thing renderServiceThing{u"render.service"_s};
const NameCache::Thing renderWorkspaceThing{u"render.workspace"_s};

// The suspender words as people read them.
QString shownSuspender(const QString &word)
{
    // Words the underscore rule at the end would show badly: "stuck_crashlooping" would read
    // "stuck crashlooping", and "hipaa_enablement" would lose its capitals.
    if (word == u"stuck_crashlooping"_s)
        return u"crash loop"_s;
    if (word == u"parent_service"_s)
        return u"parent service"_s;
    if (word == u"hipaa_enablement"_s)
        return u"HIPAA enablement"_s;
    // Any other word only swaps underscores for spaces, so a word this code does not know still
    // shows: "some_reason" becomes "some reason" and "billing" stays.
    QString shown = word;
    return shown.replace(u'_', u' ');
}

// A detail's GET: a vanished service or deploy says so in its own sentence.
template <typename T>
T renderRead(const RenderClient &client, const QStringList &path, const QString &about)
{
    try {
        return client.get<T>(path, {}, about);
    } catch (const RenderError &error) {
        // fetch() is tested before it is read, as an error of this kind need not carry a fetch
        // error. Only a not-found answer is reworded; "about" gives the sentence its noun, as in
        // "This deploy no longer exists on Render."
        if (error.kind() == RenderErrorKind::failed && error.fetch()
            && error.fetch()->kind() == HTTPFetchError::Kind::notFound)
            throw RenderError::gone(u"This "_s + about + u" no longer exists on Render."_s);
        // The bare throw passes the same error object on, so refusals and network failures keep
        // their own kind and sentence.
        throw;
    }
}

// Reads the service and the deploy afresh and shapes them through PipelineRun. Of the saved row
// only the two IDs are used, so the item shows the deploy as it is now.
ItemDetail deployDetail(const SavedFields &row, const std::function<RenderClient()> &signIn)
{
    // Both columns are read without a check, so the row must hold them. The deploys entry in
    // kinds() ends with the same two names; keep the two places in step.
    const QString serviceID = *row[u"PROJECT_ID"_s];
    const QString deployID = *row[u"ID"_s];
    const RenderClient client = signIn();
    // The service comes first: deploy.run() needs it, and when the whole service was deleted the
    // message names the service, not the deploy.
    const auto service = renderRead<RenderService>(client, {u"services"_s, serviceID}, u"service"_s);
    const auto deploy =
        renderRead<RenderDeploy>(client, {u"services"_s, serviceID, u"deploys"_s, deployID}, u"deploy"_s);
    const PipelineRun run = deploy.run(service);
    // The same reading function shapes the saved row's item in kinds(), so the saved and the live
    // item word a status alike.
    const auto [state, tone] = RenderStates::reading(deploy.status);
    ItemDetail detail;
    detail.reference = PipelineRuns::reference(run, false);
    detail.title = PipelineRuns::title(run, u"Deploy"_s);
    detail.state = state;
    detail.tone = tone;
    detail.url = WebLink::url(run.url);
    if (run.author)
        detail.author = ItemDetail::Person{*run.author, std::nullopt};
    detail.date = run.created;
    detail.facts = PipelineRuns::facts(run);
    if (deploy.trigger && !deploy.trigger->isEmpty())
        detail.facts.append({u"Trigger"_s, RenderNames::readable(*deploy.trigger)});
    detail.remoteImages = true;
    detail.isLive = true;
    return detail;
}

// Lays the fresh suspenders and name over the saved row and sends it through suspendedService, so
// saved and live items share one layout. The type, address, branch and update time stay as the row
// saved them.
ItemDetail suspendedDetail(const SavedFields &row, const std::function<RenderClient()> &signIn)
{
    const RenderClient client = signIn();
    const auto service = renderRead<RenderService>(client, {u"services"_s, *row[u"ID"_s]}, u"service"_s);
    QHash<QString, QString> values = row.values();
    // Joined with commas because suspendedService reads the column back as a list. A service
    // without suspenders gives an empty text.
    values.insert(u"SUSPENDERS"_s, service.suspenders.value_or(QStringList()).join(u','));
    values.insert(u"SERVICE"_s, service.name);
    // Any other status counts as resumed, not just one particular word.
    const bool resumed = service.suspended != u"suspended"_s;
    // suspendedService answers nothing only when SERVICE is absent, and it was inserted just
    // above.
    ItemDetail item = *RenderProvider::suspendedService(SavedFields(values), resumed);
    // suspendedService marks only a resumed item live; this one was just read from Render, so it
    // is live while still suspended too.
    item.isLive = true;
    return item;
}

QList<ConnectorField> renderFields()
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"render"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"API key"_s, u"rnd_\u2026"_s,
                       RenderNames::dashboardHost()
                           + u" \u203A Account Settings \u203A API Keys \u203A Create API Key. It reaches every "_s
                             u"workspace you belong to, as your role allows. Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

// Parses the query text again with the words the monitor reads. Text those words refuse throws
// RenderError here instead of giving a card.
QList<ItemDetailFact> renderDeploysCard(const QString &text, const CardContext &named)
{
    const RenderFilters filters(RenderQueries::deploys(), text);
    QStringList names;
    for (const QString &service : filters.services)
        names.append(named(service, renderServiceThing));
    // Only exactly one service takes the singular label; an empty list gives "Services: none yet".
    return {{filters.services.size() == 1 ? u"Service"_s : u"Services"_s,
             names.isEmpty() ? u"none yet"_s : names.join(u", "_s)},
            {u"Watching"_s, u"Failed deploys"_s}};
}

QList<ItemDetailFact> renderSuspendedCard(const QString &text, const CardContext &named)
{
    const RenderFilters filters(RenderQueries::suspended(), text);
    const QString workspace = filters.workspace ? named(*filters.workspace, renderWorkspaceThing) : u"Every workspace"_s;
    return {{u"Workspace"_s, workspace}, {u"Watching"_s, u"Suspended services"_s}};
}

// Lists the key's workspaces whatever was asked; the ChoiceList stays in the signature so that
// renderPicker can wrap both lists alike.
QList<Choice> renderWorkspaces(const RenderClient &client, const ChoiceList &, NameCache &names, const QString &owner)
{
    QList<Choice> choices;
    for (const RenderOwner &each : RenderAPI::pages<RenderOwner>(client, u"owners"_s, {}, std::nullopt).items) {
        names.remember(each.name, each.id, renderWorkspaceThing, owner);
        choices.append({each.id, each.name, each.type == u"team"_s ? u"Team"_s : u"Personal"_s});
    }
    return choices;
}

QList<Choice> renderServices(const RenderClient &client, const ChoiceList &list, NameCache &names,
                             const QString &owner)
{
    QList<URLEncoding::QueryItem> query;
    // A workspace chosen in the form narrows the request. A blank one sends no ownerId, and the
    // services of every workspace the key reaches are listed.
    const QString workspace = list.within.value(u"workspace"_s);
    if (!Text::trimmedWhitespaceAndNewlines(workspace).isEmpty())
        query.append({u"ownerId"_s, workspace});
    const auto services = RenderAPI::pages<RenderService>(client, u"services"_s, query, std::nullopt);
    // Names are remembered before the search filter runs, so a narrow search still teaches the
    // cache every service that was read.
    for (const RenderService &service : services.items)
        names.remember(service.name, service.id, renderServiceThing, owner);
    QList<Choice> choices;
    for (const RenderService &service : services.items) {
        if (!ProviderFacts::matches(list.search, {service.name, service.id}))
            continue;
        choices.append({service.id, service.name,
                        service.type ? std::optional<QString>(RenderNames::readable(*service.type)) : std::nullopt});
    }
    return choices;
}

// A picker that remembers the names it lists in the connector's cache.
template <typename List>
ServicePicker<RenderClient> renderPicker(NameCache &names, List list)
{
    // The cache is captured by reference and must outlive the picker; the list function is copied.
    return [&names, list](const RenderClient &client, const ChoiceList &asked, const QString &owner) {
        return list(client, asked, names, owner);
    };
}

} // namespace

RenderProvider::RenderProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache &names,
                               NowFunction now)
    : ListingServiceProvider(
          std::move(store),
          {.id = u"render"_s,
           .name = u"Render"_s,
           .queryLanguage = u"Render filters"_s,
           .suggestedName = u"render"_s,
           .connector = ServiceConnector::fixedHost(RenderNames::apiBase(), RenderNames::webDomain(), u"API key"_s),
           .fields = renderFields(),
           .kinds = &kinds,
           .pickers = {{u"workspaces"_s, renderPicker(names, renderWorkspaces)},
                       {u"services"_s, renderPicker(names, renderServices)}},
           .names = &names,
           .now = std::move(now)}),
      m_http(std::move(http)), m_names(&names)
{
}

const KindTable<RenderClient> &RenderProvider::kinds()
{
    // Built on the first call and shared by all providers, so the functions in it must hold no
    // state of one provider.
    static const KindTable<RenderClient> table(
        {
            {MonitorKind{.id = RenderKindIDs::deploys(),
                         .title = u"Failed deploys"_s,
                         .subtitle = u"A deploy of one of your services fails to build, start or run its pre-deploy "_s
                                     u"command."_s,
                         .symbol = u"exclamationmark.arrow.triangle.2.circlepath"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"service:srv-abc123"_s,
                         .queryHint = u"service:, one or more service IDs (srv-\u2026). Failed deploys of the last 7 "_s
                                      u"days."_s,
                         .noun = {u"failed deploy"_s, u"failed deploys"_s},
                         .rowLine = u"{PROJECT} {STATE}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<RenderMonitor> {
                 // This kind looks back seven days and so takes the caller's time; the suspended
                 // kind has no window and ignores it.
                 return std::make_unique<RenderDeploys>(text, now);
             },
             renderDeploysCard,
             [](const SavedFields &row) { return PipelineRuns::item(row, RenderStates::reading, u"Deploy"_s); },
             deployDetail, {u"PROJECT_ID"_s, u"ID"_s}},
            {MonitorKind{.id = RenderKindIDs::suspended(),
                         .title = u"Suspended services"_s,
                         .subtitle = u"A service is suspended: by a person, for billing, or for crash looping."_s,
                         .symbol = u"pause.circle"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"workspace:all"_s,
                         .queryHint = u"workspace: a tea-\u2026 or usr-\u2026 ID, or all for every workspace of the key."_s,
                         .noun = {u"suspended service"_s, u"suspended services"_s},
                         .rowLine = u"{SERVICE} {SUSPENDERS}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<RenderMonitor> {
                 // RenderSuspended takes filters already read, so the query text is parsed, and
                 // may be refused, here.
                 return std::make_unique<RenderSuspended>(RenderFilters(RenderQueries::suspended(), text));
             },
             renderSuspendedCard, [](const SavedFields &row) { return suspendedService(row, false); },
             suspendedDetail, {u"ID"_s}},
        },
        KindErrors<RenderError>{u"Render item"_s});
    return table;
}

RenderClient RenderProvider::session(const SignIn &signIn) const
{
    // Each call makes a new client around the shared fetcher, with the key of that sign-in.
    return RenderAPI::client(signIn.token, m_http);
}

ConnectorIdentity RenderProvider::identity(const RenderClient &client) const
{
    // Both fields are optional, so an account without a name or an email still decodes.
    struct User : Wire::Record<User> {
        std::optional<QString> name, email;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &User::name), Wire::field(u"email", &User::email));
        }
    };
    // Both reads must succeed: an error from either leaves identity() as an exception, and no
    // half-filled identity is returned.
    const User user = client.get<User>(u"users"_s, {}, std::nullopt);
    const auto owners = RenderAPI::pages<RenderOwner>(client, u"owners"_s, {}, std::nullopt);
    QStringList who;
    // A missing part is skipped before joining, so a lone name or email stands without the dot.
    for (const std::optional<QString> &part : {user.name, user.email}) {
        if (part)
            who.append(*part);
    }
    QStringList names;
    for (const RenderOwner &owner : owners.items)
        names.append(owner.name);
    return ConnectorIdentity{{who.join(u" \u00B7 "_s), u"Workspaces: "_s + names.join(u", "_s)}, std::nullopt};
}

void RenderProvider::afterRun(QueryAnswer &answer, const RenderClient &, const QString &connector) const
{
    const ResultSet &result = answer.result;
    // One loop serves both kinds of result. In a deploys result the service ID is PROJECT_ID,
    // while ID is the deploy's own; that is why ID is paired with SERVICE and not with PROJECT.
    for (const auto &[idColumn, nameColumn] :
         {std::pair{u"PROJECT_ID"_s, u"PROJECT"_s}, std::pair{u"ID"_s, u"SERVICE"_s}}) {
        qsizetype idAt = -1, nameAt = -1;
        for (qsizetype i = 0; i < result.columns.size(); ++i) {
            if (idAt < 0 && result.columns[i].name == idColumn)
                idAt = i;
            if (nameAt < 0 && result.columns[i].name == nameColumn)
                nameAt = i;
        }
        // A result that lacks either column of a pair is passed over for that pair, so nothing is
        // remembered from half a match.
        if (idAt < 0 || nameAt < 0)
            continue;
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            m_names->remember(result.rows.cell(row, nameAt), result.rows.cell(row, idAt), renderServiceThing,
                              connector);
    }
}

std::optional<ItemDetail> RenderProvider::suspendedService(const SavedFields &row, bool resumed)
{
    const auto service = row[u"SERVICE"_s];
    // The name is the item's title, so a row without it gives no item; the other columns may be
    // missing.
    if (!service)
        return std::nullopt;
    QStringList suspenders;
    for (const QString &word : row.list(u"SUSPENDERS"_s))
        suspenders.append(shownSuspender(word));
    ItemDetail item;
    const auto type = row[u"TYPE"_s];
    item.reference = type ? RenderNames::readable(*type) : u"Service"_s;
    item.title = *service;
    item.state = resumed ? u"Resumed"_s : u"Suspended"_s;
    item.tone = resumed ? ItemDetail::Tone::success : ItemDetail::Tone::warning;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"UPDATED"_s, QTimeZone::systemTimeZone());
    // A resumed item names no suspender even if the row still lists some. Otherwise
    // "stuck_crashlooping,billing" gives the fact "crash loop, billing" and the glance "by crash
    // loop, billing".
    if (!resumed && !suspenders.isEmpty()) {
        item.facts.append({u"Suspended by"_s, suspenders.join(u", "_s)});
        item.glance = {u"by "_s + suspenders.join(u", "_s)};
    }
    if (const auto branch = row[u"BRANCH"_s])
        item.facts.append({u"Branch"_s, *branch});
    item.remoteImages = true;
    // Saved rows are passed in with resumed false; only a fresh read can find a service resumed,
    // so that state implies live data.
    item.isLive = resumed;
    return item;
}
