// The Monitors pane without a window: its rules, the example catalogue,
// the list model and the routes, over a temporary watches folder and the
// real watch center.
#include "MonitorsFixture.h"

#include "Settings/Monitors/MonitorExamples.h"
#include "Settings/Monitors/MonitorGalleryModel.h"
#include "Settings/Monitors/MonitorListModel.h"
#include "Settings/Monitors/MonitorPageModel.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "Settings/Monitors/MonitorsPaneRules.h"
#include "Watch/MonitorDrafts.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace MonitorsTest;
using MonitorsPaneRules::MonitorFilter;

using namespace Qt::StringLiterals;

namespace {

WatchCenter::Item monitorsItem(const QString &id, const QString &name)
{
    WatchCenter::Item item;
    item.id = id;
    item.name = name;
    return item;
}

} // namespace

TEST(MonitorsPaneRules, DisplayPathComparesWholeComponents)
{
    struct Case {
        const char *path;
        const char *home;
        const char *shown;
    };
    const Case cases[] = {
        {"/home/ann", "/home/ann", "~"},
        {"/home/ann/", "/home/ann", "~"},
        {"/home/ann/watches", "/home/ann", "~/watches"},
        {"/home/ann/watches", "/home/ann/", "~/watches"},
        {"/home/anna/watches", "/home/ann", "/home/anna/watches"},
        {"/srv/watches", "/home/ann", "/srv/watches"},
        {"/home", "/home/ann", "/home"},
        {"relative/watches", "/home/ann", "relative/watches"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MonitorsPaneRules::displayPath(QString::fromUtf8(c.path), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.shown))
            << c.path;
}

TEST(MonitorsPaneRules, UsableConnectorPrefersAHealthyDefault)
{
    const Connector healthyDefault{QStringLiteral("test"), QStringLiteral("main"), std::nullopt, true, std::nullopt};
    const Connector brokenDefault{QStringLiteral("test"), QStringLiteral("main"), std::nullopt, true, QStringLiteral("expired")};
    const Connector other{QStringLiteral("test"), QStringLiteral("other"), std::nullopt, false, std::nullopt};
    const Connector broken{QStringLiteral("test"), QStringLiteral("old"), std::nullopt, false, QStringLiteral("expired")};
    EXPECT_EQ(MonitorsPaneRules::usableConnector({other, healthyDefault}), std::nullopt);
    EXPECT_EQ(MonitorsPaneRules::usableConnector({brokenDefault, broken, other}), QStringLiteral("other"));
    EXPECT_EQ(MonitorsPaneRules::usableConnector({broken}), std::nullopt);
    EXPECT_EQ(MonitorsPaneRules::usableConnector({}), std::nullopt);
    EXPECT_EQ(MonitorsPaneRules::deleteTitle(QStringLiteral("Weekly sales")), QStringLiteral("Delete \u201CWeekly sales\u201D?"));
}

TEST(MonitorsPaneRules, FiltersAndSearchFollowTheListsCases)
{
    WatchCenter::Item orders = monitorsItem(QStringLiteral("orders-by-id.sql"), QStringLiteral("Big spenders"));
    orders.tables = {QStringLiteral("public.orders"), QStringLiteral("public.users")};
    orders.unacknowledged = 2;
    WatchCenter::Item labelled = monitorsItem(QStringLiteral("b.sql"), QStringLiteral("Refunds"));
    labelled.connectionLabel = QStringLiteral("Orders warehouse");
    labelled.runError = QStringLiteral("Connection refused");
    WatchCenter::Item idOnly = monitorsItem(QStringLiteral("orders.sql"), QStringLiteral("Signups"));
    idOnly.database = QStringLiteral("ANALYTICS");

    MonitorsPaneRules::MonitorIndex index;
    index.rebuild({orders, labelled, idOnly});
    // The tiles count every monitor whatever the search.
    EXPECT_EQ(index.count(MonitorFilter::all), 3);
    EXPECT_EQ(index.count(MonitorFilter::unseen), 1);
    EXPECT_EQ(index.count(MonitorFilter::failing), 1);

    struct Case {
        MonitorFilter filter;
        const char *search;
        QList<int> shown;
    };
    const QList<Case> cases = {
        {MonitorFilter::all, "", {0, 1, 2}},
        {MonitorFilter::all, "  Orders\t", {0, 1}},        // a table, a connector label; never the id
        {MonitorFilter::all, "   ", {0, 1, 2}},            // blanks filter nothing
        {MonitorFilter::all, "analytics", {2}},            // the database
        {MonitorFilter::all, "users", {0}},                // a later table
        {MonitorFilter::all, "select", {}},                // the query is not searched
        {MonitorFilter::unseen, "", {0}},
        {MonitorFilter::failing, "", {1}},
        {MonitorFilter::failing, "big", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(index.shown(c.filter, QString::fromUtf8(c.search)), c.shown) << c.search;
}

TEST(MonitorsPaneRules, RowStateTakesTheFirstThatApplies)
{
    WatchCenter::Item item = monitorsItem(QStringLiteral("a.sql"), QStringLiteral("A"));
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("Waiting"));
    EXPECT_EQ(MonitorsPaneRules::ringColor(item), QString());
    item.matchCount = 4;
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("OK"));
    EXPECT_EQ(MonitorsPaneRules::rowState(item, true).text, QStringLiteral("Paused (asleep)"));
    EXPECT_EQ(MonitorsPaneRules::ringColor(item), QStringLiteral("accent"));
    item.isRunning = true;
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("Checking"));
    item.unacknowledged = 3;
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false), (MonitorsPaneRules::RowState{QStringLiteral("+3 new"), QStringLiteral("fresh"), QStringLiteral("fresh")}));
    item.runError = QStringLiteral("line one\n\nline two");
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("Error"));
    EXPECT_EQ(MonitorsPaneRules::ringColor(item), QStringLiteral("error"));
    EXPECT_EQ(MonitorsPaneRules::oneLine(*item.runError), QStringLiteral("line one line two"));
    item.isPaused = true;
    EXPECT_EQ(MonitorsPaneRules::rowState(item, false).text, QStringLiteral("Paused"));
}

