/*
 * Holds the fixed table that tells the editor how to present each kind of monitor query, and
 * answers lookups on it. A style is only a name: "of" chooses it from a kind and its provider,
 * "named" from text, and title, hint, subtitle and kind ids are read from the name's row when
 * asked for. Two indexes are derived from the table on first use, one from style name to row and
 * one from kind id to style name. Table and indexes are function-local statics that do not change
 * once built, so a getter can be called at any time and in any order.
 */
#include "Watch/QueryStyle.h"

#include "Connectors/Connectors.h"
#include "Connectors/SQLWarehouses.h"

#include <QtCore/QHash>

#include <array>

namespace {

// One row of the style table. The pointers refer to string literals, so a row owns no memory, and
// text becomes a QString only when an index is built or a getter asks for it. Each of the three
// nullable texts has its own reading of null, and in the table below only freeText uses them.
struct QueryStyleRow {
    // Key of the row, matched exactly and with letter case. The checks isSQL, isValidation,
    // isFreeText and isShellCommand compare with it as well. It must be unique: with two rows of
    // one name the index would keep the later one while allNames listed both. Renaming a row means
    // changing those checks, and any literal in "of" and "named", in the same step.
    const char16_t *name;
    // Ids of the kinds that lead to this style. clickHouseHealth fills all six places, so a
    // seventh id in a row needs a larger array. A shorter list leaves the remaining places null,
    // and each loop over them has to skip those.
    std::array<const char16_t *, 6> kinds; // unused places are null
    const char16_t *title;     // null: the language
    // A hint given here replaces the whole sentence, so it has to be complete, with its full stop.
    const char16_t *emptyHint; // null: "Write the <language> to run."
    const char16_t *subtitle;  // null: none
};

// The styles in declaration order. Words naming the other platform's own
// things read as this system's ("this computer").
const QList<QueryStyleRow> &queryStyleRows()
{
    // Built on the first call and const from then on, which lets queryStyleRow hand out pointers
    // into it for the rest of the run. Row order is visible outside, since allNames returns it as
    // it stands. The three rows with no kinds cannot be found by kind id; "of" names them itself.
    // A new style for a kind with a fixed id needs just a row here, as both indexes are made from
    // this list.
    static const QList<QueryStyleRow> rows = {
    {u"sql", {}, u"SQL", u"Write the SQL to run.", u"Every row it returns is watched."},
    {u"validation", {}, u"Rule", u"Write the SQL to run.", u"The rows of a table that break it are watched."},
    {u"freeText", {}, nullptr, nullptr, nullptr},
    {u"githubRuns", {u"github.workflow-runs"}, u"Runs to watch", u"Add a repository.", u"Runs of the last 7 days with the status picked below."},
    {u"githubReleases", {u"github.releases"}, u"Releases to watch", u"Add a repository.", u"Releases published in the last 30 days. Drafts never count."},
    {u"githubSecurity", {u"github.security-alerts"}, u"Alerts to watch", u"Add a repository or an organization.", u"Open alerts only."},
    {u"vercelDeployments", {u"vercel.deployments"}, u"Deployments to watch", u"Pick a team or a project.", u"Deployments of the last 7 days in the states picked below."},
    {u"vercelStuck", {u"vercel.stuck"}, u"Builds to watch", u"Pick a team or a project.", u"Deployments still queued or building after the time picked below."},
    {u"vercelDomains", {u"vercel.domains"}, u"Domains to watch", u"Add a project.", u"Every domain of the projects, checked for the problems picked below."},
    {u"linearIssues", {u"linear.issues", u"linear.status", u"linear.triage", u"linear.sla"}, u"Issues to watch", u"Pick a team, or set a field.", u"Issues matching every field set below."},
    {u"linearInbox", {u"linear.inbox"}, u"Notifications to watch", u"Pick what to watch.", u"Your 50 newest Linear notifications."},
    {u"linearProjectUpdates", {u"linear.project-updates"}, u"Updates to watch", u"Pick what to watch.", u"Project updates of the last 14 days."},
    {u"sentryRegressions", {u"sentry.regressions"}, u"Issues to watch", u"Fill in the fields.", u"Issues that came back or are getting worse. Check every minute or more."},
    {u"sentryAssigned", {u"sentry.assigned"}, u"Issues to watch", u"Fill in the fields.", u"Unresolved issues assigned to you. Check every minute or more."},
    {u"sentryOutages", {u"sentry.outages"}, u"Monitors to watch", u"Fill in the fields.", u"Unresolved issues Sentry's cron, uptime and metric monitors opened."},
    {u"sentryReleases", {u"sentry.releases"}, u"Releases to watch", u"Add a project.", u"Releases created in the last 30 days."},
    {u"pagerDutyAssigned", {u"pagerduty.assigned"}, u"Incidents to watch", u"Pick a status.", u"Open incidents assigned to you."},
    {u"pagerDutyIncidents", {u"pagerduty.incidents", u"pagerduty.status", u"pagerduty.stale-acks"}, u"Incidents to watch", u"Pick a service or a team, or all incidents.", u"Incidents on the services or teams picked below."},
    {u"pagerDutyOnCall", {u"pagerduty.oncall-now", u"pagerduty.oncall-next"}, u"Shifts to watch", u"Pick a policy or a schedule, or none for all of yours.", u"Your own on-call shifts."},
    {u"gmailSenders", {u"gmail.senders"}, u"Senders to watch", u"Add an address or a domain.", u"Unread emails in the inbox from any of them."},
    {u"confluenceMentions", {u"confluence.mentions"}, u"Mentions to watch", u"Pick a look-back.", u"Pages, blog posts and comments that @-mention you."},
    {u"confluenceTasks", {u"confluence.tasks"}, u"Tasks to watch", u"Pick which tasks to show.", u"Inline tasks assigned to you and not done."},
    {u"calendar", {u"calendar.meetings", u"calendar.changes"}, u"Events to watch", u"Say how far ahead to look.", u"Read on this computer, from every account Calendar.app shows, or from the connector's calendar feed."},
    {u"databricksJobRuns", {u"databricks.job-runs"}, u"Runs to watch", u"Fill in the fields above.", u"Completed runs that started within the lookback, with a result picked below. Wakes no warehouse."},
    {u"databricksPipelineUpdates", {u"databricks.pipeline-updates"}, u"Updates to watch", u"Fill in the fields above.", u"Updates that ended as picked below. Wakes no warehouse."},
    {u"databricksSQLAlerts", {u"databricks.sql-alerts"}, u"Alerts to watch", u"Fill in the fields above.", u"Alerts in a state picked below; each alerts again after going back to OK."},
    {u"stripeLookback", {u"stripe.disputes", u"stripe.failed-payments", u"stripe.payouts"}, u"How far back to look", u"Pick a lookback.", u"Each one found within the lookback alerts once. The key only reads."},
    {u"stripeSubscriptions", {u"stripe.subscriptions"}, u"Changes to watch", u"Pick a lookback.", u"Subscriptions started or canceled within the lookback."},
    {u"stripeBalance", {u"stripe.balance"}, u"When to alert", u"Say how low the balance may go.", u"Alerts once when the available balance drops below, again after it recovers."},
    {u"gitlabItems", {u"gitlab.review-requests", u"gitlab.merge-requests", u"gitlab.issues"}, u"Items to watch", u"Fill in the fields above.", u"The newest 100 matching every field set below."},
    {u"gitlabPipelines", {u"gitlab.pipelines"}, u"Pipelines to watch", u"Add a project.", u"Pipelines updated in the last 7 days with the status picked below."},
    {u"gitlabReleases", {u"gitlab.releases"}, u"Releases to watch", u"Add a project.", u"Releases, or tags, of the last 30 days."},
    {u"gitlabTodos", {u"gitlab.todos"}, u"To-dos to watch", u"Fill in the fields above.", u"Your pending to-do items; marking one done removes it."},
    {u"asanaTasks", {u"asana.assigned", u"asana.due", u"asana.comments"}, u"Tasks to watch", u"Fill in the fields above.", u"Your incomplete tasks, in the workspace and projects picked below."},
    {u"asanaProject", {u"asana.project"}, u"Tasks to watch", u"Pick a project.", u"Incomplete tasks of the project picked below."},
    {u"clickUpTasks", {u"clickup.assigned", u"clickup.due"}, u"Tasks to watch", u"Fill in the fields above.", u"Tasks assigned to you, in the places and statuses picked below."},
    {u"clickUpList", {u"clickup.list"}, u"Tasks to watch", u"Pick a list.", u"Open tasks created in the last 7 days in the list picked below."},
    {u"todoistDue", {u"todoist.due"}, u"Tasks to watch", u"Fill in the fields above.", u"Your tasks overdue or due in the window picked below."},
    {u"todoistProject", {u"todoist.project"}, u"Tasks to watch", u"Pick a project.", u"Active tasks of the project picked below."},
    {u"cloudflarePages", {u"cloudflare.pages"}, u"Deployments to watch", u"Pick the account and a project.", u"Pages deployments of the last 7 days whose build or deploy failed."},
    {u"cloudflareWorkers", {u"cloudflare.workers"}, u"Workers to watch", u"Pick the account.", u"Workers with errors in the window picked below, from Workers Analytics."},
    {u"cloudflareZones", {u"cloudflare.zones"}, u"Zones to watch", u"Pick an account, or every account.", u"Zones paused, pending their nameservers, moved or deactivated."},
    {u"renderDeploys", {u"render.deploys"}, u"Deploys to watch", u"Add a service.", u"Deploys of the last 7 days that failed to build, start or pre-deploy."},
    {u"renderSuspended", {u"render.suspended"}, u"Services to watch", u"Pick a workspace, or every workspace.", u"Services suspended by a person, for billing or for crash looping."},
    {u"dbtCloudRuns", {u"dbtcloud.runs"}, u"Runs to watch", u"Pick a job, or none for every job.", u"Runs that ended as picked below within the lookback."},
    {u"dbtCloudLongRuns", {u"dbtcloud.long-runs"}, u"Runs to watch", u"Pick a job, or none for every job.", u"Runs of the last day, running or ended, longer than picked below."},
    {u"dbtCloudFreshness", {u"dbtcloud.freshness"}, u"Sources to watch", u"Pick a job, or none for every job.", u"Sources in each job's latest freshness check, with a result picked below."},
    {u"postHogInsight", {u"posthog.insight"}, u"Insight to watch", u"Pick an insight and a number.", u"Computed at each check, as PostHog shows it: its number, else its latest point."},
    {u"postHogExceptions", {u"posthog.exceptions"}, u"Exceptions to watch", u"Fill in the fields above.", u"Error tracking issues seen for the first time within the time picked below."},
    {u"supabaseHealth", {u"supabase.health"}, u"Health to watch", u"Fill in the fields above.", u"The project paused or down, or a service picked below unhealthy."},
    {u"supabaseAdvisors", {u"supabase.advisors"}, u"Lints to watch", u"Fill in the fields above.", u"Lints of the advisors picked below, at the levels picked below."},
    {u"datadogMonitors", {u"datadog.monitors"}, u"Monitors to watch", u"Fill in the fields above.", u"Monitors in a state picked below, found by Datadog's monitor search."},
    {u"datadogIncidents", {u"datadog.incidents"}, u"Incidents to watch", u"Fill in the fields above.", u"Incidents in a state and severity picked below."},
    {u"newRelicIssues", {u"newrelic.issues"}, u"Issues to watch", u"Fill in the fields above.", u"Alert issues of the connector's account."},
    {u"notionRows", {u"notion.rows"}, u"Rows to watch", u"Pick a database.", u"Rows of the database matching every field set below."},
    {u"notionEdited", {u"notion.edited"}, u"Edits to watch", u"Pick a database.", u"Pages of the database edited in the window; each edit alerts."},
    {u"notionComments", {u"notion.comments"}, u"Comments to watch", u"Add a page.", u"Open comments on the pages picked below."},
    {u"shortcutState", {u"shortcut.state"}, u"Moves to watch", u"Pick a workflow state.", u"Stories that moved into the state within the window; moving in again alerts again."},
    {u"shortcutIteration", {u"shortcut.iteration"}, u"Iterations to watch", u"Pick a window.", u"Started iterations whose end falls in the window, with their open stories."},
    {u"airtableRecords", {u"airtable.records"}, u"Records to watch", u"Pick a base and a table.", u"Records of the table, or of the view, that the formula keeps. 1,000 at most."},
    {u"airtableChanges", {u"airtable.changed"}, u"Edits to watch", u"Pick a base and a table.", u"Records edited in the window; each edit to a field alerts."},
    {u"langfuseErrors", {u"langfuse.errors"}, u"Errors to watch", u"Fill in the fields above.", u"Observations logged with level ERROR within the time picked below; each alerts once."},
    {u"langfuseCost", {u"langfuse.cost"}, u"Cost to watch", u"Give the limit.", u"The project's cost over the window, from the Metrics API; alerts as it crosses the limit."},
    {u"langfuseLatency", {u"langfuse.latency"}, u"Latency to watch", u"Give the limit.", u"The p95 latency over the window, from the Metrics API; alerts as it crosses the limit."},
    {u"langfuseScores", {u"langfuse.scores"}, u"Scores to watch", u"Name the score and give the limit.", u"Numeric scores given within the time picked below that come in under the limit."},
    {u"langfuseFeedback", {u"langfuse.feedback"}, u"Feedback to watch", u"Give the negative values.", u"Scores given within the time picked below with one of the negative values."},
    {u"httpValue", {u"http.value"}, u"Value to watch", u"Give the address, then what to watch.", u"One GET per check; any change alerts, or crossing the rule picked below."},
    {u"httpItems", {u"http.items"}, u"List to watch", u"Give the address, then what to watch.", u"One GET per check; an item whose key was not there before alerts."},
    {u"httpPage", {u"http.page"}, u"Page to watch", u"Give the address, then what to watch.", u"One GET per check; alerts when the page fails, or says or stops saying a phrase."},
    {u"dockerDown", {u"docker.down"}, u"Containers to watch", u"Pick containers, or none for every one.", u"Read from Docker on this computer. A stop (exit 0, 130, 137 or 143) never alerts, unless out of memory; each crash alerts once."},
    {u"dockerUsage", {u"docker.usage"}, u"Containers to watch", u"Give a memory or CPU limit.", u"Running containers, read from Docker on this computer; alerts as one crosses a limit, again after it drops back."},
    {u"rssEntries", {u"rss.entries"}, u"Feed to watch", u"Give the feed's address.", u"Each new entry of the feed alerts; asked again only when it changed."},
    {u"statusPageIncidents", {u"statuspage.incidents"}, u"Incidents to watch", u"Pick a status page.", u"Unresolved incidents on the page, from its public summary."},
    {u"statusPageComponents", {u"statuspage.components"}, u"Components to watch", u"Pick a status page.", u"Components not operational; back to operational clears."},
    {u"statusPageStatus", {u"statuspage.status"}, u"Status to watch", u"Pick a status page.", u"The page's overall indicator, from its public summary."},
    {u"dockBadges", {u"dockbadges.new", u"dockbadges.threshold"}, u"Badges to watch", u"Pick the apps.", u"Read from the Dock on this computer, for any app that shows a badge."},
    {u"reminders", {u"reminders.due", u"reminders.new"}, u"Reminders to watch", u"Pick the lists.", u"Read on this computer, from every list Reminders.app shows. Completed ones never count."},
    {u"appleMail", {u"applemail.unread", u"applemail.senders"}, u"Mail to watch", u"Pick a mailbox, or add an address or a domain.", u"Unread messages, read from Mail on this computer while it is open. Nothing is marked read."},
    {u"shellCommand", {u"shell.lines", u"shell.json-rows", u"shell.exit-code"}, u"Command", u"Write the command to run.", u"Runs on this computer as you, with your files, keys and network: only a command you wrote or trust. No shell reads it, so nothing in it runs a second command."},
    {u"localPortConflicts", {u"localdev.conflicts"}, u"Ports to watch", u"Give the ports, or leave them empty for every port.", u"Every listening TCP port on this computer, of every user, read with netstat."},
    {u"localPorts", {u"localdev.ports"}, u"Ports to watch", u"Give the ports, or leave them empty for every port.", u"Each program that starts listening alerts once; one already listening does not."},
    {u"localServerDown", {u"localdev.down"}, u"Server to watch", u"Give the port or the address.", u"Checked from this computer only: a connection, or one GET. Each outage alerts once."},
    {u"localHeavyProcesses", {u"localdev.heavy"}, u"When to alert", u"Give a memory or a CPU limit.", u"Your own processes, as the system monitor counts them. Each crossing alerts once."},
    {u"clickHouseHealth", {u"clickhouse.failed-queries", u"clickhouse.long-queries", u"clickhouse.stuck-mutations", u"clickhouse.too-many-parts", u"clickhouse.replication-lag", u"clickhouse.disk-space"}, u"When to alert", u"Fill in the fields above.", u"Read from ClickHouse's system tables, read-only; the user needs SELECT on the one it reads."},
    };
    return rows;
}

// Finds a row by its exact name and gives null when there is none, so callers test the result
// before reading from it. The pointer leads into the static table: the caller does not own it and
// must not free it.
const QueryStyleRow *queryStyleRow(const QString &name)
{
    // The lambda fills the hash while the static is initialized, which C++ runs a single time even
    // if several threads arrive together. Later calls cost one hash lookup instead of a walk over
    // the rows.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> made;
        // Positions are stored, not copies of the rows: "sql" maps to 0, "validation" to 1,
        // "freeText" to 2 and "githubRuns" to 3. They stay right because the list is not changed
        // after it is built.
        for (qsizetype i = 0; i < queryStyleRows().size(); ++i)
            made.insert(QString::fromUtf16(queryStyleRows()[i].name), i);
        return made;
    }();
    const auto found = index.constFind(name);
    // The end test has to come first, as reading through the end iterator is undefined. For
    // "githubRuns" the iterator holds 3, and the address of the fourth row comes back.
    return found == index.constEnd() ? nullptr : &queryStyleRows()[*found];
}

