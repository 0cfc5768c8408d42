// The field forms of GitLab, Vercel, the web feed, Confluence tasks,
// reminders, Dock badges and Apple Mail as tables: the fields a user sets
// and the exact query they write; query texts and the fields they show (or
// that the form cannot show them); texts that read and write back
// unchanged; and the menus, chips and example lists the views lay out.

#include "EditorHarness.h"

#include "QtPrinting.h"
#include "Settings/Connectors/EditorMenus.h"
#include "Settings/Editor/QueryBodies.h"
#include "Settings/Editor/HostedFieldOptions.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One row of the write table. ControlsWriteTheExactQuery copies the form's blank fields, lays set
// over them and compares what form.write returns with query, so a row tests the blank values it
// leaves alone as much as the ones it names.
struct HostedFormWrite {
    QString kind;
    // A key named here replaces the blank value even when it holds QString() or an invalid
    // QVariant(), which is how a row clears a field. With {} the blank form itself is written.
    QVariantMap set; // over the blank form
    // An empty string is a real expectation: the fields stand at defaults the form does not spell
    // out, as when vercel.stuck is left blank.
    QString query;   // exactly
};

struct HostedFormRead {
    QString kind;
    QString query;
    // A map is compared key by key, so fields it omits are not tested. std::nullopt demands a
    // refusal, which differs from an empty map: that would demand a readable query and check no
    // field.
    std::optional<QVariantMap> shown; // the fields named; nothing: not readable
};

// Returns a copy of the form registered for the kind. An unknown kind records a failure but does
// not stop the caller, because EXPECT carries on and ASSERT cannot be used in a function that
// returns a value. The caller then gets a default QueryForm, which is why the write and read tests
// assert the function they need before calling it.
QueryForm hostedFormOf(const QString &kind)
{
    const auto body = QueryBodies::find(kind);
    EXPECT_TRUE(body.has_value()) << kind.toStdString();
    return body ? body->form : QueryForm{};
}

// Takes the label out of each option map in menu order. An option without a label gives an empty
// string instead of being skipped, so the result is as long as the menu and a comparison also
// catches a nameless entry.
QStringList hostedLabels(const QVariantList &options)
{
    QStringList out;
    for (const QVariant &option : options)
        out.append(option.toMap().value(u"label"_s).toString());
    return out;
}

