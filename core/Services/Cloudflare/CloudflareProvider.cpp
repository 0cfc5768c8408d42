#include "Services/Cloudflare/CloudflareProvider.h"

#include "Connectors/ConnectorProviders.h"
#include "Connectors/KeyValueFilters.h"
#include "Connectors/WatchDefinition.h"
#include "Services/Cloudflare/CloudflareMonitors.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>

using namespace Qt::StringLiterals;

namespace {

const NameCache::Thing cloudflareAccountThing{u"cloudflare.account"_s};

MonitorKind cloudflareKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                           QStringList identity, const QString &placeholder, const QString &hint,
                           MonitorKind::Noun noun, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"cloudflare"_s;
    k.id = id;
    k.title = title;
    k.subtitle = subtitle;
    k.symbol = symbol;
    k.identityColumns = std::move(identity);
    k.queryPlaceholder = placeholder;
    k.queryHint = hint;
    k.noun = std::move(noun);
    k.defaultAlert = AlertRule::newRows();
    k.rowLine = rowLine;
    return k;
}

[[noreturn]] void cloudflareUnknownRow()
{
    throw CloudflareError::invalid(u"This alert's row does not say which Cloudflare item it is."_s);
}

std::optional<ItemDetail> workerItem(const SavedFields &row)
{
    const auto script = row[u"SCRIPT"_s];
    if (!script)
        return std::nullopt;
    ItemDetail item;
    item.reference = u"Worker"_s;
    item.title = *script;
    const auto errors = row[u"ERRORS"_s];
    item.state = errors.value_or(u"?"_s) + u" errors"_s;
    item.tone = ItemDetail::Tone::failed;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"SINCE"_s, QTimeZone::systemTimeZone());
    for (const char16_t *column : {u"ERRORS", u"REQUESTS", u"WINDOW"}) {
        if (const auto value = row[QString::fromUtf16(column)])
            item.facts.append({CloudflareNames::readable(QString::fromUtf16(column).toLower()), *value});
    }
    if (const auto window = row[u"WINDOW"_s])
        item.glance = {u"in "_s + *window};
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> zoneItem(const SavedFields &row, const std::optional<CloudflareZone> &now = std::nullopt)
{
    const auto zone = row[u"ZONE"_s];
    if (!zone)
        return std::nullopt;
    std::optional<QString> problem = row[u"PROBLEM"_s];
    std::optional<QString> servers = row[u"NAME_SERVERS"_s];
    if (now) {
        problem = now->problem().value_or(u"active"_s);
        servers = now->name_servers.value_or(QStringList()).join(u", "_s);
    }
    const auto [state, tone] = CloudflareStates::zone(problem);
    ItemDetail item;
    item.reference = row[u"ACCOUNT"_s].value_or(u"Zone"_s);
    item.title = *zone;
    item.state = state;
    item.tone = tone;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"MODIFIED"_s, QTimeZone::systemTimeZone());
    if (problem && !problem->isEmpty())
        item.facts.append({u"Status"_s, CloudflareNames::readable(*problem)});
    if (problem == u"pending"_s && servers && !servers->isEmpty())
        item.facts.append({u"Nameservers"_s, *servers});
    item.remoteImages = true;
    item.isLive = now.has_value();
    return item;
}