// Turns the table round, from kind id to style name. Several kinds may share a style:
// "linear.issues", "linear.status", "linear.triage" and "linear.sla" all lead to linearIssues. An
// id should stand in one row only, because insert replaces an earlier value and the later row
// would win without any notice.
const QHash<QString, QString> &queryStyleByKind()
{
    static const QHash<QString, QString> byKind = [] {
        QHash<QString, QString> made;
        // Goes through the six places of each row and passes over the null ones, so sql,
        // validation and freeText add nothing. The row gitlabItems adds three entries, one for
        // each of its ids, all with the same style name as value.
        for (const QueryStyleRow &row : queryStyleRows())
            for (const char16_t *kind : row.kinds)
                if (kind)
                    made.insert(QString::fromUtf16(kind), QString::fromUtf16(row.name));
        return made;
    }();
    return byKind;
}

} // namespace

// Chooses the style in three steps: the two kinds a SQL warehouse names as its custom SQL and
// validation, then the table by kind id, then freeText. With a provider that is not a warehouse,
// the id "stripe.payouts" skips the first step, is found in the table and gives stripeLookback.
// There is no failure result: a kind that the first two steps do not know still gets a style.
QueryStyle QueryStyle::of(const MonitorKind &kind, const ConnectorProvider &provider)
{
    // The pointer form of dynamic_cast gives null for a provider of another type, so the block is
    // skipped and nothing is thrown. These two kinds are known only by asking the provider, since
    // their table rows list no ids.
    if (const auto *warehouse = dynamic_cast<const SQLWarehouseProvider *>(&provider)) {
        if (kind == warehouse->customSQL())
            return QueryStyle(QStringLiteral("sql"));
        // A warehouse kind that equals neither of the two leaves the block and is still looked up
        // by id, so a warehouse provider may also offer kinds that have a row of their own.
        if (kind == warehouse->validation())
            return QueryStyle(QStringLiteral("validation"));
    }
    // Only the id decides here; the provider plays no part. The value found was taken from a row,
    // so the getters of the returned style will find that row again.
    const auto found = queryStyleByKind().constFind(kind.id);
    if (found != queryStyleByKind().constEnd())
        return QueryStyle(*found);
    // Reached by a kind whose id stands in no row. Its card then takes title and hint from the
    // query language and has no subtitle.
    return QueryStyle(QStringLiteral("freeText"));
}

