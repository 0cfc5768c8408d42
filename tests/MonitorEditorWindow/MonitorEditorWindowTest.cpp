// The monitor editor page in a window of its own on the test display, over a
// running watch center, typed into and clicked as a user would.

#include "HostedServiceFixture.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "LocalDev/ShellCommand.h"
#include "LocalDev/ShellCommandProvider.h"
#include "SQL/SQLServerProviders.h"
#include "Services/Feeds/RSSProvider.h"
#include "Services/PostHog/PostHogProvider.h"
#include "Services/StatusPage/StatusPageProvider.h"
#include "Services/Web/HTTPProvider.h"
#include "Settings/Monitors/MonitorExamples.h"
#include "Settings/Editor/MonitorEditorModel.h"
#include "Settings/Editor/MonitorEditorServices.h"
#include "TestSupport/TestSupport.h"
#include "Transports/WireStream.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// Drives the monitor editor page with real X11 mouse and key events, then checks the model, the
// visible items and the files written. Each test builds its objects in one order: connector store,
// provider, registry, EditorApp around a watch center, editor model over that center, and an
// EditorWindow showing the model. Later objects point at earlier ones and locals are destroyed in
// reverse, so the order keeps their lifetimes right. Input arrives asynchronously, so tests click
// or type and then poll the state they expect. The center runs without timers: checks and alerts
// advance when a test calls tick or checkAllNow and moves the clock.
Q_IMPORT_QML_PLUGIN(QuenlarkSettingsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkItemsPlugin)
Q_IMPORT_QML_PLUGIN(QuenlarkThemePlugin)

using namespace Qt::StringLiterals;

// Polls every 20 ms and lets qWait run the event loop, without which neither input events nor
// replies would be handled. The expression is evaluated many times, and once more after the loop,
// so it must have no side effects. The limit counts the nominal sleeps, not time spent evaluating.
// ASSERT_TRUE returns from the enclosing function, so the macro fits only functions returning
// void.
#define EDITOR_WAIT_FOR(expr, ms)                                                                                  \
    do {                                                                                                           \
        for (int waited = 0; !(expr) && waited < (ms); waited += 20)                                               \
            QTest::qWait(20);                                                                                      \
        ASSERT_TRUE(expr) << #expr;                                                                                \
    } while (0)

namespace {

QString setting(const char *name)
{
    return TestSupport::serverSetting(name);
}

// Blocks until the tool has exited. The window handles the events it sent only once the event loop
// runs again, which is why callers follow up with qWait or a polling wait.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    process.waitForFinished(20000);
}

// Depth-first search that returns the first visible match, the parent before its children.
// isVisible also accounts for hidden ancestors, so a null result means absent or hidden, and tests
// rely on that to show that something is not displayed.
QQuickItem *findNamed(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = findNamed(child, name))
            return found;
    return nullptr;
}

// A null target, as find returns for a missing item, fails here, but the assertion leaves only
// this helper and the calling test runs on.
void clickOn(QQuickItem *target, QQuickWindow *window)
{
    ASSERT_NE(target, nullptr);
    // Gives the layout time to settle before the position is read; an item still moving would be
    // clicked where it used to be.
    QTest::qWait(200);
    // Aims at the horizontal middle but at most 14 pixels down, so a tall editor is hit near its
    // first line. An item 200 wide and 300 high is clicked at (100, 14), one 20 high at (100, 10).
    const QPointF local(target->width() / 2, std::min<qreal>(target->height() / 2, 14));
    // xdotool moves the pointer in screen coordinates, so the item's local point has to be mapped
    // out of the window first.
    const QPoint global = target->mapToGlobal(local).toPoint();
    Q_UNUSED(window);
    xdotool({u"mousemove"_s, QString::number(global.x()), QString::number(global.y()), u"click"_s, u"1"_s});
    QTest::qWait(150);
}

// Selects what the focused field holds and types over it.
void typeOver(const QString &text)
{
    xdotool({u"key"_s, u"ctrl+a"_s});
    // The text is one process argument with no shell in between, so characters such as $ and * in
    // a list path are typed as they are.
    xdotool({u"type"_s, u"--delay"_s, u"4"_s, text});
    QTest::qWait(150);
}

