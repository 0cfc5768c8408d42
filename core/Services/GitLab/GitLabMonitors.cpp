/*
 * Turns the query text of the pipeline, release, tag and to-do monitors into GitLab REST calls and
 * flattens the JSON answers into table rows. Each constructor parses its text against the class's
 * words() table and stores what it finds in fields, so a refused text fails before a client is
 * involved. run() then only reads those fields, fetches one page per project (one page in all for
 * to-dos) and appends a row per item. Cells are matched to columns by position, so a change to a
 * columns() list needs the same change in the rows.append call of that class. The last ResultSet
 * argument tells whether items may be missing from the answer.
 */
#include "Services/GitLab/GitLabMonitors.h"

#include "Support/Times.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- pipelines

namespace {

// Only id and projectId are plain values, because run() prints them unconditionally. The other
// fields may be absent and then pass an empty optional on to their cells.
struct GitLabListedPipeline : Wire::Record<GitLabListedPipeline> {
    qint64 id = 0;
    std::optional<qint64> iid;
    qint64 projectId = 0;
    std::optional<QString> status, source, ref, sha, name, createdAt, updatedAt, webUrl;
    static constexpr auto wire()
    {
        using R = GitLabListedPipeline;
        return Wire::fields(Wire::field(u"id", &R::id), Wire::field(u"iid", &R::iid),
                            Wire::field(u"project_id", &R::projectId), Wire::field(u"status", &R::status),
                            Wire::field(u"source", &R::source), Wire::field(u"ref", &R::ref),
                            Wire::field(u"sha", &R::sha), Wire::field(u"name", &R::name),
                            Wire::field(u"created_at", &R::createdAt), Wire::field(u"updated_at", &R::updatedAt),
                            Wire::field(u"web_url", &R::webUrl));
    }
};

} // namespace

const QStringList &GitLabPipelines::statuses()
{
    // The constructor checks status: against this list, and its default, "failed", has to stay in
    // it.
    static const QStringList list{u"failed"_s,  u"canceled"_s, u"success"_s,   u"running"_s,
                                  u"pending"_s, u"skipped"_s,  u"manual"_s,    u"scheduled"_s,
                                  u"created"_s, u"waiting_for_resource"_s, u"preparing"_s};
    return list;
}

const QueryWords &GitLabPipelines::words()
{
    // project is the one key named in the second group as well, and the one key the constructor
    // reads as a list instead of a single value.
    static const QueryWords list{{u"project"_s, u"ref"_s, u"source"_s, u"status"_s}, {u"project"_s}, {}};
    return list;
}

const QList<ResultColumn> &GitLabPipelines::columns()
{
    // The provider finds cells by these names: ID identifies a row between runs, and ID with
    // PROJECT_ID is read back as numbers to fetch a pipeline's detail.
    static const QList<ResultColumn> list{
        {u"PROJECT"_s, u"text"_s}, {u"PIPELINE"_s, u"text"_s}, {u"STATUS"_s, u"text"_s},
        {u"REF"_s, u"text"_s},     {u"SOURCE"_s, u"text"_s},   {u"SHA"_s, u"text"_s},
        {u"NAME"_s, u"text"_s},    {u"CREATED"_s, u"timestamp_ltz"_s}, {u"UPDATED"_s, u"timestamp_ltz"_s},
        {u"URL"_s, u"text"_s},     {u"ID"_s, u"text"_s},       {u"PROJECT_ID"_s, u"text"_s}};
    return list;
}