TEST(MonitorsPaneRules, PlaceLineAndClockTexts)
{
    const QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone::utc());
    WatchCenter::Item item = monitorsItem(QStringLiteral("a.sql"), QStringLiteral("A"));
    item.tables = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(MonitorsPaneRules::placeLine(item, now.addSecs(59 * 60), now, QTimeZone::utc()), QStringLiteral("a +2 \u00B7 no connector"));
    item.tables.clear();
    item.connectionLabel = QStringLiteral("prod");
    EXPECT_TRUE(MonitorsPaneRules::placeLine(item, now.addSecs(61 * 60), now, QTimeZone::utc())
                    .startsWith(QStringLiteral("prod \u00B7 next run ")));
    item.schedule = Schedule::once(LocalDateTime{});
    EXPECT_EQ(MonitorsPaneRules::placeLine(item, std::nullopt, now, QTimeZone::utc()), QStringLiteral("prod \u00B7 done, it ran once"));
    item.isPaused = true;
    EXPECT_EQ(MonitorsPaneRules::placeLine(item, std::nullopt, now, QTimeZone::utc()), QStringLiteral("prod"));

    EXPECT_EQ(MonitorsPaneRules::duration(0.4), QStringLiteral("0s"));
    EXPECT_EQ(MonitorsPaneRules::duration(59.5), QStringLiteral("1m 00s"));
    EXPECT_EQ(MonitorsPaneRules::duration(245), QStringLiteral("4m 05s"));
    EXPECT_EQ(MonitorsPaneRules::duration(3599.5), QStringLiteral("1h 00m"));
    EXPECT_EQ(MonitorsPaneRules::duration(93780), QStringLiteral("26h 03m"));
    EXPECT_EQ(MonitorsPaneRules::until(now.addSecs(3600), now, QTimeZone::utc()), QStringLiteral("1h 00m"));
    EXPECT_EQ(MonitorsPaneRules::until(now.addSecs(-5), now, QTimeZone::utc()), QStringLiteral("now"));
    EXPECT_EQ(MonitorsPaneRules::until(std::nullopt, now, QTimeZone::utc()), QStringLiteral("\u2014"));
    EXPECT_EQ(MonitorsPaneRules::since(now.addSecs(12), now), QStringLiteral("0s ago"));
}

