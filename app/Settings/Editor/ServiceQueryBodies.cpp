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

QString serviceText(const QVariantMap &fields, const QString &key, const QString &fallback = QString())
{
    return fields.value(key, fallback).toString();
}

QStringList serviceList(const QVariantMap &fields, const QString &key)
{
    return fields.value(key).toStringList();
}

bool serviceFlag(const QVariantMap &fields, const QString &key, bool fallback)
{
    return fields.value(key, fallback).toBool();
}

// A set in the order of its allowed words.
QStringList serviceOrdered(const QSet<QString> &chosen, const QStringList &allowed)
{
    QStringList ordered;
    for (const QString &each : allowed)
        if (chosen.contains(each))
            ordered.append(each);
    return ordered;
}

QSet<QString> serviceSet(const QVariantMap &fields, const QString &key)
{
    const QStringList values = fields.value(key).toStringList();
    return QSet<QString>(values.cbegin(), values.cend());
}

// The incidents form of one PagerDuty kind: the statuses shown while the
// query names none are the kind's own.
QueryForm pagerDutyIncidentsFormOf(const MonitorKind &kind)
{
    const QStringList shownDefault = serviceOrdered(PagerDutyIncidentsForm::defaultStatuses(kind),
                                                    PagerDutyIncidentsForm::allStatuses());
    return QueryBodies::formOf<PagerDutyIncidentsForm>(
        [shownDefault](const PagerDutyIncidentsForm &f) {
            const QStringList statuses = serviceOrdered(f.statuses, PagerDutyIncidentsForm::allStatuses());
            return QVariantMap{{u"services"_s, f.services},
                               {u"teams"_s, f.teams},
                               {u"myTeams"_s, f.myTeams()},
                               {u"pickedTeams"_s, f.pickedTeams()},
                               {u"everyIncident"_s, f.everyIncident},
                               {u"statuses"_s, statuses},
                               {u"shownStatuses"_s, statuses.isEmpty() ? shownDefault : statuses},
                               {u"urgency"_s, f.urgency},
                               {u"older"_s, f.older}};
        },
        [](const QVariantMap &m) {
            PagerDutyIncidentsForm f;
            f.services = serviceList(m, u"services"_s);
            f.teams = serviceList(m, u"teams"_s);
            if (m.contains(u"myTeams"_s) && m.value(u"myTeams"_s).toBool() != f.myTeams())
                f.setMyTeams(m.value(u"myTeams"_s).toBool());
            if (m.contains(u"pickedTeams"_s) && serviceList(m, u"pickedTeams"_s) != f.pickedTeams())
                f.setPickedTeams(serviceList(m, u"pickedTeams"_s));
            f.everyIncident = serviceFlag(m, u"everyIncident"_s, false);
            f.statuses = serviceSet(m, u"statuses"_s);
            f.urgency = serviceText(m, u"urgency"_s);
            f.older = serviceText(m, u"older"_s);
            return f;
        });
}

QStringList sentryOutageWords(const QSet<SentryOutage> &monitors)
{
    QStringList words;
    for (const SentryOutage outage : SentryOutages::allCases())
        if (monitors.contains(outage))
            words.append(SentryOutages::rawValue(outage));
    return words;
}

QSet<SentryOutage> sentryOutagesOf(const QStringList &words)
{
    QSet<SentryOutage> monitors;
    for (const QString &word : words)
        if (const auto outage = SentryOutages::fromRawValue(word))
            monitors.insert(*outage);
    return monitors;
}

