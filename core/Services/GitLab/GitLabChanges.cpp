/*
 * Lists GitLab merge requests, review requests or issues as one result table, with the kind
 * choosing the allowed words, the defaults and the endpoint. The constructor checks the query text
 * and turns it into projects and request parameters, throwing on words that do not fit the kind.
 * run() then asks once per named project, or once across projects when none is named, and maps
 * each item to a row. The result is marked truncated if one of those lists was not complete.
 */
#include "Services/GitLab/GitLabMonitors.h"

using namespace Qt::StringLiterals;

namespace {

struct GitLabChangeItem : Wire::Record<GitLabChangeItem> {
    struct References : Wire::Record<References> {
        std::optional<QString> full;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"full", &References::full)); }
    };
    // id is unique across the whole GitLab server, while iid counts within one project and is the
    // number people see. The rows show iid as NUMBER and id as ID.
    qint64 id = 0;
    qint64 iid = 0;
    qint64 projectId = 0;
    std::optional<QString> title, state;
    std::optional<GitLabUser> author;
    std::optional<QList<GitLabUser>> assignees;
    std::optional<QStringList> labels;
    std::optional<bool> draft;
    std::optional<QString> sourceBranch, targetBranch, createdAt, updatedAt, webUrl;
    std::optional<References> references;

    static constexpr auto wire()
    {
        using R = GitLabChangeItem;
        return Wire::fields(Wire::field(u"id", &R::id), Wire::field(u"iid", &R::iid),
                            Wire::field(u"project_id", &R::projectId), Wire::field(u"title", &R::title),
                            Wire::field(u"state", &R::state), Wire::field(u"author", &R::author),
                            Wire::field(u"assignees", &R::assignees), Wire::field(u"labels", &R::labels),
                            Wire::field(u"draft", &R::draft), Wire::field(u"source_branch", &R::sourceBranch),
                            Wire::field(u"target_branch", &R::targetBranch), Wire::field(u"created_at", &R::createdAt),
                            Wire::field(u"updated_at", &R::updatedAt), Wire::field(u"web_url", &R::webUrl),
                            Wire::field(u"references", &R::references));
    }

    // The project path of the full reference ("acme/api!42" -> "acme/api").
    std::optional<QString> project() const
    {
        if (!references || !references->full)
            return std::nullopt;
        const QString &full = *references->full;
        // Starting at the full length means a reference without a marker is returned whole.
        qsizetype cut = full.size();
        for (qsizetype i = 0; i < full.size(); ++i) {
            // GitLab writes "!" before a merge request number and "#" before an issue number, and
            // a project path contains neither, so the first one ends the path. In "acme/api#7" it
            // sits at index 8, and the first 8 characters are "acme/api".
            if (full[i] == u'!' || full[i] == u'#') {
                cut = i;
                break;
            }
        }
        return full.left(cut);
    }
};

} // namespace

// Pairs the word used in a query with the value GitLab's scope parameter takes, so "reviews" is
// sent as "reviews_for_me".
const QList<std::pair<QString, QString>> &GitLabChanges::scopes()
{
    static const QList<std::pair<QString, QString>> list{{u"assigned"_s, u"assigned_to_me"_s},
                                                         {u"reviews"_s, u"reviews_for_me"_s},
                                                         {u"authored"_s, u"created_by_me"_s},
                                                         {u"all"_s, u"all"_s}};
    return list;
}

// The scope words each kind accepts. Each must also be listed in scopes(), or the constructor
// would find no match and send no scope parameter. Issues have no reviewers, so "reviews" is
// missing for them.
QStringList GitLabChanges::scopeWords(Kind kind)
{
    switch (kind) {
    case Kind::reviews:
        return {u"reviews"_s};
    case Kind::mergeRequests:
        return {u"assigned"_s, u"reviews"_s, u"authored"_s, u"all"_s};
    case Kind::issues:
        return {u"assigned"_s, u"authored"_s, u"all"_s};
    }
    // Reached only by a value outside the enumerators; it gives the function a result on every
    // path.
    return {};
}

const QStringList &GitLabChanges::mergeRequestStates()
{
    static const QStringList list{u"opened"_s, u"merged"_s, u"closed"_s, u"all"_s};
    return list;
}

// The same as for merge requests but without "merged", which an issue cannot be.
const QStringList &GitLabChanges::issueStates()
{
    static const QStringList list{u"opened"_s, u"closed"_s, u"all"_s};
    return list;
}

// Each entry holds the allowed keys, then the keys that may repeat, then the flags. The reviews
// kind has no state key, which fixes it to open requests, and issues take no draft flag. The lists
// are static, so the returned reference stays valid.
const QueryWords &GitLabChanges::words(Kind kind)
{
    static const QueryWords reviews{{u"scope"_s, u"project"_s, u"label"_s}, {u"project"_s, u"label"_s}, {u"-is:draft"_s}};
    static const QueryWords mergeRequests{
        {u"scope"_s, u"state"_s, u"project"_s, u"label"_s}, {u"project"_s, u"label"_s}, {u"-is:draft"_s}};
    static const QueryWords issues{{u"scope"_s, u"state"_s, u"project"_s, u"label"_s}, {u"project"_s, u"label"_s}, {}};
    switch (kind) {
    case Kind::reviews:
        return reviews;
    case Kind::mergeRequests:
        return mergeRequests;
    case Kind::issues:
        break;
    }
    return issues;
}

