// The GitLab, Vercel, web feed, Confluence tasks, reminders, Dock badges and
// Apple Mail forms on the editor page, offscreen: menus picked, keys typed,
// chips and switches clicked as a user would, and the exact query text read
// back; the Vercel lists from a loopback fixture, a refused one saying why.

#include "EditorHarness.h"
#include "EditorPageWindow.h"
#include "HostedServiceFixture.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Services/GitHub/GitHubProvider.h"
#include "Services/GitHub/GitHubRepositories.h"
#include "Services/Vercel/VercelProvider.h"
#include "Settings/Connectors/ChoicePickerModel.h"
#include "Support/Clock.h"

#include <QtCore/QDeadlineTimer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The editor page with what these forms need on top.
struct HostedPage : EditorPageWindow::Page {
    using Page::Page;
    // The form of the kind being edited, taken from the "item" property of the element that holds
    // it, or null when there is no such element.
    QObject *fields() const { return find(u"fields"_s) ? qvariant_cast<QObject *>(find(u"fields"_s)->property("item")) : nullptr; }
    // A menu's pick, as its pop-up sends it.
    void pick(const QString &menu, const QVariant &value)
    {
        QQuickItem *item = find(menu);
        ASSERT_NE(item, nullptr) << menu.toStdString();
        // The value goes out with the type the caller gave it: text for a scope or a state, a
        // number for the days and minutes menus.
        QMetaObject::invokeMethod(item, "picked", Q_ARG(QVariant, value));
        EditorPageWindow::settle();
    }
    // Keys typed into a field's input, which then has the keyboard.
    void type(QQuickItem *item, const QByteArray &keys, bool thenReturn = false)
    {
        ASSERT_NE(item, nullptr);
        auto *input = qvariant_cast<QQuickItem *>(item->property("input"));
        ASSERT_NE(input, nullptr);
        // Keys go to whichever item has the window's keyboard focus, so it is set, and given time
        // to take effect, before the first one. No End key is pressed: a selection made beforehand
        // stays, and the first accepted key replaces it.
        input->forceActiveFocus();
        EditorPageWindow::settle(30);
        // Each byte is sent as one key, so the text has to be plain ASCII.
        for (const char key : keys)
            QTest::keyClick(&window, key);
        // Return completes the last token of a token field; without it the text stays in the input
        // as unfinished typing.
        if (thenReturn)
            QTest::keyClick(&window, Qt::Key_Return);
        EditorPageWindow::settle();
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        // The click goes through the window at the item's centre instead of calling the item, so a
        // disabled or covered item does not react, just as for a user.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        EditorPageWindow::settle();
    }
    // The name belongs to the whole row, and the switch to click is its "toggle" property. A
    // missing row passes null on to click, which reports it.
    void clickSwitch(const QString &row) { click(find(row) ? qvariant_cast<QQuickItem *>(find(row)->property("toggle")) : nullptr); }
};

// A Vercel account on loopback: its teams listed, its projects refused
// unless a search is typed.
struct VercelFieldFixture {
    // Sets the routes, starts the service and then adds the connector "vc", whose requests go
    // through the fixture's fetcher.
    VercelFieldFixture() : vercel(u"api.vercel.com"_s)
    {
        vercel.routes().Get("/v2/teams", [](const httplib::Request &, httplib::Response &res) {
            // Slug and name differ in the first team, which lets a test tell the title shown,
            // "Acme Inc", from the value written, "acme".
            res.set_content(R"({"teams":[{"id":"t1","slug":"acme","name":"Acme Inc"},{"id":"t2","slug":"labs","name":"Labs"}]})",
                            "application/json");
        });
        vercel.routes().Get("/v10/projects", [](const httplib::Request &req, httplib::Response &res) {
            // Gives both outcomes from one address: the list loaded on show fails with 401, and
            // the later search finds one project.
            if (!req.has_param("search")) {
                res.status = 401;
                res.set_content(R"({"error":{"code":"forbidden","message":"Not authorized"}})", "application/json");
                return;
            }
            res.set_content(R"({"projects":[{"id":"p1","name":"web"}]})", "application/json");
        });
        vercel.start();
        provider = std::make_shared<VercelProvider>(store, vercel.fetcher());
        provider->add({{u"name"_s, u"vc"_s}, {u"token"_s, u"vcp_TESTTOKEN_1234567890"_s}});
    }
    WebTest::HostedServiceFixture vercel;
    QTemporaryDir home;
    // Needs home to be declared above it, because its initializer asks home for the file path.
    LocalConnectorStore store{home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>()};
    std::shared_ptr<VercelProvider> provider;
};

