/*
 * Drives a watch center and a settings window through a scripted series of states and saves a
 * picture of the window at each stop. A provider defined here answers checks from a row count that
 * it shares with the script, so the script decides how many tickets a check finds. The script
 * pumps the event loop itself: it writes monitor files, ticks the center, waits until checks and
 * writes have ended, and then grabs the window. The order of steps matters, because a picture
 * shows whatever the earlier steps left behind; the empty state has to come before the first
 * monitor file.
 */
#include "Settings/Monitors/MonitorScreenshots.h"

#include "Connectors/ItemDetailing.h"
#include "Connectors/Items.h"
#include "Connectors/LocalConnectors.h"
#include "Registry/BuildProviders.h"
#include "Settings/Monitors/MonitorsPaneModel.h"
#include "Settings/Window/SettingsWindowController.h"
#include "Settings/Window/WatchCenterSettingsSources.h"
#include "Support/Errors.h"
#include "WatchCenter/WatchCenter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// The number of tickets the next check finds. The script sets it and ShotProvider::run() reads it,
// both under the mutex, so a check may run on another thread than the script.
struct ShotTable {
    std::mutex mutex;
    int rows = 3;
};

// A service of the pictures' own: tickets whose details take a while.
class ShotProvider final : public ConnectorProvider, public ItemDetailing {
public:
    explicit ShotProvider(std::shared_ptr<ShotTable> table) : m_table(std::move(table)) {}
    QString id() const override { return QStringLiteral("shot"); }
    QString name() const override { return QStringLiteral("Tickets"); }
    QString queryLanguage() const override { return QStringLiteral("Filters"); }
    QList<MonitorKind> monitorKinds() const override
    {
        MonitorKind kind;
        kind.provider = id();
        kind.id = QStringLiteral("shot.tickets");
        kind.title = QStringLiteral("Tickets");
        kind.identityColumns = {QStringLiteral("ID")};
        kind.noun = {QStringLiteral("ticket"), QStringLiteral("tickets")};
        return {kind};
    }
    QList<ConnectorField> fields() const override { return {}; }
    QList<Connector> connectors() const override
    {
        // This connector is there from the start; add(), update() and remove() do nothing, so the
        // list stays the same throughout.
        return {Connector{id(), QStringLiteral("support"), std::nullopt, true, std::nullopt}};
    }
    QString suggestedName(const FormValues &) const override { return {}; }
    std::optional<QString> problemAdding(const FormValues &) const override { return std::nullopt; }
    void add(const FormValues &) const override {}
    std::optional<FormValues> valuesOf(const QString &) const override { return std::nullopt; }
    FormValues keepingSecrets(const FormValues &values, const QString &) const override { return values; }
    std::optional<QString> problemUpdating(const QString &, const FormValues &) const override { return std::nullopt; }
    void update(const QString &, const FormValues &) const override {}
    void remove(const QString &) const override {}
    ConnectorIdentity test(const FormValues &) const override { throw MessageError(QStringLiteral("no")); }
    QList<ItemDetailFact> context(const WatchDefinition &) const override { return {}; }
    QueryAnswer run(const WatchDefinition &, const QString &) const override
    {
        // The count is copied under the lock and the rows are built after it is released, so the
        // script never waits for a whole result.
        int rows = 0;
        {
            std::lock_guard lock(m_table->mutex);
            rows = m_table->rows;
        }
        static const char *titles[] = {"Checkout fails on Safari", "Refund stuck in review", "Invoice PDF is blank",
                                       "Login loops after reset", "Export times out", "Search misses new orders",
                                       "Webhook retries forever", "Dark mode hides totals"};
        ResultSet result;
        result.columns = {ResultColumn(QStringLiteral("ID"), QStringLiteral("text")),
                          ResultColumn(QStringLiteral("TITLE"), QStringLiteral("text")),
                          ResultColumn(QStringLiteral("PRIORITY"), QStringLiteral("text"))};
        // Ids depend on the position alone, so a ticket keeps its id from check to check. Six rows
        // give T-1040 to T-1045, with high priority at i = 0 and 3, which are T-1040 and T-1043.
        // Titles repeat from the ninth row on.
        for (int i = 0; i < rows; ++i)
            result.rows.append(ResultRow{ResultCell(QStringLiteral("T-%1").arg(1040 + i)),
                                         ResultCell(QString::fromUtf8(titles[i % 8])),
                                         ResultCell(i % 3 == 0 ? QStringLiteral("high") : QStringLiteral("normal"))});
        return QueryAnswer{result, {}, std::nullopt, true};
    }
    bool hasItems(const QString &kind) const override { return kind == u"shot.tickets"; }
    // Answers at once from the fields saved with the row, without a query. detail() returns the
    // same content after its delay.
    std::optional<ItemDetail> item(const SavedFieldValues &fields, const QString &) const override
    {
        ItemDetail detail;
        detail.reference = fields.value(QStringLiteral("ID"));
        detail.title = fields.value(QStringLiteral("TITLE"));
        return detail;
    }
    ItemDetail detail(const SavedFieldValues &fields, const QString &kind, const std::optional<QString> &) const override
    {
        // Long enough for the picture of a detail that is loading.
        QThread::msleep(3000);
        // item() returns a value on its one path, so it can be dereferenced without a check.
        return *item(fields, kind);
    }

private:
    // Shared because the registry factory in render() makes a new provider on each call, and all
    // of them must see the count the script sets.
    std::shared_ptr<ShotTable> m_table;
};