// Runs one command as the postgres superuser. Several statements in one -c string run as a single
// transaction, and CREATE DATABASE and DROP DATABASE refuse to run inside one, so callers give
// each of those its own call.
void psql(const QString &database, const QString &sql)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment, which psql reads, and so stays out of the argument
    // list.
    environment.insert(u"PGPASSWORD"_s, setting("QUENLARK_TEST_PG_PASSWORD"));
    process.setProcessEnvironment(environment);
    const QString target = u"host=%1 port=%2 dbname=%3 user=postgres sslmode=require"_s.arg(
        setting("QUENLARK_TEST_PG_HOST"), setting("QUENLARK_TEST_PG_PORT"), database);
    process.start(u"psql"_s, {target, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-q"_s, u"-c"_s, sql});
    process.waitForFinished(30000);
    // A failing statement makes psql exit with a non-zero code, and its error text goes into the
    // test output. The assertion returns from this helper only.
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// A running watch center over a temporary home, on a clock the test moves.
struct EditorApp {
    // Declared first so that it is destroyed last: the center is gone before its folder is
    // removed.
    QTemporaryDir home;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // Starts at the present time and then stands still until a test calls advanceMSecs, so waiting
    // in real time does not bring an alert closer.
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(QDateTime::currentDateTimeUtc());
    std::unique_ptr<WatchCenter> center;
    // Collects the fires over the whole life of the center, in the order onFire delivered them, so
    // its size tells how often the center has fired.
    QList<WatchCenter::Fire> fired;

    explicit EditorApp(std::function<ConnectorRegistry()> registry)
    {
        // The folder has to exist before start, and some tests write a watch file straight into it
        // afterwards.
        QDir().mkpath(home.filePath(u"watches"_s));
        WatchCenter::Services services;
        services.paths = AppPaths{home.filePath(u"watches"_s), home.filePath(u"state.json"_s)};
        // An INI file inside the temporary home keeps the test away from the settings of the user
        // running it.
        services.defaults = std::make_shared<QSettings>(home.filePath(u"d.ini"_s), QSettings::IniFormat);
        services.secrets = secrets;
        services.clock = clock;
        services.registry = std::move(registry);
        // With timers off nothing is checked behind the test's back; tick and checkAllNow decide
        // when work happens.
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        // Set before start so that no fire can come before there is a handler. The lambda holds
        // this, so an EditorApp must stay where it was built.
        center->onFire = [this](const QList<WatchCenter::Fire> &fires) { fired += fires; };
        center->start(false, std::nullopt);
    }
    QString store() const { return home.filePath(u"connectors.json"_s); }
};

// The page in a window of its own: what the Monitors pane hosts.
struct EditorWindow {
    // Members are destroyed in reverse, so the window goes before the engine, and the destructor
    // deletes the page before either.
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem *page = nullptr;
    // Not owned. The caller declares the model before the EditorWindow, so it outlives the page
    // bound to it.
    MonitorEditorModel *model = nullptr;

    // Returns false if the page cannot be created or the window is not exposed in time. Activation
    // is only requested here, so callers still wait for isActive before they type.
    bool open(MonitorEditorModel *editor)
    {
        model = editor;
        // The resource path under which QML modules built into the program are found, so the
        // import in the snippet below resolves without files on disk.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quenlark.Settings\nMonitorEditorPage {}\n", QUrl());
        // The model is handed over during creation, so the page's bindings see it from their first
        // evaluation. Setting it afterwards would let them run once with no model.
        page = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"model"_s, QVariant::fromValue(editor)}}));
        if (!page) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        // An item is drawn only when it has a visual parent in a window, and find starts its
        // search at this content item. The visual parent does not own the page.
        page->setParentItem(window.contentItem());
        window.resize(900, 1000);
        // Nothing ties the page's size to the window's, so it is given the same size by hand.
        page->setSize(QSizeF(900, 1000));
        window.show();
        // Typed keys go to the window that has the focus, so without activation typeOver would
        // type elsewhere.
        window.requestActivate();
        return QTest::qWaitForWindowExposed(&window);
    }
    QQuickItem *find(const QString &name) const { return findNamed(window.contentItem(), name); }
    ~EditorWindow() { delete page; }
};

} // namespace

