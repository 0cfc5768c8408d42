#include "Services/Render/RenderProvider.h"

#include "Connectors/ConnectorProviders.h"
#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Render/RenderMonitors.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing renderServiceThing{u"render.service"_s};
const NameCache::Thing renderWorkspaceThing{u"render.workspace"_s};

MonitorKind renderKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                       const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                       const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"render"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = {u"ID"_s};
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.rowLine = rowLine;
    return k;
}

[[noreturn]] void renderUnknownRow()
{
    throw RenderError::invalid(u"This alert's row does not say which Render item it is."_s);
}

// The suspender words as people read them.
QString shownSuspender(const QString &word)
{
    if (word == u"stuck_crashlooping"_s)
        return u"crash loop"_s;
    if (word == u"parent_service"_s)
        return u"parent service"_s;
    if (word == u"hipaa_enablement"_s)
        return u"HIPAA enablement"_s;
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
        if (error.kind() == RenderErrorKind::failed && error.fetch()
            && error.fetch()->kind() == HTTPFetchError::Kind::notFound)
            throw RenderError::gone(u"This "_s + about + u" no longer exists on Render."_s);
        throw;
    }
}

ItemDetail deployDetail(const SavedFields &row, const std::function<RenderClient()> &signIn)
{
    const auto serviceID = row[u"PROJECT_ID"_s];
    const auto deployID = row[u"ID"_s];
    if (!serviceID || !deployID || !KeyValueFilters::isName(*serviceID) || !KeyValueFilters::isName(*deployID))
        renderUnknownRow();
    const RenderClient client = signIn();
    const auto service = renderRead<RenderService>(client, {u"services"_s, *serviceID}, u"service"_s);
    const auto deploy =
        renderRead<RenderDeploy>(client, {u"services"_s, *serviceID, u"deploys"_s, *deployID}, u"deploy"_s);
    const PipelineRun run = deploy.run(service);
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

ItemDetail suspendedDetail(const SavedFields &row, const std::function<RenderClient()> &signIn)
{
    const auto id = row[u"ID"_s];
    if (!id || !KeyValueFilters::isName(*id))
        renderUnknownRow();
    const RenderClient client = signIn();
    const auto service = renderRead<RenderService>(client, {u"services"_s, *id}, u"service"_s);
    QHash<QString, QString> values = row.values();
    values.insert(u"SUSPENDERS"_s, service.suspenders.value_or(QStringList()).join(u','));
    values.insert(u"SERVICE"_s, service.name);
    const bool resumed = service.suspended != u"suspended"_s;
    std::optional<ItemDetail> item = RenderProvider::suspendedService(SavedFields(values), resumed);
    if (!item)
        renderUnknownRow();
    item->isLive = true;
    return *item;
}

} // namespace

RenderProvider::RenderProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NameCache &names,
                               NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(&names), m_now(std::move(now))
{
}

const MonitorKind &RenderProvider::deploys()
{
    static const MonitorKind kind = renderKind(
        RenderKindIDs::deploys(), u"Failed deploys"_s,
        u"A deploy of one of your services fails to build, start or run its pre-deploy command."_s,
        u"exclamationmark.arrow.triangle.2.circlepath"_s, u"service:srv-abc123"_s,
        u"service:, one or more service IDs (srv-\u2026). Failed deploys of the last 7 days."_s,
        {u"failed deploy"_s, u"failed deploys"_s}, u"{PROJECT} {STATE}"_s);
    return kind;
}

const MonitorKind &RenderProvider::suspended()
{
    static const MonitorKind kind = renderKind(
        RenderKindIDs::suspended(), u"Suspended services"_s,
        u"A service is suspended: by a person, for billing, or for crash looping."_s, u"pause.circle"_s,
        u"workspace:all"_s, u"workspace: a tea-\u2026 or usr-\u2026 ID, or all for every workspace of the key."_s,
        {u"suspended service"_s, u"suspended services"_s}, u"{SERVICE} {SUSPENDERS}"_s);
    return kind;
}

