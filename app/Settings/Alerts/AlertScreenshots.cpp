/*
 * Builds a small alerts world in a temporary folder, loads the real QML over it and saves what the
 * windows show as PNG files. A Fixture writes the alerts to a store, starts a watch center that
 * reads the same paths, and puts the pane's model on top; the render functions then drive that
 * model through the settings window or a bare page window. Each picture is taken after the event
 * loop has run for a while, so this needs a running QGuiApplication and the GUI thread. Failures
 * are printed and the remaining pictures are still attempted.
 */
#include "Settings/Alerts/AlertScreenshots.h"

#include "Alerts/AlertStore.h"
#include "Items/ItemCardModel.h"
#include "Settings/Alerts/AlertsPaneModel.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Window/WatchCenterSettingsSources.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <cstdio>

namespace {

// Runs the event loop for the whole time and does not stop early when it is idle, because delayed
// loads, timers and animations may still have work to come. The 10 limits one round in
// milliseconds, so the deadline is checked often.
void settle(int ms = 500)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits first, so that changes made just before the call (a shown window, a new route) are drawn
// before the grab. The image format follows from the file's suffix, and a failed write is reported
// but does not end the run.
void save(QQuickWindow *window, const QString &path)
{
    settle();
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

// The four field names are the same in each row, so the rows of an alert line up as one table. The
// id serves as key, as part of the title and as the first field.
NewRow order(const QString &id, const QString &customer, const QString &total, const QString &placed)
{
    return {id, QStringLiteral("Order ") + id,
            {{QStringLiteral("order_id"), id}, {QStringLiteral("customer"), customer},
             {QStringLiteral("total"), total}, {QStringLiteral("placed_at"), placed}}};
}

// Four alerts in different states: one as it was made plus a note, one acknowledged, one snoozed
// and one resolved. Their times count back from `now`, so their ages read the same in each run,
// while the dates inside the order rows are fixed text.
QList<WatchAlert> fixtures(const QDateTime &now)
{
    // Must stay equal to dockedAlert(): the pages are opened by that id, and with another one here
    // they would find no alert.
    const QUuid first(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f01}"));
    WatchAlert orders = WatchAlert::make(
        first, QStringLiteral("orders"), QStringLiteral("Large orders"), now.addSecs(-720), AlertRule::newRows(), 5, 14,
        {order(QStringLiteral("10482"), QStringLiteral("Northwind Traders"), QStringLiteral("12,480.00"), QStringLiteral("2026-03-10 09:12")),
         order(QStringLiteral("10483"), QStringLiteral("Contoso Ltd"), QStringLiteral("9,920.50"), QStringLiteral("2026-03-10 09:14")),
         order(QStringLiteral("10486"), QStringLiteral("Fabrikam"), QStringLiteral("15,000.00"), QStringLiteral("2026-03-10 09:20"))},
        QStringLiteral("snowflake.custom-sql"), QStringLiteral("warehouse"), std::nullopt);
    // Five minutes ago, after the detection twelve minutes ago, so the activity log reads in
    // order. The status changes below likewise come later than their alert's detection.
    orders.addNote(QStringLiteral("Checking with finance whether these are real."), now.addSecs(-300));
    WatchAlert deploys = WatchAlert::make(QUuid(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f02}")),
                                          QStringLiteral("deploys"), QStringLiteral("Failed deploys"), now.addSecs(-5400),
                                          AlertRule::newRows(), 1, 1, {order(QStringLiteral("run 88"), {}, {}, {})},
                                          QStringLiteral("github.workflow-runs"), std::nullopt, std::nullopt);
    deploys.set(WatchAlert::Status::acknowledged, now.addSecs(-4000));
    WatchAlert queue = WatchAlert::make(QUuid(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f03}")),
                                        QStringLiteral("queue"), QStringLiteral("Stuck jobs"), now.addDays(-1).addSecs(-600),
                                        AlertRule::rowCount(AlertRule::Comparison::greater, 100), 0, 240, {},
                                        std::nullopt, std::nullopt, std::nullopt);
    // Three hours ahead of `now`, so the snooze is still running when the pictures are taken.
    queue.snoozedUntil = now.addSecs(3 * 3600);
    WatchAlert nightly = WatchAlert::make(QUuid(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f04}")),
                                          QStringLiteral("nightly"), QStringLiteral("Nightly load"), now.addDays(-3),
                                          AlertRule::newRows(), 2, 2, {}, std::nullopt, std::nullopt, std::nullopt);
    nightly.set(WatchAlert::Status::resolved, now.addDays(-2));
    return {orders, deploys, queue, nightly};
}

ItemDetail cardFixture()
{
    ItemDetail item;
    item.reference = QStringLiteral("acme/shop#1432");
    item.title = QStringLiteral("Checkout fails when the cart holds a gift card");
    item.state = QStringLiteral("Open");
    item.tone = ItemDetail::Tone::open;
    item.url = QUrl(QStringLiteral("https://github.com/acme/shop/issues/1432"));
    item.openTitle = QStringLiteral("Open in GitHub");
    item.author = ItemDetail::Person{QStringLiteral("dana"), std::nullopt};
    // Relative to the current time, so the card shows the same age in each run; the comment below
    // is half an hour old for the same reason.
    item.date = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    item.labels = {{QStringLiteral("bug"), QStringLiteral("d73a4a")}, {QStringLiteral("checkout"), QStringLiteral("0e8a16")},
                   {QStringLiteral("needs triage"), std::nullopt}};
    item.assignees = {{QStringLiteral("sam"), std::nullopt}};
    item.facts = {{QStringLiteral("Milestone"), QStringLiteral("March release")}, {QStringLiteral("Repository"), QStringLiteral("acme/shop")}};
    // Mixes headings, lists, code and preformatted text with a relative link, an image on another
    // host and a script element, so the picture shows what the card makes of each.
    item.bodyHTML = QStringLiteral(
        "<h3>What happens</h3><p>Paying with a <b>gift card</b> and a credit card together returns "
        "<code>500</code> from <a href=\"/acme/shop/blob/main/pay.rb\">pay.rb</a>.</p>"
        "<ul><li>Only since the last deploy</li><li>Not on mobile</li></ul>"
        "<pre>NoMethodError: undefined method `amount' for nil</pre>"
        "<img src=\"https://user-images.example/trace.png\" alt=\"stack trace\">"
        "<script>alert('never runs')</script>");
    item.comments = {{QStringLiteral("c1"), ItemDetail::Person{QStringLiteral("sam"), std::nullopt},
                      QDateTime::currentDateTimeUtc().addSecs(-1800),
                      QStringLiteral("<p>I can reproduce it; looking at <code>GiftCard#apply</code> now.</p>"), true}};
    // Higher than the single comment given above, so the card has a count that differs from the
    // comments it holds.
    item.commentCount = 4;
    return item;
}

// The fixture alerts in a throwaway home, read by a watch center, with the
// alerts pane's model over them.
struct Fixture {
    // The order of these members matters: they are destroyed from the last to the first, so the
    // pane goes before the navigation and the center it refers to, and the folder is removed last.
    QTemporaryDir home;
    AppPaths paths;
    std::unique_ptr<WatchCenter> center;
    SettingsNavigation navigation;
    std::unique_ptr<AlertsPaneModel> pane;

    Fixture()
    {
        paths.watches = home.filePath(QStringLiteral("watches"));
        paths.stateFile = home.filePath(QStringLiteral("state/state.json"));
        // Both folders are made before anything is written into them.
        QDir().mkpath(paths.watches);
        QDir().mkpath(home.filePath(QStringLiteral("state")));
        // Stored before the center starts, so the alerts are already in the file when it reads its
        // paths.
        AlertStore(paths.alertsFile()).record(fixtures(QDateTime::currentDateTimeUtc()));
        WatchCenter::Services services;
        services.paths = paths;
        services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
        // An empty registry: no connector can be found in it, so the fixture alerts have no
        // provider to ask.
        services.registry = [] { return ConnectorRegistry(); };
        services.timers = false;
        center = std::make_unique<WatchCenter>(std::move(services));
        center->start(false, std::nullopt);
        pane = std::make_unique<AlertsPaneModel>(*center, &navigation);
    }
    // Runs before the members are destroyed, so the center can still write its state into the
    // temporary folder.
    ~Fixture() { center->saveBeforeQuit(2000); }
};

// One alert page alone in a window of the given size.
void shootPage(QQmlEngine &engine, AlertsPaneModel &pane, QSize size, const QString &path)
{
    // The window is written inline because the page needs a parent that hands it the model and the
    // alert's id. Width and height come as initial properties, so the page is laid out at its
    // final size from the start. The URL names no file; it is the base for relative addresses and
    // appears in error messages.
    QQmlComponent component(&engine);
    component.setData(
        "import QtQuick\nimport Quenlark.Settings\nimport Quenlark.Theme\n"
        "Window { id: w; color: Island.fill.window\n"
        "  property var paneModel\n property string alertID\n"
        "  AlertPage { anchors.fill: parent; paneModel: w.paneModel; alertID: w.alertID } }",
        QUrl(QStringLiteral("qrc:/screenshots/Page.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{QStringLiteral("paneModel"), QVariant::fromValue(&pane)},
         {QStringLiteral("alertID"), AlertScreenshots::dockedAlert().toString(QUuid::WithoutBraces)},
         {QStringLiteral("width"), size.width()},
         {QStringLiteral("height"), size.height()}}));
    // A failed creation leaves `made` null, the cast then gives null too, and the component's
    // errors are printed instead.
    if (auto *window = qobject_cast<QQuickWindow *>(made.get())) {
        window->show();
        save(window, path);
    } else {
        std::printf("could not make the page for %s: %s\n", qPrintable(path), qPrintable(component.errorString()));
    }
}

} // namespace

namespace AlertScreenshots {

QUuid dockedAlert()
{
    return QUuid(QStringLiteral("{6f1c2a52-0c57-4d3b-9a4e-3c1d2b7e9f01}"));
}

// Takes the list and the full page from one settings window, then the compact page and the item
// card from windows of their own. The compact page is 300 high, below the 380 that two columns
// need.
void render(const QString &folder)
{
    Fixture fixture;
    WatchCenter &center = *fixture.center;
    SettingsNavigation &navigation = fixture.navigation;
    AlertsPaneModel &pane = *fixture.pane;
    // Declared after the fixture, so the engine is destroyed before the models its QML is bound
    // to.
    QQmlEngine engine;
    WatchCenterSettingsSources sources(center, [] { return ConnectorRegistry(); });
    auto defaults = std::make_shared<QSettings>(fixture.home.filePath(QStringLiteral("w.ini")), QSettings::IniFormat);
    {
        // The inner block destroys the controller before the next windows are made.
        SettingsWindowController controller(&engine, &navigation, &sources, defaults);
        controller.addPane(QStringLiteral("alerts"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertsPane.qml")),
                           &pane, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertHeaderTools.qml")),
                           QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/AlertHeaderBadge.qml")));
        navigation.setSection(SettingsSection::alerts);
        controller.show(true);
        if (QQuickWindow *window = controller.window()) {
            save(window, folder + QStringLiteral("/alerts-pane.png"));
            // Changes the route in the same window; the wait in save gives the new screen time to
            // load.
            navigation.openAlert(dockedAlert());
            save(window, folder + QStringLiteral("/alert-page.png"));
        }
    }

    // The compact page: the height a page keeps above a tall agent dock.
    shootPage(engine, pane, QSize(1000, 300), folder + QStringLiteral("/alert-page-compact.png"));

    ItemCardModel card;
    // Filled before the window exists, so the card has its content when it is first laid out.
    // Being declared earlier, it also outlives the window.
    card.set(cardFixture(), QStringLiteral("GitHub"), QStringLiteral("Open in GitHub"), std::nullopt, false);
    QQmlComponent cardWindow(&engine);
    cardWindow.setData(
        "import QtQuick\nimport QtQuick.Controls\nimport Quenlark.Items\nimport Quenlark.Theme\n"
        "Window { width: 620; height: 760; color: Island.fill.window\n"
        "  property var card\n"
        "  Rectangle { anchors.fill: parent; anchors.margins: 16; radius: 12; color: Island.fill.group;\n"
        "    border.color: Island.fill.groupEdge; clip: true\n"
        "    ItemCard { width: parent.width; model: card } } }",
        QUrl(QStringLiteral("qrc:/screenshots/Card.qml")));
    std::unique_ptr<QObject> cardMade(cardWindow.createWithInitialProperties({{QStringLiteral("card"), QVariant::fromValue(&card)}}));
    if (auto *window = qobject_cast<QQuickWindow *>(cardMade.get())) {
        window->show();
        save(window, folder + QStringLiteral("/item-card.png"));
    } else {
        std::printf("could not make the item card: %s\n", qPrintable(cardWindow.errorString()));
    }
}

// The dock has to be registered through AlertsPaneModel::setAgentDock before this call, because
// the page reads it as a constant property and is not told of a later change.
void renderDocked(const QString &folder)
{
    Fixture fixture;
    QQmlEngine engine;
    // The modules that the inline QML imports by name are looked up under this path.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    shootPage(engine, *fixture.pane, QSize(1100, 860), folder + QStringLiteral("/alert-page-dock.png"));
}

} // namespace AlertScreenshots
