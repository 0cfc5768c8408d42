/*
 * Runs two Render checks: failed deploys of the last seven days for named services, and suspended
 * services, optionally of one workspace. RenderFilters parses the text of both, guided by the
 * accepted keys and example of the kind's KindWords. Each run asks Render for a filtered list,
 * tests the state again on every record, and marks the result truncated when paging ended early.
 * The editor forms reuse the same parser but not the deploys monitor's limits on the number of
 * services.
 */
#include "Services/Render/RenderMonitors.h"

#include "Connectors/KeyValueFilters.h"

using namespace Qt::StringLiterals;

// ---------------------------------------------------------------- filters

const KindWords &RenderQueries::deploys()
{
    static const KindWords words{.kind = RenderKindIDs::deploys(),
                                 .keys = {u"service"_s},
                                 .example = u"service:srv-abc123"_s};
    return words;
}

const KindWords &RenderQueries::suspended()
{
    static const KindWords words{.kind = RenderKindIDs::suspended(),
                                 .keys = {u"workspace"_s},
                                 .example = u"workspace:tea-abc123"_s};
    return words;
}

const KindWords &RenderQueries::of(const QString &kind)
{
    // Takes the addresses of the two function-local statics, which live as long as the program. A
    // new kind has to be added to this list to be found.
    return KindQueries::of<RenderError>({&deploys(), &suspended()}, kind);
}

RenderFilters::RenderFilters(const KindWords &query, const QString &body)
{
    const KeyValueFilters filters =
        KeyValueFilters::parse<RenderError>(body, query.keys, {u"service"_s}, {}, query.example);
    // Repeated services are dropped and the first order kept: a, b, a becomes a, b. Each one is
    // thus asked once per check and counted once against the limit of 10.
    for (const QString &value : filters.values.value(u"service"_s)) {
        if (services.contains(value))
            continue;
        services.append(value);
    }
    // These IDs become part of the request path in RenderDeploys::run, so each must pass as a
    // plain name first.
    for (const QString &value : services) {
        if (!KeyValueFilters::isName(value))
            throw RenderError::invalid(u"service:"_s + value + u" is not a service ID, like service:srv-abc123."_s);
    }
    if (const std::optional<QString> value = filters.first(u"workspace"_s)) {
        // "all" in any letter case leaves the workspace unset, the same as giving none.
        if (value->toLower() != u"all"_s) {
            if (!KeyValueFilters::isName(*value))
                throw RenderError::invalid(u"workspace:"_s + *value
                                           + u" is not a workspace ID, like workspace:tea-abc123."_s);
            workspace = *value;
        }
    }
}

// ---------------------------------------------------------------- failed deploys

RenderDeploys::RenderDeploys(const QString &query, const QDateTime &now)
    : filters(RenderQueries::deploys(), query), now(now)
{
    // The count is checked here and not in RenderFilters, so the form can still open a query that
    // names no service yet.
    if (filters.services.isEmpty())
        throw RenderError::invalid(u"Name a service: service:srv-abc123, one or more. Deploys belong to a service."_s);
    if (filters.services.size() > 10)
        throw RenderError::invalid(u"Name 10 services at most; each is asked on every check."_s);
}

ResultSet RenderDeploys::run(const RenderClient &client) const
{
    QList<ResultRow> rows;
    bool truncated = false;
    // 604800 seconds are 7 days, counted back from the `now` given at construction and not from
    // the moment of the run.
    const QString after = ISOTime::text(now.toUTC().addSecs(-604800), false);
    for (const QString &id : filters.services) {
        const QString about = u"service "_s + id;
        // The service is fetched before its deploys because each row takes its name, owner, type
        // and branch from it. With up to 5 pages of deploys, 10 services can take 60 requests.
        const auto service = client.get<RenderService>(QStringList{u"services"_s, id}, {}, about);
        const auto deploys = RenderAPI::pages<RenderDeploy>(
            client, u"services/"_s + id + u"/deploys"_s,
            {{u"status"_s, RenderStates::failed().join(u',')}, {u"createdAfter"_s, after}}, about);
        // One incomplete list marks the whole result as truncated; the rows already read are kept.
        if (!deploys.complete)
            truncated = true;
        for (const RenderDeploy &deploy : deploys.items) {
            if (!deploy.status || !RenderStates::failed().contains(*deploy.status))
                continue;
            rows.append(PipelineRuns::cells(deploy.run(service)));
        }
    }
    return ResultSet(PipelineRuns::columns(), std::move(rows), truncated);
}

// ---------------------------------------------------------------- suspended services

const QList<ResultColumn> &RenderSuspended::columns()
{
    // The order must match the cells appended in run(), eight in each row.
    static const QList<ResultColumn> list{
        {u"WORKSPACE"_s, u"text"_s}, {u"SERVICE"_s, u"text"_s}, {u"TYPE"_s, u"text"_s},
        {u"SUSPENDERS"_s, u"text"_s}, {u"BRANCH"_s, u"text"_s}, {u"UPDATED"_s, u"timestamp_ltz"_s},
        {u"URL"_s, u"text"_s},       {u"ID"_s, u"text"_s}};
    return list;
}

ResultSet RenderSuspended::run(const RenderClient &client) const
{
    QList<URLEncoding::QueryItem> query{{u"suspended"_s, u"suspended"_s}};
    std::optional<QString> about;
    // Without a workspace the request carries no ownerId, and errors have nothing to name.
    if (filters.workspace) {
        query.append({u"ownerId"_s, *filters.workspace});
        about = u"workspace "_s + *filters.workspace;
    }
    const auto services = RenderAPI::pages<RenderService>(client, u"services"_s, query, about);
    QList<ResultRow> rows;
    for (const RenderService &service : services.items) {
        // An absent `suspended` also differs from the word, so such a service is skipped.
        if (service.suspended != u"suspended"_s)
            continue;
        // Missing suspenders give an empty text; several are joined by commas into one cell.
        rows.append({service.ownerId, service.name, service.type, service.suspenders.value_or(QStringList()).join(u','),
                     service.branch, Cells::time(ISOTime::date(service.updatedAt)), service.dashboardUrl, service.id});
    }
    return ResultSet(columns(), std::move(rows), !services.complete);
}

// ---------------------------------------------------------------- forms

RenderDeploysForm RenderDeploysForm::read(const QString &query)
{
    return RenderDeploysForm{RenderFilters(RenderQueries::deploys(), query).services};
}

RenderSuspendedForm RenderSuspendedForm::read(const QString &query)
{
    // No workspace and workspace:all both show as an empty field.
    return RenderSuspendedForm{RenderFilters(RenderQueries::suspended(), query).workspace.value_or(QString())};
}
