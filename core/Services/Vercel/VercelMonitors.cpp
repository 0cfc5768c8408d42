/*
 * Turns the text queries of the deployment, stuck-deployment and domain monitors into result
 * tables. VercelFilters checks the words of a query and throws VercelError on a bad value, so a
 * run starts from valid filters. Each run sends the service what it can filter itself, drops the
 * remaining rows locally, and marks the result truncated when a listing was not complete. The form
 * readers at the end use the same parser, so a form and a run understand a query alike.
 * VercelItems reads the rows back by column name, which ties the column lists here to that code.
 */
#include "Services/Vercel/VercelMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Connectors/PipelineRuns.h"
#include "Connectors/QueryForms.h"
#include "Support/Text.h"

#include <limits>

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- filters

const KindWords &VercelQueries::deployments()
{
    static const KindWords words{.kind = VercelKindIDs::deployments(),
                                 .keys = {u"team"_s, u"project"_s, u"target"_s, u"state"_s, u"branch"_s, u"checks"_s}};
    return words;
}

const KindWords &VercelQueries::stuck()
{
    // The stuck query has no "state" or "branch" key: run sets the states itself in that mode.
    static const KindWords words{.kind = VercelKindIDs::stuck(),
                                 .keys = {u"team"_s, u"project"_s, u"target"_s, u"for"_s}};
    return words;
}

const KindWords &VercelQueries::domains()
{
    static const KindWords words{.kind = VercelKindIDs::domains(),
                                 .keys = {u"team"_s, u"project"_s, u"problem"_s, u"cert"_s}};
    return words;
}

const KindWords &VercelQueries::of(const QString &kind)
{
    return KindQueries::of<VercelError>({&deployments(), &stuck(), &domains()}, kind);
}

// Finds the words for the kind, then leaves the parsing to the constructor below.
VercelFilters::VercelFilters(const QString &kind, const QString &body) : VercelFilters(VercelQueries::of(kind), body) {}

VercelFilters::VercelFilters(const KindWords &query, const QString &body)
{
    const KeyValueFilters filters =
        KeyValueFilters::parse<VercelError>(body, query.keys, {u"project"_s}, {}, u"project:web"_s);
    // The first value of the key is used, and it has to pass the name test before it can reach a
    // request or a settings link.
    if (const auto value = filters.first(u"team"_s)) {
        if (!KeyValueFilters::isName(*value))
            throw VercelError::invalid(u"team:"_s + *value + u" is not a team slug or ID, like team:acme."_s);
        team = *value;
    }
    // Projects are read as a list, so a query can name several. Each name is checked because
    // VercelDomains::run puts it into a request path.
    for (const QString &project : filters.values.value(u"project"_s)) {
        if (!KeyValueFilters::isName(project))
            throw VercelError::invalid(u"project:"_s + project + u" is not a project name or ID, like project:web."_s);
        projects.append(project);
    }
    if (const auto value = filters.first(u"target"_s)) {
        // Lowercased before the test, so "Production" is accepted, and the comparisons in run can
        // rely on the lowercase form.
        const QString lower = value->toLower();
        if (lower != u"production"_s && lower != u"preview"_s)
            throw VercelError::invalid(u"target:"_s + lower + u" is not production or preview."_s);
        target = lower;
    }
    if (filters.first(u"state"_s)) {
        const QStringList given = filters.items(u"state"_s, VercelDeploymentsForm::allStates());
        // The defaults are cleared only when the query names states. Going through the known list
        // gives a fixed order without duplicates: "ready" given before "error" still yields error,
        // ready.
        states.clear();
        for (const QString &state : VercelDeploymentsForm::allStates()) {
            if (given.contains(state))
                states.append(state);
        }
    }
    // Taken as written, without the name test, and passed on as a query item.
    branch = filters.first(u"branch"_s);
    if (const auto value = filters.first(u"checks"_s)) {
        if (value->toLower() != u"failed"_s)
            throw VercelError::invalid(u"checks:"_s + *value + u": only checks:failed is known."_s);
        checksFailed = true;
    }
    if (const auto value = filters.first(u"for"_s))
        stuckMinutes = PipelineRuns::minutes(*value, &throwInvalid<VercelError>);
    if (filters.first(u"problem"_s)) {
        const QStringList given = filters.items(u"problem"_s, VercelDomainsForm::allProblems());
        // Same method as for the states: given problems replace the defaults and come out in the
        // order of allProblems.
        problems.clear();
        for (const QString &problem : VercelDomainsForm::allProblems()) {
            if (given.contains(problem))
                problems.append(problem);
        }
    }
    if (const auto value = filters.first(u"cert"_s)) {
        // The trailing d is required: "14d" is cut to "14" and gives 14, while "14" is refused. So
        // are "0d" and "61d", which lie outside the range.
        const auto days = value->toLower().endsWith(u'd') ? Text::parseInteger(value->chopped(1), true) : std::nullopt;
        if (!days || *days < 1 || *days > 60)
            throw VercelError::invalid(u"cert:"_s + *value + u" is not a number of days from 1d to 60d, like cert:14d."_s);
        certDays = *days;
    }
}

