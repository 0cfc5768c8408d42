/*
 * Describes the GitLab service to the application: the sign-in form, the table of monitor kinds,
 * and the check of who a token belongs to. A kind's entry in kinds() ties together its texts, a
 * parser that builds the monitor, a card that sums up a query, and two views of a row, one from
 * saved fields and one fetched. Cards go through the query forms and make no request. Fetched
 * details first check the saved row and only then call the sign-in function, which supplies the
 * client. session() builds such a client from a connector and token, and identity() uses one to
 * describe the account.
 */
#include "Services/GitLab/GitLabProvider.h"

#include "REST/ServiceHosts.h"
#include "Services/GitLab/GitLabItems.h"
#include "Services/GitLab/GitLabMonitors.h"
#include "Services/GitLab/GitLabQueryForms.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

namespace {

// identity() reads a missing scope list as no scopes and a missing expiry as a token that does not
// expire.
struct GitLabTokenMetadata : Wire::Record<GitLabTokenMetadata> {
    std::optional<QStringList> scopes;
    std::optional<QString> expiresAt;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"scopes", &GitLabTokenMetadata::scopes),
                            Wire::field(u"expires_at", &GitLabTokenMetadata::expiresAt));
    }
};

QList<ConnectorField> gitlabFields()
{
    const QString host = GitLabNames::publicHost();
    const QString example = GitLabNames::exampleServer();
    // The ids are keys for the typed values: suggestedName() looks up "host" by the same word, so
    // renaming one means changing both.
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

} // namespace

// The kinds are handed over as the address of the function, not as a finished table, so the table
// is built at the first call. http is kept here because session() needs it for each client.
GitLabProvider::GitLabProvider(LocalConnectorStore store, std::shared_ptr<HTTPFetching> http, NowFunction now)
    : ServiceProvider(std::move(store), {.id = u"gitlab"_s,
                                         .name = u"GitLab"_s,
                                         .queryLanguage = u"GitLab filters"_s,
                                         .suggestedName = u"gitlab"_s,
                                         .connector = ServiceHosts::connector<GitLabHost, GitLabError>(),
                                         .fields = gitlabFields(),
                                         .kinds = &kinds,
                                         .unwritten = u"Defaults"_s,
                                         .now = std::move(now)}),
      m_http(std::move(http))
{
}

std::optional<QString> GitLabProvider::savedProblem(const StoredConnector &connector) const
{
    return ServiceHosts::savedAPIProblem(connector);
}

// Proposes "gitlab" for the public service and "gitlab_" plus a label taken from the host for a
// self-managed one.
QString GitLabProvider::suggestedName(const FormValues &values) const
{
    const auto parsed = GitLabHost::parse(values.value(u"host"_s));
    const auto *host = std::get_if<GitLabHost>(&parsed);
    // Text that does not parse as an address gets the plain name too, so a half-filled form yields
    // a suggestion instead of an error.
    if (!host || *host == GitLabHost::dotCom())
        return u"gitlab"_s;
    QString bare = host->name;
    // Cuts at the first port or path separator, so "host:8443/gitlab" leaves "host" and neither
    // the port nor the folder ends up in the label.
    for (qsizetype i = 0; i < bare.size(); ++i) {
        if (bare[i] == u':' || bare[i] == u'/') {
            bare.truncate(i);
            break;
        }
    }
    // The listed words are passed along as ones too general to tell one server from another.
    return u"gitlab_"_s + ServiceHosts::label(bare, {u"gitlab"_s, u"git"_s, u"www"_s, u"code"_s});
}

// ---------------------------------------------------------------- context

namespace {

using GitLabFacts = std::optional<QList<ItemDetailFact>>;

// An empty list means no project filter, so it reads "Every project" under the plural label; only
// exactly one project gets the singular.
ItemDetailFact gitlabProjectsFact(const QStringList &projects)
{
    return {projects.size() == 1 ? u"Project"_s : u"Projects"_s,
            projects.isEmpty() ? u"Every project"_s : projects.join(u", "_s)};
}

// Empty parts are dropped, which lets callers pass optional pieces without testing them. If
// nothing remains, no "Watching" fact is added.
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

// Serves three kinds. The reviews flag is set for review requests, whose scope is fixed, so the
// card states it without looking at the form's scope or state. A text the form cannot read gives
// no card.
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
        // Any scope other than the three named here reads as "All".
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
    // Without labels the join gives an empty string, which gitlabWatching leaves out.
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
    // A ref "main" is shown as "on main". The test for an empty ref is needed because "on " alone
    // would not be empty and would be kept.
    gitlabWatching(facts, {GitLabQueryWords::readable(form->status), form->ref.isEmpty() ? QString() : u"on "_s + form->ref,
                           GitLabQueryWords::readable(form->source)});
    return facts;
}