const KindTable<RenderClient> &RenderProvider::kinds()
{
    static const KindTable<RenderClient> table(
        {
            {&deploys,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<RenderMonitor> {
                 return std::make_unique<RenderDeploys>(text, now);
             },
             {},
             [](const SavedFields &row) { return PipelineRuns::item(row, RenderStates::reading, u"Deploy"_s); },
             deployDetail},
            {&suspended,
             [](const QString &text, const QDateTime &) -> std::unique_ptr<RenderMonitor> {
                 return std::make_unique<RenderSuspended>(RenderFilters(RenderKindIDs::suspended(), text));
             },
             {},
             [](const SavedFields &row) { return suspendedService(row, false); },
             suspendedDetail},
        },
        [](const QString &kind) { throw RenderError::unknownKind(kind); });
    return table;
}

QString RenderProvider::id() const { return u"render"_s; }
QString RenderProvider::name() const { return u"Render"_s; }
QString RenderProvider::queryLanguage() const { return u"Render filters"_s; }
QList<MonitorKind> RenderProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> RenderProvider::fields() const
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

QString RenderProvider::suggestedName(const FormValues &) const { return u"render"_s; }

QMap<QString, QString> RenderProvider::address(const FormValues &) const
{
    return {{u"api"_s, RenderNames::apiBase()}};
}

QStringList RenderProvider::destinationFields() const { return {}; }
QString RenderProvider::tokenName() const { return u"API key"_s; }
void RenderProvider::refuse(const QString &sentence) const { throw RenderError::invalid(sentence); }

void RenderProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw RenderError::noConnector(name, available);
}

std::optional<QString> RenderProvider::detail(const StoredConnector &) const { return RenderNames::webDomain(); }

RenderClient RenderProvider::client(const QString &key) const
{
    // Always the service's own address: a key never goes where a changed
    // connectors file would send it.
    return RenderAPI::client(key, m_http);
}

ConnectorIdentity RenderProvider::test(const FormValues &values) const
{
    const QString key = checkedToken(values);
    CheckScope check;
    const RenderClient client = this->client(key);
    struct User : Wire::Record<User> {
        std::optional<QString> name, email;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &User::name), Wire::field(u"email", &User::email));
        }
    };
    const User user = client.get<User>(u"users"_s, {}, std::nullopt);
    const auto owners = RenderAPI::pages<RenderOwner>(client, u"owners"_s, {}, std::nullopt);
    QStringList who;
    for (const std::optional<QString> &part : {user.name, user.email}) {
        if (part)
            who.append(*part);
    }
    QStringList names;
    for (const RenderOwner &owner : owners.items)
        names.append(owner.name);
    return ConnectorIdentity{{who.join(u" \u00B7 "_s), u"Workspaces: "_s + names.join(u", "_s)}, std::nullopt};
}

QueryAnswer RenderProvider::run(const WatchDefinition &definition, const QString &) const
{
    std::optional<QString> stored;
    QueryAnswer answer;
    answer.result = kinds().run(definition.kind, definition.body, m_now(), [&] {
        const SignIn signedIn = signIn(definition.connection);
        stored = signedIn.connector.name;
        return client(signedIn.token);
    });
    if (stored)
        remember(answer.result, *stored);
    return answer;
}

void RenderProvider::remember(const ResultSet &result, const QString &connector) const
{
    for (const auto &[idColumn, nameColumn] :
         {std::pair{u"PROJECT_ID"_s, u"PROJECT"_s}, std::pair{u"ID"_s, u"SERVICE"_s}}) {
        qsizetype idAt = -1, nameAt = -1;
        for (qsizetype i = 0; i < result.columns.size(); ++i) {
            if (idAt < 0 && result.columns[i].name == idColumn)
                idAt = i;
            if (nameAt < 0 && result.columns[i].name == nameColumn)
                nameAt = i;
        }
        if (idAt < 0 || nameAt < 0)
            continue;
        for (qsizetype row = 0; row < result.rows.size(); ++row)
            m_names->remember(result.rows.cell(row, nameAt), result.rows.cell(row, idAt), renderServiceThing,
                              connector);
    }
}

