/*
 * Carries out the changes a user makes to monitors and connectors, and runs the tour's pretend
 * monitor. Monitor edits go to the file on disk first, and reloadIfChanged() then brings the lists
 * in memory into line, so these methods do not patch m_items or m_definitions themselves.
 * Connector edits go through the provider, drop what was remembered about refused tokens, and then
 * have the monitors that use the connector checked again. The demo is the exception: it lives in
 * m_items and m_alerts alone, with no file behind it. Probes for the editor and for missing rows
 * run on the m_checks pool and report back through offMain().
 */
#include "WatchCenter/WatchCenterQueue.h"

#include "Support/StoredFile.h"
#include "Support/Trash.h"
#include "Tour/TourDemo.h"
#include "Watch/MonitorDrafts.h"
#include "Watch/ValidationRules.h"
#include "Watch/WatchFileParser.h"
#include "Watch/WatchFolder.h"
#include "Watch/WatchScheduler.h"

#include <QtCore/QCollator>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSettings>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Settings key under which saveAddedRecommended() stores its map; renaming it would orphan what is
// already stored.
const QString addedRecommendedSetting = QStringLiteral("addedRecommendedMonitors");

// Creates the file only when no file of that name exists.
void writeNew(const QString &path, const QByteArray &bytes)
{
    // O_EXCL makes the test for an existing file and its creation one step. If another program
    // takes the name after save() chose it, open() fails and the other file keeps its content.
    // Mode 0600 gives access to the owner alone.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw MessageError(QStringLiteral("Cannot create ") + path + QStringLiteral(": ") +
                           QString::fromLocal8Bit(strerror(errno)) + u'.');
    qsizetype written = 0;
    // write() may accept fewer bytes than asked, so the loop goes on from where the last call
    // stopped. With 10 bytes and a first call that takes 6, the second call starts at offset 6 and
    // asks for 4. Empty input skips the loop and leaves an empty file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            // errno is copied first because close() and unlink() may overwrite it. The partial
            // file is removed, so a failed save leaves no half-written monitor behind.
            const int code = errno;
            ::close(fd);
            ::unlink(native.constData());
            throw MessageError(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                               QString::fromLocal8Bit(strerror(code)) + u'.');
        }
        written += n;
    }
    ::close(fd);
}
} // namespace

void WatchCenter::setPaused(bool paused)
{
    // Repeating the current state emits no signal, writes no log line and starts no checks.
    if (paused == m_systemPaused)
        return;
    m_systemPaused = paused;
    m_scheduler->setPaused(paused);
    Q_EMIT systemPausedChanged();
    qCInfo(Log::watch()).noquote() << QStringLiteral("polling %1").arg(paused ? QStringLiteral("paused")
                                                                              : QStringLiteral("resumed"));
    // Monitors that fell due during the pause start now instead of waiting for the next tick.
    // Pausing does not cancel checks that are already running.
    if (!paused)
        startDueWatches();
}

std::optional<WatchCenter::Hold> WatchCenter::hold() const
{
    return m_systemPaused ? std::optional<Hold>(Hold::system) : std::nullopt;
}

std::optional<WatchCenter::Hold> WatchCenter::holdOf(const QString &id) const
{
    // The demo is never held, so the tour looks the same while polling is paused.
    return m_systemPaused && !TourDemo::isDemo(id) ? std::optional<Hold>(Hold::system) : std::nullopt;
}

void WatchCenter::setPausedMonitor(const QString &id, bool paused)
{
    // A monitor's own pause is a setting inside its file, unlike setPaused(), which holds the
    // whole scheduler. Pausing passes "yes" for the setting; resuming passes no value.
    const QString path = QDir(m_services.paths.watches).filePath(id);
    const QString verb = paused ? QStringLiteral("pause") : QStringLiteral("resume");
    try {
        const QString text = WatchFolder::readFile(path);
        const QString changed = WatchFileParser::setting(
            QStringLiteral("paused"), paused ? std::optional<QString>(QStringLiteral("yes")) : std::nullopt, text);
        // If the text comes back unchanged, the monitor is already in the wanted state, and the
        // file is neither written nor reloaded.
        if (changed == text)
            return;
        StoredFile::writeAtomically(path, changed.toUtf8());
    } catch (const std::exception &error) {
        const QString message = errorMessage(error);
        qCCritical(Log::watch()).noquote() << QStringLiteral("could not %1 %2: %3").arg(verb, id, message);
        reportFailure(message);
        // A failure also ends in a reload, since the file may have changed or gone since the list
        // was last read.
        reloadIfChanged();
        return;
    }
    qCInfo(Log::watch()).noquote() << QStringLiteral("%1 monitor %2").arg(paused ? QStringLiteral("paused")
                                                                                 : QStringLiteral("resumed"), id);
    reloadIfChanged();
}

