// The services' field forms as tables: for each kind, the fields a user sets
// and the exact query text they write; query texts and the fields they show
// (or that the form cannot show them); and the texts that read and write
// back unchanged. Then the editor's hold on a half-typed value, and the
// lists the pickers load from the services' loopback fixtures.

#include "EditorHarness.h"

#include "QtPrinting.h"
#include "Settings/Editor/FieldFormLists.h"
#include "Settings/Editor/QueryBodies.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A row of the write table. Its fields are laid over the kind's blank form, so a row names just
// the fields a user would change and leaves the others at their starting values. An empty set
// therefore pins what an untouched new form writes.
struct FieldFormWrite {
    QString kind;
    QVariantMap set;   // over the blank form
    // Compared as a whole string, so the order of the tokens and the single spaces between them
    // are part of what is tested. An empty string is a real expectation too: the form must write
    // nothing for those fields.
    QString query;     // exactly
};

// A row of the read table: one query text, and either some of the fields it must fill or the
// statement that the form cannot show it.
struct FieldFormRead {
    QString kind;
    QString query;
    // An absent map and an empty one mean different things. Without a map the form must refuse the
    // text; an empty map would demand that the text reads and then check none of its fields.
    std::optional<QVariantMap> shown; // the fields named; nothing: not readable
};

// Looks up a kind's form for the table tests. A gtest ASSERT can't be used here, because it
// returns without a value and this function returns one. So a missing kind is recorded as a
// failure and an empty form comes back, whose read and write test false; callers check for that
// before calling them.
QueryForm fieldFormOf(const QString &kind)
{
    const auto body = QueryBodies::find(kind);
    EXPECT_TRUE(body.has_value()) << kind.toStdString();
    return body ? body->form : QueryForm{};
}