// ---------------------------------------------------------------- deployments

const QList<ResultColumn> &VercelDeployments::columns()
{
    // The order has to match the cells of the ResultRow built in run, which are placed by
    // position. VercelItems::deployment looks cells up by these names, so a renamed column would
    // come back empty there.
    static const QList<ResultColumn> list{
        {u"TEAM"_s, u"text"_s},     {u"PROJECT"_s, u"text"_s},   {u"TARGET"_s, u"text"_s},
        {u"STATE"_s, u"text"_s},    {u"SUBSTATE"_s, u"text"_s},  {u"BRANCH"_s, u"text"_s},
        {u"COMMIT"_s, u"text"_s},   {u"MESSAGE"_s, u"text"_s},   {u"AUTHOR"_s, u"text"_s},
        {u"ERROR"_s, u"text"_s},    {u"CHECKS"_s, u"text"_s},    {u"DEPLOYMENT"_s, u"text"_s},
        {u"CREATED"_s, u"timestamp_ltz"_s}, {u"READY"_s, u"timestamp_ltz"_s}, {u"URL"_s, u"text"_s},
        {u"ID"_s, u"text"_s}};
    return list;
}

const QList<ResultColumn> &VercelDeployments::stuckColumns()
{
    // Starts from the common columns and adds two at the end, just as run appends two cells to a
    // stuck row. The lambda runs once, when the static is set up.
    static const QList<ResultColumn> list = [] {
        QList<ResultColumn> all = columns();
        all.append({u"STARTED"_s, u"timestamp_ltz"_s});
        all.append({u"FOR"_s, u"text"_s});
        return all;
    }();
    return list;
}

namespace {

struct VercelListedDeployment : Wire::Record<VercelListedDeployment> {
    QString uid;
    // The answer may carry the state under either name; run prefers readyState and falls back to
    // state.
    std::optional<QString> name, url, state, readyState, readySubstate, target;
    std::optional<double> created, buildingAt, ready;
    std::optional<QString> errorCode, checksConclusion, inspectorUrl;
    std::optional<VercelCreator> creator;
    std::optional<VercelMeta> meta;
    static constexpr auto wire()
    {
        using D = VercelListedDeployment;
        return Wire::fields(Wire::field(u"uid", &D::uid), Wire::field(u"name", &D::name), Wire::field(u"url", &D::url),
                            Wire::field(u"state", &D::state), Wire::field(u"readyState", &D::readyState),
                            Wire::field(u"readySubstate", &D::readySubstate), Wire::field(u"target", &D::target),
                            Wire::field(u"created", &D::created), Wire::field(u"buildingAt", &D::buildingAt),
                            Wire::field(u"ready", &D::ready), Wire::field(u"errorCode", &D::errorCode),
                            Wire::field(u"checksConclusion", &D::checksConclusion),
                            Wire::field(u"inspectorUrl", &D::inspectorUrl), Wire::field(u"creator", &D::creator),
                            Wire::field(u"meta", &D::meta));
    }
};

struct VercelDeploymentPage : Wire::Record<VercelDeploymentPage> {
    QList<VercelListedDeployment> deployments;
    std::optional<VercelPagination> pagination;
    const QList<VercelListedDeployment> &items() const { return deployments; }
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"deployments", &VercelDeploymentPage::deployments),
                            Wire::field(u"pagination", &VercelDeploymentPage::pagination));
    }
};