// Keeps the name only if the table has it, so a style made here names an existing row. Matching is
// exact: "sql" is kept, while "SQL" becomes freeText. A caller that must tell an unknown name from
// a real freeText has to compare name() with the text it passed in.
QueryStyle QueryStyle::named(const QString &name)
{
    return QueryStyle(queryStyleRow(name) ? name : QStringLiteral("freeText"));
}

// The names are copied from the rows once and kept, so the returned reference stays valid between
// calls. The list begins "sql", "validation", "freeText", "githubRuns", and each entry passes
// through "named" unchanged.
const QStringList &QueryStyle::allNames()
{
    static const QStringList names = [] {
        QStringList made;
        for (const QueryStyleRow &row : queryStyleRows())
            made.append(QString::fromUtf16(row.name));
        return made;
    }();
    return names;
}

// Gives the row's title, or the language itself when that is null. With "JQL" as the language,
// freeText gives "JQL" and githubRuns gives "Runs to watch"; sql gives "SQL" whatever language is
// passed.
QString QueryStyle::title(const QString &language) const
{
    const QueryStyleRow *row = queryStyleRow(m_name);
    // The row is tested before its title is read. A missing row and a null title end the same way,
    // with the language returned as it came.
    return row && row->title ? QString::fromUtf16(row->title) : language;
}