TEST(MonitorEditorWindow, APostgresMonitorWrittenInTheFormTestedSavedFiresAndMeetsADiskEdit)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    QString port;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_PG_PORT", port);
    // xdotool sends its input through X11, so the window has to live on an X display; an offscreen
    // platform would never see a click.
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);

    // The process ID in the name, for example editor_4711, keeps test processes running at the
    // same time on one server out of each other's database.
    const QString database = u"editor_"_s + QString::number(QCoreApplication::applicationPid());
    // Clears what an earlier process with the same ID may have left. FORCE ends sessions still
    // connected, which would otherwise make the drop fail.
    psql(u"postgres"_s, u"DROP DATABASE IF EXISTS "_s + database + u" WITH (FORCE)"_s);
    psql(u"postgres"_s, u"CREATE DATABASE "_s + database + u" OWNER "_s + setting("QUENLARK_TEST_PG_SCRAM_USER"));
    // The table belongs to postgres, because that user creates it, so owning the database does not
    // let the monitor's user read it and the grant is needed. The rows are (1, 100), (2, 200) and
    // (3, 300).
    psql(database, u"CREATE TABLE orders (id integer PRIMARY KEY, total integer);"
                   u"GRANT SELECT ON orders TO "_s + setting("QUENLARK_TEST_PG_SCRAM_USER") +
                       u";INSERT INTO orders SELECT n, n * 100 FROM generate_series(1, 3) AS n"_s);

    auto wire = std::make_shared<URLSessionWire>();
    wire->caFile = setting("QUENLARK_TEST_DB_CA");
    QTemporaryDir storeHome;
    auto secrets = std::make_shared<MemorySecretStore>();
    LocalConnectorStore store(storeHome.filePath(u"connectors.json"_s), secrets);
    auto postgres = std::make_shared<PostgresProvider>(store, wire);
    postgres->add({{u"name"_s, u"main"_s},
                   {u"host"_s, setting("QUENLARK_TEST_PG_HOST")},
                   {u"port"_s, port},
                   {u"database"_s, database},
                   {u"user"_s, setting("QUENLARK_TEST_PG_SCRAM_USER")},
                   {u"password"_s, setting("QUENLARK_TEST_PG_PASSWORD")}});
    const ConnectorRegistry registry({postgres});
    EditorApp app([registry] { return registry; });

    MonitorEditorModel editor(MonitorEditorServices::of(app.center.get()));
    ASSERT_TRUE(editor.openNew(u"postgres.custom-sql"_s));
    EditorWindow shown;
    ASSERT_TRUE(shown.open(&editor));
    EDITOR_WAIT_FOR(shown.window.isActive(), 5000);
    // The footer names one missing thing at a time, the title before the statement; after the
    // title is typed it asks for the SQL.
    EXPECT_EQ(editor.footer()->footerMessage(), u"Give the monitor a title."_s);

    // The title, then the statement, typed in.
    clickOn(shown.find(u"titleField"_s), &shown.window);
    typeOver(u"Big orders"_s);
    EDITOR_WAIT_FOR(editor.header()->title() == u"Big orders"_s, 5000);
    EXPECT_EQ(editor.footer()->footerMessage(), u"Write the SQL to run."_s);
    clickOn(shown.find(u"queryEditor"_s), &shown.window);
    typeOver(u"SELECT id, total FROM orders ORDER BY id"_s);
    EDITOR_WAIT_FOR(editor.queryText() == u"SELECT id, total FROM orders ORDER BY id"_s, 5000);
    EXPECT_EQ(editor.tables(), QStringList{u"orders"_s});

    // Test: the rows of the loopback server.
    clickOn(shown.find(u"testButton"_s), &shown.window);
    EDITOR_WAIT_FOR(editor.testRun()->testState() == u"rows"_s, 15000);
    EXPECT_EQ(editor.testRun()->testStatus(), u"3 rows match now"_s);
    EXPECT_NE(shown.find(u"previewTable"_s), nullptr);

    // A statement with a syntax error fails in the preview.
    clickOn(shown.find(u"queryEditor"_s), &shown.window);
    typeOver(u"SELEC id FROM orders"_s);
    // Editing the statement drops the earlier result. Waiting for idle proves that the failure
    // awaited next belongs to the new statement.
    EDITOR_WAIT_FOR(editor.testRun()->testState() == u"idle"_s, 5000);
    clickOn(shown.find(u"testButton"_s), &shown.window);
    EDITOR_WAIT_FOR(editor.testRun()->testState() == u"failure"_s, 15000);
    // PostgreSQL quotes the word at which parsing stopped, so the misspelt keyword has to show up
    // in the message.
    EXPECT_TRUE(editor.testRun()->testError().contains(u"SELEC"_s)) << editor.testRun()->testError().toStdString();
    EXPECT_NE(shown.find(u"previewFailure"_s), nullptr);

    // Many rows: the answer says it was cut short.
    psql(database, u"INSERT INTO orders SELECT n, n FROM generate_series(4, 12000) AS n"_s);
    clickOn(shown.find(u"queryEditor"_s), &shown.window);
    typeOver(u"SELECT id, total FROM orders ORDER BY id"_s);
    clickOn(shown.find(u"testButton"_s), &shown.window);
    // The state before this run was a failure, so rows can only come from the new test.
    EDITOR_WAIT_FOR(editor.testRun()->testState() == u"rows"_s, 20000);
    EXPECT_TRUE(editor.testRun()->testStatus().contains(u"+ rows match now"_s)) << editor.testRun()->testStatus().toStdString();
    // Back to the three first rows before saving, because the match count of 3 and the single new
    // row further down depend on it.
    psql(database, u"DELETE FROM orders WHERE id > 3"_s);

    // Save: the file lands in the watches folder and the center runs it.
    QSignalSpy saved(&editor, &MonitorEditorModel::saved);
    clickOn(shown.find(u"saveButton"_s), &shown.window);
    EDITOR_WAIT_FOR(saved.size() == 1, 5000);
    const QString path = saved[0][0].toString();
    // The file name comes from the title, in lower case and with a hyphen for the space.
    EXPECT_EQ(QFileInfo(path).fileName(), u"big-orders.sql"_s);
    app.center->tick();
    // The emptiness test comes first and guards the index while the center has not yet picked up
    // the file. A value in lastChecked means the first check is done, and its three rows become
    // the baseline for the next one.
    EDITOR_WAIT_FOR(!app.center->items().isEmpty() && app.center->items()[0].lastChecked.has_value(), 15000);
    EXPECT_EQ(app.center->items()[0].name, u"Big orders"_s);
    EXPECT_EQ(app.center->items()[0].matchCount, 3);
    psql(database, u"INSERT INTO orders VALUES (4, 400)"_s);
    // Checks at once. Since the clock has not moved, a tick alone would not have to find the
    // monitor due.
    app.center->checkAllNow();
    EDITOR_WAIT_FOR(!app.center->pendingAlerts().isEmpty(), 15000);
    // A new match is first held as a pending alert. Moving the clock by the whole burst window and
    // ticking again releases it to onFire, so both steps are needed and in this order.
    app.clock->advanceMSecs(WatchCenter::burstWindowMs);
    app.center->tick();
    EDITOR_WAIT_FOR(app.fired.size() == 1, 10000);
    EXPECT_EQ(app.fired[0].name, u"Big orders"_s);
    // Only row 4 counts as entered; the three rows seen by the first check do not fire.
    EXPECT_EQ(app.fired[0].entered, 1);

    // Open it again, edit, and meet an edit made on disk meanwhile.
    MonitorEditorModel again(MonitorEditorServices::of(app.center.get()));
    ASSERT_TRUE(again.openFile(path));
    EditorWindow reopened;
    ASSERT_TRUE(reopened.open(&again));
    EDITOR_WAIT_FOR(reopened.window.isActive(), 5000);
    clickOn(reopened.find(u"titleField"_s), &reopened.window);
    typeOver(u"Bigger orders"_s);
    // The typed title must have reached the model before the file changes, so that an unsaved edit
    // and a disk edit really meet.
    EDITOR_WAIT_FOR(again.header()->title() == u"Bigger orders"_s, 5000);
    QFile disk(path);
    // Appending after openFile makes the file differ from what this editor loaded, which is what
    // the save has to notice.
    ASSERT_TRUE(disk.open(QIODevice::Append));
    disk.write("-- owner: finance\n");
    disk.close();
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The bytes as they stand after the disk edit, kept to compare with the file once the save has
    // been tried.
    const QByteArray theirs = before.readAll();
    clickOn(reopened.find(u"saveButton"_s), &reopened.window);
    EDITOR_WAIT_FOR(again.footer()->hasConflict(), 5000);
    EXPECT_TRUE(again.footer()->footerIsError());
    EXPECT_NE(reopened.find(u"conflictCard"_s), nullptr);
    EXPECT_TRUE(again.footer()->conflictDiskText().contains(u"-- owner: finance"_s));
    EXPECT_TRUE(again.footer()->conflictOurText().contains(u"Bigger orders"_s));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // A save that meets a conflict must leave the file untouched: the other edit is still there,
    // byte for byte.
    EXPECT_EQ(after.readAll(), theirs);

    psql(u"postgres"_s, u"DROP DATABASE IF EXISTS "_s + database + u" WITH (FORCE)"_s);
}

