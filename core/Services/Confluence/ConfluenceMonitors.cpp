/*
 * Runs the Confluence monitors and shapes what they find into result tables. The constructor keeps
 * the typed CQL or parses a form; run() checks the sign-in, then searches with CQL completed for
 * the kind, or lists tasks over the REST address. The records go to ConfluenceRows, which writes
 * one row per record under fixed column names that the detail code reads back by name. Whether a
 * list was cut short travels along from the client, and each table receives it inverted, as its
 * incomplete flag.
 */
#include "Services/Confluence/ConfluenceMonitors.h"

#include "Connectors/ItemFields.h"
#include "Services/Confluence/ConfluenceVersionDiff.h"
#include "Support/HTMLText.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

#include <QtCore/QRegularExpression>

#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- CQL text

QList<std::pair<qsizetype, qsizetype>> ConfluenceCQL::matches(const QString &text, const QString &pattern)
{
    // Finds a pattern outside quoted text. In title ~ "order by" order by created, the first
    // "order by" has one quote before it and is dropped, the second has two and is kept. An
    // invalid pattern gives no matches.
    QList<std::pair<qsizetype, qsizetype>> kept;
    const QRegularExpression expression(pattern);
    if (!expression.isValid())
        return kept;
    // Quotes are counted once, in step with the matches.
    qsizetype quotes = 0;
    qsizetype counted = 0;
    for (auto it = expression.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const qsizetype start = match.capturedStart();
        // Only the stretch since the previous match start is counted and added to the running
        // total, so long texts with many matches are not rescanned from the beginning.
        quotes += QStringView(text).mid(counted, start - counted).count(u'"');
        counted = start;
        // An odd number of quotes so far means the match starts inside a string.
        if (quotes % 2 == 0)
            kept.append({start, match.capturedLength()});
    }
    return kept;
}

// Cuts at the last "order by" outside quotes, in any letter case. "type = page order by created"
// gives the filter "type = page" and the order "order by created"; the keyword stays with the
// order, so adding() can append it as it is.
ConfluenceCQL::Split ConfluenceCQL::split(const QString &cql)
{
    const auto found = matches(cql, u"(?i)\\border\\s+by\\b"_s);
    if (found.isEmpty())
        return {Text::trimmedWhitespaceAndNewlines(cql), std::nullopt};
    const qsizetype at = found.last().first;
    return {Text::trimmedWhitespaceAndNewlines(QStringView(cql).left(at)),
            Text::trimmedWhitespaceAndNewlines(QStringView(cql).mid(at))};
}

// Narrows a typed query. The brackets keep an OR in the typed filter from pairing with the new
// clauses: "a = 1 OR b = 2" becomes "(a = 1 OR b = 2) AND ...". The order is taken off first and
// put back last, as CQL wants it at the end.
QString ConfluenceCQL::adding(const QStringList &clauses, const QString &cql)
{
    if (clauses.isEmpty())
        return cql;
    const Split parts = split(cql);
    QStringList joined;
    // A query that is only an "order by" has no filter; empty brackets would not parse, so the
    // clauses then stand alone.
    if (!parts.filter.isEmpty())
        joined.append(u"("_s + parts.filter + u")"_s);
    joined.append(clauses);
    QString text = joined.join(u" AND "_s);
    if (parts.order)
        text += u' ' + *parts.order;
    return text;
}

// ---------------------------------------------------------------- rows