void WatchCenter::deleteMonitor(const QString &id)
{
    const QString path = QDir(m_services.paths.watches).filePath(id);
    // Our own move: the platform's reports success when it finds no trash
    // and puts the file in a "files" folder of the working directory.
    try {
        TrashFolder::move(path);
    } catch (const std::exception &error) {
        const QString message = errorMessage(error);
        qCCritical(Log::watch()).noquote() << QStringLiteral("could not delete %1: %2").arg(id, message);
        reportFailure(message);
    }
    // Runs after a failed move too. The item is not taken out of m_items here; that is left to the
    // reload.
    reloadIfChanged();
}

QString WatchCenter::save(const QString &fileText, const QString &nameForNewFile,
                          const std::optional<QString> &replacing, const std::optional<QString> &expecting)
{
    // Two modes: with replacing, that file is overwritten and keeps its id; without it, a new file
    // is created under a name made from nameForNewFile. Errors are thrown to the caller, and the
    // reload happens only after a successful write.
    QDir().mkpath(m_services.paths.watches);
    const QByteArray bytes = fileText.toUtf8();
    QString id;
    if (replacing) {
        const QString path = QDir(m_services.paths.watches).filePath(*replacing);
        // expecting is the text the caller believes the file still holds. Without it the file is
        // overwritten unconditionally.
        if (expecting) {
            std::optional<QString> current;
            try {
                current = WatchFolder::readFile(path);
            } catch (const std::exception &) {
            }
            // A file that can no longer be read counts as a conflict, just like one with different
            // text. In both cases nothing has been written yet.
            if (!current || *current != *expecting)
                throw SaveConflict();
        }
        StoredFile::writeAtomically(path, bytes);
        id = *replacing;
    } else {
        // Names are taken from the folder, hidden entries and subfolders included, and from the
        // ids in memory. The second source covers ids with no file in the folder, such as the
        // demo's, which a new monitor must not share.
        QSet<QString> taken;
        for (const QString &name : QDir(m_services.paths.watches).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            taken.insert(name);
        for (const Item &entry : m_items)
            taken.insert(entry.id);
        id = MonitorDraft::fileName(nameForNewFile, taken);
        writeNew(QDir(m_services.paths.watches).filePath(id), bytes);
    }
    qCInfo(Log::watch()).noquote() << QStringLiteral("saved monitor %1").arg(id);
    reloadIfChanged();
    return id;
}

std::optional<Connector> WatchCenter::connectorOf(const QString &id) const
{
    // Without a readable definition for the id there is nothing to match against, so the answer is
    // empty. Otherwise the first connector in registry order that claims the definition wins.
    const auto found = m_definitions.constFind(id);
    if (found == m_definitions.constEnd())
        return std::nullopt;
    for (const Connector &connector : makeRegistry().connectors())
        if (connector.isUsedBy(*found))
            return connector;
    return std::nullopt;
}

QList<WatchCenter::Item> WatchCenter::monitorsUsing(const Connector &connector) const
{
    // Items without an entry in m_definitions are left out, because only a definition tells which
    // connector is used. The demo is one of them.
    QList<Item> using_;
    for (const Item &entry : m_items) {
        const auto found = m_definitions.constFind(entry.id);
        if (found != m_definitions.constEnd() && connector.isUsedBy(*found))
            using_.append(entry);
    }
    // Numeric mode puts "Build 2" before "Build 10", which plain text order would reverse. Names
    // that compare equal, such as "api" and "API", keep their order from m_items because the sort
    // is stable.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(using_.begin(), using_.end(),
                     [&collator](const Item &a, const Item &b) { return collator.compare(a.name, b.name) < 0; });
    return using_;
}