// The table behind both the exact write test and the registration test, so a kind needs a row here
// to have its view file checked. Rows with an empty set pin defaults, and these differ by kind:
// shortcut.iteration spells out within:3d, while shortcut.state leaves its seven days unsaid and
// writes a length only when it differs, such as within:3d.
const QList<FieldFormWrite> &fieldFormWrites()
{
    // Choices from a fixed list come out in that list's order, however they were picked:
    // priorities p3 then p1 give priority:p1,p3. Names and ids keep the order given, so projects
    // web then api stay project:web project:api. Typed values are tidied or dropped: " 10 "
    // becomes below:10, "AaVQ 8Ijw" loses its space, and a threshold of "1,000" leaves the
    // comparison out, so just insight:x remains.
    static const QList<FieldFormWrite> rows = {
        // Status pages.
        {u"statuspage.incidents"_s, {}, QString()},
        {u"statuspage.incidents"_s, {{u"page"_s, u"github"_s}, {u"impact"_s, u"major"_s}}, u"page:github impact:major"_s},
        {u"statuspage.incidents"_s, {{u"page"_s, u"github"_s}, {u"updates"_s, false}}, u"page:github -updates"_s},
        {u"statuspage.components"_s,
         {{u"page"_s, u"https://status.example.com"_s}, {u"components"_s, QStringList{u"c1"_s, u"c2"_s}},
          {u"maintenance"_s, false}},
         u"page:https://status.example.com component:c1 component:c2 -maintenance"_s},
        {u"statuspage.status"_s, {{u"page"_s, u"github"_s}, {u"level"_s, u"critical"_s}}, u"page:github level:critical"_s},
        {u"statuspage.status"_s, {{u"page"_s, u"git hub"_s}, {u"level"_s, QString()}}, u"page:github"_s},
        // Shortcut.
        {u"shortcut.state"_s, {}, QString()},
        {u"shortcut.state"_s, {{u"state"_s, u"500000011"_s}}, u"state:500000011"_s},
        {u"shortcut.state"_s, {{u"state"_s, u"500000011"_s}, {u"within"_s, u"3d"_s}}, u"state:500000011 within:3d"_s},
        {u"shortcut.state"_s, {{u"state"_s, u"500000011"_s}, {u"within"_s, u"7d"_s}}, u"state:500000011"_s},
        {u"shortcut.iteration"_s, {}, u"within:3d"_s},
        {u"shortcut.iteration"_s, {{u"within"_s, u"1d"_s}}, u"within:1d"_s},
        // PostHog.
        {u"posthog.insight"_s, {}, QString()},
        {u"posthog.insight"_s,
         {{u"insight"_s, u"AaVQ 8Ijw"_s}, {u"comparison"_s, u"below"_s}, {u"threshold"_s, u" 10 "_s}, {u"series"_s, u"3"_s}},
         u"insight:AaVQ8Ijw below:10 series:3"_s},
        {u"posthog.insight"_s, {{u"insight"_s, u"x"_s}, {u"threshold"_s, u"1,000"_s}}, u"insight:x"_s},
        {u"posthog.exceptions"_s, {}, u"lookback:24h"_s},
        {u"posthog.exceptions"_s, {{u"lookback"_s, u"7d"_s}, {u"status"_s, u"suppressed"_s}}, u"lookback:7d status:suppressed"_s},
        // Todoist.
        {u"todoist.project"_s, {}, QString()},
        {u"todoist.project"_s, {{u"project"_s, u"2203306141"_s}}, u"project:2203306141"_s},
        {u"todoist.project"_s, {{u"project"_s, u"22"_s}, {u"labels"_s, QStringList{u"waiting"_s, u"home"_s}}},
         u"project:22 label:waiting label:home"_s},
        {u"todoist.due"_s, {}, u"within:1d"_s},
        {u"todoist.due"_s,
         {{u"within"_s, 0}, {u"projects"_s, QStringList{u"220"_s, u"221"_s}}, {u"labels"_s, QStringList{u"waiting"_s}},
          {u"priorities"_s, QStringList{u"p3"_s, u"p1"_s}}},
         u"within:0d project:220 project:221 label:waiting priority:p1,p3"_s},
        {u"todoist.due"_s, {{u"priorities"_s, QStringList()}}, u"within:1d"_s},
        // Sentry.
        {u"sentry.regressions"_s, {}, u"is:regressed is:escalating"_s},
        {u"sentry.regressions"_s, {{u"states"_s, QStringList{u"escalating"_s}}}, u"is:escalating"_s},
        {u"sentry.assigned"_s,
         {{u"projects"_s, QStringList{u"checkout"_s}}, {u"environments"_s, QStringList{u"production"_s}},
          {u"includesSuggested"_s, true}},
         u"project:checkout environment:production assigned_or_suggested:me is:unresolved"_s},
        {u"sentry.outages"_s, {{u"monitors"_s, QStringList{u"metric_issue"_s}}}, u"is:unresolved issue.type:metric_issue"_s},
        {u"sentry.releases"_s, {{u"projects"_s, QStringList{u"web"_s, u"api"_s}}}, u"project:web project:api"_s},
        // Asana.
        {u"asana.assigned"_s, {}, u"assignee:me"_s},
        {u"asana.due"_s, {{u"workspace"_s, u"1201"_s}, {u"within"_s, 3}}, u"assignee:me workspace:1201 within:3d"_s},
        {u"asana.comments"_s, {{u"projects"_s, QStringList{u"55"_s, u"56"_s}}, {u"sinceHours"_s, 36}, {u"mentionsOnly"_s, true}},
         u"assignee:me project:55 project:56 since:36h only:mentions"_s},
        {u"asana.project"_s, {{u"project"_s, u"1209"_s}}, u"project:1209"_s},
        // ClickUp.
        {u"clickup.assigned"_s, {}, u"assignee:me"_s},
        {u"clickup.due"_s,
         {{u"workspace"_s, u"9001"_s}, {u"spaces"_s, QStringList{u"90"_s}}, {u"lists"_s, QStringList{u"901"_s}},
          {u"statuses"_s, QStringList{u"in_progress"_s}}, {u"within"_s, 7}},
         u"assignee:me workspace:9001 space:90 list:901 status:in_progress within:7d"_s},
        {u"clickup.list"_s, {{u"list"_s, u"901"_s}}, u"list:901"_s},
        // Calendars: the horizon typed in the kind's unit.
        {u"calendar.meetings"_s, {{u"horizonTyped"_s, u"12"_s}}, u"horizon:12h"_s},
        {u"calendar.changes"_s, {{u"horizonTyped"_s, u"3"_s}}, u"horizon:3d"_s},
        {u"calendar.changes"_s, {{u"horizonTyped"_s, u"99999999999999999999"_s}}, QString()},
        {u"calendar.changes"_s, {{u"horizonTyped"_s, u"9223372036854775807"_s}}, QString()},
        {u"calendar.meetings"_s,
         {{u"hasLead"_s, true}, {u"lead"_s, u"10"_s}, {u"calendars"_s, QStringList{u"work"_s}},
          {u"leaveOut"_s, QStringList{u"-allday"_s, u"-solo"_s}}},
         u"lead:10m calendar:work -allday -solo"_s},
        {u"calendar.changes"_s, {{u"pendingOnly"_s, true}}, u"status:pending"_s},
        // Confluence mentions.
        {u"confluence.mentions"_s, {}, u"within:7d"_s},
        {u"confluence.mentions"_s, {{u"spaces"_s, QStringList{u"ENG"_s, u"OPS"_s}}}, u"space:ENG space:OPS within:7d"_s},
        // Cloudflare.
        {u"cloudflare.zones"_s, {}, u"account:all"_s},
        {u"cloudflare.workers"_s,
         {{u"account"_s, u"abc"_s}, {u"scripts"_s, QStringList{u"api"_s}}, {u"minimumErrors"_s, 5}, {u"windowMinutes"_s, 60}},
         u"account:abc script:api errors:5 window:1h"_s},
        {u"cloudflare.pages"_s,
         {{u"account"_s, u"abc"_s}, {u"projects"_s, QStringList{u"web"_s}}, {u"environment"_s, u"preview"_s},
          {u"branch"_s, u"main"_s}},
         u"account:abc project:web env:preview branch:main"_s},
        // Docker.
        {u"docker.down"_s, {}, u"name:*"_s},
        {u"docker.usage"_s, {{u"names"_s, QStringList{u"acme-*"_s}}, {u"memory"_s, u"2GB"_s}, {u"cpu"_s, u"80%"_s}},
         u"name:acme-* memory:2GB cpu:80%"_s},
        // Gmail senders: a sender a line, the further search last.
        {u"gmail.senders"_s, {{u"senders"_s, QStringList{u"ann@example.com"_s, u"@example.org"_s}}, {u"also"_s, u" has:attachment "_s}},
         u"ann@example.com\n@example.org\nhas:attachment"_s},
        // Render.
        {u"render.suspended"_s, {{u"workspace"_s, u"tea-abc"_s}}, u"workspace:tea-abc"_s},
        {u"render.deploys"_s, {{u"services"_s, QStringList{u"srv-1"_s, u"srv-2"_s}}}, u"service:srv-1 service:srv-2"_s},
        // Stripe: the look-back kinds default by kind; days only past 24 hours.
        {u"stripe.disputes"_s, {}, u"lookback:3d"_s},
        {u"stripe.failed-payments"_s, {}, u"lookback:24h"_s},
        {u"stripe.payouts"_s, {}, u"lookback:7d"_s},
        {u"stripe.payouts"_s, {{u"hours"_s, 24}}, u"lookback:24h"_s},
        {u"stripe.disputes"_s, {{u"hours"_s, 48}}, u"lookback:2d"_s},
        {u"stripe.disputes"_s, {{u"hours"_s, 36}}, u"lookback:36h"_s},
        {u"stripe.subscriptions"_s, {}, u"change:new,canceled"_s},
        {u"stripe.subscriptions"_s, {{u"hours"_s, 168}}, u"change:new,canceled lookback:7d"_s},
        {u"stripe.subscriptions"_s, {{u"changes"_s, QStringList{u"canceled"_s}}}, u"change:canceled"_s},
        {u"stripe.balance"_s, {}, QString()},
        {u"stripe.balance"_s, {{u"below"_s, u" 99.50 "_s}, {u"currency"_s, u"USD"_s}}, u"below:99.50 currency:usd"_s},
        {u"stripe.balance"_s, {{u"below"_s, QString()}, {u"currency"_s, QString()}}, QString()},
        // Supabase.
        {u"supabase.health"_s, {{u"services"_s, QStringList{u"pooler"_s, u"db"_s}}}, u"services:db,pooler"_s},
        {u"supabase.advisors"_s, {}, u"type:security"_s},
        {u"supabase.advisors"_s,
         {{u"types"_s, QStringList{u"performance"_s, u"security"_s}}, {u"levels"_s, QStringList{u"info"_s}}},
         u"type:security,performance level:info"_s},
        // dbt Cloud.
        {u"dbtcloud.runs"_s, {}, u"lookback:24h"_s},
        {u"dbtcloud.runs"_s,
         {{u"jobs"_s, QStringList{u"123"_s, u"456"_s}}, {u"statuses"_s, QStringList{u"cancelled"_s, u"error"_s}},
          {u"lookback"_s, u"7d"_s}},
         u"job:123 job:456 status:error,cancelled lookback:7d"_s},
        {u"dbtcloud.long-runs"_s, {}, u"over:1h"_s},
        {u"dbtcloud.long-runs"_s, {{u"minutes"_s, 90}, {u"jobs"_s, QStringList{u"5"_s}}}, u"job:5 over:90m"_s},
        {u"dbtcloud.freshness"_s, {}, u"status:error,runtime-error"_s},
        {u"dbtcloud.freshness"_s, {{u"statuses"_s, QStringList{u"warn"_s}}, {u"jobs"_s, QStringList{u"9"_s}}},
         u"job:9 status:warn"_s},
        // Datadog.
        {u"datadog.monitors"_s, {}, u"state:alert,warn"_s},
        {u"datadog.monitors"_s,
         {{u"states"_s, QStringList{u"nodata"_s}}, {u"tags"_s, QStringList{u"env:prod"_s, u"team:web"_s}}},
         u"state:nodata tag:env:prod tag:team:web"_s},
        {u"datadog.incidents"_s, {}, u"state:active,stable"_s},
        {u"datadog.incidents"_s, {{u"severities"_s, QStringList{u"sev-2"_s, u"sev-1"_s}}},
         u"severity:sev-1,sev-2 state:active,stable"_s},
        // New Relic: the list's order, not the clicks'.
        {u"newrelic.issues"_s, {}, u"state:activated"_s},
        {u"newrelic.issues"_s, {{u"priorities"_s, QStringList{u"low"_s, u"critical"_s}}},
         u"priority:critical,low state:activated"_s},
        {u"newrelic.issues"_s, {{u"priorities"_s, QStringList{u"critical"_s, u"high"_s}}},
         u"priority:critical,high state:activated"_s},
        // Langfuse.
        {u"langfuse.errors"_s, {}, u"lookback:1h"_s},
        {u"langfuse.errors"_s,
         {{u"level"_s, u"warning"_s}, {u"models"_s, QStringList{u"gpt-4o"_s}}, {u"environments"_s, QStringList{u"production"_s}}},
         u"lookback:1h level:warning model:gpt-4o environment:production"_s},
        {u"langfuse.cost"_s, {{u"threshold"_s, u"$50"_s}}, u"window:24h above:50"_s},
        {u"langfuse.cost"_s, {{u"threshold"_s, u"-"_s}}, u"window:24h"_s},
        {u"langfuse.latency"_s, {{u"threshold"_s, u"10"_s}, {u"type"_s, u"any"_s}, {u"per"_s, u"name"_s}},
         u"window:1h above:10 per:name type:any"_s},
        {u"langfuse.scores"_s,
         {{u"score"_s, u"helpfulness"_s}, {u"threshold"_s, u"0.5"_s}, {u"sources"_s, QStringList{u"eval"_s, u"api"_s}}},
         u"score:helpfulness below:0.5 lookback:24h source:api,eval"_s},
        {u"langfuse.feedback"_s, {}, u"score:user-feedback lookback:24h"_s},
        {u"langfuse.feedback"_s, {{u"values"_s, QStringList{u"0"_s}}}, u"score:user-feedback value:0 lookback:24h"_s},
        // PagerDuty.
        {u"pagerduty.assigned"_s, {}, u"status:triggered,acknowledged"_s},
        {u"pagerduty.assigned"_s,
         {{u"services"_s, QStringList{u"PABC123"_s}}, {u"statuses"_s, QStringList{u"acknowledged"_s}}, {u"urgency"_s, u"high"_s}},
         u"service:PABC123 status:acknowledged urgency:high"_s},
        {u"pagerduty.incidents"_s, {{u"everyIncident"_s, true}}, u"scope:all"_s},
        {u"pagerduty.incidents"_s, {{u"myTeams"_s, true}, {u"pickedTeams"_s, QStringList{u"T1"_s, u"T2"_s}}},
         u"team:mine team:T1 team:T2"_s},
        {u"pagerduty.incidents"_s,
         {{u"services"_s, QStringList{u"P1"_s}}, {u"statuses"_s, QStringList{u"triggered"_s, u"acknowledged"_s, u"resolved"_s}}},
         u"service:P1 status:triggered,acknowledged,resolved"_s},
        {u"pagerduty.stale-acks"_s, {{u"services"_s, QStringList{u"P1"_s}}, {u"older"_s, u"2h"_s}}, u"older:2h service:P1"_s},
        {u"pagerduty.oncall-now"_s, {}, u"user:me"_s},
        {u"pagerduty.oncall-next"_s, {{u"within"_s, u"1h"_s}, {u"schedules"_s, QStringList{u"S1"_s}}},
         u"within:1h user:me schedule:S1"_s},
    };
    // The list is a function-local static, built on the first call and kept until the program
    // ends, so the reference stays valid for the tests that loop over it.
    return rows;
}

