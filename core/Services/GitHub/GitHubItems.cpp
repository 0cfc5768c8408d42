/*
 * Builds the detail view of an issue, pull request, workflow run or release, each in two ways. The
 * overloads taking a saved row use just the stored columns, need no network and return none when a
 * column they depend on is missing. The overloads taking a client read the item again from GitHub,
 * add what rows do not hold, such as bodies, comments and avatars, and mark the result as live.
 * Both ways share the CodeHosting state mapping and the small helpers here, so the same state gets
 * the same label and tone.
 */
#include "Services/GitHub/GitHubItems.h"

#include "Services/CodeHosting/CodeHosting.h"
#include "Services/GitHub/GitHubProvider.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QTimeZone>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;

namespace {

struct Account : Wire::Record<Account> {
    QString login;
    std::optional<QString> avatarUrl;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"login", &Account::login), Wire::field(u"avatar_url", &Account::avatarUrl));
    }
};

std::optional<ItemDetail::Person> person(const std::optional<Account> &account)
{
    if (!account)
        return std::nullopt;
    return ItemDetail::Person{account->login, WebLink::image(account->avatarUrl)};
}

// Saved rows store names alone, so a person built from one has no picture.
std::optional<ItemDetail::Person> namedPerson(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    return ItemDetail::Person{*name, std::nullopt};
}

// Serves pull requests as well, because GitHub's issues address answers for both; pullRequest is
// set just for those.
struct Issue : Wire::Record<Issue> {
    struct Label : Wire::Record<Label> {
        std::optional<QString> name, color;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"name", &Label::name), Wire::field(u"color", &Label::color));
        }
    };
    struct PullRequest : Wire::Record<PullRequest> {
        std::optional<QString> mergedAt;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"merged_at", &PullRequest::mergedAt)); }
    };
    std::optional<QString> title, state, stateReason, htmlUrl;
    std::optional<Account> user;
    std::optional<QList<Label>> labels;
    std::optional<QList<Account>> assignees;
    // The number of comments, not the comments themselves; the live issue overload uses it to work
    // out which page to ask for.
    qint64 comments = 0;
    std::optional<QString> createdAt;
    std::optional<bool> draft;
    std::optional<PullRequest> pullRequest;
    // GitHub sends this field when the request asks for the full media type; without that header
    // it stays empty.
    std::optional<QString> bodyHtml;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"title", &Issue::title), Wire::field(u"state", &Issue::state),
                            Wire::field(u"state_reason", &Issue::stateReason), Wire::field(u"html_url", &Issue::htmlUrl),
                            Wire::field(u"user", &Issue::user), Wire::field(u"labels", &Issue::labels),
                            Wire::field(u"assignees", &Issue::assignees), Wire::field(u"comments", &Issue::comments),
                            Wire::field(u"created_at", &Issue::createdAt), Wire::field(u"draft", &Issue::draft),
                            Wire::field(u"pull_request", &Issue::pullRequest), Wire::field(u"body_html", &Issue::bodyHtml));
    }
};

struct Comment : Wire::Record<Comment> {
    qint64 id = 0;
    std::optional<Account> user;
    std::optional<QString> createdAt, bodyHtml;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &Comment::id), Wire::field(u"user", &Comment::user),
                            Wire::field(u"created_at", &Comment::createdAt), Wire::field(u"body_html", &Comment::bodyHtml));
    }
};

struct Run : Wire::Record<Run> {
    // The conclusion is empty until the run has finished; until then status is what describes it.
    std::optional<QString> name, displayTitle, headBranch, headSha, event, status, conclusion;
    std::optional<qint64> runNumber, runAttempt;
    std::optional<Account> actor;
    std::optional<QString> runStartedAt, createdAt, updatedAt, htmlUrl;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &Run::name), Wire::field(u"display_title", &Run::displayTitle),
                            Wire::field(u"head_branch", &Run::headBranch), Wire::field(u"head_sha", &Run::headSha),
                            Wire::field(u"event", &Run::event), Wire::field(u"status", &Run::status),
                            Wire::field(u"conclusion", &Run::conclusion), Wire::field(u"run_number", &Run::runNumber),
                            Wire::field(u"run_attempt", &Run::runAttempt), Wire::field(u"actor", &Run::actor),
                            Wire::field(u"run_started_at", &Run::runStartedAt),
                            Wire::field(u"created_at", &Run::createdAt), Wire::field(u"updated_at", &Run::updatedAt),
                            Wire::field(u"html_url", &Run::htmlUrl));
    }
};

