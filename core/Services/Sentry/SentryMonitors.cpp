/*
 * Turns the filter text of a Sentry alert into searches, runs them page by page and returns rows
 * in fixed columns. Text is parsed in the constructors, so a malformed filter throws before any
 * request is made. The answer() methods then resolve project slugs to ids, fetch the pages, drop
 * duplicates and pass on notes as warnings. The issue kinds differ only in their SentryIssueQuery,
 * which supplies the searches, while releases have their own class. SentryRegions remembers roots
 * and project ids behind a lock, which spares repeated lookups.
 */
#include "Services/Sentry/SentryMonitors.h"

#include "Connectors/ItemFields.h"
#include "REST/KindQueries.h"
#include "Support/Text.h"

#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- memory

namespace {

// An encoded URL holds no space, so the first space marks where the address ends and the
// organization begins.
QString sentryRootKey(const SentryAddress &address, const QString &organization)
{
    return QString::fromUtf8(address.url.toEncoded()) + u' ' + organization;
}

// Root and organization are part of the key because the same slug can exist in another
// organization with a different id.
QString sentryProjectKey(const QUrl &root, const QString &organization, const QString &slug)
{
    return QString::fromUtf8(root.toEncoded()) + u' ' + organization + u' ' + slug;
}

} // namespace

// Returns a copy made under the lock, so the caller holds nothing that a concurrent setRoot could
// invalidate.
std::optional<QUrl> SentryRegions::root(const SentryAddress &address, const QString &organization) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_roots.constFind(sentryRootKey(address, organization));
    if (found == m_roots.cend())
        return std::nullopt;
    return *found;
}

// Passing nothing forgets the stored root, so the next root() call finds none.
void SentryRegions::setRoot(const SentryAddress &address, const QString &organization, const std::optional<QUrl> &root)
{
    const std::lock_guard lock(m_lock);
    if (root)
        m_roots.insert(sentryRootKey(address, organization), *root);
    else
        m_roots.remove(sentryRootKey(address, organization));
}

std::optional<QString> SentryRegions::projectID(const QUrl &root, const QString &organization,
                                                const QString &slug) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_projects.constFind(sentryProjectKey(root, organization, slug));
    if (found == m_projects.cend())
        return std::nullopt;
    return *found;
}

// A later id for the same slug replaces the earlier one.
void SentryRegions::setProjectID(const QUrl &root, const QString &organization, const QString &slug,
                                 const QString &id)
{
    const std::lock_guard lock(m_lock);
    m_projects.insert(sentryProjectKey(root, organization, slug), id);
}

// ---------------------------------------------------------------- outages and organization

const QList<SentryOutage> &SentryOutages::allCases()
{
    // fromRawValue searches this list, so an outage missing from it would not be recognised even
    // if rawValue knows it. Its order is also the order of the types in the default outage search.
    static const QList<SentryOutage> list{SentryOutage::cron, SentryOutage::uptime, SentryOutage::metric};
    return list;
}

