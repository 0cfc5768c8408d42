/*
 * Parses the word queries of the health and advisor monitors, runs those monitors and lays their
 * answers out as table rows. A query passes through KeyValueFilters into SupabaseFilters, whose
 * lists then decide what is requested and which records become rows. A row is an alert, so a
 * healthy project gives an empty result. The cells are positional and have to follow the order of
 * the matching columns() list. The word lists here also serve the forms and the live details.
 */
#include "Services/Supabase/SupabaseMonitors.h"

#include "Connectors/KeyValueFilters.h"
#include "Support/Text.h"
#include "Support/WhitespaceAndNewlines.h"

using namespace Qt::StringLiterals;

// The order of this list is also the order in which supabaseKept stores the chosen words.
const QStringList &SupabaseFilters::allServices()
{
    static const QStringList list{u"db"_s, u"auth"_s, u"rest"_s, u"realtime"_s, u"storage"_s, u"pooler"_s};
    return list;
}

const QStringList &SupabaseFilters::allTypes()
{
    static const QStringList list{u"security"_s, u"performance"_s};
    return list;
}

const QStringList &SupabaseFilters::allLevels()
{
    static const QStringList list{u"error"_s, u"warn"_s, u"info"_s};
    return list;
}

const KindWords &SupabaseQueries::health()
{
    static const KindWords words{.kind = SupabaseKindIDs::health(),
                                 .keys = {u"services"_s},
                                 .example = u"services:db,auth"_s};
    return words;
}

const KindWords &SupabaseQueries::advisors()
{
    static const KindWords words{.kind = SupabaseKindIDs::advisors(),
                                 .keys = {u"type"_s, u"level"_s},
                                 .example = u"type:security"_s};
    return words;
}

// The SQL kind is not in the list, since its text is SQL and not key and value words; its id
// counts as unknown here.
const KindWords &SupabaseQueries::of(const QString &kind)
{
    return KindQueries::of<SupabaseError>({&health(), &advisors()}, kind);
}

namespace {

// Walks the full list and not the given words, which fixes the order and drops repeats:
// "auth,db,auth" gives db, auth. Equality of two SupabaseFilters relies on that order, because
// string lists compare by position.
QStringList supabaseKept(const KeyValueFilters &parsed, const QString &key, const QStringList &all,
                         const QStringList &fallback)
{
    const QStringList given = parsed.items(key, all);
    if (given.isEmpty())
        return fallback;
    QStringList out;
    for (const QString &word : all) {
        if (given.contains(word))
            out.append(word);
    }
    return out;
}

} // namespace

SupabaseFilters::SupabaseFilters(const KindWords &query, const QString &body)
{
    const KeyValueFilters parsed = KeyValueFilters::parse<SupabaseError>(body, query.keys, {}, {}, query.example);
    // The members already hold their defaults when this body runs, so passing each one as its own
    // fallback leaves it unchanged when the query does not name it.
    services = supabaseKept(parsed, u"services"_s, allServices(), services);
    types = supabaseKept(parsed, u"type"_s, allTypes(), types);
    levels = supabaseKept(parsed, u"level"_s, allLevels(), levels);
}

// ---------------------------------------------------------------- health

const QList<ResultColumn> &SupabaseHealth::columns()
{
    // The rows built in run follow this order, and the provider reads the project's name from
    // column 0 of the first row.
    static const QList<ResultColumn> list{{u"PROJECT"_s, u"text"_s}, {u"REF"_s, u"text"_s},
                                          {u"SERVICE"_s, u"text"_s}, {u"STATUS"_s, u"text"_s},
                                          {u"DETAIL"_s, u"text"_s},  {u"URL"_s, u"text"_s}};
    return list;
}

// Up means that the services can be asked, not that all is well: ACTIVE_UNHEALTHY counts. A
// missing status compares unequal to both and is not up.
bool SupabaseHealth::isUp(const std::optional<QString> &status)
{
    return status == u"ACTIVE_HEALTHY"_s || status == u"ACTIVE_UNHEALTHY"_s;
}

// Gives the DETAIL text of the project row. ACTIVE_HEALTHY, a missing status and one not listed
// here have none.
std::optional<QString> SupabaseHealth::meaning(const std::optional<QString> &status)
{
    if (!status)
        return std::nullopt;
    const QString &s = *status;
    if (s == u"ACTIVE_UNHEALTHY"_s)
        return u"Up, but a service is unhealthy."_s;
    if (s == u"INACTIVE"_s)
        return u"Paused: restore it in the dashboard."_s;
    if (s == u"PAUSING"_s || s == u"GOING_DOWN"_s)
        return u"Pausing."_s;
    for (const QString &word : {u"COMING_UP"_s, u"RESTORING"_s, u"RESTARTING"_s, u"UPGRADING"_s, u"RESIZING"_s}) {
        if (s == word)
            return u"Not up yet."_s;
    }
    for (const QString &word : {u"INIT_FAILED"_s, u"RESTORE_FAILED"_s, u"PAUSE_FAILED"_s}) {
        if (s == word)
            return u"Failed: see the dashboard."_s;
    }
    if (s == u"REMOVED"_s)
        return u"Removed."_s;
    return std::nullopt;
}

