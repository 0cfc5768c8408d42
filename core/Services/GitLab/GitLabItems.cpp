/*
 * Turns GitLab data into ItemDetail values by two routes. The functions that take a saved row
 * build a card from its cells and return nothing when a cell they need for identity is missing.
 * The functions that take a client read the same kind of thing from the REST API, decode it into
 * the private wire records below, and return an item marked isLive. Both routes share the state,
 * ref and wording helpers, so a card and its live item are labelled by the same rules. No state is
 * kept between calls, and the live functions send their requests one after another.
 */
#include "Services/GitLab/GitLabItems.h"

#include "Services/GitLab/GitLabMonitors.h"
#include "Support/Times.h"

#include <QtCore/QTimeZone>

#include <algorithm>

using namespace Qt::StringLiterals;
using Tone = ItemDetail::Tone;

namespace {

// A person known by name alone, with no avatar, as row cells and a tag's commit give it. No name
// gives no person, rather than one with an empty name.
std::optional<ItemDetail::Person> gitlabNamed(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    return ItemDetail::Person{*name, std::nullopt};
}

// The label is the username, not the display name, even when GitLab sends both.
std::optional<ItemDetail::Person> gitlabPerson(const std::optional<GitLabUser> &user)
{
    if (!user)
        return std::nullopt;
    return ItemDetail::Person{user->username, WebLink::image(user->avatarUrl)};
}

// Cuts a full reference at its first "!" or "#": "acme/api!12" stops at index 8 and gives
// "acme/api", and "acme/api#7" gives the same. Text without either mark comes back whole.
QString gitlabProjectOf(const QString &full)
{
    for (qsizetype i = 0; i < full.size(); ++i) {
        if (full[i] == u'!' || full[i] == u'#')
            return full.left(i);
    }
    return full;
}

// GitLab says "opened" where the shared review states are asked with "open". Other states pass
// through unchanged, and a missing one stays missing.
std::optional<QString> gitlabOpenAsOpen(const std::optional<QString> &state)
{
    if (state == u"opened"_s)
        return u"open"_s;
    return state;
}

} // namespace

std::optional<QString> GitLabItems::shortRef(const std::optional<QString> &ref)
{
    if (!ref)
        return std::nullopt;
    // The prefix is 11 characters long, so "refs/heads/main" becomes "main". The return right
    // after it means that only one prefix is taken: "refs/heads/refs/tags/x" becomes
    // "refs/tags/x".
    if (ref->startsWith(u"refs/heads/"_s))
        return ref->mid(11);
    if (ref->startsWith(u"refs/tags/"_s))
        return ref->mid(10);
    // A bare branch name, or a ref of another kind such as "refs/merge-requests/7/head", is kept
    // as it is.
    return ref;
}

// Translates GitLab's pipeline words for the shared run states. Words that need a GitLab label or
// tone are answered here, and whatever is left goes to CodeHosting::runState unchanged.
CodeHosting::State GitLabItems::pipelineState(const std::optional<QString> &status)
{
    if (!status)
        return CodeHosting::runState(std::nullopt);
    // GitLab's word is "failed", while the shared table is asked with "failure".
    if (*status == u"failed"_s)
        return CodeHosting::runState(u"failure"_s);
    if (*status == u"success"_s)
        return CodeHosting::runState(u"success"_s);
    // Statuses of a pipeline that has not finished share the progress tone but keep their own
    // wording, so "waiting_for_resource" shows as "Waiting for resource". The match is exact and
    // case-sensitive.
    static const QStringList progress{u"running"_s, u"pending"_s, u"created"_s, u"preparing"_s,
                                      u"waiting_for_resource"_s, u"scheduled"_s};
    if (progress.contains(*status))
        return {GitLabQueryWords::readable(*status), Tone::progress};
    // A manual pipeline waits for somebody to start it, so it gets the warning tone instead of
    // progress.
    if (*status == u"manual"_s)
        return {u"Manual"_s, Tone::warning};
    return CodeHosting::runState(status);
}

// ---------------------------------------------------------------- cards