// The table is built on the first call and shared by reference afterwards. Two tests use it: one
// writes each row, the other takes its set of kinds from here, so adding the first row of a new
// kind also changes the count expected there.
const QList<HostedFormWrite> &hostedFormWrites()
{
    // Terms follow the form's order, not the order of choosing: states ready and error become
    // state:error,ready. Labels, projects and lists repeat their term, while states, actions and
    // types share one with commas. A ref loses its inner spaces too, " release 1 " giving
    // release1, since a space separates terms. Times take the larger unit when it divides evenly:
    // 60 minutes become 1h and a horizon of 24 hours 1d, but 36 stays 36h. For review requests
    // even a scope set to assigned is written as reviews.
    static const QList<HostedFormWrite> rows = {
        // GitLab.
        {u"gitlab.merge-requests"_s, {}, u"scope:assigned"_s},
        {u"gitlab.merge-requests"_s,
         {{u"scope"_s, u"authored"_s}, {u"state"_s, u"merged"_s}, {u"projects"_s, QStringList{u"acme/api"_s}},
          {u"labels"_s, QStringList{u"bug"_s, u"ui"_s}}, {u"excludesDrafts"_s, true}},
         u"scope:authored state:merged project:acme/api label:bug label:ui -is:draft"_s},
        {u"gitlab.review-requests"_s, {}, u"scope:reviews"_s},
        {u"gitlab.review-requests"_s, {{u"scope"_s, u"assigned"_s}, {u"excludesDrafts"_s, true}}, u"scope:reviews -is:draft"_s},
        {u"gitlab.issues"_s, {{u"scope"_s, u"all"_s}, {u"state"_s, u"closed"_s}, {u"projects"_s, QStringList{u"acme/web"_s}}},
         u"scope:all state:closed project:acme/web"_s},
        {u"gitlab.pipelines"_s, {}, QString()},
        {u"gitlab.pipelines"_s,
         {{u"projects"_s, QStringList{u"acme/api"_s}}, {u"ref"_s, u"main"_s}, {u"source"_s, u"push"_s},
          {u"status"_s, u"waiting_for_resource"_s}},
         u"project:acme/api ref:main source:push status:waiting_for_resource"_s},
        {u"gitlab.pipelines"_s, {{u"ref"_s, u" release 1 "_s}}, u"ref:release1"_s},
        {u"gitlab.releases"_s, {{u"projects"_s, QStringList{u"acme/api"_s}}, {u"watchesTags"_s, true}},
         u"project:acme/api is:tag"_s},
        {u"gitlab.todos"_s, {}, u"state:pending"_s},
        {u"gitlab.todos"_s,
         {{u"actions"_s, QStringList{u"mentioned"_s, u"assigned"_s}}, {u"types"_s, QStringList{u"issue"_s}}},
         u"state:pending action:assigned,mentioned type:issue"_s},
        // Vercel.
        {u"vercel.deployments"_s, {}, QString()},
        {u"vercel.deployments"_s,
         {{u"team"_s, u"acme"_s}, {u"projects"_s, QStringList{u"web"_s}}, {u"target"_s, u"production"_s},
          {u"states"_s, QStringList{u"ready"_s, u"error"_s}}, {u"branch"_s, u"main"_s}, {u"checksFailed"_s, true}},
         u"team:acme project:web target:production state:error,ready branch:main checks:failed"_s},
        {u"vercel.deployments"_s, {{u"states"_s, QStringList{u"error"_s}}}, QString()},
        {u"vercel.stuck"_s, {}, QString()},
        {u"vercel.stuck"_s, {{u"target"_s, u"preview"_s}, {u"minutes"_s, 60}}, u"target:preview for:1h"_s},
        {u"vercel.domains"_s, {}, QString()},
        {u"vercel.domains"_s, {{u"projects"_s, QStringList{u"web"_s}}, {u"certDays"_s, 14}}, u"project:web cert:14d"_s},
        {u"vercel.domains"_s, {{u"problems"_s, QStringList{u"unverified"_s}}, {u"certDays"_s, QVariant()}},
         u"problem:unverified"_s},
        // Web feeds: an example's capitals stay for the user to replace.
        {u"rss.entries"_s, {}, QString()},
        {u"rss.entries"_s,
         {{u"feed"_s, u"https://github.com/OWNER/REPO/tags.atom"_s}, {u"keywords"_s, QStringList{u"Swift"_s, u"Qt"_s}}},
         u"feed:https://github.com/OWNER/REPO/tags.atom keyword:Swift keyword:Qt"_s},
        // Confluence tasks: overdue and its cleared window in one record.
        {u"confluence.tasks"_s, {}, u"status:open"_s},
        {u"confluence.tasks"_s, {{u"spaces"_s, QStringList{u"ENG"_s, u"ops"_s}}, {u"dueWithin"_s, u"3d"_s}},
         u"space:ENG space:ops status:open due-within:3d"_s},
        {u"confluence.tasks"_s, {{u"status"_s, u"overdue"_s}, {u"dueWithin"_s, QString()}}, u"status:overdue"_s},
        // Reminders: a number field, once written, is written even at its default.
        {u"reminders.due"_s, {}, u"list:all"_s},
        {u"reminders.due"_s, {{u"lead"_s, 0}}, u"lead:0m list:all"_s},
        {u"reminders.due"_s, {{u"lead"_s, 15}, {u"horizon"_s, 24}}, u"lead:15m horizon:1d list:all"_s},
        {u"reminders.due"_s, {{u"lead"_s, 120}, {u"horizon"_s, 36}}, u"lead:2h horizon:36h list:all"_s},
        {u"reminders.due"_s, {{u"horizon"_s, 0}}, u"horizon:0d list:all"_s},
        {u"reminders.new"_s, {{u"lists"_s, QStringList{u"Work"_s, u"Home"_s}}, {u"priority"_s, u"medium"_s}},
         u"list:Work list:Home priority:medium"_s},
        {u"reminders.new"_s, {{u"priority"_s, QString()}}, u"list:all"_s},
        // Dock badges.
        {u"dockbadges.new"_s, {}, u"app:all"_s},
        {u"dockbadges.threshold"_s, {{u"apps"_s, QStringList{u"com.example.chat"_s}}, {u"above"_s, 9}},
         u"app:com.example.chat above:9"_s},
        {u"dockbadges.threshold"_s, {{u"above"_s, 0}}, u"app:all"_s},
        // Apple Mail.
        {u"applemail.unread"_s, {{u"mailboxes"_s, QStringList{u"inbox"_s}}}, u"mailbox:inbox"_s},
        {u"applemail.senders"_s,
         {{u"mailboxes"_s, QStringList{u"inbox"_s, u"iCloud/Receipts"_s}},
          {u"senders"_s, QStringList{u"ann@example.com"_s, u"@example.org"_s}}},
         u"mailbox:inbox mailbox:iCloud/Receipts from:ann@example.com from:@example.org"_s},
    };
    return rows;
}

