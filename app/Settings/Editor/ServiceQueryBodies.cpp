// The field forms of the hosted services and local sources: for each kind,
// its field view and how the view's fields map onto the service's form
// record. The view writes the fields; the record words the query.

#include "Settings/Editor/QueryBodies.h"
#include "Settings/Editor/FieldFormLists.h"
#include "Settings/Editor/ServiceFieldForms.h"

#include "Calendar/CalendarProvider.h"
#include "Calendar/CalendarQuery.h"
#include "LocalDev/DockerMonitors.h"
#include "Services/Gmail/GmailProvider.h"
#include "Services/Asana/AsanaQueryForms.h"
#include "Services/Cloudflare/CloudflareMonitors.h"
#include "Services/Confluence/ConfluenceQueryForms.h"
#include "Services/ClickUp/ClickUpQueryForms.h"
#include "Services/PagerDuty/PagerDutyProvider.h"
#include "Services/Render/RenderMonitors.h"
#include "Services/PagerDuty/PagerDutyQueryForms.h"
#include "Services/PostHog/PostHogQueryForms.h"
#include "Services/Sentry/SentryQueryForms.h"
#include "Services/Shortcut/ShortcutQueryForms.h"
#include "Services/StatusPage/StatusPageQueryForms.h"
#include "Services/Todoist/TodoistQueryForms.h"
#include "Services/Web/HTTPQueryForms.h"

using namespace Qt::StringLiterals;

namespace {

// The incidents form of one PagerDuty kind: the statuses shown while the
// query names none are the kind's own.
QueryForm pagerDutyIncidentsFormOf(const MonitorKind &kind)
{
    // Worked out once for the kind and put in the order of allStatuses. The reader below captures
    // it by value, because the form outlives this call.
    const QStringList shownDefault =
        QueryBodies::ordered(PagerDutyIncidentsForm::defaultStatuses(kind), PagerDutyIncidentsForm::allStatuses());
    return QueryBodies::formOf<PagerDutyIncidentsForm>(
        [shownDefault](const PagerDutyIncidentsForm &f) {
            // Starts from the declared fields and adds what the view needs besides. When the query
            // names no statuses, "statuses" stays empty and only "shownStatuses" carries the
            // kind's defaults, so the view can tell a shown default from a stored choice.
            QVariantMap m = DeclaredForms::editorFields(f);
            const QStringList statuses = m.value(u"statuses"_s).toStringList();
            m.insert(u"myTeams"_s, f.myTeams());
            m.insert(u"pickedTeams"_s, f.pickedTeams());
            m.insert(u"shownStatuses"_s, statuses.isEmpty() ? shownDefault : statuses);
            return m;
        },
        [](const QVariantMap &m) {
            // The declared fields are restored first, and the two team settings are then applied
            // on top through their setters.
            PagerDutyIncidentsForm f = DeclaredForms::fromEditorFields<PagerDutyIncidentsForm>(m);
            // The setter runs only when the view sent the key and its value differs from what the
            // form already says. A missing key would otherwise read as false and count as a
            // change.
            if (m.contains(u"myTeams"_s) && m.value(u"myTeams"_s).toBool() != f.myTeams())
                f.setMyTeams(m.value(u"myTeams"_s).toBool());
            // Compared after setMyTeams may have run, so the check sees the form as that call left
            // it. Swapping the two steps could change which setting prevails.
            if (m.contains(u"pickedTeams"_s) && m.value(u"pickedTeams"_s).toStringList() != f.pickedTeams())
                f.setPickedTeams(m.value(u"pickedTeams"_s).toStringList());
            return f;
        });
}

// The calendar query in the kind's display unit: hours for meetings, days
// for invitations and changes. A new monitor's empty query shows the kind's
// default horizon.
QueryForm calendarFormOf(const QString &kind)
{
    // Hours per display unit: 1 leaves meetings in hours, and 24 turns hours into days for any
    // other kind.
    const qint64 unit = kind == u"calendar.meetings"_s ? 1 : 24;
    const qint64 fallback = CalendarProvider::defaultHorizon(kind);
    // Used for both a query that was read and the blank form, so the two produce the same set of
    // keys. It captures plain numbers by value and can be kept after this function returns.
    const auto toFields = [unit, fallback](const CalendarQuery &q) {
        QStringList leaveOut;
        // Walks the full list and not the query's own set, so the flags reach the view in one
        // fixed order.
        for (const CalendarQuery::LeaveOut each : CalendarQuery::allLeaveOuts())
            if (q.leaveOut.contains(each))
                leaveOut.append(CalendarQuery::flag(each));
        // "lead" and "horizon" are always filled for display, with defaults where the query is
        // silent; "hasLead" and a null "horizonHours" record that silence. The exact hours travel
        // beside the shown number because the division drops the remainder: 36 hours in days shows
        // 1, and writing back from that alone would give 24.
        return QVariantMap{{u"calendars"_s, q.calendars},
                           {u"lead"_s, QString::number(q.lead.value_or(CalendarQuery::defaultLead))},
                           {u"hasLead"_s, q.lead.has_value()},
                           {u"horizon"_s, QString::number(q.horizonHours.value_or(fallback) / unit)},
                           {u"horizonHours"_s, q.horizonHours ? QVariant(*q.horizonHours) : QVariant()},
                           {u"leaveOut"_s, leaveOut},
                           {u"pendingOnly"_s, q.pendingOnly}};
    };
    QueryForm made;
    // A query that CalendarQuery cannot read gives nullopt and not a blank map, so the caller can
    // tell unreadable text from an empty form.
    made.read = [toFields](const QString &query) -> std::optional<QVariantMap> {
        const auto read = CalendarQuery::read(query);
        return read ? std::optional<QVariantMap>(toFields(*read)) : std::nullopt;
    };
    // Builds the query from a fresh record, so only what the map carries ends up in the text. The
    // map must therefore hold all the fields that toFields produced, not just the edited one.
    made.write = [unit](const QVariantMap &m) {
        CalendarQuery q;
        q.calendars = m.value(u"calendars"_s).toStringList();
        // Without "hasLead" the number in "lead" is only the shown default and is not written.
        // Text that is not a whole number, such as "abc", also leaves the lead unset.
        if (m.value(u"hasLead"_s).toBool()) {
            bool ok = false;
            const qint64 lead = m.value(u"lead"_s).toString().toLongLong(&ok);
            if (ok)
                q.lead = lead;
        }
        // A missing key and a null value both count as no stored horizon, so a default that is
        // merely shown does not get into the query. This runs before the typed value, which
        // replaces the stored hours only when it converts.
        if (!m.value(u"horizonHours"_s).isNull())
            q.horizonHours = m.value(u"horizonHours"_s).toLongLong();
        // A typed horizon whose hours would not fit leaves the horizon as it was.
        if (m.contains(u"horizonTyped"_s))
            if (const auto hours = FieldFormRules::calendarHorizonHours(m.value(u"horizonTyped"_s).toString(), unit))
                q.horizonHours = *hours;
        // Only flags known to CalendarQuery are looked for, so an unknown word in the view's list
        // is dropped.
        for (const CalendarQuery::LeaveOut each : CalendarQuery::allLeaveOuts())
            if (m.value(u"leaveOut"_s).toStringList().contains(CalendarQuery::flag(each)))
                q.leaveOut.insert(each);
        q.pendingOnly = m.value(u"pendingOnly"_s).toBool();
        return q.query();
    };
    // Fields of an empty query: the default lead and the kind's horizon are shown, while "hasLead"
    // is false and "horizonHours" is null, so neither is written until it is set.
    made.blank = toFields(CalendarQuery());
    return made;
}

} // namespace

