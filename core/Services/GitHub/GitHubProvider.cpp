#include "Services/GitHub/GitHubProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Services/GitHub/GitHubItems.h"
#include "Services/GitHub/GitHubMonitors.h"
#include "Services/GitHub/GitHubQueryForms.h"
#include "Services/GitHub/GitHubRepositories.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind githubKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                       QStringList identity, const QString &placeholder, const QString &hint,
                       MonitorKind::Noun noun, const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"github"_s;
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

GitHubHost parsedHost(const FormValues &values)
{
    const QString host = values.value(u"host"_s);
    auto parsed = GitHubHost::parse(host);
    if (auto *error = std::get_if<GitHubError>(&parsed))
        throw *error;
    return std::get<GitHubHost>(parsed);
}

} // namespace

GitHubProvider::GitHubProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http,
                               std::shared_ptr<GitHubRepositoryCache> repositories, NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_repositories(std::move(repositories)),
      m_now(std::move(now))
{
}

const MonitorKind &GitHubProvider::issues()
{
    static const MonitorKind kind = githubKind(
        u"github.issues"_s, u"Issues & pull requests"_s, u"Watch a GitHub search for new issues or pull requests."_s,
        u"magnifyingglass"_s, {u"ID"_s}, u"repo:acme/api is:issue is:open label:bug"_s,
        u"A GitHub issue search. Only a result of 100 matches or fewer is compared, so keep it narrow."_s,
        {u"item"_s, u"items"_s}, u"{REPO}#{NUMBER} {TITLE}"_s);
    return kind;
}

const MonitorKind &GitHubProvider::reviewRequests()
{
    static const MonitorKind kind = githubKind(
        u"github.review-requests"_s, u"Review requests"_s, u"Pull requests waiting for your review."_s, u"eye"_s,
        {u"ID"_s}, u"user-review-requested:@me is:open -is:draft"_s,
        u"A GitHub search; is:pr is added for you. Only a result of 100 matches or fewer is compared."_s,
        {u"review request"_s, u"review requests"_s}, u"{REPO}#{NUMBER} {TITLE}"_s);
    return kind;
}

const MonitorKind &GitHubProvider::workflowRuns()
{
    static const MonitorKind kind = githubKind(
        u"github.workflow-runs"_s, u"Failed workflow runs"_s, u"Alert when a GitHub Actions run fails."_s,
        u"xmark.octagon"_s, {u"ID"_s, u"ATTEMPT"_s}, u"repo:acme/api branch:main"_s,
        u"repo:owner/name, one or more; optionally branch:, event:, workflow:deploy.yml, actor: and status: "
        u"(failure unless given). Runs of the last 7 days."_s,
        {u"failed run"_s, u"failed runs"_s}, u"{WORKFLOW} failed on {BRANCH}"_s);
    return kind;
}

const MonitorKind &GitHubProvider::releases()
{
    static const MonitorKind kind = githubKind(
        u"github.releases"_s, u"New releases"_s, u"Know when a repository publishes a release."_s, u"tag"_s,
        {u"ID"_s}, u"repo:cli/cli -is:prerelease"_s,
        u"repo:owner/name, one or more; -is:prerelease leaves pre-releases out. Drafts never count."_s,
        {u"release"_s, u"releases"_s}, u"{REPO} {TAG}"_s);
    return kind;
}

const MonitorKind &GitHubProvider::securityAlerts()
{
    static const MonitorKind kind = githubKind(
        u"github.security-alerts"_s, u"Security alerts"_s, u"New Dependabot and code scanning alerts."_s,
        u"exclamationmark.shield"_s, {u"SOURCE"_s, u"REPO"_s, u"NUMBER"_s}, u"org:acme severity:critical,high"_s,
        u"repo:owner/name or org:name; optionally tool:dependabot,code-scanning,secret-scanning (the first two "
        u"unless given) and severity:critical,high. Open alerts only."_s,
        {u"security alert"_s, u"security alerts"_s}, u"{SEVERITY}: {SUMMARY}"_s);
    return kind;
}

QString GitHubProvider::id() const { return u"github"_s; }
QString GitHubProvider::name() const { return u"GitHub"_s; }
QString GitHubProvider::queryLanguage() const { return u"GitHub search"_s; }
QList<MonitorKind> GitHubProvider::monitorKinds() const
{
    return kinds().monitorKinds();
}

