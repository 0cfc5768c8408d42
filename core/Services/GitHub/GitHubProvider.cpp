/*
 * Plugs GitHub into the generic listing provider: the sign-in fields, the table of monitor kinds
 * and the account summary shown for a token. For each kind the table ties together a parser from
 * query text to monitor, a card for a saved row, a function that signs in and fetches the full
 * item and, for some kinds, a card for the query. Query cards read the text through the form
 * classes, not through the monitors. The repository picker and the identity check share one cache,
 * so the check also refreshes what the picker can offer.
 */
#include "Services/GitHub/GitHubProvider.h"

#include "REST/ServiceHosts.h"
#include "Services/GitHub/GitHubItems.h"
#include "Services/GitHub/GitHubMonitors.h"
#include "Services/GitHub/GitHubQueryForms.h"
#include "Services/GitHub/GitHubRepositories.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// Drops empty values first and adds no fact when none remain. The card builders lean on this to
// pass optional query parts without checking them: an empty form->branch simply leaves the card
// without a Branch line.
void addFact(QList<ItemDetailFact> &facts, const QString &label, const QStringList &values)
{
    QStringList present;
    for (const QString &value : values) {
        if (!value.isEmpty())
            present.append(value);
    }
    if (!present.isEmpty())
        facts.append({label, present.join(u", "_s)});
}