std::optional<ItemDetail> GitLabItems::change(const SavedFields &row, bool awaitingReview)
{
    const auto project = row[u"PROJECT"_s];
    const auto number = row[u"NUMBER"_s];
    // Project and number together form the reference, so a row lacking either gives no card. The
    // other cells are optional.
    if (!project || !number)
        return std::nullopt;
    // A row counts as a merge request unless its TYPE is exactly "issue". A missing TYPE therefore
    // also means merge request, and awaitingReview settles it without looking at the cell.
    const bool isChange = awaitingReview || row[u"TYPE"_s] != u"issue"_s;
    std::optional<QString> state = row[u"STATE"_s];
    // A row awaiting review may carry no STATE and is then taken as open. The GitLab word is used
    // because gitlabOpenAsOpen translates it below. Outside that case a missing state stays
    // missing.
    if (!state && awaitingReview)
        state = u"opened"_s;
    const bool draft = row[u"DRAFT"_s] == u"true"_s;
    const auto [label, tone] = CodeHosting::reviewState(gitlabOpenAsOpen(state), isChange, draft, false, std::nullopt);
    ItemDetail item;
    // GitLab marks merge requests with "!" and issues with "#": project "acme/api" and number "12"
    // give "acme/api!12" or "acme/api#12".
    item.reference = *project + (isChange ? u"!"_s : u"#"_s) + *number;
    item.title = row[u"TITLE"_s].value_or(QString());
    item.state = label;
    item.tone = tone;
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = gitlabNamed(row[u"AUTHOR"_s]);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    for (const QString &name : row.list(u"ASSIGNEES"_s))
        item.assignees.append({name, std::nullopt});
    for (const QString &name : row.list(u"LABELS"_s))
        item.labels.append({name, std::nullopt});
    if (isChange) {
        if (const auto branch = row[u"BRANCH"_s]) {
            // The target is only an addition to the branch: "fix" with target "main" reads "fix →
            // main", "fix" alone stays "fix", and a target without a branch adds no fact.
            const auto target = row[u"TARGET"_s];
            item.facts.append({u"Branch"_s, target ? *branch + u" \u2192 "_s + *target : *branch});
        }
    }
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> GitLabItems::pipeline(const SavedFields &row)
{
    const auto project = row[u"PROJECT"_s];
    if (!project)
        return std::nullopt;
    const auto [label, tone] = pipelineState(row[u"STATUS"_s]);
    const auto ref = shortRef(row[u"REF"_s]);
    const auto source = row[u"SOURCE"_s];
    ItemDetail item;
    // The PIPELINE cell is preferred and ID stands in for it. With neither, the reference ends in
    // a bare "#", since only PROJECT is required.
    item.reference = *project + u" \u00B7 pipeline #"_s + row[u"PIPELINE"_s].value_or(row[u"ID"_s].value_or(QString()));
    // The title falls back in steps: the pipeline's name, then "Pipeline on main" when the ref is
    // known, then plain "Pipeline". The ref is already shortened here.
    item.title = row[u"NAME"_s].value_or(ref ? u"Pipeline on "_s + *ref : u"Pipeline"_s);
    item.state = label;
    item.tone = tone;
    item.url = WebLink::url(row[u"URL"_s]);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    item.facts = CodeHosting::runFacts(ref, row[u"SHA"_s], source ? std::optional(GitLabQueryWords::readable(*source)) : std::nullopt,
                                       std::nullopt);
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> GitLabItems::release(const SavedFields &row)
{
    const auto project = row[u"PROJECT"_s];
    const auto tag = row[u"TAG"_s];
    if (!project || !tag)
        return std::nullopt;
    // KIND separates bare tags from releases. A row without it is shown as a published release.
    const bool isTag = row[u"KIND"_s] == u"tag"_s;
    ItemDetail item;
    item.reference = *project;
    // The tag is known to be set here, so a row without a name still gets a title.
    item.title = row[u"NAME"_s].value_or(*tag);
    item.state = isTag ? u"Tagged"_s : u"Published"_s;
    item.tone = Tone::success;
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = gitlabNamed(row[u"AUTHOR"_s]);
    item.date = row.date(u"PUBLISHED"_s, QTimeZone::systemTimeZone());
    item.facts = {{u"Tag"_s, *tag}};
    item.remoteImages = true;
    return item;
}

std::optional<ItemDetail> GitLabItems::todo(const SavedFields &row)
{
    // ACTION is the one required cell, because it supplies the state and also the title when TITLE
    // is missing.
    const auto action = row[u"ACTION"_s];
    if (!action)
        return std::nullopt;
    QString number;
    // The number is optional: without it the reference is the project alone, or "GitLab" when that
    // is missing too. The type is compared with "MergeRequest", a different spelling from the TYPE
    // values that the change card reads.
    if (const auto each = row[u"NUMBER"_s])
        number = (row[u"TYPE"_s] == u"MergeRequest"_s ? u"!"_s : u"#"_s) + *each;
    ItemDetail item;
    item.reference = row[u"PROJECT"_s].value_or(u"GitLab"_s) + number;
    item.title = row[u"TITLE"_s].value_or(GitLabQueryWords::readable(*action));
    item.state = GitLabQueryWords::readable(*action);
    // The raw action word is compared, not its readable form "Build failed". Every action but this
    // one gets the open tone.
    item.tone = *action == u"build_failed"_s ? Tone::failed : Tone::open;
    item.url = WebLink::url(row[u"URL"_s]);
    item.author = gitlabNamed(row[u"AUTHOR"_s]);
    item.date = row.date(u"CREATED"_s, QTimeZone::systemTimeZone());
    if (const auto body = row[u"BODY"_s])
        item.bodyHTML = PlainText::html(*body);
    item.remoteImages = true;
    return item;
}

// ---------------------------------------------------------------- details

namespace {

// One record for both merge requests and issues. Each field is optional, so an answer without
// branches, reviewers or a pipeline simply leaves those facts off the item.
struct GitLabFullChange : Wire::Record<GitLabFullChange> {
    struct HeadPipeline : Wire::Record<HeadPipeline> {
        std::optional<QString> status;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"status", &HeadPipeline::status)); }
    };
    struct References : Wire::Record<References> {
        // The reference with its project path, such as "acme/api!12". The live change takes the
        // project's name from it, as its caller passes only a numeric id.
        std::optional<QString> full;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"full", &References::full)); }
    };
    std::optional<QString> title, state;
    std::optional<bool> draft;
    std::optional<QString> webUrl;
    std::optional<GitLabUser> author;
    std::optional<QList<GitLabUser>> assignees, reviewers;
    std::optional<QStringList> labels;
    std::optional<QString> sourceBranch, targetBranch, detailedMergeStatus;
    std::optional<HeadPipeline> headPipeline;
    std::optional<QString> createdAt;
    std::optional<qint64> userNotesCount;
    std::optional<QString> description, descriptionHtml;
    std::optional<References> references;
    static constexpr auto wire()
    {
        using R = GitLabFullChange;
        return Wire::fields(
            Wire::field(u"title", &R::title), Wire::field(u"state", &R::state), Wire::field(u"draft", &R::draft),
            Wire::field(u"web_url", &R::webUrl), Wire::field(u"author", &R::author),
            Wire::field(u"assignees", &R::assignees), Wire::field(u"reviewers", &R::reviewers),
            Wire::field(u"labels", &R::labels), Wire::field(u"source_branch", &R::sourceBranch),
            Wire::field(u"target_branch", &R::targetBranch),
            Wire::field(u"detailed_merge_status", &R::detailedMergeStatus),
            Wire::field(u"head_pipeline", &R::headPipeline), Wire::field(u"created_at", &R::createdAt),
            Wire::field(u"user_notes_count", &R::userNotesCount), Wire::field(u"description", &R::description),
            Wire::field(u"description_html", &R::descriptionHtml), Wire::field(u"references", &R::references));
    }
};