// Puts the provider in front of the harness's own. Call it before h.services() is handed to a
// model.
void hostedPagePrepend(EditorHarness &h, ConnectorRegistry::ProviderPointer provider)
{
    QList<ConnectorRegistry::ProviderPointer> providers{std::move(provider)};
    providers += h.registry.providers();
    h.registry = ConnectorRegistry(providers);
}

} // namespace

// Follows one query as it grows word by word. The words keep a fixed order, so each comparison can
// be made on the exact text.
TEST(HostedFieldFormsPage, GitLabMergeRequestsWrittenByMenusKeysAndASwitch)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"gitlab.merge-requests"_s));
    HostedPage p(model);
    ASSERT_NE(p.find(u"whoseMenu"_s), nullptr);
    // Merge requests have four choices here; the issues form shows three in a menu of the same
    // name.
    EXPECT_EQ(p.find(u"whoseMenu"_s)->property("options").toList().size(), 4);
    EXPECT_EQ(model.queryText(), QString()); // nothing written on show
    p.pick(u"whoseMenu"_s, u"authored"_s);
    EXPECT_EQ(model.queryText(), u"scope:authored"_s);
    p.pick(u"stateMenu"_s, u"merged"_s);
    // Two paths typed with a comma and a space make two chips; one typed
    // again adds nothing.
    p.type(p.find(u"projects"_s), "acme/api, acme/web", true);
    EXPECT_EQ(model.queryText(), u"scope:authored state:merged project:acme/api project:acme/web"_s);
    p.type(p.find(u"projects"_s), "acme/api", true);
    EXPECT_EQ(model.queryText(), u"scope:authored state:merged project:acme/api project:acme/web"_s);
    // Leaving drafts out is written as a negated word, with a minus in front of is:draft.
    p.clickSwitch(u"draftsSwitch"_s);
    EXPECT_EQ(model.queryText(), u"scope:authored state:merged project:acme/api project:acme/web -is:draft"_s);
}

// Each block has a model and a page of its own, which are gone before the next kind opens; only
// the harness is shared.
TEST(HostedFieldFormsPage, GitLabKindsShowTheirOwnRows)
{
    EditorHarness h;
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"gitlab.issues"_s));
        HostedPage p(model);
        EXPECT_EQ(p.find(u"whoseMenu"_s)->property("options").toList().size(), 3);
        EXPECT_EQ(p.find(u"stateMenu"_s)->property("options").toList().size(), 3);
        EXPECT_EQ(p.find(u"draftsSwitch"_s), nullptr);
    }
    {
        // Review requests: no menus, the switch, and a new monitor worded
        // with the reviews scope at once.
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"gitlab.review-requests"_s, QString(), u"scope:assigned"_s));
        HostedPage p(model);
        EXPECT_EQ(p.find(u"whoseMenu"_s), nullptr);
        EXPECT_NE(p.find(u"draftsSwitch"_s), nullptr);
        // The monitor was opened with scope:assigned, and showing the form alone has replaced it:
        // this kind always means reviews, and it has no menu to say otherwise.
        EXPECT_EQ(model.queryText(), u"scope:reviews"_s);
    }
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"gitlab.pipelines"_s, QString(), u"status:waiting_for_resource"_s));
        HostedPage p(model);
        // Reads the text shown inside the closed menu. The query's waiting_for_resource appears
        // there as words.
        EXPECT_EQ(EditorPageWindow::findShown(p.find(u"statusMenu"_s), u"current"_s)->property("text").toString(),
                  u"Waiting for resource"_s);
        p.type(p.find(u"refField"_s), "main");
        // The ref was typed last but stands first: words are written in the form's order, not in
        // the order of entry.
        EXPECT_EQ(model.queryText(), u"ref:main status:waiting_for_resource"_s);
    }
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"gitlab.todos"_s));
        HostedPage p(model);
        p.click(p.find(u"chip:review_requested"_s));
        p.click(p.find(u"chip:merge_request"_s));
        // Nobody picked state:pending. The form writes its default along with the first choice
        // made.
        EXPECT_EQ(model.queryText(), u"state:pending action:review_requested type:merge_request"_s);
        // A second click on a chip takes out its own word and leaves the other chip's alone.
        p.click(p.find(u"chip:review_requested"_s));
        EXPECT_EQ(model.queryText(), u"state:pending type:merge_request"_s);
    }
}