// Raises the first character and keeps the rest, so "high" becomes "High". A hyphen survives
// ("code-scanning" would give "Code-scanning"), so securityCard spells out the two hyphenated tool
// names itself.
QString capitalised(const QString &word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

using Facts = std::optional<QList<ItemDetailFact>>;

// An empty list gets the plural too, but that label is never seen: addFact drops a fact without
// values.
QString repositoryLabel(const QStringList &list)
{
    return list.size() == 1 ? u"Repository"_s : u"Repositories"_s;
}

// Returns no value when the form can't take the text. That differs from an empty list, which means
// the text was read but left nothing to show.
Facts runsCard(const QString &text)
{
    const auto form = GitHubRunsForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts;
    addFact(facts, repositoryLabel(form->repositories), form->repositories);
    addFact(facts, u"Branch"_s, {form->branch});
    addFact(facts, u"Workflow"_s, {form->workflow});
    addFact(facts, u"Event"_s, {form->event});
    addFact(facts, u"Actor"_s, {form->actor});
    // A default status is left off, so a Status line on the card means the query departs from what
    // the kind normally watches.
    if (form->status != GitHubRunsForm::defaultStatus())
        addFact(facts, u"Status"_s, {form->status});
    return facts;
}

// Follows runsCard in returning no value for a text the form can't take.
Facts releasesCard(const QString &text)
{
    const auto form = GitHubReleasesForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts;
    addFact(facts, repositoryLabel(form->repositories), form->repositories);
    // Only the exclusion is worth a line; a query that keeps pre-releases adds nothing.
    if (!form->includesPrereleases)
        addFact(facts, u"Pre-releases"_s, {u"Left out"_s});
    return facts;
}

// Differs from the other query cards in its Severity line, which is present even when the query
// names no severity.
Facts securityCard(const QString &text)
{
    const auto form = GitHubSecurityForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts;
    addFact(facts, repositoryLabel(form->repositories), form->repositories);
    addFact(facts, form->organizations.size() == 1 ? u"Organization"_s : u"Organizations"_s, form->organizations);
    QStringList tools;
    // Walking the full list rather than form->tools gives a fixed order and one entry per tool,
    // however the query ordered or repeated them. Severities below are handled the same way.
    for (const QString &tool : GitHubSecurityForm::allTools()) {
        if (!form->tools.contains(tool))
            continue;
        if (tool == u"code-scanning"_s)
            tools.append(u"Code scanning"_s);
        else if (tool == u"secret-scanning"_s)
            tools.append(u"Secret scanning"_s);
        else
            tools.append(capitalised(tool));
    }
    addFact(facts, u"Tools"_s, tools);
    QStringList severities;
    for (const QString &severity : GitHubSecurityForm::allSeverities()) {
        if (form->severities.contains(severity))
            severities.append(capitalised(severity));
    }
    // An empty list would make addFact drop the line, so "Any" stands in to say that no severity
    // filter applies. A form holding critical and high shows "Critical" and "High" instead.
    addFact(facts, u"Severity"_s, severities.isEmpty() ? QStringList{u"Any"_s} : severities);
    return facts;
}

// The row's repository and its number in `column`, or unknownRow.
std::pair<QString, qint64> rowItem(const SavedFields &row, const QString &column)
{
    const auto repository = GitHubItems::repository(row);
    const auto number = row.number(column);
    // Both optionals are dereferenced right after this, so unknownRow has to leave by throwing. A
    // row with a valid repository but no number in the column ends here as well.
    if (!repository || !number)
        GitHubProvider::kinds().unknownRow();
    return {*repository, *number};
}

using ClientMaker = std::function<GitHubClient()>;

// Builds the parser for a kind's table entry. The extra arguments are copied into the returned
// function, since it is called long after this template has returned; GitHubIssueSearch uses one
// to tell its two kinds apart.
template <typename Monitor, typename... Extra>
ServiceKind<GitHubClient>::Parser parser(Extra... extra)
{
    return [=](const QString &text, const QDateTime &now) -> std::unique_ptr<GitHubMonitor> {
        // The monitor's constructor decides at compile time. Workflow runs and releases take the
        // current time for their date window; issue searches take the bool from extra, and
        // security alerts take the text alone. A monitor that accepts a time would have its extra
        // arguments ignored, so a new one needing both must change this branch.
        if constexpr (std::is_constructible_v<Monitor, const QString &, const QDateTime &>)
            return std::make_unique<Monitor>(text, now);
        else
            return std::make_unique<Monitor>(text, extra...);
    };
}


// The field ids are keys that other code reads back: suggestedName looks up "host" by this exact
// text, so renaming one here means changing its readers too.
QList<ConnectorField> githubFields()
{
    const QString host = GitHubNames::publicHost();
    // The permissions listed here follow the kinds in the table below. A new kind that calls
    // another part of the API needs its permission added, or people will create tokens that can't
    // run it.
    const QString tokenHint =
        u"A fine-grained token is best: "_s + GitHubNames::tokenPagePath() + u" \u203A Generate new token.\n"_s
        + u"- Resource owner: the account or organization that owns the repositories you monitor.\n"_s
        + u"- Repository access: Only select repositories, and select every repository your monitors watch.\n"_s
        + u"- Issues and Pull requests, Read-only: issue searches and review requests.\n"_s
        + u"- Actions, Read-only: failed workflow runs.\n"_s + u"- Contents, Read-only: new releases.\n"_s
        + u"- Dependabot alerts, Code scanning alerts and Secret scanning alerts, Read-only: security alerts.\n"_s
        + u"Give it only the permissions of the monitors you use. Classic tokens (ghp_) also work."_s;
    return {
        ConnectorField(u"host"_s, u"Host"_s, host,
                       u"Leave as "_s + host
                           + u", or your GitHub Enterprise Server host (API at https://HOST/api/v3), or SUBDOMAIN."_s
                           + GitHubNames::residencyDomain() + u"."_s,
                       ConnectorField::Kind::identifier(), false, std::nullopt, u"Account"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"github_personal"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Personal access token"_s, u"github_pat_\u2026"_s, tokenHint,
                       ConnectorField::Kind::secret(), true,
                       QUrl(u"https://github.com/settings/personal-access-tokens"_s), u"Access"_s),
    };
}

// Holds its own shared pointer to the cache, so the cache lives as long as the picker does. The
// two unnamed arguments are ignored: the choices depend on the client alone, not on other picks or
// typed text.
ServicePicker<GitHubClient> githubRepositories(std::shared_ptr<GitHubRepositoryCache> cache)
{
    return [cache](const GitHubClient &client, const ChoiceList &, const QString &) {
        // The loader captures client by reference, so it may run only during this list call and
        // must not be stored for later.
        const GitHubRepositoryList repositories =
            cache->list(GitHubRepositoryCache::key(client), [&] { return GitHubRepositoryList::load(client); });
        QList<Choice> choices;
        for (const GitHubRepository &repository : repositories.repositories)
            choices.append(repository.choice());
        return choices;
    };
}

} // namespace

// The base class is initialised before the members, so the picker copies the repositories pointer
// before m_repositories takes it by move. Both then point to the same cache, which lets identity
// refresh the list the picker reads. Moving the pointer into the picker instead would leave
// m_repositories null.
GitHubProvider::GitHubProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                               std::shared_ptr<GitHubRepositoryCache> repositories, NowFunction now)
    : ListingServiceProvider(std::move(store), {.id = u"github"_s,
                                                .name = u"GitHub"_s,
                                                .queryLanguage = u"GitHub search"_s,
                                                .suggestedName = u"github"_s,
                                                .connector = ServiceHosts::connector<GitHubHost, GitHubError>(),
                                                .fields = githubFields(),
                                                .kinds = &kinds,
                                                .queryFact = u"Search"_s,
                                                .pickers = {{u"repositories"_s, githubRepositories(repositories)}},
                                                .listsBeforeSignIn = true,
                                                .passesOtherKinds = true,
                                                .now = std::move(now)}),
      m_http(std::move(http)), m_repositories(std::move(repositories))
{
}