TEST(MonitorsPaneRules, RowsFilterMatchesDisplayedCells)
{
    ResultSet result({ResultColumn(QStringLiteral("name"), QStringLiteral("text")),
                      ResultColumn(QStringLiteral("email"), QStringLiteral("text"))},
                     ResultRows{{ResultCell(QStringLiteral("Ada")), ResultCell(QStringLiteral("ada@example.com"))},
                                {ResultCell(QStringLiteral("Bob")), std::nullopt},
                                {ResultCell(QStringLiteral("Cy")), ResultCell(QStringLiteral("CY@EXAMPLE.COM"))}},
                     true);
    EXPECT_EQ(MonitorsPaneRules::filterRows(result, QStringLiteral("  "), QTimeZone::utc()), result);
    const ResultSet nulls = MonitorsPaneRules::filterRows(result, QStringLiteral("Null"), QTimeZone::utc());
    ASSERT_EQ(nulls.rows.size(), 1);
    EXPECT_EQ(nulls.rows.at(0)[0], ResultCell(QStringLiteral("Bob")));
    EXPECT_TRUE(nulls.isTruncated);
    EXPECT_EQ(MonitorsPaneRules::filterRows(result, QStringLiteral(" example "), QTimeZone::utc()).rows.size(), 2);

    // The page's filter over rows read once keeps the same rows, typing on
    // (narrowing), deleting (widening), across a cell's end, and emptied.
    MonitorsPaneRules::RowsFilter rows;
    rows.load(result, QTimeZone::utc());
    for (const QString &typed : {u"e"_s, u"ex"_s, u"example"_s, u"null"_s, u"nul"_s, u"c"_s, u"cy"_s, u"cyc"_s,
                                 u"adaada"_s, u"  "_s, u"a"_s})
        EXPECT_EQ(rows.filter(typed), MonitorsPaneRules::filterRows(result, typed, QTimeZone::utc())) << typed.toStdString();
}

TEST(MonitorsPaneRules, FileNamesFromTitlesStayInTheWatchesFolder)
{
    const QSet<QString> existing{QStringLiteral("orders.sql"), QStringLiteral("monitor.sql")};
    struct Case {
        QString title;
        QString file;
    };
    const QList<Case> cases = {
        {QStringLiteral("Orders"), QStringLiteral("orders-2.sql")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("etc-passwd.sql")},
        {QStringLiteral(".."), QStringLiteral("monitor-2.sql")},
        {QStringLiteral("/"), QStringLiteral("monitor-2.sql")},
        {QStringLiteral("a\nb\x01" "c"), QStringLiteral("a-b-c.sql")},
        {QStringLiteral("~/watches"), QStringLiteral("watches.sql")},
        {QString(400, u'x'), QString(120, u'x') + QStringLiteral(".sql")},
    };
    for (const Case &c : cases) {
        const QString file = MonitorDraft::fileName(c.title, existing);
        EXPECT_EQ(file, c.file) << c.title.toStdString();
        EXPECT_FALSE(file.contains(u'/'));
        EXPECT_FALSE(file.startsWith(u'.'));
    }
}

TEST(MonitorExamples, CatalogueIsKeyedAndFilteredByTheBuild)
{
    QSet<QString> ids;
    for (const MonitorExample &example : MonitorExample::all()) {
        EXPECT_FALSE(ids.contains(example.id())) << example.id().toStdString();
        ids.insert(example.id());
        EXPECT_TRUE(example.rule || !example.query.isEmpty()) << example.id().toStdString();
    }
    EXPECT_EQ(MonitorExample::available(ConnectorRegistry()).size(), 0);
    EXPECT_EQ(MonitorExample::recommendedDrafts(ConnectorRegistry()).size(), 0);

    Home home;
    auto center = home.center();
    const ConnectorRegistry registry = center->makeRegistry();
    const auto available = MonitorExample::available(registry);
    EXPECT_EQ(available.size(), MonitorExample::all().size());
    for (const auto &[example, kind] : available)
        EXPECT_EQ(kind.id, example.kind);
    // Featured, grouped by category: calendar & mail, then code & deploys, then data.
    QStringList titles;
    for (const auto &[example, kind] : MonitorExample::templates(registry))
        titles.append(example.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Meetings, 5 min warning"),
                                   QStringLiteral("Pull requests waiting for my review"),
                                   QStringLiteral("A new dev server"), QStringLiteral("Local server down"),
                                   QStringLiteral("Failed tasks")}));
    // A rule's example has no query in its draft and is never recommended.
    const auto large = MonitorExample::withID(QStringLiteral("snowflake.validation/Large orders"));
    ASSERT_TRUE(large);
    EXPECT_TRUE(large->rule);
    EXPECT_EQ(large->draft(MonitorKind{}).sql, QString());
    for (const MonitorDraft &draft : MonitorExample::recommendedDrafts(registry))
        EXPECT_EQ(draft.problem(), std::nullopt) << draft.name.toStdString();
}