// Builds the complete request parameters up front, so run() sends the same ones for each project.
// The time window is therefore fixed when the object is made, not when it runs.
GitLabPipelines::GitLabPipelines(const QString &text, const QDateTime &now)
{
    const KeyValueFilters filters = GitLabQueryWords::parse(text, words());
    projects = GitLabQueryWords::projects(filters);
    if (projects.isEmpty())
        throw GitLabError::invalid(u"Name a project: project:group/name, then optionally ref:, source: or status:."_s);
    // A text without status: watches failed pipelines; a given status has to be one of statuses().
    parameters.append({u"status"_s, GitLabQueryWords::one(filters, u"status"_s, statuses(), u"failed"_s)});
    // ref and source are sent as typed, without a list to check them against, and are left out of
    // the request when absent.
    if (const auto ref = filters.first(u"ref"_s))
        parameters.append({u"ref"_s, *ref});
    if (const auto source = filters.first(u"source"_s))
        parameters.append({u"source"_s, *source});
    // 604800 seconds is 7 × 86400, so a clock at Wednesday noon UTC asks for pipelines updated
    // since noon the Wednesday before. The conversion to UTC comes first so that the text sent
    // does not depend on the caller's time zone.
    parameters.append({u"updated_after"_s, ISOTime::text(now.toUTC().addSecs(-604800))});
    // Highest id first means that when more pipelines match than one page holds, the ones left out
    // are those with the lowest ids.
    parameters.append({u"order_by"_s, u"id"_s});
    parameters.append({u"sort"_s, u"desc"_s});
    parameters.append({u"per_page"_s, QString::number(GitLabAPI::pageSize)});
}

// Asks for each project in turn and joins the answers into one table, in the order the projects
// are stored.
ResultSet GitLabPipelines::run(const GitLabClient &client) const
{
    QList<ResultRow> rows;
    bool complete = true;
    for (const QString &project : projects) {
        const auto page = GitLabAPI::page<GitLabListedPipeline>(client, {u"projects"_s, project, u"pipelines"_s},
                                                                 parameters, project);
        // One incomplete page marks the whole result as incomplete, and a later complete page
        // cannot undo that. The remaining projects are still fetched.
        complete = complete && page.complete;
        // PROJECT holds the project as written in the query, while PROJECT_ID holds the number
        // GitLab answered with.
        for (const GitLabListedPipeline &pipeline : page.items)
            rows.append({project, Cells::number(pipeline.iid), pipeline.status, pipeline.ref, pipeline.source,
                         pipeline.sha, pipeline.name, Cells::time(pipeline.createdAt), Cells::time(pipeline.updatedAt),
                         pipeline.webUrl, QString::number(pipeline.id), QString::number(pipeline.projectId)});
    }
    return ResultSet(columns(), std::move(rows), !complete);
}

// ---------------------------------------------------------------- releases and tags

namespace {

// tagName is plain because, together with the project, it identifies the row; a release without a
// name, author or link still makes a row.
struct GitLabListedRelease : Wire::Record<GitLabListedRelease> {
    struct Links : Wire::Record<Links> {
        std::optional<QString> selfLink;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"self", &Links::selfLink)); }
    };
    QString tagName;
    std::optional<QString> name, releasedAt;
    std::optional<GitLabUser> author;
    std::optional<Links> links;
    static constexpr auto wire()
    {
        using R = GitLabListedRelease;
        return Wire::fields(Wire::field(u"tag_name", &R::tagName), Wire::field(u"name", &R::name),
                            Wire::field(u"released_at", &R::releasedAt), Wire::field(u"author", &R::author),
                            Wire::field(u"_links", &R::links));
    }
};

// The characters a path keeps unencoded, "/" aside.
bool gitlabKeepsInPath(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    // "/" is missing from this set on purpose of the caller: a tag "release/1.0" becomes
    // "release%2F1.0" and stays one path segment.
    return QStringView(u"@!$&'()*+,-.:;=_~").contains(QChar(c));
}

// Percent-encodes the UTF-8 bytes, not the UTF-16 units: "é" is the two bytes C3 A9 and becomes
// "%C3%A9".
std::optional<QString> gitlabPathEncoded(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QString out;
    for (const char byte : utf8) {
        // Plain char may be signed, and a byte such as C3 would then be negative, pass the test
        // below 0x80 and print as a negative number.
        const auto c = static_cast<unsigned char>(byte);
        // Bytes from 0x80 up are parts of a longer character and are always escaped. The padding
        // keeps two digits for small values: byte 9 becomes "%09", not "%9".
        if (c < 0x80 && gitlabKeepsInPath(char16_t(c)))
            out.append(QChar(char16_t(c)));
        else
            out.append(u'%' + QString::number(c, 16).toUpper().rightJustified(2, u'0'));
    }
    return out;
}

} // namespace