// The three blocks cover chips that may not all be off, a switch that brings its menu along, and a
// menu of durations.
TEST(HostedFieldFormsPage, VercelChipsKeepOneAndTheCertificateSwitchAddsItsMenu)
{
    EditorHarness h;
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"vercel.deployments"_s));
        HostedPage p(model);
        // An empty query means the state error. At least one state has to stay chosen, so the last
        // one left is disabled and cannot be clicked off.
        EXPECT_FALSE(p.find(u"chip:error"_s)->isEnabled()); // the only one chosen
        p.click(p.find(u"chip:ready"_s));
        EXPECT_EQ(model.queryText(), u"state:error,ready"_s);
        EXPECT_TRUE(p.find(u"chip:error"_s)->isEnabled());
        // Possible only now that ready is chosen too. Afterwards ready is the last one left, and
        // the lock moves to it.
        p.click(p.find(u"chip:error"_s));
        EXPECT_EQ(model.queryText(), u"state:ready"_s);
        EXPECT_FALSE(p.find(u"chip:ready"_s)->isEnabled());
        p.pick(u"environmentMenu"_s, u"production"_s);
        p.clickSwitch(u"checksSwitch"_s);
        EXPECT_EQ(model.queryText(), u"target:production state:ready checks:failed"_s);
    }
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"vercel.domains"_s));
        HostedPage p(model);
        EXPECT_EQ(p.find(u"certificateDays"_s), nullptr);
        p.clickSwitch(u"certificatesSwitch"_s);
        // Switching on writes a usable value at once, 14 days, so the query never holds a cert
        // word without a number.
        EXPECT_EQ(model.queryText(), u"cert:14d"_s);
        ASSERT_NE(p.find(u"certificateDays"_s), nullptr);
        EXPECT_EQ(p.find(u"certificateDays"_s)->property("options").toList().size(), 4);
        p.pick(u"certificateDays"_s, 30);
        EXPECT_EQ(model.queryText(), u"cert:30d"_s);
        // Switching off removes the word whatever number it had, and the menu of days goes with
        // it.
        p.clickSwitch(u"certificatesSwitch"_s);
        EXPECT_EQ(model.queryText(), QString());
        EXPECT_EQ(p.find(u"certificateDays"_s), nullptr);
    }
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"vercel.stuck"_s));
        HostedPage p(model);
        // No word in the query stands for the default of 20 minutes, which the menu still shows.
        EXPECT_EQ(EditorPageWindow::findShown(p.find(u"stuckMenu"_s), u"current"_s)->property("text").toString(), u"20 minutes"_s);
        // The menu's values are minutes, and a full hour is written in the larger unit: 60 becomes
        // 1h.
        p.pick(u"stuckMenu"_s, 60);
        EXPECT_EQ(model.queryText(), u"for:1h"_s);
    }
}

