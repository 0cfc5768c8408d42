// Every monitor kind of the providers this build has, with its query style,
// and the style table's own rules.

#include "EditorHarness.h"

#include "Settings/Editor/QueryBodies.h"
#include "Watch/QueryStyle.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Checks how monitor kinds map to query styles and to the editor bodies that edit their queries.
// The first test walks the providers in the harness registry and compares each kind's style name
// with a hand-written table, in both directions. The second takes styles by kind and by name and
// checks their titles, hints, subtitles and kind ids. The third looks up bodies by kind id, adds
// one, and sends a form's fields through write and read.
TEST(QueryStyle, EveryKindOfTheRegistry)
{
    EditorHarness h;
    // Keyed by kind id, with the expected style name as value. A kind added to a registered
    // provider needs a row here, and a removed kind must lose its row, or the test fails.
    const QHash<QString, QString> expected{
        {u"snowflake.custom-sql"_s, u"sql"_s},
        {u"snowflake.validation"_s, u"validation"_s},
        {u"postgres.custom-sql"_s, u"sql"_s},
        {u"postgres.validation"_s, u"validation"_s},
        {u"mysql.custom-sql"_s, u"sql"_s},
        {u"mysql.validation"_s, u"validation"_s},
        {u"shell.lines"_s, u"shellCommand"_s},
        {u"shell.json-rows"_s, u"shellCommand"_s},
        {u"shell.exit-code"_s, u"shellCommand"_s},
        {u"github.issues"_s, u"freeText"_s},
        {u"github.review-requests"_s, u"freeText"_s},
        {u"github.workflow-runs"_s, u"githubRuns"_s},
        {u"github.releases"_s, u"githubReleases"_s},
        {u"github.security-alerts"_s, u"githubSecurity"_s},
        {u"localdev.conflicts"_s, u"localPortConflicts"_s},
        {u"localdev.ports"_s, u"localPorts"_s},
        {u"localdev.down"_s, u"localServerDown"_s},
        {u"localdev.heavy"_s, u"localHeavyProcesses"_s},
        {u"calendar.meetings"_s, u"calendar"_s},
        {u"calendar.changes"_s, u"calendar"_s},
        {u"reminders.due"_s, u"reminders"_s},
        {u"reminders.new"_s, u"reminders"_s},
        {u"fakesql.custom-sql"_s, u"sql"_s},
        {u"fakesql.validation"_s, u"validation"_s},
        {u"fakesql.health"_s, u"freeText"_s},
        {u"jira.issues"_s, u"freeText"_s},
        {u"jira.status"_s, u"freeText"_s},
        {u"jira.comments"_s, u"freeText"_s},
        {u"jira.sla"_s, u"freeText"_s},
        {u"jira.sprint"_s, u"freeText"_s},
        {u"confluence.search"_s, u"freeText"_s},
        {u"confluence.mentions"_s, u"confluenceMentions"_s},
        {u"confluence.updates"_s, u"freeText"_s},
        {u"confluence.comments"_s, u"freeText"_s},
        {u"confluence.tasks"_s, u"confluenceTasks"_s},
        {u"vercel.deployments"_s, u"vercelDeployments"_s},
        {u"vercel.stuck"_s, u"vercelStuck"_s},
        {u"vercel.domains"_s, u"vercelDomains"_s},
        {u"docker.down"_s, u"dockerDown"_s},
        {u"docker.usage"_s, u"dockerUsage"_s},
        {u"dockbadges.new"_s, u"dockBadges"_s},
        {u"dockbadges.threshold"_s, u"dockBadges"_s},
        {u"sentry.issues"_s, u"freeText"_s},
        {u"sentry.regressions"_s, u"sentryRegressions"_s},
        {u"sentry.assigned"_s, u"sentryAssigned"_s},
        {u"sentry.outages"_s, u"sentryOutages"_s},
        {u"sentry.releases"_s, u"sentryReleases"_s},
        {u"pagerduty.assigned"_s, u"pagerDutyAssigned"_s},
        {u"pagerduty.incidents"_s, u"pagerDutyIncidents"_s},
        {u"pagerduty.status"_s, u"pagerDutyIncidents"_s},
        {u"pagerduty.stale-acks"_s, u"pagerDutyIncidents"_s},
        {u"pagerduty.oncall-now"_s, u"pagerDutyOnCall"_s},
        {u"pagerduty.oncall-next"_s, u"pagerDutyOnCall"_s},
        {u"datadog.monitors"_s, u"datadogMonitors"_s},
        {u"datadog.incidents"_s, u"datadogIncidents"_s},
        {u"datadog.metric"_s, u"freeText"_s},
        {u"newrelic.nrql"_s, u"freeText"_s},
        {u"newrelic.issues"_s, u"newRelicIssues"_s},
        {u"langfuse.errors"_s, u"langfuseErrors"_s},
        {u"langfuse.cost"_s, u"langfuseCost"_s},
        {u"langfuse.latency"_s, u"langfuseLatency"_s},
        {u"langfuse.scores"_s, u"langfuseScores"_s},
        {u"langfuse.feedback"_s, u"langfuseFeedback"_s},
        {u"posthog.hogql"_s, u"freeText"_s},
        {u"posthog.insight"_s, u"postHogInsight"_s},
        {u"posthog.exceptions"_s, u"postHogExceptions"_s},
        {u"gmail.unread"_s, u"freeText"_s},
        {u"gmail.senders"_s, u"gmailSenders"_s},
        {u"gmail.search"_s, u"freeText"_s},
        {u"gmail.count"_s, u"freeText"_s},
        {u"asana.assigned"_s, u"asanaTasks"_s},
        {u"asana.due"_s, u"asanaTasks"_s},
        {u"asana.project"_s, u"asanaProject"_s},
        {u"asana.comments"_s, u"asanaTasks"_s},
        {u"clickup.assigned"_s, u"clickUpTasks"_s},
        {u"clickup.due"_s, u"clickUpTasks"_s},
        {u"clickup.list"_s, u"clickUpList"_s},
        {u"gitlab.review-requests"_s, u"gitlabItems"_s},
        {u"gitlab.merge-requests"_s, u"gitlabItems"_s},
        {u"gitlab.issues"_s, u"gitlabItems"_s},
        {u"gitlab.pipelines"_s, u"gitlabPipelines"_s},
        {u"gitlab.releases"_s, u"gitlabReleases"_s},
        {u"gitlab.todos"_s, u"gitlabTodos"_s},
        {u"todoist.filter"_s, u"freeText"_s},
        {u"todoist.due"_s, u"todoistDue"_s},
        {u"todoist.project"_s, u"todoistProject"_s},
        {u"cloudflare.pages"_s, u"cloudflarePages"_s},
        {u"cloudflare.workers"_s, u"cloudflareWorkers"_s},
        {u"cloudflare.zones"_s, u"cloudflareZones"_s},
        {u"render.deploys"_s, u"renderDeploys"_s},
        {u"render.suspended"_s, u"renderSuspended"_s},
        {u"stripe.failed-payments"_s, u"stripeLookback"_s},
        {u"stripe.disputes"_s, u"stripeLookback"_s},
        {u"stripe.payouts"_s, u"stripeLookback"_s},
        {u"stripe.subscriptions"_s, u"stripeSubscriptions"_s},
        {u"stripe.balance"_s, u"stripeBalance"_s},
        {u"dbtcloud.runs"_s, u"dbtCloudRuns"_s},
        {u"dbtcloud.long-runs"_s, u"dbtCloudLongRuns"_s},
        {u"dbtcloud.freshness"_s, u"dbtCloudFreshness"_s},
        {u"supabase.sql"_s, u"freeText"_s},
        {u"supabase.health"_s, u"supabaseHealth"_s},
        {u"supabase.advisors"_s, u"supabaseAdvisors"_s},
        {u"shortcut.stories"_s, u"freeText"_s},
        {u"shortcut.state"_s, u"shortcutState"_s},
        {u"shortcut.iteration"_s, u"shortcutIteration"_s},
        {u"linear.issues"_s, u"linearIssues"_s},
        {u"linear.status"_s, u"linearIssues"_s},
        {u"linear.triage"_s, u"linearIssues"_s},
        {u"linear.sla"_s, u"linearIssues"_s},
        {u"linear.inbox"_s, u"linearInbox"_s},
        {u"linear.project-updates"_s, u"linearProjectUpdates"_s},
        {u"notion.rows"_s, u"notionRows"_s},
        {u"notion.edited"_s, u"notionEdited"_s},
        {u"notion.comments"_s, u"notionComments"_s},
        {u"airtable.records"_s, u"airtableRecords"_s},
        {u"airtable.changed"_s, u"airtableChanges"_s},
        {u"http.value"_s, u"httpValue"_s},
        {u"http.items"_s, u"httpItems"_s},
        {u"http.page"_s, u"httpPage"_s},
        {u"rss.entries"_s, u"rssEntries"_s},
        {u"statuspage.incidents"_s, u"statusPageIncidents"_s},
        {u"statuspage.components"_s, u"statusPageComponents"_s},
        {u"statuspage.status"_s, u"statusPageStatus"_s},
        {u"applemail.unread"_s, u"appleMail"_s},
        {u"applemail.senders"_s, u"appleMail"_s},
        {u"databricks.custom-sql"_s, u"sql"_s},
        {u"databricks.validation"_s, u"validation"_s},
        {u"databricks.job-runs"_s, u"databricksJobRuns"_s},
        {u"databricks.pipeline-updates"_s, u"databricksPipelineUpdates"_s},
        {u"databricks.sql-alerts"_s, u"databricksSQLAlerts"_s},
        {u"clickhouse.custom-sql"_s, u"sql"_s},
        {u"clickhouse.validation"_s, u"validation"_s},
        {u"clickhouse.failed-queries"_s, u"clickHouseHealth"_s},
        {u"clickhouse.long-queries"_s, u"clickHouseHealth"_s},
        {u"clickhouse.stuck-mutations"_s, u"clickHouseHealth"_s},
        {u"clickhouse.too-many-parts"_s, u"clickHouseHealth"_s},
        {u"clickhouse.replication-lag"_s, u"clickHouseHealth"_s},
        {u"clickhouse.disk-space"_s, u"clickHouseHealth"_s},
    };
    // Counts the kinds visited, so that rows no provider claims can be noticed after the loops.
    int seen = 0;
    for (const auto &provider : h.registry.providers())
        for (const MonitorKind &kind : provider->monitorKinds()) {
            // The style is resolved from the kind together with its provider, so each kind is
            // passed with the provider that listed it.
            const QueryStyle style = QueryStyle::of(kind, *provider);
            // An assert rather than an expect: it ends the test at the first unlisted kind and
            // prints the style name that kind got, which is what its new row has to be checked
            // against. Without it, value() below would return an empty string and the mismatch
            // would be harder to read.
            ASSERT_TRUE(expected.contains(kind.id)) << "a kind without its row: " << kind.id.toStdString() << " "
                                                    << style.name().toStdString();
            EXPECT_EQ(style.name(), expected.value(kind.id)) << kind.id.toStdString();
            ++seen;
        }
    // The loop proves that each kind has a row; this proves the reverse. If a row named a kind
    // that no provider offers, seen would stay one below the table's size.
    EXPECT_EQ(seen, expected.size());
}

