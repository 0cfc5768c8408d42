/*
 * Sets the center up, starts it, and keeps its picture of monitors and alerts in step with the
 * disk. start() loads the stored alerts and the watch folder, and tick() then repeats the reload,
 * starts due checks and serves the inbox. reloadIfChanged() rebuilds m_definitions and m_items
 * together, after which indexItems() must refresh the positions that item() and itemRef() rely on.
 * Some reads and writes run on thread pools and hand their results to callbacks that update this
 * state and emit signals. merge() takes in changed alerts and lets followNew() adjust the recent
 * rows to them.
 */
#include "WatchCenter/WatchCenterQueue.h"

#include "Registry/BuildProviders.h"
#include "Calendar/CalendarFolder.h"
#include "Calendar/CalendarSources.h"
#include "Connectors/SQLWarehouses.h"
#include "SQL/SnowflakeProvider.h"
#include "SQL/SnowflakeSQLAPIClient.h"
#include "Tour/TourDemo.h"
#include "Watch/CheckLog.h"
#include "Watch/FolderChanges.h"
#include "Watch/WatchFolder.h"
#include "Watch/WatchRunner.h"
#include "Watch/WatchScheduler.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSettings>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <algorithm>

const QString WatchCenter::tokenFirePrefix = QStringLiteral("quenlark.token.");

namespace {
const QString notchModesKey = QStringLiteral("monitorNotchModes");
const QString addedRecommendedKey = QStringLiteral("addedRecommendedMonitors");
} // namespace

// Lets Added be kept in a QSet; both fields count, so one template added for two connectors makes
// two entries.
size_t qHash(const WatchCenter::Added &added, size_t seed)
{
    return qHashMulti(seed, added.connector, added.templateID);
}

QString WatchCenter::notchModeText(NotchMode mode)
{
    return mode == NotchMode::always ? QStringLiteral("always") : QStringLiteral("onAlert");
}

std::optional<WatchCenter::NotchMode> WatchCenter::notchModeFromText(const QString &text)
{
    if (text == u"always")
        return NotchMode::always;
    if (text == u"onAlert")
        return NotchMode::onAlert;
    return std::nullopt;
}

QString WatchCenter::SaveConflict::message() const
{
    return QStringLiteral("This monitor's file changed on disk since you opened it. "
                          "Go back and open it again to see the change.");
}