std::optional<QDateTime> vercelMilliseconds(const std::optional<double> &value)
{
    // NaN, zero and negative values fail the negated test, and the upper bound keeps the cast to
    // qint64 in range.
    if (!value || !(*value > 0) || *value > 1e17)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*value), QTimeZone::utc());
}

} // namespace

ResultSet VercelDeployments::run(const VercelClient &client) const
{
    // A set stuckAfter switches the whole run to stuck mode, with its own states, time window and
    // extra columns.
    const bool stuck = stuckAfter.has_value();
    QStringList wanted;
    if (stuck)
        wanted = {u"QUEUED"_s, u"INITIALIZING"_s, u"BUILDING"_s};
    else
        for (const QString &state : filters.states)
            wanted.append(state.toUpper());

    QList<URLEncoding::QueryItem> query = VercelAPI::team(filters.team);
    // Only production can be asked for by name. A preview deployment is recognized by having no
    // target, so that filter is applied to the rows below.
    if (filters.target == u"production"_s)
        query.append({u"target"_s, u"production"_s});
    // A single state narrows the request. With several, the request goes out without one and the
    // loop below picks the rows.
    if (!stuck && wanted.size() == 1)
        query.append({u"state"_s, wanted.first()});
    if (filters.branch)
        query.append({u"branch"_s, *filters.branch});
    // The window is one day for stuck deployments and seven days otherwise, in seconds. The query
    // wants milliseconds, so 86400 becomes 86400000.
    const qint64 window = stuck ? 86400 : 604800;
    query.append({u"since"_s, QString::number(now.toMSecsSinceEpoch() - window * 1000)});
    query.append({u"limit"_s, u"100"_s});

    QList<std::optional<QString>> listings;
    // An empty entry stands for one listing without a project filter, so the loop below needs no
    // separate case.
    if (filters.projects.isEmpty())
        listings.append(std::nullopt);
    for (const QString &project : filters.projects)
        listings.append(project);

    QList<ResultRow> rows;
    bool truncated = false;
    for (const std::optional<QString> &project : listings) {
        // A fresh copy for each listing, so that the project ID of one doesn't carry over to the
        // next.
        QList<URLEncoding::QueryItem> items = query;
        std::optional<QString> about;
        if (project) {
            items.append({u"projectId"_s, *project});
            about = u"project "_s + *project;
        } else if (filters.team) {
            about = u"team "_s + *filters.team;
        }
        const auto listed = VercelAPI::pages<VercelDeploymentPage>(client, u"v7/deployments"_s, items, about);
        // Set once and not reset, so one incomplete listing marks the whole result.
        if (!listed.complete)
            truncated = true;
        for (const VercelListedDeployment &d : listed.items) {
            // This test is needed even when a single state was sent, as the fallback is settled
            // here: readyState, then state, then an empty string.
            const QString state = d.readyState.value_or(d.state.value_or(QString()));
            if (!wanted.contains(state))
                continue;
            if (filters.target == u"preview"_s && d.target)
                continue;
            // A deployment without a conclusion is dropped too, since an empty optional differs
            // from "failed".
            if (filters.checksFailed && d.checksConclusion != u"failed"_s)
                continue;
            std::optional<QDateTime> start;
            // The wait counts from the start of the build, or from creation for a deployment that
            // hasn't begun one, such as a queued one.
            if (d.buildingAt)
                start = vercelMilliseconds(d.buildingAt);
            else
                start = vercelMilliseconds(d.created);
            if (stuck) {
                // The limit itself is not yet stuck: with stuckAfter at 1800, a wait of exactly
                // 1800 seconds is skipped and 1800.5 is kept. Without a usable start the wait
                // can't be measured, so the row is dropped.
                if (!start || double(start->msecsTo(now)) / 1000.0 <= *stuckAfter)
                    continue;
            }
            const auto git = [&](const QString &suffix) {
                return d.meta ? d.meta->git(suffix) : std::nullopt;
            };
            // Same order of preference as in the live deployment item, so both name the same
            // author for the same data.
            std::optional<QString> author = git(u"CommitAuthorLogin"_s);
            if (!author)
                author = git(u"CommitAuthorName"_s);
            if (!author && d.creator)
                author = d.creator->username;
            // The cells follow the order of columns(). The missing target is written out as
            // "preview", while the other optional cells stay empty.
            ResultRow row{filters.team,
                          d.name,
                          d.target.value_or(u"preview"_s),
                          d.readyState ? d.readyState : d.state,
                          d.readySubstate,
                          git(u"CommitRef"_s),
                          git(u"CommitSha"_s),
                          git(u"CommitMessage"_s),
                          author,
                          d.errorCode,
                          d.checksConclusion,
                          d.url,
                          ISOTime::epoch(vercelMilliseconds(d.created)),
                          ISOTime::epoch(vercelMilliseconds(d.ready)),
                          d.inspectorUrl,
                          d.uid};
            if (stuck) {
                row.append(ISOTime::epoch(start));
                // Whole seconds as text, which VercelItems::deployment parses back into a number
                // for its "Stuck for" fact.
                row.append(start ? std::optional<QString>(QString::number(start->secsTo(now))) : std::nullopt);
            }
            rows.append(std::move(row));
        }
    }
    return ResultSet(stuck ? stuckColumns() : columns(), std::move(rows), truncated);
}