// The order must match the 16 values that run() appends to each row, because cells are matched to
// columns by position.
const QList<ResultColumn> &GitLabChanges::columns()
{
    static const QList<ResultColumn> list{
        {u"PROJECT"_s, u"text"_s},   {u"NUMBER"_s, u"text"_s},  {u"TITLE"_s, u"text"_s},
        {u"TYPE"_s, u"text"_s},      {u"STATE"_s, u"text"_s},   {u"AUTHOR"_s, u"text"_s},
        {u"LABELS"_s, u"text"_s},    {u"ASSIGNEES"_s, u"text"_s}, {u"DRAFT"_s, u"text"_s},
        {u"BRANCH"_s, u"text"_s},    {u"TARGET"_s, u"text"_s},  {u"CREATED"_s, u"timestamp_ltz"_s},
        {u"UPDATED"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s}, {u"ID"_s, u"text"_s},
        {u"PROJECT_ID"_s, u"text"_s}};
    return list;
}

GitLabChanges::GitLabChanges(const QString &text, Kind kind) : kind(kind)
{
    const KeyValueFilters filters = GitLabQueryWords::parse(text, words(kind));
    projects = GitLabQueryWords::projects(filters);
    // When the query names no scope, a review list falls back to "reviews" and the other kinds to
    // "assigned".
    const QString scope = GitLabQueryWords::one(filters, u"scope"_s, scopeWords(kind),
                                                kind == Kind::reviews ? u"reviews"_s : u"assigned"_s);
    // Without a project this scope would ask for everything the token can see on the server, so at
    // least one project has to narrow it.
    if (scope == u"all"_s && projects.isEmpty())
        throw GitLabError::invalid(u"scope:all needs a project: name one or more with project:group/name."_s);
    // The reviews kind keeps this value, since its query words include no state.
    QString state = u"opened"_s;
    if (kind == Kind::mergeRequests)
        state = GitLabQueryWords::one(filters, u"state"_s, mergeRequestStates(), u"opened"_s);
    else if (kind == Kind::issues)
        state = GitLabQueryWords::one(filters, u"state"_s, issueStates(), u"opened"_s);
    // Translates the checked word into GitLab's own: "authored" is sent as "created_by_me".
    for (const auto &[word, value] : scopes()) {
        if (word == scope)
            parameters.append({u"scope"_s, value});
    }
    parameters.append({u"state"_s, state});
    const QStringList labels = filters.values.value(u"label"_s);
    // Labels "bug" and "urgent" are sent as one value, "bug,urgent", which GitLab reads as items
    // that carry both.
    if (!labels.isEmpty())
        parameters.append({u"labels"_s, labels.join(u',')});
    if (filters.flags.contains(u"-is:draft"_s))
        parameters.append({u"draft"_s, u"false"_s});
    // Newest first, so that a list that is cut short holds the latest items.
    parameters.append({u"order_by"_s, u"created_at"_s});
    parameters.append({u"sort"_s, u"desc"_s});
    parameters.append({u"per_page"_s, QString::number(GitLabAPI::pageSize)});
}

ResultSet GitLabChanges::run(const GitLabClient &client) const
{
    const QString list = kind == Kind::issues ? u"issues"_s : u"merge_requests"_s;
    const QString type = kind == Kind::issues ? u"issue"_s : u"merge request"_s;
    // An entry without a value stands for the list across projects. It is added only when no
    // project is named, so the loop below runs at least once.
    QList<std::optional<QString>> targets;
    for (const QString &project : projects)
        targets.append(project);
    if (targets.isEmpty())
        targets.append(std::nullopt);
    QList<ResultRow> rows;
    bool complete = true;
    for (const std::optional<QString> &project : targets) {
        // For a project the parts are "projects", its path and the list name, with the path kept
        // as one element even when it contains slashes. Without one, the list name alone is the
        // path.
        const QStringList path = project ? QStringList{u"projects"_s, *project, list} : QStringList{list};
        const auto page = GitLabAPI::page<GitLabChangeItem>(client, path, parameters, project);
        // Once a list is incomplete, this stays false whatever the later projects return.
        complete = complete && page.complete;
        for (const GitLabChangeItem &item : page.items) {
            QStringList assignees;
            for (const GitLabUser &user : item.assignees.value_or(QList<GitLabUser>()))
                assignees.append(user.username);
            // The project comes from the item and not from the loop variable, which is empty for
            // the list across projects. A missing author leaves an empty cell, and missing labels
            // or assignees give empty text.
            rows.append({item.project(), QString::number(item.iid), item.title, type, item.state,
                         item.author ? ResultCell(item.author->username) : std::nullopt,
                         item.labels.value_or(QStringList()).join(u", "_s), assignees.join(u", "_s),
                         Cells::flag(item.draft), item.sourceBranch, item.targetBranch, Cells::time(item.createdAt),
                         Cells::time(item.updatedAt), item.webUrl, QString::number(item.id),
                         QString::number(item.projectId)});
        }
    }
    // ResultSet takes a truncated flag, the opposite of complete, hence the negation.
    return ResultSet(columns(), std::move(rows), !complete);
}
