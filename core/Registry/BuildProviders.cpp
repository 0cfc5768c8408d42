/*
 * Turns one bundle of shared services into the list of providers a registry holds. registry()
 * makes the Snowflake provider itself and hands it to all(), which adds the table from
 * builtProviders(); inCatalogueOrder() then walks the catalogue and runs the maker that matches
 * each id. The table is built once and holds functions, not providers, so each registry gets fresh
 * providers while the caches and memories passed to some of them live on. Where the mac, calendar
 * or wire service is null, the makers that use it fall back to a shared or default one; the store,
 * HTTP client and executor are passed on as they stand.
 */
#include "Registry/BuildProviders.h"

#include "Connectors/Connectors.h"
#include "SQL/SnowflakeProvider.h"

// Provider headers go here, one per provider added to builtProviders().
#include "SQL/SQLServerProviders.h"
#include "LocalDev/LocalDevProvider.h"
#include "LocalDev/DockerProvider.h"
#include "LocalDev/DockBadges.h"
#include "LocalDev/LocalDevSource.h"
#include "LocalDev/ShellCommand.h"
#include "LocalDev/ShellCommandProvider.h"
#include "Services/GitHub/GitHubProvider.h"
#include "Services/GitHub/GitHubRepositories.h"
#include "Services/Render/RenderProvider.h"
#include "Services/Cloudflare/CloudflareProvider.h"
#include "Services/Vercel/VercelProvider.h"
#include "Services/Asana/AsanaProvider.h"
#include "Services/ClickUp/ClickUpProvider.h"
#include "Services/Todoist/TodoistProvider.h"
#include "Services/Shortcut/ShortcutProvider.h"
#include "Services/Linear/LinearProvider.h"
#include "Services/Notion/NotionProvider.h"
#include "Services/Airtable/AirtableProvider.h"
#include "Services/PagerDuty/PagerDutyProvider.h"
#include "Services/Datadog/DatadogProvider.h"
#include "Services/NewRelic/NewRelicProvider.h"
#include "Services/Langfuse/LangfuseProvider.h"
#include "Services/PostHog/PostHogProvider.h"
#include "Services/Sentry/SentryProvider.h"
#include "Services/StatusPage/StatusPageProvider.h"
#include "Services/GitLab/GitLabProvider.h"
#include "Services/Jira/JiraProvider.h"
#include "Services/Confluence/ConfluenceProvider.h"
#include "Calendar/CalendarProvider.h"
#include "Calendar/RemindersProvider.h"
#include "Services/Web/HTTPProvider.h"
#include "Services/Feeds/RSSProvider.h"
#include "Services/AppleMail/AppleMailProvider.h"
#include "Services/Gmail/GmailProvider.h"
#include "Services/ClickHouse/ClickHouseProvider.h"
#include "Services/Databricks/DatabricksProvider.h"
#include "Services/Stripe/StripeProvider.h"
#include "Services/DbtCloud/DbtCloudProvider.h"
#include "Services/Supabase/SupabaseProvider.h"
#include "Transports/WireStream.h"