TEST(MonitorsPane, RoutesFollowTheTransitionTable)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    EXPECT_EQ(pane.page(), QStringLiteral("list"));

    // The list opens a page; edit opens the editor on the file as read.
    pane.open(QStringLiteral("orders.sql"));
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::monitor(QStringLiteral("orders.sql")));
    pane.edit(QStringLiteral("orders.sql"));
    EXPECT_EQ(pane.page(), QStringLiteral("editor"));
    EXPECT_TRUE(pane.editorReady());
    EXPECT_FALSE(pane.editorIsNew());
    EXPECT_EQ(pane.editorKind(), QStringLiteral("test.rows"));
    EXPECT_EQ(pane.start().fileText, monitorText(QStringLiteral("Orders")));
    // Cancelling an edit returns to the list, not to the page.
    pane.editorCancelled();
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::list());
    EXPECT_FALSE(pane.start().route);

    // A monitor that cannot be edited leaves the list in place.
    pane.edit(QStringLiteral("missing.sql"));
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::list());

    // A provider without connectors goes to the connector form; with one, to its kinds.
    QString added;
    pane.onAddConnector = [&added](const QString &provider) { added = provider; };
    pane.newMonitor();
    EXPECT_EQ(pane.page(), QStringLiteral("providers"));
    pane.chooseProvider(QStringLiteral("test"));
    EXPECT_EQ(added, QStringLiteral("test"));
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::choosing());
    home.shared->connectors = {
        Connector{QStringLiteral("test"), QStringLiteral("broken"), std::nullopt, false, QStringLiteral("expired")},
        Connector{QStringLiteral("test"), QStringLiteral("warehouse"), std::nullopt, false, std::nullopt}};
    pane.chooseProvider(QStringLiteral("test"));
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::choosing(QStringLiteral("test")));
    EXPECT_EQ(pane.page(), QStringLiteral("kinds"));

    // A kind starts a blank draft on the first healthy connector.
    pane.begin(QStringLiteral("test.other"));
    EXPECT_EQ(pane.page(), QStringLiteral("editor"));
    EXPECT_TRUE(pane.editorIsNew());
    EXPECT_EQ(pane.editorKind(), QStringLiteral("test.other"));
    EXPECT_EQ(pane.editorConnector(), QStringLiteral("warehouse"));
    EXPECT_EQ(pane.editorTitle(), QString());
    // Cancelling a new monitor returns to its provider's kinds.
    pane.editorCancelled();
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::choosing(QStringLiteral("test")));

    // An editing route set from outside is prepared.
    const auto kinds = center->makeRegistry().provider(QStringLiteral("test"))->monitorKinds();
    navigation.setMonitorsRoute(MonitorsRoute::editing(kinds.first()));
    EXPECT_TRUE(pane.editorReady());
    // Two routes that differ only in the kind's fields are different routes.
    MonitorKind renamed = kinds.first();
    renamed.title = QStringLiteral("Renamed");
    EXPECT_FALSE(MonitorsRoute::editing(renamed) == MonitorsRoute::editing(kinds.first()));

    // An example starts from its draft and its rule; saving returns to the list with a new file.
    pane.begin(QStringLiteral("localdev.ports"), QStringLiteral("localdev.ports/A new dev server"));
    EXPECT_EQ(pane.editorTitle(), QStringLiteral("A new dev server"));
    EXPECT_EQ(pane.editorQuery(), QStringLiteral("port:3000-9999"));
    EXPECT_EQ(pane.saveStart(), QString());
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::list());
    EXPECT_TRUE(home.exists(QStringLiteral("a-new-dev-server.sql")));
    center->tick();
    EXPECT_EQ(center->items().size(), 2);
}

