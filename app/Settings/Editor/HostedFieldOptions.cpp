/*
 * Turns the word lists kept by the services' query forms into menu rows and chip words. The values
 * stay the words those forms use and only the labels are made here, either from a fixed text or by
 * wordLabel's rule, so a word added to a form's list turns up in its menu without a change here.
 * The functions keep no state between calls apart from one constant label table, and the singleton
 * in the header passes each call straight to them.
 */
#include "Settings/Editor/HostedFieldOptions.h"

#include "Settings/Editor/FieldOptions.h"

#include "Calendar/Reminders.h"
#include "Services/Confluence/ConfluenceQueryForms.h"
#include "Services/Feeds/RSSProvider.h"
#include "Services/GitLab/GitLabQueryForms.h"
#include "Services/Vercel/VercelMonitors.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using FieldOptions::option;

} // namespace

namespace HostedFieldOptions {

QString wordLabel(const QString &word)
{
    return Text::wordsOfIdentifier(word);
}

QVariantList gitLabWhose(const QString &kind)
{
    static const QHash<QString, QString> shown{{u"assigned"_s, u"Assigned to me"_s},
                                               {u"reviews"_s, u"Waiting for my review"_s},
                                               {u"authored"_s, u"Created by me"_s},
                                               {u"all"_s, u"All (needs a project)"_s}};
    // Any kind other than gitlab.issues gets the merge request scopes, review requests included.
    const QStringList &scopes = kind == u"gitlab.issues"_s ? GitLabChangesForm::issueScopes() : GitLabChangesForm::scopes();
    QVariantList options;
    // A new scope needs its own entry in the table above: without one it takes the label of "all".
    for (const QString &scope : scopes)
        options.append(option(scope, shown.value(scope, u"All (needs a project)"_s)));
    return options;
}

QVariantList gitLabStates(const QString &kind)
{
    return FieldOptions::words(kind == u"gitlab.issues"_s ? GitLabChangesForm::issueStates()
                                                        : GitLabChangesForm::mergeRequestStates());
}

QVariantList gitLabStatuses()
{
    return FieldOptions::words(GitLabPipelinesForm::statuses());
}

QStringList gitLabTodoActions()
{
    return GitLabTodosForm::allActions();
}

QStringList gitLabTodoTypes()
{
    return GitLabTodosForm::allTypes();
}

QVariantList vercelEnvironments()
{
    // The empty value stands for no choice of environment and comes before the form's targets.
    QVariantList options{option(QString(), u"Any"_s)};
    options += FieldOptions::words(VercelDeploymentsForm::targets());
    return options;
}

QStringList vercelStates()
{
    return VercelDeploymentsForm::allStates();
}

// Only the exact word "error" has a title of its own; other states go through wordLabel.
QString vercelStateTitle(const QString &state)
{
    return state == u"error"_s ? u"Failed"_s : wordLabel(state);
}

QStringList vercelProblems()
{
    return VercelDomainsForm::allProblems();
}

QVariantList vercelCertificateDays(qint64 current)
{
    // The current value joins the list before sorting, so the menu can show a number typed by
    // hand: 45 gives 7, 14, 30, 45, 60, while 14 is already there and leaves four rows. The number
    // is not checked, so 0 would come first as "0 days".
    QList<qint64> days{7, 14, 30, 60};
    if (!days.contains(current))
        days.append(current);
    std::sort(days.begin(), days.end());
    QVariantList options;
    for (const qint64 each : days)
        options.append(option(each, QString::number(each) + u" days"_s));
    return options;
}

QVariantList confluenceTaskShows()
{
    return {option(u"open"_s, u"Assigned and open"_s), option(u"overdue"_s, u"Overdue only"_s)};
}

QVariantList confluenceDueWindows()
{
    QVariantList options{option(QString(), u"Any time"_s)};
    for (const QString &window : ConfluenceTasksForm::dueWindows())
        options.append(option(window, ConfluenceMentionsForm::label(window)));
    return options;
}

QVariantList exampleFeeds()
{
    // Rows here carry "title" and "feed" instead of the "value" and "label" of the other menus.
    // OWNER, REPO and WORD in the addresses are for the user to replace.
    const auto feed = [](const QString &title, const QString &address) {
        return QVariantMap{{u"title"_s, title}, {u"feed"_s, address}};
    };
    return {feed(u"GitHub releases of a repository"_s, u"https://github.com/OWNER/REPO/releases.atom"_s),
            feed(u"GitHub tags of a repository"_s, u"https://github.com/OWNER/REPO/tags.atom"_s),
            feed(u"Hacker News front page"_s, u"https://news.ycombinator.com/rss"_s),
            feed(u"Hacker News, stories mentioning a word"_s, u"https://hnrss.org/newest?q=WORD"_s),
            feed(u"A blog: The Go Blog"_s, u"https://go.dev/blog/feed.atom"_s)};
}

QString feedPlaceholder()
{
    return RSSQuery::exampleFeed();
}

QVariantList reminderPriorities()
{
    QVariantList options;
    // The rows keep the order of ReminderPriorities::all().
    for (const ReminderPriority priority : ReminderPriorities::all())
        options.append(option(ReminderPriorities::name(priority), ReminderPriorities::label(priority)));
    return options;
}

} // namespace HostedFieldOptions

#include "moc_HostedFieldOptions.cpp"