ItemDetail pagesDetail(const SavedFields &row, const std::function<CloudflareClient()> &signIn)
{
    const auto account = row[u"ACCOUNT"_s];
    const auto project = row[u"PROJECT_ID"_s];
    const auto id = row[u"ID"_s];
    if (!account || !project || !id || !KeyValueFilters::isName(*account) || !KeyValueFilters::isName(*project)
        || !KeyValueFilters::isName(*id))
        cloudflareUnknownRow();
    const CloudflareClient client = signIn();
    const auto deployment = CloudflareAPI::result<CloudflarePagesDeployment>(
        client, u"accounts/"_s + *account + u"/pages/projects/"_s + *project + u"/deployments/"_s + *id, {},
        u"Pages deployment"_s);
    // The build log's last lines; a log that cannot be read leaves the detail whole.
    struct LogLine : Wire::Record<LogLine> {
        std::optional<QString> line;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"line", &LogLine::line)); }
    };
    struct Logs : Wire::Record<Logs> {
        std::optional<QList<LogLine>> data;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"data", &Logs::data)); }
    };
    std::optional<LogTail> log;
    try {
        const auto logs = CloudflareAPI::envelope<Logs>(
            client, u"accounts/"_s + *account + u"/pages/projects/"_s + *project + u"/deployments/"_s + *id
                        + u"/history/logs"_s,
            {}, u"Build log"_s);
        if (logs.result) {
            QStringList lines;
            for (const LogLine &entry : logs.result->data.value_or(QList<LogLine>()))
                lines.append(client.redact(entry.line.value_or(QString())));
            if (lines.size() > 100)
                lines = lines.mid(lines.size() - 100);
            QList<LogTail::Line> tail;
            for (const QString &line : lines) {
                const QString lower = line.toLower();
                tail.append({line, lower.contains(u"error"_s), lower.contains(u"warn"_s)});
            }
            log = LogTail(tail, u"Build log, last lines"_s);
        }
    } catch (const std::exception &) {
    }
    const PipelineRun run = deployment.run(*account, *project);
    const auto [state, tone] = CloudflareStates::reading(deployment.latest_stage ? deployment.latest_stage->status
                                                                                 : std::nullopt);
    ItemDetail detail;
    detail.reference = PipelineRuns::reference(run, false);
    detail.title = PipelineRuns::title(run, u"Deployment"_s);
    detail.state = state;
    detail.tone = tone;
    detail.url = WebLink::url(run.url);
    detail.date = run.created;
    detail.facts = PipelineRuns::facts(run);
    QStringList stages;
    for (const CloudflareStage &stage : deployment.stages.value_or(QList<CloudflareStage>())) {
        if (!stage.name)
            continue;
        stages.append(CloudflareNames::readable(*stage.name) + u' '
                      + CloudflareStates::reading(stage.status).first.value_or(QString()).toLower());
    }
    if (!stages.isEmpty())
        detail.facts.append({u"Stages"_s, stages.join(u", "_s)});
    if (log)
        detail.bodyHTML = log->html();
    else
        detail.facts.append({u"Build log"_s, u"not available"_s});
    detail.remoteImages = true;
    detail.isLive = true;
    return detail;
}

ItemDetail zoneDetail(const SavedFields &row, const std::function<CloudflareClient()> &signIn)
{
    const auto id = row[u"ID"_s];
    if (!id || !KeyValueFilters::isName(*id))
        cloudflareUnknownRow();
    const CloudflareClient client = signIn();
    const auto zone = CloudflareAPI::result<CloudflareZone>(client, u"zones/"_s + *id, {}, u"Zone"_s);
    std::optional<ItemDetail> item = zoneItem(row, zone);
    if (!item)
        cloudflareUnknownRow();
    return *item;
}

} // namespace

CloudflareProvider::CloudflareProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                                       NameCache &names, NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_names(&names), m_now(std::move(now))
{
}

const MonitorKind &CloudflareProvider::pages()
{
    static const MonitorKind kind = cloudflareKind(
        CloudflareKindIDs::pages(), u"Failed Pages deployments"_s, u"A Pages deployment fails to build or deploy."_s,
        u"exclamationmark.arrow.triangle.2.circlepath"_s, {u"ID"_s},
        u"account:0123456789abcdef0123456789abcdef project:web"_s,
        u"account: (its ID) and project:, one or more; optionally env:production or preview, and branch:. Needs "_s
        u"Cloudflare Pages: Read. Deployments of the last 7 days."_s,
        {u"failed deployment"_s, u"failed deployments"_s}, u"{PROJECT} {ERROR} on {BRANCH}"_s);
    return kind;
}

const MonitorKind &CloudflareProvider::workers()
{
    static const MonitorKind kind = cloudflareKind(
        CloudflareKindIDs::workers(), u"Worker errors"_s, u"A Worker throws errors: an exception, exceeded limits."_s,
        u"exclamationmark.triangle"_s, {u"SCRIPT"_s}, u"account:0123456789abcdef0123456789abcdef"_s,
        u"account: (its ID); optionally script: (one or more; every Worker unless given), errors: (1 unless given) "_s
        u"and window: from 5m to 24h (15m unless given). Needs Account Analytics: Read."_s,
        {u"failing Worker"_s, u"failing Workers"_s}, u"{SCRIPT} {ERRORS} errors"_s);
    return kind;
}

const MonitorKind &CloudflareProvider::zones()
{
    static const MonitorKind kind = [] {
        MonitorKind k = cloudflareKind(
            CloudflareKindIDs::zones(), u"Zone problems"_s,
            u"A zone is paused, pending its nameservers, moved or deactivated."_s, u"globe.badge.chevron.backward"_s,
            {u"ID"_s, u"PROBLEM"_s}, u"account:all"_s,
            u"account: its ID, or all for every zone the token reads. Needs Zone: Read."_s,
            {u"zone problem"_s, u"zone problems"_s}, u"{ZONE} {PROBLEM}"_s);
        k.defaultInterval = 3600;
        return k;
    }();
    return kind;
}