TEST(MonitorEditorWindow, AShellMonitorWrittenTestedSavedAndFiring)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    QTemporaryDir work;
    const QString lines = work.filePath(u"lines.txt"_s);
    {
        // The inner scope closes the file and so flushes it before the monitor's command reads it.
        QFile file(lines);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("first\nsecond\n");
    }
    QTemporaryDir storeHome;
    LocalConnectorStore store(storeHome.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    auto shell = std::make_shared<ShellProvider>(store, std::make_shared<ProcessShell>(), std::nullopt, work.path());
    shell->add({{u"name"_s, u"local"_s}});
    const ConnectorRegistry registry({shell});
    EditorApp app([registry] { return registry; });

    MonitorEditorModel editor(MonitorEditorServices::of(app.center.get()));
    ASSERT_TRUE(editor.openNew(u"shell.lines"_s));
    EditorWindow shown;
    ASSERT_TRUE(shown.open(&editor));
    EDITOR_WAIT_FOR(shown.window.isActive(), 5000);
    EXPECT_EQ(editor.queryBody()->body(), u"text"_s);
    EXPECT_EQ(editor.queryBody()->title(), u"Command"_s);
    clickOn(shown.find(u"titleField"_s), &shown.window);
    typeOver(u"Log lines"_s);
    clickOn(shown.find(u"queryEditor"_s), &shown.window);
    typeOver(u"cat "_s + lines);
    EDITOR_WAIT_FOR(editor.queryText() == u"cat "_s + lines, 5000);
    clickOn(shown.find(u"testButton"_s), &shown.window);
    // Waits for either outcome, so that a failing command ends the wait early and the next
    // assertion can print its error instead of a bare timeout.
    EDITOR_WAIT_FOR(editor.testRun()->testState() == u"rows"_s || editor.testRun()->testState() == u"failure"_s, 15000);
    ASSERT_EQ(editor.testRun()->testState(), u"rows"_s) << editor.testRun()->testError().toStdString();
    // One row per line of output: the file holds two lines at this point.
    EXPECT_TRUE(editor.testRun()->testStatus().startsWith(u"2 "_s)) << editor.testRun()->testStatus().toStdString();

    QSignalSpy saved(&editor, &MonitorEditorModel::saved);
    clickOn(shown.find(u"saveButton"_s), &shown.window);
    EDITOR_WAIT_FOR(saved.size() == 1, 5000);
    app.center->tick();
    EDITOR_WAIT_FOR(!app.center->items().isEmpty() && app.center->items()[0].lastChecked.has_value(), 15000);
    {
        QFile file(lines);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The first check saw two lines, so the third is new to the next check and leads to an
        // alert. It must not be written before lastChecked is set, or it would be part of the
        // baseline.
        file.write("third\n");
    }
    app.center->checkAllNow();
    EDITOR_WAIT_FOR(!app.center->pendingAlerts().isEmpty(), 15000);
    app.clock->advanceMSecs(WatchCenter::burstWindowMs);
    app.center->tick();
    EDITOR_WAIT_FOR(app.fired.size() == 1, 10000);
    EXPECT_EQ(app.fired[0].name, u"Log lines"_s);
}

