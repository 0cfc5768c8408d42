// The Monitors pane in the settings window on a real X display, over the
// real watch center and a temporary watches folder, driven with xdotool as
// a user would.
#include "MonitorsFixture.h"

#include "HostedServiceFixture.h"
#include "SQL/SQLServerProviders.h"
#include "Services/GitHub/GitHubProvider.h"
#include "Services/GitHub/GitHubRepositories.h"
#include "Settings/Monitors/MonitorPageModel.h"
#include "Settings/General/GeneralPaneModel.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Editor/MonitorEditorServices.h"
#include "Settings/Window/WatchCenterSettingsSources.h"
#include "TestSupport/TestSupport.h"
#include "Transports/WireStream.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Polls the expression every 20 ms for up to 10000 ms of counted waiting, about 500 rounds.
// QTest::qWait runs the event loop, so bindings, timers and queued signals move on between polls.
// The expression is evaluated again in EXPECT_TRUE, so it has to be free of side effects. A
// timeout is recorded without ending the test, which is why pointers that are dereferenced next
// often get an ASSERT_NE of their own. The do/while wrapper makes it a single statement, usable
// under an if without braces.
#define MONITORS_WAIT_UNTIL(expr)                                                                                  \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < 10000; waited += 20)                                              \
            QTest::qWait(20);                                                                                      \
        EXPECT_TRUE(expr) << #expr;                                                                                \
    } while (0)

using namespace MonitorsTest;

namespace {

// A property of one of the editor page's cards ("header", "queryBody", "footer"…).
QVariant editorCard(QObject *editor, const char *card, const char *name)
{
    // An unknown card, or one not set yet, yields a null pointer here and an empty QVariant below,
    // which reads as false or an empty string. Tests can therefore poll a card before the editor
    // has filled it, but the editor itself must not be null.
    QObject *held = editor->property(card).value<QObject *>();
    return held ? held->property(name) : QVariant();
}

// Holds one settings window and the objects beneath it. A test first fills home with monitor
// files, rows or extra providers, then calls open(), and from there acts through item(), hover()
// and click() or moves the navigation directly. Lookups go through the live item tree and input
// goes through the X server, so nearly every step is followed by a wait.
class MonitorsWindowTest : public ::testing::Test {
protected:
    // The window is not opened here, because many tests must write files and set providers in home
    // before open() builds the watch center.
    void SetUp() override
    {
        QString display;
        QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    }