const KindTable<CloudflareClient> &CloudflareProvider::kinds()
{
    static const KindTable<CloudflareClient> table(
        {
            {&pages,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<CloudflareMonitor> {
                 return std::make_unique<CloudflarePages>(text, now);
             },
             {},
             [](const SavedFields &row) {
                 return PipelineRuns::item(row, CloudflareStates::reading, u"Deployment"_s);
             },
             pagesDetail},
            {&workers,
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<CloudflareMonitor> {
                 return std::make_unique<CloudflareWorkers>(text, now);
             },
             {}, workerItem,
             // The analytics keep no record of one error: the row is the detail.
             [](const SavedFields &row, const std::function<CloudflareClient()> &) {
                 auto item = workerItem(row);
                 if (!item)
                     cloudflareUnknownRow();
                 item->isLive = true;
                 return *item;
             }},
            {&zones,
             [](const QString &text, const QDateTime &) -> std::unique_ptr<CloudflareMonitor> {
                 return std::make_unique<CloudflareZones>(CloudflareFilters(CloudflareKindIDs::zones(), text));
             },
             {}, [](const SavedFields &row) { return zoneItem(row); }, zoneDetail},
        },
        [](const QString &kind) { throw CloudflareError::unknownKind(kind); });
    return table;
}

QString CloudflareProvider::id() const { return u"cloudflare"_s; }
QString CloudflareProvider::name() const { return u"Cloudflare"_s; }
QString CloudflareProvider::queryLanguage() const { return u"Cloudflare filters"_s; }
QList<MonitorKind> CloudflareProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> CloudflareProvider::fields() const
{
    return {
        ConnectorField(u"name"_s, u"Connector name"_s, u"cloudflare"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"API token"_s, u"API token"_s,
                       CloudflareNames::dashboardHost()
                           + u" \u203A My Profile \u203A API Tokens \u203A Create Token \u203A Custom token, with "_s
                             u"Read on Cloudflare Pages, Account Analytics (Account) and Zone (Zone). Not the Global "_s
                             u"API Key. Quenlark only reads."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

QString CloudflareProvider::suggestedName(const FormValues &) const { return u"cloudflare"_s; }

QMap<QString, QString> CloudflareProvider::address(const FormValues &) const
{
    return {{u"api"_s, CloudflareNames::apiBase()}};
}

QStringList CloudflareProvider::destinationFields() const { return {}; }
QString CloudflareProvider::tokenName() const { return u"API token"_s; }
void CloudflareProvider::refuse(const QString &sentence) const { throw CloudflareError::invalid(sentence); }

void CloudflareProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw CloudflareError::noConnector(name, available);
}

std::optional<QString> CloudflareProvider::detail(const StoredConnector &) const { return CloudflareNames::webDomain(); }

CloudflareClient CloudflareProvider::client(const std::optional<QString> &connector) const
{
    // Always the service's own address: a token never goes where a changed
    // connectors file would send it.
    return CloudflareAPI::client(signIn(connector).token, m_http);
}

ConnectorIdentity CloudflareProvider::test(const FormValues &values) const
{
    const QString token = checkedToken(values);
    CheckScope check;
    const CloudflareClient client = CloudflareAPI::client(token, m_http);
    struct Verified : Wire::Record<Verified> {
        std::optional<QString> status, expires_on;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"status", &Verified::status),
                                Wire::field(u"expires_on", &Verified::expires_on));
        }
    };
    struct Account : Wire::Record<Account> {
        QString id, name;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Account::id), Wire::field(u"name", &Account::name));
        }
    };
    const auto verified = CloudflareAPI::result<Verified>(client, u"user/tokens/verify"_s, {}, std::nullopt);
    if (verified.status != u"active"_s)
        throw CloudflareError::tokenRefused(u"This API token is "_s + verified.status.value_or(u"not active"_s));
    QStringList summary{u"API token active"_s};
    if (const auto expires = ISOTime::date(verified.expires_on))
        summary.append(u"expires "_s + QLocale().toString(expires->toLocalTime().date(), u"d MMM yyyy"_s));
    QStringList names;
    for (const Account &account : CloudflareAPI::pages<Account>(client, u"accounts"_s, {}, 50, std::nullopt).items)
        names.append(account.name);
    summary.append(names.isEmpty() ? u"No account readable"_s : u"Accounts: "_s + names.join(u", "_s));
    return ConnectorIdentity{summary, std::nullopt};
}