// These rows fix what an empty query shows, how a text's values turn into field values, and which
// texts a form must refuse so that the editor does not show fields that misstate them.
const QList<HostedFormRead> &hostedFormReads()
{
    // An unset time has two fields: lead is invalid while leadShown gives 15 to display; after
    // lead:0m both are 0, so a chosen zero stays apart from no choice. Units are converted,
    // horizon:2d showing 48 hours, and sender addresses come back in lower case. Refusals cover
    // values out of range (1441 minutes is one more than a day's 1440), terms another kind owns,
    // such as lead in reminders.new, and pairs that exclude each other, such as overdue with a due
    // window.
    static const QList<HostedFormRead> rows = {
        {u"gitlab.merge-requests"_s, QString(),
         QVariantMap{{u"scope"_s, u"assigned"_s}, {u"state"_s, u"opened"_s}, {u"excludesDrafts"_s, false}}},
        {u"gitlab.review-requests"_s, u"scope:assigned"_s, QVariantMap{{u"scope"_s, u"assigned"_s}}},
        {u"gitlab.pipelines"_s, QString(), QVariantMap{{u"status"_s, u"failed"_s}, {u"ref"_s, QString()}}},
        {u"gitlab.pipelines"_s, u"status:waiting_for_resource"_s, QVariantMap{{u"status"_s, u"waiting_for_resource"_s}}},
        {u"gitlab.todos"_s, u"state:done"_s,
         QVariantMap{{u"state"_s, u"done"_s}, {u"actions"_s, QStringList()}, {u"types"_s, QStringList()}}},
        {u"gitlab.todos"_s, u"type:merge_request,epic"_s,
         QVariantMap{{u"state"_s, u"pending"_s}, {u"types"_s, QStringList{u"merge_request"_s, u"epic"_s}}}},
        {u"vercel.deployments"_s, QString(),
         QVariantMap{{u"team"_s, QString()}, {u"target"_s, QString()}, {u"states"_s, QStringList{u"error"_s}},
                     {u"checksFailed"_s, false}}},
        {u"vercel.stuck"_s, QString(), QVariantMap{{u"minutes"_s, 20}}},
        {u"vercel.domains"_s, QString(),
         QVariantMap{{u"problems"_s, QStringList{u"misconfigured"_s, u"unverified"_s}}, {u"certDays"_s, QVariant()}}},
        {u"vercel.domains"_s, u"cert:45d"_s, QVariantMap{{u"certDays"_s, 45}}},
        {u"rss.entries"_s, QString(), QVariantMap{{u"feed"_s, QString()}, {u"keywords"_s, QStringList()}}},
        {u"confluence.tasks"_s, QString(),
         QVariantMap{{u"spaces"_s, QStringList()}, {u"status"_s, u"open"_s}, {u"dueWithin"_s, QString()}}},
        {u"confluence.tasks"_s, u"status:overdue due-within:3d"_s, std::nullopt},
        {u"reminders.due"_s, QString(),
         QVariantMap{{u"lead"_s, QVariant()}, {u"leadShown"_s, 15}, {u"horizon"_s, QVariant()}, {u"horizonShown"_s, 24},
                     {u"priority"_s, QString()}}},
        {u"reminders.due"_s, u"lead:0m horizon:2d priority:high"_s,
         QVariantMap{{u"lead"_s, 0}, {u"leadShown"_s, 0}, {u"horizonShown"_s, 48}, {u"priority"_s, u"high"_s}}},
        {u"reminders.due"_s, u"horizon:0h"_s, std::nullopt},
        {u"reminders.due"_s, u"lead:1441m"_s, std::nullopt},
        {u"reminders.new"_s, u"lead:5m"_s, std::nullopt},
        {u"dockbadges.threshold"_s, u"app:com.example.chat above:5"_s,
         QVariantMap{{u"apps"_s, QStringList{u"com.example.chat"_s}}, {u"above"_s, 5}}},
        {u"dockbadges.threshold"_s, u"above:-1"_s, std::nullopt},
        {u"applemail.senders"_s, u"from:Ann@Example.com"_s,
         QVariantMap{{u"senders"_s, QStringList{u"ann@example.com"_s}}, {u"mailboxes"_s, QStringList()}}},
        {u"applemail.unread"_s, u"mailbox:Receipts"_s, std::nullopt},
    };
    return rows;
}