// The card shows only the projects and whether tags or releases are watched, as a release query
// has no other filters.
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
    // Walks the full list instead of the form's own, so the card does not depend on typing order:
    // action:mentioned,assigned still lists assigned first.
    for (const QString &action : GitLabTodos::allActions()) {
        if (form->actions.contains(action))
            actions.append(GitLabQueryWords::readable(action));
    }
    // The state picks the label and the actions make up the value, so a query without actions
    // reads "Every action".
    QList<ItemDetailFact> facts{{form->state == u"done"_s ? u"Done to-dos"_s : u"To-dos"_s,
                                 actions.isEmpty() ? u"Every action"_s : actions.join(u", "_s)}};
    QStringList types;
    for (const QString &type : GitLabTodosForm::allTypes()) {
        if (form->types.contains(type))
            types.append(GitLabQueryWords::readable(type));
    }
    // With no type chosen the fact is omitted, whereas a missing action choice is spelled out
    // above.
    if (!types.isEmpty())
        facts.append({u"On"_s, types.join(u", "_s)});
    return facts;
}

using GitLabSignIn = std::function<GitLabClient()>;

// Fetches the merge request or issue a saved row stands for. signIn() comes last, so a row without
// usable numbers is turned down before any client is made.
ItemDetail gitlabChangeDetail(const SavedFields &row, const GitLabSignIn &signIn)
{
    const auto project = row.number(u"PROJECT_ID"_s);
    const auto number = row.number(u"NUMBER"_s);
    // unknownRow() must not return: both optionals are dereferenced right after this check.
    if (!project || !number)
        GitLabProvider::kinds().unknownRow();
    // The list name becomes part of the request. Every TYPE except "issue", a missing one
    // included, is taken as a merge request.
    const QString list = row[u"TYPE"_s] == u"issue"_s ? u"issues"_s : u"merge_requests"_s;
    return GitLabItems::change(*project, list, *number, signIn());
}

// Shows the merge request or issue behind a to-do where there is one, and otherwise the to-do as
// saved.
ItemDetail gitlabTodoDetail(const SavedFields &row, const GitLabSignIn &signIn)
{
    const auto card = GitLabItems::todo(row);
    if (!card)
        GitLabProvider::kinds().unknownRow();
    const QString type = row[u"TYPE"_s].value_or(QString());
    // To-do rows keep GitLab's own type names, so this compares with "MergeRequest" and "Issue",
    // not with the lower-case "issue" found in the rows above.
    const QString list = type == u"MergeRequest"_s ? u"merge_requests"_s : type == u"Issue"_s ? u"issues"_s : QString();
    const auto project = row.number(u"PROJECT_ID"_s);
    const auto number = row.number(u"NUMBER"_s);
    // Other targets, such as a commit or an epic, and rows lacking a number end here. The card
    // made from the saved row is the whole answer, and signIn() is not called.
    if (list.isEmpty() || !project || !number) {
        ItemDetail item = *card;
        item.isLive = true;
        return item;
    }
    ItemDetail item = GitLabItems::change(*project, list, *number, signIn());
    // The fetched item describes the target and knows nothing of the to-do, so the to-do's state
    // is put in front of its facts.
    item.facts.prepend({u"To-do"_s, card->state.value_or(QString())});
    return item;
}

// Lets each kind supply a builder that returns its own monitor class. The builder is captured by
// copy, so the parser stays valid after the call that made it.
template <typename Build>
ServiceKind<GitLabClient>::Parser gitlabParser(Build build)
{
    // The spelled-out return type is what converts a unique_ptr to a concrete monitor into one to
    // GitLabMonitor.
    return [=](const QString &text, const QDateTime &now) -> std::unique_ptr<GitLabMonitor> { return build(text, now); };
}

} // namespace