// Uses one SQL kind and the free text style as the two contrasting cases, then checks rules that
// hold across the whole list of names.
TEST(QueryStyle, TheTable)
{
    EditorHarness h;
    const auto snowflake = h.registry.provider(u"snowflake"_s);
    // MySQL has a custom SQL kind of its own with the sql style, so the free text result further
    // down comes from pairing it with a Snowflake kind, not from a provider without SQL.
    const auto mysql = h.registry.provider(u"mysql"_s);
    // Both handles are dereferenced below, so the test has to stop here if either provider is not
    // registered.
    ASSERT_TRUE(snowflake && mysql);
    MonitorKind custom;
    // Copies the kind out by id, so the test does not depend on the order in which the provider
    // lists its kinds.
    for (const MonitorKind &kind : snowflake->monitorKinds())
        if (kind.id == u"snowflake.custom-sql"_s)
            custom = kind;
    const QueryStyle sql = QueryStyle::of(custom, *snowflake);
    EXPECT_EQ(sql.title(u"SQL"_s), u"SQL"_s);
    EXPECT_EQ(sql.emptyQuery(u"SQL"_s), u"Write the SQL to run."_s);
    // The subtitle is optional, so this comparison fails on a missing value as well as on
    // different text.
    EXPECT_EQ(sql.subtitle(), u"Every row it returns is watched."_s);
    // The same kind asked of another provider is free text.
    EXPECT_TRUE(QueryStyle::of(custom, *mysql).isFreeText());

    const QueryStyle free = QueryStyle::named(u"freeText"_s);
    // Free text takes its title and its hint from the language name passed in: "JQL" comes back as
    // the title and lands inside "Write the JQL to run."
    EXPECT_EQ(free.title(u"JQL"_s), u"JQL"_s);
    EXPECT_EQ(free.emptyQuery(u"JQL"_s), u"Write the JQL to run."_s);
    EXPECT_FALSE(free.subtitle());
    // A pinned total: adding or removing a style means changing this number too.
    EXPECT_EQ(QueryStyle::allNames().size(), 84);
    // Comparing two booleans tests both directions at once: freeText must have no subtitle, and
    // any other name must have one.
    for (const QString &name : QueryStyle::allNames())
        EXPECT_EQ(QueryStyle::named(name).subtitle().has_value(), name != u"freeText"_s) << name.toStdString();
    // Styles with their own fields use fixed wording, unlike free text, which repeats the language
    // name.
    EXPECT_EQ(QueryStyle::named(u"stripeLookback"_s).title(u""_s), u"How far back to look"_s);
    EXPECT_EQ(QueryStyle::named(u"sentryRegressions"_s).emptyQuery(u""_s), u"Fill in the fields."_s);
    // Matches the six ClickHouse rows with this style in the first test, from failed-queries to
    // disk-space.
    EXPECT_EQ(QueryStyle::named(u"clickHouseHealth"_s).kindIDs().size(), 6);
    EXPECT_EQ(QueryStyle::named(u"localServerDown"_s).subtitle(),
              u"Checked from this computer only: a connection, or one GET. Each outage alerts once."_s);
    // No kind id is listed in two rows.
    QSet<QString> ids;
    // The set is shared across all the names, so an id repeated in another row, or twice in the
    // same row, is caught.
    for (const QString &name : QueryStyle::allNames())
        for (const QString &id : QueryStyle::named(name).kindIDs()) {
            EXPECT_FALSE(ids.contains(id)) << id.toStdString();
            ids.insert(id);
        }
}