// Works like title, but the fallback is a sentence built around the language: for freeText, "JQL"
// gives "Write the JQL to run." The sql and validation rows have their sentence written out, so
// there the language is not used.
QString QueryStyle::emptyQuery(const QString &language) const
{
    const QueryStyleRow *row = queryStyleRow(m_name);
    if (row && row->emptyHint)
        return QString::fromUtf16(row->emptyHint);
    // The language goes in as given, so its capitals are the caller's choice.
    return QStringLiteral("Write the ") + language + QStringLiteral(" to run.");
}

// Having no description is told by an absent value, not by an empty text, so the caller can leave
// the line out without looking at the string.
std::optional<QString> QueryStyle::subtitle() const
{
    const QueryStyleRow *row = queryStyleRow(m_name);
    // The order of the two tests matters: the second reads through the pointer that the first has
    // checked.
    if (!row || !row->subtitle)
        return std::nullopt;
    return QString::fromUtf16(row->subtitle);
}

// The reverse of the table step in "of". For pagerDutyOnCall it gives "pagerduty.oncall-now" and
// then "pagerduty.oncall-next", in the order the row lists them.
QStringList QueryStyle::kindIDs() const
{
    QStringList ids;
    // A name without a row leaves the list empty, the same result as for a row without kinds. The
    // loop looks at all six places and drops the null ones instead of stopping at the first.
    if (const QueryStyleRow *row = queryStyleRow(m_name))
        for (const char16_t *kind : row->kinds)
            if (kind)
                ids.append(QString::fromUtf16(kind));
    // Made anew on each call, so the caller may change its list without touching the table.
    return ids;
}