    // Builds the stack from the bottom up: watch center, settings, sources, pane, controller,
    // window. Later objects take pointers or references to earlier ones, so the order matters. It
    // returns void because the ASSERT macros need that.
    void open()
    {
        center = home.center();
        center->start(false, std::nullopt);
        // The ini file lives in the test's own folder, so window state and preferences do not
        // touch the user's settings. The pointer is shared because the General pane test hands the
        // same settings to its model.
        defaults = std::make_shared<QSettings>(home.dir.filePath(QStringLiteral("window.ini")), QSettings::IniFormat);
        engine.addImportPath(QStringLiteral(QUENLARK_QML_DIR));
        // The lambda asks the center for a registry at the time it is called, so the center has to
        // outlive the sources.
        sources = std::make_unique<WatchCenterSettingsSources>(*center, [this] { return center->makeRegistry(); });
        pane = std::make_unique<MonitorsPaneModel>(*center, &navigation);
        // The editor the pane opens works on this watch center, as the application's does.
        MonitorEditorServices::install(MonitorEditorServices::of(center.get()));
        controller = std::make_unique<SettingsWindowController>(&engine, &navigation, sources.get(), defaults);
        // The controller gets a raw pointer to the pane while the fixture keeps ownership, so the
        // controller must go before the pane does.
        controller->addPane(QStringLiteral("monitors"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/MonitorsPane.qml")),
                            pane.get(), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/MonitorHeaderTools.qml")));
        // The section is chosen before the window is shown, so it comes up on the Monitors pane
        // without a click in the sidebar.
        navigation.setSection(SettingsSection::monitors);
        controller->show(true);
        window = controller->window();
        ASSERT_NE(window, nullptr);
        // xdotool acts on screen positions, so the window has to be exposed on the display before
        // the first hover or click can land on it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        MONITORS_WAIT_UNTIL(window->isActive());
    }

    // Takes the window down first, while the models and the center it shows are still alive, then
    // lets pending writes finish before home is destroyed. The center is null when a test ended
    // before open(), for instance when a required server setting was missing.
    void TearDown() override
    {
        controller.reset();
        if (center)
            MONITORS_WAIT_UNTIL(center->writesIdle());
    }

    // Searches depth first through the visual children and returns the first visible item with
    // that object name, or null. QQuickItem::isVisible() also reflects hidden ancestors, so a
    // button in a hidden group does not match. An item scrolled out of its view still counts as
    // visible, and click() deals with that.
    static QQuickItem *find(QQuickItem *from, const QString &name)
    {
        if (from->objectName() == name && from->isVisible())
            return from;
        for (QQuickItem *child : from->childItems())
            if (QQuickItem *found = find(child, name))
                return found;
        return nullptr;
    }
    // Searches the whole window anew on each call. Delegates can be destroyed and made again when
    // a model changes, so waits call this again instead of keeping an old pointer.
    QQuickItem *item(const QString &name) const { return find(window->contentItem(), name); }
    // A null container or a label that is not found gives an empty string, so this can be polled
    // while a row is being replaced.
    QString text(QQuickItem *within, const QString &name) const
    {
        QQuickItem *found = within ? find(within, name) : nullptr;
        return found ? found->property("text").toString() : QString();
    }

    // xdotool's mousemove takes screen coordinates, hence mapToGlobal. An item of 100 by 20 whose
    // corner is at (300, 200) on screen gives (350, 210).
    QPoint centre(QQuickItem *target) const
    {
        return target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    // Moves the real pointer without clicking, to bring up controls that show under it. Unlike
    // click(), it does not scroll, so the target must already be in view.
    void hover(QQuickItem *target)
    {
        ASSERT_NE(target, nullptr);
        // The position is read after this pause, so a layout change or animation under way has
        // time to settle first.
        QTest::qWait(300);
        const QPoint at = centre(target);
        TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }
    // Scrolls the page that holds the item until the item shows, as a user would.
    void reveal(QQuickItem *target)
    {
        // Walks up to the nearest enclosing flickable and adjusts that one alone; outer ones stay
        // as they are. The class is matched by name because QQuickFlickable is declared in Qt's
        // private headers, and inherits() also accepts subclasses such as ListView.
        for (QQuickItem *up = target->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable"))
                continue;
            QQuickItem *content = up->property("contentItem").value<QQuickItem *>();
            if (!content)
                return;
            // Mapped into the content item, the position does not change with scrolling and can be
            // compared directly with contentY.
            const QPointF at = target->mapToItem(content, QPointF(0, 0));
            const qreal height = up->height();
            const qreal contentY = up->property("contentY").toReal();
            // Scrolls when the item is not wholly in view, placing its top a third of the way
            // down. With a height of 600 and contentY 0, an item at 900 that is 30 tall ends at
            // 930, so contentY becomes 900 - 200 = 700. An item at 100 would give -100, which is
            // raised to 0.
            if (at.y() < contentY || at.y() + target->height() > contentY + height)
                up->setProperty("contentY", std::max<qreal>(0, at.y() - height / 3));
            return;
        }
    }
    // The null check comes first because reveal() dereferences the target. Scrolling comes before
    // the pause and the position after it, so the click is aimed at where the item ends up.
    void click(QQuickItem *target)
    {
        ASSERT_NE(target, nullptr);
        reveal(target);
        QTest::qWait(300);
        const QPoint at = centre(target);
        // Move and click go in one xdotool call, which leaves little room for something else to
        // move the pointer between them.
        TestSupport::runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                                         QStringLiteral("click"), QStringLiteral("1")});
    }

    // Declared first and so destroyed last, after everything that works on its folder.
    Home home;
    std::unique_ptr<WatchCenter> center;
    std::shared_ptr<QSettings> defaults;
    SettingsNavigation navigation;
    QQmlEngine engine;
    std::unique_ptr<WatchCenterSettingsSources> sources;
    std::unique_ptr<MonitorsPaneModel> pane;
    // Declared after the objects it points to, so it is destroyed before them even without the
    // reset in TearDown().
    std::unique_ptr<SettingsWindowController> controller;
    // Obtained from the controller and not owned here; item() must not be called once the
    // controller has been reset.
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(MonitorsWindowTest, CheckNowFromTheRowReachesTheWatchCenterAndTheRowUpdates)
{
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    // Three rows, so that the count shown after the check can be told apart from the dash shown
    // before it.
    home.shared->rows = {{QStringLiteral("1"), QStringLiteral("Ada")}, {QStringLiteral("2"), QStringLiteral("Bo")},
                         {QStringLiteral("3"), QStringLiteral("Cy")}};
    open();
    const QString rowName = QStringLiteral("monitorRow:orders.sql");
    MONITORS_WAIT_UNTIL(item(rowName) != nullptr);
    QQuickItem *row = item(rowName);
    EXPECT_EQ(item(QStringLiteral("notBuilt")), nullptr);
    // Before the first result the row shows an em dash instead of a number. This also shows that
    // no check has finished before the click below.
    EXPECT_EQ(text(row, QStringLiteral("count")), QStringLiteral("\u2014"));
    EXPECT_EQ(text(row, QStringLiteral("state")), QStringLiteral("Waiting"));

    hover(row);
    // The check button becomes findable once the pointer is over the row, so the hover has to come
    // before the lookup.
    MONITORS_WAIT_UNTIL(item(QStringLiteral("check:orders.sql")) != nullptr);
    click(item(QStringLiteral("check:orders.sql")));
    // The run counter shows that the click reached the query itself; the two waits after it show
    // that the result came back to the row.
    MONITORS_WAIT_UNTIL(home.shared->runs == 1);
    MONITORS_WAIT_UNTIL(text(item(rowName), QStringLiteral("count")) == u"3");
    MONITORS_WAIT_UNTIL(text(item(rowName), QStringLiteral("state")) != u"Waiting");
}

TEST_F(MonitorsWindowTest, DeleteAsksThenMovesTheFileToTheTrash)
{
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    home.write(QStringLiteral("refunds.sql"), monitorText(QStringLiteral("Refunds")));
    open();
    MONITORS_WAIT_UNTIL(item(QStringLiteral("monitorRow:orders.sql")) != nullptr);
    hover(item(QStringLiteral("monitorRow:orders.sql")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("trash:orders.sql")) != nullptr);
    click(item(QStringLiteral("trash:orders.sql")));
    // The first click only asks: the navigation records which file is in question, and the file
    // must still be there until the confirming button is pressed.
    MONITORS_WAIT_UNTIL(navigation.deletingMonitor() == QStringLiteral("orders.sql"));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("delete")) != nullptr);
    EXPECT_TRUE(home.exists(QStringLiteral("orders.sql")));
    click(item(QStringLiteral("delete")));
    MONITORS_WAIT_UNTIL(!home.exists(QStringLiteral("orders.sql")));
    // The file keeps its name in the trash, so it was moved there and not just removed.
    EXPECT_TRUE(QFile::exists(QDir(home.trash()).filePath(QStringLiteral("orders.sql"))));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("monitorRow:orders.sql")) == nullptr);
    // The second monitor is there to show that deleting one leaves its neighbour in the list.
    EXPECT_NE(item(QStringLiteral("monitorRow:refunds.sql")), nullptr);
}