WatchCenter::WatchCenter(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_wakeAgain(WatchFolder::distantPast())
{
    if (!m_services.clock)
        m_services.clock = SystemClock::shared();
    // Without a statement runner every Snowflake monitor would fail.
    if (!m_services.snowflakeStatements)
        m_services.snowflakeStatements = SQLAPIClient::makeDefault();
    m_checks.setMaxThreadCount(int(dueLimit));
    // One thread, so jobs given to this pool run one after another in the order they were started.
    m_writer.setMaxThreadCount(1);
    m_reads.setMaxThreadCount(2);
    m_scheduler = std::make_unique<WatchScheduler>(m_services.timeZone);

    if (m_services.defaults) {
        const QVariantMap modes = m_services.defaults->value(notchModesKey).toMap();
        // Takes only values stored as strings that spell a known mode. Anything else is skipped,
        // and assignNotchModes() later treats that monitor as new.
        for (auto it = modes.cbegin(); it != modes.cend(); ++it)
            if (const auto mode = notchModeFromText(it.value().toString()); it.value().typeId() == QMetaType::QString && mode)
                m_notchModes.insert(it.key(), *mode);
        const QVariantMap added = m_services.defaults->value(addedRecommendedKey).toMap();
        // Each key holds a list of template ids, flattened here: a key with two ids gives two
        // entries in the set.
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            for (const QVariant &templateID : it.value().toList())
                m_addedRecommended.insert(Added{it.key(), templateID.toString()});
    }

    m_store = std::make_shared<WatchStateStore>(m_services.paths.stateFile);
    m_alertStore = std::make_shared<AlertStore>(m_services.paths.alertsFile());
    // Checks whose alerts a crash kept from the alert store are undone, so
    // their next run raises those rows again; the stored ones stay done.
    try {
        // Needs both stores, since the callback asks the alert store whether an alert arrived
        // there. An exception is logged and construction goes on.
        const QStringList undone = m_store->recover(
            [this](const QUuid &alertID) { return m_alertStore->alert(alertID).has_value(); });
        for (const QString &id : undone)
            qCWarning(Log::watch()).noquote()
                << QStringLiteral("watch %1: its last alert was not stored before the end; its rows will be raised again")
                       .arg(id);
    } catch (const std::exception &error) {
        qCCritical(Log::watch()).noquote() << QStringLiteral("watch state: %1").arg(errorMessage(error));
    }
    m_checkLog = std::make_shared<CheckLog>(m_services.paths.checkLogFolder());
    m_runner = std::make_shared<WatchRunner>(m_store);
    m_folderChanges = std::make_unique<FolderChanges>(m_services.paths.watches);
}

WatchCenter::~WatchCenter()
{
    // First of all, so that no tick starts new work while the center is being taken down.
    if (m_tick)
        m_tick->stop();
    // Before the descriptors they listen to close with the folder followers.
    qDeleteAll(std::exchange(m_notifiers, {}));
    // Cancels before waiting, so the waits below don't have to sit through checks nobody needs any
    // more. Once the pools are idle, none of their jobs can add to the check log while its dropped
    // entries are read.
    cancelChecks();
    m_checks.waitForDone();
    m_writer.waitForDone();
    m_reads.waitForDone();
    // The checks a full check log could not take today are said at the end.
    for (const CheckLog::Dropped &day : m_checkLog->takeDropped(now(), true))
        qCWarning(Log::watch()).noquote() << QStringLiteral("check log: %1").arg(day.sentence());
}

void WatchCenter::followCalendarFolders()
{
    // Only the application follows folders; tests drive the center by hand.
    if (!m_services.timers)
        return;
    const LocalConnectorStore store(m_services.paths.connectorsFile(), m_services.secrets);
    const auto sources = m_services.mac && m_services.mac->calendars ? m_services.mac->calendars : CalendarSources::shared();
    for (const QString &provider : {QStringLiteral("calendar"), QStringLiteral("reminders")}) {
        for (const StoredConnector &connector : store.connectors(provider)) {
            const QString folder = connector.settings.value(QStringLiteral("folder"));
            // This method runs again at every full scan to pick up new connectors; the set keeps a
            // folder from being watched twice.
            if (folder.isEmpty() || m_followedFolders.contains(folder))
                continue;
            m_followedFolders.insert(folder);
            // The folder's watcher may outlive this center, so the callback checks the pointer
            // before it touches anything.
            QPointer<WatchCenter> self(this);
            sources->folder(folder)->watch([self] {
                if (!self)
                    return;
                // Both providers are told whichever one named the folder. When a calendar and a
                // reminders connector share a folder, the second is skipped above, and this single
                // callback has to serve both.
                self->providerAnnouncedChange(QStringLiteral("calendar"));
                self->providerAnnouncedChange(QStringLiteral("reminders"));
            });
        }
    }
}

ConnectorRegistry WatchCenter::makeRegistry() const
{
    // A supplied registry function replaces the built-in providers altogether. Otherwise a new
    // registry is put together on each call from the current services.
    if (m_services.registry)
        return m_services.registry();
    ProviderServices provided{LocalConnectorStore(m_services.paths.connectorsFile(), m_services.secrets),
                              m_services.http, m_services.mac ? m_services.mac->calendars : nullptr, m_services.mac,
                              m_services.snowflakeStatements, m_services.snowflakeCLI, m_services.wire};
    return ConnectorProviders::registry(provided);
}

std::optional<WatchDefinition> WatchCenter::definition(const QString &id) const
{
    const auto it = m_definitions.constFind(id);
    if (it == m_definitions.constEnd())
        return std::nullopt;
    return *it;
}

// The pointer leads into m_items and is good only until that list is next changed or replaced;
// look the item up again after a reload. Null means there is no item with this id.
const WatchCenter::Item *WatchCenter::item(const QString &id) const
{
    const auto at = m_itemIndex.constFind(id);
    return at == m_itemIndex.constEnd() ? nullptr : &m_items[*at];
}

WatchCenter::Item *WatchCenter::itemRef(const QString &id)
{
    const auto at = m_itemIndex.constFind(id);
    return at == m_itemIndex.constEnd() ? nullptr : &m_items[*at];
}

// Has to follow every change to the order or membership of m_items. Lookups go by position, so an
// old index would give the wrong item or reach past the end.
void WatchCenter::indexItems()
{
    ++m_monitorsVersion;
    m_itemIndex.clear();
    m_itemIndex.reserve(m_items.size());
    // The first of two items with one id is the one found, as a scan would.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (!m_itemIndex.contains(m_items[i].id))
            m_itemIndex.insert(m_items[i].id, i);
}

void WatchCenter::reportFailure(const QString &message)
{
    m_lastActionError = message;
    Q_EMIT actionFailed(message);
}

void WatchCenter::setAddedRecommended(QSet<Added> added)
{
    m_addedRecommended = std::move(added);
    saveAddedRecommended();
}

void WatchCenter::pumpWrites()
{
    // Lets one queued job run at a time. A job must call the function it is given when it
    // finishes, also after a failure; otherwise m_writing stays true and the queue stands still.
    if (m_writing || m_writeQueue.isEmpty())
        return;
    m_writing = true;
    // Taken off the queue before it runs, because a job may finish at once and call pumpWrites()
    // again from inside this call.
    auto job = m_writeQueue.takeFirst();
    job([this] {
        m_writing = false;
        pumpWrites();
    });
}

// ---- lifecycle --------------------------------------------------------------

void WatchCenter::start(bool polling, std::optional<AlertInbox> serving)
{
    if (m_started)
        return;
    m_started = true;
    // Unreadable stores start empty and are set aside by the stores themselves
    // before their first save (the prune below is one), never overwritten.
    for (const auto &warning : {m_store->loadWarning(), m_alertStore->loadWarning()}) {
        if (!warning)
            continue;
        qCCritical(Log::watch()).noquote() << *warning;
        // Gathered before the first reload, which copies them into the warnings of each valid
        // item.
        m_sessionWarnings.append(*warning);
    }
    writeAlerts<QList<WatchAlert>>([](AlertStore &alerts, WatchStateStore &) { return alerts.all(); },
                                   [this](const QList<WatchAlert> &stored) { merge(stored); });
    m_mute = MuteWindow::read(m_services.paths.muteFile());
    Q_EMIT muteChanged();
    loadTokenRefusals();
    // Must come before the pruning below, which keeps only the state of monitors found by this
    // load. Without polling, start() ends after it: no inbox, pruning, timer or checks.
    reloadIfChanged();
    if (!polling)
        return;
    if (serving)
        m_inbox.emplace(serving->folder);

    // Taken from m_items rather than m_definitions, so a monitor whose file has an error at the
    // moment keeps its saved state.
    QSet<QString> keeping;
    for (const Item &entry : m_items)
        keeping.insert(entry.id);
    auto store = m_store;
    // The job holds the store and its own copy of the ids, and nothing of the center itself.
    m_writer.start([store, keeping] {
        try {
            store->prune(keeping);
        } catch (...) {
            // The saved state stays as it was; the next start prunes again.
        }
    });

    if (m_services.timers)
        startTicking();
    startDueWatches();
    remindOfExpiringTokens();
}

void WatchCenter::tick()
{
    m_tickNotified = false;
    m_sinceTick.restart();
    // Before the due checks start, so that they run with the definitions now on disk.
    reloadIfChanged();
    startDueWatches();
    // The answer isn't used, as the inbox is served on every tick. Asking first uses up the
    // waiting notice, so a file that arrives while the inbox is being served leaves a new one.
    if (m_inboxChanges)
        m_inboxChanges->changedSinceLastAsk();
    serveInbox();
    remindOfExpiringTokens();
    endMuteWhenOver();
    wakeSnoozes();
    endBurstIfDue();
    // A failed save is tried again only when its time has come and no other save is under way.
    if (m_saveRetryAt && now() >= *m_saveRetryAt && !m_saving)
        savePendingAlerts();
    armTick();
}

void WatchCenter::loadTokenRefusals()
{
    auto log = m_checkLog;
    // 604800 seconds are seven days.
    const QDateTime since = now().addSecs(-604800);
    offMain<QList<CheckRecord>>(
        m_reads, [log, since] { return log->records(since); },
        [this](Result<QList<CheckRecord>> records) {
            if (!records)
                return;
            // Folding starts from the present refusals, so those noted while the log was being
            // read are kept. If the read fails, everything stays as it was, and the signal goes
            // out only when a verdict differs.
            TokenRefusals folded = m_tokenRefusals;
            for (const CheckRecord &record : records.value())
                folded.note(record);
            const bool changed = folded.verdicts() != m_tokenRefusals.verdicts();
            m_tokenRefusals = folded;
            if (changed)
                Q_EMIT stateChanged();
        });
}

void WatchCenter::importSnowflakeConnections()
{
    const ConnectorRegistry registry = makeRegistry();
    // The cast gives null both when there is no such provider and when a supplied registry has one
    // of another class.
    const auto provider = std::dynamic_pointer_cast<const SnowflakeProvider>(
        registry.provider(QStringLiteral("snowflake")));
    if (!provider)
        return;
    const auto imported = provider->importOnce(m_services.paths.snowflakeImportMarker());
    if (!imported)
        return;
    qCInfo(Log::watch()).noquote() << QStringLiteral("snowflake import: %1").arg(m_services.paths.snowflakeImportMarker());
}

// ---- reload and merge ------------------------------------------------------

void WatchCenter::reloadIfChanged()
{
    // Notifications first, so a change made while the folder is listed
    // leaves one for the next tick.
    const bool notified = m_folderChanges->changedSinceLastAsk();
    const QDateTime at = now();
    // Due on the first call, after fullScanSeconds, and when the clock was set back; without that
    // last case a clock moved back a day would hold off the next scan for more than a day. The
    // scan finds changes that brought no notification.
    const bool fullScanDue = !m_lastFullScan || at < *m_lastFullScan
                             || m_lastFullScan->secsTo(at) >= fullScanSeconds;
    if (m_folderSignature && !notified && !fullScanDue)
        return;
    if (fullScanDue) {
        m_lastFullScan = at;
        followCalendarFolders();
    }
    // Taken before the files are loaded. A file edited between the two steps then differs from
    // this signature at the next comparison and is loaded again; taken afterwards, the signature
    // would hide that edit.
    const QMap<QString, QString> signature = WatchFolder::signature(m_services.paths.watches);
    if (m_folderSignature && *m_folderSignature == signature)
        return;
    m_folderSignature = signature;

    const QList<WatchEntry> entries = WatchFolder::load(m_services.paths.watches, m_services.timeZone);
    // The old definitions are kept aside so their fingerprints can be compared further down. Files
    // with errors get no entry in the new map.
    const QHash<QString, WatchDefinition> earlier = std::exchange(m_definitions, {});
    for (const WatchEntry &entry : entries)
        if (const WatchDefinition *definition = entry.definition())
            m_definitions.insert(entry.id, *definition);
    cancelEditedChecks();

    QHash<QString, Item> earlierItems;
    for (const Item &entry : m_items)
        earlierItems.insert(entry.id, entry);

    const ConnectorRegistry registry = makeRegistry();
    // Demo items have no file in the folder, so they are carried over by hand; the rebuilt list
    // would lose them otherwise.
    QList<Item> demo;
    for (const Item &entry : m_items)
        if (TourDemo::isDemo(entry.id))
            demo.append(entry);

    QList<Item> built;
    for (const WatchEntry &entry : entries) {
        // Starts from the earlier item, which keeps what the file doesn't hold, such as recent
        // rows and the unacknowledged count.
        Item next = earlierItems.value(entry.id, Item{});
        if (next.id.isEmpty()) {
            next.id = entry.id;
            next.name = entry.id;
        }
        // Only the name, schedule and error are set here; the other fields keep what the last good
        // load gave them.
        if (const WatchFileError *error = entry.error()) {
            next.name = QFileInfo(entry.id).completeBaseName();
            next.schedule.reset();
            next.fileError = error->message();
        } else if (const WatchDefinition *definition = entry.definition()) {
            next.fileError.reset();
            next.name = definition->name;
            next.connection = definition->connection;
            const QString providerID = MonitorKind::providerOfKind(definition->kind);
            // The kind decides the provider; the connection is asked only when no provider is
            // registered for that kind.
            auto provider = registry.provider(providerID);
            if (!provider)
                provider = registry.providerOwning(definition->connection);
            std::optional<SQLScope> scope;
            if (provider && SQLWarehouses::runsSQL(definition->kind))
                if (const auto *warehouse = dynamic_cast<const SQLWarehouseProvider *>(provider.get()))
                    scope = warehouse->scope(*definition);
            // The label is the connection named in the file, else the connector of the SQL scope,
            // else the provider's default connector, else nothing.
            if (definition->connection)
                next.connectionLabel = definition->connection;
            else if (scope)
                next.connectionLabel = scope->connector;
            else {
                next.connectionLabel.reset();
                if (provider)
                    for (const Connector &connector : provider->connectors())
                        if (connector.isDefault) {
                            next.connectionLabel = connector.name;
                            break;
                        }
            }
            // Cleared before the search, so a kind the provider doesn't list can't leave the
            // previous kind's title and noun behind.
            next.openTitle.reset();
            next.kind.reset();
            next.noun = MonitorKind::Noun::row();
            if (provider)
                for (const MonitorKind &kind : provider->monitorKinds())
                    if (kind.id == definition->kind) {
                        next.kind = kind;
                        next.noun = kind.noun;
                        break;
                    }
            next.database = scope ? scope->database : std::nullopt;
            next.schema = scope ? scope->schema : std::nullopt;
            next.tables = scope ? scope->tables : QStringList();
            next.context = provider ? provider->context(*definition) : QList<ItemDetailFact>();
            next.schedule = definition->schedule;
            next.isPaused = definition->isPaused;
            next.provider = providerID;
            next.warnings = m_sessionWarnings + definition->warnings;
        }
        built.append(next);
    }
    m_items = built + demo;
    indexItems();

    const QDateTime reloadTime = now();
    scheduleRunnable(reloadTime);
    for (auto it = m_definitions.cbegin(); it != m_definitions.cend(); ++it) {
        const auto old = earlier.constFind(it.key());
        // A different fingerprint means the monitor was edited, so it is woken and its cached rows
        // and history, which belong to the old definition, are dropped. Monitors new to this load
        // have nothing to compare and are passed over.
        if (old == earlier.constEnd() || old->fingerprint == it->fingerprint)
            continue;
        m_scheduler->wake(it.key(), reloadTime);
        m_rows.remove(it.key());
        if (Item *changed = itemRef(it.key())) {
            changed->latestRows.clear();
            changed->countdown.clear();
        }
        m_history.remove(it.key());
    }
    // Monitors whose file is gone or has an error lose their cached rows and history too.
    m_rows.removeIf([this](auto it) { return !m_definitions.contains(it.key()); });
    m_history.removeIf([this](auto it) { return !m_definitions.contains(it.key()); });
    assignNotchModes();

    QList<WatchAlert> adoptedAlerts;
    for (const WatchAlert &alert : m_alerts)
        adoptedAlerts.append(adopted(alert));
    const bool alertsChangedNow = adoptedAlerts != m_alerts;
    if (alertsChangedNow)
        m_alerts = adoptedAlerts;

    qCInfo(Log::watch()).noquote()
        << QStringLiteral("loaded %1 watch file(s), %2 valid").arg(entries.size()).arg(m_definitions.size());
    // Emitted after items, index, modes and alerts are all replaced, so a receiver that reads back
    // sees one consistent state.
    Q_EMIT itemsChanged();
    Q_EMIT rowsChanged();
    Q_EMIT historyChanged();
    if (alertsChangedNow)
        Q_EMIT alertsChanged();

    // Monitors seen for the first time get their saved unacknowledged count, read on a pool
    // thread. A count saved under another fingerprint belongs to a different form of the monitor
    // and is ignored.
    for (auto it = m_definitions.cbegin(); it != m_definitions.cend(); ++it) {
        if (earlierItems.contains(it.key()))
            continue;
        const QString id = it.key();
        const QString fingerprint = it->fingerprint;
        auto store = m_store;
        offMain<WatchStateStore::Versioned>(
            m_reads, [store, id] { return store->versioned(id); },
            [this, id, fingerprint](Result<WatchStateStore::Versioned> saved) {
                if (saved && saved.value().state && saved.value().state->fingerprint == fingerprint)
                    applyUnacknowledged(saved.value().state->unacknowledged, saved.value().version, id);
            });
    }
}

// Fills in kind, connection and noun for an alert that has no kind. If its monitor isn't loaded,
// the alert comes back unchanged, and the next reload that rebuilds the items tries again. That is
// why the stored alerts may arrive before or after the definitions.
WatchAlert WatchCenter::adopted(const WatchAlert &alert) const
{
    if (alert.kind)
        return alert;
    const auto definition = m_definitions.constFind(alert.watchID);
    const Item *entry = item(alert.watchID);
    if (definition == m_definitions.constEnd() || !entry)
        return alert;
    return alert.adopting(definition->kind, definition->connection, entry->noun);
}

void WatchCenter::merge(const QList<WatchAlert> &updated)
{
    if (updated.isEmpty())
        return;
    QHash<QUuid, WatchAlert> byID;
    for (const WatchAlert &alert : m_alerts)
        byID.insert(alert.id, alert);
    // The previous versions have to be collected before the loop below overwrites them;
    // followNew() compares old with new.
    QList<WatchAlert> earlier;
    for (const WatchAlert &alert : updated)
        if (const auto it = byID.constFind(alert.id); it != byID.constEnd())
            earlier.append(*it);
    for (const WatchAlert &alert : updated)
        byID.insert(alert.id, adopted(alert));
    m_alerts = byID.values();
    // The hash gives its values in no useful order, so the list is sorted again, newest first.
    std::stable_sort(m_alerts.begin(), m_alerts.end(),
                     [](const WatchAlert &a, const WatchAlert &b) { return a.detectedAt > b.detectedAt; });
    // Runs after m_alerts is replaced, because followNew() looks through the other alerts there.
    for (const WatchAlert &old : earlier)
        followNew(old, byID.value(old.id));
    // Goes over a copy of the list, since restoreRecentRows() writes into m_items.
    for (const Item &entry : QList<Item>(m_items))
        if (entry.unacknowledged >= 1)
            restoreRecentRows(entry.id);
    Q_EMIT alertsChanged();
    Q_EMIT itemsChanged();
}

// ---- notch modes and recent rows ------------------------------------------

void WatchCenter::assignNotchModes()
{
    QStringList fresh;
    for (const Item &entry : m_items)
        if (!m_notchModes.contains(entry.id) && !TourDemo::isDemo(entry.id))
            fresh.append(entry.id);
    if (fresh.isEmpty())
        return;
    // Counts every stored mode, then lets new monitors be "always" until there are four. With two
    // already stored and three new ones, the first two get "always" and the third "onAlert".
    qsizetype always = std::count(m_notchModes.cbegin(), m_notchModes.cend(), NotchMode::always);
    for (const QString &id : fresh) {
        if (always > 3) {
            m_notchModes.insert(id, NotchMode::onAlert);
        } else {
            m_notchModes.insert(id, NotchMode::always);
            ++always;
        }
    }
    saveNotchModes();
    Q_EMIT notchModesChanged();
}

void WatchCenter::saveNotchModes()
{
    if (!m_services.defaults)
        return;
    QVariantMap stored;
    for (auto it = m_notchModes.cbegin(); it != m_notchModes.cend(); ++it)
        stored.insert(it.key(), notchModeText(it.value()));
    m_services.defaults->setValue(notchModesKey, stored);
}

void WatchCenter::setNotchMode(const QString &id, NotchMode mode)
{
    // An id without a mode reads as onAlert, so the second test is needed: choosing onAlert for
    // such a monitor must still be stored.
    if (m_notchModes.value(id, NotchMode::onAlert) == mode && m_notchModes.contains(id))
        return;
    m_notchModes.insert(id, mode);
    saveNotchModes();
    Q_EMIT notchModesChanged();
}

void WatchCenter::setInNotchNow(const QSet<QString> &ids)
{
    if (ids == m_inNotchNow)
        return;
    m_inNotchNow = ids;
    Q_EMIT inNotchNowChanged();
}

// Puts the given rows first and cuts the list at recentLimit, so the oldest fall off the end. A
// row already present moves up with its new time: rows a and b on top of b and c give a, b, c. It
// emits nothing; that is left to the caller.
void WatchCenter::surface(const QList<NewRow> &rows, const QDateTime &at, const QString &id)
{
    Item *entry = itemRef(id);
    if (!entry)
        return;
    QList<FoundRow> found;
    QSet<QString> ids;
    for (const NewRow &row : rows) {
        found.append(FoundRow{row, at});
        ids.insert(row.id);
    }
    for (const FoundRow &kept : entry->recentRows)
        if (!ids.contains(kept.row.id))
            found.append(kept);
    if (found.size() > recentLimit)
        found.resize(recentLimit);
    entry->recentRows = found;
}

void WatchCenter::followNew(const WatchAlert &old, const WatchAlert &updated)
{
    const bool wasLive = old.isNew();
    const bool isLive = updated.isNew();
    if (wasLive && !isLive) {
        // A row leaves the recent list only if no other new alert of this monitor holds it. If one
        // alert with rows x and y is closed while another still has y, only x goes.
        QSet<QString> held;
        for (const WatchAlert &alert : m_alerts)
            if (alert.watchID == updated.watchID && alert.isNew())
                for (const NewRow &row : alert.rows)
                    held.insert(row.id);
        QSet<QString> gone;
        for (const NewRow &row : updated.rows)
            if (!held.contains(row.id))
                gone.insert(row.id);
        if (Item *entry = itemRef(updated.watchID))
            entry->recentRows.removeIf([&gone](const FoundRow &found) { return gone.contains(found.row.id); });
    } else if (!wasLive && isLive) {
        // An alert that becomes new again brings its rows back, stamped with the present time and
        // not with that of its detection.
        surface(updated.rows, now(), updated.watchID);
    }
}

void WatchCenter::restoreRecentRows(const QString &id)
{
    const Item *entry = item(id);
    // Fills only an empty list, so rows put there by surface() are left as they are.
    if (!entry || entry->unacknowledged < 1 || !entry->recentRows.isEmpty())
        return;
    QList<WatchAlert> live;
    for (const WatchAlert &alert : m_alerts)
        if (alert.watchID == id && alert.isNew())
            live.append(alert);
    std::stable_sort(live.begin(), live.end(),
                     [](const WatchAlert &a, const WatchAlert &b) { return a.detectedAt > b.detectedAt; });
    QList<FoundRow> found;
    QSet<QString> seen;
    for (const WatchAlert &alert : live)
        for (const NewRow &row : alert.rows) {
            if (found.size() == recentLimit)
                break;
            // The newest alert comes first, so a row found in several alerts keeps the latest
            // detection time.
            if (seen.contains(row.id))
                continue;
            seen.insert(row.id);
            found.append(FoundRow{row, alert.detectedAt});
        }
    if (!found.isEmpty())
        itemRef(id)->recentRows = found;
}

#include "moc_WatchCenter.cpp"