namespace QueryBodies {

// GitLab, Vercel, feeds, Confluence tasks, reminders, Dock badges, Apple Mail.
void registerHostedAndLocalBodies(const std::function<void(const QStringList &, QueryBody)> &put);

// Each put call ties one or more kind ids to a body: the QML view's file name and the form that
// converts between query text and that view's fields. Kinds listed together share both. A new kind
// needs its id here or in one of the two functions this one calls.
void registerServiceBodies(const std::function<void(const QStringList &, QueryBody)> &put)
{
    // Stripe, Supabase, dbt Cloud, Datadog, New Relic and Langfuse.
    registerServiceFieldForms(put);

    // Status pages.
    put({u"statuspage.incidents"_s}, {u"StatusPageIncidentsFields.qml"_s, formOf<StatusPageIncidentsForm>()});
    put({u"statuspage.components"_s}, {u"StatusPageComponentsFields.qml"_s, formOf<StatusPageComponentsForm>()});
    put({u"statuspage.status"_s}, {u"StatusPageStatusFields.qml"_s, formOf<StatusPageStatusForm>()});

    // PostHog: the HogQL kind stays text.
    put({u"posthog.insight"_s}, {u"PostHogInsightFields.qml"_s, formOf<PostHogInsightForm>()});
    put({u"posthog.exceptions"_s}, {u"PostHogExceptionsFields.qml"_s, formOf<PostHogExceptionsForm>()});

    // Shortcut.
    put({u"shortcut.state"_s}, {u"ShortcutStateFields.qml"_s, formOf<ShortcutStateForm>()});
    put({u"shortcut.iteration"_s}, {u"ShortcutIterationFields.qml"_s, formOf<ShortcutIterationForm>()});

    // Todoist.
    put({u"todoist.project"_s}, {u"TodoistProjectFields.qml"_s, formOf<TodoistProjectForm>()});
    put({u"todoist.due"_s}, {u"TodoistDueFields.qml"_s, formOf<TodoistDueForm>()});

    // Sentry.
    put({u"sentry.regressions"_s}, {u"SentryRegressionsFields.qml"_s, formOf<SentryRegressionsForm>()});
    put({u"sentry.assigned"_s}, {u"SentryAssignedFields.qml"_s, formOf<SentryAssignedForm>()});
    put({u"sentry.outages"_s}, {u"SentryOutagesFields.qml"_s, formOf<SentryOutagesForm>()});
    put({u"sentry.releases"_s}, {u"SentryReleasesFields.qml"_s, formOf<SentryReleasesForm>()});

    // Asana.
    put({u"asana.assigned"_s, u"asana.due"_s, u"asana.comments"_s},
        {u"AsanaTasksFields.qml"_s, formOf<AsanaTasksForm>()});
    // Needs an entry of its own because it has a different view and form record from the three
    // task kinds above, which share theirs.
    put({u"asana.project"_s}, {u"AsanaProjectFields.qml"_s, formOf<AsanaProjectForm>()});

    // ClickUp.
    put({u"clickup.assigned"_s, u"clickup.due"_s}, {u"ClickUpTasksFields.qml"_s, formOf<ClickUpTasksForm>()});
    put({u"clickup.list"_s}, {u"ClickUpListFields.qml"_s, formOf<ClickUpListForm>()});

    // HTTP.
    put({u"http.value"_s}, {u"HTTPValueFields.qml"_s, formOf<HTTPValueForm>()});
    put({u"http.items"_s}, {u"HTTPItemsFields.qml"_s, formOf<HTTPItemsForm>()});
    put({u"http.page"_s}, {u"HTTPPageFields.qml"_s, formOf<HTTPPageForm>()});

    // Calendars.
    for (const QString &kind : {u"calendar.meetings"_s, u"calendar.changes"_s})
        put({kind}, {u"CalendarFields.qml"_s, calendarFormOf(kind)});

    // Confluence mentions.
    put({u"confluence.mentions"_s}, {u"MentionsFields.qml"_s, formOf<ConfluenceMentionsForm>()});

    // Cloudflare.
    put({u"cloudflare.zones"_s}, {u"CloudflareZonesFields.qml"_s, formOf<CloudflareZonesForm>()});
    put({u"cloudflare.workers"_s}, {u"CloudflareWorkersFields.qml"_s, formOf<CloudflareWorkersForm>()});
    put({u"cloudflare.pages"_s}, {u"CloudflarePagesFields.qml"_s, formOf<CloudflarePagesForm>()});

    // Docker.
    put({u"docker.down"_s, u"docker.usage"_s}, {u"DockerFields.qml"_s, formOf<DockerQuery>()});

    // Gmail senders.
    put({u"gmail.senders"_s}, {u"GmailSendersFields.qml"_s, formOf<GmailSendersForm>()});

    // This function is declared just above in this namespace and not through an included header,
    // so its definition must keep the same signature or the program will not link.
    registerHostedAndLocalBodies(put);

    // Render.
    put({RenderKindIDs::suspended()}, {u"RenderSuspendedFields.qml"_s, formOf<RenderSuspendedForm>()});
    // Render's ids come from RenderKindIDs, so this registration follows the service's own ids
    // without repeating their text.
    put({RenderKindIDs::deploys()}, {u"RenderDeploysFields.qml"_s, formOf<RenderDeploysForm>()});

    // PagerDuty.
    put({u"pagerduty.assigned"_s}, {u"PagerDutyAssignedFields.qml"_s, formOf<PagerDutyAssignedForm>()});
    // The three kinds share a view but not a form, because each form carries the default statuses
    // of its kind. The loop goes over pointers, so the kinds are not copied.
    for (const MonitorKind *kind : {&PagerDutyProvider::incidents(), &PagerDutyProvider::statusChanges(),
                                    &PagerDutyProvider::staleAcks()})
        put({kind->id}, {u"PagerDutyIncidentsFields.qml"_s, pagerDutyIncidentsFormOf(*kind)});
    // Both on-call kinds share one body, as nothing in their form depends on which of the two is
    // being edited.
    put({PagerDutyProvider::onCallNow().id, PagerDutyProvider::onCallNext().id},
        {u"PagerDutyOnCallFields.qml"_s, formOf<PagerDutyOnCallForm>()});
}

} // namespace QueryBodies