TEST_F(MonitorsWindowTest, TheEmptyStateOpensTheEditorOnATemplateAndCancelGoesToItsKinds)
{
    open();
    MONITORS_WAIT_UNTIL(item(QStringLiteral("noMonitors")) != nullptr);
    // Card names are built as "template:", the kind id, a slash and the example's title.
    const QString card = QStringLiteral("template:localdev.ports/A new dev server");
    MONITORS_WAIT_UNTIL(item(card) != nullptr);
    click(item(card));
    MONITORS_WAIT_UNTIL(pane->page() == u"editor");
    MONITORS_WAIT_UNTIL(item(QStringLiteral("monitorEditorPage")) != nullptr);
    QObject *editor = item(QStringLiteral("monitorEditorPage"))->property("model").value<QObject *>();
    ASSERT_NE(editor, nullptr);
    MONITORS_WAIT_UNTIL(editorCard(editor, "header", "isOpen").toBool());
    // The kind and the query both come from the template: the id is the part of the card's name
    // before the slash.
    EXPECT_EQ(editor->property("kindId").toString(), QStringLiteral("localdev.ports"));
    EXPECT_EQ(editor->property("queryText").toString(), QStringLiteral("port:3000-9999"));
    MONITORS_WAIT_UNTIL(editorCard(editor, "header", "title").toString() == QStringLiteral("A new dev server"));
    click(item(QStringLiteral("cancelButton")));
    // Cancel does not go back to the empty state but to the kinds of the template's provider, so
    // localdev.ports leads to "localdev".
    MONITORS_WAIT_UNTIL(navigation.monitorsRoute() == MonitorsRoute::choosing(QStringLiteral("localdev")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("kind:localdev.ports")) != nullptr);

    // From the kind step an example; saving returns to the list, which now shows it.
    MONITORS_WAIT_UNTIL(item(QStringLiteral("example:localdev.down/Local server down")) != nullptr);
    click(item(QStringLiteral("example:localdev.down/Local server down")));
    // The button can exist before it is enabled, and a click on a disabled one would do nothing.
    // The null test comes first so that isEnabled() is not called on a missing item.
    MONITORS_WAIT_UNTIL(item(QStringLiteral("saveButton")) != nullptr && item(QStringLiteral("saveButton"))->isEnabled());
    click(item(QStringLiteral("saveButton")));
    MONITORS_WAIT_UNTIL(navigation.monitorsRoute() == MonitorsRoute::list());
    // The file name is derived from the title: "Local server down" becomes local-server-down.sql.
    MONITORS_WAIT_UNTIL(item(QStringLiteral("monitorRow:local-server-down.sql")) != nullptr);
}