TEST(MonitorEditorWindow, AStatusPageMonitorEditedInItsFormAndSaved)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    QTemporaryDir storeHome;
    LocalConnectorStore store(storeHome.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    auto pages = std::make_shared<StatusPageProvider>(store, std::make_shared<URLSessionFetcher>(10));
    pages->add({{u"name"_s, u"status"_s}});
    const ConnectorRegistry registry({pages});
    EditorApp app([registry] { return registry; });
    const QString path = app.home.filePath(u"watches/vendor.sql"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file layout the editor reads and writes: header lines as SQL comments, a blank line,
        // then the query.
        file.write("-- name: Vendor incidents\n-- kind: statuspage.incidents\n\npage:https://status.example.com\n");
    }
    MonitorEditorModel editor(MonitorEditorServices::of(app.center.get()));
    ASSERT_TRUE(editor.openFile(path));
    EditorWindow shown;
    ASSERT_TRUE(shown.open(&editor));
    EDITOR_WAIT_FOR(shown.window.isActive(), 5000);
    ASSERT_EQ(editor.queryBody()->body(), u"form"_s);
    // Showing the saved monitor's form changed nothing.
    EXPECT_FALSE(editor.isEdited());
    EXPECT_EQ(editor.queryText(), u"page:https://status.example.com"_s);
    // The address typed over, then the updates switch turned off.
    clickOn(shown.find(u"pageAddress"_s), &shown.window);
    typeOver(u"https://status.example.org"_s);
    EDITOR_WAIT_FOR(editor.queryText() == u"page:https://status.example.org"_s, 5000);
    QQuickItem *updates = shown.find(u"updatesSwitch"_s);
    ASSERT_NE(updates, nullptr);
    // clickOn aims at the middle of its target, so it is given the toggle inside the row rather
    // than the row itself. A missing property casts to null and fails in clickOn.
    clickOn(qvariant_cast<QQuickItem *>(updates->property("toggle")), &shown.window);
    // Updates that are on leave no word in the query; turning them off adds -updates after the
    // address.
    EDITOR_WAIT_FOR(editor.queryText() == u"page:https://status.example.org -updates"_s, 5000);

    QSignalSpy saved(&editor, &MonitorEditorModel::saved);
    clickOn(shown.find(u"saveButton"_s), &shown.window);
    EDITOR_WAIT_FOR(saved.size() == 1, 5000);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the whole file, so the name and kind lines have to survive the save unchanged while
    // only the query line differs.
    EXPECT_EQ(file.readAll(),
              QByteArray("-- name: Vendor incidents\n-- kind: statuspage.incidents\n\npage:https://status.example.org -updates\n"));
}