namespace ConnectorProviders {

namespace {

// What a process that made no sources of its own remembers of badge counts.
std::shared_ptr<DockBadgeMemory> processDockMemory()
{
    // Made on the first call and kept until the process ends, so counts survive the short-lived
    // registries whose providers share them. C++ makes this first construction happen once even
    // when threads race to it.
    static const auto memory = std::make_shared<DockBadgeMemory>();
    return memory;
}

ProviderPointer makeDockBadges(const ProviderServices &services)
{
    // Sources are chosen in two steps: first the whole set, here, then each part of it below. The
    // result is dereferenced at once, so shared() has to give a real object.
    const auto mac = services.mac ? services.mac : MacSources::shared();
    return std::make_shared<DockBadgesProvider>(services.local,
                                                mac->dock ? mac->dock : std::make_shared<UnheardDockBadges>(),
                                                mac->dockMemory ? mac->dockMemory : processDockMemory());
}

// Snowflake stays out of the table because callers of all() supply that provider themselves. This
// is also where the executor and the command-line configuration are used; no maker in the table
// reads either of them.
ProviderPointer makeSnowflake(const ProviderServices &services)
{
    return std::make_shared<SnowflakeProvider>(services.local, services.executor, services.snowflakeCLI);
}

} // namespace

// The reference stays good until the process exits, as the list is a function-local static. The
// makers capture nothing, so one table serves any set of services. An id must match its catalogue
// id exactly: a misspelt one raises no error, its provider just never appears.
const QList<ProviderEntry> &builtProviders()
{
    // One line per provider, in any order (the catalogue decides the order):
    //     {QStringLiteral("postgres"), [](const ProviderServices &s) -> ProviderPointer {
    //          return std::make_shared<PostgresProvider>(s.local, std::make_shared<URLSessionWire>()); }},
    // Memories that live only as long as one registry (vercel's token notes,
    // sentry's regions, pagerduty's accounts) are made new inside the maker.
    static const QList<ProviderEntry> entries = {
        {QStringLiteral("postgres"), [](const ProviderServices &s) -> ProviderPointer {
             // The database makers open their own wire on each call and do not look at the wire in
             // the services, which only the gmail maker reads.
             return std::make_shared<PostgresProvider>(s.local, std::make_shared<URLSessionWire>()); }},
        {QStringLiteral("mysql"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<MySQLProvider>(s.local, std::make_shared<URLSessionWire>()); }},
        {QStringLiteral("shell"), [](const ProviderServices &s) -> ProviderPointer {
             // The home folder is asked for when the maker runs, not when the table is built, so
             // each registry gets the current answer.
             return std::make_shared<ShellProvider>(s.local, std::make_shared<ProcessShell>(), std::nullopt, ShellProvider::homeFolder()); }},
        {QStringLiteral("github"), [](const ProviderServices &s) -> ProviderPointer {
             // The repository cache is the process-wide one, so it outlasts this provider and is
             // the same object in the next registry.
             return std::make_shared<GitHubProvider>(s.local, s.http, GitHubRepositoryCache::shared()); }},
        {QStringLiteral("render"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<RenderProvider>(s.local, s.http); }},
        {QStringLiteral("cloudflare"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<CloudflareProvider>(s.local, s.http); }},
        {QStringLiteral("vercel"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<VercelProvider>(s.local, s.http); }},
        {QStringLiteral("sentry"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<SentryProvider>(s.local, s.http, std::make_shared<SentryRegions>()); }},
        {QStringLiteral("statuspage"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<StatusPageProvider>(s.local, s.http); }},
        {QStringLiteral("pagerduty"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<PagerDutyProvider>(s.local, s.http, std::make_shared<PagerDutyMemory>()); }},
        {QStringLiteral("datadog"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<DatadogProvider>(s.local, s.http); }},
        {QStringLiteral("newrelic"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<NewRelicProvider>(s.local, s.http); }},
        {QStringLiteral("langfuse"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<LangfuseProvider>(s.local, s.http, &NameCache::shared()); }},
        {QStringLiteral("posthog"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<PostHogProvider>(s.local, s.http, &NameCache::shared()); }},
        {QStringLiteral("gitlab"), [](const ProviderServices &s) -> ProviderPointer { return std::make_shared<GitLabProvider>(s.local, s.http); }},
        {QStringLiteral("jira"), [](const ProviderServices &s) -> ProviderPointer { return std::make_shared<JiraProvider>(s.local, s.http); }},
        {QStringLiteral("confluence"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<ConfluenceProvider>(s.local, s.http); }},
        {QStringLiteral("localdev"), [](const ProviderServices &s) -> ProviderPointer {
             // The HTTP client goes to the ProcLocalDev object rather than to the provider itself,
             // which reaches it through that object.
             return std::make_shared<LocalDevProvider>(s.local, std::make_shared<ProcLocalDev>(s.http), ShellProvider::homeFolder()); }},
        {QStringLiteral("docker"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<DockerProvider>(s.local); }},
        {QStringLiteral("calendar"), [](const ProviderServices &s) -> ProviderPointer {
             // Without calendar sources of its own, a caller gets the shared ones; the HTTP client
             // is passed in either case.
             return std::make_shared<CalendarProvider>(s.local, s.calendar ? s.calendar : CalendarSources::shared(), s.http); }},
        {QStringLiteral("reminders"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<RemindersProvider>(s.local, s.mac ? s.mac : MacSources::shared()); }},
        {QStringLiteral("asana"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<AsanaProvider>(s.local, s.http, &NameCache::shared()); }},
        {QStringLiteral("clickup"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<ClickUpProvider>(s.local, s.http, &NameCache::shared()); }},
        {QStringLiteral("todoist"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<TodoistProvider>(s.local, s.http, &NameCache::shared()); }},
        {QStringLiteral("shortcut"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<ShortcutProvider>(s.local, s.http, &NameCache::shared()); }},
        {QStringLiteral("linear"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<LinearProvider>(s.local, s.http); }},
        {QStringLiteral("notion"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<NotionProvider>(s.local, s.http, &NameCache::shared()); }},
        {QStringLiteral("airtable"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<AirtableProvider>(s.local, s.http, &NameCache::shared()); }},
        {QStringLiteral("http"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<HTTPProvider>(s.local, s.http); }},
        {QStringLiteral("rss"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<RSSProvider>(s.local, s.http); }},
        {QStringLiteral("applemail"), [](const ProviderServices &s) -> ProviderPointer {
             const auto mac = s.mac ? s.mac : MacSources::shared();
             // The fallback has two levels, as for the dock badges: sources that are present but
             // lack a mail part still get the NoMailScripting object, so the provider is never
             // handed a null one.
             return std::make_shared<AppleMailProvider>(s.local, mac->mail ? mac->mail : std::make_shared<NoMailScripting>()); }},
        {QStringLiteral("dockbadges"), makeDockBadges},
        {QStringLiteral("gmail"), [](const ProviderServices &s) -> ProviderPointer {
             // The parts are nested: the provider talks to an IMAP connector, and the connector
             // opens its streams through the wire. Replacing the wire in the services therefore
             // changes how connections are opened without touching the provider.
             return std::make_shared<GmailProvider>(
                 s.local, std::make_shared<WireIMAPConnector>(s.wire ? s.wire : std::make_shared<URLSessionWire>())); }},
        {QStringLiteral("clickhouse"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<ClickHouseProvider>(s.local, s.http); }},
        {QStringLiteral("databricks"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<DatabricksProvider>(s.local, s.http); }},
        {QStringLiteral("stripe"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<StripeProvider>(s.local, s.http); }},
        {QStringLiteral("dbtcloud"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<DbtCloudProvider>(s.local, s.http); }},
        {QStringLiteral("supabase"), [](const ProviderServices &s) -> ProviderPointer {
             return std::make_shared<SupabaseProvider>(s.local, s.http); }},
    };
    return entries;
}

// Catalogue ids form the outer loop and entries the inner one, so the order of the entries does
// not matter. With a catalogue of a, b, c and entries c, x, a, the result is a, c: b has no entry
// and x is never looked up.
QList<ProviderPointer> inCatalogueOrder(ProviderPointer snowflake, const QList<ProviderEntry> &entries,
                                        const ProviderServices &services)
{
    QList<ProviderPointer> providers;
    if (snowflake)
        providers.append(std::move(snowflake));
    // Snowflake was added ahead of this loop, so the entries must not hold one for it too, or a
    // catalogue that lists it would yield it twice.
    for (const ProviderFacts &facts : ProviderFacts::all()) {
        for (const ProviderEntry &entry : entries) {
            if (entry.id != facts.id)
                continue;
            // A maker may return null to leave its provider out, so the list holds no null
            // pointers. The maker itself must not be an empty function, as calling one throws.
            if (ProviderPointer made = entry.make(services))
                providers.append(std::move(made));
            // The first entry with an id wins and later duplicates are never run. This holds even
            // when its maker returned null: a second entry does not serve as a replacement.
            break;
        }
    }
    return providers;
}

QList<ProviderPointer> all(ProviderPointer snowflake, const ProviderServices &services)
{
    return inCatalogueOrder(std::move(snowflake), builtProviders(), services);
}

// Nothing is kept between calls: two calls with the same services give two registries with
// separate provider objects.
ConnectorRegistry registry(const ProviderServices &services)
{
    return ConnectorRegistry(all(makeSnowflake(services), services));
}

} // namespace ConnectorProviders
