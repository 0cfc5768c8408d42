/*
 * Lists the past week's GitHub Actions runs of one or more repositories as a result table. The
 * constructor checks the query text and turns it into repositories, an optional workflow and a
 * parameter list, so wrong input throws before a request is made. run() then sends one request per
 * repository with those same parameters and adds a row per run. It reads a single page for each
 * and marks the result truncated when GitHub counts more.
 */
#include "Services/GitHub/GitHubMonitors.h"

#include "Support/Times.h"

using namespace Qt::StringLiterals;

namespace {

struct ListedRun : Wire::Record<ListedRun> {
    qint64 id = 0;
    // Optional because GitHub can leave these null: a run still in progress, for instance, has a
    // status but no conclusion.
    std::optional<QString> name, displayTitle, headBranch, headSha, event, status, conclusion;
    std::optional<qint64> runNumber, runAttempt;
    std::optional<GitHubLogin> actor;
    std::optional<QString> createdAt, htmlUrl;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"id", &ListedRun::id), Wire::field(u"name", &ListedRun::name),
                            Wire::field(u"display_title", &ListedRun::displayTitle),
                            Wire::field(u"head_branch", &ListedRun::headBranch), Wire::field(u"head_sha", &ListedRun::headSha),
                            Wire::field(u"event", &ListedRun::event), Wire::field(u"status", &ListedRun::status),
                            Wire::field(u"conclusion", &ListedRun::conclusion), Wire::field(u"run_number", &ListedRun::runNumber),
                            Wire::field(u"run_attempt", &ListedRun::runAttempt), Wire::field(u"actor", &ListedRun::actor),
                            Wire::field(u"created_at", &ListedRun::createdAt), Wire::field(u"html_url", &ListedRun::htmlUrl));
    }
};

struct RunsPage : Wire::Record<RunsPage> {
    // Counts the matching runs over all pages, not just those in workflowRuns; run() compares the
    // two to notice a cut list.
    qint64 totalCount = 0;
    QList<ListedRun> workflowRuns;

    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"total_count", &RunsPage::totalCount),
                            Wire::field(u"workflow_runs", &RunsPage::workflowRuns));
    }
};

} // namespace

// GitHub's status parameter takes both run statuses, such as "queued", and conclusions, such as
// "failure", so the list mixes them. The words must stay lower case, because the constructor
// lowers the input before looking it up.
const QStringList &GitHubWorkflowRuns::statuses()
{
    static const QStringList words{u"failure"_s,   u"timed_out"_s, u"cancelled"_s, u"action_required"_s,
                                   u"success"_s,   u"neutral"_s,   u"skipped"_s,   u"stale"_s,
                                   u"completed"_s, u"in_progress"_s, u"queued"_s,  u"requested"_s,
                                   u"waiting"_s,   u"pending"_s};
    return words;
}

// Rows are filled by position, so the order here must match the values that run() appends. A new
// column needs its value at the same place there.
const QList<ResultColumn> &GitHubWorkflowRuns::columns()
{
    static const QList<ResultColumn> list{
        {u"REPO"_s, u"text"_s},  {u"WORKFLOW"_s, u"text"_s}, {u"TITLE"_s, u"text"_s},
        {u"BRANCH"_s, u"text"_s}, {u"EVENT"_s, u"text"_s},   {u"CONCLUSION"_s, u"text"_s},
        {u"RUN"_s, u"text"_s},   {u"ATTEMPT"_s, u"text"_s},  {u"ACTOR"_s, u"text"_s},
        {u"SHA"_s, u"text"_s},   {u"CREATED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s},
        {u"ID"_s, u"text"_s}};
    return list;
}

const QueryWords &GitHubWorkflowRuns::words()
{
    // The second list holds the keys that may be given more than once; here only repo can be
    // repeated.
    static const QueryWords list{{u"repo"_s, u"branch"_s, u"event"_s, u"workflow"_s, u"actor"_s, u"status"_s},
                                 {u"repo"_s}};
    return list;
}

GitHubWorkflowRuns::GitHubWorkflowRuns(const QString &text, const QDateTime &now)
{
    const KeyValueFilters filters = GitHubQueryWords::parse(text, words());
    repositories = GitHubQueryWords::repositories(filters);
    if (repositories.isEmpty())
        throw GitHubError::invalid(
            u"Name a repository: repo:owner/name, then optionally branch:, event:, workflow:, actor: or status:."_s);
    workflow = filters.first(u"workflow"_s);
    // The value becomes a segment of the request path in run(), so it has to pass as a plain name
    // first.
    if (workflow && !KeyValueFilters::isName(*workflow))
        throw GitHubError::invalid(u"workflow:"_s + *workflow
                                   + u" is not a workflow file name like deploy.yml, or its ID."_s);
    // Without a status word the query asks for failures, so "repo:acme/api" alone lists failed
    // runs and not every run.
    const QString status = filters.first(u"status"_s).value_or(u"failure"_s).toLower();
    if (!statuses().contains(status))
        throw GitHubError::invalid(u"status:"_s + status + u" is not one GitHub knows. Use "_s
                                   + KeyValueFilters::list(statuses()) + u"."_s);
    parameters.append({u"status"_s, status});
    for (const QString &key : {u"branch"_s, u"event"_s, u"actor"_s}) {
        if (const auto value = filters.first(key))
            parameters.append({key, *value});
    }
    // 604800 seconds is 7 × 24 × 3600, a window of seven days ending at now. The comparison sign
    // is part of the value, as GitHub's created parameter expects.
    parameters.append({u"created"_s, u">="_s + ISOTime::text(now.addSecs(-604800), false)});
    // 100 is the largest page GitHub gives, and run() does not ask for a second one.
    parameters.append({u"per_page"_s, u"100"_s});
}

ResultSet GitHubWorkflowRuns::run(const GitHubClient &client) const
{
    QList<ResultRow> rows;
    bool truncated = false;
    for (const QString &repository : repositories) {
        // With workflow "deploy.yml" the path is repos/acme/api/actions/workflows/deploy.yml/runs;
        // without one it is repos/acme/api/actions/runs, which covers every workflow.
        const QString path = workflow ? QString(u"repos/"_s + repository + u"/actions/workflows/"_s + *workflow + u"/runs"_s)
                                      : QString(u"repos/"_s + repository + u"/actions/runs"_s);
        const QUrl url = client.url(path, parameters);
        const RunsPage page = GitHubClient::decode<RunsPage>(GitHubAPI::get(client, url, repository, u"Actions"_s));
        for (const ListedRun &run : page.workflowRuns) {
            // The values follow columns() one for one. A run without a conclusion shows its status
            // under CONCLUSION, so unfinished runs do not leave that cell blank.
            rows.append({repository,
                         run.name,
                         run.displayTitle,
                         run.headBranch,
                         run.event,
                         run.conclusion ? run.conclusion : run.status,
                         Cells::number(run.runNumber),
                         Cells::number(run.runAttempt),
                         Cells::login(run.actor),
                         run.headSha,
                         Cells::time(run.createdAt),
                         run.htmlUrl,
                         QString::number(run.id)});
        }
        // With a total of 140 and 100 runs received, the result counts as truncated. One such
        // repository is enough, and later ones do not reset the flag.
        if (page.workflowRuns.size() < page.totalCount)
            truncated = true;
    }
    return ResultSet(columns(), std::move(rows), truncated);
}
