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
    return QueryBodies::formReadBy<RemindersQuery>(
        [monitor](const QString &query) { return RemindersMonitors::query(monitor, query); },
        [](const RemindersQuery &q) {
            return QVariantMap{{u"leadShown"_s, q.lead.value_or(RemindersQuery::defaultLead)},
                               {u"horizonShown"_s, q.horizonHours.value_or(RemindersQuery::defaultHorizon)}};
        });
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
    put({u"rss.entries"_s}, {u"RSSFields.qml"_s, formOf<RSSForm>()});

    // Confluence tasks.
    put({u"confluence.tasks"_s}, {u"TasksFields.qml"_s, formOf<ConfluenceTasksForm>()});

    // Reminders.
    put({u"reminders.due"_s}, {u"RemindersFields.qml"_s, remindersFormOf(RemindersMonitor::due)});
    put({u"reminders.new"_s}, {u"RemindersFields.qml"_s, remindersFormOf(RemindersMonitor::added)});

    // Dock badges.
    put({u"dockbadges.new"_s, u"dockbadges.threshold"_s}, {u"DockBadgesFields.qml"_s, formOf<DockBadgesQuery>()});

    // Apple Mail.
    put({u"applemail.unread"_s, u"applemail.senders"_s}, {u"AppleMailFields.qml"_s, formOf<AppleMailQuery>()});
}

} // namespace QueryBodies