ResultSet SupabaseHealth::run(const SupabaseClient &client) const
{
    const auto project = client.get<SupabaseProjectRecord>(QString());
    const QString link = SupabaseProject::page(client.project());
    const ResultRow projectRow{project.name, client.project(), u"project"_s, project.status, meaning(project.status), link};
    // A project that is not up gives its own row and ends here, without a services request. With
    // the status INACTIVE the result is one row for the service "project", with the detail that it
    // is paused.
    if (!isUp(project.status))
        return ResultSet(columns(), {projectRow}, false);
    const auto services = client.get<QList<SupabaseService>>(u"health"_s, {{u"services"_s, filters.services.join(u',')}});
    QList<ResultRow> rows;
    for (const SupabaseService &service : services) {
        // The filter is applied again to the answer, so a service that was not asked for cannot
        // raise a row. A status other than UNHEALTHY, or none, gives no row.
        if (service.status == u"UNHEALTHY"_s && filters.services.contains(service.name))
            rows.append({project.name, client.project(), service.name, service.status, service.error, link});
    }
    // The project calls itself unhealthy but no watched service does, for instance when pooler is
    // the one and the query leaves it out. The project row keeps that state visible.
    if (rows.isEmpty() && project.status == u"ACTIVE_UNHEALTHY"_s)
        rows.append(projectRow);
    return ResultSet(columns(), std::move(rows), false);
}

// ---------------------------------------------------------------- advisors

std::optional<QString> SupabaseLint::Metadata::entity() const
{
    QStringList parts;
    for (const std::optional<QString> &part : {schema, name}) {
        // Trimming is for the test alone; a part is added as it came. Schema "public" and name
        // "orders" give "public.orders", and a blank schema gives "orders".
        if (part && !Text::trimmedWhitespaceAndNewlines(*part).isEmpty())
            parts.append(*part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u'.');
}

const QList<ResultColumn> &SupabaseAdvisors::columns()
{
    static const QList<ResultColumn> list{
        {u"CACHE_KEY"_s, u"text"_s}, {u"TYPE"_s, u"text"_s},   {u"LINT"_s, u"text"_s},
        {u"TITLE"_s, u"text"_s},     {u"LEVEL"_s, u"text"_s},  {u"ENTITY"_s, u"text"_s},
        {u"DETAIL"_s, u"text"_s},    {u"REMEDIATION"_s, u"text"_s}, {u"OBSERVED"_s, u"timestamp_ltz"_s},
        {u"URL"_s, u"text"_s}};
    return list;
}

ResultRow SupabaseAdvisors::row(const SupabaseLint &lint, const QString &type, const QString &project)
{
    // The lint's name stands in for a missing cache key, so two such lints of the same name share
    // one key. SupabaseItems::liveLint matches with the same fallback.
    return {lint.cacheKey.value_or(lint.name),
            type,
            lint.name,
            lint.title,
            lint.level,
            lint.metadata ? lint.metadata->entity() : std::nullopt,
            lint.detail,
            lint.remediation,
            ISOTime::epoch(ISOTime::date(lint.observedAt)),
            SupabaseProject::page(project, u"advisors/"_s + type)};
}

ResultSet SupabaseAdvisors::run(const SupabaseClient &client) const
{
    struct Page : Wire::Record<Page> {
        QList<SupabaseLint> lints;
        static constexpr auto wire() { return Wire::fields(Wire::field(u"lints", &Page::lints)); }
    };
    QList<ResultRow> rows;
    for (const QString &type : filters.types) {
        // One request per type. An exception from the second also discards the rows gathered from
        // the first, so a result is not partial.
        const Page page = client.get<Page>(u"advisors/"_s + type);
        for (const SupabaseLint &lint : page.lints) {
            // Levels are compared in lower case, as the filter words are written: "WARN" matches
            // warn. A lint without a level matches none of them and is left out.
            if (filters.levels.contains(lint.level.value_or(QString()).toLower()))
                rows.append(row(lint, type, client.project()));
        }
    }
    return ResultSet(columns(), std::move(rows), false);
}

// ---------------------------------------------------------------- SQL

SupabaseSQL::SupabaseSQL(const QString &query) : sql(Text::trimmedWhitespaceAndNewlines(query))
{
    // Checked after trimming, so a query of nothing but blanks is refused at construction, before
    // a request is made.
    if (sql.isEmpty())
        throw SupabaseError::invalid(u"Write the SQL to run, with schema-qualified names like public.orders."_s);
}

// ---------------------------------------------------------------- forms

SupabaseHealthForm SupabaseHealthForm::read(const QString &query)
{
    // Reads through the same filters as the monitor, so a query that names no services opens the
    // form with the defaults ticked.
    const SupabaseFilters filters(SupabaseQueries::health(), query);
    return SupabaseHealthForm{QSet<QString>(filters.services.begin(), filters.services.end())};
}

SupabaseAdvisorsForm SupabaseAdvisorsForm::read(const QString &query)
{
    const SupabaseFilters filters(SupabaseQueries::advisors(), query);
    return SupabaseAdvisorsForm{QSet<QString>(filters.types.begin(), filters.types.end()),
                                QSet<QString>(filters.levels.begin(), filters.levels.end())};
}