TEST(MonitorEditorWindow, AnHTTPItemsMonitorPicksItsListFromALoadedSample)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    WebTest::HostedServiceFixture api(u"api.example.com"_s);
    // The connector's site ends in /v1 and the form takes /orders, so the two together reach this
    // route.
    api.routes().Get("/v1/orders", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(R"({"data":[{"id":1,"name":"First"},{"id":2,"name":"Second"}],"next":null})", "application/json");
    });
    api.start();
    QTemporaryDir storeHome;
    LocalConnectorStore store(storeHome.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    auto http = std::make_shared<HTTPProvider>(store, api.fetcher());
    http->add({{u"name"_s, u"web"_s}, {u"site"_s, u"https://api.example.com/v1"_s}});
    const ConnectorRegistry registry({http});
    EditorApp app([registry] { return registry; });

    MonitorEditorModel editor(MonitorEditorServices::of(app.center.get()));
    ASSERT_TRUE(editor.openNew(u"http.items"_s, u"web"_s));
    EditorWindow shown;
    ASSERT_TRUE(shown.open(&editor));
    EDITOR_WAIT_FOR(shown.window.isActive(), 5000);
    ASSERT_EQ(editor.queryBody()->body(), u"form"_s);
    clickOn(shown.find(u"titleField"_s), &shown.window);
    typeOver(u"New orders"_s);
    clickOn(shown.find(u"addressField"_s), &shown.window);
    typeOver(u"/orders"_s);
    EDITOR_WAIT_FOR(editor.queryText() == u"url:/orders"_s, 5000);
    EXPECT_EQ(shown.find(u"samplePreview"_s), nullptr);
    const QImage before = shown.window.grabWindow();
    clickOn(shown.find(u"sampleButton"_s), &shown.window);
    EDITOR_WAIT_FOR(shown.find(u"samplePreview"_s) != nullptr, 15000);
    // The whole answer first, then what the typed list path reaches.
    EXPECT_NE(shown.find(u"previewRow_0"_s), nullptr);
    EXPECT_EQ(shown.find(u"previewRow_1"_s), nullptr);
    clickOn(shown.find(u"pathBox"_s), &shown.window);
    typeOver(u"$.data[*]"_s);
    EDITOR_WAIT_FOR(editor.queryText() == u"url:/orders items:$.data[*]"_s, 5000);
    EDITOR_WAIT_FOR(shown.find(u"previewRow_1"_s) != nullptr, 5000);
    EXPECT_EQ(shown.find(u"previewRow_2"_s), nullptr);
    // Leaves time for the changed page to be drawn before it is grabbed. The image comparison
    // shows that the change reached the screen and not just the item tree.
    QTest::qWait(200);
    EXPECT_NE(shown.window.grabWindow(), before);
    // One request in all: the list path is applied to the sample already loaded, so typing it does
    // not fetch again.
    EXPECT_EQ(api.requestsTo(u"api.example.com"_s).size(), 1u);

    QSignalSpy saved(&editor, &MonitorEditorModel::saved);
    clickOn(shown.find(u"saveButton"_s), &shown.window);
    EDITOR_WAIT_FOR(saved.size() == 1, 5000);
    QFile file(saved.at(0).at(0).toString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("url:/orders items:$.data[*]"));
}