TEST(MonitorsPane, AFileChangedOnDiskIsNotOverwritten)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    pane.edit(QStringLiteral("orders.sql"));
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders, changed elsewhere")));
    EXPECT_EQ(pane.saveStart(), WatchCenter::SaveConflict().message());
    EXPECT_EQ(pane.page(), QStringLiteral("editor"));
}

TEST(MonitorsPane, DeleteConfirmsThenTrashesAndLeavesThePage)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    pane.open(QStringLiteral("orders.sql"));
    pane.requestDelete(QStringLiteral("orders.sql"));
    EXPECT_TRUE(pane.deleting());
    EXPECT_EQ(pane.deletingName(), QStringLiteral("Orders"));
    // Dismissing keeps everything.
    pane.dismissDelete();
    EXPECT_FALSE(pane.deleting());
    EXPECT_TRUE(home.exists(QStringLiteral("orders.sql")));

    pane.requestDelete(QStringLiteral("orders.sql"));
    pane.confirmDelete();
    EXPECT_EQ(navigation.monitorsRoute(), MonitorsRoute::list());
    EXPECT_FALSE(home.exists(QStringLiteral("orders.sql")));
    EXPECT_TRUE(QFile::exists(QDir(home.trash()).filePath(QStringLiteral("orders.sql"))));
    EXPECT_EQ(pane.problem(), QString());
    EXPECT_TRUE(center->items().isEmpty());
    EXPECT_EQ(pane.page(), QStringLiteral("empty"));
}

TEST(MonitorsPane, AFailedMoveToTheTrashKeepsTheFileAndSaysSo)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    // No trash can be made: its folder's place is a plain file.
    QFile blocker(home.dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    pane.requestDelete(QStringLiteral("orders.sql"));
    pane.confirmDelete();
    EXPECT_TRUE(home.exists(QStringLiteral("orders.sql")));
    EXPECT_TRUE(pane.problem().contains(QStringLiteral("to the trash")));
    EXPECT_EQ(center->items().size(), 1);
}