// ---------------------------------------------------------------- domains

std::optional<std::pair<QString, QString>> VercelDomainConfig::recommended() const
{
    const auto lowest = [](const auto &list) {
        const typename std::decay_t<decltype(list)>::value_type *best = nullptr;
        for (const auto &entry : list) {
            // An entry without a rank sorts last. The strict comparison keeps the first of equal
            // ranks, and the check for a missing best lets a list without ranks still give its
            // first entry. With ranks 2, 1 and none, the second entry wins.
            const qint64 rank = entry.rank.value_or(std::numeric_limits<qint64>::max());
            if (!best || rank < best->rank.value_or(std::numeric_limits<qint64>::max()))
                best = &entry;
        }
        return best;
    };
    // A CNAME is preferred over an A record. If the best CNAME has no value, the search moves on
    // to the IPv4 list, not to the next CNAME.
    if (recommendedCNAME) {
        if (const CNAME *best = lowest(*recommendedCNAME); best && best->value)
            return std::pair{u"CNAME"_s, *best->value};
    }
    if (recommendedIPv4) {
        // One recommendation can hold several addresses; they are joined with commas into a single
        // record value.
        if (const IPv4 *best = lowest(*recommendedIPv4); best && best->value && !best->value->isEmpty())
            return std::pair{u"A"_s, best->value->join(u", "_s)};
    }
    return std::nullopt;
}

QString VercelDomainConfig::fix() const
{
    const auto record = recommended();
    // Without a recommendation the text stops after the first part. With a CNAME it goes on with
    // ": add CNAME" and the value.
    return u"Not resolving to Vercel"_s + (record ? u": add "_s + record->first + u' ' + record->second : QString());
}

VercelDomains::VercelDomains(const QString &query, const QDateTime &now)
    : filters(VercelQueries::domains(), query), now(now)
{
    // The parser accepts a query without a project, but run loops over the projects and would
    // return an empty table, as if there were no problems.
    if (filters.projects.isEmpty())
        throw VercelError::invalid(u"Name a project: project:web, one or more. Domains belong to a project."_s);
}

const QList<ResultColumn> &VercelDomains::columns()
{
    // The order matches the row lambda in run. VercelItems::domain reads these names back, with
    // EXPIRES as the date that a renewed certificate has to beat.
    static const QList<ResultColumn> list{{u"TEAM"_s, u"text"_s},   {u"PROJECT"_s, u"text"_s},
                                          {u"DOMAIN"_s, u"text"_s}, {u"PROBLEM"_s, u"text"_s},
                                          {u"DETAIL"_s, u"text"_s}, {u"EXPIRES"_s, u"timestamp_ltz"_s},
                                          {u"URL"_s, u"text"_s}};
    return list;
}