// The table of texts and the fields they fill. An empty query shows the defaults that apply when
// the text names nothing, and a text with an unknown token, an unknown choice or a value out of
// range must be refused as a whole rather than shown in part.
const QList<FieldFormRead> &fieldFormReads()
{
    // Reading also normalises. above:1e3 shows as "1000", lookback:7D as "7d", and horizon:36h on
    // a kind counted in days shows as "1", the whole days in it. When service:P1 names no status,
    // statuses stays empty and shownStatuses carries the ones in effect: triggered and
    // acknowledged for pagerduty.incidents, with resolved added for pagerduty.status.
    static const QList<FieldFormRead> rows = {
        {u"statuspage.incidents"_s, QString(),
         QVariantMap{{u"page"_s, QString()}, {u"impact"_s, QString()}, {u"updates"_s, true}}},
        {u"statuspage.incidents"_s, u"page:GitHub impact:minor -updates"_s,
         QVariantMap{{u"page"_s, u"GitHub"_s}, {u"impact"_s, u"minor"_s}, {u"updates"_s, false}}},
        {u"statuspage.incidents"_s, u"page:github impact:huge"_s, std::nullopt},
        {u"statuspage.components"_s, u"page:github component:c1"_s,
         QVariantMap{{u"components"_s, QStringList{u"c1"_s}}, {u"maintenance"_s, true}}},
        {u"statuspage.status"_s, u"page:github level:major"_s, QVariantMap{{u"level"_s, u"major"_s}}},
        {u"statuspage.status"_s, u"page:github colour:blue"_s, std::nullopt},
        {u"shortcut.state"_s, QString(), QVariantMap{{u"state"_s, QString()}, {u"within"_s, u"7d"_s}}},
        {u"shortcut.state"_s, u"state:5 within:2d"_s, std::nullopt},
        {u"shortcut.iteration"_s, QString(), QVariantMap{{u"within"_s, u"3d"_s}}},
        {u"posthog.insight"_s, QString(),
         QVariantMap{{u"insight"_s, QString()}, {u"comparison"_s, u"above"_s}, {u"threshold"_s, QString()}, {u"series"_s, u"1"_s}}},
        {u"posthog.insight"_s, u"insight:AaVQ8Ijw above:1e3 series:12"_s,
         QVariantMap{{u"insight"_s, u"AaVQ8Ijw"_s}, {u"comparison"_s, u"above"_s}, {u"threshold"_s, u"1000"_s}, {u"series"_s, u"12"_s}}},
        {u"posthog.insight"_s, u"above:1 below:2"_s, std::nullopt},
        {u"posthog.exceptions"_s, u"lookback:7D status:Resolved"_s, QVariantMap{{u"lookback"_s, u"7d"_s}, {u"status"_s, u"resolved"_s}}},
        {u"posthog.exceptions"_s, u"lookback:2d"_s, std::nullopt},
        {u"todoist.due"_s, u"within:0d priority:p3,p1"_s,
         QVariantMap{{u"within"_s, 0}, {u"priorities"_s, QStringList{u"p1"_s, u"p3"_s}}}},
        {u"todoist.due"_s, u"within:15d"_s, std::nullopt},
        {u"pagerduty.incidents"_s, u"service:P1"_s,
         QVariantMap{{u"statuses"_s, QStringList()}, {u"shownStatuses"_s, QStringList{u"triggered"_s, u"acknowledged"_s}}}},
        {u"pagerduty.status"_s, u"service:P1"_s,
         QVariantMap{{u"shownStatuses"_s, QStringList{u"triggered"_s, u"acknowledged"_s, u"resolved"_s}}}},
        {u"sentry.regressions"_s, QString(), QVariantMap{{u"states"_s, QStringList{u"regressed"_s, u"escalating"_s}}}},
        {u"sentry.outages"_s, u"is:unresolved issue.type:[monitor_check_in_failure,uptime_domain_failure]"_s,
         QVariantMap{{u"monitors"_s, QStringList{u"monitor_check_in_failure"_s, u"uptime_domain_failure"_s}}}},
        {u"asana.comments"_s, QString(), QVariantMap{{u"sinceHours"_s, 24}, {u"mentionsOnly"_s, false}}},
        {u"asana.due"_s, u"within:15d"_s, std::nullopt},
        {u"clickup.list"_s, u"list:../x"_s, std::nullopt},
        {u"calendar.changes"_s, u"horizon:36h"_s, QVariantMap{{u"horizon"_s, u"1"_s}}},
        {u"calendar.changes"_s, QString(), QVariantMap{{u"horizon"_s, u"7"_s}, {u"pendingOnly"_s, false}}},
        {u"calendar.meetings"_s, QString(), QVariantMap{{u"horizon"_s, u"12"_s}, {u"lead"_s, u"5"_s}}},
        {u"confluence.mentions"_s, u"within:2d"_s, std::nullopt},
        {u"stripe.disputes"_s, QString(), QVariantMap{{u"hours"_s, 72}}},
        {u"stripe.payouts"_s, QString(), QVariantMap{{u"hours"_s, 168}}},
        {u"stripe.failed-payments"_s, QString(), QVariantMap{{u"hours"_s, 24}}},
        {u"stripe.disputes"_s, u"lookback:36h"_s, QVariantMap{{u"hours"_s, 36}}},
        {u"stripe.disputes"_s, u"lookback:40d"_s, std::nullopt},
        {u"stripe.subscriptions"_s, u"change:canceled"_s,
         QVariantMap{{u"changes"_s, QStringList{u"canceled"_s}}, {u"hours"_s, 24}}},
        {u"stripe.balance"_s, u"below:99.50 currency:usd"_s,
         QVariantMap{{u"below"_s, u"99.50"_s}, {u"currency"_s, u"usd"_s}}},
        {u"stripe.balance"_s, u"currency:us"_s, std::nullopt},
        {u"stripe.balance"_s, u"below:-5"_s, std::nullopt},
        {u"supabase.health"_s, QString(),
         QVariantMap{{u"services"_s, QStringList{u"db"_s, u"auth"_s, u"rest"_s, u"realtime"_s, u"storage"_s}}}},
        {u"supabase.advisors"_s, QString(),
         QVariantMap{{u"types"_s, QStringList{u"security"_s}}, {u"levels"_s, QStringList{u"error"_s, u"warn"_s}}}},
        {u"dbtcloud.runs"_s, QString(),
         QVariantMap{{u"jobs"_s, QStringList()}, {u"statuses"_s, QStringList{u"error"_s}}, {u"lookback"_s, u"24h"_s}}},
        {u"dbtcloud.runs"_s, u"lookback:2d"_s, std::nullopt},
        {u"dbtcloud.runs"_s, u"job:nightly"_s, std::nullopt},
        {u"dbtcloud.long-runs"_s, QString(), QVariantMap{{u"minutes"_s, 60}}},
        {u"dbtcloud.long-runs"_s, u"over:100m"_s, QVariantMap{{u"minutes"_s, 100}}},
        {u"dbtcloud.freshness"_s, QString(), QVariantMap{{u"statuses"_s, QStringList{u"error"_s, u"runtime-error"_s}}}},
        {u"datadog.monitors"_s, QString(),
         QVariantMap{{u"states"_s, QStringList{u"alert"_s, u"warn"_s}}, {u"tags"_s, QStringList()}}},
        {u"datadog.incidents"_s, QString(),
         QVariantMap{{u"severities"_s, QStringList()}, {u"states"_s, QStringList{u"active"_s, u"stable"_s}}}},
        {u"newrelic.issues"_s, u"priority:critical"_s,
         QVariantMap{{u"priorities"_s, QStringList{u"critical"_s}}, {u"states"_s, QStringList{u"activated"_s}}}},
        {u"newrelic.issues"_s, u"priority:urgent"_s, std::nullopt},
        {u"langfuse.errors"_s, QString(),
         QVariantMap{{u"lookback"_s, u"1h"_s}, {u"level"_s, u"error"_s}, {u"models"_s, QStringList()},
                     {u"environments"_s, QStringList()}}},
        {u"langfuse.errors"_s, u"lookback:2h"_s, std::nullopt},
        {u"langfuse.cost"_s, QString(),
         QVariantMap{{u"threshold"_s, QString()}, {u"window"_s, u"24h"_s}, {u"per"_s, u"project"_s}}},
        {u"langfuse.latency"_s, QString(),
         QVariantMap{{u"window"_s, u"1h"_s}, {u"type"_s, u"generation"_s}, {u"per"_s, u"project"_s}}},
        {u"langfuse.feedback"_s, QString(), QVariantMap{{u"score"_s, u"user-feedback"_s}, {u"lookback"_s, u"24h"_s}}},
        {u"pagerduty.incidents"_s, u"team:mine team:T1"_s,
         QVariantMap{{u"myTeams"_s, true}, {u"pickedTeams"_s, QStringList{u"T1"_s}}}},
    };
    return rows;
}

