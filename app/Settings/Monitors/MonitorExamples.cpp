/*
 * Turns a built-in table of sample monitors into MonitorExample values and answers questions about
 * them. The rows of plain C strings are converted once, on the first call to all(), and the other
 * lookups walk that shared list in table order. of() and withID() look at the examples alone,
 * while available() also asks a connector registry and drops examples whose kind it does not
 * offer. templates() and recommendedDrafts() build on available(): the first arranges featured
 * examples by provider category, the second turns recommended ones into drafts and keeps those
 * that pass the draft's and the provider's checks.
 */
#include "Settings/Monitors/MonitorExamples.h"

#include "Connectors/ConnectorProviders.h"

namespace {

using Condition = ValidationRule::Condition;
using Comparison = AlertRule::Comparison;

// These are bits: 1 and 2 are separate, so bothFlags, 3, carries both and makeCatalogue can test
// each apart. A further flag would need the next free bit, 4, and bothFlags would not include it.
enum Flag : unsigned { none = 0, featuredFlag = 1, recommendedFlag = 2, bothFlags = 3 };

// A validation kind's table check; no table: none.
struct RuleRow {
    // Doubles as the marker for a rule. makeCatalogue builds a ValidationRule only when this is
    // not null, so a row that names a column but leaves the table null gets no rule at all.
    const char *table = nullptr;
    // Read only once the table is known to be set, as are the condition and the value, so the
    // defaults of a row without a rule never reach a ValidationRule.
    const char *column = nullptr;
    // Takes effect only for a row that stops after its column. The rows below that have a rule
    // name their condition outright.
    Condition condition = Condition::isNull;
    // Text, whatever the condition compares: a number is written "1000" and a set as one string
    // with commas, such as "US, CA, FR, DE". It is handed on as it stands, neither split nor
    // parsed here.
    const char *value = nullptr;
};

// An alert rule on the row count; not set: the kind's default.
struct AlertRow {
    // A separate flag is needed because no threshold could stand for "not set". Zero is a real
    // one: "Off call" uses equal to 0, and "Errors by app" uses greater than 0.
    bool set = false;
    Comparison comparison = Comparison::greater;
    qint64 threshold = 0;
};

// One example a line: kind, title, query, summary (nullptr: none), flags,
// then a rule or an alert rule where the example has one.
struct Row {
    // Must match a MonitorKind id letter for letter, since kindIn() and of() compare the whole
    // string. A misspelt kind raises no error: the example stays in all() but is missing from
    // available(), and so from the templates and drafts built on it.
    const char *kind;
    // Also becomes the title of the draft. Titles may repeat across kinds: "Missing emails"
    // appears under three of them, so a title alone does not pick out one example.
    const char *title;
    // Written in whatever language the kind takes, from SQL and JSON filters to key:value terms,
    // and not interpreted in this code. Where the row has a rule, draft() ignores this text, so
    // changing it there does not change the draft.
    const char *query;
    // A null here makes makeCatalogue skip the field, so the example keeps the default that
    // MonitorExample gives its summary.
    const char *summary;
    // Held as unsigned and not as Flag, so that bits joined with | can be stored without a cast.
    unsigned flags = none;
    // Rows are filled by position, so a row with a rule must give its flags first. That is why
    // such rows spell out none.
    RuleRow rule = {};
    // Comes last, so a row with an alert rule has to write the fields before it. An empty {} in
    // the rule's place keeps its table null and therefore adds no rule, as in "Off call".
    AlertRow alert = {};
};

// Fills in the leading true, so a row cannot give a comparison and a threshold and forget to mark
// them as set. count(Comparison::greater, 10) gives {true, greater, 10}, which for "Incident
// storm" means that 10 incidents are not enough and 11 are.
constexpr AlertRow count(Comparison comparison, qint64 threshold) { return {true, comparison, threshold}; }

// Example ids and values the user replaces: one account, database, page and
// base that read as placeholders.
#define CF_ACCOUNT "account:0123456789abcdef0123456789abcdef"
// A macro and not a constant, because the rows join it to the text around it by placing string
// literals side by side, and that works for literals alone. It holds just the id, so each row
// writes its own "source:" or "page:" in front.
#define NOTION_ID "1f2e3d4c5b6a47988796a5b4c3d2e1f0"
// Holds both the base and the table term, so a row adds only what follows: a formula after a line
// break, or another term after a space, as in " within:1h". Without that space the term would run
// into the table's id.
#define AIRTABLE_TABLE "base:appXXXXXXXXXXXXXX table:tblXXXXXXXXXXXXXX"

// The catalogue, provider by provider, in the order the gallery shows it.
const Row catalogue[] = {
    // Snowflake
    {"snowflake.custom-sql", "Impossible ages", "SELECT id, name, age\nFROM users\nWHERE age < 0 OR age > 130",
     "age below 0 or above 130"},
    {"snowflake.custom-sql", "Missing emails", "SELECT id, name\nFROM users\nWHERE email IS NULL OR email = ''",
     "WHERE email IS NULL or empty"},
    {"snowflake.custom-sql", "Failed tasks",
     "SELECT query_id, name, error_message, scheduled_time\n"
     "FROM TABLE(INFORMATION_SCHEMA.TASK_HISTORY(\n"
     "    SCHEDULED_TIME_RANGE_START => DATEADD('hour', -1, CURRENT_TIMESTAMP())))\n"
     "WHERE state = 'FAILED'",
     "TASK_HISTORY in the last hour", featuredFlag},
    {"snowflake.validation", "Large orders", "", "order_amount is greater than 1000", none,
     {"orders", "order_amount", Condition::greater, "1000"}},
    {"snowflake.validation", "Unknown browsers", "", "browser is not in chrome, safari, firefox, edge", none,
     {"sessions", "browser", Condition::notInSet, "chrome, safari, firefox, edge"}},
    // GitHub
    {"github.review-requests", "Pull requests waiting for my review", "user-review-requested:@me is:open -is:draft",
     nullptr, bothFlags},
    {"github.issues", "My open pull requests", "is:pr is:open author:@me", nullptr},
    {"github.issues", "Pull requests in a repo", "is:pr is:open repo:acme/api", nullptr},
    {"github.issues", "Pull requests by others", "is:pr is:open repo:acme/api -author:@me", nullptr},
    {"github.review-requests", "Reviews for my team", "team-review-requested:acme/platform is:open -is:draft", nullptr},
    {"github.issues", "Open bugs", "is:issue is:open label:bug repo:acme/api", nullptr},
    {"github.issues", "GitHub mentions of me", "is:open mentions:@me", nullptr, recommendedFlag},
    {"github.workflow-runs", "Failed deploys on main", "repo:acme/api branch:main workflow:deploy.yml", nullptr},
    {"github.releases", "Netty releases", "repo:netty/netty -is:prerelease", nullptr},
    {"github.security-alerts", "Critical and high alerts", "org:acme severity:critical,high", nullptr},
    // Jira
    {"jira.issues", "High-priority bugs",
     "project = OPS AND issuetype = Bug AND priority in (Highest, High) AND statusCategory != Done", nullptr,
     featuredFlag},
    {"jira.issues", "Jira issues assigned to me", "assignee = currentUser() AND statusCategory != Done", nullptr,
     recommendedFlag},
    {"jira.status", "Moved to Done", "project = OPS AND status CHANGED TO Done AFTER -1d", nullptr},
    {"jira.comments", "Comments on what I watch", "watcher = currentUser() AND updated >= -2d", nullptr},
    {"jira.sla", "Breached resolution time", "project = HELP AND \"Time to resolution\" = breached()", nullptr},
    {"jira.sprint", "Added to the active sprint", "project = APP AND sprint in openSprints()", nullptr},
    // Vercel
    {"vercel.deployments", "Failed production deploys", "target:production", nullptr, recommendedFlag},
    {"vercel.deployments", "Production went live", "target:production state:ready", nullptr},
    {"vercel.deployments", "Preview ready on my branch", "target:preview state:ready branch:my-feature", nullptr},
    {"vercel.deployments", "Any failed or canceled deploy", "state:error,canceled", nullptr},
    {"vercel.stuck", "Builds stuck for 20 minutes", "for:20m", nullptr, recommendedFlag},
    {"vercel.domains", "Misconfigured domains", "project:web", nullptr},
    // Linear
    {"linear.issues", "Linear issues assigned to me",
     R"({"assignee":{"isMe":{"eq":true}},"state":{"type":{"nin":["completed","canceled"]}}})",
     "Open issues assigned to you", recommendedFlag},
    {"linear.issues", "Urgent issues", R"({"priority":{"eq":1},"state":{"type":{"nin":["completed","canceled"]}}})",
     "Open issues marked Urgent"},
    {"linear.issues", "Due soon",
     R"({"assignee":{"isMe":{"eq":true}},"dueDate":{"lte":"P3D"},"state":{"type":{"nin":["completed","canceled"]}}})",
     "Yours, due within 3 days"},
    {"linear.issues", "Blocked",
     R"({"assignee":{"isMe":{"eq":true}},"hasBlockedByRelations":{"eq":true},"state":{"type":{"nin":["completed","canceled"]}}})",
     "Yours, blocked by another issue"},
    {"linear.issues", "Scope creep", R"({"cycle":{"isActive":{"eq":true}},"createdAt":{"gt":"-P1D"}})",
     "New in the active cycle since yesterday"},
    {"linear.issues", "Cycle ending with open work",
     R"({"cycle":{"isActive":{"eq":true},"endsAt":{"lt":"P2D"}},"state":{"type":{"nin":["completed","canceled"]}}})",
     "Open in a cycle ending within 2 days"},
    {"linear.issues", "Customer-requested", R"({"labels":{"name":{"eq":"Customer"}}})", "Issues labelled Customer"},
    {"linear.status", "My issues move", R"({"assignee":{"isMe":{"eq":true}}})",
     "Each new state of an issue assigned to you"},
    {"linear.triage", "Triage for my team", "{}", "New issues in a team's Triage; pick the team"},
    {"linear.sla", "SLA breaches", R"({"slaStatus":{"in":["Breached"]}})", "Breached SLAs in a team; pick the team"},
    {"linear.inbox", "Mentions and replies", "category:mentions,commentsAndReplies", nullptr, recommendedFlag},
    {"linear.inbox", "Assigned to me in Linear", "category:assignments", nullptr},
    {"linear.project-updates", "Projects at risk", "health:atRisk,offTrack", nullptr},
    // Sentry
    {"sentry.issues", "New errors today", "is:unresolved level:error firstSeen:-24h", nullptr, bothFlags},
    {"sentry.issues", "Fatal in production", "is:unresolved level:fatal environment:production", nullptr},
    {"sentry.issues", "Unhandled errors", "is:unresolved error.unhandled:true", nullptr},
    {"sentry.issues", "User feedback", "is:unresolved issue.category:feedback", nullptr},
    {"sentry.regressions", "Regressions in production", "environment:production is:regressed is:escalating", nullptr},
    {"sentry.assigned", "Sentry issues assigned to me", "assigned:me is:unresolved", nullptr, recommendedFlag},
    {"sentry.outages", "Cron and uptime outages",
     "is:unresolved issue.type:[monitor_check_in_failure,uptime_domain_failure]", nullptr},
    {"sentry.releases", "Releases of checkout", "project:checkout", nullptr},
    // PagerDuty
    {"pagerduty.assigned", "PagerDuty incidents assigned to me", "status:triggered,acknowledged", nullptr,
     recommendedFlag},
    {"pagerduty.incidents", "High urgency on my teams", "team:mine urgency:high", nullptr},
    {"pagerduty.incidents", "Triggered on my teams", "team:mine status:triggered", nullptr},
    {"pagerduty.incidents", "Incident storm", "team:mine status:triggered", "More than 10 triggered on my teams", none,
     {}, count(Comparison::greater, 10)},
    {"pagerduty.status", "Team incident timeline", "team:mine", nullptr},
    {"pagerduty.stale-acks", "Acked for 30 minutes", "older:30m team:mine", nullptr},
    {"pagerduty.oncall-now", "I am on call", "user:me", nullptr},
    {"pagerduty.oncall-now", "Off call", "user:me", "When you have no shift left", none, {},
     count(Comparison::equal, 0)},
    {"pagerduty.oncall-next", "Shift in the next hour", "within:1h", nullptr, recommendedFlag},
    // Gmail
    {"gmail.unread", "Inbox", "in:inbox is:unread", nullptr},
    {"gmail.unread", "Primary tab", "in:inbox is:unread category:primary", nullptr},
    {"gmail.search", "Drive comments", "from:comments-noreply@docs.google.com is:unread", nullptr, recommendedFlag},
    {"gmail.search", "Calendar invitations", "filename:invite.ics is:unread", nullptr, recommendedFlag},
    {"gmail.search", "Missed Chat messages", "in:chats is:unread", nullptr},
    {"gmail.search", "Important and unread", "is:important is:unread", nullptr},
    {"gmail.search", "Starred", "is:starred", nullptr},
    {"gmail.search", "A label", "label:receipts is:unread", nullptr},
    {"gmail.count", "Inbox pile-up", "in:inbox is:unread", nullptr},
    // Confluence
    {"confluence.search", "New pages in a space", "type = page AND space = ENG AND created >= now(\"-7d\")", nullptr},
    {"confluence.search", "New blog posts", "type = blogpost AND created >= now(\"-7d\")", nullptr},
    {"confluence.search", "Labelled incident", "label = incident AND created >= now(\"-7d\")", nullptr},
    {"confluence.search", "Stale runbooks", "type = page AND label = runbook AND lastmodified <= now(\"-180d\")", nullptr},
    {"confluence.mentions", "Confluence mentions of me", "within:7d", "Every space, the last 7 days",
     recommendedFlag},
    {"confluence.mentions", "Mentions in ENG", "within:7d space:ENG", nullptr},
    {"confluence.updates", "Pages I watch", "watcher = currentUser()", nullptr},
    {"confluence.updates", "Space ENG", "space = ENG", nullptr},
    {"confluence.updates", "Under a page", "ancestor = 123456", "Pick the page"},
    {"confluence.comments", "On pages I created",
     "type = page AND creator = currentUser() AND lastmodified >= now(\"-30d\")", nullptr},
    {"confluence.comments", "On pages I watch", "type = page AND watcher = currentUser()", nullptr},
    {"confluence.tasks", "My open tasks", "status:open", "Assigned to me and not done", recommendedFlag},
    {"confluence.tasks", "My overdue tasks", "status:overdue", nullptr},
    // Calendar
    {"calendar.meetings", "Meetings, 5 min warning", "lead:5m horizon:12h -allday -declined -free", nullptr,
     bothFlags},
    {"calendar.meetings", "Only meetings with a video link", "lead:5m horizon:12h -allday -declined -nolink", nullptr},
    {"calendar.changes", "Invitations and changes this week", "horizon:7d -declined", nullptr},
    // Databricks
    {"databricks.custom-sql", "Null emails", "SELECT *\nFROM main.default.users\nWHERE email IS NULL",
     "WHERE email IS NULL"},
    {"databricks.custom-sql", "DBU spend today over 50",
     "SELECT sku_name, SUM(usage_quantity) AS dbus\nFROM system.billing.usage\nWHERE usage_date = current_date()\n"
     "GROUP BY sku_name\nHAVING SUM(usage_quantity) > 50",
     "system.billing.usage, since midnight"},
    {"databricks.custom-sql", "Stale tables (not updated in 24h)",
     "SELECT table_catalog, table_schema, table_name, last_altered\nFROM system.information_schema.tables\n"
     "WHERE last_altered < current_timestamp() - INTERVAL 24 HOURS",
     "information_schema.tables, last_altered"},
    {"databricks.custom-sql", "Failed expectations in a pipeline",
     "SELECT timestamp, details:flow_progress.data_quality.expectations AS expectations\n"
     "FROM event_log(TABLE(main.sales.orders))\n"
     "WHERE event_type = 'flow_progress'\n  AND details:flow_progress.data_quality.dropped_records > 0",
     "Dropped records in a pipeline's event log"},
    {"databricks.validation", "Negative amounts", "", "amount is less than 0", none,
     {"main.sales.orders", "amount", Condition::less, "0"}},
    {"databricks.validation", "Unknown country codes", "", "country is not in US, CA, FR, DE", none,
     {"main.sales.customers", "country", Condition::notInSet, "US, CA, FR, DE"}},
    {"databricks.job-runs", "Any failed job, last 24h", "lookback:24h", "Every job you can view", recommendedFlag},
    {"databricks.job-runs", "Nightly ETL failures", "job:123456 lookback:24h", "Pick the job"},
    {"databricks.pipeline-updates", "Failed pipeline updates", "status:failed", "Every pipeline you can view",
     recommendedFlag},
    {"databricks.sql-alerts", "Any triggered alert", "state:triggered", "Every SQL alert you can view",
     recommendedFlag},
    // Stripe
    {"stripe.failed-payments", "Failed payments, last 24h", "lookback:24h", "Declined cards and failed renewals",
     bothFlags},
    {"stripe.disputes", "New disputes", "lookback:3d", "Opened in the last 3 days", recommendedFlag},
    {"stripe.subscriptions", "Cancellations", "change:canceled", "Canceled now or at the period's end"},
    {"stripe.subscriptions", "New subscribers", "change:new", nullptr},
    {"stripe.payouts", "Failed payouts", "lookback:7d", "Created in the last 7 days", recommendedFlag},
    {"stripe.balance", "Balance under $500", "below:500 currency:usd", nullptr},
    // GitLab
    {"gitlab.review-requests", "Reviews waiting on me", "scope:reviews -is:draft", "Every project, drafts left out",
     recommendedFlag},
    {"gitlab.merge-requests", "My merge requests merged", "scope:authored state:merged", nullptr},
    {"gitlab.issues", "Bugs assigned to me", "scope:assigned label:bug", nullptr},
    {"gitlab.pipelines", "Failed pipelines on main", "project:acme/api ref:main", nullptr},
    {"gitlab.releases", "GitLab Runner releases", "project:gitlab-org/gitlab-runner", nullptr},
    {"gitlab.todos", "Reviews and mentions", "state:pending action:review_requested,mentioned,directly_addressed",
     nullptr},
    // Asana
    {"asana.assigned", "Assigned to me", "assignee:me", "Each task newly assigned to you"},
    {"asana.due", "Due today or overdue", "assignee:me within:0d", nullptr},
    {"asana.due", "Due this week", "assignee:me within:7d", nullptr},
    {"asana.project", "New tasks in a project", "", "Pick the project"},
    {"asana.comments", "Comments on my tasks", "assignee:me", "By others, the last 24 hours"},
    {"asana.comments", "Mentions of me", "assignee:me only:mentions", nullptr},
    // ClickUp
    {"clickup.assigned", "Assigned to me", "assignee:me", "Each open task assigned to you"},
    {"clickup.assigned", "Moved to review", "assignee:me status:review", nullptr},
    {"clickup.due", "Due today or overdue", "assignee:me within:0d", nullptr},
    {"clickup.due", "Due within 3 days", "assignee:me within:3d", nullptr},
    {"clickup.list", "New tasks in a list", "", "Pick the list"},
    // Todoist
    {"todoist.due", "Today and overdue", "within:0d", nullptr},
    {"todoist.due", "Urgent this week", "within:7d priority:p1", nullptr, recommendedFlag},
    {"todoist.filter", "Todoist tasks assigned to me", "assigned to: me", nullptr, recommendedFlag},
    {"todoist.filter", "Priority 1", "p1", nullptr},
    {"todoist.filter", "Waiting on others", "@waiting", nullptr},
    {"todoist.project", "New tasks in a shared project", "", "Pick the project"},
    // Cloudflare
    {"cloudflare.pages", "Failed Pages deployments", CF_ACCOUNT " project:web", "Pick the account and the projects"},
    {"cloudflare.pages", "Failed production deployments", CF_ACCOUNT " project:web env:production",
     "Production only; pick the account and the projects"},
    {"cloudflare.workers", "Worker exceptions", CF_ACCOUNT, "Any error in 15 minutes, every Worker"},
    {"cloudflare.workers", "Error bursts", CF_ACCOUNT " errors:100", "Over 100 errors in 15 minutes"},
    {"cloudflare.zones", "Zone problems", "account:all", "Every zone the token reads", recommendedFlag},
    // Render
    {"render.deploys", "Failed deploys", "service:srv-abc123", "Pick the services"},
    {"render.suspended", "Suspended services", "workspace:all", "Every workspace", recommendedFlag},
    // dbt Cloud
    {"dbtcloud.runs", "Any failed run, last 24h", "lookback:24h", "Every job you can see", recommendedFlag},
    {"dbtcloud.long-runs", "Runs over an hour", "over:1h", "Running or ended"},
    {"dbtcloud.freshness", "Stale sources", "status:error,runtime-error", "Each job's latest freshness check",
     recommendedFlag},
    // PostHog
    {"posthog.hogql", "Event spike in the last hour",
     "SELECT event, count() AS n\nFROM events\nWHERE timestamp > now() - INTERVAL 1 HOUR\nGROUP BY event\nHAVING n > 1000",
     "Events counted over 1,000 in an hour"},
    {"posthog.hogql", "No pageviews for an hour",
     "SELECT count() AS pageviews\nFROM events\nWHERE event = '$pageview' AND timestamp > now() - INTERVAL 1 HOUR\n"
     "HAVING pageviews = 0",
     "A row when no $pageview came in an hour"},
    {"posthog.insight", "Insight above a number", "insight:AaVQ8Ijw above:1000", "Pick the insight and the number"},
    {"posthog.exceptions", "New exceptions today", "lookback:24h", nullptr, recommendedFlag},
    // Supabase
    {"supabase.health", "Project down or paused", "services:db,auth,rest,realtime,storage",
     "The project and its services", recommendedFlag},
    {"supabase.advisors", "Security problems", "type:security", nullptr, recommendedFlag},
    {"supabase.sql", "New sign-ups", "SELECT id, email, created_at\nFROM auth.users\nWHERE created_at > now() - interval '1 day'",
     "Users created in the last day"},
    // Datadog
    {"datadog.monitors", "Monitors in alert", "state:alert", "Every monitor in Alert", recommendedFlag},
    {"datadog.monitors", "Production alerts", "state:alert,warn tag:env:prod", nullptr},
    {"datadog.incidents", "SEV-1 and SEV-2 incidents", "severity:sev-1,sev-2 state:active,stable", nullptr},
    {"datadog.incidents", "Any open incident", "state:active,stable", nullptr},
    {"datadog.metric", "CPU over 90%", "avg(last_5m):avg:system.cpu.user{env:prod} by {host} > 90",
     "Each host over 90, over 5 minutes"},
    // New Relic
    {"newrelic.nrql", "Errors by app", "SELECT count(*) FROM TransactionError FACET appName SINCE 10 minutes ago",
     "Apps with errors in the last 10 minutes; alert on the row count", none, {}, count(Comparison::greater, 0)},
    {"newrelic.nrql", "Slow transactions",
     "SELECT count(*) FROM Transaction WHERE duration > 2 FACET name SINCE 10 minutes ago",
     "Transactions over 2 seconds in the last 10 minutes"},
    {"newrelic.issues", "Critical and high issues", "priority:critical,high state:activated", nullptr,
     recommendedFlag},
    {"newrelic.issues", "Any open issue", "state:activated", nullptr},
    // Notion
    {"notion.rows", "My open tasks",
     "source:" NOTION_ID " person:Assignee\n{\"property\":\"Status\",\"status\":{\"does_not_equal\":\"Done\"}}",
     "Rows assigned to you, not done; pick the database"},
    {"notion.rows", "Blocked rows", "source:" NOTION_ID "\n{\"property\":\"Status\",\"status\":{\"equals\":\"Blocked\"}}",
     "Status is Blocked; pick the database"},
    {"notion.edited", "Edited by others today", "source:" NOTION_ID " by:others", "The last 24 hours; pick the database"},
    {"notion.comments", "New comments on a page", "page:" NOTION_ID " by:others", "Not yours; pick the page"},
    // Shortcut
    {"shortcut.stories", "My open stories", "owner:me !is:done !is:archived", nullptr, recommendedFlag},
    {"shortcut.stories", "Blocked on my team", "team:mine is:blocked !is:done", nullptr},
    {"shortcut.stories", "Overdue and mine", "owner:me is:overdue", nullptr, recommendedFlag},
    {"shortcut.stories", "Bugs I requested", "requester:me type:bug !is:done", nullptr},
    {"shortcut.state", "Ready for review", "state:500000011", "Stories moving into a state; pick the state"},
    {"shortcut.iteration", "Iteration ends in 2 days", "within:2d", nullptr},
    // Airtable
    {"airtable.records", "Blocked records", AIRTABLE_TABLE "\n{Status} = 'Blocked'",
     "{Status} = 'Blocked'; pick the base and table"},
    {"airtable.records", "Due today, not done",
     AIRTABLE_TABLE "\nAND(IS_SAME({Due}, TODAY(), 'day'), {Status} != 'Done')",
     "Due today and not Done; pick the base and table"},
    {"airtable.changed", "Edited in the last hour", AIRTABLE_TABLE " within:1h", "Pick the base and table"},
    // Langfuse
    {"langfuse.errors", "LLM errors in production", "lookback:1h environment:production",
     "Each observation logged as ERROR"},
    {"langfuse.cost", "Spend over $50 today", "window:today above:50", "The project's cost since midnight"},
    {"langfuse.cost", "A model over $20 a day", "window:today above:20 per:model", "Each model's cost since midnight"},
    {"langfuse.latency", "p95 over 10 seconds", "window:1h above:10", "Generations of the last hour"},
    {"langfuse.scores", "Low eval scores", "score:helpfulness below:0.5 source:eval", "Name your evaluator's score"},
    {"langfuse.feedback", "Thumbs down", "score:user-feedback value:0", "A user-feedback score of 0"},
    // HTTP endpoints and pages
    {"http.value", "Health endpoint changes", "url:https://api.example.com/health path:$.status",
     "Any change of $.status"},
    {"http.value", "Queue over 100", "url:https://api.example.com/queue path:$.depth above:100", nullptr},
    {"http.items", "New GitHub issues (public API)",
     "url:https://api.github.com/repos/cli/cli/issues items:$ key:number title:title",
     "Each new element of the list, by number"},
    {"http.page", "Site down", "url:https://www.example.com", "Any status other than 2xx"},
    {"http.page", "Back in stock", "url:https://shop.example.com/product contains:In+stock", nullptr},
    // Docker
    {"docker.down", "Containers down", "name:*", "Every container on this Mac", recommendedFlag},
    {"docker.down", "A Compose project down", "project:web", "Pick the Compose project"},
    {"docker.usage", "Containers over 2 GB", "memory:2GB", nullptr, featuredFlag},
    {"docker.usage", "Containers near their memory limit", "memory:90%", nullptr},
    {"docker.usage", "A container pinning a core", "cpu:100%", nullptr},
    // Web feeds
    {"rss.entries", "GitHub releases of a repository", "feed:https://github.com/cli/cli/releases.atom",
     "Atom: github.com/<owner>/<repo>/releases.atom"},
    {"rss.entries", "A blog", "feed:https://blog.example.com/feed.xml", nullptr},
    {"rss.entries", "Hacker News front page", "feed:https://news.ycombinator.com/rss", nullptr},
    {"rss.entries", "Hacker News mentions", "feed:https://hnrss.org/newest?q=postgres", nullptr},
    // Status pages
    {"statuspage.incidents", "GitHub incidents", "page:github", nullptr, featuredFlag},
    {"statuspage.incidents", "OpenAI major incidents", "page:openai impact:major", nullptr},
    {"statuspage.components", "Cloudflare components down", "page:cloudflare -maintenance", nullptr},
    {"statuspage.status", "Anthropic not operational", "page:anthropic", nullptr},
    // Dock badges
    {"dockbadges.new", "New in Slack or Teams", "app:slack app:teams-for-linux", nullptr},
    {"dockbadges.new", "Any app's badge goes up", "app:*", nullptr},
    {"dockbadges.threshold", "Messages piling up", "app:thunderbird above:5", nullptr},
    // Reminders
    {"reminders.due", "Due in 15 minutes", "lead:15m horizon:1d list:all", nullptr, recommendedFlag},
    {"reminders.due", "Overdue only", "lead:0 list:all", nullptr},
    {"reminders.new", "Added to my lists", "list:all", "Pick a shared list to hear when someone adds to it"},
    // Apple Mail
    {"applemail.unread", "Unread in my inboxes", "mailbox:inbox", nullptr},
    {"applemail.senders", "Mail from my VIPs", "from:ceo@example.com mailbox:inbox",
     "Type the addresses or @domains that matter"},
    // PostgreSQL
    {"postgres.custom-sql", "Postgres queries over 5 minutes",
     "SELECT pid, usename, query_start, query\nFROM pg_stat_activity\n"
     "WHERE state <> 'idle' AND backend_type = 'client backend'\n"
     "  AND now() - query_start > interval '5 minutes'",
     "pg_stat_activity, longer than 5 minutes", recommendedFlag},
    {"postgres.custom-sql", "Replication lag over a minute",
     "SELECT client_addr, state, replay_lag\nFROM pg_stat_replication\nWHERE replay_lag > interval '1 minute'",
     "pg_stat_replication, replay lag over a minute"},
    {"postgres.custom-sql", "Missing emails", "SELECT id, name\nFROM public.users\nWHERE email IS NULL",
     "WHERE email IS NULL"},
    {"postgres.validation", "Negative amounts", "", "amount is less than 0", none,
     {"public.orders", "amount", Condition::less, "0"}},
    // MySQL
    {"mysql.custom-sql", "MySQL queries over 5 minutes",
     "SELECT id, user, db, info\nFROM information_schema.processlist\n"
     "WHERE command NOT IN ('Sleep', 'Daemon', 'Binlog Dump', 'Binlog Dump GTID')\n"
     "  AND user NOT IN ('event_scheduler', 'system user') AND time > 300",
     "information_schema.processlist, longer than 5 minutes", recommendedFlag},
    {"mysql.custom-sql", "Missing emails", "SELECT id, name\nFROM shop.users\nWHERE email IS NULL",
     "WHERE email IS NULL"},
    {"mysql.validation", "Negative amounts", "", "amount is less than 0", none,
     {"shop.orders", "amount", Condition::less, "0"}},
    // ClickHouse
    {"clickhouse.custom-sql", "Events with no user",
     "SELECT event_id, event_time, event_type\nFROM events\nWHERE user_id = 0 AND event_time > now() - INTERVAL 1 HOUR",
     "WHERE user_id = 0, in the last hour"},
    {"clickhouse.validation", "Negative amounts", "", "amount is less than 0", none,
     {"shop.orders", "amount", Condition::less, "0"}},
    {"clickhouse.failed-queries", "Queries failing", "lookback:1h", nullptr, recommendedFlag},
    {"clickhouse.failed-queries", "Queries failing on any replica (Cloud)", "lookback:1h cluster:default",
     "Every replica of the default cluster"},
    {"clickhouse.long-queries", "ClickHouse queries over 5 minutes", "over:5m", nullptr, recommendedFlag},
    {"clickhouse.stuck-mutations", "Mutations stuck for 30 minutes", "over:30m", nullptr},
    {"clickhouse.too-many-parts", "Over 300 parts in a partition", "over:300", nullptr},
    {"clickhouse.replication-lag", "Replicas 5 minutes behind", "over:5m", nullptr},
    {"clickhouse.disk-space", "Disks under 15% free", "below:15%", nullptr, recommendedFlag},
    // Shell commands
    {"shell.exit-code", "Website down", "/usr/bin/curl -fsS --max-time 10 https://www.example.com/health", nullptr},
    {"shell.exit-code", "Uncommitted changes in a repository", "/usr/bin/git -C ~/code/api diff --quiet",
     "Fails while the working tree has changes"},
    {"shell.lines", "New files in a folder", "/bin/ls ~/Dropbox/Invoices", nullptr},
    {"shell.lines", "Errors in a log", "/usr/bin/grep -i error /var/log/app.log", "Each new line with \"error\" in it"},
    {"shell.json-rows", "A script's JSON report", "~/bin/check-backups --json", "Each new object of the array it prints"},
    // Local development
    {"localdev.conflicts", "Port conflicts", "port:any", "Two programs on one port, any port", recommendedFlag},
    {"localdev.conflicts", "Conflicts on dev ports", "port:3000-9999", "Two programs on one port from 3000 to 9999"},
    {"localdev.ports", "A new dev server", "port:3000-9999", "A program starts listening on 3000 to 9999",
     featuredFlag},
    {"localdev.ports", "Node servers", "port:3000-9999 program:node", "A node program starts listening"},
    {"localdev.down", "Local server down", "port:3000", "Port 3000 stops taking connections", featuredFlag},
    {"localdev.down", "Health check failing", "url:http://localhost:3000/health",
     "The health address stops answering 2xx"},
    {"localdev.heavy", "Processes over 4 GB", "memory:4GB", "Memory as the system monitor counts it",
     recommendedFlag},
    {"localdev.heavy", "A process at full CPU", "cpu:100%", "A whole core for over a second"},
};

#undef CF_ACCOUNT
#undef NOTION_ID
#undef AIRTABLE_TABLE

// Decodes the bytes as UTF-8 into a QString that owns its characters, so the examples do not point
// back into the table.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Converts the table row by row and keeps its order, which available(), of() and
// recommendedDrafts() pass on. Moving a row in the table therefore moves it in their results too.
// Each call builds a new list, and all() sees to it that the work is done once.
QList<MonitorExample> makeCatalogue()
{
    QList<MonitorExample> made;
    // std::size takes the number of rows from the array's type, so the list gets its room in one
    // allocation and no figure has to be changed when a row is added.
    made.reserve(qsizetype(std::size(catalogue)));
    for (const Row &row : catalogue) {
        // A fresh example for each row. Parts that a row leaves out keep their defaults, and
        // nothing carries over from the row before.
        MonitorExample example;
        example.kind = text(row.kind);
        example.title = text(row.title);
        example.query = text(row.query);
        if (row.summary)
            example.summary = text(row.summary);
        // The table alone decides. "Large orders" becomes a rule on table orders and column
        // order_amount, with the condition greater and the value "1000" still as text. draft()
        // later tests whether a rule is present.
        if (row.rule.table)
            example.rule = ValidationRule{text(row.rule.table), text(row.rule.column), row.rule.condition,
                                          text(row.rule.value)};
        // Without this test, a row that gives no alert rule would get the defaults of AlertRow,
        // greater than 0, as if it had asked for them. Instead example.alert stays untouched, and
        // draft() passes it on in that state.
        if (row.alert.set)
            example.alert = AlertRule::rowCount(row.alert.comparison, row.alert.threshold);
        // The masked bit becomes a bool: zero is false, anything else true. For recommendedFlag
        // alone, 2 & 1 is 0, so this is false, and the next line gets 2 & 2, which is 2 and so
        // true. For bothFlags, 3, both come out true.
        example.featured = row.flags & featuredFlag;
        example.recommended = row.flags & recommendedFlag;
        // The move hands the strings over without copying them. The example must not be read after
        // this point, and the next turn of the loop starts with a new one.
        made.append(std::move(example));
    }
    return made;
}

// Finds a kind in two steps, first the provider that the id belongs to and then that provider's
// own list, so the kinds of other providers are not searched. The result is empty both when the
// provider is not registered and when it is registered without this kind, and callers cannot tell
// the two apart.
std::optional<MonitorKind> kindIn(const ConnectorRegistry &registry, const QString &kindID)
{
    // The provider is worked out from the kind's id, which is why the table has no column for it.
    const auto provider = registry.provider(MonitorKind::providerOfKind(kindID));
    // Has to come before the loop, which reads the kinds through provider.
    if (!provider)
        return std::nullopt;
    // Whole ids are compared, so "github.issues" does not match "github.review-requests" although
    // they share a provider. The kind found is copied into the result, so the caller does not hold
    // on to the provider's list.
    for (const MonitorKind &kind : provider->monitorKinds())
        if (kind.id == kindID)
            return kind;
    return std::nullopt;
}

} // namespace

