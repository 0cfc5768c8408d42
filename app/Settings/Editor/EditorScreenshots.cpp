/*
 * Draws the monitor editor page from made-up data and saves one PNG per entry in a table of shots.
 * render() sets up a temporary connector store and stubbed services, then gives each shot its own
 * model, window and page, lets the shot change the model and the page, waits for a running test,
 * and grabs and crops the window. The stubbed test and the shots share two flags that choose the
 * test's answer, so a shot that runs a test sets both first. Events are pumped by hand between the
 * steps, since bindings, layout and loads only move on while the event loop runs.
 */
#include "Settings/Editor/EditorScreenshots.h"

#include "Connectors/LocalConnectors.h"
#include "Connectors/Secrets.h"
#include "Registry/BuildProviders.h"
#include "SQL/SQLServerProviders.h"
#include "Settings/Editor/EditorDelays.h"
#include "Settings/Editor/FieldFormShots.h"
#include "Settings/Editor/JSONSampleModel.h"
#include "Settings/Editor/MonitorEditorModel.h"
#include "Transports/WireStream.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace {

// Pumps events for the whole time given. A single processEvents call returns once the queue is
// empty, so the deadline and not the queue ends the wait, which gives timers and animations time
// to finish.
void editorShotSettle(int ms = 400)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Searches depth first and returns the first visible match, so a hidden item with the same name
// does not win over the one on screen. Gives null when nothing visible has the name.
QQuickItem *editorShotFind(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = editorShotFind(child, name))
            return found;
    return nullptr;
}

ResultSet editorShotRows()
{
    ResultSet result;
    result.columns = {ResultColumn(QStringLiteral("order_id"), QStringLiteral("text")),
                      ResultColumn(QStringLiteral("customer"), QStringLiteral("text")),
                      ResultColumn(QStringLiteral("total"), QStringLiteral("text"))};
    const QStringList customers{QStringLiteral("Northwind Traders"), QStringLiteral("Contoso Ltd"),
                                QStringLiteral("Fabrikam"), QStringLiteral("Tailspin Toys")};
    // The totals climb by 731 from 12480.00 to 14673.00, so each row agrees with the "total >
    // 10000" in the query that the SQL shots show.
    for (int i = 0; i < 4; ++i)
        result.rows.append(ResultRow{QString::number(10482 + i), customers[i], QString::number(12480 + 731 * i) + QStringLiteral(".00")});
    return result;
}

// Failed workflow runs, which the preview shows as items: ten, so the line
// counting those past the eighth shows too.
ResultSet editorShotRuns()
{
    ResultSet result;
    // The cells of each row below follow this column order.
    for (const char *name : {"REPO", "WORKFLOW", "TITLE", "BRANCH", "EVENT", "CONCLUSION", "RUN", "ACTOR"})
        result.columns.append(ResultColumn(QString::fromLatin1(name), QStringLiteral("text")));
    const QStringList titles{QStringLiteral("Bump the client to 4.2"), QStringLiteral("Retry uploads on timeouts"),
                             QStringLiteral("Drop the old billing table"), QStringLiteral("Cache the price list")};
    const QStringList conclusions{QStringLiteral("failure"), QStringLiteral("timed_out"), QStringLiteral("cancelled")};
    // The lists repeat at different lengths, four titles against three conclusions, so
    // neighbouring rows differ. Row 1 is a "Tests" run, "Retry uploads on timeouts", timed_out,
    // number 4811. Run numbers fall from 4812 to 4803.
    for (int i = 0; i < 10; ++i)
        result.rows.append(ResultRow{QStringLiteral("acme/api"), i % 3 == 1 ? QStringLiteral("Tests") : QStringLiteral("Deploy"),
                                     titles[i % titles.size()], QStringLiteral("main"), QStringLiteral("push"),
                                     conclusions[i % conclusions.size()], QString::number(4812 - i), QStringLiteral("ada")});
    return result;
}

// One picture: the monitor kind and query to open, and what to do before the grab. prepare changes
// the model and runs first, then shown works on the drawn page; either may be empty and is then
// skipped. An empty crop keeps the whole window.
struct EditorShot {
    QString file;
    QString kind;
    QString query;
    std::function<void(MonitorEditorModel &)> prepare;
    QString crop; // an item's objectName: only that item is kept
    std::function<void(QQuickItem *page)> shown = {}; // once the page is drawn
};