// Keeps handling events for the full time, so that bindings, animations and queued signals go on.
// A plain sleep would freeze the window in its old state.
void monitorShotSettle(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The condition is tested before any event is handled, so one that already holds returns at once.
// After the time limit it is tested a last time and that answer is returned; a caller that ignores
// it goes on with the state as it is.
bool monitorShotUntil(const std::function<bool()> &done, int ms = 8000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The half second lets a route change reach the screen before the grab. The image format follows
// from the path's extension, and a failed save is printed without ending the run.
void monitorShotSave(QQuickWindow *window, const QString &path)
{
    monitorShotSettle(500);
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

// Searches depth first through the visual children and returns the first match. isVisible() also
// takes hidden parents into account, so an item of the same name on a hidden page is passed over.
QQuickItem *monitorShotFind(QQuickItem *from, const QString &name)
{
    if (from->objectName() == name && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *found = monitorShotFind(child, name))
            return found;
    return nullptr;
}

// Replaces a file that is already there. The folder must exist, since opening a file does not
// create it; render() makes it beforehand.
void writeMonitor(const QString &folder, const QString &file, const QString &text)
{
    QFile out(QDir(folder).filePath(file));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text.toUtf8());
}

// Lines in `extra` need their own newline at the end, so that the newline before the query still
// leaves a blank line after the header. The query is there to be shown: ShotProvider::run() does
// not read it.
QString ticketMonitor(const QString &name, const QString &extra = {})
{
    return QStringLiteral("-- name: ") + name + QStringLiteral("\n-- kind: shot.tickets\n-- key: ID\n-- every: 15m\n") + extra
         + QStringLiteral("\npriority:high\n");
}

} // namespace

namespace MonitorScreenshots {

void render(const QString &folder)
{
    // Declared first and so destroyed last: the folder is removed after the center and the window
    // that use files in it are gone.
    QTemporaryDir home;
    AppPaths paths;
    paths.watches = home.filePath(QStringLiteral("watches"));
    paths.stateFile = home.filePath(QStringLiteral("state/state.json"));
    QDir().mkpath(paths.watches);
    QDir().mkpath(home.filePath(QStringLiteral("state")));
    auto table = std::make_shared<ShotTable>();

    WatchCenter::Services services;
    services.paths = paths;
    services.defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    services.secrets = std::make_shared<MemorySecretStore>();
    services.timeZone = QTimeZone::utc();
    // Copied before `services` is moved into the center. The factory captures its values by copy
    // and does not refer back to `services`.
    const auto secrets = services.secrets;
    services.registry = [table, paths, secrets] {
        ProviderServices provided{LocalConnectorStore(paths.connectorsFile(), secrets), nullptr, nullptr, nullptr, nullptr,
                                  nullptr};
        QList<ConnectorProviders::ProviderPointer> providers{std::make_shared<ShotProvider>(table)};
        providers.append(ConnectorProviders::registry(provided).providers());
        return ConnectorRegistry(providers);
    };
    // Without timers the script moves the center on itself, with tick() and checkNow().
    services.timers = false;
    WatchCenter center(std::move(services));
    center.start(false, std::nullopt);

    // The controller is given pointers to the engine, the navigation, the sources and the pane, so
    // they are declared before it and outlive it.
    QQmlEngine engine;
    SettingsNavigation navigation;
    WatchCenterSettingsSources sources(center, [&center] { return center.makeRegistry(); });
    auto defaults = std::make_shared<QSettings>(home.filePath(QStringLiteral("w.ini")), QSettings::IniFormat);
    MonitorsPaneModel pane(center, &navigation);
    SettingsWindowController controller(&engine, &navigation, &sources, defaults);
    controller.addPane(QStringLiteral("monitors"), QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/MonitorsPane.qml")),
                       &pane, QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Settings/MonitorHeaderTools.qml")));
    navigation.setSection(SettingsSection::monitors);
    controller.show(true);
    QQuickWindow *window = controller.window();
    if (!window)
        return;

    // No monitor yet: the empty state and its templates.
    monitorShotSave(window, folder + QStringLiteral("/monitors-empty.png"));
    // A choosing route with a provider shows that provider's kinds; the one without, below, shows
    // the list of providers.
    navigation.setMonitorsRoute(MonitorsRoute::choosing(QStringLiteral("localdev")));
    monitorShotSave(window, folder + QStringLiteral("/monitors-gallery.png"));
    navigation.setMonitorsRoute(MonitorsRoute::choosing());
    monitorShotSave(window, folder + QStringLiteral("/monitors-providers.png"));
    navigation.setMonitorsRoute(MonitorsRoute::list());

    // Mixed states: checked with a history, new rows, paused, waiting, broken.
    writeMonitor(paths.watches, QStringLiteral("a-escalations.sql"), ticketMonitor(QStringLiteral("Escalations")));
    writeMonitor(paths.watches, QStringLiteral("b-open-tickets.sql"), ticketMonitor(QStringLiteral("Open tickets")));
    writeMonitor(paths.watches, QStringLiteral("c-weekend-queue.sql"), ticketMonitor(QStringLiteral("Weekend queue")));
    writeMonitor(paths.watches, QStringLiteral("d-broken.sql"), QStringLiteral("-- name: Refunds\n-- every: sometimes\n\nselect 1\n"));
    center.tick();
    // Both conditions count: a finished check may still have writes on their way.
    auto settled = [&center] {
        for (const WatchCenter::Item &item : center.items())
            if (item.isRunning)
                return false;
        return center.writesIdle();
    };
    // The count stays put until both monitors have settled, so they see the same rows. Going from
    // 2 to 5 brings T-1042 to T-1044, 3 drops the last two, and 6 brings T-1043 to T-1045.
    for (int rows : {2, 5, 3, 6}) {
        {
            std::lock_guard lock(table->mutex);
            table->rows = rows;
        }
        center.checkNow(QStringLiteral("a-escalations.sql"));
        center.checkNow(QStringLiteral("b-open-tickets.sql"));
        monitorShotUntil(settled);
        monitorShotSettle(50);
    }
    center.setPausedMonitor(QStringLiteral("c-weekend-queue.sql"), true);
    // Written after the rounds above, so none of their checks are in this monitor's history.
    writeMonitor(paths.watches, QStringLiteral("e-sla-breaches.sql"), ticketMonitor(QStringLiteral("SLA breaches")));
    center.tick();
    monitorShotUntil(settled);
    monitorShotSave(window, folder + QStringLiteral("/monitors-list.png"));

    // A monitor's page with its rows, and an item's detail on its way.
    navigation.setMonitorsRoute(MonitorsRoute::monitor(QStringLiteral("a-escalations.sql")));
    monitorShotUntil([&] { return monitorShotFind(window->contentItem(), QStringLiteral("item:0")) != nullptr; });
    monitorShotSave(window, folder + QStringLiteral("/monitor-page.png"));
    // The header's More menu, open.
    if (QQuickItem *more = monitorShotFind(window->contentItem(), QStringLiteral("moreActions"))) {
        QMetaObject::invokeMethod(more, "clicked");
        monitorShotSettle(200);
        monitorShotSave(window, folder + QStringLiteral("/monitor-more-menu.png"));
        // findChild() also reaches objects that are not visual items, as a popup is not, which
        // monitorShotFind() would miss. The menu is closed so that it does not cover the next
        // picture.
        if (QObject *menu = more->findChild<QObject *>(QStringLiteral("moreMenu")))
            QMetaObject::invokeMethod(menu, "close");
        monitorShotSettle(100);
    }
    QQuickItem *first = monitorShotFind(window->contentItem(), QStringLiteral("item:0"));
    QQuickItem *screen = monitorShotFind(window->contentItem(), QStringLiteral("monitorsScreen"));
    // The page's model is looked up by object name, and its property and method are reached by
    // name through the meta-object, so this code needs none of its headers.
    auto *page = first && screen ? screen->findChild<QObject *>(QStringLiteral("monitorPage")) : nullptr;
    if (first && page) {
        const QList<QVariant> items = page->property("items").toList();
        if (!items.isEmpty())
            QMetaObject::invokeMethod(page, "selectItem", Q_ARG(QString, items.first().toMap().value(QStringLiteral("key")).toString()));
        // These 200 ms and the 500 ms in monitorShotSave() stay well below the 3 seconds that
        // detail() takes, so the picture shows it loading.
        monitorShotSettle(200);
        // The page scrolled down to the detail that is loading.
        for (QQuickItem *up = first->parentItem(); up; up = up->parentItem())
            if (up->inherits("QQuickFlickable")) {
                // The lowest scroll position: content of 1400 in a view of 600 gives 800. Content
                // shorter than the view would give a negative number, so it is held at 0.
                up->setProperty("contentY", std::max<qreal>(0, up->property("contentHeight").toReal() - up->height()));
                break;
            }
        monitorShotSave(window, folder + QStringLiteral("/monitor-page-detail.png"));
    } else {
        std::printf("the monitor page shows no items\n");
    }
    monitorShotUntil(settled);
}

} // namespace MonitorScreenshots
