/*
 * Plugs Cloudflare into the generic listing provider. The constructor hands the base class the
 * form fields, pickers and kind table; session() turns a sign-in into a client, and identity()
 * tests the token through such a client. A saved alert row first becomes a list item from its
 * columns alone. For its detail, Pages and zones sign in and fetch the current state, while a
 * Worker's detail is built from the row again. Column names such as ID and PROJECT_ID tie
 * monitors, items and details together, so they must change in step.
 */
#include "Services/Cloudflare/CloudflareProvider.h"

#include "Connectors/ConnectorProviders.h"
#include "Connectors/KeyValueFilters.h"
#include "Services/Cloudflare/CloudflareMonitors.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QLocale>

using namespace Qt::StringLiterals;

namespace {

// The account picker remembers names under this key and cloudflareAccount looks them up with it.
// Both must use the same one, or cards fall back to shortened IDs.
const NameCache::Thing cloudflareAccountThing{u"cloudflare.account"_s};

// For rows that lack the column their item is built on. Because it does not return, callers can
// dereference their optional right after the check.
[[noreturn]] void cloudflareUnknownRow() { CloudflareProvider::kinds().unknownRow(); }

// Works from the saved columns alone, without a request, so it serves both the list and the Worker
// detail. SCRIPT is the one column it cannot do without: a row lacking it gives no item.
std::optional<ItemDetail> workerItem(const SavedFields &row)
{
    const auto script = row[u"SCRIPT"_s];
    if (!script)
        return std::nullopt;
    ItemDetail item;
    item.reference = u"Worker"_s;
    item.title = *script;
    const auto errors = row[u"ERRORS"_s];
    // A row without ERRORS still gives an item, which then reads "? errors".
    item.state = errors.value_or(u"?"_s) + u" errors"_s;
    item.tone = ItemDetail::Tone::failed;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"SINCE"_s, QTimeZone::systemTimeZone());
    // The column names double as labels, lowercased and then made readable, and their order here
    // is the order shown. Columns the row does not have are skipped.
    for (const char16_t *column : {u"ERRORS", u"REQUESTS", u"WINDOW"}) {
        if (const auto value = row[QString::fromUtf16(column)])
            item.facts.append({CloudflareNames::readable(QString::fromUtf16(column).toLower()), *value});
    }
    if (const auto window = row[u"WINDOW"_s])
        item.glance = {u"in "_s + *window};
    item.remoteImages = true;
    return item;
}