// The tag record carries no page address of its own, so this one is derived from the commit's.
// Without a commit, its address or the expected marker in it, the row simply has no URL.
std::optional<QString> GitLabReleases::Tag::webURL() const
{
    if (!commit || !commit->webUrl)
        return std::nullopt;
    // Everything before the marker is the project's page, which is the part kept below; the
    // commit's sha after it is dropped.
    const qsizetype at = commit->webUrl->indexOf(u"/-/commit/"_s);
    if (at < 0)
        return std::nullopt;
    const std::optional<QString> encoded = gitlabPathEncoded(name);
    if (!encoded)
        return std::nullopt;
    return commit->webUrl->left(at) + u"/-/tags/"_s + *encoded;
}

const QueryWords &GitLabReleases::words()
{
    // is:tag is a flag without a value of its own, so it stands in the third group and is looked
    // up in filters.flags.
    static const QueryWords list{{u"project"_s}, {u"project"_s}, {u"is:tag"_s}};
    return list;
}

const QList<ResultColumn> &GitLabReleases::columns()
{
    // Releases and tags share these columns, and KIND tells them apart. The provider reads KIND
    // back to decide which of the two to fetch for a saved row.
    static const QList<ResultColumn> list{{u"PROJECT"_s, u"text"_s}, {u"TAG"_s, u"text"_s},
                                          {u"NAME"_s, u"text"_s},    {u"KIND"_s, u"text"_s},
                                          {u"AUTHOR"_s, u"text"_s},  {u"PUBLISHED"_s, u"timestamp_ltz"_s},
                                          {u"URL"_s, u"text"_s}};
    return list;
}

GitLabReleases::GitLabReleases(const QString &text, const QDateTime &clock)
{
    const KeyValueFilters filters = GitLabQueryWords::parse(text, words());
    projects = GitLabQueryWords::projects(filters);
    if (projects.isEmpty())
        throw GitLabError::invalid(u"Name a project: project:group/name, one or more."_s);
    tags = filters.flags.contains(u"is:tag"_s);
    now = clock;
    // 2592000 seconds is 30 × 86400. Both ends of the window come from the same clock reading, so
    // since is always 30 days before now.
    since = clock.addSecs(-2592000);
}

// The request has no date limit, so the window is applied here, row by row, after the page
// arrives.
ResultSet GitLabReleases::run(const GitLabClient &client) const
{
    // Newest first is a requirement, not a matter of taste: covers() below takes the last item of
    // a page as its oldest.
    const QList<URLEncoding::QueryItem> query{{u"order_by"_s, tags ? u"updated"_s : u"released_at"_s},
                                              {u"sort"_s, u"desc"_s},
                                              {u"per_page"_s, QString::number(GitLabAPI::pageSize)}};
    QList<ResultRow> rows;
    bool complete = true;
    // An incomplete page covers the window only when its oldest item is older.
    const auto covers = [&](const std::optional<QString> &lastDate) {
        // A last item without a readable date proves nothing about the window, so the page still
        // counts as incomplete.
        const auto date = ISOTime::date(lastDate);
        return date && *date < since;
    };
    for (const QString &project : projects) {
        if (tags) {
            const auto page = GitLabAPI::page<Tag>(client, {u"projects"_s, project, u"repository"_s, u"tags"_s}, query,
                                                   project);
            // A full page whose last tag is 40 days old has shown the whole 30-day window, so
            // complete is kept. If that tag is 12 days old, more may follow and complete becomes
            // false, as it does for an empty page.
            if (!page.complete)
                complete = complete && !page.items.isEmpty() && covers(page.items.last().date());
            for (const Tag &tag : page.items) {
                const auto date = ISOTime::date(tag.date());
                // A tag with neither its own date nor a commit date cannot be placed in the window
                // and is skipped.
                if (!date || *date < since)
                    continue;
                // A tag has no separate title, so its name fills both TAG and NAME.
                rows.append({project, tag.name, tag.name, u"tag"_s,
                             tag.commit ? tag.commit->authorName : std::nullopt, Cells::time(date), tag.webURL()});
            }
        } else {
            const auto page = GitLabAPI::page<GitLabListedRelease>(client, {u"projects"_s, project, u"releases"_s},
                                                                   query, project);
            if (!page.complete)
                complete = complete && !page.items.isEmpty() && covers(page.items.last().releasedAt);
            for (const GitLabListedRelease &release : page.items) {
                const auto date = ISOTime::date(release.releasedAt);
                // Unlike tags, releases also have an upper limit: one dated in the future is left
                // out until a monitor is built with a clock past that date.
                if (!date || *date < since || *date > now)
                    continue;
                // Wrapping the username in ResultCell gives both branches of the conditional a
                // common type; a QString and std::nullopt have none.
                rows.append({project, release.tagName, release.name, u"release"_s,
                             release.author ? ResultCell(release.author->username) : std::nullopt, Cells::time(date),
                             release.links ? release.links->selfLink : std::nullopt});
            }
        }
    }
    return ResultSet(columns(), std::move(rows), !complete);
}