// How many elements an array has.
struct Count {
    // Decodes an array for its length alone, so the shape of a release's assets does not matter,
    // though a value that is not an array is still an error.
    qsizetype size = 0;
    static Count decode(const JsonReader &r)
    {
        r.requireKind(JSONValue::Kind::array, u"an array");
        return {r.size()};
    }
};

struct Release : Wire::Record<Release> {
    std::optional<QString> tagName, name;
    std::optional<bool> prerelease;
    std::optional<QString> targetCommitish;
    std::optional<Account> author;
    std::optional<QString> createdAt, publishedAt, htmlUrl, bodyHtml;
    std::optional<Count> assets;
    static constexpr auto wire()
    {
        using R = Release;
        return Wire::fields(Wire::field(u"tag_name", &R::tagName), Wire::field(u"name", &R::name),
                            Wire::field(u"prerelease", &R::prerelease),
                            Wire::field(u"target_commitish", &R::targetCommitish), Wire::field(u"author", &R::author),
                            Wire::field(u"created_at", &R::createdAt), Wire::field(u"published_at", &R::publishedAt),
                            Wire::field(u"html_url", &R::htmlUrl), Wire::field(u"body_html", &R::bodyHtml),
                            Wire::field(u"assets", &R::assets));
    }
};

const HTTPHeaders &fullMediaType()
{
    // Asks GitHub for rendered HTML bodies. Issues, comments and releases need it; a run has no
    // body and is fetched without it.
    static const HTTPHeaders headers{{u"Accept"_s, u"application/vnd.github.full+json"_s}};
    return headers;
}

// The repository is passed as the subject, so a failure names it. The call goes through the client
// directly and not GitHubAPI::get, so a cannot-read error carries no permission name and is worded
// in general terms.
template <typename T>
T fetch(const GitHubClient &client, const QString &path, const QList<URLEncoding::QueryItem> &query,
        const QString &repository, const HTTPHeaders &extra = {})
{
    return GitHubClient::decode<T>(client.get(client.url(path, query), repository, extra));
}

QString runReference(const QString &repository, const std::optional<QString> &workflow,
                     const std::optional<QString> &number)
{
    // Gives "acme/api · Build #42", or "acme/api · Build" without a number. Without a workflow the
    // number is dropped too, as it would have nothing to refer to.
    if (!workflow)
        return repository;
    QString text = repository + u" \u00B7 "_s + *workflow;
    if (number)
        text += u" #"_s + *number;
    return text;
}

std::optional<QString> nonBlankHTML(const std::optional<QString> &html)
{
    return PlainText::nonBlank(html);
}

// Tests whether a value is present, not whether it has text: an empty first string wins over the
// second and the fallback.
QString otherwise(const std::optional<QString> &first, const std::optional<QString> &second, const QString &fallback)
{
    if (first)
        return *first;
    if (second)
        return *second;
    return fallback;
}

} // namespace

std::optional<QString> GitHubItems::repository(const SavedFields &row)
{
    // None stands for both a missing column and a value that is not a repository name, so a caller
    // has one case to handle.
    const auto repository = row[u"REPO"_s];
    if (!repository || !GitHubQueryWords::isRepository(*repository))
        return std::nullopt;
    return repository;
}