TEST(MonitorEditorWindow, AnExampleChipClickedPutsItsCommandInTheEditor)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    QTemporaryDir storeHome;
    LocalConnectorStore store(storeHome.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    auto shell = std::make_shared<ShellProvider>(store, std::make_shared<ProcessShell>(), std::nullopt, storeHome.path());
    shell->add({{u"name"_s, u"local"_s}});
    const ConnectorRegistry registry({shell});
    EditorApp app([registry] { return registry; });
    const QList<MonitorExample> examples = MonitorExample::of(u"shell.lines"_s);
    // Index 1 is used below, so at least two examples are needed; stopping here avoids reading
    // past the end of the list.
    ASSERT_GE(examples.size(), 2);

    MonitorEditorModel editor(MonitorEditorServices::of(app.center.get()));
    ASSERT_TRUE(editor.openNew(u"shell.lines"_s));
    EditorWindow shown;
    ASSERT_TRUE(shown.open(&editor));
    EDITOR_WAIT_FOR(shown.window.isActive(), 5000);
    clickOn(shown.find(u"queryEditor"_s), &shown.window);
    // A command of the user's own comes first, so the test shows that a chip replaces existing
    // text and does not just fill an empty editor.
    typeOver(u"echo mine"_s);
    EDITOR_WAIT_FOR(editor.queryText() == u"echo mine"_s, 5000);
    const QImage before = shown.window.grabWindow();
    clickOn(shown.find(u"example_1"_s), &shown.window);
    EDITOR_WAIT_FOR(editor.queryText() == examples[1].query, 5000);
    // The model alone is not enough: the text field has to show the example too, and its chip has
    // to count as the current one.
    EXPECT_EQ(shown.find(u"queryEditor"_s)->property("text").toString(), examples[1].query);
    EXPECT_TRUE(shown.find(u"example_1"_s)->property("isCurrent").toBool());
    QTest::qWait(200);
    EXPECT_NE(shown.window.grabWindow(), before);
}

// A PostHog insight monitor with no connector yet: the insights list cannot
// load, so the insight picker is a text field a short ID is typed into; the
// number is typed, the comparison picked, and the query saved.
TEST(MonitorEditorWindow, APostHogInsightTypedIntoItsFormAndSaved)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    QTemporaryDir storeHome;
    LocalConnectorStore store(storeHome.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    auto posthog = std::make_shared<PostHogProvider>(store, std::make_shared<URLSessionFetcher>(10), nullptr);
    const ConnectorRegistry registry({posthog});
    EditorApp app([registry] { return registry; });
    const QString path = app.home.filePath(u"watches/signups.sql"_s);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The query has a threshold but no insight yet, so the typed ID must join it without
        // losing above:1000.
        file.write("-- name: Signups\n-- kind: posthog.insight\n\nabove:1000\n");
    }
    MonitorEditorModel editor(MonitorEditorServices::of(app.center.get()));
    ASSERT_TRUE(editor.openFile(path));
    EditorWindow shown;
    ASSERT_TRUE(shown.open(&editor));
    EDITOR_WAIT_FOR(shown.window.isActive(), 5000);
    ASSERT_EQ(editor.queryBody()->body(), u"form"_s);
    EXPECT_FALSE(editor.isEdited());
    // The text field takes the picker's place only after the list has failed to load, so it may
    // not be there right after the window opens.
    EDITOR_WAIT_FOR(shown.find(u"choiceTyped"_s) != nullptr, 5000);
    clickOn(shown.find(u"choiceTyped"_s), &shown.window);
    typeOver(u"AaVQ8Ijw"_s);
    // The insight is written ahead of the threshold, although it was entered later.
    EDITOR_WAIT_FOR(editor.queryText() == u"insight:AaVQ8Ijw above:1000"_s, 5000);
    clickOn(shown.find(u"thresholdField"_s), &shown.window);
    typeOver(u"10"_s);
    EDITOR_WAIT_FOR(editor.queryText() == u"insight:AaVQ8Ijw above:10"_s, 5000);
    QQuickItem *comparison = shown.find(u"comparisonMenu"_s);
    ASSERT_NE(comparison, nullptr);
    // Invokes picked directly instead of opening the menu with the mouse. The comparison word
    // changes from above to below and the number 10 stays.
    QMetaObject::invokeMethod(comparison, "picked", Q_ARG(QVariant, QVariant(u"below"_s)));
    EDITOR_WAIT_FOR(editor.queryText() == u"insight:AaVQ8Ijw below:10"_s, 5000);

    QSignalSpy saved(&editor, &MonitorEditorModel::saved);
    clickOn(shown.find(u"saveButton"_s), &shown.window);
    EDITOR_WAIT_FOR(saved.size() == 1, 5000);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("-- name: Signups\n-- kind: posthog.insight\n\ninsight:AaVQ8Ijw below:10\n"));
}