// Without `now` this describes the zone as it was saved. With it, the fetched problem and
// nameservers replace the saved ones, while title, account, link and date still come from the row.
// A row without ZONE gives no item, even when the fetch succeeded.
std::optional<ItemDetail> zoneItem(const SavedFields &row, const std::optional<CloudflareZone> &now = std::nullopt)
{
    const auto zone = row[u"ZONE"_s];
    if (!zone)
        return std::nullopt;
    std::optional<QString> problem = row[u"PROBLEM"_s];
    std::optional<QString> servers = row[u"NAME_SERVERS"_s];
    if (now) {
        // A fetched zone with no problem becomes the word "active", so a zone that has recovered
        // no longer shows the problem saved in its row. Missing nameservers become an empty text,
        // which the check further down leaves out.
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
    // Nameservers matter while a zone waits for them to be set, so other states leave them out. An
    // absent problem compares unequal to "pending" and adds nothing either.
    if (problem == u"pending"_s && servers && !servers->isEmpty())
        item.facts.append({u"Nameservers"_s, *servers});
    item.remoteImages = true;
    // Tells a detail built on a fresh fetch from an item read out of the saved row.
    item.isLive = now.has_value();
    return item;
}

// Makes two requests with one client. A failure to read the deployment reaches the caller; a
// failure to read its log does not. ACCOUNT, PROJECT_ID and ID must be in the row, since they form
// the request path; the kind table lists the same three next to this function.
ItemDetail pagesDetail(const SavedFields &row, const std::function<CloudflareClient()> &signIn)
{
    const auto account = row[u"ACCOUNT"_s];
    const auto project = row[u"PROJECT_ID"_s];
    const auto id = row[u"ID"_s];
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
    // Stays empty when the request throws or the answer has no result, and the detail then says
    // the log is not available. A result without lines still sets it, to an empty tail.
    std::optional<LogTail> log;
    try {
        const auto logs = CloudflareAPI::envelope<Logs>(
            client, u"accounts/"_s + *account + u"/pages/projects/"_s + *project + u"/deployments/"_s + *id
                        + u"/history/logs"_s,
            {}, u"Build log"_s);
        if (logs.result) {
            QStringList lines;
            // Lines pass through the client's redact here, before they can reach the detail's
            // HTML. An entry without text is passed on as an empty string instead of being
            // skipped.
            for (const LogLine &entry : logs.result->data.value_or(QList<LogLine>()))
                lines.append(client.redact(entry.line.value_or(QString())));
            // Keeps the end of the log, where a failed build usually says why. Of 250 lines,
            // mid(150) keeps indexes 150 to 249.
            if (lines.size() > 100)
                lines = lines.mid(lines.size() - 100);
            QList<LogTail::Line> tail;
            for (const QString &line : lines) {
                // The marks come from a search that ignores case, so "ERROR" and "errors" both
                // count. The first flag is for errors and the second for warnings, and one line
                // can carry both.
                const QString lower = line.toLower();
                tail.append({line, lower.contains(u"error"_s), lower.contains(u"warn"_s)});
            }
            log = LogTail(tail, u"Build log, last lines"_s);
        }
    } catch (const std::exception &) {
    }
    // Turns the deployment into the common run shape, so that reference, title and facts come from
    // the shared PipelineRuns helpers.
    const PipelineRun run = deployment.run(*account, *project);
    // The state is that of the latest stage. Without one, reading gets an empty status and decides
    // the label and tone for that case.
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
    // Stages keep the order of the answer, and those without a name are skipped. Of the pair that
    // reading returns, the label is used, in lower case, and the tone is dropped.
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

// Fetches the zone by the row's ID and lets zoneItem lay the fetched state over the saved columns,
// so list and detail share one layout.
ItemDetail zoneDetail(const SavedFields &row, const std::function<CloudflareClient()> &signIn)
{
    const auto id = row[u"ID"_s];
    const CloudflareClient client = signIn();
    const auto zone = CloudflareAPI::result<CloudflareZone>(client, u"zones/"_s + *id, {}, u"Zone"_s);
    std::optional<ItemDetail> item = zoneItem(row, zone);
    // The fetch can succeed and still leave no item, because the title comes from the row's ZONE
    // column and not from the answer.
    if (!item)
        cloudflareUnknownRow();
    return *item;
}

// The permissions named in the token's help text are the ones the three kinds ask for in their
// query hints. A kind that needs another permission has to be reflected in both places.
QList<ConnectorField> cloudflareFields()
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

// The account a card names: its remembered name, else the start of its ID.
std::optional<QString> cloudflareAccount(const CloudflareFilters &filters, const CardContext &named)
{
    // No account in the query gives no name. The zones card turns that into "Every account", the
    // other two cards into an empty prefix.
    if (!filters.account)
        return std::nullopt;
    // An ID beginning 0123456789abcdef that has no remembered name is shown as its first eight
    // characters, 01234567, and an ellipsis.
    return named.find(*filters.account, cloudflareAccountThing).value_or(filters.account->left(8) + u"\u2026"_s);
}

// For an account remembered as "Acme" this gives "Acme / ", so a card reads "Acme / web". Without
// an account it is empty and the list stands alone.
QString cloudflarePrefix(const CloudflareFilters &filters, const CardContext &named)
{
    const auto account = cloudflareAccount(filters, named);
    return account ? *account + u" / "_s : QString();
}

// Parses the query text again, with the same filter definition as the kind, so the card describes
// what the text says. With project web and branch main it shows "Project" with web, after the
// account prefix, and "Failed · main" under "Watching". No project at all reads "none yet".
QList<ItemDetailFact> cloudflarePagesCard(const QString &text, const CardContext &named)
{
    const CloudflareFilters filters(CloudflareQueries::pages(), text);
    QStringList watching{u"Failed"_s};
    if (filters.environment)
        watching.append(CloudflareNames::readable(*filters.environment));
    if (filters.branch)
        watching.append(*filters.branch);
    return {{filters.projects.size() == 1 ? u"Project"_s : u"Projects"_s,
             cloudflarePrefix(filters, named)
                 + (filters.projects.isEmpty() ? u"none yet"_s : filters.projects.join(u", "_s))},
            {u"Watching"_s, watching.join(u" \u00B7 "_s)}};
}

// An errors filter of 1 reads "Any error" and one of 5 reads "5+ errors", followed by the window
// in words. An empty script list means every Worker here, whereas an empty project list on the
// Pages card means nothing has been chosen yet.
QList<ItemDetailFact> cloudflareWorkersCard(const QString &text, const CardContext &named)
{
    const CloudflareFilters filters(CloudflareQueries::workers(), text);
    const QString errors = filters.minimumErrors == 1 ? u"Any error"_s
                                                      : QString::number(filters.minimumErrors) + u"+ errors"_s;
    return {{filters.scripts.size() == 1 ? u"Worker"_s : u"Workers"_s,
             cloudflarePrefix(filters, named)
                 + (filters.scripts.isEmpty() ? u"every Worker"_s : filters.scripts.join(u", "_s))},
            {u"Watching"_s, errors + u" in "_s + Durations::spoken(filters.windowMinutes)}};
}

// The account is the one part that varies. The list of problems is fixed text, to be kept in step
// with the problems the zones kind reports.
QList<ItemDetailFact> cloudflareZonesCard(const QString &text, const CardContext &named)
{
    const CloudflareFilters filters(CloudflareQueries::zones(), text);
    return {{u"Account"_s, cloudflareAccount(filters, named).value_or(u"Every account"_s)},
            {u"Watching"_s, u"Paused, pending, moved or deactivated zones"_s}};
}

// Shared by the account picker and the sign-in test, which both read the same accounts listing.
struct CloudflareAccount : Wire::Record<CloudflareAccount> {
    QString id, name;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &CloudflareAccount::id), Wire::field(u"name", &CloudflareAccount::name));
    }
};

