#include "Services/GitLab/GitLabProvider.h"

#include "Connectors/WatchDefinition.h"
#include "Services/GitLab/GitLabItems.h"
#include "Services/GitLab/GitLabMonitors.h"
#include "Services/GitLab/GitLabQueryForms.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

MonitorKind gitlabKind(const QString &id, const QString &title, const QString &subtitle, const QString &symbol,
                       QStringList identity, const QString &placeholder, const QString &hint, MonitorKind::Noun noun,
                       const QString &rowLine)
{
    MonitorKind k;
    k.provider = u"gitlab"_s;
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

GitLabHost gitlabParsedHost(const FormValues &values)
{
    auto parsed = GitLabHost::parse(values.value(u"host"_s));
    if (auto *error = std::get_if<GitLabError>(&parsed))
        throw *error;
    return std::get<GitLabHost>(parsed);
}

struct GitLabTokenMetadata : Wire::Record<GitLabTokenMetadata> {
    std::optional<QStringList> scopes;
    std::optional<QString> expiresAt;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"scopes", &GitLabTokenMetadata::scopes),
                            Wire::field(u"expires_at", &GitLabTokenMetadata::expiresAt));
    }
};

} // namespace

GitLabProvider::GitLabProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : TokenConnectorProvider(std::move(store)), m_http(std::move(http)), m_now(std::move(now))
{
}

const MonitorKind &GitLabProvider::reviewRequests()
{
    static const MonitorKind kind = gitlabKind(
        u"gitlab.review-requests"_s, u"Review requests"_s, u"Open merge requests waiting for your review."_s, u"eye"_s,
        {u"ID"_s}, u"scope:reviews -is:draft"_s,
        u"scope:reviews, then optionally project:group/name (one or more, else every project), label: (one or more) "
        u"and -is:draft. The newest 100."_s,
        {u"review request"_s, u"review requests"_s}, u"{PROJECT}!{NUMBER} {TITLE}"_s);
    return kind;
}

const MonitorKind &GitLabProvider::mergeRequests()
{
    // The example watches open merge requests: every merged one ever would
    // fill the newest 100 at once, and a full answer is never compared.
    static const MonitorKind kind = gitlabKind(
        u"gitlab.merge-requests"_s, u"Merge requests"_s, u"Merge requests assigned to you, yours, or a project's."_s,
        u"arrow.triangle.merge"_s, {u"ID"_s}, u"scope:authored"_s,
        u"scope:assigned, reviews, authored or all (with a project); optionally state:opened (unless given), merged, "
        u"closed or all, project:, label: and -is:draft. The newest 100."_s,
        {u"merge request"_s, u"merge requests"_s}, u"{PROJECT}!{NUMBER} {TITLE}"_s);
    return kind;
}

const MonitorKind &GitLabProvider::issues()
{
    static const MonitorKind kind = gitlabKind(
        u"gitlab.issues"_s, u"Issues"_s, u"Issues assigned to you, yours, or a project's."_s,
        u"smallcircle.filled.circle"_s, {u"ID"_s}, u"scope:assigned label:bug"_s,
        u"scope:assigned, authored or all (with a project); optionally state:opened (unless given), closed or all, "
        u"project: and label:. The newest 100."_s,
        {u"issue"_s, u"issues"_s}, u"{PROJECT}#{NUMBER} {TITLE}"_s);
    return kind;
}

const MonitorKind &GitLabProvider::pipelines()
{
    static const MonitorKind kind = gitlabKind(
        u"gitlab.pipelines"_s, u"Failed pipelines"_s, u"Alert when a CI/CD pipeline fails."_s, u"xmark.octagon"_s,
        {u"ID"_s}, u"project:acme/api ref:main"_s,
        u"project:group/name, one or more; optionally ref:, source: (push, schedule, merge_request_event\u2026) and "
        u"status: (failed unless given). Pipelines updated in the last 7 days."_s,
        {u"failed pipeline"_s, u"failed pipelines"_s}, u"{PROJECT} failed on {REF}"_s);
    return kind;
}

const MonitorKind &GitLabProvider::releases()
{
    static const MonitorKind kind = gitlabKind(
        u"gitlab.releases"_s, u"New releases"_s, u"Know when a project publishes a release or a tag."_s, u"tag"_s,
        {u"PROJECT"_s, u"TAG"_s}, u"project:gitlab-org/gitlab-runner"_s,
        u"project:group/name, one or more; is:tag watches new tags instead of releases. The last 30 days."_s,
        {u"release"_s, u"releases"_s}, u"{PROJECT} {TAG}"_s);
    return kind;
}