// The JSON path field's sample: a fixture answer, or a real load that fails.
std::function<void(QQuickItem *)> editorShotSample(const QString &field, const std::optional<QByteArray> &answer)
{
    // The field and answer are captured by value, because the function is kept in the shot table
    // and runs long after this call has returned.
    return [field, answer](QQuickItem *page) {
        QQuickItem *item = editorShotFind(page, field);
        auto *sample = item ? qvariant_cast<JSONSampleModel *>(item->property("sample")) : nullptr;
        // Without a visible field that carries a sample model there is nothing to fill, and the
        // picture is taken as the page stands.
        if (!sample)
            return;
        // A given answer is put straight into the sample with the model's own address, so nothing
        // is fetched. Text that does not parse leaves the sample as it was.
        if (answer) {
            if (const auto json = JSONValue::parse(*answer))
                sample->showSample(sample->url(), *json);
            return;
        }
        sample->load();
        // The load moves on only while events are processed, so they are pumped here until it
        // ends, for five seconds at most.
        const QDeadlineTimer wait(5000);
        while (sample->loading() && !wait.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
}

} // namespace

namespace EditorScreenshots {

// Writes all shots into the folder, which is not created here: if it is missing, each save reports
// "could not write". A kind that cannot be opened skips only its own shot, while a page that
// cannot be made ends the run, as every shot is built from the same component.
void render(const QString &folder)
{
    // Holds the connector file and the watches folder, and is deleted with its contents when
    // render() returns.
    QTemporaryDir home;
    auto secrets = std::make_shared<MemorySecretStore>();
    const QString store = home.filePath(QStringLiteral("connectors.json"));
    ProviderServices provided{LocalConnectorStore(store, secrets), nullptr, nullptr, nullptr, nullptr, nullptr};
    const ConnectorRegistry registry = ConnectorProviders::registry(provided);
    if (const auto postgres = registry.provider(QStringLiteral("postgres")))
        postgres->add({{QStringLiteral("name"), QStringLiteral("shop")},
                       {QStringLiteral("host"), QStringLiteral("db.internal")},
                       {QStringLiteral("port"), QStringLiteral("5432")},
                       {QStringLiteral("database"), QStringLiteral("shop")},
                       {QStringLiteral("user"), QStringLiteral("reader")},
                       {QStringLiteral("password"), QStringLiteral("fixture")}});
    const QString watches = home.filePath(QStringLiteral("watches"));
    QDir().mkpath(watches);

    // The lambdas below hold references to these two flags, so they are declared outside the loop
    // and outlive each model that can run a test. Their values carry over from one shot to the
    // next.
    bool failing = false;
    bool runs = false;
    MonitorEditorServices services;
    services.registry = [registry] { return registry; };
    services.watchesFolder = watches;
    // Reports a fixed file name and writes nothing.
    services.save = [](const QString &, const QString &, const std::optional<QString> &, const std::optional<QString> &) {
        return QStringLiteral("fixture.sql");
    };
    // Stands in for running the query, whatever the draft says. The error is checked first, so
    // failing wins over runs.
    services.test = [&failing, &runs](const MonitorDraft &, const ConnectorRegistry &) -> ResultSet {
        if (failing)
            throw MessageError(QStringLiteral("syntax error at or near \"FORM\" (line 2, column 1)"));
        return runs ? editorShotRuns() : editorShotRows();
    };
    // The clock starts at a fixed instant and render() never advances it, so times worked out from
    // it are the same on each run and work put on these delays stays pending.
    services.delays = std::make_shared<ManualEditorDelays>(QDateTime(QDate(2026, 12, 17), QTime(14, 20), QTimeZone::utc()));
    // A fixed zone keeps the machine's own time zone out of the pictures.
    services.zone = QTimeZone::utc();
    services.sounds = [] { return QStringList{QStringLiteral("Glass"), QStringLiteral("Ping")}; };

    // The selected columns are the ones editorShotRows() returns, so query and preview agree.
    const QString sql = QStringLiteral("SELECT order_id, customer, total\nFROM orders\nWHERE total > 10000\nORDER BY order_id");
    // Makes a prepare step that only sets the title. The title is copied into the step, since the
    // argument is gone by the time it runs.
    auto titled = [](const QString &title) { return [title](MonitorEditorModel &m) { m.header()->setTitle(title); }; };
    // The order of the entries is the order of rendering. Trailing fields may be left out, in
    // which case no crop or no shown step applies.
    QList<EditorShot> shots = {
        {QStringLiteral("editor-sql.png"), QStringLiteral("postgres.custom-sql"), sql, titled(QStringLiteral("Big orders")), {}},
        {QStringLiteral("editor-sql-preview-rows.png"), QStringLiteral("postgres.custom-sql"), sql,
         [&failing, &runs](MonitorEditorModel &m) { m.header()->setTitle(QStringLiteral("Big orders")); failing = false; runs = false; m.runTest(); },
         QStringLiteral("queryCard")},
        {QStringLiteral("editor-sql-preview-error.png"), QStringLiteral("postgres.custom-sql"),
         QStringLiteral("SELECT order_id\nFORM orders"),
         [&failing, &runs](MonitorEditorModel &m) { m.header()->setTitle(QStringLiteral("Big orders")); failing = true; runs = false; m.runTest(); },
         QStringLiteral("queryCard")},
        {QStringLiteral("editor-preview-items.png"), QStringLiteral("github.workflow-runs"),
         QStringLiteral("repo:acme/api status:failure branch:main"),
         [&failing, &runs](MonitorEditorModel &m) {
             m.header()->setTitle(QStringLiteral("Failed deploys"));
             // Both flags are set before runTest(), because an earlier shot may have left either
             // one on and the test reads them when it runs.
             failing = false;
             runs = true;
             m.runTest();
         },
         QStringLiteral("queryCard")},
        {QStringLiteral("editor-validation.png"), QStringLiteral("postgres.validation"), QString(),
         [](MonitorEditorModel &m) {
             // This shot opens with an empty query, so the rule comes from these setters: a table,
             // a column in it and the condition to check.
             m.header()->setTitle(QStringLiteral("Users without email"));
             m.queryBody()->setRuleTable(QStringLiteral("public.users"));
             m.queryBody()->setRuleColumn(QStringLiteral("email"));
             m.queryBody()->setRuleCondition(QStringLiteral("isNullOrEmpty"));
         },
         QStringLiteral("queryCard")},
        {QStringLiteral("editor-text-shell.png"), QStringLiteral("shell.lines"), QStringLiteral("df --output=pcent,target /"),
         titled(QStringLiteral("Disk almost full")), QStringLiteral("queryCard")},
        {QStringLiteral("editor-form-localdev-down.png"), QStringLiteral("localdev.down"),
         QStringLiteral("url:http://localhost:3000/health"), titled(QStringLiteral("Dev server down")), QStringLiteral("queryCard")},
        {QStringLiteral("editor-form-localdev-heavy.png"), QStringLiteral("localdev.heavy"),
         QStringLiteral("memory:4GB cpu:90% program:node"), titled(QStringLiteral("Heavy processes")), QStringLiteral("queryCard")},
        {QStringLiteral("editor-form-github-runs.png"), QStringLiteral("github.workflow-runs"),
         QStringLiteral("repo:acme/api status:failure branch:main"), titled(QStringLiteral("Failed deploys")), QStringLiteral("queryCard")},
        {QStringLiteral("editor-form-github-security.png"), QStringLiteral("github.security-alerts"),
         QStringLiteral("repo:acme/api org:acme"), titled(QStringLiteral("Security alerts")), QStringLiteral("queryCard")},
        {QStringLiteral("editor-form-as-text.png"), QStringLiteral("localdev.down"), QStringLiteral("port:3000 colour:blue"),
         titled(QStringLiteral("Dev server down")), QStringLiteral("queryCard")},
        {QStringLiteral("editor-schedule-times.png"), QStringLiteral("postgres.custom-sql"), sql,
         [](MonitorEditorModel &m) {
             m.header()->setTitle(QStringLiteral("Big orders"));
             m.schedule()->setScheduleMode(QStringLiteral("times"));
             // The time is added before index 1 is set, so that the list has an entry there to
             // take 17:30.
             m.schedule()->addTime();
             m.schedule()->setTime(1, QStringLiteral("17:30"));
         },
         QStringLiteral("scheduleSection")},
        {QStringLiteral("editor-schedule-repeating.png"), QStringLiteral("postgres.custom-sql"), sql,
         [](MonitorEditorModel &m) {
             m.header()->setTitle(QStringLiteral("Big orders"));
             m.schedule()->setLimited(true);
         },
         QStringLiteral("scheduleSection")},
        {QStringLiteral("editor-advanced-alert.png"), QStringLiteral("postgres.custom-sql"), sql,
         [](MonitorEditorModel &m) {
             m.header()->setTitle(QStringLiteral("Big orders"));
             // The count trigger is chosen along with its threshold, and the advanced section is
             // opened so that the line template shows. With no crop, the picture takes in both
             // parts of the page.
             m.alertRule()->setTrigger(QStringLiteral("count"));
             m.alertRule()->setThreshold(25);
             m.advanced()->setShowsAdvanced(true);
             m.advanced()->setLineTemplate(QStringLiteral("{ORDER_ID}: {CUSTOMER}"));
         },
         {}},
        {QStringLiteral("editor-form-http-value.png"), QStringLiteral("http.value"),
         QStringLiteral("url:https://api.example.com/v1/health path:$.checks[*].state not:ok"),
         titled(QStringLiteral("A check not ok")), QStringLiteral("queryCard"),
         editorShotSample(QStringLiteral("pathField"),
                          QByteArray(R"({"checks":[{"name":"db","state":"ok"},{"name":"queue","state":"ok"},)"
                                     R"({"name":"cache","state":"degraded"},{"name":"search","state":"ok"},)"
                                     R"({"name":"mail","state":"ok"},{"name":"billing","state":"ok"},)"
                                     R"({"name":"storage","state":"ok"},{"name":"auth","state":"ok"}],"version":"4.2.1"})"))},
        {QStringLiteral("editor-form-http-value-path.png"), QStringLiteral("http.value"),
         QStringLiteral("url:https://api.example.com/v1/health path:$.checks[?(@.state)]"),
         titled(QStringLiteral("A check not ok")), QStringLiteral("queryCard"),
         editorShotSample(QStringLiteral("pathField"), QByteArray(R"({"checks":[]})"))},
        {QStringLiteral("editor-form-http-items.png"), QStringLiteral("http.items"),
         QStringLiteral("url:https://api.example.com/v1/orders items:$.data key:id title:name"),
         titled(QStringLiteral("New orders")), QStringLiteral("queryCard"), editorShotSample(QStringLiteral("listField"), std::nullopt)},
        {QStringLiteral("editor-form-http-page.png"), QStringLiteral("http.page"),
         QStringLiteral("url:https://shop.example.com/mug contains:in+stock"), titled(QStringLiteral("Mug back in stock")),
         QStringLiteral("queryCard")},
        {QStringLiteral("editor-text-examples.png"), QStringLiteral("github.issues"),
         QStringLiteral("is:pr is:open author:@me"), titled(QStringLiteral("My open pull requests")), QStringLiteral("queryCard")},
    };

    // The field form shots follow the ones above. They set a title, have no shown step, and are
    // all cropped to the query card.
    for (const FieldFormShots::Shot &shot : FieldFormShots::all())
        shots.append({shot.file, shot.kind, shot.query, titled(shot.title), QStringLiteral("queryCard")});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    // Compiled once from inline source and used for every shot. The module is found through the
    // resource import path added above, so the result can be checked straight away.
    component.setData("import QtQuick\nimport Quenlark.Settings\nMonitorEditorPage {}\n", QUrl());
    if (!component.isReady()) {
        std::printf("could not make the editor page: %s\n", qPrintable(component.errorString()));
        return;
    }
    for (const EditorShot &shot : shots) {
        // Declared before the window and the page, so it is destroyed after both; the page is
        // bound to this object until it is deleted at the end of the pass.
        MonitorEditorModel model(services);
        if (!model.openNew(shot.kind, QString(), shot.query)) {
            std::printf("could not open %s\n", qPrintable(shot.kind));
            continue;
        }
        QQuickWindow window;
        window.setColor(QColor::fromRgbF(0.047f, 0.047f, 0.055f));
        // Sets the limit of each picture: the grab holds only what lies within 900 by 2400, so a
        // card further down would be cut off.
        window.resize(900, 2400);
        QObject *made = component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}});
        auto *page = qobject_cast<QQuickItem *>(made);
        // Also reached when the component made an object that is not a visual item, hence the
        // delete before leaving.
        if (!page) {
            std::printf("could not make the editor page: %s\n", qPrintable(component.errorString()));
            delete made;
            return;
        }
        // This sets only the visual parent and passes no ownership, which is why the page is
        // deleted by hand below.
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(900, 2400));
        window.show();
        // The page is drawn in its first state before prepare() runs, so the changes reach it
        // through its bindings, as they would for a user.
        editorShotSettle(200);
        if (shot.prepare)
            shot.prepare(model);
        if (shot.shown) {
            // Gives the page time to create and show the items that prepare() brought up, which
            // the shown step then looks for by name.
            editorShotSettle(100);
            shot.shown(page);
        }
        // Waits for a test that prepare() started, for three seconds at most. A test still running
        // after that is pictured in its running state.
        const QDeadlineTimer wait(3000);
        while (model.testRun()->testState() == QLatin1String("running") && !wait.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        editorShotSettle();
        QImage image = window.grabWindow();
        // If the named item is not found or not visible, the uncropped window is saved.
        if (!shot.crop.isEmpty())
            if (QQuickItem *item = editorShotFind(page, shot.crop)) {
                // Leaves a margin of 20 at the sides and 12 above and below the item, in logical
                // units.
                const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).adjusted(-20, -12, 20, 12);
                const qreal ratio = image.devicePixelRatio();
                // The grab is in device pixels, so the area is scaled first. An item at 40,100 of
                // size 600 by 300 gives an area at 20,88 of 640 by 324; at a ratio of 2 that is
                // 1280 by 648 pixels from 40,176. Parts outside the grab come out transparent.
                image = image.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect());
            }
        const QString path = QDir(folder).filePath(shot.file);
        const bool ok = image.save(path);
        std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
        // Deleted before the window and the model go out of scope, as the page still refers to
        // both.
        delete made;
    }
}

} // namespace EditorScreenshots