// Texts each form reads and writes back exactly as they stand.
const QList<std::pair<QString, QString>> &fieldFormRoundTrips()
{
    static const QList<std::pair<QString, QString>> rows = {
        {u"statuspage.incidents"_s, u"page:github impact:major -updates"_s},
        {u"statuspage.components"_s, u"page:github component:abc component:def -maintenance"_s},
        {u"statuspage.status"_s, u"page:https://status.example.com level:critical"_s},
        {u"shortcut.state"_s, u"state:500000011 within:3d"_s},
        {u"shortcut.iteration"_s, u"within:3d"_s},
        {u"posthog.insight"_s, u"insight:AaVQ8Ijw below:10 series:2"_s},
        {u"posthog.exceptions"_s, u"lookback:1h status:resolved"_s},
        {u"todoist.project"_s, u"project:22 label:waiting"_s},
        {u"todoist.due"_s, u"within:0d project:220 project:221 label:waiting priority:p1,p3"_s},
        {u"pagerduty.assigned"_s, u"service:PABC123 status:triggered,acknowledged"_s},
        {u"sentry.assigned"_s, u"project:checkout environment:production assigned_or_suggested:me is:unresolved"_s},
        {u"asana.comments"_s, u"assignee:me project:55 since:36h only:mentions"_s},
        {u"clickup.due"_s, u"assignee:me workspace:9001 space:90 list:901 status:in_progress within:7d"_s},
        {u"stripe.disputes"_s, u"lookback:36h"_s},
        {u"stripe.subscriptions"_s, u"change:canceled lookback:7d"_s},
        {u"stripe.balance"_s, u"below:99.50 currency:usd"_s},
        {u"supabase.health"_s, u"services:db,auth,pooler"_s},
        {u"supabase.advisors"_s, u"type:security,performance level:error"_s},
        {u"dbtcloud.runs"_s, u"job:123 status:error,cancelled lookback:7d"_s},
        {u"datadog.monitors"_s, u"state:alert tag:env:prod"_s},
        {u"datadog.incidents"_s, u"severity:sev-1 state:active"_s},
        {u"newrelic.issues"_s, u"priority:critical,high state:activated"_s},
        {u"langfuse.latency"_s, u"window:6h above:2.5 per:model type:span model:gpt-4o"_s},
        {u"langfuse.scores"_s, u"score:helpfulness below:0.5 lookback:7d source:eval environment:production"_s},
        {u"pagerduty.incidents"_s, u"team:mine team:T1 team:T2"_s},
        {u"pagerduty.oncall-next"_s, u"within:1h user:me"_s},
    };
    return rows;
}

} // namespace