// Texts each form reads and writes back exactly as they stand.
const QList<std::pair<QString, QString>> &hostedFormRoundTrips()
{
    // To belong here a text must already have the writer's term order, spacing and units:
    // horizon:1d would not survive as horizon:24h, because 24 hours are written as 1d. 45 minutes
    // do not fill whole hours, so for:45m stays in minutes.
    static const QList<std::pair<QString, QString>> rows = {
        {u"gitlab.merge-requests"_s, u"scope:reviews state:all project:acme/api label:bug -is:draft"_s},
        {u"gitlab.issues"_s, u"scope:authored project:acme/web"_s},
        {u"gitlab.review-requests"_s, u"scope:reviews"_s},
        {u"gitlab.pipelines"_s, u"project:acme/api ref:main status:canceled"_s},
        {u"gitlab.releases"_s, u"project:acme/api is:tag"_s},
        {u"gitlab.todos"_s, u"state:done action:review_requested type:merge_request"_s},
        {u"vercel.deployments"_s, u"team:acme project:web target:preview state:error,canceled checks:failed"_s},
        {u"vercel.stuck"_s, u"project:web for:45m"_s},
        {u"vercel.domains"_s, u"project:web problem:misconfigured cert:45d"_s},
        {u"rss.entries"_s, u"feed:https://hnrss.org/newest?q=WORD keyword:Swift"_s},
        {u"confluence.tasks"_s, u"space:ENG status:overdue"_s},
        {u"reminders.due"_s, u"lead:15m horizon:1d list:all"_s},
        {u"reminders.new"_s, u"list:Work priority:low"_s},
        {u"dockbadges.threshold"_s, u"app:com.example.chat above:10"_s},
        {u"applemail.senders"_s, u"mailbox:inbox from:@example.org"_s},
    };
    return rows;
}

} // namespace

TEST(HostedFieldForms, ControlsWriteTheExactQuery)
{
    for (const HostedFormWrite &row : hostedFormWrites()) {
        // The rows share the same assertion lines, so the trace is what tells which kind and query
        // failed.
        SCOPED_TRACE(QString(row.kind + u" → "_s + row.query).toStdString());
        const QueryForm form = hostedFormOf(row.kind);
        // ASSERT leaves the whole test, so a form without a writer also ends the run for the rows
        // after it.
        ASSERT_TRUE(form.write);
        QVariantMap fields = form.blank;
        for (auto it = row.set.cbegin(); it != row.set.cend(); ++it)
            fields.insert(it.key(), it.value());
        // Order and spacing count in this comparison. A null QString equals an empty one, so
        // either satisfies a row that expects no text.
        EXPECT_EQ(form.write(fields), row.query);
    }
}