const MonitorKind &GitLabProvider::todos()
{
    static const MonitorKind kind = gitlabKind(
        u"gitlab.todos"_s, u"To-do items"_s,
        u"What GitLab asks you to act on: reviews, mentions, failed pipelines."_s, u"checklist"_s, {u"ID"_s},
        u"state:pending action:review_requested,mentioned,directly_addressed"_s,
        u"state:pending (or done), then optionally action: (review_requested, mentioned, directly_addressed, "
        u"assigned, build_failed, approval_required, unmergeable\u2026) and type: (merge_request, issue, commit, "
        u"epic\u2026)."_s,
        {u"to-do"_s, u"to-dos"_s}, u"{ACTION}: {TITLE}"_s);
    return kind;
}

QString GitLabProvider::id() const { return u"gitlab"_s; }
QString GitLabProvider::name() const { return u"GitLab"_s; }
QString GitLabProvider::queryLanguage() const { return u"GitLab filters"_s; }
QList<MonitorKind> GitLabProvider::monitorKinds() const { return kinds().monitorKinds(); }

QList<ConnectorField> GitLabProvider::fields() const
{
    const QString host = GitLabNames::publicHost();
    const QString example = GitLabNames::exampleServer();
    return {
        ConnectorField(u"host"_s, u"GitLab address"_s, host,
                       u"Leave as "_s + host + u", or your self-managed GitLab's address, like "_s + example + u" or "_s
                           + example + u"/gitlab."_s,
                       ConnectorField::Kind::identifier(), false, std::nullopt, u"Account"_s),
        ConnectorField(u"name"_s, u"Connector name"_s, u"gitlab"_s, u"What monitors call it."_s,
                       ConnectorField::Kind::identifier(), true, std::nullopt, u"Account"_s),
        ConnectorField(u"token"_s, u"Personal access token"_s, u"glpat-\u2026"_s,
                       u"Create a personal access token: GitLab \u203A Edit profile \u203A Access \u203A Personal access "
                       u"tokens \u203A Generate token \u203A Legacy token.\n- Scope: read_api only, since Quenlark only "
                       u"reads.\n- Expiration date: set one."_s,
                       ConnectorField::Kind::secret(), true, std::nullopt, u"Access"_s),
    };
}