// The account a project or Worker list is within; none when it is not an ID.
std::optional<QString> cloudflareWithin(const ChoiceList &list)
{
    // Callers splice the result into a request path, so a text that fails the name check must not
    // get through. Spaces around a pasted ID are trimmed first and do no harm.
    const QString account = Text::trimmedWhitespaceAndNewlines(list.within.value(u"account"_s));
    if (account.isEmpty() || !KeyValueFilters::isName(account))
        return std::nullopt;
    return account;
}

// The returned function holds a reference to the cache, so the cache must outlive the picker.
// Listing the accounts also remembers their names, which is what lets a card show a name where the
// query holds just an ID.
ServicePicker<CloudflareClient> cloudflareAccounts(NameCache &names)
{
    return [&names](const CloudflareClient &client, const ChoiceList &, const QString &connector) {
        QList<Choice> choices;
        for (const CloudflareAccount &account :
             CloudflareAPI::pages<CloudflareAccount>(client, u"accounts"_s, {}, 50, std::nullopt).items) {
            names.remember(account.name, account.id, cloudflareAccountThing, connector);
            // The ID is the value chosen and the name its label. The shortened ID beside it tells
            // apart accounts that share a name.
            choices.append({account.id, account.name, account.id.left(8) + u"\u2026"_s});
        }
        return choices;
    };
}

// Without a usable account this returns an empty list and sends no request. The search text is not
// sent along: it is matched here against the names that were read.
QList<Choice> cloudflareProjects(const CloudflareClient &client, const ChoiceList &list, const QString &)
{
    struct Project : Wire::Record<Project> {
        QString name;
        std::optional<QString> production_branch;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Project::name),
                                Wire::field(u"production_branch", &Project::production_branch));
        }
    };
    const auto account = cloudflareWithin(list);
    if (!account)
        return {};
    QList<Choice> choices;
    for (const Project &project :
         CloudflareAPI::pages<Project>(client, u"accounts/"_s + *account + u"/pages/projects"_s, {}, 10,
                                       u"Pages projects"_s)
             .items) {
        // The name serves as both value and label, since the query's project: filter takes names.
        // The production branch is added as a hint where there is one.
        if (ProviderFacts::matches(list.search, {project.name}))
            choices.append({project.name, project.name, project.production_branch});
    }
    return choices;
}