// Plays a user filling in a new form: start from the blank fields, change the ones in the row, and
// compare the text written.
TEST(FieldForms, ControlsWriteTheExactQuery)
{
    for (const FieldFormWrite &row : fieldFormWrites()) {
        // The trace lasts for one turn of the loop and is added to any failure inside it,
        // including one raised in fieldFormOf. Without it a failure would not say which row it
        // came from.
        SCOPED_TRACE(QString(row.kind + u" → "_s + row.query).toStdString());
        const QueryForm form = fieldFormOf(row.kind);
        // A kind that was not found has already failed inside fieldFormOf and arrives here as an
        // empty form. Going on to the next row keeps the test from calling a function that isn't
        // there, and lets the remaining rows run.
        if (!form.write)
            continue;
        // A copy, so the changes of one row don't reach the form's own blank fields.
        QVariantMap fields = form.blank;
        // Inserting replaces the blank value under the same key. The map is sorted by key, so the
        // order in which a row lists its fields has no effect on the form.
        for (auto it = row.set.cbegin(); it != row.set.cend(); ++it)
            fields.insert(it.key(), it.value());
        EXPECT_EQ(form.write(fields), row.query);
    }
}

// Reads each text and checks two things in turn: whether the form accepts it at all, and then the
// fields the row names. Fields the row does not name are not compared.
TEST(FieldForms, QueriesShowTheirFields)
{
    for (const FieldFormRead &row : fieldFormReads()) {
        SCOPED_TRACE(QString(row.kind + u" ← "_s + row.query).toStdString());
        const QueryForm form = fieldFormOf(row.kind);
        if (!form.read)
            continue;
        const std::optional<QVariantMap> read = form.read(row.query);
        // Both sides must agree on whether the text is readable. This has to stop the test, since
        // the code below dereferences row.shown on the strength of it: past this point either both
        // hold a map or neither does.
        ASSERT_EQ(read.has_value(), row.shown.has_value());
        // Nothing was read and, by the check above, nothing was expected, so a refused text such
        // as stripe.balance with below:-5 is finished here.
        if (!read)
            continue;
        // A field missing from the result gives an invalid QVariant and so fails against the named
        // value. The type counts as well, because in Qt 6 a number and a string do not compare
        // equal: hours must be the number 72, while the calendar's horizon must be the string "1".
        for (auto it = row.shown->cbegin(); it != row.shown->cend(); ++it)
            EXPECT_EQ(read->value(it.key()), it.value()) << it.key().toStdString();
    }
}