// The calendar query in the kind's display unit: hours for meetings, days
// for invitations and changes. A new monitor's empty query shows the kind's
// default horizon.
QueryForm calendarFormOf(const QString &kind)
{
    const qint64 unit = kind == u"calendar.meetings"_s ? 1 : 24;
    const qint64 fallback = CalendarProvider::defaultHorizon(kind);
    const auto toFields = [unit, fallback](const CalendarQuery &q) {
        QStringList leaveOut;
        for (const CalendarQuery::LeaveOut each : CalendarQuery::allLeaveOuts())
            if (q.leaveOut.contains(each))
                leaveOut.append(CalendarQuery::flag(each));
        return QVariantMap{{u"calendars"_s, q.calendars},
                           {u"lead"_s, QString::number(q.lead.value_or(CalendarQuery::defaultLead))},
                           {u"hasLead"_s, q.lead.has_value()},
                           {u"horizon"_s, QString::number(q.horizonHours.value_or(fallback) / unit)},
                           {u"horizonHours"_s, q.horizonHours ? QVariant(*q.horizonHours) : QVariant()},
                           {u"leaveOut"_s, leaveOut},
                           {u"pendingOnly"_s, q.pendingOnly}};
    };
    QueryForm made;
    made.read = [toFields](const QString &query) -> std::optional<QVariantMap> {
        const auto read = CalendarQuery::read(query);
        return read ? std::optional<QVariantMap>(toFields(*read)) : std::nullopt;
    };
    made.write = [unit](const QVariantMap &m) {
        CalendarQuery q;
        q.calendars = serviceList(m, u"calendars"_s);
        if (m.value(u"hasLead"_s).toBool()) {
            bool ok = false;
            const qint64 lead = m.value(u"lead"_s).toString().toLongLong(&ok);
            if (ok)
                q.lead = lead;
        }
        if (!m.value(u"horizonHours"_s).isNull())
            q.horizonHours = m.value(u"horizonHours"_s).toLongLong();
        // A typed horizon whose hours would not fit leaves the horizon as it was.
        if (m.contains(u"horizonTyped"_s))
            if (const auto hours = FieldFormRules::calendarHorizonHours(m.value(u"horizonTyped"_s).toString(), unit))
                q.horizonHours = *hours;
        for (const CalendarQuery::LeaveOut each : CalendarQuery::allLeaveOuts())
            if (serviceList(m, u"leaveOut"_s).contains(CalendarQuery::flag(each)))
                q.leaveOut.insert(each);
        q.pendingOnly = serviceFlag(m, u"pendingOnly"_s, false);
        return q.query();
    };
    made.blank = toFields(CalendarQuery());
    return made;
}

} // namespace