TEST(HostedFieldForms, QueriesShowTheirFields)
{
    for (const HostedFormRead &row : hostedFormReads()) {
        SCOPED_TRACE(QString(row.kind + u" ← "_s + row.query).toStdString());
        const QueryForm form = hostedFormOf(row.kind);
        ASSERT_TRUE(form.read);
        const std::optional<QVariantMap> read = form.read(row.query);
        // Both must be present or both absent. This has to come before the loop below, which
        // dereferences row.shown after checking only read.
        ASSERT_EQ(read.has_value(), row.shown.has_value());
        if (!read)
            continue;
        // value() returns an invalid QVariant for a key the reader left out, so such a key matches
        // a row's QVariant() but not an empty string or a zero.
        for (auto it = row.shown->cbegin(); it != row.shown->cend(); ++it)
            EXPECT_EQ(read->value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST(HostedFieldForms, ExamplesReadAndWriteBackUnchanged)
{
    for (const auto &[kind, query] : hostedFormRoundTrips()) {
        SCOPED_TRACE(QString(kind + u": "_s + query).toStdString());
        const QueryForm form = hostedFormOf(kind);
        const auto read = form.read(query);
        ASSERT_TRUE(read.has_value());
        // The reader's map goes to the writer as it is, with no blank form under it. The reader
        // therefore has to supply each field the writer needs to reproduce the text.
        EXPECT_EQ(form.write(*read), query);
    }
}

TEST(HostedFieldForms, EveryFormIsRegisteredWithItsView)
{
    QSet<QString> kinds;
    for (const HostedFormWrite &row : hostedFormWrites())
        kinds.insert(row.kind);
    // Counts the distinct kinds of the write table. It keeps the loop below from passing merely
    // because a kind's rows were removed, and has to be raised when a kind is added.
    EXPECT_EQ(kinds.size(), 17);
    for (const QString &kind : kinds) {
        const auto body = QueryBodies::find(kind);
        ASSERT_TRUE(body.has_value()) << kind.toStdString();
        // The body names its QML file relative to the Settings folder of the compiled-in
        // resources. A misspelt name or a file left out of the resources would otherwise show up
        // only when the editor loads the form.
        EXPECT_TRUE(QFile::exists(u":/qt/qml/Quenlark/Settings/"_s + body->fields)) << body->fields.toStdString();
    }
}

TEST(HostedFieldForms, MenusChipsAndExamples)
{
    using namespace HostedFieldOptions;
    // GitLab: the kind decides the lists.
    EXPECT_EQ(hostedLabels(gitLabWhose(u"gitlab.merge-requests"_s)),
              (QStringList{u"Assigned to me"_s, u"Waiting for my review"_s, u"Created by me"_s, u"All (needs a project)"_s}));
    // Issues have no reviewers, so the review choice is absent and later entries move up: "Created
    // by me" is at index 1 here and at 2 for merge requests.
    EXPECT_EQ(hostedLabels(gitLabWhose(u"gitlab.issues"_s)),
              (QStringList{u"Assigned to me"_s, u"Created by me"_s, u"All (needs a project)"_s}));
    // The label is for the user; the value is the word that lands in the query, as in
    // scope:authored.
    EXPECT_EQ(gitLabWhose(u"gitlab.issues"_s).at(1).toMap().value(u"value"_s), u"authored"_s);
    EXPECT_EQ(hostedLabels(gitLabStates(u"gitlab.merge-requests"_s)),
              (QStringList{u"Opened"_s, u"Merged"_s, u"Closed"_s, u"All"_s}));
    EXPECT_EQ(hostedLabels(gitLabStates(u"gitlab.issues"_s)), (QStringList{u"Opened"_s, u"Closed"_s, u"All"_s}));
    // Only the length and two positions are pinned: the first entry, matching the status an empty
    // pipelines query shows, and the tenth, whose title has its underscores turned into spaces.
    const QStringList statuses = hostedLabels(gitLabStatuses());
    EXPECT_EQ(statuses.size(), 11);
    EXPECT_EQ(statuses.first(), u"Failed"_s);
    EXPECT_EQ(statuses.at(9), u"Waiting for resource"_s);
    QStringList actionTitles;
    for (const QString &action : gitLabTodoActions())
        actionTitles.append(EditorMenuRules::chipTitle(action));
    EXPECT_EQ(actionTitles,
              (QStringList{u"Assigned"_s, u"Mentioned"_s, u"Directly addressed"_s, u"Review requested"_s, u"Build failed"_s,
                           u"Approval required"_s, u"Unmergeable"_s, u"Marked"_s, u"Merge train removed"_s,
                           u"Review submitted"_s, u"Member access requested"_s}));
    // Unlike the titles above, these are the raw query words, in the order the chips are laid out.
    EXPECT_EQ(gitLabTodoTypes(), (QStringList{u"merge_request"_s, u"issue"_s, u"commit"_s, u"epic"_s, u"alert"_s,
                                              u"design"_s, u"vulnerability"_s}));
    // Vercel.
    EXPECT_EQ(hostedLabels(vercelEnvironments()), (QStringList{u"Any"_s, u"Production"_s, u"Preview"_s}));
    // "Any" carries an empty string, the same target an empty deployments query shows, so choosing
    // it adds no target term.
    EXPECT_EQ(vercelEnvironments().first().toMap().value(u"value"_s), QString());
    // States get their titles from a function of their own, not from EditorMenuRules::chipTitle as
    // the GitLab actions do.
    QStringList stateTitles;
    for (const QString &state : vercelStates())
        stateTitles.append(vercelStateTitle(state));
    EXPECT_EQ(stateTitles, (QStringList{u"Failed"_s, u"Canceled"_s, u"Ready"_s, u"Building"_s, u"Queued"_s,
                                        u"Initializing"_s, u"Blocked"_s}));
    // 14 is already one of the standard choices, so the menu keeps its four entries with no
    // duplicate.
    EXPECT_EQ(hostedLabels(vercelCertificateDays(14)), (QStringList{u"7 days"_s, u"14 days"_s, u"30 days"_s, u"60 days"_s}));
    // A value outside the standard choices is inserted in numeric order, 45 between 30 and 60, so
    // a query with cert:45d has an entry to select.
    EXPECT_EQ(hostedLabels(vercelCertificateDays(45)),
              (QStringList{u"7 days"_s, u"14 days"_s, u"30 days"_s, u"45 days"_s, u"60 days"_s}));
    // A value below the smallest choice goes to the front. The unit is not inflected, so one day
    // reads "1 days".
    EXPECT_EQ(hostedLabels(vercelCertificateDays(1)).first(), u"1 days"_s);
    // Confluence tasks.
    EXPECT_EQ(hostedLabels(confluenceTaskShows()), (QStringList{u"Assigned and open"_s, u"Overdue only"_s}));
    EXPECT_EQ(hostedLabels(confluenceDueWindows()), (QStringList{u"Any time"_s, u"1 day"_s, u"3 days"_s, u"7 days"_s}));
    // The example feeds, in order, their capitals left for the user.
    QStringList titles;
    for (const QVariant &feed : exampleFeeds())
        titles.append(feed.toMap().value(u"title"_s).toString());
    EXPECT_EQ(titles, (QStringList{u"GitHub releases of a repository"_s, u"GitHub tags of a repository"_s,
                                   u"Hacker News front page"_s, u"Hacker News, stories mentioning a word"_s,
                                   u"A blog: The Go Blog"_s}));
    for (const QVariant &feed : exampleFeeds()) {
        const QString address = feed.toMap().value(u"feed"_s).toString();
        EXPECT_TRUE(address.startsWith(u"https://"_s)) << address.toStdString();
        // Every example reads as a feed query.
        EXPECT_TRUE(hostedFormOf(u"rss.entries"_s).read(u"feed:"_s + address).has_value()) << address.toStdString();
    }
    // OWNER and REPO must survive with their capitals, because they mark the parts the user has to
    // replace.
    EXPECT_TRUE(exampleFeeds().at(0).toMap().value(u"feed"_s).toString().endsWith(u"/OWNER/REPO/releases.atom"_s));
    EXPECT_TRUE(feedPlaceholder().endsWith(u"/feed.xml"_s));
    // Reminders priorities, highest first.
    EXPECT_EQ(hostedLabels(reminderPriorities()), (QStringList{u"High"_s, u"Medium"_s, u"Low"_s}));
}

TEST(HostedFieldForms, ChoosingOverdueClearsTheWindowInOneWrite)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"confluence.tasks"_s, QString(), u"status:open due-within:3d"_s));
    // Attached after openNew, so signals from opening the draft are not counted.
    QSignalSpy texts(&model, &MonitorEditorModel::queryTextChanged);
    // Both fields travel in one map and are merged before the text is written. Two setFormValue
    // calls would write a text after the first, with the old window still in it.
    model.setFormValues({{u"status"_s, u"overdue"_s}, {u"dueWithin"_s, QString()}});
    // One change, never the refused "status:overdue due-within:3d" between.
    EXPECT_EQ(texts.count(), 1);
    EXPECT_EQ(model.queryText(), u"status:overdue"_s);
    EXPECT_TRUE(model.queryBody()->formReadable());
    EXPECT_FALSE(model.queryBody()->asText());
}