std::optional<QString> WatchCenter::removeConnector(const Connector &connector)
{
    const auto provider = makeRegistry().provider(connector.provider);
    if (!provider)
        return std::nullopt;
    // Gathered before anything is removed, and used at the end to check the same monitors again.
    const QList<Item> users = monitorsUsing(connector);
    std::optional<QString> warning;
    // Whether the provider listed the connector beforehand is needed in the catch block, to tell a
    // partial removal from one that did nothing.
    bool wasSaved = false;
    for (const Connector &each : provider->connectors())
        wasSaved = wasSaved || each.name == connector.name;
    try {
        provider->remove(connector.name);
    } catch (const std::exception &error) {
        bool stillSaved = false;
        for (const Connector &each : provider->connectors())
            stillSaved = stillSaved || each.name == connector.name;
        // The error becomes a warning only if the connector was listed before and is not listed
        // now. If "ci" was listed, remove() throws and "ci" is gone, the clean-up below still
        // runs. If "ci" is still listed, or never was, the error goes to the caller and the
        // clean-up is skipped.
        if (!wasSaved || stillSaved)
            throw;
        warning = QStringLiteral("The connector is deleted, but its secret could not be removed from the keyring: ")
                  + errorMessage(error);
    }
    // The change is made on a copy so that the verdicts before and after can be compared, and
    // stateChanged() is emitted only when they differ. The member is set before the signal, so
    // that listeners read the new state.
    TokenRefusals forgotten = m_tokenRefusals;
    forgotten.forget(connector);
    if (forgotten.verdicts() != m_tokenRefusals.verdicts()) {
        m_tokenRefusals = forgotten;
        Q_EMIT stateChanged();
    }
    // Also keeps changes inside the object that left the verdicts equal and so sent no signal.
    m_tokenRefusals = forgotten;
    const qsizetype before = m_addedRecommended.size();
    // Recommended monitors noted as added through this connector are forgotten with it. The
    // settings are rewritten only if an entry went.
    m_addedRecommended.removeIf([&connector](const Added &added) { return added.connector == connector.id(); });
    if (m_addedRecommended.size() != before)
        saveAddedRecommended();
    qCInfo(Log::watch()).noquote() << QStringLiteral("removed connector %1").arg(connector.id());
    // Monitors that used the connector run again now, against a registry built after the removal,
    // rather than at their next scheduled time.
    checkNow(users);
    return warning;
}

void WatchCenter::updateConnector(const Connector &connector, const QMap<QString, QString> &values)
{
    const auto provider = makeRegistry().provider(connector.provider);
    if (!provider)
        return;
    // If this throws, the remembered refusals stay and no check is started.
    provider->update(connector.name, values);
    // Refusals noted under the old values say nothing about the new ones, so they are dropped
    // before the monitors are checked again. The copy and comparison work as in removeConnector().
    TokenRefusals forgotten = m_tokenRefusals;
    forgotten.forget(connector);
    if (forgotten.verdicts() != m_tokenRefusals.verdicts()) {
        m_tokenRefusals = forgotten;
        Q_EMIT stateChanged();
    }
    m_tokenRefusals = forgotten;
    checkNow(monitorsUsing(connector));
}

void WatchCenter::saveAddedRecommended()
{
    // Without a settings object the list lasts only as long as the process.
    if (!m_services.defaults)
        return;
    // Entries are grouped by connector and each group is sorted, so the stored value does not
    // depend on the order of adding. The pairs (a, t2), (b, t3), (a, t1) are stored as a: t1, t2
    // and b: t3. The whole map is replaced, so a connector with no entries left disappears from
    // it.
    QMap<QString, QStringList> grouped;
    for (const Added &added : m_addedRecommended)
        grouped[added.connector].append(added.templateID);
    QVariantMap stored;
    for (auto it = grouped.begin(); it != grouped.end(); ++it) {
        it->sort();
        stored.insert(it.key(), *it);
    }
    m_services.defaults->setValue(addedRecommendedSetting, stored);
}

// ---- the tour's demo monitor ---------------------------------------------------

void WatchCenter::startDemo()
{
    // A second start while the demo is in the list changes nothing.
    if (item(TourDemo::monitorID()))
        return;
    Item demo;
    demo.id = TourDemo::monitorID();
    demo.name = TourDemo::monitorName();
    demo.connectionLabel = QStringLiteral("Demo");
    demo.context = {ItemDetailFact{QStringLiteral("Watches"),
                                   QStringLiteral("Failed deploys on acme/web, a pretend repository")}};
    demo.provider = QStringLiteral("github");
    demo.noun = MonitorKind::Noun{QStringLiteral("failed deploy"), QStringLiteral("failed deploys")};
    demo.schedule = Schedule::every(300);
    // Shown as running until fireDemo() ends it. scheduleRunnable() reads m_definitions, where the
    // demo has no entry, so no real check comes from there.
    demo.isRunning = true;
    m_items.append(demo);
    // The index is rebuilt after the list changes and before the signal, so that listeners can
    // look the new item up.
    indexItems();
    Q_EMIT itemsChanged();
}