namespace QueryBodies {

// GitLab, Vercel, feeds, Confluence tasks, reminders, Dock badges, Apple Mail.
void registerHostedAndLocalBodies(const std::function<void(const QStringList &, QueryBody)> &put);

void registerServiceBodies(const std::function<void(const QStringList &, QueryBody)> &put)
{
    // Stripe, Supabase, dbt Cloud, Datadog, New Relic and Langfuse.
    registerServiceFieldForms(put);

    // Status pages.
    put({u"statuspage.incidents"_s}, {u"StatusPageIncidentsFields.qml"_s, formOf<StatusPageIncidentsForm>()});
    put({u"statuspage.components"_s}, {u"StatusPageComponentsFields.qml"_s, formOf<StatusPageComponentsForm>()});
    put({u"statuspage.status"_s}, {u"StatusPageStatusFields.qml"_s, formOf<StatusPageStatusForm>()});

    // PostHog: the HogQL kind stays text.
    put({u"posthog.insight"_s},
        {u"PostHogInsightFields.qml"_s,
         formOf<PostHogInsightForm>(
             [](const PostHogInsightForm &f) {
                 return QVariantMap{{u"insight"_s, f.insight}, {u"comparison"_s, f.comparison},
                                    {u"threshold"_s, f.threshold}, {u"series"_s, QString::number(f.series)}};
             },
             [](const QVariantMap &m) {
                 PostHogInsightForm f;
                 f.insight = serviceText(m, u"insight"_s);
                 f.comparison = serviceText(m, u"comparison"_s, f.comparison);
                 f.threshold = serviceText(m, u"threshold"_s);
                 bool ok = false;
                 const qint64 series = serviceText(m, u"series"_s).toLongLong(&ok);
                 f.series = ok ? series : 1;
                 return f;
             })});
    put({u"posthog.exceptions"_s},
        {u"PostHogExceptionsFields.qml"_s,
         formOf<PostHogExceptionsForm>(
             [](const PostHogExceptionsForm &f) { return QVariantMap{{u"lookback"_s, f.lookback}, {u"status"_s, f.status}}; },
             [](const QVariantMap &m) {
                 PostHogExceptionsForm f;
                 f.lookback = serviceText(m, u"lookback"_s, f.lookback);
                 f.status = serviceText(m, u"status"_s, f.status);
                 return f;
             })});

    // Shortcut.
    put({u"shortcut.state"_s}, {u"ShortcutStateFields.qml"_s, formOf<ShortcutStateForm>()});
    put({u"shortcut.iteration"_s}, {u"ShortcutIterationFields.qml"_s, formOf<ShortcutIterationForm>()});

    // Todoist.
    put({u"todoist.project"_s}, {u"TodoistProjectFields.qml"_s, formOf<TodoistProjectForm>()});
    put({u"todoist.due"_s}, {u"TodoistDueFields.qml"_s, formOf<TodoistDueForm>()});

    // Sentry: every form starts with the projects and environments.
    const auto sentryScope = [](const QStringList &projects, const QStringList &environments) {
        return QVariantMap{{u"projects"_s, projects}, {u"environments"_s, environments}};
    };
    put({u"sentry.regressions"_s},
        {u"SentryRegressionsFields.qml"_s,
         formOf<SentryRegressionsForm>(
             [sentryScope](const SentryRegressionsForm &f) {
                 QVariantMap m = sentryScope(f.projects, f.environments);
                 m.insert(u"states"_s, serviceOrdered(f.states, SentryRegressionsForm::allStates()));
                 return m;
             },
             [](const QVariantMap &m) {
                 SentryRegressionsForm f;
                 f.projects = serviceList(m, u"projects"_s);
                 f.environments = serviceList(m, u"environments"_s);
                 if (m.contains(u"states"_s))
                     f.states = serviceSet(m, u"states"_s);
                 return f;
             })});
    put({u"sentry.assigned"_s},
        {u"SentryAssignedFields.qml"_s,
         formOf<SentryAssignedForm>(
             [sentryScope](const SentryAssignedForm &f) {
                 QVariantMap m = sentryScope(f.projects, f.environments);
                 m.insert(u"includesSuggested"_s, f.includesSuggested);
                 return m;
             },
             [](const QVariantMap &m) {
                 return SentryAssignedForm{serviceList(m, u"projects"_s), serviceList(m, u"environments"_s),
                                           serviceFlag(m, u"includesSuggested"_s, false)};
             })});
    put({u"sentry.outages"_s},
        {u"SentryOutagesFields.qml"_s,
         formOf<SentryOutagesForm>(
             [sentryScope](const SentryOutagesForm &f) {
                 QVariantMap m = sentryScope(f.projects, f.environments);
                 m.insert(u"monitors"_s, sentryOutageWords(f.monitors));
                 return m;
             },
             [](const QVariantMap &m) {
                 SentryOutagesForm f;
                 f.projects = serviceList(m, u"projects"_s);
                 f.environments = serviceList(m, u"environments"_s);
                 if (m.contains(u"monitors"_s))
                     f.monitors = sentryOutagesOf(serviceList(m, u"monitors"_s));
                 return f;
             })});
    put({u"sentry.releases"_s},
        {u"SentryReleasesFields.qml"_s,
         formOf<SentryReleasesForm>(
             [sentryScope](const SentryReleasesForm &f) { return sentryScope(f.projects, f.environments); },
             [](const QVariantMap &m) {
                 return SentryReleasesForm{serviceList(m, u"projects"_s), serviceList(m, u"environments"_s)};
             })});

    // Asana.
    put({u"asana.assigned"_s, u"asana.due"_s, u"asana.comments"_s},
        {u"AsanaTasksFields.qml"_s, formOf<AsanaTasksForm>()});
    put({u"asana.project"_s}, {u"AsanaProjectFields.qml"_s, formOf<AsanaProjectForm>()});

    // ClickUp.
    put({u"clickup.assigned"_s, u"clickup.due"_s}, {u"ClickUpTasksFields.qml"_s, formOf<ClickUpTasksForm>()});
    put({u"clickup.list"_s}, {u"ClickUpListFields.qml"_s, formOf<ClickUpListForm>()});

    // HTTP.
    put({u"http.value"_s},
        {u"HTTPValueFields.qml"_s,
         formOf<HTTPValueForm>(
             [](const HTTPValueForm &f) {
                 return QVariantMap{{u"url"_s, f.url}, {u"path"_s, f.path}, {u"rule"_s, f.rule}, {u"limit"_s, f.limit}};
             },
             [](const QVariantMap &m) {
                 return HTTPValueForm{serviceText(m, u"url"_s), serviceText(m, u"path"_s), serviceText(m, u"rule"_s),
                                      serviceText(m, u"limit"_s)};
             })});
    put({u"http.items"_s},
        {u"HTTPItemsFields.qml"_s,
         formOf<HTTPItemsForm>(
             [](const HTTPItemsForm &f) {
                 return QVariantMap{{u"url"_s, f.url}, {u"items"_s, f.items}, {u"key"_s, f.key}, {u"title"_s, f.title}};
             },
             [](const QVariantMap &m) {
                 return HTTPItemsForm{serviceText(m, u"url"_s), serviceText(m, u"items"_s), serviceText(m, u"key"_s),
                                      serviceText(m, u"title"_s)};
             })});
    put({u"http.page"_s},
        {u"HTTPPageFields.qml"_s,
         formOf<HTTPPageForm>(
             [](const HTTPPageForm &f) {
                 return QVariantMap{{u"url"_s, f.url}, {u"check"_s, f.check}, {u"value"_s, f.value}};
             },
             [](const QVariantMap &m) {
                 return HTTPPageForm{serviceText(m, u"url"_s), serviceText(m, u"check"_s, u"status"_s),
                                     serviceText(m, u"value"_s)};
             })});

    // Calendars.
    for (const QString &kind : {u"calendar.meetings"_s, u"calendar.changes"_s})
        put({kind}, {u"CalendarFields.qml"_s, calendarFormOf(kind)});

    // Confluence mentions.
    put({u"confluence.mentions"_s},
        {u"MentionsFields.qml"_s,
         formOf<ConfluenceMentionsForm>(
             [](const ConfluenceMentionsForm &f) { return QVariantMap{{u"spaces"_s, f.spaces}, {u"within"_s, f.within}}; },
             [](const QVariantMap &m) {
                 return ConfluenceMentionsForm{serviceList(m, u"spaces"_s),
                                               serviceText(m, u"within"_s, ConfluenceMentionsForm::defaultLookback())};
             })});

    // Cloudflare.
    put({u"cloudflare.zones"_s},
        {u"CloudflareZonesFields.qml"_s,
         formOf<CloudflareZonesForm>([](const CloudflareZonesForm &f) { return QVariantMap{{u"account"_s, f.account}}; },
                                     [](const QVariantMap &m) { return CloudflareZonesForm{serviceText(m, u"account"_s)}; })});
    put({u"cloudflare.workers"_s},
        {u"CloudflareWorkersFields.qml"_s,
         formOf<CloudflareWorkersForm>(
             [](const CloudflareWorkersForm &f) {
                 return QVariantMap{{u"account"_s, f.account}, {u"scripts"_s, f.scripts},
                                    {u"minimumErrors"_s, f.minimumErrors}, {u"windowMinutes"_s, f.windowMinutes}};
             },
             [](const QVariantMap &m) {
                 CloudflareWorkersForm f;
                 f.account = serviceText(m, u"account"_s);
                 f.scripts = serviceList(m, u"scripts"_s);
                 f.minimumErrors = m.value(u"minimumErrors"_s, 1).toLongLong();
                 f.windowMinutes = m.value(u"windowMinutes"_s, CloudflareWorkersForm::defaultWindow).toLongLong();
                 return f;
             })});
    put({u"cloudflare.pages"_s},
        {u"CloudflarePagesFields.qml"_s,
         formOf<CloudflarePagesForm>(
             [](const CloudflarePagesForm &f) {
                 return QVariantMap{{u"account"_s, f.account}, {u"projects"_s, f.projects},
                                    {u"environment"_s, f.environment}, {u"branch"_s, f.branch}};
             },
             [](const QVariantMap &m) {
                 return CloudflarePagesForm{serviceText(m, u"account"_s), serviceList(m, u"projects"_s),
                                            serviceText(m, u"environment"_s), serviceText(m, u"branch"_s)};
             })});

    // Docker.
    put({u"docker.down"_s, u"docker.usage"_s},
        {u"DockerFields.qml"_s,
         formOf<DockerQuery>(
             [](const DockerQuery &f) {
                 return QVariantMap{{u"names"_s, f.names}, {u"projects"_s, f.projects}, {u"images"_s, f.images},
                                    {u"memory"_s, f.memory}, {u"cpu"_s, f.cpu}};
             },
             [](const QVariantMap &m) {
                 return DockerQuery{serviceList(m, u"names"_s), serviceList(m, u"projects"_s), serviceList(m, u"images"_s),
                                    serviceText(m, u"memory"_s), serviceText(m, u"cpu"_s)};
             })});

    // Gmail senders.
    put({u"gmail.senders"_s},
        {u"GmailSendersFields.qml"_s,
         formOf<GmailSendersForm>(
             [](const GmailSendersForm &f) { return QVariantMap{{u"senders"_s, f.senders}, {u"also"_s, f.also}}; },
             [](const QVariantMap &m) {
                 return GmailSendersForm{serviceList(m, u"senders"_s), serviceText(m, u"also"_s)};
             })});

    registerHostedAndLocalBodies(put);

    // Render.
    put({RenderKindIDs::suspended()}, {u"RenderSuspendedFields.qml"_s, formOf<RenderSuspendedForm>()});
    put({RenderKindIDs::deploys()}, {u"RenderDeploysFields.qml"_s, formOf<RenderDeploysForm>()});

    // PagerDuty.
    put({u"pagerduty.assigned"_s},
        {u"PagerDutyAssignedFields.qml"_s,
         formOf<PagerDutyAssignedForm>(
             [](const PagerDutyAssignedForm &f) {
                 return QVariantMap{{u"services"_s, f.services},
                                    {u"statuses"_s, serviceOrdered(f.statuses, PagerDutyAssignedForm::allStatuses())},
                                    {u"urgency"_s, f.urgency}};
             },
             [](const QVariantMap &m) {
                 PagerDutyAssignedForm f;
                 f.services = serviceList(m, u"services"_s);
                 if (m.contains(u"statuses"_s))
                     f.statuses = serviceSet(m, u"statuses"_s);
                 f.urgency = serviceText(m, u"urgency"_s);
                 return f;
             })});
    for (const MonitorKind *kind : {&PagerDutyProvider::incidents(), &PagerDutyProvider::statusChanges(),
                                    &PagerDutyProvider::staleAcks()})
        put({kind->id}, {u"PagerDutyIncidentsFields.qml"_s, pagerDutyIncidentsFormOf(*kind)});
    put({PagerDutyProvider::onCallNow().id, PagerDutyProvider::onCallNext().id},
        {u"PagerDutyOnCallFields.qml"_s,
         formOf<PagerDutyOnCallForm>(
             [](const PagerDutyOnCallForm &f) {
                 return QVariantMap{{u"within"_s, f.within}, {u"policies"_s, f.policies}, {u"schedules"_s, f.schedules}};
             },
             [](const QVariantMap &m) {
                 return PagerDutyOnCallForm{serviceText(m, u"within"_s), serviceList(m, u"policies"_s),
                                            serviceList(m, u"schedules"_s)};
             })});
}

} // namespace QueryBodies