struct GitLabNote : Wire::Record<GitLabNote> {
    qint64 id = 0;
    std::optional<QString> body;
    std::optional<GitLabUser> author;
    std::optional<QString> createdAt;
    // True for notes GitLab writes itself about an event, such as a label change, as opposed to
    // comments by people.
    std::optional<bool> system;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &GitLabNote::id), Wire::field(u"body", &GitLabNote::body),
                            Wire::field(u"author", &GitLabNote::author),
                            Wire::field(u"created_at", &GitLabNote::createdAt),
                            Wire::field(u"system", &GitLabNote::system));
    }
};

struct GitLabFullPipeline : Wire::Record<GitLabFullPipeline> {
    // The pipeline's number within its project, as distinct from the id used in the request path.
    std::optional<qint64> iid;
    std::optional<QString> status, source, ref, sha, name, webUrl;
    std::optional<GitLabUser> user;
    std::optional<QString> createdAt, startedAt;
    std::optional<double> duration;
    static constexpr auto wire()
    {
        using R = GitLabFullPipeline;
        return Wire::fields(Wire::field(u"iid", &R::iid), Wire::field(u"status", &R::status),
                            Wire::field(u"source", &R::source), Wire::field(u"ref", &R::ref),
                            Wire::field(u"sha", &R::sha), Wire::field(u"name", &R::name),
                            Wire::field(u"web_url", &R::webUrl), Wire::field(u"user", &R::user),
                            Wire::field(u"created_at", &R::createdAt), Wire::field(u"started_at", &R::startedAt),
                            Wire::field(u"duration", &R::duration));
    }
};