TEST_F(MonitorsWindowTest, APostgresMonitorsPageListsItsRowsAndExportsNeutralisedCSV)
{
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port);
    auto wire = std::make_shared<URLSessionWire>();
    wire->caFile = TestSupport::serverSetting("QUENLARK_TEST_DB_CA");
    // Secrets are kept in memory and the connection file in the test's folder, so the connection
    // leaves nothing behind on the machine.
    auto secrets = std::make_shared<MemorySecretStore>();
    auto postgres = std::make_shared<PostgresProvider>(LocalConnectorStore(home.dir.filePath(QStringLiteral("pg.json")), secrets), wire);
    postgres->add({{QStringLiteral("host"), TestSupport::serverSetting("QUENLARK_TEST_PG_HOST")},
                   {QStringLiteral("port"), port},
                   {QStringLiteral("database"), TestSupport::serverSetting("QUENLARK_TEST_PG_DATABASE")},
                   {QStringLiteral("user"), TestSupport::serverSetting("QUENLARK_TEST_PG_SCRAM_USER")},
                   {QStringLiteral("password"), TestSupport::serverSetting("QUENLARK_TEST_PG_PASSWORD")},
                   {QStringLiteral("name"), QStringLiteral("main")}});
    // Set before open(), since that is where home.center() makes the watch center that needs this
    // provider. The monitor below finds the connection by the name "main" given above.
    home.extra = {postgres};
    // The note column holds text that a spreadsheet would run as a formula, which is the case the
    // export has to neutralise.
    home.write(QStringLiteral("orders.sql"),
               QStringLiteral("-- name: Orders\n-- kind: postgres.custom-sql\n-- connection: main\n-- key: id\n-- every: 1h\n\n"
                              "SELECT id, customer, '=1+2' AS note FROM orders ORDER BY id\n"));
    open();
    navigation.setMonitorsRoute(MonitorsRoute::monitor(QStringLiteral("orders.sql")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("rowsTable")) != nullptr);
    // The page model is not a visual item, so find() cannot reach it; findChild() looks through
    // the QObject tree instead.
    auto *page = qobject_cast<MonitorPageModel *>(item(QStringLiteral("monitorsScreen"))->findChild<QObject *>(QStringLiteral("monitorPage")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shownRowCount(), 3);
    EXPECT_TRUE(page->rowsSubtitle().startsWith(QStringLiteral("3 rows \u00B7 3 columns")));

    click(item(QStringLiteral("exportCSV")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("exportPath")) != nullptr);
    const QString file = home.dir.filePath(QStringLiteral("orders.csv"));
    // The path is set on the field directly instead of typed, and the click on Save then uses it.
    item(QStringLiteral("exportPath"))->setProperty("text", file);
    click(item(QStringLiteral("exportSave")));
    MONITORS_WAIT_UNTIL(QFile::exists(file));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("exported")) != nullptr);
    EXPECT_EQ(item(QStringLiteral("exported"))->property("text").toString(), QStringLiteral("Saved orders.csv"));
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The lines are split on CRLF, and empty parts are dropped so that a line ending after the
    // last row does not count as a line. That leaves the header and three rows, four in all.
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("id,customer,note"));
    // The apostrophe makes a spreadsheet take the cell as text. The comma in the expected ending
    // proves that the apostrophe is the cell's first character and that no quote stands before it.
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral(",'=1+2"))) << lines[i].toStdString();
}