std::optional<QUrl> GitLabProvider::api(const StoredConnector &connector)
{
    const auto setting = connector.settings.constFind(u"api"_s);
    if (setting == connector.settings.cend())
        return std::nullopt;
    const QUrl url(*setting, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QString> GitLabProvider::savedProblem(const StoredConnector &connector) const
{
    if (api(connector))
        return std::nullopt;
    return u"Its API address is missing or not https."_s;
}

QMap<QString, QString> GitLabProvider::address(const FormValues &values) const
{
    const GitLabHost host = gitlabParsedHost(values);
    return {{u"host"_s, host.name}, {u"api"_s, QString::fromUtf8(host.api.toEncoded())}};
}

QStringList GitLabProvider::destinationFields() const { return {u"host"_s}; }
QString GitLabProvider::tokenName() const { return u"personal access token"_s; }
void GitLabProvider::refuse(const QString &sentence) const { throw GitLabError::invalid(sentence); }

void GitLabProvider::noConnector(const std::optional<QString> &name, const QStringList &available) const
{
    throw GitLabError::noConnector(name, available);
}

QString GitLabProvider::suggestedName(const FormValues &values) const
{
    const auto parsed = GitLabHost::parse(values.value(u"host"_s));
    const auto *host = std::get_if<GitLabHost>(&parsed);
    if (!host || *host == GitLabHost::dotCom())
        return u"gitlab"_s;
    QString bare = host->name;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        if (bare[i] == u':' || bare[i] == u'/') {
            bare.truncate(i);
            break;
        }
    }
    const QStringList labels = bare.split(u'.', Qt::SkipEmptyParts);
    static const QStringList excluded{u"gitlab"_s, u"git"_s, u"www"_s, u"code"_s};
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
    return u"gitlab_"_s + label;
}

ConnectorIdentity GitLabProvider::test(const FormValues &values) const
{
    const GitLabHost host = gitlabParsedHost(values);
    const QString token = checkedToken(values);
    CheckScope check;
    const GitLabClient client = GitLabAPI::client(host.api, token, m_http);
    const auto user = GitLabClient::decode<GitLabUser>(client.get(client.url(QStringList{u"user"_s}), std::nullopt));
    QStringList summary{user.name ? user.username + u" \u00B7 "_s + *user.name : user.username, host.name};
    std::optional<GitLabTokenMetadata> metadata;
    try {
        metadata = GitLabClient::decode<GitLabTokenMetadata>(
            client.get(client.url(QStringList{u"personal_access_tokens"_s, u"self"_s}), std::nullopt));
    } catch (const std::exception &) {
        // An instance without the token endpoint, or a token that may not
        // read it, still signed in.
    }
    if (metadata) {
        const QStringList scopes = metadata->scopes.value_or(QStringList());
        summary.append(scopes.isEmpty() ? u"no scopes"_s : u"scopes: "_s + scopes.join(u", "_s));
        if (!scopes.contains(u"read_api"_s) && !scopes.contains(u"api"_s))
            summary.append(u"Monitors need the read_api scope: create a token with it."_s);
        summary.append(metadata->expiresAt ? u"expires "_s + *metadata->expiresAt : u"never expires"_s);
    }
    return ConnectorIdentity{summary, std::nullopt};
}

GitLabClient GitLabProvider::client(const std::optional<QString> &connector) const
{
    const SignIn signedIn = signIn(connector);
    return GitLabAPI::client(*api(signedIn.connector), signedIn.token, m_http);
}

QueryAnswer GitLabProvider::run(const WatchDefinition &definition, const QString &) const
{
    QueryAnswer answer;
    answer.result = kinds().run(definition.kind, definition.body, m_now(), [&] { return client(definition.connection); });
    return answer;
}

std::optional<QString> GitLabProvider::queryProblem(const QString &kind, const QString &query) const
{
    return kinds().problem(kind, query, m_now());
}

// ---------------------------------------------------------------- context

namespace {

using GitLabFacts = std::optional<QList<ItemDetailFact>>;

ItemDetailFact gitlabProjectsFact(const QStringList &projects)
{
    return {projects.size() == 1 ? u"Project"_s : u"Projects"_s,
            projects.isEmpty() ? u"Every project"_s : projects.join(u", "_s)};
}

void gitlabWatching(QList<ItemDetailFact> &facts, const QStringList &parts)
{
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present.append(part);
    }
    if (!present.isEmpty())
        facts.append({u"Watching"_s, present.join(u" \u00B7 "_s)});
}

GitLabFacts gitlabChangesCard(const QString &text, bool reviews)
{
    const auto form = GitLabChangesForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts{gitlabProjectsFact(form->projects)};
    QStringList parts;
    if (reviews) {
        parts.append(u"Waiting for your review"_s);
    } else {
        if (form->scope == u"assigned"_s)
            parts.append(u"Assigned to you"_s);
        else if (form->scope == u"reviews"_s)
            parts.append(u"Waiting for your review"_s);
        else if (form->scope == u"authored"_s)
            parts.append(u"Yours"_s);
        else
            parts.append(u"All"_s);
        parts.append(GitLabQueryWords::readable(form->state));
    }
    parts.append(form->labels.join(u", "_s));
    if (form->excludesDrafts)
        parts.append(u"No drafts"_s);
    gitlabWatching(facts, parts);
    return facts;
}

GitLabFacts gitlabPipelinesCard(const QString &text)
{
    const auto form = GitLabPipelinesForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts{gitlabProjectsFact(form->projects)};
    gitlabWatching(facts, {GitLabQueryWords::readable(form->status), form->ref.isEmpty() ? QString() : u"on "_s + form->ref,
                           GitLabQueryWords::readable(form->source)});
    return facts;
}

GitLabFacts gitlabReleasesCard(const QString &text)
{
    const auto form = GitLabReleasesForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QList<ItemDetailFact> facts{gitlabProjectsFact(form->projects)};
    gitlabWatching(facts, {form->watchesTags ? u"New tags"_s : u"New releases"_s});
    return facts;
}

GitLabFacts gitlabTodosCard(const QString &text)
{
    const auto form = GitLabTodosForm::fromQuery(text);
    if (!form)
        return std::nullopt;
    QStringList actions;
    for (const QString &action : GitLabTodos::allActions()) {
        if (form->actions.contains(action))
            actions.append(GitLabQueryWords::readable(action));
    }
    QList<ItemDetailFact> facts{{form->state == u"done"_s ? u"Done to-dos"_s : u"To-dos"_s,
                                 actions.isEmpty() ? u"Every action"_s : actions.join(u", "_s)}};
    QStringList types;
    for (const QString &type : GitLabTodosForm::allTypes()) {
        if (form->types.contains(type))
            types.append(GitLabQueryWords::readable(type));
    }
    if (!types.isEmpty())
        facts.append({u"On"_s, types.join(u", "_s)});
    return facts;
}

[[noreturn]] void gitlabUnknownRow()
{
    throw GitLabError::invalid(u"This alert's row does not say which GitLab item it is."_s);
}

using GitLabSignIn = std::function<GitLabClient()>;

ItemDetail gitlabChangeDetail(const SavedFields &row, const GitLabSignIn &signIn)
{
    const auto project = row.number(u"PROJECT_ID"_s);
    const auto number = row.number(u"NUMBER"_s);
    if (!project || !number)
        gitlabUnknownRow();
    const QString list = row[u"TYPE"_s] == u"issue"_s ? u"issues"_s : u"merge_requests"_s;
    return GitLabItems::change(*project, list, *number, signIn());
}

ItemDetail gitlabTodoDetail(const SavedFields &row, const GitLabSignIn &signIn)
{
    const auto card = GitLabItems::todo(row);
    if (!card)
        gitlabUnknownRow();
    const QString type = row[u"TYPE"_s].value_or(QString());
    const QString list = type == u"MergeRequest"_s ? u"merge_requests"_s : type == u"Issue"_s ? u"issues"_s : QString();
    const auto project = row.number(u"PROJECT_ID"_s);
    const auto number = row.number(u"NUMBER"_s);
    if (list.isEmpty() || !project || !number) {
        ItemDetail item = *card;
        item.isLive = true;
        return item;
    }
    ItemDetail item = GitLabItems::change(*project, list, *number, signIn());
    item.facts.prepend({u"To-do"_s, card->state.value_or(QString())});
    return item;
}

template <typename Build>
ServiceKind<GitLabClient>::Parser gitlabParser(Build build)
{
    return [=](const QString &text, const QDateTime &now) -> std::unique_ptr<GitLabMonitor> { return build(text, now); };
}

} // namespace