// The caller must pass the kind that this example names, since nothing here compares the two ids.
// available() hands out matching pairs for this purpose. The example itself is left unchanged, so
// it can make any number of drafts.
MonitorDraft MonitorExample::draft(const MonitorKind &kind) const
{
    // With a rule present the draft gets a null query, whatever the row's own query says. The rule
    // itself is not among the arguments, so code that needs the table check reads it from the
    // example. Without a rule the query goes through unchanged. The alert is passed in either
    // case, set or not.
    return MonitorDraft::fromKind(kind, title, rule ? QString() : query, alert);
}

// Gives the one shared list that the other lookups read. It is const and is not rebuilt, so the
// reference and the addresses of its elements hold until static objects are destroyed at exit.
const QList<MonitorExample> &MonitorExample::all()
{
    // Built by the first caller, and the language makes other threads that arrive meanwhile wait
    // until it is done. The name hides the array of rows inside this function only;
    // makeCatalogue() is defined outside it and still reads the array.
    static const QList<MonitorExample> catalogue = makeCatalogue();
    return catalogue;
}

// Pairs each example with the kind the registry has for it, in table order. The kind travels along
// so that callers can go straight to draft() without a second lookup. Nothing is cached: the
// result follows the registry as it is at the time of the call, and each call repeats the lookup
// for every example.
QList<std::pair<MonitorExample, MonitorKind>> MonitorExample::available(const ConnectorRegistry &registry)
{
    QList<std::pair<MonitorExample, MonitorKind>> found;
    // An example whose kind is not found is left out without notice. Both halves of the pair are
    // copied, so a caller may change them without touching the shared list.
    for (const MonitorExample &each : all())
        if (const auto kind = kindIn(registry, each.kind))
            found.append({each, *kind});
    return found;
}

