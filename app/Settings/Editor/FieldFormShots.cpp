/*
 * Holds the fixed table of sample cards for the field forms, one row per picture, and hands it out
 * by constant reference. A row pairs a monitor kind with a query text in that kind's own words,
 * plus the card's title and the name of the image file. Nothing here parses a query or draws a
 * card: the table is plain text, so a row whose kind or query no longer fits its form still
 * compiles. A new picture takes one new row, with a file name that no other row has.
 */
#include "Settings/Editor/FieldFormShots.h"

using namespace Qt::StringLiterals;

namespace FieldFormShots {

// Builds the list on the first call and returns the same one from then on, so callers can keep the
// reference while the program runs. C++ guards the construction of a local static, so two threads
// making the first call at once still get one finished list. The rows come back in the order
// written here.
const QList<Shot> &all()
{
    // Each row fills Shot by position: file, kind, query, title. All four are strings, so two
    // swapped values still compile. The file name can't be worked out from the kind:
    // pagerduty.stale-acks goes with editor-form-pagerduty-stale.png. The queries repeat a key
    // (service:srv-1 service:srv-2), join values with a comma (priority:p1,p2) or put a minus
    // before a word (-allday), so keep the spelling when changing one.
    static const QList<Shot> shots = {
        {u"editor-form-statuspage-incidents.png"_s, u"statuspage.incidents"_s,
         u"page:https://status.example.com impact:major"_s, u"Provider incidents"_s},
        {u"editor-form-statuspage-components.png"_s, u"statuspage.components"_s,
         u"page:github component:c1 -maintenance"_s, u"GitHub components"_s},
        {u"editor-form-statuspage-status.png"_s, u"statuspage.status"_s, u"page:github level:major"_s,
         u"GitHub overall"_s},
        {u"editor-form-shortcut-state.png"_s, u"shortcut.state"_s, u"state:500000011 within:3d"_s, u"Ready for review"_s},
        {u"editor-form-shortcut-iteration.png"_s, u"shortcut.iteration"_s, u"within:3d"_s, u"Iteration ending"_s},
        {u"editor-form-todoist-project.png"_s, u"todoist.project"_s, u"project:2203306141 label:waiting"_s,
         u"Inbox tasks"_s},
        {u"editor-form-todoist-due.png"_s, u"todoist.due"_s, u"within:2d project:220 label:waiting priority:p1,p2"_s,
         u"Due soon"_s},
        {u"editor-form-pagerduty-assigned.png"_s, u"pagerduty.assigned"_s, u"service:PABC123 status:triggered"_s,
         u"My incidents"_s},
        {u"editor-form-pagerduty-incidents.png"_s, u"pagerduty.incidents"_s, u"team:mine team:T1 urgency:high"_s,
         u"Team incidents"_s},
        {u"editor-form-pagerduty-stale.png"_s, u"pagerduty.stale-acks"_s, u"scope:all older:45m"_s, u"Stale acks"_s},
        {u"editor-form-pagerduty-oncall.png"_s, u"pagerduty.oncall-next"_s, u"within:1h user:me schedule:S1"_s,
         u"Shift soon"_s},
        {u"editor-form-sentry-regressions.png"_s, u"sentry.regressions"_s, u"project:checkout is:regressed"_s,
         u"Regressions"_s},
        {u"editor-form-sentry-assigned.png"_s, u"sentry.assigned"_s,
         u"environment:production assigned_or_suggested:me is:unresolved"_s, u"Mine in Sentry"_s},
        {u"editor-form-sentry-outages.png"_s, u"sentry.outages"_s,
         u"is:unresolved issue.type:[monitor_check_in_failure,uptime_domain_failure]"_s, u"Outages"_s},
        {u"editor-form-sentry-releases.png"_s, u"sentry.releases"_s, u"project:web"_s, u"Releases"_s},
        {u"editor-form-asana-comments.png"_s, u"asana.comments"_s, u"assignee:me project:55 since:36h only:mentions"_s,
         u"Asana comments"_s},
        {u"editor-form-asana-due.png"_s, u"asana.due"_s, u"assignee:me within:3d"_s, u"Asana due"_s},
        {u"editor-form-asana-project.png"_s, u"asana.project"_s, u"project:1209"_s, u"Asana project"_s},
        {u"editor-form-clickup-due.png"_s, u"clickup.due"_s, u"assignee:me status:in_progress within:7d"_s,
         u"ClickUp due"_s},
        {u"editor-form-clickup-list.png"_s, u"clickup.list"_s, u"list:901"_s, u"ClickUp list"_s},
        {u"editor-form-calendar-meetings.png"_s, u"calendar.meetings"_s, u"lead:10m horizon:12h calendar:work -allday"_s,
         u"Meetings soon"_s},
        {u"editor-form-calendar-changes.png"_s, u"calendar.changes"_s, u"horizon:3d status:pending -declined"_s,
         u"Invitations"_s},
        {u"editor-form-cloudflare-workers.png"_s, u"cloudflare.workers"_s, u"account:023e105f4ecef8ad9ca31a8372d0c353 script:api errors:5 window:1h"_s,
         u"Worker errors"_s},
        {u"editor-form-cloudflare-pages.png"_s, u"cloudflare.pages"_s, u"account:023e105f4ecef8ad9ca31a8372d0c353 project:web env:preview branch:main"_s,
         u"Pages failures"_s},
        {u"editor-form-cloudflare-zones.png"_s, u"cloudflare.zones"_s, u"account:all"_s, u"Zones"_s},
        {u"editor-form-render-deploys.png"_s, u"render.deploys"_s, u"service:srv-1 service:srv-2"_s, u"Failed deploys"_s},
        {u"editor-form-render-suspended.png"_s, u"render.suspended"_s, QString(), u"Suspended services"_s},
        {u"editor-form-docker-usage.png"_s, u"docker.usage"_s, u"name:acme-* image:postgres* memory:2GB cpu:80%"_s,
         u"Heavy containers"_s},
        {u"editor-form-posthog-insight.png"_s, u"posthog.insight"_s, u"insight:AaVQ8Ijw below:10 series:2"_s,
         u"Signups dropping"_s},
        {u"editor-form-posthog-exceptions.png"_s, u"posthog.exceptions"_s, u"lookback:6h status:resolved"_s,
         u"Resolved issues back"_s},
    };
    return shots;
}

} // namespace FieldFormShots
