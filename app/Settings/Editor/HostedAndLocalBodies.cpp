// The field forms of GitLab, Vercel, the web feed, Confluence tasks,
// reminders, Dock badges and Apple Mail: for each kind, its field view and
// how the view's fields map onto the record that words the query.

#include "Settings/Editor/QueryBodies.h"

#include "Calendar/RemindersProvider.h"
#include "LocalDev/DockBadges.h"
#include "Services/AppleMail/AppleMailProvider.h"
#include "Services/Confluence/ConfluenceQueryForms.h"
#include "Services/Feeds/RSSProvider.h"
#include "Services/GitLab/GitLabQueryForms.h"
#include "Services/Vercel/VercelMonitors.h"

using namespace Qt::StringLiterals;

namespace {

QString hostedText(const QVariantMap &fields, const QString &key, const QString &fallback = QString())
{
    return fields.value(key, fallback).toString();
}

QStringList hostedList(const QVariantMap &fields, const QString &key)
{
    return fields.value(key).toStringList();
}

// An optional whole number of the fields: nothing while unset (null).
std::optional<qint64> hostedNumber(const QVariantMap &fields, const QString &key)
{
    const QVariant value = fields.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

QVariant hostedOptional(const std::optional<qint64> &number)
{
    return number ? QVariant(*number) : QVariant();
}

// Merge requests, review requests and issues. Review requests always ask
// for the reviews scope: every write of that kind says so.
QueryForm gitLabChangesFormOf(bool reviews)
{
    return QueryBodies::formOf<GitLabChangesForm>(&DeclaredForms::editorFields<GitLabChangesForm>,
                                                  [reviews](const QVariantMap &m) {
                                                      auto f = DeclaredForms::fromEditorFields<GitLabChangesForm>(m);
                                                      if (reviews)
                                                          f.scope = u"reviews"_s;
                                                      return f;
                                                  });
}

// Reminders: the warning and the look-ahead stay unset until their field is
// written; the fields show the defaults meanwhile. A "new reminders" text
// that carries either is not the kind's and opens as text.
QueryForm remindersFormOf(RemindersMonitor monitor)
{
    const auto toFields = [](const RemindersQuery &q) {
        return QVariantMap{{u"lists"_s, q.lists},
                           {u"lead"_s, hostedOptional(q.lead)},
                           {u"leadShown"_s, q.lead.value_or(RemindersQuery::defaultLead)},
                           {u"horizon"_s, hostedOptional(q.horizonHours)},
                           {u"horizonShown"_s, q.horizonHours.value_or(RemindersQuery::defaultHorizon)},
                           {u"priority"_s, q.priority ? ReminderPriorities::name(*q.priority) : QString()}};
    };
    QueryForm made;
    made.read = [toFields, monitor](const QString &query) -> std::optional<QVariantMap> {
        try {
            return toFields(RemindersMonitors::query(monitor, query));
        } catch (const QuenlarkError &) {
            return std::nullopt;
        }
    };
    made.write = [](const QVariantMap &m) {
        RemindersQuery q;
        q.lists = hostedList(m, u"lists"_s);
        q.lead = hostedNumber(m, u"lead"_s);
        q.horizonHours = hostedNumber(m, u"horizon"_s);
        q.priority = ReminderPriorities::named(hostedText(m, u"priority"_s));
        return q.query();
    };
    made.blank = toFields(RemindersQuery());
    return made;
}

} // namespace

namespace QueryBodies {

void registerHostedAndLocalBodies(const std::function<void(const QStringList &, QueryBody)> &put)
{
    // GitLab.
    put({u"gitlab.merge-requests"_s, u"gitlab.issues"_s}, {u"GitLabChangesFields.qml"_s, gitLabChangesFormOf(false)});
    put({u"gitlab.review-requests"_s}, {u"GitLabChangesFields.qml"_s, gitLabChangesFormOf(true)});
    put({u"gitlab.pipelines"_s}, {u"GitLabPipelinesFields.qml"_s, formOf<GitLabPipelinesForm>()});
    put({u"gitlab.releases"_s}, {u"GitLabReleasesFields.qml"_s, formOf<GitLabReleasesForm>()});
    put({u"gitlab.todos"_s}, {u"GitLabTodosFields.qml"_s, formOf<GitLabTodosForm>()});

    // Vercel.
    put({u"vercel.deployments"_s}, {u"VercelDeploymentsFields.qml"_s, formOf<VercelDeploymentsForm>()});
    put({u"vercel.stuck"_s}, {u"VercelStuckFields.qml"_s, formOf<VercelStuckForm>()});
    put({u"vercel.domains"_s}, {u"VercelDomainsFields.qml"_s, formOf<VercelDomainsForm>()});

    // Web feeds.
    put({u"rss.entries"_s},
        {u"RSSFields.qml"_s,
         formOf<RSSForm>([](const RSSForm &f) { return QVariantMap{{u"feed"_s, f.feed}, {u"keywords"_s, f.keywords}}; },
                         [](const QVariantMap &m) {
                             return RSSForm{hostedText(m, u"feed"_s), hostedList(m, u"keywords"_s)};
                         })});

    // Confluence tasks.
    put({u"confluence.tasks"_s}, {u"TasksFields.qml"_s, formOf<ConfluenceTasksForm>()});

    // Reminders.
    put({u"reminders.due"_s}, {u"RemindersFields.qml"_s, remindersFormOf(RemindersMonitor::due)});
    put({u"reminders.new"_s}, {u"RemindersFields.qml"_s, remindersFormOf(RemindersMonitor::added)});

    // Dock badges.
    put({u"dockbadges.new"_s, u"dockbadges.threshold"_s},
        {u"DockBadgesFields.qml"_s,
         formOf<DockBadgesQuery>(
             [](const DockBadgesQuery &f) { return QVariantMap{{u"apps"_s, f.apps}, {u"above"_s, f.above}}; },
             [](const QVariantMap &m) {
                 return DockBadgesQuery{hostedList(m, u"apps"_s), std::max<qint64>(0, hostedNumber(m, u"above"_s).value_or(0))};
             })});

    // Apple Mail.
    put({u"applemail.unread"_s, u"applemail.senders"_s},
        {u"AppleMailFields.qml"_s,
         formOf<AppleMailQuery>(
             [](const AppleMailQuery &f) {
                 return QVariantMap{{u"mailboxes"_s, f.mailboxes}, {u"senders"_s, f.senders}};
             },
             [](const QVariantMap &m) {
                 return AppleMailQuery{hostedList(m, u"mailboxes"_s), hostedList(m, u"senders"_s)};
             })});
}

} // namespace QueryBodies