// ---------------------------------------------------------------- to-dos

namespace {

// A to-do may lack a project or a target, and a target may lack an iid, so run() tests each level
// before reading from it.
struct GitLabTodoItem : Wire::Record<GitLabTodoItem> {
    struct Project : Wire::Record<Project> {
        qint64 id = 0;
        std::optional<QString> pathWithNamespace;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"id", &Project::id),
                                Wire::field(u"path_with_namespace", &Project::pathWithNamespace));
        }
    };
    struct Target : Wire::Record<Target> {
        std::optional<qint64> iid;
        std::optional<QString> title;
        static constexpr auto wire()
        {
            return Wire::fields(Wire::field(u"iid", &Target::iid), Wire::field(u"title", &Target::title));
        }
    };
    qint64 id = 0;
    std::optional<QString> actionName, targetType;
    std::optional<Project> project;
    std::optional<Target> target;
    std::optional<GitLabUser> author;
    std::optional<QString> body, createdAt, targetUrl;
    static constexpr auto wire()
    {
        using R = GitLabTodoItem;
        return Wire::fields(Wire::field(u"id", &R::id), Wire::field(u"action_name", &R::actionName),
                            Wire::field(u"target_type", &R::targetType), Wire::field(u"project", &R::project),
                            Wire::field(u"target", &R::target), Wire::field(u"author", &R::author),
                            Wire::field(u"body", &R::body), Wire::field(u"created_at", &R::createdAt),
                            Wire::field(u"target_url", &R::targetUrl));
    }
};

} // namespace

const QStringList &GitLabTodos::states()
{
    static const QStringList list{u"pending"_s, u"done"_s};
    return list;
}

const QStringList &GitLabTodos::allActions()
{
    // The order matters for display too: the provider's to-do card lists the chosen actions in
    // this order.
    static const QStringList list{u"assigned"_s,         u"mentioned"_s,         u"directly_addressed"_s,
                                  u"review_requested"_s, u"build_failed"_s,      u"approval_required"_s,
                                  u"unmergeable"_s,      u"marked"_s,            u"merge_train_removed"_s,
                                  u"review_submitted"_s, u"member_access_requested"_s};
    return list;
}

const QList<std::pair<QString, QString>> &GitLabTodos::allTypes()
{
    // The first word is what a query says, the second is what GitLab sends and expects as the
    // target type. One table serves both checking and translating.
    static const QList<std::pair<QString, QString>> list{
        {u"merge_request"_s, u"MergeRequest"_s}, {u"issue"_s, u"Issue"_s},
        {u"commit"_s, u"Commit"_s},              {u"epic"_s, u"Epic"_s},
        {u"alert"_s, u"AlertManagement::Alert"_s}, {u"design"_s, u"DesignManagement::Design"_s},
        {u"vulnerability"_s, u"Vulnerability"_s}};
    return list;
}