// Built once, on the first call, and shared from then on. The row functions call kinds() again to
// report an unknown row, which works because they run after the table is complete; calling it
// while the table is being built would re-enter the static's initialisation. The two search kinds
// have an empty slot where the others have a query card.
const KindTable<GitHubClient> &GitHubProvider::kinds()
{
    static const KindTable<GitHubClient> table(
        {
            {MonitorKind{.id = u"github.issues"_s,
                         .title = u"Issues & pull requests"_s,
                         .subtitle = u"Watch a GitHub search for new issues or pull requests."_s,
                         .symbol = u"magnifyingglass"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"repo:acme/api is:issue is:open label:bug"_s,
                         .queryHint = u"A GitHub issue search. Only a result of 100 matches or fewer is compared, so "_s
                                      u"keep it narrow."_s,
                         .noun = {u"item"_s, u"items"_s},
                         .rowLine = u"{REPO}#{NUMBER} {TITLE}"_s},
             parser<GitHubIssueSearch>(false), {},
             [](const SavedFields &row) { return GitHubItems::issue(row, false); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 // The row is checked before signIn is called, so a damaged row fails without a
                 // sign-in or a request. ID identifies the row, but the item is fetched by
                 // repository and NUMBER, so both cells must be saved with it.
                 const auto [repository, number] = rowItem(row, u"NUMBER"_s);
                 return GitHubItems::issue(repository, number, signIn());
             }},
            {MonitorKind{.id = u"github.review-requests"_s,
                         .title = u"Review requests"_s,
                         .subtitle = u"Pull requests waiting for your review."_s,
                         .symbol = u"eye"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"user-review-requested:@me is:open -is:draft"_s,
                         .queryHint = u"A GitHub search; is:pr is added for you. Only a result of 100 matches or "_s
                                      u"fewer is compared."_s,
                         .noun = {u"review request"_s, u"review requests"_s},
                         .rowLine = u"{REPO}#{NUMBER} {TITLE}"_s},
             parser<GitHubIssueSearch>(true), {},
             [](const SavedFields &row) { return GitHubItems::issue(row, true); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 const auto [repository, number] = rowItem(row, u"NUMBER"_s);
                 return GitHubItems::issue(repository, number, signIn());
             }},
            {MonitorKind{.id = u"github.workflow-runs"_s,
                         .title = u"Failed workflow runs"_s,
                         .subtitle = u"Alert when a GitHub Actions run fails."_s,
                         .symbol = u"xmark.octagon"_s,
                         .identityColumns = {u"ID"_s, u"ATTEMPT"_s},
                         .queryPlaceholder = u"repo:acme/api branch:main"_s,
                         .queryHint = u"repo:owner/name, one or more; optionally branch:, event:, "_s
                                      u"workflow:deploy.yml, actor: and status: (failure unless given). Runs of the "_s
                                      u"last 7 days."_s,
                         .noun = {u"failed run"_s, u"failed runs"_s},
                         .rowLine = u"{WORKFLOW} failed on {BRANCH}"_s},
             parser<GitHubWorkflowRuns>(), runsCard,
             [](const SavedFields &row) { return GitHubItems::run(row); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 // ATTEMPT is part of the row's identity but isn't passed on: rows for attempts 1
                 // and 2 of one run are separate alerts, yet both open the same run by its ID.
                 const auto [repository, id] = rowItem(row, u"ID"_s);
                 return GitHubItems::run(repository, id, signIn());
             }},
            {MonitorKind{.id = u"github.releases"_s,
                         .title = u"New releases"_s,
                         .subtitle = u"Know when a repository publishes a release."_s,
                         .symbol = u"tag"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"repo:cli/cli -is:prerelease"_s,
                         .queryHint = u"repo:owner/name, one or more; -is:prerelease leaves pre-releases out. Drafts "_s
                                      u"never count."_s,
                         .noun = {u"release"_s, u"releases"_s},
                         .rowLine = u"{REPO} {TAG}"_s},
             parser<GitHubReleases>(), releasesCard,
             [](const SavedFields &row) { return GitHubItems::release(row); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 // Fetched by ID, not by the TAG shown in the row line.
                 const auto [repository, id] = rowItem(row, u"ID"_s);
                 return GitHubItems::release(repository, id, signIn());
             }},
            {MonitorKind{.id = u"github.security-alerts"_s,
                         .title = u"Security alerts"_s,
                         .subtitle = u"New Dependabot and code scanning alerts."_s,
                         .symbol = u"exclamationmark.shield"_s,
                         .identityColumns = {u"SOURCE"_s, u"REPO"_s, u"NUMBER"_s},
                         .queryPlaceholder = u"org:acme severity:critical,high"_s,
                         .queryHint = u"repo:owner/name or org:name; optionally tool:dependabot,code-scanning,"_s
                                      u"secret-scanning (the first two unless given) and severity:critical,high. "_s
                                      u"Open alerts only."_s,
                         .noun = {u"security alert"_s, u"security alerts"_s},
                         .rowLine = u"{SEVERITY}: {SUMMARY}"_s},
             parser<GitHubSecurityAlerts>(), securityCard,
             [](const SavedFields &row) { return GitHubItems::securityAlert(row); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 // SOURCE selects which tool's alerts to ask, since the number alone doesn't
                 // identify an alert: the same number can occur under another tool or repository.
                 // That is also why all three columns form the row's identity. A missing or
                 // unknown SOURCE is refused before the tool is dereferenced.
                 const auto source = row[u"SOURCE"_s];
                 const auto tool = source ? GitHubSecurityAlerts::tool(*source) : std::nullopt;
                 if (!tool)
                     kinds().unknownRow();
                 const auto [repository, number] = rowItem(row, u"NUMBER"_s);
                 return GitHubItems::securityAlert(*tool, repository, number, signIn());
             }},
        },
        KindErrors<GitHubError>{u"GitHub item"_s});
    return table;
}