QueryAnswer CloudflareProvider::run(const WatchDefinition &definition, const QString &) const
{
    return kinds().answer(definition.kind, definition.body, m_now(), [&] { return client(definition.connection); });
}

std::optional<QString> CloudflareProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

QList<ItemDetailFact> CloudflareProvider::context(const WatchDefinition &definition) const
{
    const QString line = Text::bodyOnOneLine(definition.body);
    std::optional<CloudflareFilters> filters;
    try {
        filters = CloudflareFilters(definition.kind, line);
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
    std::optional<QString> accountText;
    if (filters->account)
        accountText = m_names->name(*filters->account, cloudflareAccountThing, owner)
                          .value_or(filters->account->left(8) + u"\u2026"_s);
    const QString prefix = accountText ? *accountText + u" / "_s : QString();
    if (definition.kind == CloudflareKindIDs::pages()) {
        QStringList watching{u"Failed"_s};
        if (filters->environment)
            watching.append(CloudflareNames::readable(*filters->environment));
        if (filters->branch)
            watching.append(*filters->branch);
        return {{filters->projects.size() == 1 ? u"Project"_s : u"Projects"_s,
                 prefix + (filters->projects.isEmpty() ? u"none yet"_s : filters->projects.join(u", "_s))},
                {u"Watching"_s, watching.join(u" \u00B7 "_s)}};
    }
    if (definition.kind == CloudflareKindIDs::workers()) {
        const QString errors = filters->minimumErrors == 1 ? u"Any error"_s
                                                           : QString::number(filters->minimumErrors) + u"+ errors"_s;
        return {{filters->scripts.size() == 1 ? u"Worker"_s : u"Workers"_s,
                 prefix + (filters->scripts.isEmpty() ? u"every Worker"_s : filters->scripts.join(u", "_s))},
                {u"Watching"_s, errors + u" in "_s + Durations::spoken(filters->windowMinutes)}};
    }
    return {{u"Account"_s, accountText.value_or(u"Every account"_s)},
            {u"Watching"_s, u"Paused, pending, moved or deactivated zones"_s}};
}

QList<Choice> CloudflareProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    const CloudflareClient client = CloudflareAPI::client(signedIn.token, m_http);
    const QString scope = signedIn.connector.name;
    CheckScope check;
    // Pages of `perPage`, at most five, as the accounts and projects lists read them.
    const auto paged = [&](const QString &path, int perPage, const std::optional<QString> &about, auto record) {
        return CloudflareAPI::pages<decltype(record)>(client, path, {}, perPage, about).items;
    };
    struct Account : Wire::Record<Account> {
        QString id, name;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"id", &Account::id), Wire::field(u"name", &Account::name)); }
    };
    struct Project : Wire::Record<Project> {
        QString name;
        std::optional<QString> production_branch;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Project::name),
                                Wire::field(u"production_branch", &Project::production_branch));
        }
    };
    struct Script : Wire::Record<Script> {
        QString id;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"id", &Script::id)); }
    };
    QList<Choice> choices;
    if (list.name == u"accounts"_s) {
        for (const Account &account : paged(u"accounts"_s, 50, std::nullopt, Account{})) {
            m_names->remember(account.name, account.id, cloudflareAccountThing, scope);
            choices.append({account.id, account.name, account.id.left(8) + u"\u2026"_s});
        }
        return choices;
    }
    if (list.name != u"projects"_s && list.name != u"scripts"_s)
        throw CloudflareError::invalid(u"Cloudflare has no list named "_s + list.name + u"."_s);
    const QString account = Text::trimmedWhitespaceAndNewlines(list.within.value(u"account"_s));
    if (account.isEmpty() || !KeyValueFilters::isName(account))
        return {};
    if (list.name == u"projects"_s) {
        for (const Project &project : paged(u"accounts/"_s + account + u"/pages/projects"_s, 10, u"Pages projects"_s, Project{})) {
            if (ProviderFacts::matches(list.search, {project.name}))
                choices.append({project.name, project.name, project.production_branch});
        }
        return choices;
    }
    for (const Script &script :
         CloudflareAPI::result<QList<Script>>(client, u"accounts/"_s + account + u"/workers/scripts"_s, {}, u"Workers"_s)) {
        if (ProviderFacts::matches(list.search, {script.id}))
            choices.append({script.id, script.id, std::nullopt});
    }
    return choices;
}

std::optional<ItemDetail> CloudflareProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail CloudflareProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                      const std::optional<QString> &connector) const
{
    return kinds().detail(SavedFields(fields), kind, [&] { return client(connector); });
}