void WatchCenter::fireDemo()
{
    // Needs startDemo() first; without the item nothing fires.
    Item *demo = itemRef(TourDemo::monitorID());
    if (!demo)
        return;
    const QDateTime at = now();
    NewRow row;
    row.id = QStringLiteral("tour-demo-run");
    row.title = QStringLiteral("Deploy to production failed on main");
    // Built by hand in place of WatchAlert::fired(), as there is no outcome or definition to build
    // it from. It goes straight into m_alerts, not through writeAlerts(), so the demo's alert is
    // not stored.
    const WatchAlert alert = WatchAlert::make(
        QUuid::createUuid(), TourDemo::monitorID(), TourDemo::monitorName(), at, AlertRule{}, 1, 1, {row},
        std::nullopt, QStringLiteral("Demo"),
        MonitorKind::Noun{QStringLiteral("failed deploy"), QStringLiteral("failed deploys")});
    const FoundRow found{row, at};
    demo->isRunning = false;
    demo->matchCount = 1;
    demo->lastChecked = at;
    demo->recentRows = {found};
    demo->latestRows = {found};
    demo->unacknowledged = 1;
    m_alerts.prepend(alert);
    Q_EMIT itemsChanged();
    Q_EMIT alertsChanged();
    // Announced directly, without the burst window or the wait for a write that real alerts go
    // through. The lists are updated first, so a listener finds the alert already there.
    announce({Fire{TourDemo::monitorID(), TourDemo::monitorName(), 1, WatchFileParser::defaultSound()}});
}

void WatchCenter::endDemo()
{
    // Both lists lose their demo entries before the signals go out, so no listener sees the alert
    // without its monitor.
    m_items.removeIf([](const Item &entry) { return TourDemo::isDemo(entry.id); });
    indexItems();
    m_alerts.removeIf([](const WatchAlert &alert) { return TourDemo::isDemo(alert.watchID); });
    Q_EMIT itemsChanged();
    Q_EMIT alertsChanged();
}

std::optional<WatchAlert> WatchCenter::demoAlert() const
{
    // New alerts are prepended by fireDemo(), so the first match is its latest.
    for (const WatchAlert &alert : m_alerts)
        if (TourDemo::isDemo(alert.watchID))
            return alert;
    return std::nullopt;
}

bool WatchCenter::isDemoAlert(const QUuid &id) const
{
    const auto demo = demoAlert();
    return demo && demo->id == id;
}

void WatchCenter::changeDemo(WatchAlert::Status status)
{
    // The demo's alert is changed in memory only, and the loop stops at the first match.
    for (WatchAlert &alert : m_alerts)
        if (TourDemo::isDemo(alert.watchID)) {
            alert.set(status, now());
            Q_EMIT alertsChanged();
            break;
        }
    // Setting the status back to new leaves the item's count as it is; any other status clears it.
    if (status == WatchAlert::Status::new_)
        return;
    if (Item *demo = itemRef(TourDemo::monitorID())) {
        demo->unacknowledged = 0;
        Q_EMIT itemsChanged();
    }
}

void WatchCenter::test(const MonitorDraft &draft, std::function<void(Result<ResultSet>)> then)
{
    const ConnectorRegistry registry = makeRegistry();
    // The body works on copies of the draft and the registry, so the pool thread shares no state
    // with the center. The callback gets the rows or the error later, on the main thread.
    offMain<ResultSet>(m_checks, [draft, registry] { return WatchProbe::run(draft, registry); }, std::move(then));
}

void WatchCenter::loadRows(const QString &id, std::function<void(Result<bool>)> then)
{
    // The callback may be empty, so each exit goes through this wrapper. It receives true when
    // rows were stored, false when there was nothing to load or the answer came too late, and an
    // error when the probe failed.
    auto done = [then](Result<bool> result) {
        if (then)
            then(std::move(result));
    };
    // Rows already held are not fetched again. In this case and the next, the callback runs before
    // loadRows() returns.
    if (m_rows.contains(id)) {
        done(Result<bool>(false));
        return;
    }
    const auto ran = definition(id);
    if (!ran) {
        done(Result<bool>(false));
        return;
    }
    const ConnectorRegistry registry = makeRegistry();
    const WatchDefinition running = *ran;
    offMain<ResultSet>(m_checks, [running, registry] { return WatchProbe::run(running, registry); },
                       [this, id, running, done](Result<ResultSet> result) {
                           if (!result) {
                               done(Result<bool>(result.error()));
                               return;
                           }
                           // The monitor may have changed while the probe ran. Its rows are thrown
                           // away if the definition is gone, if its fingerprint differs from the
                           // one that ran, or if a regular check has stored rows meanwhile.
                           const auto now = definition(id);
                           if (!now || now->fingerprint != running.fingerprint || m_rows.contains(id)) {
                               done(Result<bool>(false));
                               return;
                           }
                           // The local variable now hides the method of that name, so the time is
                           // taken from the clock directly.
                           m_rows.insert(id, Rows{result.value(), m_services.clock->now()});
                           Q_EMIT rowsChanged();
                           done(Result<bool>(true));
                       });
}