struct GitLabJob : Wire::Record<GitLabJob> {
    std::optional<QString> name, stage, failureReason;
    std::optional<bool> allowFailure;
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"name", &GitLabJob::name), Wire::field(u"stage", &GitLabJob::stage),
                            Wire::field(u"failure_reason", &GitLabJob::failureReason),
                            Wire::field(u"allow_failure", &GitLabJob::allowFailure));
    }
};

struct GitLabFullRelease : Wire::Record<GitLabFullRelease> {
    struct Assets : Wire::Record<Assets> {
        std::optional<qint64> count;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"count", &Assets::count)); }
    };
    struct Links : Wire::Record<Links> {
        // Named selfLink here, but read from the key "self" inside "_links".
        std::optional<QString> selfLink;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"self", &Links::selfLink)); }
    };
    QString tagName;
    std::optional<QString> name, description, descriptionHtml, releasedAt, createdAt;
    std::optional<bool> upcomingRelease;
    std::optional<GitLabUser> author;
    std::optional<Assets> assets;
    std::optional<Links> links;
    static constexpr auto wire()
    {
        using R = GitLabFullRelease;
        return Wire::fields(Wire::field(u"tag_name", &R::tagName), Wire::field(u"name", &R::name),
                            Wire::field(u"description", &R::description),
                            Wire::field(u"description_html", &R::descriptionHtml),
                            Wire::field(u"released_at", &R::releasedAt), Wire::field(u"created_at", &R::createdAt),
                            Wire::field(u"upcoming_release", &R::upcomingRelease), Wire::field(u"author", &R::author),
                            Wire::field(u"assets", &R::assets), Wire::field(u"_links", &R::links));
    }
};

// One GET decoded as a single T, without the page handling of GitLabAPI::page: a list read through
// here is whatever one answer holds. The path goes in as separate parts, so a project such as
// "acme/api" is one part although it contains a slash.
template <typename T>
T gitlabFetch(const GitLabClient &client, const QStringList &path, const QList<URLEncoding::QueryItem> &query,
              const std::optional<QString> &about)
{
    return GitLabClient::decode<T>(client.get(client.url(path, query), about));
}

// GitLab's rendered HTML wins, and the raw text is converted only when that is missing or blank.
// Two blank inputs give no body at all instead of an empty one.
std::optional<QString> gitlabBody(const std::optional<QString> &html, const std::optional<QString> &text)
{
    if (const auto given = PlainText::nonBlank(html))
        return given;
    if (const auto plain = PlainText::nonBlank(text))
        return PlainText::html(*plain);
    return std::nullopt;
}

} // namespace