std::optional<ItemDetail> GitHubItems::issue(const SavedFields &row, bool awaitingReview)
{
    const auto repository = row[u"REPO"_s];
    const auto number = row[u"NUMBER"_s];
    // Both are needed for the reference, "acme/api #12", so a row without either gives no item.
    if (!repository || !number)
        return std::nullopt;
    // Review rows have no TYPE column, so the flag has to say that they are pull requests. An
    // absent column compares unequal to any text, which also makes draft false for rows without
    // DRAFT.
    const bool isChange = awaitingReview || row[u"TYPE"_s] == u"pull request"_s;
    const bool draft = row[u"DRAFT"_s] == u"true"_s;
    std::optional<QString> state = row[u"STATE"_s];
    // Review rows have no STATE column either, and one waiting for review is shown as open.
    if (!state && awaitingReview)
        state = u"open"_s;
    // Merged is passed as false because a saved row already says "merged" in its state; the reason
    // for closing is not stored.
    const auto [label, tone] = CodeHosting::reviewState(state, isChange, draft, false, std::nullopt);
    ItemDetail item;
    item.reference = *repository + u" #"_s + *number;
    item.title = row[u"TITLE"_s].value_or(QString());
    item.state = label;
    item.tone = tone;
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = namedPerson(row[u"AUTHOR"_s]);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    for (const QString &name : row.list(u"ASSIGNEES"_s))
        item.assignees.append({name, std::nullopt});
    // Rows hold label names without colours, unlike the live overload.
    for (const QString &name : row.list(u"LABELS"_s))
        item.labels.append({name, std::nullopt});
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> GitHubItems::run(const SavedFields &row)
{
    const auto repository = row[u"REPO"_s];
    if (!repository)
        return std::nullopt;
    // Only the conclusion is stored in the row, so there is no status to fall back on as in the
    // live overload.
    const auto [label, tone] = CodeHosting::runState(row[u"CONCLUSION"_s]);
    ItemDetail item;
    item.reference = runReference(*repository, row[u"WORKFLOW"_s], row[u"RUN"_s]);
    item.title = otherwise(row[u"TITLE"_s], row[u"WORKFLOW"_s], u"Workflow run"_s);
    item.state = label;
    item.tone = tone;
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = namedPerson(row[u"ACTOR"_s]);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    item.facts = CodeHosting::runFacts(row[u"BRANCH"_s], row[u"SHA"_s], row[u"EVENT"_s], row.number(u"ATTEMPT"_s));
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> GitHubItems::release(const SavedFields &row)
{
    const auto repository = row[u"REPO"_s];
    const auto tag = row[u"TAG"_s];
    // The tag is required because it is both a fact of its own and the title of a release without
    // a name.
    if (!repository || !tag)
        return std::nullopt;
    const bool prerelease = row[u"PRERELEASE"_s] == u"true"_s;
    ItemDetail item;
    item.reference = *repository;
    item.title = row[u"NAME"_s].value_or(*tag);
    item.state = prerelease ? u"Pre-release"_s : u"Published"_s;
    item.tone = prerelease ? Tone::warning : Tone::success;
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = namedPerson(row[u"AUTHOR"_s]);
    item.date = row.date(u"PUBLISHED"_s, QTimeZone::systemTimeZone());
    item.facts = {{u"Tag"_s, *tag}};
    item.remoteImages = true;
    return item;
}

ItemDetail GitHubItems::issue(const QString &repository, qint64 number, const GitHubClient &client)
{
    const QString path = u"repos/"_s + repository + u"/issues/"_s + QString::number(number);
    const Issue issue = fetch<Issue>(client, path, {}, repository, fullMediaType());
    QList<Comment> comments;
    if (issue.comments > 0) {
        // Rounds up to the last page of 100: 100 comments give page 1, 101 give page 2, 250 give
        // page 3. Subtracting one first keeps exact hundreds from asking for an empty page.
        const qint64 last = (issue.comments - 1) / 100 + 1;
        const auto page = [&](qint64 p) {
            return fetch<QList<Comment>>(client, path + u"/comments"_s,
                                         {{u"per_page"_s, u"100"_s}, {u"page"_s, QString::number(p)}}, repository,
                                         fullMediaType());
        };
        // GitHub lists an issue's comments oldest first, so the newest are on the last page.
        comments = page(last);
        // With 203 comments the last page holds 3, so page 2 is read as well and put in front to
        // keep the order. The check for more than 100 guarantees that there is an earlier page;
        // without it an issue with 3 comments would ask for page 0.
        if (comments.size() <= 4 && issue.comments > 100)
            comments = page(last - 1) + comments;
        // Keeps the newest five, still oldest first: of the 103 read in the example above, the
        // last five remain.
        if (comments.size() > 5)
            comments = comments.mid(comments.size() - 5);
    }
    // Here the merge time is known, so merged is passed on its own, together with the reason an
    // issue was closed.
    const auto [label, tone] = CodeHosting::reviewState(issue.state, issue.pullRequest.has_value(),
                                                        issue.draft.value_or(false),
                                                        issue.pullRequest && issue.pullRequest->mergedAt,
                                                        issue.stateReason);
    ItemDetail item;
    item.reference = repository + u" #"_s + QString::number(number);
    item.title = issue.title.value_or(QString());
    item.state = label;
    item.tone = tone;
    item.url = WebLink::url(issue.htmlUrl);
    item.author = person(issue.user);
    item.date = ISOTime::date(issue.createdAt);
    // Dereferencing is sound because person returns none just for an empty account, and every
    // entry of this list is an account.
    for (const Account &assignee : issue.assignees.value_or(QList<Account>()))
        item.assignees.append(*person(assignee));
    for (const Issue::Label &labelled : issue.labels.value_or(QList<Issue::Label>())) {
        if (labelled.name)
            item.labels.append({*labelled.name, labelled.color});
    }
    item.bodyHTML = nonBlankHTML(issue.bodyHtml);
    for (const Comment &comment : comments)
        item.comments.append({QString::number(comment.id), person(comment.user), ISOTime::date(comment.createdAt),
                              comment.bodyHtml.value_or(QString()), false});
    // The full count, which can be larger than the number of comments attached above.
    item.commentCount = issue.comments;
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

ItemDetail GitHubItems::run(const QString &repository, qint64 id, const GitHubClient &client)
{
    const Run run = fetch<Run>(client, u"repos/"_s + repository + u"/actions/runs/"_s + QString::number(id), {},
                               repository);
    // A finished run shows its conclusion, such as "failure"; one still going has none and shows
    // its status, such as "in_progress".
    const auto [label, tone] = CodeHosting::runState(run.conclusion ? run.conclusion : run.status);
    ItemDetail item;
    item.facts = CodeHosting::runFacts(run.headBranch, run.headSha, run.event, run.runAttempt);
    const auto started = ISOTime::date(run.runStartedAt);
    const auto updated = ISOTime::date(run.updatedAt);
    // The last update stands for the end of the run, which makes sense only once it has completed.
    // Requiring it to be later than the start rules out a zero or negative duration; a start at
    // 10:00:00 and an update at 10:02:30 give 150 seconds.
    if (run.status == u"completed"_s && started && updated && *updated > *started)
        item.facts.append({u"Duration"_s, Durations::text(double(started->secsTo(*updated)))});
    item.reference = runReference(repository, run.name,
                                  run.runNumber ? std::optional(QString::number(*run.runNumber)) : std::nullopt);
    item.title = otherwise(run.displayTitle, run.name, u"Workflow run"_s);
    item.state = label;
    item.tone = tone;
    item.url = WebLink::url(run.htmlUrl);
    item.author = person(run.actor);
    // The creation time stands in when GitHub gives no start, or one that cannot be read as a
    // date.
    item.date = started ? started : ISOTime::date(run.createdAt);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

ItemDetail GitHubItems::release(const QString &repository, qint64 id, const GitHubClient &client)
{
    const Release release = fetch<Release>(client, u"repos/"_s + repository + u"/releases/"_s + QString::number(id),
                                           {}, repository, fullMediaType());
    ItemDetail item;
    // A name of nothing but white space is passed over for the tag, and a missing tag for the word
    // "Release". The saved-row overload falls back on the tag only when the name is absent.
    if (release.name && !Text::trimmedWhitespaceAndNewlines(*release.name).isEmpty())
        item.title = *release.name;
    else
        item.title = release.tagName.value_or(u"Release"_s);
    const bool prerelease = release.prerelease.value_or(false);
    item.state = prerelease ? u"Pre-release"_s : u"Published"_s;
    item.tone = prerelease ? Tone::warning : Tone::success;
    // Facts are added only when there is something to show, so a release without assets has no
    // "Assets" line saying 0.
    if (release.tagName && !release.tagName->isEmpty())
        item.facts.append({u"Tag"_s, *release.tagName});
    if (release.targetCommitish && !release.targetCommitish->isEmpty())
        item.facts.append({u"Target"_s, *release.targetCommitish});
    if (release.assets && release.assets->size > 0)
        item.facts.append({u"Assets"_s, QString::number(release.assets->size)});
    item.reference = repository;
    item.url = WebLink::url(release.htmlUrl);
    item.author = person(release.author);
    // A draft release has no publication date, so the creation date is used for it.
    const auto published = ISOTime::date(release.publishedAt);
    item.date = published ? published : ISOTime::date(release.createdAt);
    item.bodyHTML = nonBlankHTML(release.bodyHtml);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// ---------------------------------------------------------------- the provider's side

QString GitHubProvider::openTitle() const
{
    return u"Open on GitHub"_s;
}