QList<ConnectorField> GitHubProvider::fields() const
{
    const QString host = GitHubNames::publicHost();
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

std::optional<QUrl> GitHubProvider::api(const StoredConnector &connector)
{
    const auto setting = connector.settings.constFind(u"api"_s);
    if (setting == connector.settings.cend())
        return std::nullopt;
    const QUrl url(*setting, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> GitHubProvider::savedProblem(const StoredConnector &connector) const
{
    if (api(connector))
        return std::nullopt;
    return u"Its API address is missing or not https."_s;
}

QMap<QString, QString> GitHubProvider::address(const FormValues &values) const
{
    const GitHubHost host = parsedHost(values);
    return {{u"host"_s, host.name}, {u"api"_s, QString::fromUtf8(host.api.toEncoded())}};
}

QStringList GitHubProvider::destinationFields() const { return {u"host"_s}; }
QString GitHubProvider::tokenName() const { return u"personal access token"_s; }
void GitHubProvider::refuse(const QString &sentence) const { throw GitHubError::invalid(sentence); }

void GitHubProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw GitHubError::noConnector(name, available);
}

QString GitHubProvider::suggestedName(const FormValues &values) const
{
    const auto parsed = GitHubHost::parse(values.value(u"host"_s));
    const auto *host = std::get_if<GitHubHost>(&parsed);
    if (!host || *host == GitHubHost::dotCom())
        return u"github"_s;
    const QStringList labels = host->name.section(u':', 0, 0).split(u'.', Qt::SkipEmptyParts);
    static const QStringList excluded{u"github"_s, u"ghe"_s, u"git"_s, u"api"_s, u"www"_s};
    QString label = u"server"_s;
    if (!labels.isEmpty()) {
        label = labels.first();
        for (const QString &each : labels) {
            if (!excluded.contains(each)) {
                label = each;
                break;
            }
        }
    }
    for (QChar &c : label) {
        if (!c.isLetterOrNumber())
            c = u'_';
    }
    return u"ghe_"_s + label;
}

QString GitHubProvider::testNote() const
{
    return u"Signs in, then lists the repositories the token can read. Nothing is saved."_s;
}

ConnectorIdentity GitHubProvider::test(const FormValues &values) const
{
    const GitHubHost host = parsedHost(values);
    const QString token = checkedToken(values);
    CheckScope check;
    const GitHubClient client = GitHubAPI::client(host.api, token, m_http);
    const HTTPReply reply = client.get(client.url(u"user"_s), std::nullopt);
    const GitHubLogin login = GitHubClient::decode<GitHubLogin>(reply);

    QStringList summary{login.login, host.name};
    if (const auto expires = reply.header(u"github-authentication-token-expiration"))
        summary.append(u"expires "_s + *expires);
    const std::optional<QString> scopes = reply.header(u"x-oauth-scopes");
    if (scopes)
        summary.append(scopes->isEmpty() ? u"no scopes"_s : QString(u"scopes: "_s + *scopes));

    try {
        const GitHubRepositoryList list = GitHubRepositoryList::load(client);
        m_repositories->replace(GitHubRepositoryCache::key(host.api, token), list);
        return ConnectorIdentity{summary, list.reach(!scopes, host.name)};
    } catch (const std::exception &error) {
        ConnectorReach reach;
        reach.headline = u"Couldn't list the repositories this token can read."_s;
        reach.hint = errorMessage(error);
        reach.isProblem = true;
        return ConnectorIdentity{summary, reach};
    }
}

GitHubProvider::Account GitHubProvider::account(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    return Account{signedIn.token, *api(signedIn.connector)};
}

GitHubClient GitHubProvider::client(const std::optional<QString> &connector) const
{
    const Account account = this->account(connector);
    return GitHubAPI::client(account.api, account.token, m_http);
}

QueryAnswer GitHubProvider::run(const WatchDefinition &definition, const QString &) const
{
    QueryAnswer answer;
    answer.result = kinds().run(definition.kind, definition.body, m_now(), [&] { return client(definition.connection); });
    return answer;
}

namespace {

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

QString capitalised(const QString &word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

} // namespace

namespace {

using Facts = std::optional<QList<ItemDetailFact>>;

QString repositoryLabel(const QStringList &list)
{
    return list.size() == 1 ? u"Repository"_s : u"Repositories"_s;
}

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
    if (form->status != GitHubRunsForm::defaultStatus())
        addFact(facts, u"Status"_s, {form->status});
    return facts;
}

Facts releasesCard(const QString &text)
{
    const auto form = GitHubReleasesForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts;
    addFact(facts, repositoryLabel(form->repositories), form->repositories);
    if (!form->includesPrereleases)
        addFact(facts, u"Pre-releases"_s, {u"Left out"_s});
    return facts;
}

Facts securityCard(const QString &text)
{
    const auto form = GitHubSecurityForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts;
    addFact(facts, repositoryLabel(form->repositories), form->repositories);
    addFact(facts, form->organizations.size() == 1 ? u"Organization"_s : u"Organizations"_s, form->organizations);
    QStringList tools;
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
    addFact(facts, u"Severity"_s, severities.isEmpty() ? QStringList{u"Any"_s} : severities);
    return facts;
}

[[noreturn]] void unknownRow()
{
    throw GitHubError::invalid(u"This alert's row does not say which GitHub item it is."_s);
}

// The row's repository and its number in `column`, or unknownRow.
std::pair<QString, qint64> rowItem(const SavedFields &row, const QString &column)
{
    const auto repository = GitHubItems::repository(row);
    const auto number = row.number(column);
    if (!repository || !number)
        unknownRow();
    return {*repository, *number};
}

using ClientMaker = std::function<GitHubClient()>;

template <typename Monitor, typename... Extra>
ServiceKind<GitHubClient>::Parser parser(Extra... extra)
{
    return [=](const QString &text, const QDateTime &now) -> std::unique_ptr<GitHubMonitor> {
        if constexpr (std::is_constructible_v<Monitor, const QString &, const QDateTime &>)
            return std::make_unique<Monitor>(text, now);
        else
            return std::make_unique<Monitor>(text, extra...);
    };
}

} // namespace

const KindTable<GitHubClient> &GitHubProvider::kinds()
{
    static const KindTable<GitHubClient> table(
        {
            {&issues, parser<GitHubIssueSearch>(false), {},
             [](const SavedFields &row) { return GitHubItems::issue(row, false); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 const auto [repository, number] = rowItem(row, u"NUMBER"_s);
                 return GitHubItems::issue(repository, number, signIn());
             }},
            {&reviewRequests, parser<GitHubIssueSearch>(true), {},
             [](const SavedFields &row) { return GitHubItems::issue(row, true); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 const auto [repository, number] = rowItem(row, u"NUMBER"_s);
                 return GitHubItems::issue(repository, number, signIn());
             }},
            {&workflowRuns, parser<GitHubWorkflowRuns>(), runsCard,
             [](const SavedFields &row) { return GitHubItems::run(row); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 const auto [repository, id] = rowItem(row, u"ID"_s);
                 return GitHubItems::run(repository, id, signIn());
             }},
            {&releases, parser<GitHubReleases>(), releasesCard,
             [](const SavedFields &row) { return GitHubItems::release(row); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 const auto [repository, id] = rowItem(row, u"ID"_s);
                 return GitHubItems::release(repository, id, signIn());
             }},
            {&securityAlerts, parser<GitHubSecurityAlerts>(), securityCard,
             [](const SavedFields &row) { return GitHubItems::securityAlert(row); },
             [](const SavedFields &row, const ClientMaker &signIn) {
                 const auto source = row[u"SOURCE"_s];
                 const auto tool = source ? GitHubSecurityAlerts::tool(*source) : std::nullopt;
                 if (!tool)
                     unknownRow();
                 const auto [repository, number] = rowItem(row, u"NUMBER"_s);
                 return GitHubItems::securityAlert(*tool, repository, number, signIn());
             }},
        },
        [](const QString &kind) { throw GitHubError::unknownKind(kind); });
    return table;
}

QList<ItemDetailFact> GitHubProvider::context(const WatchDefinition &definition) const
{
    const QString text = Text::bodyOnOneLine(definition.body);
    if (const auto facts = kinds().card(definition.kind, text))
        return *facts;
    QList<ItemDetailFact> facts;
    addFact(facts, u"Search"_s, {text});
    return facts;
}

std::optional<ItemDetail> GitHubProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail GitHubProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                  const std::optional<QString> &connector) const
{
    // A row without a repository is refused before its kind is looked at.
    if (!GitHubItems::repository(SavedFields(fields)))
        unknownRow();
    return kinds().detail(SavedFields(fields), kind, [&] { return client(connector); });
}

std::optional<QString> GitHubProvider::queryProblem(const QString &kind, const QString &query) const
{
    return GitHubQuery::problem(kind, query);
}

QList<Choice> GitHubProvider::choices(const ChoiceList &list, const std::optional<QString> &connector) const
{
    if (list.name != u"repositories"_s)
        throw GitHubError::invalid(u"GitHub has no list named "_s + list.name + u"."_s);
    const Account signedIn = account(connector);
    CheckScope check;
    const GitHubRepositoryList repositories =
        m_repositories->list(GitHubRepositoryCache::key(signedIn.api, signedIn.token), [&] {
            return GitHubRepositoryList::load(GitHubAPI::client(signedIn.api, signedIn.token, m_http));
        });
    QList<Choice> choices;
    for (const GitHubRepository &repository : repositories.repositories)
        choices.append(repository.choice());
    return choices;
}