// A feed monitor tested from the window: the test button clicked, the feed
// read from its site on loopback, and its entries shown as item rows.
TEST(MonitorEditorWindow, AFeedMonitorsTestShowsItsEntriesAsItems)
{
    QString display;
    QUENLARK_REQUIRE_SERVER("QUENLARK_TEST_DISPLAY", display);
    WebTest::HostedServiceFixture site(u"blog.example.com"_s);
    site.routes().Get("/feed.xml", [](const httplib::Request &, httplib::Response &res) {
        // Two entries, the newer one first, so item 0 in the preview should be Version 2.0 and
        // item 1 Version 1.9.
        res.set_content(R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Release notes</title>)"
                        R"(<link>https://blog.example.com/</link>)"
                        R"(<item><title>Version 2.0</title><link>https://blog.example.com/2.0</link>)"
                        R"(<guid>release-2.0</guid><pubDate>Tue, 03 Jun 2025 09:39:21 GMT</pubDate></item>)"
                        R"(<item><title>Version 1.9</title><link>https://blog.example.com/1.9</link>)"
                        R"(<guid>release-1.9</guid><pubDate>Mon, 02 Jun 2025 09:39:21 GMT</pubDate></item>)"
                        R"(</channel></rss>)",
                        "application/rss+xml");
    });
    site.start();
    QTemporaryDir storeHome;
    LocalConnectorStore store(storeHome.filePath(u"connectors.json"_s), std::make_shared<MemorySecretStore>());
    auto feeds = std::make_shared<RSSProvider>(store, site.fetcher());
    feeds->add({{u"name"_s, u"feeds"_s}});
    const ConnectorRegistry registry({feeds});
    EditorApp app([registry] { return registry; });

    MonitorEditorModel editor(MonitorEditorServices::of(app.center.get()));
    // The third argument supplies the query, so nothing has to be typed here and the test button
    // is the one thing clicked.
    ASSERT_TRUE(editor.openNew(u"rss.entries"_s, u"feeds"_s, u"feed:https://blog.example.com/feed.xml"_s));
    editor.header()->setTitle(u"Releases"_s);
    EditorWindow shown;
    ASSERT_TRUE(shown.open(&editor));
    EDITOR_WAIT_FOR(shown.window.isActive(), 5000);
    ASSERT_TRUE(editor.testRun()->canTest());
    const QImage before = shown.window.grabWindow();
    clickOn(shown.find(u"testButton"_s), &shown.window);
    EDITOR_WAIT_FOR(editor.testRun()->testState() == u"rows"_s, 15000);
    ASSERT_TRUE(editor.testRun()->testShowsItems()) << editor.testRun()->testStatus().toStdString();
    // Waiting for the second item means the list is filled before the first is examined and a
    // third is ruled out.
    EDITOR_WAIT_FOR(shown.find(u"previewItem1"_s) != nullptr, 5000);
    QQuickItem *first = shown.find(u"previewItem0"_s);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->property("entry").toMap().value(u"title"_s).toString(), u"Version 2.0"_s);
    EXPECT_EQ(shown.find(u"previewItem2"_s), nullptr);
    // Hidden ones are not found: no rows table, no count line for two items.
    EXPECT_EQ(shown.find(u"previewTable"_s), nullptr);
    EXPECT_EQ(shown.find(u"previewMore"_s), nullptr);
    QTest::qWait(200);
    EXPECT_NE(shown.window.grabWindow(), before);
}