std::optional<QString> VercelDomains::settingsLink(const std::optional<QString> &team, const QString &project)
{
    // The link needs the team's slug in its path. An ID, known by its "team_" prefix, can't stand
    // in for it, so there is no link then.
    if (!team || team->isEmpty() || team->startsWith(u"team_"_s))
        return std::nullopt;
    return u"https://"_s + VercelNames::webHost() + u"/"_s + *team + u"/"_s + project + u"/settings/domains"_s;
}

QString VercelDomains::record(const VercelVerification &verification)
{
    QStringList parts;
    // Missing parts are skipped, so the rest is joined by single spaces in the order type, name,
    // value.
    for (const auto &part : {verification.type, verification.domain, verification.value}) {
        if (part)
            parts.append(*part);
    }
    return parts.join(u' ');
}

namespace {

struct VercelDomainPage : Wire::Record<VercelDomainPage> {
    QList<VercelDomain> domains;
    std::optional<VercelPagination> pagination;
    const QList<VercelDomain> &items() const { return domains; }
    static constexpr auto wire()
    {
        return Wire::fields(Wire::field(u"domains", &VercelDomainPage::domains),
                            Wire::field(u"pagination", &VercelDomainPage::pagination));
    }
};

} // namespace

ResultSet VercelDomains::run(const VercelClient &client) const
{
    const QList<URLEncoding::QueryItem> teamItem = VercelAPI::team(filters.team);
    QList<ResultRow> rows;
    bool truncated = false;
    // Filled on first need and kept outside the loop, so several projects share one certificate
    // request, and a query without certDays makes none.
    std::optional<VercelCertificatePage> certificates;
    for (const QString &project : filters.projects) {
        QList<URLEncoding::QueryItem> query = teamItem;
        query.append({u"limit"_s, u"100"_s});
        const auto domains = VercelAPI::pages<VercelDomainPage>(client, u"v9/projects/"_s + project + u"/domains"_s,
                                                                query, u"project "_s + project);
        if (!domains.complete)
            truncated = true;
        const std::optional<QString> link = settingsLink(filters.team, project);
        const auto row = [&](const QString &domain, const QString &problem, const std::optional<QString> &detail,
                             const std::optional<QString> &expires) {
            return ResultRow{filters.team, project, domain, problem, detail, expires, link};
        };
        for (const VercelDomain &domain : domains.items) {
            // The name becomes part of a request path below, so one that fails the test is passed
            // over. The certificate pass further down makes no request with it.
            if (!KeyValueFilters::isName(domain.name))
                continue;
            // The checks in this loop are independent, so one domain can give both an unverified
            // and a misconfigured row.
            if (filters.problems.contains(u"unverified"_s) && domain.verified == false) {
                std::optional<QString> detail;
                // Only the first verification record fits in the detail cell; VercelItems lists
                // them all in its table.
                if (domain.verification && !domain.verification->isEmpty()) {
                    const QString text = record(domain.verification->first());
                    if (!text.isEmpty())
                        detail = text;
                }
                rows.append(row(domain.name, u"unverified"_s, detail, std::nullopt));
            }
            if (filters.problems.contains(u"misconfigured"_s)) {
                QList<URLEncoding::QueryItem> configQuery = teamItem;
                configQuery.append({u"projectIdOrName"_s, project});
                // This makes one request per domain, which is why it runs only if the query asks
                // for misconfigured domains.
                const auto config = client.get<VercelDomainConfig>(QStringList{u"v6"_s, u"domains"_s, domain.name, u"config"_s},
                                                                   configQuery, domain.name);
                if (config.misconfigured == true)
                    rows.append(row(domain.name, u"misconfigured"_s, config.fix(), std::nullopt));
            }
        }
        if (!filters.certDays)
            continue;
        if (!certificates) {
            certificates = client.get<VercelCertificatePage>(
                u"v8/certs"_s, teamItem,
                filters.team ? std::optional<QString>(u"team "_s + *filters.team) : std::nullopt);
            // Only one page of certificates is read. A further page means that some expiries may
            // be unseen, so the result is marked truncated.
            if (certificates->pagination && certificates->pagination->next)
                truncated = true;
        }
        const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
        // In seconds, while the certificates use milliseconds, hence the division by 1000 below.
        // With certDays at 14 the cutoff lies 1209600 seconds after now.
        const double cutoff = nowSeconds + double(*filters.certDays) * 86400.0;
        for (const VercelDomain &domain : domains.items) {
            std::optional<double> earliest;
            for (const VercelCertificate &certificate : certificates->certs) {
                if (!certificate.cns || !certificate.cns->contains(domain.name))
                    continue;
                // Milliseconds beyond any date (1e300) are no expiry at all.
                if (!certificate.expiresAt || !(*certificate.expiresAt > 0) || *certificate.expiresAt > 1e17
                    || *certificate.expiresAt / 1000.0 > cutoff)
                    continue;
                // Of several matching certificates the one that expires first gives the row, so a
                // domain gets at most one certificate row per project.
                if (!earliest || *certificate.expiresAt < *earliest)
                    earliest = certificate.expiresAt;
            }
            if (!earliest)
                continue;
            // The cast drops the fraction, so 1.9 days shows as "1 day". An expired certificate
            // also passes the cutoff, and its negative count is raised to 0.
            const qint64 days = qint64((*earliest / 1000.0 - nowSeconds) / 86400.0);
            const qint64 shown = std::max<qint64>(days, 0);
            const QString detail = u"Expires in "_s + QString::number(shown) + (shown == 1 ? u" day"_s : u" days"_s);
            rows.append(row(domain.name, u"certificate"_s, detail,
                            ISOTime::epoch(QDateTime::fromMSecsSinceEpoch(qint64(*earliest), QTimeZone::utc()))));
        }
    }
    return ResultSet(columns(), std::move(rows), truncated);
}