// Looks at the kind's id only and asks no registry, so it also answers for kinds that no
// registered provider offers. An id that no row uses gives an empty list. For
// "snowflake.validation" the result is "Large orders" and then "Unknown browsers".
QList<MonitorExample> MonitorExample::of(const QString &kindID)
{
    QList<MonitorExample> found;
    for (const MonitorExample &each : all())
        if (each.kind == kindID)
            found.append(each);
    return found;
}

// Returns a copy of the first match, so if two examples had the same id, the later one could not
// be reached this way. As the registry is not consulted, finding an example does not mean that its
// kind is available, and draft() still needs that kind.
std::optional<MonitorExample> MonitorExample::withID(const QString &id)
{
    for (const MonitorExample &each : all())
        if (each.id() == id)
            return each;
    // Reached for an id that no present row yields, for instance one kept from before its row was
    // changed or removed. Callers have to handle the empty result.
    return std::nullopt;
}

// Works in three passes: pick the featured examples out of the available ones, group them by
// provider category, then join the groups end to end. The caller gets one flat list in which a
// category's examples stand together, with no mark where one category ends and the next begins.
QList<std::pair<MonitorExample, MonitorKind>> MonitorExample::templates(const ConnectorRegistry &registry)
{
    using Entry = std::pair<MonitorExample, MonitorKind>;
    QList<Entry> featuredOnes;
    // The list from available() is a temporary that the loop keeps alive until it ends. The
    // entries are references into it, so those wanted later are copied out.
    for (const Entry &entry : available(registry))
        if (entry.first.featured)
            featuredOnes.append(entry);
    // Whole pairs go in together with a function that names the category of each, so a kind stays
    // attached to its example through the regrouping. The order of the groups, and of the entries
    // within one, is taken as grouped() returns it, with no sorting afterwards.
    const auto groups = ProviderCategories::grouped<Entry>(featuredOnes, [](const Entry &entry) {
        // The category hangs on the provider and not on the kind, so two featured examples of one
        // provider, such as "A new dev server" and "Local server down", get the same one.
        const auto facts = ProviderFacts::named(entry.first.provider());
        // A provider without facts is placed under data, so its example still appears in the
        // result. The test also keeps the category from being read out of an empty lookup.
        return facts ? facts->category : ProviderCategory::data;
    });
    QList<Entry> ordered;
    // Appending a list to a QList adds its elements and not the list as one item. Groups of 3 and
    // 2 entries give five in a row: 0 to 2 from the first group, 3 and 4 from the second.
    for (const auto &group : groups)
        ordered.append(group.items);
    return ordered;
}