// One page loads two lists, one that works and one that is refused, and then a search gets through
// on the refused one.
TEST(HostedFieldFormsPage, VercelListsLoadFromTheAccountAndSayWhyTheyFail)
{
    EditorHarness h;
    VercelFieldFixture fixture;
    hostedPagePrepend(h, fixture.provider);
    // Answers are kept outside this test's own objects. Forgetting them makes the lists come from
    // this fixture and not from an earlier load.
    ChoiceSource::forgetAnswers();
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"vercel.deployments"_s, u"vc"_s, QString()));
    HostedPage p(model);
    // The teams load under the token's own team.
    QQuickItem *team = p.find(u"teamPicker"_s);
    ASSERT_NE(team, nullptr);
    auto *teams = qvariant_cast<ChoicePickerModel *>(team->property("model"));
    ASSERT_NE(teams, nullptr);
    // Waits for both conditions: a list that is loaded may be loading again, and its choices could
    // still change.
    ASSERT_TRUE(editorWaitFor([&] { return teams->loaded() && !teams->loading(); }, 5000));
    ASSERT_EQ(teams->choices().size(), 2);
    EXPECT_EQ(teams->choices().first().title, u"Acme Inc"_s);
    // Picks by slug, which is what the query stores, and not by the title the menu shows.
    p.pick(u"choiceMenu"_s, u"acme"_s);
    EXPECT_EQ(model.queryText(), u"team:acme"_s);
    // The projects are refused: the field says why and takes typed names.
    QQuickItem *projects = p.find(u"projects"_s);
    ASSERT_NE(projects, nullptr);
    auto *picker = qvariant_cast<ChoicePickerModel *>(projects->property("picker"));
    ASSERT_NE(picker, nullptr);
    // A refusal leaves the list without choices, so the wait is for the problem text and not for
    // loaded().
    ASSERT_TRUE(editorWaitFor([&] { return !picker->problem().isEmpty() && !picker->loading(); }, 5000));
    EXPECT_TRUE(picker->problem().startsWith(u"Couldn't load the list: "_s)) << picker->problem().toStdString();
    EXPECT_TRUE(picker->problem().endsWith(u" Type the values instead."_s)) << picker->problem().toStdString();
    QQuickItem *problem = EditorPageWindow::findShown(projects, u"choiceProblem"_s);
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->property("text").toString(), picker->problem());
    // A search is sent once typing pauses, encoded, within the chosen team.
    auto clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc()));
    // Set before the keys are typed, so that the pause is measured on a clock only the test moves.
    picker->setClock(clock);
    // No Return follows, so the text stays a search and does not become a project; the last check,
    // that the query is unchanged, rests on this.
    p.type(EditorPageWindow::findShown(projects, u"tokens"_s), "../x");
    EXPECT_EQ(picker->search(), u"../x"_s);
    clock->advanceMSecs(ChoicePickerModel::searchPauseMs);
    // Moving the clock starts nothing by itself. The tick compares the time with the last key and
    // sends the search once the pause is over.
    picker->tick();
    ASSERT_TRUE(editorWaitFor([&] { return picker->loaded() && !picker->loading() && !picker->choices().isEmpty(); }, 5000));
    EXPECT_EQ(picker->choices().first().title, u"web"_s);
    bool searched = false;
    for (const auto &request : fixture.vercel.requestsTo(u"api.vercel.com"_s))
        if (request.path.find("search=") != std::string::npos) {
            // The slash must travel as %2F. Sent bare, "../x" would no longer be one plain value
            // within the address.
            EXPECT_NE(request.path.find("search=..%2Fx"), std::string::npos) << request.path;
            EXPECT_NE(request.path.find("slug=acme"), std::string::npos) << request.path;
            searched = true;
        }
    // The checks in the loop run only for requests that carry a search, so without this one a
    // search never sent would go unnoticed.
    EXPECT_TRUE(searched);
    EXPECT_EQ(model.queryText(), u"team:acme"_s);
}

// The address can come from the keyboard or from an example, while the keywords belong to the user
// and outlast both.
TEST(HostedFieldFormsPage, AnExampleFeedReplacesTheAddressOnly)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"rss.entries"_s));
    HostedPage p(model);
    QQuickItem *feed = p.find(u"feedField"_s);
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->property("placeholder").toString(), u"https://blog.example.com/feed.xml"_s);
    p.type(feed, "https://blog.example.com/a.xml");
    EXPECT_EQ(model.queryText(), u"feed:https://blog.example.com/a.xml"_s);
    // In this field a space ends a token as well, so "Swift Qt" with Return gives two keyword
    // words.
    p.type(p.find(u"keywords"_s), "Swift Qt", true);
    EXPECT_EQ(model.queryText(), u"feed:https://blog.example.com/a.xml keyword:Swift keyword:Qt"_s);
    // While the address field has the keyboard, an example chosen from the
    // menu replaces what was typed, capitals included; the keywords stay.
    p.type(feed, "x");
    ASSERT_NE(p.fields(), nullptr);
    // Called on the form itself with no click, so the address field still has the keyboard when
    // the new address arrives.
    QMetaObject::invokeMethod(p.fields(), "startFrom", Q_ARG(QVariant, u"https://github.com/OWNER/REPO/tags.atom"_s));
    EditorPageWindow::settle();
    EXPECT_EQ(model.queryText(), u"feed:https://github.com/OWNER/REPO/tags.atom keyword:Swift keyword:Qt"_s);
    // The field has to show the example even while it is being edited; otherwise the next key
    // would write the old text back over the query.
    EXPECT_EQ(feed->property("text").toString(), u"https://github.com/OWNER/REPO/tags.atom"_s);
    // The menu offers the five examples.
    p.click(p.find(u"startFrom"_s));
    // Looked up from the window's content item, since a pop-up is drawn over the page and not
    // inside the form.
    EXPECT_NE(EditorPageWindow::findShown(p.window.contentItem(), u"example:https://news.ycombinator.com/rss"_s), nullptr);
    // A pick from the menu closes it and starts from that feed.
    p.click(EditorPageWindow::findShown(p.window.contentItem(), u"example:https://news.ycombinator.com/rss"_s));
    EXPECT_EQ(model.queryText(), u"feed:https://news.ycombinator.com/rss keyword:Swift keyword:Qt"_s);
    EXPECT_EQ(feed->property("text").toString(), u"https://news.ycombinator.com/rss"_s);
    EXPECT_EQ(EditorPageWindow::findShown(p.window.contentItem(), u"example:https://news.ycombinator.com/rss"_s), nullptr);
}