ItemDetail GitLabItems::change(qint64 projectID, const QString &list, qint64 number, const GitLabClient &client)
{
    // `list` is also a part of the request path, so it must be GitLab's own word. Anything other
    // than "merge_requests" is handled as an issue.
    const bool isChange = list == u"merge_requests"_s;
    const QStringList path{u"projects"_s, QString::number(projectID), list, QString::number(number)};
    const auto change = gitlabFetch<GitLabFullChange>(
        client, path, isChange ? QList<URLEncoding::QueryItem>{{u"render_html"_s, u"true"_s}} : QList<URLEncoding::QueryItem>{},
        std::nullopt);
    // Newest first, so that the loop below meets the latest comments before it stops. At most 50
    // notes are looked at, system notes included.
    const auto notes = gitlabFetch<QList<GitLabNote>>(
        client, path + QStringList{u"notes"_s},
        {{u"sort"_s, u"desc"_s}, {u"order_by"_s, u"created_at"_s}, {u"per_page"_s, u"50"_s}}, std::nullopt);

    ItemDetail item;
    QList<ItemDetail::Comment> comments;
    for (const GitLabNote &note : notes) {
        // Skipped before counting, so system notes do not use up the five places.
        if (note.system.value_or(false))
            continue;
        comments.append({QString::number(note.id), gitlabPerson(note.author), ISOTime::date(note.createdAt),
                         PlainText::html(note.body.value_or(QString())), false});
        // Checked after the append, so the list stops at exactly five. With notes 9 (system), 8,
        // 7, 6, 5, 4, 3 it holds 8 to 4, and the reversal below puts them in reading order, 4 to
        // 8.
        if (comments.size() == 5)
            break;
    }
    std::reverse(comments.begin(), comments.end());
    item.comments = comments;

    // Without a full reference the numeric project id takes the name's place, giving for example
    // "278!12".
    const QString project = change.references && change.references->full ? gitlabProjectOf(*change.references->full)
                                                                          : QString::number(projectID);
    const auto [label, tone] = CodeHosting::reviewState(gitlabOpenAsOpen(change.state), isChange,
                                                        change.draft.value_or(false), false, std::nullopt);
    if (isChange && change.sourceBranch)
        item.facts.append({u"Branch"_s, change.targetBranch ? *change.sourceBranch + u" \u2192 "_s + *change.targetBranch
                                                            : *change.sourceBranch});
    // Compared with GitLab's own "opened", not the translated "open". Once a change is merged or
    // closed its merge status is left out.
    if (change.detailedMergeStatus && change.state == u"opened"_s)
        item.facts.append({u"Merge status"_s, GitLabQueryWords::readable(*change.detailedMergeStatus)});
    if (change.headPipeline && change.headPipeline->status)
        item.facts.append({u"Pipeline"_s, GitLabQueryWords::readable(*change.headPipeline->status)});
    QStringList reviewers;
    // value_or returns a list by value, and the range-for keeps that temporary alive for the whole
    // loop.
    for (const GitLabUser &reviewer : change.reviewers.value_or(QList<GitLabUser>()))
        reviewers.append(reviewer.username);
    if (!reviewers.isEmpty())
        item.facts.append({u"Reviewers"_s, reviewers.join(u", "_s)});

    item.reference = project + (isChange ? u"!"_s : u"#"_s) + QString::number(number);
    item.title = change.title.value_or(QString());
    item.state = label;
    item.tone = tone;
    item.url = WebLink::url(change.webUrl);
    item.author = gitlabPerson(change.author);
    item.date = ISOTime::date(change.createdAt);
    // The dereference always finds a value: the assignee is a real user, and gitlabPerson returns
    // nothing only for an absent one.
    for (const GitLabUser &assignee : change.assignees.value_or(QList<GitLabUser>()))
        item.assignees.append(*gitlabPerson(assignee));
    for (const QString &name : change.labels.value_or(QStringList()))
        item.labels.append({name, std::nullopt});
    item.bodyHTML = gitlabBody(change.descriptionHtml, change.description);
    // GitLab's own total, which can be larger than the number of comments kept above.
    item.commentCount = change.userNotesCount;
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

ItemDetail GitLabItems::pipeline(qint64 projectID, qint64 pipelineID, const std::optional<QString> &project,
                                 const GitLabClient &client)
{
    const QStringList path{u"projects"_s, QString::number(projectID), u"pipelines"_s, QString::number(pipelineID)};
    const auto pipeline = gitlabFetch<GitLabFullPipeline>(client, path, {}, std::nullopt);
    // Asks for failed jobs only, up to 100 in one request. An empty list leaves the item without a
    // body.
    const auto jobs = gitlabFetch<QList<GitLabJob>>(client, path + QStringList{u"jobs"_s},
                                                    {{u"scope[]"_s, u"failed"_s}, {u"per_page"_s, u"100"_s}},
                                                    std::nullopt);
    const auto [label, tone] = pipelineState(pipeline.status);
    const auto ref = shortRef(pipeline.ref);
    ItemDetail item;
    item.facts = CodeHosting::runFacts(ref, pipeline.sha,
                                       pipeline.source ? std::optional(GitLabQueryWords::readable(*pipeline.source)) : std::nullopt,
                                       std::nullopt);
    // A missing or zero duration adds no fact, so a pipeline that has not run yet does not show a
    // length.
    if (pipeline.duration && *pipeline.duration > 0)
        item.facts.append({u"Duration"_s, Durations::text(*pipeline.duration)});
    if (!jobs.isEmpty()) {
        QString html = u"<p>Failed jobs</p><ul>"_s;
        for (const GitLabJob &job : jobs) {
            // Name, stage and reason are text from GitLab placed inside markup, so each is escaped
            // before it is joined. Only the tags written here are meant to act as HTML.
            html += u"<li><strong>"_s + PlainText::escaped(job.name.value_or(u"job"_s)) + u"</strong>"_s;
            if (job.stage)
                html += u" \u00B7 "_s + PlainText::escaped(*job.stage);
            if (job.failureReason)
                html += u" \u00B7 "_s + PlainText::escaped(GitLabQueryWords::readable(*job.failureReason));
            if (job.allowFailure.value_or(false))
                html += u" \u00B7 allowed to fail"_s;
            html += u"</li>"_s;
        }
        item.bodyHTML = html + u"</ul>"_s;
    }
    // Shows the project's own pipeline number when GitLab sends it: id 9001 with iid 42 reads
    // "pipeline #42". The id, always known from the caller, is the fallback.
    item.reference = project.value_or(QString::number(projectID)) + u" \u00B7 pipeline #"_s
                     + QString::number(pipeline.iid.value_or(pipelineID));
    item.title = pipeline.name.value_or(ref ? u"Pipeline on "_s + *ref : u"Pipeline"_s);
    item.state = label;
    item.tone = tone;
    item.url = WebLink::url(pipeline.webUrl);
    item.author = gitlabPerson(pipeline.user);
    // The start time is preferred, and the creation time serves a pipeline that has not started.
    item.date = ISOTime::date(pipeline.startedAt ? pipeline.startedAt : pipeline.createdAt);
    item.remoteImages = true;
    item.isLive = true;
    return item;
}

// Tags and releases live at different addresses and have different fields, so isTag picks both the
// request and the record. The project is passed as the error's subject, so a failure can name it.
ItemDetail GitLabItems::release(const QString &project, const QString &tag, bool isTag, const GitLabClient &client)
{
    ItemDetail item;
    item.reference = project;
    if (isTag) {
        const auto found = gitlabFetch<GitLabReleases::Tag>(
            client, {u"projects"_s, project, u"repository"_s, u"tags"_s, tag}, {}, project);
        item.title = found.name;
        item.state = u"Tagged"_s;
        item.tone = Tone::success;
        item.url = WebLink::url(found.webURL());
        item.author = gitlabNamed(found.commit ? found.commit->authorName : std::nullopt);
        item.date = ISOTime::date(found.date());
        item.facts = {{u"Tag"_s, found.name}};
        if (const auto message = PlainText::nonBlank(found.message))
            item.bodyHTML = PlainText::html(*message);
    } else {
        const auto found = gitlabFetch<GitLabFullRelease>(client, {u"projects"_s, project, u"releases"_s, tag},
                                                          {{u"include_html_description"_s, u"true"_s}}, project);
        // A blank name counts as missing here, so the title falls back to the tag. The card's
        // fallback applies only when the cell is absent.
        item.title = PlainText::nonBlank(found.name).value_or(found.tagName);
        // Only the live answer tells an upcoming release apart: it reads "Pre-release" with a
        // warning tone, while the card says "Published" for any release row.
        const bool upcoming = found.upcomingRelease.value_or(false);
        item.state = upcoming ? u"Pre-release"_s : u"Published"_s;
        item.tone = upcoming ? Tone::warning : Tone::success;
        item.url = WebLink::url(found.links ? found.links->selfLink : std::nullopt);
        item.author = gitlabPerson(found.author);
        item.date = ISOTime::date(found.releasedAt ? found.releasedAt : found.createdAt);
        item.facts = {{u"Tag"_s, found.tagName}};
        // A count of zero is treated like a missing one and adds no fact.
        if (found.assets && found.assets->count && *found.assets->count >= 1)
            item.facts.append({u"Assets"_s, QString::number(*found.assets->count)});
        item.bodyHTML = gitlabBody(found.descriptionHtml, found.description);
    }
    item.remoteImages = true;
    item.isLive = true;
    return item;
}