TEST_F(MonitorsWindowTest, AGitHubRowsDetailLoadsFromTheServiceAndAMissingOneSaysSo)
{
    WebTest::HostedServiceFixture github(QStringLiteral("api.github.com"));
    // Registers one canned GET answer; an empty fixture name gives a small "Not Found" body
    // instead. The handler runs after this lambda has returned, so it captures the body and status
    // by value.
    auto serve = [&github](const std::string &path, const QString &fixture, int status = 200) {
        const std::string body = fixture.isEmpty() ? std::string(R"({"message":"Not Found"})")
                                                   : TestSupport::readFixture(QStringLiteral("github/") + fixture).toStdString();
        github.routes().Get(path, [body, status](const httplib::Request &, httplib::Response &res) {
            res.status = status;
            res.set_content(body, "application/json; charset=utf-8");
        });
    };
    serve("/search/issues", QStringLiteral("search-issues.json"));
    serve("/repos/acme/api/issues/42", QStringLiteral("issue.json"));
    github.routes().Get("/repos/acme/api/issues/42/comments", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("[]", "application/json");
    });
    // This issue answers 404 while the search still succeeds, so the failure appears in the detail
    // and not in the list.
    serve("/repos/acme/web/issues/7", QString(), 404);
    // The routes are all registered before the server starts, and the provider is given its
    // fetcher afterwards.
    github.start();
    auto provider = std::make_shared<GitHubProvider>(
        LocalConnectorStore(home.dir.filePath(QStringLiteral("gh.json")), std::make_shared<MemorySecretStore>()),
        github.fetcher(), std::make_shared<GitHubRepositoryCache>());
    provider->add({{QStringLiteral("name"), QStringLiteral("work")}, {QStringLiteral("token"), QStringLiteral("github_pat_11TESTTOKEN")}});
    home.extra = {provider};
    home.write(QStringLiteral("issues.sql"), QStringLiteral("-- name: Open issues\n-- kind: github.issues\n-- connection: work\n"
                                                           "-- every: 1h\n\nrepo:acme/api is:open\n"));
    open();
    navigation.setMonitorsRoute(MonitorsRoute::monitor(QStringLiteral("issues.sql")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("item:0")) != nullptr);

    click(item(QStringLiteral("item:0")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("detailTitle")) != nullptr);
    EXPECT_TRUE(item(QStringLiteral("detailTitle"))->property("text").toString().contains(QStringLiteral("Crash on start")));

    click(item(QStringLiteral("item:1")));
    // The detail of the first row may still be showing, so the wait is for the message itself and
    // not just for the item to exist.
    MONITORS_WAIT_UNTIL(item(QStringLiteral("detailText")) != nullptr
                        && item(QStringLiteral("detailText"))->property("text").toString().contains(QStringLiteral("Not found")));
    ASSERT_NE(item(QStringLiteral("detailText")), nullptr);
    EXPECT_TRUE(item(QStringLiteral("detailText"))->property("text").toString().contains(
        QStringLiteral("Not found, or not visible to this token.")))
        << item(QStringLiteral("detailText"))->property("text").toString().toStdString();
}