// An example has to pass four tests in turn: its kind is known to the registry, which available()
// settles, it is flagged as recommended, its draft reports no problem, and its provider finds none
// in the query. One that fails is dropped without notice, so a short or empty list does not tell
// the caller why.
QList<MonitorDraft> MonitorExample::recommendedDrafts(const ConnectorRegistry &registry)
{
    QList<MonitorDraft> drafts;
    // Both names refer into the temporary list from available(), which lives as long as the loop.
    // They must not be kept beyond it, whereas the drafts collected here are values of their own.
    for (const auto &[each, kind] : available(registry)) {
        // The cheapest test comes first, so an example without the flag costs neither a draft nor
        // a check of its query. "Failed tasks", with flags 1, is skipped here although templates()
        // accepts it, while a row with flags 3 counts for both.
        if (!each.recommended)
            continue;
        // The kind is the one that available() found for this very example, which is what draft()
        // relies on.
        const MonitorDraft made = each.draft(kind);
        // The draft is asked about itself before any provider is involved. Whatever problem()
        // reports rules the example out, and the reason is not kept.
        if (made.problem())
            continue;
        // Looked up again because the pairs from available() carry the kind but not its provider.
        const auto provider = registry.provider(each.provider());
        // The order inside the condition matters: queryProblem is called only once there is a
        // provider to call it on. It is given the sql held by the draft and not the example's own
        // query, so the text that is checked is the text that would be used.
        if (!provider || provider->queryProblem(kind.id, made.sql))
            continue;
        // Drafts stay in table order, without the regrouping by category that templates() does.
        drafts.append(made);
    }
    return drafts;
}
