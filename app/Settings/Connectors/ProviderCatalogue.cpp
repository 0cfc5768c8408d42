/*
 * Holds a fixed table of providers and looks entries up in it. The first call to
 * ProviderEntry::all() builds the list through buildCatalogue(), later calls hand back the same
 * list, and named() searches it. The order of the rows matters outside this code:
 * RecommendedMonitors::providers() walks the list to order its ids, so moving a row changes the
 * order in which tools are named and marked. A new row needs an id that no other row uses, because
 * a lookup stops at the first match.
 */
#include "Settings/Connectors/ProviderCatalogue.h"

namespace {

// The note for rows that pass none of their own, such as GitHub and Jira. It speaks of a token, so
// a provider that keeps a password, a key or nothing at all passes its own sentence instead.
// Changing this text changes every row that relies on the default.
const QString catalogueStandardNote = QStringLiteral("Saved in Quenlark. The token stays in your keyring.");
// Goes into every entry alike, whatever its storage note says; catalogueEntry() has no parameter
// for it.
const QString catalogueKeptSecret = QStringLiteral("Stored in keyring, leave blank to keep");

// Makes one row from plain literals and fills in the texts that rows share. The note comes last
// because it alone has a default, which lets the common rows stop after the summary.
ProviderEntry catalogueEntry(const char *id, const char *name, quint32 color, const char *summary,
                             const QString &note = catalogueStandardNote)
{
    // The fields are filled by position, in the order the struct declares them. The summary
    // therefore goes before the colour here, although the parameters come the other way round;
    // reordering the struct's fields means reordering this line. Decoding as UTF-8 lets names and
    // summaries hold characters outside ASCII.
    return ProviderEntry{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(summary), color, note,
                         catalogueKeptSecret};
}

// Called once, by the static in all(). It reads the two constants above, so the first call to
// all() has to come after they are initialised; a global object in another source file that called
// it from its constructor could run too early and get empty notes.
QList<ProviderEntry> buildCatalogue()
{
    // Turns a literal into the QString that the last parameter takes, which keeps the rows with
    // their own note short.
    const auto note = [](const char *text) { return QString::fromUtf8(text); };
    // In each row the id is the key and the name is only for display, and the two may differ:
    // "dbtcloud" is shown as "dbt" and "http" as "HTTP / JSON". Connectors are matched to rows by
    // id, so a changed id leaves connectors that carry the old one without a row. Colours are
    // 0xRRGGBB without alpha: 0x29B5E8 is red 0x29, green 0xB5, blue 0xE8. Where a text is split
    // over several literals the compiler joins them as they stand, so the space between words must
    // sit inside one of them.
    return {
        catalogueEntry("snowflake", "Snowflake", 0x29B5E8, "Run SQL monitors on your Snowflake account."),
        catalogueEntry("github", "GitHub", 0xFFFFFF,
                       "Watch issues, pull requests, Actions runs, releases and security alerts."),
        catalogueEntry("jira", "Jira", 0x2684FF, "Watch issues, status changes and comments with JQL."),
        catalogueEntry("vercel", "Vercel", 0xFFFFFF, "Watch failed deployments, stuck builds and domain problems."),
        catalogueEntry("docker", "Docker", 0x2496ED,
                       "Watch containers that crash, run out of memory, keep restarting or cannot start, and "
                       "containers over a memory or CPU limit.",
                       note("Saved in Quenlark. Reads Docker on this computer; nothing is sent anywhere.")),
        catalogueEntry("linear", "Linear", 0x5E6AD2, "Watch issues, triage, SLAs, your inbox and project health."),
        catalogueEntry("sentry", "Sentry", 0x9E86FF, "Watch issues, regressions, crons, uptime and releases."),
        catalogueEntry("pagerduty", "PagerDuty", 0x06AC38, "Watch incidents, status changes and your on-call shifts."),
        catalogueEntry("gmail", "Gmail", 0xEA4335, "Watch unread mail, senders, labels and any Gmail search.",
                       note("Saved in Quenlark. The app password stays in your keyring.")),
        catalogueEntry("confluence", "Confluence", 0x1D7AFC,
                       "Watch mentions, page edits, comments and tasks, or any CQL."),
        catalogueEntry("calendar", "Calendar", 0xFF453B,
                       "Watch your meetings from Calendar.app or a calendar feed: the next one in the island, and "
                       "invitations and changes.",
                       note("Saved in Quenlark. Nothing leaves your computer: events are read on it, and no "
                            "password is kept.")),
        catalogueEntry("databricks", "Databricks", 0xFF3621,
                       "Run SQL on a warehouse, and watch failed jobs, pipelines and SQL alerts."),
        catalogueEntry("stripe", "Stripe", 0x635BFF,
                       "Watch failed payments, disputes, subscriptions, payouts and your balance.",
                       note("Saved in Quenlark. The restricted key stays in your keyring; it only reads.")),
        catalogueEntry("asana", "Asana", 0xF06A6A,
                       "Watch tasks assigned to you, due dates, new tasks in a project and comments."),
        catalogueEntry("clickup", "ClickUp", 0x7B68EE,
                       "Watch your tasks by status and due date, and new tasks in a list."),
        catalogueEntry("gitlab", "GitLab", 0xFC6D26,
                       "Watch merge requests, review requests, failed pipelines, releases and your to-dos."),
        catalogueEntry("todoist", "Todoist", 0xE44332,
                       "Watch tasks due today or overdue, new tasks in a project, or any Todoist filter."),
        catalogueEntry("cloudflare", "Cloudflare", 0xF38020,
                       "Watch failed Pages deployments, Worker errors and zone problems."),
        catalogueEntry("render", "Render", 0xFFFFFF, "Watch failed deploys and suspended services.",
                       note("Saved in Quenlark. The API key stays in your keyring.")),
        catalogueEntry("dbtcloud", "dbt", 0xFF694B, "Watch failed and long job runs, and stale sources."),
        catalogueEntry("posthog", "PostHog", 0xF9BD2B, "Watch HogQL, insight thresholds and new exceptions."),
        catalogueEntry("supabase", "Supabase", 0x3ECF8E, "Watch project health, advisor lints and read-only SQL."),
        catalogueEntry("notion", "Notion", 0xFFFFFF,
                       "Watch database rows assigned to you, edited pages and new comments."),
        catalogueEntry("datadog", "Datadog", 0x9D6FE0,
                       "Watch monitors in alert, open incidents and a metric crossing a threshold.",
                       note("Saved in Quenlark. The API and application keys stay in your keyring.")),
        catalogueEntry("newrelic", "New Relic", 0x1CE783, "Run NRQL, and watch open alert issues.",
                       note("Saved in Quenlark. The user key stays in your keyring.")),
        catalogueEntry("shortcut", "Shortcut", 0x7274E0,
                       "Watch stories from any search, moves into a state, and iterations ending."),
        catalogueEntry("airtable", "Airtable", 0x18BFFF, "Watch records matching a formula, and records being edited."),
        catalogueEntry("langfuse", "Langfuse", 0x4E9CFF,
                       "Watch LLM errors, cost and latency over a limit, low eval scores and negative feedback.",
                       note("Saved in Quenlark. The secret key stays in your keyring; Quenlark only reads.")),
        catalogueEntry("http", "HTTP / JSON", 0xFFFFFF,
                       "Watch any JSON API for a value or new items, or a page's status and text.",
                       note("Saved in Quenlark. A key, if you give one, stays in your keyring and goes only to its "
                            "site.")),
        catalogueEntry("rss", "RSS / Atom", 0xFFA500, "Watch any feed for new entries, or entries with your keywords.",
                       note("Saved in Quenlark. A private feed's password stays in your keyring and goes only to "
                            "its site.")),
        catalogueEntry("statuspage", "Status pages", 0x36B37E,
                       "Watch GitHub, OpenAI, Cloudflare or any status page for incidents and outages.",
                       note("Saved in Quenlark. Status pages are public: nothing is signed in and no password is "
                            "kept.")),
        catalogueEntry("dockbadges", "Taskbar badges", 0xFF3B30,
                       "Watch unread counts on taskbar icons: Slack, Teams, Outlook, Messages, WhatsApp, any app.",
                       note("Saved in Quenlark. Nothing leaves your computer: badges are read from the taskbar, and "
                            "no password is kept.")),
        catalogueEntry("reminders", "Reminders", 0xFF9F0A,
                       "Watch reminders coming due and overdue, and new ones in shared lists.",
                       note("Saved in Quenlark. Nothing leaves your computer: reminders are read on it, and no "
                            "password is kept.")),
        catalogueEntry("applemail", "Apple Mail", 0x0A84FF,
                       "Watch unread mail and mail from people, in every account Mail has.",
                       note("Saved in Quenlark. Nothing leaves your computer: Mail is read while it is open, and no "
                            "password is kept.")),
        catalogueEntry("postgres", "PostgreSQL", 0x6B8EF2, "Run read-only SQL monitors on any PostgreSQL database.",
                       note("Saved in Quenlark. The password stays in your keyring.")),
        catalogueEntry("mysql", "MySQL", 0x6FA3D2, "Run read-only SQL monitors on any MySQL or MariaDB database.",
                       note("Saved in Quenlark. The password stays in your keyring.")),
        catalogueEntry("shell", "Shell command", 0xFFFFFF,
                       "Run a command or a script on this computer and watch its output or its exit code.",
                       note("Saved in Quenlark. Commands run on this computer as you; nothing is sent anywhere.")),
        catalogueEntry("localdev", "Local dev", 0x30D158,
                       "Watch port conflicts, programs starting to listen, local servers going down, and processes "
                       "over a memory or CPU limit.",
                       note("Saved in Quenlark. Reads this computer's ports and processes; nothing is sent "
                            "anywhere.")),
        catalogueEntry("clickhouse", "ClickHouse", 0xFAFF69,
                       "Run read-only SQL on ClickHouse, and watch failed and long queries, stuck mutations, parts, "
                       "replicas and disks.",
                       note("Saved in Quenlark. The password stays in your keyring.")),
    };
}

} // namespace

// Returns a reference to the one shared list, so calling it in a loop or for each lookup costs no
// copy.
const QList<ProviderEntry> &ProviderEntry::all()
{
    // A local static is built when control first gets here, and the language makes that happen
    // once even if several threads arrive together. The reference handed out stays valid until the
    // program's statics are destroyed at exit.
    static const QList<ProviderEntry> entries = buildCatalogue();
    return entries;
}

// Scans from the top and returns a copy of the match, so the caller holds its own entry and not a
// pointer into the list. "github" finds the GitHub row; "GitHub" finds nothing, since the display
// name is not searched and the comparison is case-sensitive.
std::optional<ProviderEntry> ProviderEntry::named(const QString &id)
{
    for (const ProviderEntry &entry : all())
        if (entry.id == id)
            return entry;
    // An unknown or empty id ends here. Callers must allow for it unless their id came from the
    // catalogue itself, as in RecommendedMonitors::tools().
    return std::nullopt;
}