namespace {

std::optional<QString> confluenceRowsPlain(const std::optional<QString> &html)
{
    if (!html)
        return std::nullopt;
    return HTMLText::plain(*html);
}

// Gives the address in percent-encoded form, or null if the client cannot make one from the link.
std::optional<QString> confluenceRowsURL(const ConfluenceClient &client, const std::optional<QString> &link)
{
    const auto url = client.web(link);
    if (!url)
        return std::nullopt;
    return QString::fromUtf8(url->toEncoded());
}

// Search hits and version 2 records have separate body types, hence the two overloads with the
// same steps.
std::optional<QString> confluenceStorage(const std::optional<ConfluenceContent::Body> &body)
{
    if (!body || !body->storage)
        return std::nullopt;
    return body->storage->value;
}

std::optional<QString> confluenceStorage(const std::optional<ConfluenceBody> &body)
{
    if (!body || !body->storage)
        return std::nullopt;
    return body->storage->value;
}

bool confluenceHasText(const std::optional<QString> &text)
{
    return text && !Text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

} // namespace

// These columns are declared as timestamps, so their cells must be filled through ISOTime::epoch,
// as the three row builders do. A new date column needs adding here too.
const QSet<QString> &ConfluenceRows::timestampColumns()
{
    static const QSet<QString> set{u"LAST_MODIFIED"_s, u"CREATED"_s, u"DUE"_s};
    return set;
}

QList<ResultColumn> ConfluenceRows::columns(const QStringList &names)
{
    QList<ResultColumn> list;
    for (const QString &name : names)
        list.append(ResultColumn(name, timestampColumns().contains(name) ? u"timestamp_ltz"_s : u"text"_s));
    return list;
}

ResultSet ConfluenceRows::content(const ConfluenceClient::Search &search, const ConfluenceClient &client)
{
    // Names and cells are matched by position: the order here has to equal the order in
    // rows.append below.
    static const QStringList names{u"TITLE"_s,   u"TYPE"_s,    u"SPACE"_s,   u"PARENT"_s, u"AUTHOR"_s, u"LAST_MODIFIED"_s,
                                   u"CREATED"_s, u"VERSION"_s, u"EXCERPT"_s, u"URL"_s,    u"ID"_s};
    QList<ResultRow> rows;
    for (const ConfluenceSearchResult &result : search.results) {
        if (!result.content)
            continue;
        const ConfluenceContent &c = *result.content;
        // Only comments and attachments show the title of their container as PARENT; for other
        // types the cell stays null.
        const bool contained = c.type && (*c.type == u"comment"_s || *c.type == u"attachment"_s);
        std::optional<QString> author;
        // The last editor comes first and the creator second, since these rows are about the
        // latest change. comments() goes the other way round, because there the writer matters.
        if (c.version && c.version->by)
            author = c.version->by->name();
        if (!author && c.history && c.history->createdBy)
            author = c.history->createdBy->name();
        // The time of the version is preferred; the hit's own lastModified covers content that
        // came without one.
        const auto modified = c.version && c.version->when ? c.version->when : result.lastModified;
        std::optional<QString> excerpt;
        if (result.excerpt) {
            QString text = *result.excerpt;
            // The search marks matched words with these tokens; they are not HTML, so
            // HTMLText::plain is not left to deal with them.
            text.remove(u"@@@hl@@@"_s);
            text.remove(u"@@@endhl@@@"_s);
            excerpt = HTMLText::plain(text);
        }
        rows.append({confluenceHasText(c.title) ? c.title : result.title,
                     c.type,
                     result.spaceKey(),
                     contained && c.container ? c.container->title : std::nullopt,
                     author,
                     ISOTime::epoch(modified),
                     ISOTime::epoch(c.history ? c.history->createdDate : std::nullopt),
                     c.version && c.version->number ? std::optional<QString>(QString::number(*c.version->number))
                                                    : std::nullopt,
                     excerpt,
                     confluenceRowsURL(client, result.url),
                     c.id});
    }
    return ResultSet(columns(names), std::move(rows), !search.isComplete);
}

// Completeness is passed in and not read from the search, because it also covers the earlier
// search for the pages. An empty search with isComplete true is therefore a complete, empty table.
ResultSet ConfluenceRows::comments(const ConfluenceClient::Search &search, const ConfluenceClient &client, bool isComplete)
{
    static const QStringList names{u"PAGE"_s, u"AUTHOR"_s, u"BODY"_s,    u"CREATED"_s, u"COMMENT_ID"_s,
                                   u"KIND"_s, u"SPACE"_s,  u"PAGE_ID"_s, u"URL"_s};
    QList<ResultRow> rows;
    for (const ConfluenceSearchResult &result : search.results) {
        if (!result.content)
            continue;
        const ConfluenceContent &c = *result.content;
        std::optional<QString> author;
        if (c.history && c.history->createdBy)
            author = c.history->createdBy->name();
        if (!author && c.version && c.version->by)
            author = c.version->by->name();
        const auto created = c.history && c.history->createdDate ? c.history->createdDate
                                                                 : (c.version ? c.version->when : std::nullopt);
        rows.append({c.container ? c.container->title : std::nullopt, author, confluenceRowsPlain(confluenceStorage(c.body)),
                     ISOTime::epoch(created), c.id, c.extensions ? c.extensions->location : std::nullopt,
                     result.spaceKey(), c.container ? c.container->id : std::nullopt,
                     confluenceRowsURL(client, result.url)});
    }
    return ResultSet(columns(names), std::move(rows), !isComplete);
}

// The hashes are keyed by id: holders by page or blog post id, space keys by space id, names by
// account id. A missing entry leaves its cell null and does not drop the task.
ResultSet ConfluenceRows::tasks(const QList<ConfluenceTask> &tasks, const QHash<QString, ConfluencePage> &pages,
                                const QHash<QString, QString> &spaceKeys, const QHash<QString, QString> &names,
                                const ConfluenceClient &client, const QDateTime &now, const QTimeZone &local,
                                bool isComplete)
{
    static const QStringList columnNames{u"TASK"_s,   u"PAGE"_s,    u"SPACE"_s,   u"DUE"_s,     u"STATE"_s,
                                         u"AUTHOR"_s, u"CREATED"_s, u"TASK_ID"_s, u"PAGE_ID"_s, u"URL"_s};
    // Trailing slashes go first so that the path appended below, which starts with one, does not
    // double it.
    QString site = QString::fromUtf8(client.atlassian().site().toEncoded());
    while (site.endsWith(u'/'))
        site.chop(1);
    QList<ResultRow> rows;
    for (const ConfluenceTask &task : tasks) {
        // Page and blog post ids share one lookup table; the page id wins if a task has both.
        const std::optional<QString> container = task.pageId ? task.pageId : task.blogPostId;
        const auto found = container ? pages.constFind(*container) : pages.cend();
        const ConfluencePage *page = found != pages.cend() ? &*found : nullptr;
        const auto due = ISOTime::date(task.dueAt);
        const bool overdue = due && ConfluenceDue::daysLate(*due, now, local) > 0;
        std::optional<QString> address;
        // A relative link from the holder is the first choice. Otherwise the address is put
        // together from the id: container 42 ends in "/wiki/pages/viewpage.action?pageId=42". A
        // task with neither link nor container has no address.
        if (page && page->links && page->links->webui && page->links->webui->startsWith(u'/'))
            address = confluenceRowsURL(client, page->links->webui);
        else if (container)
            address = site + u"/wiki/pages/viewpage.action?pageId="_s + *container;
        if (address && !WebLink::url(address))
            address.reset();
        // Keeps "not known" apart from an empty text: a missing key gives null, where QHash::value
        // alone would give an empty string.
        const auto lookup = [](const QHash<QString, QString> &in, const std::optional<QString> &key) {
            return key && in.contains(*key) ? std::optional<QString>(in.value(*key)) : std::nullopt;
        };
        rows.append({confluenceRowsPlain(confluenceStorage(task.body)), page ? page->title : std::nullopt,
                     lookup(spaceKeys, task.spaceId), ISOTime::epoch(due), overdue ? u"overdue"_s : u"open"_s,
                     lookup(names, task.createdBy), ISOTime::epoch(task.createdAt), task.id, container, address});
    }
    return ResultSet(columns(columnNames), std::move(rows), !isComplete);
}

// ---------------------------------------------------------------- monitors

const QStringList &ConfluenceMonitor::contentExpansions()
{
    // The row builders read these parts of each hit; a part not asked for here would leave its
    // cells null or on their fallback.
    static const QStringList list{u"content.version"_s, u"content.space"_s, u"content.history"_s,
                                  u"content.container"_s, u"content.extensions"_s};
    return list;
}

ConfluenceMonitor::ConfluenceMonitor(Kind kind, const QString &body) : kind(kind)
{
    const QString text = Text::trimmedWhitespaceAndNewlines(body);
    // The three CQL kinds share this step: surrounding whitespace is cut, and an empty query is
    // refused with an example that fits the kind. The form kinds skip it, so their parsers also
    // receive empty text.
    const auto cqlOf = [&](const QString &example) {
        if (text.isEmpty())
            throw ConfluenceError::invalid(u"Write the CQL to run, like "_s + example + u"."_s);
        cql = text;
    };
    switch (kind) {
    case Kind::search:
        cqlOf(u"type = page AND space = ENG"_s);
        break;
    case Kind::mentions:
        mentionsForm = ConfluenceMentionsForm::parse(text);
        break;
    case Kind::updates:
        cqlOf(u"watcher = currentUser()"_s);
        break;
    case Kind::comments:
        cqlOf(u"type = page AND creator = currentUser()"_s);
        break;
    case Kind::tasks:
        tasksForm = ConfluenceTasksForm::parse(text);
        break;
    }
}

// Fills in a type and a time limit where the user gave none: "watcher = currentUser()" becomes
// "(watcher = currentUser()) AND type in (page, blogpost) AND lastmodified >= now("-2d")". A limit
// the user typed is left alone.
QString ConfluenceMonitor::updatesCQL(const QString &typed)
{
    // Only the filter is looked at. Otherwise "order by lastmodified" would pass for a time limit
    // and the two-day clause would be missing.
    const QString filter = ConfluenceCQL::split(typed).filter;
    QStringList clauses;
    if (ConfluenceCQL::matches(filter, u"(?i)\\btype\\b"_s).isEmpty())
        clauses.append(u"type in (page, blogpost)"_s);
    if (ConfluenceCQL::matches(filter, u"(?i)\\blastmodified\\b"_s).isEmpty())
        clauses.append(u"lastmodified >= now(\"-2d\")"_s);
    return ConfluenceCQL::adding(clauses, typed);
}

// A look-back of 7 days and the spaces ENG and OPS give a clause of now("-7d") and one of space in
// ("ENG", "OPS"). Without spaces the whole site is searched.
QString ConfluenceMonitor::mentionsCQL(const ConfluenceMentionsForm &form)
{
    QStringList clauses{u"mention = currentUser()"_s, u"lastmodified >= now(\"-"_s + QString::number(form.days()) + u"d\")"_s};
    if (!form.spaces.isEmpty()) {
        QStringList quoted;
        for (const QString &key : form.spaces)
            quoted.append(u'"' + key + u'"');
        clauses.append(u"space in ("_s + quoted.join(u", "_s) + u")"_s);
    }
    return clauses.join(u" AND "_s) + u" order by lastmodified desc"_s;
}

// Needs at least one id, since an empty list in brackets is not valid CQL; comments() returns
// early for that reason.
QString ConfluenceMonitor::commentsCQL(const QStringList &ids)
{
    return u"type = comment AND container in ("_s + ids.join(u", "_s)
           + u") AND created >= now(\"-7d\") order by created desc"_s;
}

// Gives one warning for each asked key that is not among the found spaces. The comparison is
// exact, upper and lower case included.
QStringList ConfluenceMonitor::unknownSpaces(const QStringList &asked, const QList<ConfluenceSpace> &known)
{
    QSet<QString> keys;
    for (const ConfluenceSpace &space : known) {
        if (space.key)
            keys.insert(*space.key);
    }
    QStringList warnings;
    for (const QString &key : asked) {
        if (!keys.contains(key))
            warnings.append(u"No space "_s + key + u" on this site."_s);
    }
    return warnings;
}

// Works in two searches: the typed CQL picks the pages, at most 50 of them, and the second finds
// the last week's comments in those.
ResultSet ConfluenceMonitor::comments(const QString &typed, const ConfluenceClient &client)
{
    const auto pages = client.search(typed, {}, 50, 1);
    QStringList ids;
    for (const ConfluenceSearchResult &result : pages.results) {
        // The typed CQL may also match comments or attachments; only pages and blog posts are
        // passed on as containers.
        if (result.content && result.content->type
            && (*result.content->type == u"page"_s || *result.content->type == u"blogpost"_s))
            ids.append(result.content->id);
    }
    if (ids.isEmpty())
        return ConfluenceRows::comments({}, client, pages.isComplete);
    // The comment text is needed for the BODY column, so the storage body is asked for on top of
    // the shared list.
    QStringList expand = contentExpansions();
    expand.append(u"content.body.storage"_s);
    const auto found = client.search(commentsCQL(ids), expand, 50, ConfluenceClient::pageCap);
    // Missing pages mean missing comments, so the table is complete only if both searches were.
    return ConfluenceRows::comments(found, client, pages.isComplete && found.isComplete);
}

QueryAnswer ConfluenceMonitor::tasks(const ConfluenceTasksForm &form, const QString &assignee,
                                     const ConfluenceClient &client, const QDateTime &now, const QTimeZone &local)
{
    QList<URLEncoding::QueryItem> query{{u"assigned-to"_s, assignee},
                                        {u"status"_s, u"incomplete"_s},
                                        {u"body-format"_s, u"storage"_s},
                                        {u"limit"_s, u"250"_s}};
    QueryAnswer answer;
    QHash<QString, QString> spaceKeys;
    // The task list filters by space id while the form holds keys, so they are looked up first.
    // The keys found are kept, which saves asking for them again when the rows are built.
    if (!form.spaces.isEmpty()) {
        const QList<ConfluenceSpace> found = client.spaces(form.spaces, {});
        answer.warnings = unknownSpaces(form.spaces, found);
        // With no id to filter by, the request would cover every space. The answer is instead an
        // empty, complete table with a warning for each key.
        if (found.isEmpty()) {
            answer.result = ConfluenceRows::tasks({}, {}, {}, {}, client, now, local, true);
            return answer;
        }
        QStringList ids;
        for (const ConfluenceSpace &space : found) {
            ids.append(space.id);
            if (space.key)
                spaceKeys.insert(space.id, *space.key);
        }
        query.append({u"space-id"_s, ids.join(u',')});
    }
    std::optional<QDateTime> limit;
    if (form.status == u"overdue"_s)
        limit = now;
    else if (const auto days = form.dueDays())
        limit = now.addSecs(qint64(*days) * 86400);
    if (limit)
        query.append({u"due-at-to"_s, QString::number(limit->toMSecsSinceEpoch())});
    const auto listed = client.list<ConfluenceTask>(u"api/v2/tasks"_s, query);
    QList<ConfluenceTask> kept;
    for (const ConfluenceTask &task : listed.items) {
        // The request's limit is a moment in time, so a task due earlier today can still come
        // back. The local day count decides here, as it does for the STATE column.
        if (form.status == u"overdue"_s) {
            const auto due = ISOTime::date(task.dueAt);
            if (!due || ConfluenceDue::daysLate(*due, now, local) <= 0)
                continue;
        }
        kept.append(task);
    }
    // Ids are gathered over all kept tasks first, so that holders, spaces and names are fetched in
    // batches and not task by task. The set also keeps a space shared by many tasks from being
    // asked for twice.
    QStringList pageIds, postIds, creators;
    std::set<QString> missingSpaces;
    for (const ConfluenceTask &task : kept) {
        if (task.pageId)
            pageIds.append(*task.pageId);
        if (task.blogPostId)
            postIds.append(*task.blogPostId);
        if (task.spaceId && !spaceKeys.contains(*task.spaceId))
            missingSpaces.insert(*task.spaceId);
        if (task.createdBy)
            creators.append(*task.createdBy);
    }
    // Pages and posts go into one table because ConfluenceRows::tasks looks up either id there;
    // the first record for an id stays.
    QHash<QString, ConfluencePage> containers;
    for (const ConfluencePage &page : client.containers(u"pages"_s, pageIds))
        if (!containers.contains(page.id))
            containers.insert(page.id, page);
    for (const ConfluencePage &post : client.containers(u"blogposts"_s, postIds))
        if (!containers.contains(post.id))
            containers.insert(post.id, post);
    if (!missingSpaces.empty()) {
        for (const ConfluenceSpace &space : client.spaces({}, QStringList(missingSpaces.begin(), missingSpaces.end())))
            if (space.key)
                spaceKeys.insert(space.id, *space.key);
    }
    const QHash<QString, QString> names = client.names(creators);
    answer.result = ConfluenceRows::tasks(kept, containers, spaceKeys, names, client, now, local, listed.isComplete);
    return answer;
}

QueryAnswer ConfluenceMonitor::run(const ConfluenceClient &client, const QDateTime &now, double interval,
                                   const QTimeZone &local) const
{
    // Asked for every kind, though only tasks use the account id: an anonymous answer fails here,
    // before a search could return just what is public.
    const ConfluenceUser user = client.me();
    QueryAnswer answer;
    switch (kind) {
    case Kind::search:
        answer.result = ConfluenceRows::content(client.search(cql, contentExpansions(), 50, ConfluenceClient::pageCap), client);
        break;
    case Kind::mentions: {
        const auto found = client.search(mentionsCQL(mentionsForm), contentExpansions(), 50, ConfluenceClient::pageCap);
        // The interval is in seconds. A look-back of 1 day is 86400, so a check every 172800
        // seconds leaves a day uncovered and adds the warning.
        if (interval > double(mentionsForm.days()) * 86400)
            answer.warnings.append(u"Look back ("_s + mentionsForm.within
                                   + u") is shorter than the check interval: mentions between checks can be missed."_s);
        // An empty result may come from a mistyped key, so the spaces are looked up only then; a
        // search with hits is spared the extra request.
        if (found.results.isEmpty() && !mentionsForm.spaces.isEmpty())
            answer.warnings.append(unknownSpaces(mentionsForm.spaces, client.spaces(mentionsForm.spaces, {})));
        answer.result = ConfluenceRows::content(found, client);
        break;
    }
    case Kind::updates:
        answer.result =
            ConfluenceRows::content(client.search(updatesCQL(cql), contentExpansions(), 50, ConfluenceClient::pageCap), client);
        break;
    case Kind::comments:
        answer.result = comments(cql, client);
        break;
    case Kind::tasks:
        // Returns directly because tasks() builds an answer of its own, with its warnings about
        // spaces.
        return tasks(tasksForm, user.accountId.value_or(QString()), client, now, local);
    }
    return answer;
}