// Overdue and a window of days to come exclude each other, so choosing one has to remove the other
// from the query and from the form.
TEST(HostedFieldFormsPage, ConfluenceOverdueClearsAndDisablesTheWindow)
{
    EditorHarness h;
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"confluence.tasks"_s));
    HostedPage p(model);
    EXPECT_EQ(model.queryText(), u"status:open"_s); // a new monitor is worded when shown
    p.pick(u"dueMenu"_s, u"3d"_s);
    EXPECT_EQ(model.queryText(), u"status:open due-within:3d"_s);
    p.pick(u"showMenu"_s, u"overdue"_s);
    // The word due-within:3d goes in the same step as the status changes, so the two never stand
    // in the query together.
    EXPECT_EQ(model.queryText(), u"status:overdue"_s);
    EXPECT_FALSE(p.find(u"dueMenu"_s)->isEnabled());
    // The form can still express this query, so the editor must not fall back to showing it as
    // text.
    EXPECT_FALSE(model.queryBody()->asText());
    p.pick(u"showMenu"_s, u"open"_s);
    EXPECT_TRUE(p.find(u"dueMenu"_s)->isEnabled());
    // The window picked earlier is not restored: the menu is enabled again but shows "Any time",
    // as the query has no due word.
    EXPECT_EQ(EditorPageWindow::findShown(p.find(u"dueMenu"_s), u"current"_s)->property("text").toString(), u"Any time"_s);
    p.type(p.find(u"spaces"_s), "ENG", true);
    EXPECT_EQ(model.queryText(), u"space:ENG status:open"_s);
}