// The General pane in the same window: "Check All Now" runs the monitor
// through the watch center, and an edge picked from its menu is stored
// where the bar and the island read it.
TEST_F(MonitorsWindowTest, TheGeneralPaneChecksEveryMonitorAndStoresThePickedEdge)
{
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    home.shared->rows = {{QStringLiteral("1"), QStringLiteral("Ada")}};
    GeneralPaneModel::Options options;
    // Declared outside the fixture, so it is destroyed when the test body ends, before TearDown()
    // runs. The controller holds a raw pointer to it, which is why the test resets the controller
    // itself at the end.
    std::unique_ptr<GeneralPaneModel> general;
    open();
    // The settings and the center are created in open(), so the options and the model can only be
    // filled in after it.
    options.defaults = defaults;
    general = std::make_unique<GeneralPaneModel>(*center, &navigation, options);
    controller->addPane(QStringLiteral("general"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/GeneralPane.qml")),
                        general.get());
    navigation.setSection(SettingsSection::general);
    MONITORS_WAIT_UNTIL(item(QStringLiteral("general:checkAll")) != nullptr);
    EXPECT_EQ(item(QStringLiteral("general:checkedLine"))->property("title").toString(),
              QStringLiteral("Updates are off in this build"));

    // The click is measured against the count at this point, so runs made before it do not matter.
    const int before = home.shared->runs;
    click(item(QStringLiteral("general:checkAll")));
    MONITORS_WAIT_UNTIL(home.shared->runs == before + 1);

    click(item(QStringLiteral("general:edge")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("option:top")) != nullptr);
    click(item(QStringLiteral("option:top")));
    // Reads the stored key through a separate QSettings on the same file, so the check covers what
    // was saved and not just the pane's own state, which is compared afterwards.
    MONITORS_WAIT_UNTIL(QSettings(defaults->fileName(), QSettings::IniFormat).value(QStringLiteral("notchEdge")).toString()
                        == QStringLiteral("top"));
    EXPECT_EQ(general->edge(), QStringLiteral("top"));
    // Must happen before the local pane model goes out of scope; see its declaration above.
    controller.reset();
}


// Every featured example is a card of the empty state, grouped by category.
TEST_F(MonitorsWindowTest, TheEmptyStateShowsTheTenTemplateCards)
{
    open();
    MONITORS_WAIT_UNTIL(item(QStringLiteral("noMonitors")) != nullptr);
    const auto cards = [this] {
        QStringList found;
        // A std::function, because the lambda calls itself by name and captures itself by
        // reference.
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            if (at->objectName().startsWith(u"template:") && at->isVisible())
                found.append(at->objectName().mid(9));
            for (QQuickItem *child : at->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    };
    // The exact count catches a card that is missing or added; the list below then spot-checks
    // five of them by name.
    MONITORS_WAIT_UNTIL(cards().size() == 10);
    for (const QString &id : {QStringLiteral("docker.usage/Containers over 2 GB"), QStringLiteral("jira.issues/High-priority bugs"),
                              QStringLiteral("sentry.issues/New errors today"), QStringLiteral("statuspage.incidents/GitHub incidents"),
                              QStringLiteral("stripe.failed-payments/Failed payments, last 24h")})
        EXPECT_TRUE(cards().contains(id)) << id.toStdString();
}

// The kind step of a provider of each family lists that provider's examples,
// and the editor takes the first one's title as its placeholder.
TEST_F(MonitorsWindowTest, EveryFamilysKindStepOffersItsExamples)
{
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    open();
    // Pairs a provider id with one of its examples, named as the kind id, a slash and the title.
    // Stripe has to stay last, because the click after the loop relies on its step still being on
    // screen.
    const QList<std::pair<QString, QString>> providers{
        {QStringLiteral("calendar"), QStringLiteral("calendar.meetings/Meetings, 5 min warning")},
        {QStringLiteral("gitlab"), QStringLiteral("gitlab.pipelines/Failed pipelines on main")},
        {QStringLiteral("linear"), QStringLiteral("linear.issues/Customer-requested")},
        {QStringLiteral("pagerduty"), QStringLiteral("pagerduty.oncall-now/Off call")},
        {QStringLiteral("clickhouse"), QStringLiteral("clickhouse.disk-space/Disks under 15% free")},
        {QStringLiteral("rss"), QStringLiteral("rss.entries/Hacker News front page")},
        {QStringLiteral("stripe"), QStringLiteral("stripe.balance/Balance under $500")},
    };
    for (const auto &[provider, example] : providers) {
        // The iterations share the same lines, so the trace tells which provider a failure belongs
        // to.
        SCOPED_TRACE(provider.toStdString());
        navigation.setMonitorsRoute(MonitorsRoute::choosing(provider));
        MONITORS_WAIT_UNTIL(item(QStringLiteral("example:") + example) != nullptr);
    }
    // An example without a rule opens the editor on its query.
    click(item(QStringLiteral("example:stripe.balance/Balance under $500")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("monitorEditorPage")) != nullptr);
    QObject *editor = item(QStringLiteral("monitorEditorPage"))->property("model").value<QObject *>();
    ASSERT_NE(editor, nullptr);
    MONITORS_WAIT_UNTIL(editorCard(editor, "header", "isOpen").toBool());
    EXPECT_EQ(editorCard(editor, "header", "title").toString(), QStringLiteral("Balance under $500"));
    // The kind's first example names the title field's placeholder.
    EXPECT_EQ(editorCard(editor, "header", "titlePlaceholder").toString(), QStringLiteral("Balance under $500"));
}

// "Negative amounts" opens with its table check filled, and saves.
TEST_F(MonitorsWindowTest, AnExampleWithARuleOpensWithTheRuleAndSaves)
{
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port);
    auto wire = std::make_shared<URLSessionWire>();
    wire->caFile = TestSupport::serverSetting("QUENLARK_TEST_DB_CA");
    auto postgres = std::make_shared<PostgresProvider>(
        LocalConnectorStore(home.dir.filePath(QStringLiteral("pg.json")), std::make_shared<MemorySecretStore>()), wire);
    postgres->add({{QStringLiteral("host"), TestSupport::serverSetting("QUENLARK_TEST_PG_HOST")},
                   {QStringLiteral("port"), port},
                   {QStringLiteral("database"), TestSupport::serverSetting("QUENLARK_TEST_PG_DATABASE")},
                   {QStringLiteral("user"), TestSupport::serverSetting("QUENLARK_TEST_PG_SCRAM_USER")},
                   {QStringLiteral("password"), TestSupport::serverSetting("QUENLARK_TEST_PG_PASSWORD")},
                   {QStringLiteral("name"), QStringLiteral("main")}});
    home.extra = {postgres};
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    open();
    navigation.setMonitorsRoute(MonitorsRoute::choosing(QStringLiteral("postgres")));
    const QString example = QStringLiteral("example:postgres.validation/Negative amounts");
    MONITORS_WAIT_UNTIL(item(example) != nullptr);
    click(item(example));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("monitorEditorPage")) != nullptr);
    QObject *editor = item(QStringLiteral("monitorEditorPage"))->property("model").value<QObject *>();
    ASSERT_NE(editor, nullptr);
    MONITORS_WAIT_UNTIL(editorCard(editor, "header", "isOpen").toBool());
    EXPECT_EQ(editorCard(editor, "header", "title").toString(), QStringLiteral("Negative amounts"));
    // The example's rule is taken apart into table, column, condition and value. Together
    // "amount", "less" and "0" must come out as "amount < 0" in the saved file.
    EXPECT_EQ(editorCard(editor, "queryBody", "ruleTable").toString(), QStringLiteral("public.orders"));
    EXPECT_EQ(editorCard(editor, "queryBody", "ruleColumn").toString(), QStringLiteral("amount"));
    EXPECT_EQ(editorCard(editor, "queryBody", "ruleCondition").toString(), QStringLiteral("less"));
    EXPECT_EQ(editorCard(editor, "queryBody", "ruleValue").toString(), QStringLiteral("0"));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("saveButton")) != nullptr && item(QStringLiteral("saveButton"))->isEnabled());
    click(item(QStringLiteral("saveButton")));
    // The file name follows the title again: "Negative amounts" becomes negative-amounts.sql.
    MONITORS_WAIT_UNTIL(home.exists(QStringLiteral("negative-amounts.sql")));
    QFile saved(QDir(home.paths.watches).filePath(QStringLiteral("negative-amounts.sql")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("public.orders"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("amount < 0"))) << text.toStdString();
}