// The table is a static local, built once at the first call. Its functions call kinds() themselves
// to report an unknown row, which works because they run later; calling it while the table is
// being built would re-enter the initialization, which C++ does not allow.
const KindTable<GitLabClient> &GitLabProvider::kinds()
{
    using Kind = GitLabChanges::Kind;
    // One parser factory for the three kinds backed by GitLabChanges. The clock is ignored because
    // that class takes none. kind is captured by value, since the parser outlives this call.
    const auto changes = [](Kind kind) {
        return gitlabParser(
            [kind](const QString &text, const QDateTime &) { return std::make_unique<GitLabChanges>(text, kind); });
    };
    // Names in identityColumns and in the braces of rowLine are column names. For pipelines,
    // releases and to-dos they must match the columns() lists of those monitors, so a renamed
    // column has to be renamed here as well.
    static const KindTable<GitLabClient> table(
        {
            {MonitorKind{.id = u"gitlab.review-requests"_s,
                         .title = u"Review requests"_s,
                         .subtitle = u"Open merge requests waiting for your review."_s,
                         .symbol = u"eye"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"scope:reviews -is:draft"_s,
                         .queryHint = u"scope:reviews, then optionally project:group/name (one or more, else every "
                                      u"project), label: (one or more) and -is:draft. The newest 100."_s,
                         .noun = {u"review request"_s, u"review requests"_s},
                         .rowLine = u"{PROJECT}!{NUMBER} {TITLE}"_s},
             changes(Kind::reviews), [](const QString &text) { return gitlabChangesCard(text, true); },
             [](const SavedFields &row) { return GitLabItems::change(row, true); }, gitlabChangeDetail},
            // The example watches open merge requests: every merged one ever
            // would fill the newest 100 at once, and a full answer is never compared.
            {MonitorKind{.id = u"gitlab.merge-requests"_s,
                         .title = u"Merge requests"_s,
                         .subtitle = u"Merge requests assigned to you, yours, or a project's."_s,
                         .symbol = u"arrow.triangle.merge"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"scope:authored"_s,
                         .queryHint = u"scope:assigned, reviews, authored or all (with a project); optionally "
                                      u"state:opened (unless given), merged, closed or all, project:, label: and "
                                      u"-is:draft. The newest 100."_s,
                         .noun = {u"merge request"_s, u"merge requests"_s},
                         .rowLine = u"{PROJECT}!{NUMBER} {TITLE}"_s},
             changes(Kind::mergeRequests),
             [](const QString &text) { return gitlabChangesCard(text, false); },
             [](const SavedFields &row) { return GitLabItems::change(row, false); }, gitlabChangeDetail},
            {MonitorKind{.id = u"gitlab.issues"_s,
                         .title = u"Issues"_s,
                         .subtitle = u"Issues assigned to you, yours, or a project's."_s,
                         .symbol = u"smallcircle.filled.circle"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"scope:assigned label:bug"_s,
                         .queryHint = u"scope:assigned, authored or all (with a project); optionally state:opened "
                                      u"(unless given), closed or all, project: and label:. The newest 100."_s,
                         .noun = {u"issue"_s, u"issues"_s},
                         .rowLine = u"{PROJECT}#{NUMBER} {TITLE}"_s},
             changes(Kind::issues), [](const QString &text) { return gitlabChangesCard(text, false); },
             [](const SavedFields &row) { return GitLabItems::change(row, false); }, gitlabChangeDetail},
            {MonitorKind{.id = u"gitlab.pipelines"_s,
                         .title = u"Failed pipelines"_s,
                         .subtitle = u"Alert when a CI/CD pipeline fails."_s,
                         .symbol = u"xmark.octagon"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"project:acme/api ref:main"_s,
                         .queryHint = u"project:group/name, one or more; optionally ref:, source: (push, schedule, "
                                      u"merge_request_event\u2026) and status: (failed unless given). Pipelines "
                                      u"updated in the last 7 days."_s,
                         .noun = {u"failed pipeline"_s, u"failed pipelines"_s},
                         .rowLine = u"{PROJECT} failed on {REF}"_s},
             gitlabParser([](const QString &text, const QDateTime &now) {
                 // This kind needs the clock: the start of its 7-day window is worked out from it.
                 return std::make_unique<GitLabPipelines>(text, now);
             }),
             gitlabPipelinesCard, [](const SavedFields &row) { return GitLabItems::pipeline(row); },
             [](const SavedFields &row, const GitLabSignIn &signIn) {
                 // The lookup uses the two numeric ids the monitor wrote as text into the row. The
                 // project's path is only passed along and, unlike them, may be missing.
                 const auto project = row.number(u"PROJECT_ID"_s);
                 const auto id = row.number(u"ID"_s);
                 if (!project || !id)
                     GitLabProvider::kinds().unknownRow();
                 return GitLabItems::pipeline(*project, *id, row[u"PROJECT"_s], signIn());
             }},
            {MonitorKind{.id = u"gitlab.releases"_s,
                         .title = u"New releases"_s,
                         .subtitle = u"Know when a project publishes a release or a tag."_s,
                         .symbol = u"tag"_s,
                         .identityColumns = {u"PROJECT"_s, u"TAG"_s},
                         .queryPlaceholder = u"project:gitlab-org/gitlab-runner"_s,
                         .queryHint = u"project:group/name, one or more; is:tag watches new tags instead of "
                                      u"releases. The last 30 days."_s,
                         .noun = {u"release"_s, u"releases"_s},
                         .rowLine = u"{PROJECT} {TAG}"_s},
             gitlabParser([](const QString &text, const QDateTime &now) {
                 // The clock gives both ends of the 30-day window, so each parse starts a fresh
                 // one.
                 return std::make_unique<GitLabReleases>(text, now);
             }),
             gitlabReleasesCard, [](const SavedFields &row) { return GitLabItems::release(row); },
             [](const SavedFields &row, const GitLabSignIn &signIn) {
                 // Release rows have no numeric id columns, so the project's path and the tag's
                 // name are all there is to find the item by.
                 const auto project = row[u"PROJECT"_s];
                 const auto tag = row[u"TAG"_s];
                 // A saved row is outside input: a tag that could name another
                 // path is refused before any request.
                 if (!project || !tag || !GitLabQueryWords::isProject(*project) || tag->contains(u'/')
                     || tag->contains(u".."_s))
                     GitLabProvider::kinds().unknownRow();
                 // Rows of both sorts come from this kind, and KIND selects the tag or the
                 // release. Anything but "tag" is looked up as a release.
                 return GitLabItems::release(*project, *tag, row[u"KIND"_s] == u"tag"_s, signIn());
             }},
            {MonitorKind{.id = u"gitlab.todos"_s,
                         .title = u"To-do items"_s,
                         .subtitle = u"What GitLab asks you to act on: reviews, mentions, failed pipelines."_s,
                         .symbol = u"checklist"_s,
                         .identityColumns = {u"ID"_s},
                         .queryPlaceholder = u"state:pending action:review_requested,mentioned,directly_addressed"_s,
                         .queryHint = u"state:pending (or done), then optionally action: (review_requested, "
                                      u"mentioned, directly_addressed, assigned, build_failed, approval_required, "
                                      u"unmergeable\u2026) and type: (merge_request, issue, commit, epic\u2026)."_s,
                         .noun = {u"to-do"_s, u"to-dos"_s},
                         .rowLine = u"{ACTION}: {TITLE}"_s},
             gitlabParser([](const QString &text, const QDateTime &) { return std::make_unique<GitLabTodos>(text); }),
             gitlabTodosCard, [](const SavedFields &row) { return GitLabItems::todo(row); }, gitlabTodoDetail},
        },
        KindErrors<GitLabError>{u"GitLab item"_s});
    return table;
}