// The number fields accept keys one at a time, so the query passes through values that are
// incomplete or refused, and the form has to stay usable through them.
TEST(HostedFieldFormsPage, RemindersNumbersKeepDigitsAndOnePriority)
{
    EditorHarness h;
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"reminders.new"_s));
        HostedPage p(model);
        EXPECT_EQ(p.find(u"leadField"_s), nullptr);
        EXPECT_EQ(p.find(u"horizonField"_s), nullptr);
        EXPECT_NE(p.find(u"lists"_s), nullptr);
        // A new monitor is worded as soon as it is shown, starting with all lists.
        EXPECT_EQ(model.queryText(), u"list:all"_s);
    }
    MonitorEditorModel model(h.services());
    ASSERT_TRUE(model.openNew(u"reminders.due"_s));
    HostedPage p(model);
    QQuickItem *lead = p.find(u"leadField"_s);
    ASSERT_NE(lead, nullptr);
    auto *leadInput = qvariant_cast<QQuickItem *>(lead->property("input"));
    EXPECT_EQ(leadInput->property("text").toString(), u"15"_s);
    // This default is only displayed: once the lead has been changed, the query still has no
    // horizon word.
    EXPECT_EQ(qvariant_cast<QQuickItem *>(p.find(u"horizonField"_s)->property("input"))->property("text").toString(), u"24"_s);
    // Select all, then letters and a 0: the letters drop, 0 warns when overdue.
    leadInput->forceActiveFocus();
    // Selects the 15, so that the digits typed next replace it and do not follow it.
    QTest::keyClick(&p.window, Qt::Key_A, Qt::ControlModifier);
    p.type(lead, "a0b");
    EXPECT_EQ(leadInput->property("text").toString(), u"0"_s);
    // The letters never reach the field, so "a0b" leaves 0, written as 0m. Zero is a value in its
    // own right here and does not drop the word.
    EXPECT_EQ(model.queryText(), u"lead:0m list:all"_s);
    // "Show the next" at 0 is refused by the reader: the form stays while typing.
    QQuickItem *horizon = p.find(u"horizonField"_s);
    qvariant_cast<QQuickItem *>(horizon->property("input"))->forceActiveFocus();
    QTest::keyClick(&p.window, Qt::Key_A, Qt::ControlModifier);
    p.type(horizon, "0");
    EXPECT_EQ(model.queryText(), u"lead:0m horizon:0d list:all"_s);
    EXPECT_FALSE(model.queryBody()->asText());
    ASSERT_NE(p.find(u"horizonField"_s), nullptr);
    // Nothing is selected this time, so the 6 is typed onto the field's 0; the query must hold 6h
    // and not a number with the zero in it.
    p.type(horizon, "6");
    EXPECT_EQ(model.queryText(), u"lead:0m horizon:6h list:all"_s);
    // Medium, then High: only High; High off: none.
    p.click(p.find(u"priority:medium"_s));
    EXPECT_EQ(model.queryText(), u"lead:0m horizon:6h list:all priority:medium"_s);
    // The priorities look like separate buttons but allow one at a time, so high replaces medium
    // in the query, and medium loses its check.
    p.click(p.find(u"priority:high"_s));
    EXPECT_EQ(model.queryText(), u"lead:0m horizon:6h list:all priority:high"_s);
    EXPECT_FALSE(p.find(u"priority:medium"_s)->property("checked").toBool());
    // Clicking the chosen one again is the way back to no priority at all.
    p.click(p.find(u"priority:high"_s));
    EXPECT_EQ(model.queryText(), u"lead:0m horizon:6h list:all"_s);
}

TEST(HostedFieldFormsPage, DockBadgesAndAppleMailShowTheirKindsRows)
{
    EditorHarness h;
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"dockbadges.new"_s));
        HostedPage p(model);
        // Only the threshold kind has a number to compare with, so the field is absent here.
        EXPECT_EQ(p.find(u"aboveField"_s), nullptr);
        EXPECT_EQ(model.queryText(), u"app:all"_s);
    }
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"dockbadges.threshold"_s));
        HostedPage p(model);
        QQuickItem *above = p.find(u"aboveField"_s);
        ASSERT_NE(above, nullptr);
        EXPECT_EQ(qvariant_cast<QQuickItem *>(above->property("input"))->property("text").toString(), u"0"_s);
        qvariant_cast<QQuickItem *>(above->property("input"))->forceActiveFocus();
        QTest::keyClick(&p.window, Qt::Key_A, Qt::ControlModifier);
        // The x is dropped and the digits on both sides join, so "1x2" is the number 12.
        p.type(above, "1x2");
        EXPECT_EQ(model.queryText(), u"app:all above:12"_s);
        p.type(EditorPageWindow::findShown(p.find(u"apps"_s), u"tokens"_s), "com.example.chat", true);
        // The first application named replaces app:all, since "all" beside a single name would
        // make the name pointless.
        EXPECT_EQ(model.queryText(), u"app:com.example.chat above:12"_s);
        // A listed application's name, in any case, is stored as its id.
        auto *apps = qvariant_cast<ChoicePickerModel *>(p.find(u"apps"_s)->property("picker"));
        ASSERT_NE(apps, nullptr);
        // The list has to be there first: it is what turns a typed name into an id.
        ASSERT_TRUE(editorWaitFor([&] { return apps->loaded() && !apps->loading(); }, 5000));
        // Typed in small letters and stored as org.telegram.desktop. The identifier typed before
        // it was kept just as it was entered.
        p.type(EditorPageWindow::findShown(p.find(u"apps"_s), u"tokens"_s), "telegram", true);
        EXPECT_EQ(model.queryText(), u"app:com.example.chat app:org.telegram.desktop above:12"_s);
    }
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"applemail.unread"_s));
        HostedPage p(model);
        // The senders field belongs to the applemail.senders kind, opened in the last block.
        EXPECT_EQ(p.find(u"senders"_s), nullptr);
        EXPECT_EQ(model.queryText(), u"mailbox:inbox"_s); // a new monitor starts on the inboxes
        // There is no Mail here: the list says so, and mailboxes are typed.
        auto *mailboxes = qvariant_cast<ChoicePickerModel *>(p.find(u"mailboxes"_s)->property("picker"));
        ASSERT_NE(mailboxes, nullptr);
        ASSERT_TRUE(editorWaitFor([&] { return !mailboxes->problem().isEmpty() && !mailboxes->loading(); }, 5000));
        EXPECT_TRUE(mailboxes->problem().startsWith(u"Couldn't load the list: Apple Mail exists only on macOS"_s))
            << mailboxes->problem().toStdString();
        // A failed list does not block the field. The typed mailbox joins mailbox:inbox here,
        // unlike app:all, which gives way to the first name.
        p.type(EditorPageWindow::findShown(p.find(u"mailboxes"_s), u"tokens"_s), "Work/Clients", true);
        EXPECT_EQ(model.queryText(), u"mailbox:inbox mailbox:Work/Clients"_s);
    }
    {
        MonitorEditorModel model(h.services());
        ASSERT_TRUE(model.openNew(u"applemail.senders"_s, QString(), u"mailbox:Work/Clients"_s));
        HostedPage p(model);
        ASSERT_NE(p.find(u"senders"_s), nullptr);
        EXPECT_EQ(model.queryText(), u"mailbox:Work/Clients"_s); // mailboxes it has are kept
        // The space separates two senders, and the leading @ of the second is kept in its word.
        p.type(p.find(u"senders"_s), "ann@example.com @example.org", true);
        EXPECT_EQ(model.queryText(), u"mailbox:Work/Clients from:ann@example.com from:@example.org"_s);
    }
}