// ---------------------------------------------------------------- forms

const QStringList &VercelDeploymentsForm::allStates()
{
    // Written in lowercase as in the query; run turns them into uppercase to compare them with the
    // service's states.
    static const QStringList list{u"error"_s,  u"canceled"_s,     u"ready"_s,  u"building"_s,
                                  u"queued"_s, u"initializing"_s, u"blocked"_s};
    return list;
}

const QStringList &VercelDeploymentsForm::targets()
{
    static const QStringList list{u"production"_s, u"preview"_s};
    return list;
}

VercelDeploymentsForm VercelDeploymentsForm::read(const QString &query)
{
    const VercelFilters f(VercelQueries::deployments(), query);
    // An unset team, target or branch becomes an empty string, so the form can't tell a missing
    // word from an empty one. The states go into a set and lose their order.
    return VercelDeploymentsForm{f.team.value_or(QString()), f.projects, f.target.value_or(QString()),
                                 QSet<QString>(f.states.cbegin(), f.states.cend()), f.branch.value_or(QString()),
                                 f.checksFailed};
}

VercelStuckForm VercelStuckForm::read(const QString &query)
{
    const VercelFilters f(VercelQueries::stuck(), query);
    return VercelStuckForm{f.team.value_or(QString()), f.projects, f.target.value_or(QString()), f.stuckMinutes};
}

QStringList VercelStuckForm::forWords(const qint64 &minutes)
{
    // The default is left out of the query text, and a query without "for" reads back as the
    // default.
    if (minutes == defaultMinutes)
        return {};
    return {u"for:"_s + Durations::word(minutes)};
}

qint64 VercelStuckForm::minutesOf(const QVariant &value)
{
    // A missing, null or non-numeric value falls back to the default, so the form ends up with a
    // usable number.
    if (!value.isValid() || value.isNull())
        return defaultMinutes;
    bool ok = false;
    const qint64 minutes = value.toLongLong(&ok);
    return ok ? minutes : defaultMinutes;
}

const QStringList &VercelDomainsForm::allProblems()
{
    // "certificate" is not listed because it can't be chosen with "problem"; the "cert" key and
    // its number of days turn that check on.
    static const QStringList list{u"misconfigured"_s, u"unverified"_s};
    return list;
}

VercelDomainsForm VercelDomainsForm::read(const QString &query)
{
    const VercelFilters f(VercelQueries::domains(), query);
    return VercelDomainsForm{f.team.value_or(QString()), f.projects, QSet<QString>(f.problems.cbegin(), f.problems.cend()),
                             f.certDays};
}