// The connector's address is checked before the client is built from it. Each client is given the
// provider's one m_http, so they all send through the same object.
GitLabClient GitLabProvider::session(const SignIn &signIn) const
{
    return GitLabAPI::client(ServiceHosts::checkedAPI<GitLabError>(signIn.connector), signIn.token, m_http);
}

// Sums up an account in lines: user, host, then scopes and expiry if they can be read. Asking for
// the user is the real test of the token, so it stands outside the try block and its failure
// reaches the caller.
ConnectorIdentity GitLabProvider::identity(const GitLabClient &client) const
{
    // The host is parsed back from the client's own base address, so the summary names the server
    // that is actually asked.
    const GitLabHost host = ServiceHosts::parsed<GitLabHost, GitLabError>(client.base().toString());
    const auto user = GitLabClient::decode<GitLabUser>(client.get(client.url(QStringList{u"user"_s}), std::nullopt));
    // A user "dev1" with the display name "Dev One" reads "dev1 · Dev One"; without a display name
    // the username stands alone.
    QStringList summary{user.name ? user.username + u" \u00B7 "_s + *user.name : user.username, host.name};
    std::optional<GitLabTokenMetadata> metadata;
    // Any failure here, in the request or in decoding, leaves metadata empty, and the summary then
    // ends after the user and the host.
    try {
        metadata = GitLabClient::decode<GitLabTokenMetadata>(
            client.get(client.url(QStringList{u"personal_access_tokens"_s, u"self"_s}), std::nullopt));
    } catch (const std::exception &) {
        // An instance without the token endpoint, or a token that may not
        // read it, still signed in.
    }
    if (metadata) {
        // An absent list and an empty one are treated alike: both read "no scopes" and lead to the
        // hint below.
        const QStringList scopes = metadata->scopes.value_or(QStringList());
        summary.append(scopes.isEmpty() ? u"no scopes"_s : u"scopes: "_s + scopes.join(u", "_s));
        // Either scope will do, since api includes reading. A token with only read_user gets
        // "scopes: read_user" followed by this hint, but is not refused.
        if (!scopes.contains(u"read_api"_s) && !scopes.contains(u"api"_s))
            summary.append(u"Monitors need the read_api scope: create a token with it."_s);
        // This is reached only when the metadata was read, so "never expires" means that GitLab
        // gave no expiry, not that asking failed.
        summary.append(metadata->expiresAt ? u"expires "_s + *metadata->expiresAt : u"never expires"_s);
    }
    return ConnectorIdentity{summary, std::nullopt};
}