// The repository tokens of the GitHub forms suggest what the token can see and
// say under the field whether it sees every "owner/name" typed.
TEST(HostedFieldFormsPage, GitHubRepositoryTokensSayWhatTheTokenCannotSee)
{
    WebTest::HostedServiceFixture github(u"api.github.com"_s);
    // The token sees exactly these two repositories. The second entry has no permissions object
    // and must still count as seen.
    github.routes().Get("/user/repos", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"([{"full_name":"acme/api","private":true,"permissions":{"admin":false,"maintain":false,"push":true,"triage":true,"pull":true}},)"
                        R"({"full_name":"acme/web","private":false}])",
                        "application/json");
    });
    github.start();
    QTemporaryDir home;
    LocalConnectorStore store(home.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    // Gets a new cache of its own, so no repository list from another provider can answer for this
    // account.
    auto provider = std::make_shared<GitHubProvider>(store, github.fetcher(), std::make_shared<GitHubRepositoryCache>());
    provider->add({{u"name"_s, u"work"_s}, {u"token"_s, u"github_pat_11TESTTOKEN"_s}});
    EditorHarness h;
    hostedPagePrepend(h, provider);
    // Has to come before the page is shown, so that the suggestions are fetched anew from this
    // fixture.
    ChoiceSource::forgetAnswers();
    MonitorEditorModel model(h.services());
    // One repository from the list and one outside it, so the message must name acme/secret and
    // leave out acme/api.
    ASSERT_TRUE(model.openNew(u"github.releases"_s, u"work"_s, u"repo:acme/api repo:acme/secret"_s));
    HostedPage p(model);
    QQuickItem *reach = p.find(u"reach"_s);
    ASSERT_NE(reach, nullptr);
    // The check runs in the background. Waiting for the text to move on from its first state keeps
    // the test from comparing too early.
    ASSERT_TRUE(editorWaitFor([&] { return reach->property("text").toString() != u"Checking access…"_s; }, 5000));
    EXPECT_EQ(reach->property("text").toString(),
              u"This token can't see acme/secret. A public repository still works; for a private one, add it under "
              u"Repository access on the token's page on GitHub."_s);
    // "ACME/web" counts as the listed acme/web, because the names are compared without regard to
    // case.
    model.setFormValue(u"repositories"_s, QStringList{u"acme/api"_s, u"ACME/web"_s});
    ASSERT_TRUE(editorWaitFor([&] { return reach->property("text").toString() == u"Access confirmed"_s; }, 5000));
    // An organization alone is not judged: nothing to say.
    model.setFormValue(u"repositories"_s, QStringList{u"acme"_s});
    ASSERT_TRUE(editorWaitFor([&] { return !reach->isVisible(); }, 5000));
}