// Opening a query in the form and writing it out again must not alter a character. This catches a
// token that is read but forgotten on writing, and one written in a different place from where the
// row has it.
TEST(FieldForms, ExamplesReadAndWriteBackUnchanged)
{
    for (const auto &[kind, query] : fieldFormRoundTrips()) {
        SCOPED_TRACE(QString(kind + u": "_s + query).toStdString());
        const QueryForm form = fieldFormOf(kind);
        if (!form.read)
            continue;
        const auto read = form.read(query);
        // The fields are dereferenced on the next line, so an unreadable text has to end the test
        // here.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(form.write(*read), query);
    }
}

// Every registered form, declared or written by hand: a new monitor's text
// opens in the same form with the same fields, and writes back unchanged.
TEST(FieldForms, EveryFormReadsTheTextItWritesForANewMonitor)
{
    // Counts the forms that were really exercised, since kinds without one are skipped below.
    int checked = 0;
    // Walks the registry instead of a table, so a newly registered kind is covered without adding
    // a row to this test.
    for (const QString &kind : QueryBodies::kinds()) {
        SCOPED_TRACE(kind.toStdString());
        const QueryForm form = fieldFormOf(kind);
        if (!form.read || !form.write)
            continue; // a body another test registers without a form
        ++checked;
        // The blank fields written out are the starting text of a new monitor. For stripe.disputes
        // that is lookback:3d, which must read as a form again and be written as lookback:3d once
        // more.
        const QString written = form.write(form.blank);
        const auto read = form.read(written);
        // The written text goes into the message because it appears in no table here, and a
        // refusal can't be understood without it.
        ASSERT_TRUE(read.has_value()) << written.toStdString();
        // Compares field names, not values. QMap returns its keys sorted, so this holds exactly
        // when reading yields the same set of names as the blank form, with none missing and none
        // added.
        EXPECT_EQ(read->keys(), form.blank.keys());
        // The texts are compared rather than the two maps, so a field may come back with a
        // different value as long as it writes the same query.
        EXPECT_EQ(form.write(*read), written);
    }
    // Keeps the loop from passing with nothing checked, as it would if the registry were empty or
    // the forms had lost their functions. A lower bound rather than an exact count leaves room for
    // more kinds.
    EXPECT_GE(checked, 60);
}

// Ties each kind in the write table to its view: the kind must be registered, and the file its
// body names must exist among the program's resources.
TEST(FieldForms, EveryFormOfTheTablesIsRegisteredWithItsView)
{
    // Several rows share a kind, and the set reduces them to one check per kind. A QSet has no
    // fixed order, which doesn't matter because the checks are independent of one another.
    QSet<QString> kinds;
    for (const FieldFormWrite &row : fieldFormWrites())
        kinds.insert(row.kind);
    for (const QString &kind : kinds) {
        const auto body = QueryBodies::find(kind);
        ASSERT_TRUE(body.has_value()) << kind.toStdString();
        // A path starting with ":/" is looked up in the resources built into the program, not on
        // disk. A view left out of the QML module's resources, or a misspelt file name in the
        // body, therefore fails here instead of when the editor tries to load it.
        EXPECT_TRUE(QFile::exists(u":/qt/qml/Quenlark/Settings/"_s + body->fields)) << body->fields.toStdString();
    }
}