// These strings go into the search text and are compared with the type of an issue, so they have
// to match Sentry's spelling exactly.
QString SentryOutages::rawValue(SentryOutage outage)
{
    switch (outage) {
    case SentryOutage::cron:
        return u"monitor_check_in_failure"_s;
    case SentryOutage::uptime:
        return u"uptime_domain_failure"_s;
    case SentryOutage::metric:
        return u"metric_issue"_s;
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

// Compares exactly, including case, and gives nothing for ordinary issue types. Going through
// rawValue means each string is written in one place.
std::optional<SentryOutage> SentryOutages::fromRawValue(QStringView text)
{
    for (const SentryOutage outage : allCases()) {
        if (text == rawValue(outage))
            return outage;
    }
    return std::nullopt;
}

QString SentryOutages::word(SentryOutage outage)
{
    switch (outage) {
    case SentryOutage::cron:
        return u"Cron"_s;
    case SentryOutage::uptime:
        return u"Uptime"_s;
    case SentryOutage::metric:
        return u"Metric"_s;
    }
    return QString();
}

// Builds a web link with a closing slash: for slug "acme" and the pieces "issues" and "42", the
// path ends in "/organizations/acme/issues/42/".
QString SentryOrganization::page(const QStringList &path) const
{
    QString text = QString::fromUtf8(address.url.toEncoded());
    // Trailing slashes go first, since the next piece brings its own and would otherwise double
    // it.
    while (text.endsWith(u'/'))
        text.chop(1);
    text += u"/organizations/"_s + URLEncoding::encode(slug).value_or(QString());
    // Each piece is encoded by itself, so callers pass raw text; one that cannot be encoded
    // becomes empty.
    for (const QString &piece : path)
        text += u'/' + URLEncoding::encode(piece).value_or(QString());
    return text + u'/';
}

// Splits at whitespace, where runs of it and blanks at either end give no empty words. It works on
// whole code points, so a character made of a surrogate pair is never cut in two.
QStringList sentryWords(const QString &text)
{
    QStringList words;
    QString current;
    for (const char32_t c : text.toUcs4()) {
        if (Text::isWhiteSpace(c)) {
            // The exchange hands over the finished word and empties the buffer for the next one in
            // a single step.
            if (!current.isEmpty())
                words.append(std::exchange(current, QString()));
            continue;
        }
        current += QString::fromUcs4(&c, 1);
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

// ---------------------------------------------------------------- filters

SentryFilters::SentryFilters(const QString &text)
{
    static const QRegularExpression slug(u"^[a-z0-9_-]+$"_s);
    // Sorts each word into one of three lists. "project:checkout environment:production
    // is:unresolved" gives one project, one environment and one search word.
    for (const QString &word : sentryWords(text)) {
        // The lower-cased copy serves only to recognise the prefix, and the value is cut from the
        // word as typed. So "Project:checkout" is accepted, while "project:Checkout" is refused by
        // the slug pattern.
        const QString lower = word.toLower();
        if (lower.startsWith(u"project:"_s)) {
            const QString value = word.mid(8);
            if (!slug.match(value).hasMatch())
                throw SentryError::invalid(u"project:"_s + value
                                           + u" is not a project slug, like project:checkout: lower-case letters, "
                                             u"digits, - and _."_s);
            projects.append(value);
        } else if (lower.startsWith(u"environment:"_s)) {
            // Skips the 12 characters of "environment:". The name keeps its case and is refused
            // only when it is empty or holds a quote or a slash.
            const QString value = word.mid(12);
            if (value.isEmpty() || value.contains(u'"') || value.contains(u'/'))
                throw SentryError::invalid(u"environment:"_s + value
                                           + u" is not an environment name, like environment:production."_s);
            environments.append(value);
        } else {
            words.append(word);
        }
    }
}

// Returns one id per slug, in the order given. If the session's memory knows them all, no request
// is made; a single unknown slug causes the whole project list to be loaded.
QStringList sentryProjectIDs(const SentrySession &session, const QStringList &slugs)
{
    const QUrl &root = session.client.root();
    const QString &organization = session.organization.slug;
    // All or nothing: the first slug not in memory, or a session without memory, ends the attempt.
    // An empty slug list gives an empty answer at once.
    const auto known = [&] {
        QStringList ids;
        for (const QString &slug : slugs) {
            const auto id = session.memory ? session.memory->projectID(root, organization, slug) : std::nullopt;
            if (!id)
                return std::optional<QStringList>();
            ids.append(*id);
        }
        return std::optional<QStringList>(ids);
    };
    if (const auto ids = known())
        return *ids;
    const auto projects = session.client.pages<SentryProjectEntry>(
        {u"organizations"_s, SentryClient::segment(organization), u"projects"_s}, {{u"per_page"_s, u"100"_s}});
    QHash<QString, QString> found;
    // Emptiness is tested separately because all_of is true for an empty text.
    for (const SentryProjectEntry &project : projects.items) {
        // Only a whole number may stand in the search's parameters.
        if (!project.id || project.id->value.isEmpty()
            || !std::all_of(project.id->value.cbegin(), project.id->value.cend(),
                            [](QChar c) { return c >= u'0' && c <= u'9'; }))
            continue;
        found.insert(project.slug, project.id->value);
        // Every project listed is remembered, not just those asked for, so a later filter on
        // another of them needs no request.
        if (session.memory)
            session.memory->setProjectID(root, organization, project.slug, project.id->value);
    }
    QStringList ids;
    for (const QString &slug : slugs) {
        const auto id = found.constFind(slug);
        // A slug absent from the fresh list stops the search with an error; leaving it out would
        // silently widen or change what is searched.
        if (id == found.cend())
            throw SentryError::invalid(u"project:"_s + slug + u" is not a project of "_s + organization
                                       + u" that this token can see. Check the slug in the project's settings."_s);
        ids.append(*id);
    }
    return ids;
}

// Repeats the parameter name once per value, so two projects give two "project" items. The id
// lookup, which may send a request, is skipped when no project is named.
QList<URLEncoding::QueryItem> SentryFilters::parameters(const SentrySession &session) const
{
    QList<URLEncoding::QueryItem> items;
    if (!projects.isEmpty()) {
        for (const QString &id : sentryProjectIDs(session, projects))
            items.append({u"project"_s, id});
    }
    for (const QString &environment : environments)
        items.append({u"environment"_s, environment});
    return items;
}

// ---------------------------------------------------------------- issue search

namespace {

// The kind's own search, else `fallback`.
QStringList sentrySearchOr(const SentryFilters &filters, const QString &fallback)
{
    // Any search words replace the fallback entirely: "level:fatal" searches just that, without
    // "is:unresolved". Project and environment filters are not among the words, so they leave the
    // fallback in force.
    const QString search = filters.words.join(u' ');
    return {search.isEmpty() ? fallback : search};
}

// is:regressed and is:escalating each get a search of their own with the
// other words (both when neither is named).
QStringList sentryRegressionSearches(const SentryFilters &filters)
{
    // "level:error" gives two searches, "is:regressed level:error" and "is:escalating
    // level:error", while "is:regressed level:error" gives only the first.
    bool regressed = false;
    bool escalating = false;
    QStringList rest;
    for (const QString &word : filters.words) {
        const QString lower = word.toLower();
        if (lower == u"is:regressed"_s)
            regressed = true;
        else if (lower == u"is:escalating"_s)
            escalating = true;
        else
            rest.append(word);
    }
    // Naming neither state means both, so this function never returns an empty list.
    if (!regressed && !escalating)
        regressed = escalating = true;
    const QString tail = rest.join(u' ');
    const auto withTail = [&](const QString &state) { return tail.isEmpty() ? state : state + u' ' + tail; };
    QStringList searches;
    if (regressed)
        searches.append(withTail(u"is:regressed"_s));
    if (escalating)
        searches.append(withTail(u"is:escalating"_s));
    return searches;
}

} // namespace

// The query is a function-local static, as are the three below, so the reference stays valid and
// one object serves all callers.
const SentryIssueQuery &SentryIssueQuery::issues()
{
    static const SentryIssueQuery query{
        u"sentry.issues"_s, [](const SentryFilters &filters) { return sentrySearchOr(filters, u"is:unresolved"_s); }};
    return query;
}

const SentryIssueQuery &SentryIssueQuery::regressions()
{
    static const SentryIssueQuery query{u"sentry.regressions"_s, sentryRegressionSearches};
    return query;
}

const SentryIssueQuery &SentryIssueQuery::assignedToMe()
{
    // The trailing true marks this query as the assigned one. The item builders test that flag to
    // show Suggested for an issue without an assignee.
    static const SentryIssueQuery query{
        u"sentry.assigned"_s,
        [](const SentryFilters &filters) { return sentrySearchOr(filters, u"assigned:me is:unresolved"_s); }, true};
    return query;
}

const SentryIssueQuery &SentryIssueQuery::outages()
{
    // Without search words this covers every listed outage kind.
    static const SentryIssueQuery query{u"sentry.outages"_s, [](const SentryFilters &filters) {
                                            return sentrySearchOr(
                                                filters, SentryIssueSearch::outages(SentryOutages::allCases()));
                                        }};
    return query;
}

// Looks a kind up among the queries named here, so a new one has to join this list before it can
// be found.
const SentryIssueQuery &SentryIssueQuery::of(const QString &kind)
{
    return KindQueries::of<SentryError>({&issues(), &regressions(), &assignedToMe(), &outages()}, kind);
}

// The searches are computed from the parsed filters. Members are initialised in the order the
// class declares them, not the order written here, so filters has to be declared first.
SentryIssueSearch::SentryIssueSearch(const QString &text, const SentryIssueQuery &query)
    : filters(text), searches(query.searches(filters))
{
}

SentryIssueSearch::SentryIssueSearch(const QString &text, const QString &kind)
    : SentryIssueSearch(text, SentryIssueQuery::of(kind))
{
}

QString SentryIssueSearch::outages(const QList<SentryOutage> &kinds)
{
    QStringList raw;
    for (const SentryOutage kind : kinds)
        raw.append(SentryOutages::rawValue(kind));
    // One kind is written bare, as in "issue.type:metric_issue"; several go into brackets with
    // commas between them.
    const QString types = raw.size() == 1 ? raw.first() : u"["_s + raw.join(u',') + u"]"_s;
    return u"is:unresolved issue.type:"_s + types;
}

// Cells are matched to columns by position, so this order and the one in row() have to change
// together. SentryItems reads saved rows by these names.
const QList<ResultColumn> &SentryIssueSearch::columns()
{
    static const QList<ResultColumn> list{
        {u"SHORT_ID"_s, u"text"_s},        {u"TITLE"_s, u"text"_s},          {u"CULPRIT"_s, u"text"_s},
        {u"LEVEL"_s, u"text"_s},           {u"STATUS"_s, u"text"_s},         {u"SUBSTATUS"_s, u"text"_s},
        {u"PRIORITY"_s, u"text"_s},        {u"CATEGORY"_s, u"text"_s},       {u"TYPE"_s, u"text"_s},
        {u"PROJECT"_s, u"text"_s},         {u"ASSIGNEE"_s, u"text"_s},       {u"EVENTS"_s, u"text"_s},
        {u"USERS"_s, u"text"_s},           {u"FIRST_SEEN"_s, u"timestamp_ltz"_s},
        {u"LAST_SEEN"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s},       {u"ID"_s, u"text"_s}};
    return list;
}

// Gives the cells in the order of columns(). Missing values stay empty, but the link is always
// filled, from the permalink or else from the organization's page for the issue.
ResultRow SentryIssueSearch::row(const SentryIssue &issue, const SentryOrganization &organization)
{
    const std::optional<QUrl> permalink = WebLink::url(issue.permalink);
    const QString url = permalink ? QString::fromUtf8(permalink->toEncoded())
                                  : organization.page({u"issues"_s, issue.id});
    return {issue.shortId,
            issue.title,
            issue.culprit,
            issue.level,
            issue.status,
            issue.substatus,
            issue.priority,
            issue.issueCategory,
            issue.issueType,
            issue.project,
            issue.assignedTo ? issue.assignedTo->text() : std::nullopt,
            issue.count,
            Cells::number(issue.userCount),
            Cells::time(issue.firstSeen),
            Cells::time(issue.lastSeen),
            url,
            issue.id};
}

// Runs the same requests as answer() but leaves its warnings behind.
ResultSet SentryIssueSearch::run(const SentrySession &session) const
{
    return answer(session).result;
}

// Runs the searches one after another and merges their rows into one result, in the order they
// were found.
QueryAnswer SentryIssueSearch::answer(const SentrySession &session) const
{
    QueryAnswer answer;
    if (searches.isEmpty()) {
        answer.result = ResultSet(columns(), {}, false);
        return answer;
    }
    // Slugs are resolved once, before the loop, so all searches share the same filters and an
    // unknown slug fails before any issue is requested.
    const QList<URLEncoding::QueryItem> parameters = filters.parameters(session);
    const QString organization = SentryClient::segment(session.organization.slug);
    QList<ResultRow> rows;
    // An issue can match more than one search, for example both regression searches. It gets one
    // row, at the place where it was first found.
    QSet<QString> seen;
    bool allRead = true;
    for (const QString &search : searches) {
        QList<URLEncoding::QueryItem> query{{u"query"_s, search}, {u"sort"_s, u"new"_s}, {u"limit"_s, u"100"_s}};
        query += parameters;
        const auto pages = session.client.pages<SentryIssue>({u"organizations"_s, organization, u"issues"_s}, query);
        // Two searches can bring the same note, which is then reported once.
        if (pages.note && !answer.warnings.contains(*pages.note))
            answer.warnings.append(*pages.note);
        // One search cut short is enough to mark the combined result as not fully read.
        if (!pages.complete)
            allRead = false;
        for (const SentryIssue &issue : pages.items) {
            if (seen.contains(issue.id))
                continue;
            seen.insert(issue.id);
            rows.append(row(issue, session.organization));
        }
    }
    answer.result = ResultSet(columns(), std::move(rows), !allRead);
    return answer;
}

// ---------------------------------------------------------------- releases

SentryReleases::SentryReleases(const QString &text, const QDateTime &now) : filters(text)
{
    // Releases are not searched by text, so a leftover word is refused with a message and not
    // ignored.
    if (!filters.words.isEmpty())
        throw SentryError::invalid(u"\""_s + filters.words.first()
                                   + u"\" is not a filter of new releases: write project:slug, and optionally "
                                     u"environment:name."_s);
    if (filters.projects.isEmpty())
        throw SentryError::invalid(u"Name a project: project:slug, one or more, then optionally environment:name."_s);
    // The window is 30 days: 30 × 86400 = 2592000 seconds. It is fixed at construction, so a later
    // answer() still counts from the time passed in.
    since = now.toUTC().addSecs(-2592000);
}

// The order has to match the cells appended in answer(), and SentryItems::release reads the saved
// row by these names.
const QList<ResultColumn> &SentryReleases::columns()
{
    static const QList<ResultColumn> list{{u"VERSION"_s, u"text"_s},
                                          {u"PROJECTS"_s, u"text"_s},
                                          {u"NEW_ISSUES"_s, u"text"_s},
                                          {u"CREATED"_s, u"timestamp_ltz"_s},
                                          {u"RELEASED"_s, u"timestamp_ltz"_s},
                                          {u"URL"_s, u"text"_s},
                                          {u"ID"_s, u"text"_s}};
    return list;
}

ResultSet SentryReleases::run(const SentrySession &session) const
{
    return answer(session).result;
}

QueryAnswer SentryReleases::answer(const SentrySession &session) const
{
    QList<URLEncoding::QueryItem> query{{u"per_page"_s, u"100"_s}};
    query += filters.parameters(session);
    // A local copy lets the page test capture the time by value and not the object.
    const QDateTime from = since;
    const auto pages = session.client.pages<SentryRelease>(
        {u"organizations"_s, SentryClient::segment(session.organization.slug), u"releases"_s}, query,
        [from](const QList<SentryRelease> &page) {
            // The page test looks only at the last release: true while that one was created inside
            // the window, false for an empty page or a date that cannot be read.
            if (page.isEmpty())
                return false;
            const auto created = ISOTime::date(page.last().dateCreated);
            return created && *created >= from;
        });
    QList<ResultRow> rows;
    // Sentry may list a version on two pages while releases come in; one
    // version is one row, as it is one identity.
    QSet<QString> versions;
    for (const SentryRelease &release : pages.items) {
        // Each release is checked again, because a page can begin inside the window and end before
        // it. One created exactly at the start is kept, and one without a readable creation date
        // is dropped.
        const auto created = ISOTime::date(release.dateCreated);
        if (!created || *created < since || versions.contains(release.version))
            continue;
        versions.insert(release.version);
        rows.append({release.version, release.projectSlugs(), Cells::number(release.newGroups),
                     Cells::time(created), Cells::time(release.dateReleased),
                     session.organization.page({u"releases"_s, release.version}),
                     Cells::number(release.id)});
    }
    QueryAnswer answer;
    answer.result = ResultSet(columns(), std::move(rows), !pages.complete);
    // There is a single request series here, so its note needs no check for repeats.
    if (pages.note)
        answer.warnings.append(*pages.note);
    return answer;
}