QStringList GitLabTodos::typeWords()
{
    QStringList words;
    for (const auto &[word, name] : allTypes())
        words.append(word);
    return words;
}

const QueryWords &GitLabTodos::words()
{
    static const QueryWords list{{u"state"_s, u"action"_s, u"type"_s}, {}, {}};
    return list;
}

const QList<ResultColumn> &GitLabTodos::columns()
{
    static const QList<ResultColumn> list{
        {u"ID"_s, u"text"_s},     {u"ACTION"_s, u"text"_s}, {u"TYPE"_s, u"text"_s},
        {u"PROJECT"_s, u"text"_s}, {u"NUMBER"_s, u"text"_s}, {u"TITLE"_s, u"text"_s},
        {u"AUTHOR"_s, u"text"_s}, {u"BODY"_s, u"text"_s},   {u"CREATED"_s, u"timestamp_ltz"_s},
        {u"URL"_s, u"text"_s},    {u"PROJECT_ID"_s, u"text"_s}};
    return list;
}

// With an empty text the monitor watches pending to-dos of every action and type, since an empty
// set means no filter.
GitLabTodos::GitLabTodos(const QString &text)
{
    const KeyValueFilters filters = GitLabQueryWords::parse(text, words());
    state = GitLabQueryWords::one(filters, u"state"_s, states(), u"pending"_s);
    for (const QString &action : filters.items(u"action"_s, allActions()))
        actions.insert(action);
    // Stores the translated names: type:merge_request puts "MergeRequest" in types, which run()
    // can compare directly with an item's targetType.
    for (const QString &word : filters.items(u"type"_s, typeWords())) {
        for (const auto &[each, name] : allTypes()) {
            if (each == word)
                types.insert(name);
        }
    }
}

ResultSet GitLabTodos::run(const GitLabClient &client) const
{
    QList<URLEncoding::QueryItem> query{{u"state"_s, state}, {u"per_page"_s, QString::number(GitLabAPI::pageSize)}};
    // A single action or type goes into the request, so the page is already narrowed by GitLab.
    // With two or more, that parameter is left out and the loop below does the filtering.
    if (actions.size() == 1)
        query.append({u"action"_s, *actions.cbegin()});
    if (types.size() == 1)
        query.append({u"type"_s, *types.cbegin()});
    const auto page = GitLabAPI::page<GitLabTodoItem>(client, {u"todos"_s}, query, std::nullopt);
    QList<ResultRow> rows;
    for (const GitLabTodoItem &todo : page.items) {
        if (!actions.isEmpty() && !actions.contains(todo.actionName.value_or(QString())))
            continue;
        // An item without a target type matches no chosen type, but is kept when no type was asked
        // for.
        if (!types.isEmpty() && (!todo.targetType || !types.contains(*todo.targetType)))
            continue;
        // Falls back to the body so that the TITLE column, which the monitor's row line shows, is
        // filled for targets without a title.
        const std::optional<QString> title = todo.target && todo.target->title ? todo.target->title : todo.body;
        rows.append({QString::number(todo.id), todo.actionName, todo.targetType,
                     todo.project ? todo.project->pathWithNamespace : std::nullopt,
                     todo.target ? Cells::number(todo.target->iid) : std::nullopt, title,
                     todo.author ? ResultCell(todo.author->username) : std::nullopt, todo.body,
                     Cells::time(todo.createdAt), todo.targetUrl,
                     todo.project ? ResultCell(QString::number(todo.project->id)) : std::nullopt});
    }
    // Completeness is that of the page before local filtering: if a full page with more behind it
    // is filtered down to 3 rows, the result is still marked incomplete.
    return ResultSet(columns(), std::move(rows), !page.complete);
}