// Covers the status page menu and the rules that choose between a listed service and a typed
// address, then the impact and level lists that go with it.
TEST(FieldForms, StatusPagePickerMenu)
{
    using namespace FieldFormRules;
    const QVariantList options = statusPageOptions();
    EXPECT_EQ(options.first().toMap().value(u"label"_s), u"Pick a service"_s);
    EXPECT_EQ(options.last().toMap().value(u"label"_s), u"Another status page\u2026"_s);
    EXPECT_EQ(otherStatusPage().size(), 6);
    // The count includes the prompt at the top and the entry for another page at the bottom, so 49
    // entries lie between them. Adding or removing a service means changing this number.
    EXPECT_EQ(options.size(), 51);
    // Each case gives the saved page and whether the user has chosen to type one, then the menu
    // entry to show and whether the typing field is open. "GitHub" finds the listed "github"
    // despite its capitals. An address not in the list selects the other-page entry and opens the
    // field by itself. With "github" and typing on, the menu still shows github while the field
    // stays open.
    const struct {
        QString page;
        bool typing;
        QString shown;
        bool typed;
    } cases[] = {
        {QString(), false, QString(), false},
        {u"GitHub"_s, false, u"github"_s, false},
        {QString(), true, otherStatusPage(), true},
        {u"https://status.example.com"_s, false, otherStatusPage(), true},
        {u"github"_s, true, u"github"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        EXPECT_EQ(statusPageShown(c.page, c.typing), c.shown);
        EXPECT_EQ(statusPageTyped(c.page, c.typing), c.typed);
    }
    FieldFormLists lists;
    const QVariantList impact = lists.statusPageImpactOptions();
    // The entries are indexed below, so a shorter list has to stop the test first.
    ASSERT_EQ(impact.size(), 4);
    EXPECT_EQ(impact[0].toMap().value(u"label"_s), u"Any"_s);
    EXPECT_EQ(impact[2].toMap().value(u"label"_s), u"Major and worse"_s);
    const QVariantList level = lists.statusPageLevelOptions();
    ASSERT_EQ(level.size(), 3);
    // The whole entry is compared because its empty value matters: minor and worse is the default
    // and needs no token. The write table shows the other half, where an empty level writes
    // page:github with no level after it.
    EXPECT_EQ(level[0].toMap(), (QVariantMap{{u"value"_s, QString()}, {u"label"_s, u"Minor and worse"_s}}));
    EXPECT_EQ(level[1].toMap().value(u"value"_s), u"major"_s);
}

// Pins the menus by their labels and order. The lists built around a current value are also tried
// with values they do not normally offer, to show where such a value is placed and how it is
// worded.
TEST(FieldForms, NamedOptionLists)
{
    // Reduces a list of option maps to its labels. An entry without a label becomes an empty
    // string rather than being dropped, so it still shows up as a difference.
    const auto labels = [](const QVariantList &options) {
        QStringList out;
        for (const QVariant &option : options)
            out.append(option.toMap().value(u"label"_s).toString());
        return out;
    };
    using namespace FieldFormRules;
    EXPECT_EQ(labels(named(u"shortcut.state.within"_s)), (QStringList{u"1 day"_s, u"3 days"_s, u"7 days"_s, u"14 days"_s}));
    EXPECT_EQ(labels(named(u"shortcut.iteration.within"_s)), (QStringList{u"1 day"_s, u"2 days"_s, u"3 days"_s, u"7 days"_s}));
    EXPECT_EQ(labels(named(u"posthog.comparisons"_s)), (QStringList{u"Above"_s, u"Below"_s}));
    EXPECT_EQ(labels(named(u"posthog.statuses"_s)), (QStringList{u"Active"_s, u"Resolved"_s, u"Suppressed"_s}));
    EXPECT_EQ(labels(named(u"posthog.lookbacks"_s)), (QStringList{u"1h"_s, u"6h"_s, u"24h"_s, u"7d"_s}));
    EXPECT_EQ(labels(named(u"posthog.series"_s)).size(), 10);
    // 24 hours is already on offer, so the list keeps its eight entries and gains no duplicate.
    EXPECT_EQ(labels(asanaHours(24)), (QStringList{u"1 hour"_s, u"3 hours"_s, u"6 hours"_s, u"12 hours"_s, u"24 hours"_s,
                                                   u"2 days"_s, u"3 days"_s, u"7 days"_s}));
    // 36 hours is not on offer and goes in by size: after "24 hours" at index 4 and before "2
    // days". It is not a whole number of days, so its label stays in hours.
    EXPECT_EQ(labels(asanaHours(36)).at(5), u"36 hours"_s);
    // 96 hours is exactly four days and is labelled that way. It lands at index 7, between "3
    // days" and "7 days".
    EXPECT_EQ(labels(asanaHours(96)).at(7), u"4 days"_s);
    EXPECT_EQ(labels(named(u"confluence.within"_s)),
              (QStringList{u"1 day"_s, u"3 days"_s, u"7 days"_s, u"14 days"_s, u"30 days"_s}));
    EXPECT_EQ(labels(cloudflareWindows(15)), (QStringList{u"5 minutes"_s, u"15 minutes"_s, u"30 minutes"_s, u"1 hour"_s,
                                                          u"3 hours"_s, u"6 hours"_s, u"24 hours"_s}));
    // The argument is in minutes. 90 falls between "1 hour" at index 3 and "3 hours", and its
    // label is split into hours and minutes because it is not a whole number of hours.
    EXPECT_EQ(labels(cloudflareWindows(90)).at(4), u"1 h 30 min"_s);
    // 7 is slotted between 5 and 10 by value, and 1 takes the singular.
    EXPECT_EQ(labels(cloudflareErrors(7)), (QStringList{u"1 error"_s, u"5 errors"_s, u"7 errors"_s, u"10 errors"_s,
                                                        u"50 errors"_s, u"100 errors"_s, u"500 errors"_s}));
    EXPECT_EQ(labels(named(u"cloudflare.environment"_s)), (QStringList{u"Any"_s, u"Production"_s, u"Preview"_s}));
    EXPECT_EQ(labels(calendarLeaveOuts()), (QStringList{u"All-day"_s, u"Declined"_s, u"Marked free"_s, u"Tentative"_s,
                                                        u"Without a join link"_s, u"Without other attendees"_s}));
    EXPECT_EQ(labels(named(u"sentry.monitors"_s)), (QStringList{u"Cron"_s, u"Uptime"_s, u"Metric"_s}));
    EXPECT_EQ(labels(named(u"pagerduty.urgency"_s)), (QStringList{u"Any"_s, u"High"_s, u"Low"_s}));
    // A length the list lacks is offered first under its own label; an
    // empty length shows the fallback without adding it.
    EXPECT_EQ(labels(namedLengths(u"pagerduty.older"_s, u"45m"_s, u"30m"_s)).first(), u"45 min"_s);
    EXPECT_EQ(namedLengths(u"pagerduty.older"_s, QString(), u"30m"_s).size(), 8);
    // The fallback "1h" is in the list already, as "1 hour", and the empty length adds nothing, so
    // the result starts at "15 min" with no extra entry in front.
    EXPECT_EQ(labels(namedLengths(u"pagerduty.within"_s, QString(), u"1h"_s)),
              (QStringList{u"15 min"_s, u"30 min"_s, u"1 hour"_s, u"2 hours"_s, u"4 hours"_s, u"12 hours"_s, u"1 day"_s,
                           u"2 days"_s, u"7 days"_s}));
}

// Guards two promises of the editor: showing a saved monitor in the form leaves its text alone,
// and setting several fields in one call changes the text once.
TEST(FieldForms, AWholeRecordIsOneWriteAndShowingNeverRewrites)
{
    EditorHarness h;
    // A saved monitor in hand-made wording: opening it writes nothing.
    const QString path = h.write(u"gh.sql"_s, "-- name: GitHub status\n-- kind: statuspage.incidents\n\n-updates   page:github\n");
    MonitorEditorModel opened(h.services());
    ASSERT_TRUE(opened.openFile(path));
    EXPECT_FALSE(opened.queryBody()->asText());
    // The inner spaces survive, while the header lines and the final line break of the file are
    // not part of the query text.
    EXPECT_EQ(opened.queryText(), u"-updates   page:github"_s);
    EXPECT_FALSE(opened.isEdited());
    // Two fields set together: one change of the text.
    QSignalSpy texts(&opened, &MonitorEditorModel::queryTextChanged);
    // The spy was attached after the file was opened, so it counts just the changes made by this
    // call.
    opened.setFormValues({{u"impact"_s, u"major"_s}, {u"updates"_s, true}});
    EXPECT_EQ(texts.count(), 1);
    // An edit does bring the whole text into the form's wording: page moves to the front, the
    // extra spaces go, and turning updates on removes -updates, since that token is written only
    // when updates are off.
    EXPECT_EQ(opened.queryText(), u"page:github impact:major"_s);
}

// The same call, writeBackForm, is made on a new monitor and on one opened from a file. The first
// takes the form's text; the second must keep what was saved.
TEST(FieldForms, ShowingWritesBackOnlyANewMonitor)
{
    EditorHarness h;
    MonitorEditorModel fresh(h.services());
    ASSERT_TRUE(fresh.openNew(u"pagerduty.oncall-now"_s));
    fresh.writeBackForm();
    // This is the text the kind's blank form writes, as in the write table.
    EXPECT_EQ(fresh.queryText(), u"user:me"_s);
    const QString path = h.write(u"oncall.sql"_s, "-- name: On call\n-- kind: pagerduty.oncall-now\n\nschedule:S1\n");
    MonitorEditorModel saved(h.services());
    ASSERT_TRUE(saved.openFile(path));
    saved.writeBackForm();
    // The saved text has no user:me, although the blank form writes it. The call must not add it,
    // because merely looking at a saved monitor would then change what it asks for.
    EXPECT_EQ(saved.queryText(), u"schedule:S1"_s);
    EXPECT_FALSE(saved.isEdited());
}

// Follows one field through a value that is out of range and back again, then gives the editor the
// same bad value as plain text. Where the text came from decides whether the form stays.
TEST(FieldForms, AHalfTypedValueKeepsTheFormShown)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"todoist.due"_s, QString(), u"within:1d"_s));
    // "15" does not read (the window is 0 to 14 days): the text takes it,
    // the fields stay, and the footer says what is wrong.
    model.setFormValue(u"within"_s, 15);
    EXPECT_EQ(model.queryText(), u"within:15d"_s);
    // Whether the text can be read and whether the editor shows it as text are separate states.
    // Here the text is unreadable and yet the form stays, so the user can go on typing in the same
    // field.
    EXPECT_FALSE(model.queryBody()->formReadable());
    EXPECT_FALSE(model.queryBody()->asText());
    // The field keeps the 15 that was entered instead of falling back to the blank form's 1, which
    // would overwrite the user's input while they type.
    EXPECT_EQ(model.form().value(u"within"_s).toInt(), 15);
    // 14 is the largest window allowed, so the text is readable again and the edit carries on in
    // the same form.
    model.setFormValue(u"within"_s, 14);
    EXPECT_EQ(model.queryText(), u"within:14d"_s);
    EXPECT_FALSE(model.queryBody()->asText());
    // The same text typed as text is judged again: the form gives way.
    model.setQueryText(u"within:15d"_s);
    EXPECT_TRUE(model.queryBody()->asText());
}