// Suggests "github" for github.com and also for a host that doesn't parse, so a half-typed host
// still gets a usable name. Other hosts get the prefix "ghe_" and a label taken from the host
// name.
QString GitHubProvider::suggestedName(const FormValues &values) const
{
    const auto parsed = GitHubHost::parse(values.value(u"host"_s));
    // Points into parsed, which therefore has to stay a named local for as long as host is used.
    const auto *host = std::get_if<GitHubHost>(&parsed);
    if (!host || *host == GitHubHost::dotCom())
        return u"github"_s;
    // section keeps what precedes the first colon, so a port stays out of the name:
    // "ghe.example.com:8443" is passed on as "ghe.example.com".
    return u"ghe_"_s
           + ServiceHosts::label(host->name.section(u':', 0, 0), {u"github"_s, u"ghe"_s, u"git"_s, u"api"_s, u"www"_s});
}

QString GitHubProvider::testNote() const
{
    return u"Signs in, then lists the repositories the token can read. Nothing is saved."_s;
}

std::optional<QString> GitHubProvider::savedProblem(const StoredConnector &connector) const
{
    return ServiceHosts::savedAPIProblem(connector);
}

// The stored address goes through checkedAPI before a client exists, so the token is not paired
// with an address that check rejects.
GitHubClient GitHubProvider::session(const SignIn &signIn) const
{
    return GitHubAPI::client(ServiceHosts::checkedAPI<GitHubError>(signIn.connector), signIn.token, m_http);
}

// Makes two requests that are treated differently. A failure while reading the user leaves this
// method as an error, because without a login there is no identity; a failure while listing
// repositories still returns the summary, with the problem described in the reach.
ConnectorIdentity GitHubProvider::identity(const GitHubClient &client) const
{
    const QString host = ServiceHosts::parsed<GitHubHost, GitHubError>(client.base().toString()).name;
    // The whole reply is kept, not just the decoded login, because the token's expiry and scopes
    // come from its headers.
    const HTTPReply reply = client.get(client.url(u"user"_s), std::nullopt);
    const GitHubLogin login = GitHubClient::decode<GitHubLogin>(reply);

    QStringList summary{login.login, host};
    if (const auto expires = reply.header(u"github-authentication-token-expiration"))
        summary.append(u"expires "_s + *expires);
    const std::optional<QString> scopes = reply.header(u"x-oauth-scopes");
    // An absent header and an empty one mean different things. GitHub sends this header for
    // classic tokens, so an empty value is a token without scopes, while fine-grained tokens lack
    // it and get no scope entry. The QString cast gives both arms of the conditional one type even
    // where + yields a string builder.
    if (scopes)
        summary.append(scopes->isEmpty() ? u"no scopes"_s : QString(u"scopes: "_s + *scopes));

    try {
        const GitHubRepositoryList list = GitHubRepositoryList::load(client);
        // Reached only after a successful load, so a failed listing leaves the cached list as it
        // was. The key must be built as in githubRepositories, or the picker would not find this
        // list.
        m_repositories->replace(GitHubRepositoryCache::key(client), list);
        return ConnectorIdentity{summary, list.reach(!scopes, host)};
    } catch (const std::exception &error) {
        ConnectorReach reach;
        reach.headline = u"Couldn't list the repositories this token can read."_s;
        reach.hint = errorMessage(error);
        reach.isProblem = true;
        return ConnectorIdentity{summary, reach};
    }
}