// A title of 140 CJK characters makes a file name a file system takes.
TEST_F(MonitorsWindowTest, ALongCJKTitleSaves)
{
    open();
    const QString card = QStringLiteral("template:localdev.ports/A new dev server");
    MONITORS_WAIT_UNTIL(item(card) != nullptr);
    click(item(card));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("monitorEditorPage")) != nullptr);
    QObject *editor = item(QStringLiteral("monitorEditorPage"))->property("model").value<QObject *>();
    ASSERT_NE(editor, nullptr);
    MONITORS_WAIT_UNTIL(editorCard(editor, "header", "isOpen").toBool());
    // Each of these characters takes three bytes in UTF-8, so the full title is 420 bytes, too
    // long for a file name on common file systems.
    const QString title(140, QChar(0x76E3));
    editor->property("header").value<QObject *>()->setProperty("title", title);
    MONITORS_WAIT_UNTIL(item(QStringLiteral("saveButton")) != nullptr && item(QStringLiteral("saveButton"))->isEnabled());
    click(item(QStringLiteral("saveButton")));
    MONITORS_WAIT_UNTIL(navigation.monitorsRoute() == MonitorsRoute::list());
    // No monitor was written before open(), so the one file expected here is the one just saved.
    const QStringList files = QDir(home.paths.watches).entryList({QStringLiteral("*.sql")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << editorCard(editor, "footer", "footerMessage").toString().toStdString();
    // The limit is in bytes, while QString::size() counts UTF-16 units, so the name is converted
    // first. With ".sql" taking four bytes, at most 83 such characters fit.
    EXPECT_LE(files.first().toUtf8().size(), 255);
    // Shortening must still leave a recognisable name: at least the first 40 characters, or 120
    // bytes.
    EXPECT_TRUE(files.first().startsWith(QString(40, QChar(0x76E3))));
    // Only the file name is cut; the monitor keeps all 140 characters. The null check covers the
    // time before the center has picked up the new file.
    MONITORS_WAIT_UNTIL(center->item(files.first()) && center->item(files.first())->name == title);
}

// The page's header actions and Copy CSV's confirmation.
TEST_F(MonitorsWindowTest, CopyCSVSaysHowManyRowsItCopiedAndTheMoreMenuActs)
{
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    home.shared->rows = {{QStringLiteral("1"), QStringLiteral("Ada")}, {QStringLiteral("2"), QStringLiteral("Bo")}};
    open();
    navigation.setMonitorsRoute(MonitorsRoute::monitor(QStringLiteral("orders.sql")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("rowsTable")) != nullptr);
    click(item(QStringLiteral("copyCSV")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("exported")) != nullptr);
    // The header line is not counted: two rows of data give "Copied 2 rows".
    EXPECT_EQ(item(QStringLiteral("exported"))->property("text").toString(), QStringLiteral("Copied 2 rows"));

    // The header: Check now and Edit with their words, the More menu pauses.
    EXPECT_EQ(item(QStringLiteral("checkNow"))->property("text").toString(), QStringLiteral("Check now"));
    EXPECT_EQ(item(QStringLiteral("editMonitor"))->property("symbol").toString(), QStringLiteral("pencil"));
    EXPECT_NE(item(QStringLiteral("queryTile")), nullptr);
    EXPECT_NE(item(QStringLiteral("historyChart")), nullptr);
    click(item(QStringLiteral("moreActions")));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("menuItem:pause")) != nullptr);
    QQuickItem *menuItem = item(QStringLiteral("menuItem:pause"));
    // In scene coordinates the window spans from 0 to its width, so the next two checks show that
    // the menu entry is not cut off at either side.
    const QPointF topLeft = menuItem->mapToScene(QPointF(0, 0));
    EXPECT_GE(topLeft.x(), 0);
    EXPECT_LE(topLeft.x() + menuItem->width(), window->width());
    EXPECT_NE(item(QStringLiteral("menuItem:delete")), nullptr);
    click(menuItem);
    // The pause is read from the watch center, not from the menu, so it shows that the action took
    // effect.
    MONITORS_WAIT_UNTIL(center->item(QStringLiteral("orders.sql"))->isPaused);
}