// Follows the same steps as the project picker, but reads the scripts as a single result instead
// of page by page. A script's id is the text that the script: filter takes, so it is value and
// label at once.
QList<Choice> cloudflareScripts(const CloudflareClient &client, const ChoiceList &list, const QString &)
{
    struct Script : Wire::Record<Script> {
        QString id;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"id", &Script::id)); }
    };
    const auto account = cloudflareWithin(list);
    if (!account)
        return {};
    QList<Choice> choices;
    for (const Script &script : CloudflareAPI::result<QList<Script>>(
             client, u"accounts/"_s + *account + u"/workers/scripts"_s, {}, u"Workers"_s)) {
        if (ProviderFacts::matches(list.search, {script.id}))
            choices.append({script.id, script.id, std::nullopt});
    }
    return choices;
}

} // namespace

// The base class gets the address of `names` and the account picker a reference to it, so the
// cache has to live as long as the provider. fixedHost ties the connector to Cloudflare's API base
// and web domain. The HTTP object stays in m_http for session().
CloudflareProvider::CloudflareProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                                       NameCache &names, NowFunction now)
    : ListingServiceProvider(
          std::move(store),
          {.id = u"cloudflare"_s,
           .name = u"Cloudflare"_s,
           .queryLanguage = u"Cloudflare filters"_s,
           .suggestedName = u"cloudflare"_s,
           .connector = ServiceConnector::fixedHost(CloudflareNames::apiBase(), CloudflareNames::webDomain(),
                                                    u"API token"_s),
           .fields = cloudflareFields(),
           .kinds = &kinds,
           .pickers = {{u"accounts"_s, cloudflareAccounts(names)},
                       {u"projects"_s, cloudflareProjects},
                       {u"scripts"_s, cloudflareScripts}},
           .names = &names,
           .now = std::move(now)}),
      m_http(std::move(http))
{
}