TEST(MonitorList, RowsShowStateCountsAndCheckNowReachesTheWatchCenter)
{
    Home home;
    home.write(QStringLiteral("a-orders.sql"), monitorText(QStringLiteral("Orders")));
    home.write(QStringLiteral("b-broken.sql"), QStringLiteral("-- every: sometimes\n\nselect 1\n"));
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    MonitorListModel list;
    list.setPane(&pane);
    ASSERT_EQ(list.rowCount(), 2);
    auto role = [&list](int row, int role) { return list.data(list.index(row), role); };
    EXPECT_EQ(role(0, MonitorListModel::CountRole).toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(role(0, MonitorListModel::StateTextRole).toString(), QStringLiteral("Waiting"));
    EXPECT_EQ(role(0, MonitorListModel::SparkValueRole).toString(), QStringLiteral("No checks yet"));
    EXPECT_EQ(role(0, MonitorListModel::RingColorRole).toString(), QString());
    EXPECT_TRUE(role(0, MonitorListModel::CheckEnabledRole).toBool());
    // The file that does not parse: listed with its error, and only deletable.
    EXPECT_EQ(role(1, MonitorListModel::StateTextRole).toString(), QStringLiteral("Error"));
    EXPECT_FALSE(role(1, MonitorListModel::ErrorRole).toString().isEmpty());
    EXPECT_FALSE(role(1, MonitorListModel::CanRunRole).toBool());
    EXPECT_FALSE(role(1, MonitorListModel::CheckEnabledRole).toBool());
    EXPECT_EQ(list.countsText(), QStringLiteral("2 monitors"));
    EXPECT_EQ(list.tiles()[2].toMap().value(QStringLiteral("count")).toInt(), 1);

    home.shared->rows = {{QStringLiteral("1"), QStringLiteral("Ada")}, {QStringLiteral("2"), QStringLiteral("Bo")}};
    list.checkNow(QStringLiteral("a-orders.sql"));
    ASSERT_TRUE(spinUntil([&] { return role(0, MonitorListModel::CountRole).toString() == u"2"; }));
    ASSERT_TRUE(spinUntil([&] { return center->writesIdle() && !center->item(QStringLiteral("a-orders.sql"))->isRunning; }));
    EXPECT_EQ(home.shared->runs, 1);
    EXPECT_EQ(role(0, MonitorListModel::SparkValueRole).toString(), QStringLiteral("2 rows at the last check"));
    EXPECT_EQ(role(0, MonitorListModel::CountLabelRole).toString(), QStringLiteral("2 orders"));

    // Filters and search narrow the rows; the tiles keep counting all.
    list.setFilter(QStringLiteral("failing"));
    EXPECT_EQ(list.shownIDs(), QStringList{QStringLiteral("b-broken.sql")});
    list.setFilter(QStringLiteral("all"));
    navigation.setMonitorSearch(QStringLiteral(" ORDERS "));
    EXPECT_EQ(list.shownIDs(), QStringList{QStringLiteral("a-orders.sql")});
    navigation.setMonitorSearch(QStringLiteral("zzz"));
    EXPECT_TRUE(list.nothingShown());
    EXPECT_EQ(list.emptyText(), QStringLiteral("No monitors match \u201Czzz\u201D."));

    // Pausing writes the monitor's own file.
    navigation.setMonitorSearch(QString());
    list.setPaused(QStringLiteral("a-orders.sql"), true);
    EXPECT_TRUE(center->item(QStringLiteral("a-orders.sql"))->isPaused);
    EXPECT_EQ(role(0, MonitorListModel::StateTextRole).toString(), QStringLiteral("Paused"));
    EXPECT_FALSE(role(0, MonitorListModel::CheckEnabledRole).toBool());
}

TEST(MonitorPage, RowsFilterAndCSVExportNeutraliseFormulas)
{
    Home home;
    home.write(QStringLiteral("orders.sql"), monitorText(QStringLiteral("Orders")));
    home.shared->rows = {{QStringLiteral("1"), QStringLiteral("=HYPERLINK(\"http://x\")")},
                         {QStringLiteral("2"), QStringLiteral("Bo, \"the\" builder")}};
    auto center = home.center();
    center->start(false, std::nullopt);
    SettingsNavigation navigation;
    MonitorsPaneModel pane(*center, &navigation);
    MonitorPageModel page;
    page.setPane(&pane);
    page.setMonitorID(QStringLiteral("orders.sql"));
    ASSERT_TRUE(spinUntil([&] { return page.rowsLoaded(); }));
    EXPECT_EQ(page.shownRowCount(), 2);
    EXPECT_TRUE(page.rowsSubtitle().startsWith(QStringLiteral("2 rows \u00B7 2 columns \u00B7 as of ")));
    EXPECT_EQ(page.tiles()[0].toMap().value(QStringLiteral("value")).toString(), QStringLiteral("2"));

    const QString file = home.dir.filePath(QStringLiteral("out.csv"));
    page.exportCSV(file);
    EXPECT_EQ(page.exported(), QStringLiteral("Saved out.csv"));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()),
              QStringLiteral("id,name\r\n1,\"'=HYPERLINK(\"\"http://x\"\")\"\r\n2,\"Bo, \"\"the\"\" builder\"\r\n"));

    // The filter narrows what is exported; the subtitle keeps counting all.
    page.setFilter(QStringLiteral("builder"));
    EXPECT_EQ(page.shownRowCount(), 1);
    EXPECT_TRUE(page.rowsSubtitle().startsWith(QStringLiteral("2 rows")));
    page.exportCSV(file + QStringLiteral("/inside-a-file.csv"));
    EXPECT_TRUE(page.exported().startsWith(QStringLiteral("Could not save: ")));

    // Header actions: Check Now reaches the watch center; Mark as Seen is absent with nothing new.
    EXPECT_TRUE(page.canCheck());
    EXPECT_FALSE(page.showsMarkSeen());
    page.checkNow();
    ASSERT_TRUE(spinUntil([&] { return center->item(QStringLiteral("orders.sql"))->matchCount == 2 && center->writesIdle(); }));
}