// A file that does not parse: its row keeps its error, and Edit File opens
// the editor on its text.
TEST_F(MonitorsWindowTest, AFileThatDoesNotParseOpensAsItsText)
{
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    // "sometimes" is not an interval, so this file fails to parse while the one beside it loads.
    home.write(QStringLiteral("broken.sql"), QStringLiteral("-- name: Broken\n-- kind: postgres.custom-sql\n-- every: sometimes\n\nselect 1\n"));
    open();
    const QString row = QStringLiteral("monitorRow:broken.sql");
    MONITORS_WAIT_UNTIL(item(row) != nullptr);
    EXPECT_EQ(text(item(row), QStringLiteral("state")), QStringLiteral("Error"));
    // The row's Edit File shows while the pointer rests on the row; another
    // window test on the same display may move the pointer meanwhile, so the
    // user's hover and click are tried again until the editor opens.
    for (int attempt = 0; attempt < 4 && item(QStringLiteral("monitorEditorPage")) == nullptr; ++attempt) {
        hover(item(row));
        MONITORS_WAIT_UNTIL(item(QStringLiteral("edit:broken.sql")) != nullptr);
        click(item(QStringLiteral("edit:broken.sql")));
        // A plain loop and not the waiting macro, because a timeout here leads to another attempt
        // and must not count as a failure. Each attempt allows 3000 ms, and the wait after the
        // loop gives the final verdict.
        for (int waited = 0; item(QStringLiteral("monitorEditorPage")) == nullptr && waited < 3000; waited += 20)
            QTest::qWait(20);
    }
    MONITORS_WAIT_UNTIL(item(QStringLiteral("monitorEditorPage")) != nullptr);
    QQuickItem *page = item(QStringLiteral("monitorEditorPage"));
    ASSERT_NE(page, nullptr);
    QObject *editor = page->property("model").value<QObject *>();
    ASSERT_NE(editor, nullptr);
    MONITORS_WAIT_UNTIL(editorCard(editor, "header", "isOpen").toBool());
    // The body is "file" instead of a query or rule form, since there is no parsed monitor to fill
    // one from.
    EXPECT_EQ(editorCard(editor, "queryBody", "body").toString(), QStringLiteral("file"));
    MONITORS_WAIT_UNTIL(item(QStringLiteral("fileBody")) != nullptr);
}