// An entry joins a kind's texts with the functions that create its monitor, describe its card,
// turn a row into an item and build the detail, then the columns that detail needs. The Workers
// entry names no such columns, as its detail makes no request. Names in identityColumns and in the
// braces of rowLine are row columns and must match what the monitors write. The table is a local
// static, built once on first use.
const KindTable<CloudflareClient> &CloudflareProvider::kinds()
{
    static const KindTable<CloudflareClient> table(
        {
            {MonitorKind{.id = CloudflareKindIDs::pages(),
                         .title = u"Failed Pages deployments"_s,
                         .subtitle = u"A Pages deployment fails to build or deploy."_s,
                         .symbol = u"exclamationmark.arrow.triangle.2.circlepath"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"account:0123456789abcdef0123456789abcdef project:web"_s,
                         .queryHint = u"account: (its ID) and project:, one or more; optionally env:production or "_s
                                      u"preview, and branch:. Needs Cloudflare Pages: Read. Deployments of the last 7 "_s
                                      u"days."_s,
                         .noun = {u"failed deployment"_s, u"failed deployments"_s},
                         .rowLine = u"{PROJECT} {ERROR} on {BRANCH}"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<CloudflareMonitor> {
                 return std::make_unique<CloudflarePages>(text, now);
             },
             cloudflarePagesCard,
             [](const SavedFields &row) {
                 // Uses the same state reading as pagesDetail, so a word is labelled alike in the
                 // list and in the detail.
                 return PipelineRuns::item(row, CloudflareStates::reading, u"Deployment"_s);
             },
             pagesDetail, {u"ACCOUNT"_s, u"PROJECT_ID"_s, u"ID"_s}},
            {MonitorKind{.id = CloudflareKindIDs::workers(),
                         .title = u"Worker errors"_s,
                         .subtitle = u"A Worker throws errors: an exception, exceeded limits."_s,
                         .symbol = u"exclamationmark.triangle"_s,
                         .identityColumns = {u"SCRIPT"_s},
                         .queryPlaceholder = u"account:0123456789abcdef0123456789abcdef"_s,
                         .queryHint = u"account: (its ID); optionally script: (one or more; every Worker unless given), "_s
                                      u"errors: (1 unless given) and window: from 5m to 24h (15m unless given). Needs "_s
                                      u"Account Analytics: Read."_s,
                         .noun = {u"failing Worker"_s, u"failing Workers"_s},
                         .rowLine = u"{SCRIPT} {ERRORS} errors"_s},
             [](const QString &text, const QDateTime &now) -> std::unique_ptr<CloudflareMonitor> {
                 return std::make_unique<CloudflareWorkers>(text, now);
             },
             cloudflareWorkersCard, workerItem,
             // The analytics keep no record of one error: the row is the detail.
             [](const SavedFields &row, const std::function<CloudflareClient()> &) {
                 // The sign-in function is left unused, so opening a Worker's detail sends no
                 // request.
                 auto item = workerItem(row);
                 if (!item)
                     cloudflareUnknownRow();
                 item->isLive = true;
                 return *item;
             }},
            {MonitorKind{.id = CloudflareKindIDs::zones(),
                         .title = u"Zone problems"_s,
                         .subtitle = u"A zone is paused, pending its nameservers, moved or deactivated."_s,
                         .symbol = u"globe.badge.chevron.backward"_s,
                         .identityColumns = {u"ID"_s, u"PROBLEM"_s},
                         .queryPlaceholder = u"account:all"_s,
                         .queryHint = u"account: its ID, or all for every zone the token reads. Needs Zone: Read."_s,
                         .noun = {u"zone problem"_s, u"zone problems"_s},
                         .defaultInterval = 3600,
                         .rowLine = u"{ZONE} {PROBLEM}"_s},
             [](const QString &text, const QDateTime &) -> std::unique_ptr<CloudflareMonitor> {
                 // Parses the filters here and takes no clock, unlike the other two kinds, which
                 // pass on the raw text and the time. ID and PROBLEM together identify a row, so a
                 // zone that goes from pending to moved counts as a different one.
                 return std::make_unique<CloudflareZones>(CloudflareFilters(CloudflareQueries::zones(), text));
             },
             cloudflareZonesCard, [](const SavedFields &row) { return zoneItem(row); }, zoneDetail, {u"ID"_s}},
        },
        KindErrors<CloudflareError>{u"Cloudflare item"_s});
    return table;
}

// Builds a new client per call over the shared HTTP object. The token is the one thing taken from
// the sign-in.
CloudflareClient CloudflareProvider::session(const SignIn &signIn) const
{
    return CloudflareAPI::client(signIn.token, m_http);
}

// Verifies before listing, so a token that is not active fails with a clear reason before its
// accounts are asked for. An active token that reads no account still passes, and the summary says
// so.
ConnectorIdentity CloudflareProvider::identity(const CloudflareClient &client) const
{
    struct Verified : Wire::Record<Verified> {
        std::optional<QString> status, expires_on;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"status", &Verified::status),
                                Wire::field(u"expires_on", &Verified::expires_on));
        }
    };
    const auto verified = CloudflareAPI::result<Verified>(client, u"user/tokens/verify"_s, {}, std::nullopt);
    // A missing status compares unequal to "active" and is refused too, with the words "not
    // active". A status of "expired" gives "This API token is expired".
    if (verified.status != u"active"_s)
        throw CloudflareError::tokenRefused(u"This API token is "_s + verified.status.value_or(u"not active"_s));
    QStringList summary{u"API token active"_s};
    // Converts to local time before taking the date, since the calendar day can differ: 23:30 UTC
    // on 1 May is already 2 May at UTC+2. When no expiry can be read, that part is left out.
    if (const auto expires = ISOTime::date(verified.expires_on))
        summary.append(u"expires "_s + QLocale().toString(expires->toLocalTime().date(), u"d MMM yyyy"_s));
    QStringList names;
    for (const CloudflareAccount &account :
         CloudflareAPI::pages<CloudflareAccount>(client, u"accounts"_s, {}, 50, std::nullopt).items)
        names.append(account.name);
    summary.append(names.isEmpty() ? u"No account readable"_s : u"Accounts: "_s + names.join(u", "_s));
    return ConnectorIdentity{summary, std::nullopt};
}