std::optional<QString> RenderProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> RenderProvider::context(const WatchDefinition &definition) const
{
    const QString line = Text::bodyOnOneLine(definition.body);
    std::optional<RenderFilters> filters;
    try {
        filters = RenderFilters(definition.kind, line);
    } catch (const QuenlarkError &) {
        if (line.isEmpty())
            return {};
        return {{u"Query"_s, line}};
    }
    QString owner;
    if (const auto stored = store().connector(id(), definition.connection))
        owner = stored->name;
    else
        owner = definition.connection.value_or(QString());
    if (definition.kind == RenderKindIDs::suspended()) {
        QString workspace = u"Every workspace"_s;
        if (filters->workspace)
            workspace = m_names->name(*filters->workspace, renderWorkspaceThing, owner).value_or(*filters->workspace);
        return {{u"Workspace"_s, workspace}, {u"Watching"_s, u"Suspended services"_s}};
    }
    QStringList names;
    for (const QString &service : filters->services)
        names.append(m_names->name(service, renderServiceThing, owner).value_or(service));
    return {{filters->services.size() == 1 ? u"Service"_s : u"Services"_s,
             names.isEmpty() ? u"none yet"_s : names.join(u", "_s)},
            {u"Watching"_s, u"Failed deploys"_s}};
}

QList<Choice> RenderProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    const RenderClient client = this->client(signedIn.token);
    const QString owner = signedIn.connector.name;
    CheckScope check;
    QList<Choice> choices;
    if (list.name == u"workspaces"_s) {
        for (const RenderOwner &each : RenderAPI::pages<RenderOwner>(client, u"owners"_s, {}, std::nullopt).items) {
            m_names->remember(each.name, each.id, renderWorkspaceThing, owner);
            choices.append({each.id, each.name, each.type == u"team"_s ? u"Team"_s : u"Personal"_s});
        }
        return choices;
    }
    if (list.name == u"services"_s) {
        QList<URLEncoding::QueryItem> query;
        const QString workspace = list.within.value(u"workspace"_s);
        if (!Text::trimmedWhitespaceAndNewlines(workspace).isEmpty())
            query.append({u"ownerId"_s, workspace});
        const auto services = RenderAPI::pages<RenderService>(client, u"services"_s, query, std::nullopt);
        for (const RenderService &service : services.items)
            m_names->remember(service.name, service.id, renderServiceThing, owner);
        for (const RenderService &service : services.items) {
            if (!ProviderFacts::matches(list.search, {service.name, service.id}))
                continue;
            choices.append({service.id, service.name,
                            service.type ? std::optional<QString>(RenderNames::readable(*service.type))
                                         : std::nullopt});
        }
        return choices;
    }
    throw RenderError::invalid(u"Render has no list named "_s + list.name + u"."_s);
}

std::optional<ItemDetail> RenderProvider::suspendedService(const SavedFields &row, bool resumed)
{
    const auto service = row[u"SERVICE"_s];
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
    if (!resumed && !suspenders.isEmpty()) {
        item.facts.append({u"Suspended by"_s, suspenders.join(u", "_s)});
        item.glance = {u"by "_s + suspenders.join(u", "_s)};
    }
    if (const auto branch = row[u"BRANCH"_s])
        item.facts.append({u"Branch"_s, *branch});
    item.remoteImages = true;
    item.isLive = resumed;
    return item;
}

std::optional<ItemDetail> RenderProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail RenderProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                  const std::optional<QString> &connector) const
{
    return kinds().detail(SavedFields(fields), kind, [&] { return client(signIn(connector).token); });
}