const KindTable<GitLabClient> &GitLabProvider::kinds()
{
    using Kind = GitLabChanges::Kind;
    const auto changes = [](Kind kind) {
        return gitlabParser([kind](const QString &text, const QDateTime &) { return std::make_unique<GitLabChanges>(text, kind); });
    };
    static const KindTable<GitLabClient> table(
        {
            {&reviewRequests, changes(Kind::reviews), [](const QString &text) { return gitlabChangesCard(text, true); },
             [](const SavedFields &row) { return GitLabItems::change(row, true); }, gitlabChangeDetail},
            {&mergeRequests, changes(Kind::mergeRequests),
             [](const QString &text) { return gitlabChangesCard(text, false); },
             [](const SavedFields &row) { return GitLabItems::change(row, false); }, gitlabChangeDetail},
            {&issues, changes(Kind::issues), [](const QString &text) { return gitlabChangesCard(text, false); },
             [](const SavedFields &row) { return GitLabItems::change(row, false); }, gitlabChangeDetail},
            {&pipelines,
             gitlabParser([](const QString &text, const QDateTime &now) { return std::make_unique<GitLabPipelines>(text, now); }),
             gitlabPipelinesCard, [](const SavedFields &row) { return GitLabItems::pipeline(row); },
             [](const SavedFields &row, const GitLabSignIn &signIn) {
                 const auto project = row.number(u"PROJECT_ID"_s);
                 const auto id = row.number(u"ID"_s);
                 if (!project || !id)
                     gitlabUnknownRow();
                 return GitLabItems::pipeline(*project, *id, row[u"PROJECT"_s], signIn());
             }},
            {&releases,
             gitlabParser([](const QString &text, const QDateTime &now) { return std::make_unique<GitLabReleases>(text, now); }),
             gitlabReleasesCard, [](const SavedFields &row) { return GitLabItems::release(row); },
             [](const SavedFields &row, const GitLabSignIn &signIn) {
                 const auto project = row[u"PROJECT"_s];
                 const auto tag = row[u"TAG"_s];
                 // A saved row is outside input: a tag that could name another
                 // path is refused before any request.
                 if (!project || !tag || !GitLabQueryWords::isProject(*project) || tag->contains(u'/')
                     || tag->contains(u".."_s))
                     gitlabUnknownRow();
                 return GitLabItems::release(*project, *tag, row[u"KIND"_s] == u"tag"_s, signIn());
             }},
            {&todos, gitlabParser([](const QString &text, const QDateTime &) { return std::make_unique<GitLabTodos>(text); }),
             gitlabTodosCard, [](const SavedFields &row) { return GitLabItems::todo(row); }, gitlabTodoDetail},
        },
        [](const QString &kind) { throw GitLabError::unknownKind(kind); });
    return table;
}

QList<ItemDetailFact> GitLabProvider::context(const WatchDefinition &definition) const
{
    QStringList lines;
    for (const QString &line : Text::splitLines(definition.body)) {
        if (!line.isEmpty())
            lines.append(line);
    }
    const QString text = Text::trimmedSpacesAndTabs(lines.join(u' '));
    if (const auto facts = kinds().card(definition.kind, text))
        return *facts;
    return {{u"Query"_s, text.isEmpty() ? u"Defaults"_s : text}};
}

std::optional<ItemDetail> GitLabProvider::item(const SavedFieldValues &fields, const QString &kind) const
{
    return kinds().item(SavedFields(fields), kind);
}

ItemDetail GitLabProvider::detail(const SavedFieldValues &fields, const QString &kind,
                                  const std::optional<QString> &connector) const
{
    return kinds().detail(SavedFields(fields), kind, [&] { return client(connector); });
}