// Covers lookup hits, a miss, a row added at run time, and one form's round trip from fields to
// query text and back.
TEST(QueryStyle, BodiesAreARegistryWithATextFallback)
{
    EXPECT_TRUE(QueryBodies::find(u"localdev.down"_s));
    EXPECT_TRUE(QueryBodies::find(u"github.security-alerts"_s));
    // This kind has the freeText style in the first test and no body of its own, so the lookup
    // comes back empty.
    EXPECT_FALSE(QueryBodies::find(u"jira.issues"_s));
    // A later service adds its row in one line.
    QueryBodies::add({u"test.kind"_s}, QueryBody{u"TestFields.qml"_s, QueryForm{}});
    // Depends on the add just above, since the result is dereferenced directly.
    EXPECT_EQ(QueryBodies::find(u"test.kind"_s)->fields, u"TestFields.qml"_s);

    // The security form splits typed targets: "/" makes a repository.
    const auto body = QueryBodies::find(u"github.security-alerts"_s);
    // Starts from a copy of the form's blank values, so write gets the form's other fields at
    // their defaults and only the targets differ.
    QVariantMap fields = body->form.blank;
    // One target of each sort: "acme" has no slash and should become an organization, while
    // "acme/api" should become a repository.
    fields.insert(u"targets"_s, QStringList{u"acme"_s, u"acme/api"_s});
    const QString query = body->form.write(fields);
    // Reads back the text that write produced. The keys differ on the two sides: targets goes in,
    // while repositories and organizations come out.
    const auto read = body->form.read(query);
    // read can come back without a value, so this must hold before the dereferences below.
    ASSERT_TRUE(read);
    // Compares the whole list, so "acme" turning up here as well would fail, as would a lost
    // "acme/api".
    EXPECT_EQ(read->value(u"repositories"_s).toStringList(), QStringList{u"acme/api"_s});
    EXPECT_EQ(read->value(u"organizations"_s).toStringList(), QStringList{u"acme"_s});
}