TEST(HostedFieldForms, ShowingRewritesOnlyANewMonitor)
{
    // The forms that word the text when shown do so for a new monitor; a
    // saved one keeps its text (and its next check's baseline) until a
    // field changes.
    const struct {
        QString kind;
        QString query;
        // Expected text of the new monitor after writeBackForm. The first case shows three changes
        // at once: the terms are reordered, the extra spaces go and the default status:open is
        // spelled out.
        QString shownNew;
    } cases[] = {
        {u"confluence.tasks"_s, u"due-within:1d   space:ENG"_s, u"space:ENG status:open due-within:1d"_s},
        {u"reminders.due"_s, u"priority:high"_s, u"list:all priority:high"_s},
        {u"reminders.new"_s, u"priority:low"_s, u"list:all priority:low"_s},
        {u"dockbadges.threshold"_s, u"above:3 app:com.example.chat"_s, u"app:com.example.chat above:3"_s},
        {u"gitlab.review-requests"_s, u"scope:assigned"_s, u"scope:reviews"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        EditorHarness h;
        MonitorEditorModel fresh(h.services());
        ASSERT_TRUE(fresh.openNew(c.kind, QString(), c.query));
        // No view exists in this test, so it makes the call itself that a form makes when it is
        // shown.
        fresh.writeBackForm();
        EXPECT_EQ(fresh.queryText(), c.shownNew);
        // The same query as a saved file: header lines, a blank line, then the text. The final
        // newline belongs to the file and is not part of queryText.
        const QString path = h.write(u"shown.sql"_s, "-- name: Shown\n-- kind: " + c.kind.toUtf8() + "\n\n" + c.query.toUtf8() + "\n");
        MonitorEditorModel saved(h.services());
        ASSERT_TRUE(saved.openFile(path));
        saved.writeBackForm();
        // Compared with the query as typed, so even the triple space of the first case has to
        // survive.
        EXPECT_EQ(saved.queryText(), c.query);
        // If the write-back counted as an edit, merely opening a saved monitor would leave it with
        // unsaved changes.
        EXPECT_FALSE(saved.isEdited());
    }
}

TEST(HostedFieldForms, AWarningOutOfRangeKeepsTheFormWhileTyping)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"reminders.due"_s, QString(), u"list:all"_s));
    // "0" on the way to "0" hours is refused by the reader: the text takes
    // it, the fields stay.
    model.setFormValue(u"horizon"_s, 0);
    EXPECT_EQ(model.queryText(), u"horizon:0d list:all"_s);
    // Unreadable text and text mode are separate states. Here the text came from one of the form's
    // own fields, so the editor stays on the form; switching would take the field away in the
    // middle of typing.
    EXPECT_FALSE(model.queryBody()->formReadable());
    EXPECT_FALSE(model.queryBody()->asText());
    // The current text cannot be read back, so this write has to build on the fields kept from
    // before. That list:all is still there afterwards shows they were not lost.
    model.setFormValue(u"horizon"_s, 6);
    EXPECT_EQ(model.queryText(), u"horizon:6h list:all"_s);
    EXPECT_TRUE(model.queryBody()->formReadable());
    // The Warning field at its default still writes it.
    model.setFormValue(u"lead"_s, 15);
    // 15 is also what the field displays while lead is unset, yet setting it counts as a choice
    // and adds the term. It lands before horizon although it was set later.
    EXPECT_EQ(model.queryText(), u"lead:15m horizon:6h list:all"_s);
}