// Checks the horizon at three levels: the conversion to hours, the note shown under the field, and
// the text the editor ends up with.
TEST(FieldForms, TheCalendarHorizonNeverOverflowsAndSaysTheLongest)
{
    using namespace FieldFormRules;
    // The second argument is the number of hours in the kind's unit: 24 where the user types days,
    // so 3 gives 72, and 1 where the user types hours.
    EXPECT_EQ(calendarHorizonHours(u"3"_s, 24), 72);
    EXPECT_EQ(calendarHorizonHours(u"12"_s, 1), 12);
    // The largest 64-bit number of days times 24 does not fit: no horizon,
    // never a wrapped one.
    EXPECT_EQ(calendarHorizonHours(u"9223372036854775807"_s, 24), std::nullopt);
    // The smallest number of days that no longer fits: times 24 it is 9223372036854775824, which
    // is 17 above the largest 64-bit value.
    EXPECT_EQ(calendarHorizonHours(u"384307168202282326"_s, 24), std::nullopt);
    // One day fewer still fits: times 24 it is 9223372036854775800, 7 below the limit. The pair
    // pins the exact boundary, so a check that refused too early would fail here.
    EXPECT_EQ(calendarHorizonHours(u"384307168202282325"_s, 24), 384307168202282325LL * 24);
    // Twenty nines do not fit in 64 bits even before multiplying, so this covers the parsing of
    // the number rather than the product.
    EXPECT_EQ(calendarHorizonHours(u"99999999999999999999"_s, 24), std::nullopt);
    EXPECT_EQ(calendarHorizonHours(u"-3"_s, 24), std::nullopt);
    // The limit itself is allowed and gets no note; 15 is the first number of days that does.
    EXPECT_EQ(calendarHorizonNote(u"14"_s, u"calendar.changes"_s), QString());
    EXPECT_EQ(calendarHorizonNote(u"15"_s, u"calendar.changes"_s), u"The longest is 14 days."_s);
    // A number with no usable horizon still gets the note about the longest one, so the user isn't
    // left without an explanation.
    EXPECT_EQ(calendarHorizonNote(u"9223372036854775807"_s, u"calendar.changes"_s), u"The longest is 14 days."_s);
    EXPECT_EQ(calendarHorizonNote(u"25"_s, u"calendar.meetings"_s), u"The longest is 24 hours."_s);
    // Through the editor: a number too large leaves the saved horizon.
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"calendar.changes"_s, QString(), u"horizon:3d"_s));
    model.setFormValue(u"horizonTyped"_s, u"9223372036854775807"_s);
    // The query keeps the last horizon that could be written. In the write table the same number
    // is set on a blank form, where there is no earlier horizon to keep, and the text comes out
    // empty.
    EXPECT_EQ(model.queryText(), u"horizon:3d"_s);
    model.setFormValue(u"horizonTyped"_s, u"15"_s);
    // 15 days is past the longest horizon but is written as typed, not cut down to 14. The note
    // tells the user about the limit; only a number that can't be turned into hours leaves the
    // text as it was.
    EXPECT_EQ(model.queryText(), u"horizon:15d"_s);
}
