/*
 * Applies changes to stored alerts that come from the user, the request channel and the tick, and
 * raises token reminders and snooze wake-ups. An edit goes to writeAlerts as two parts: a body
 * that works on the stores, and a fold that brings its result into m_alerts and the items. The
 * returned ticket tells callers how it ended. Unacknowledged totals travel with a version, so a
 * late result cannot undo a newer one. Reminders and woken alerts join m_pendingFires and are
 * announced when the burst ends. The tour's demo alert is handled in memory and skips the stores.
 */
#include "WatchCenter/WatchCenterQueue.h"

#include "Support/LocalTimes.h"
#include "Connectors/LocalConnectors.h"
#include "Tour/TourDemo.h"
#include "Watch/WatchFileParser.h"
#include "Watch/WatchFolder.h"

#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

namespace {
// Settings key that remembers announced reminders across launches. Renaming it would raise
// reminders again that the user has already been told about.
const QString raisedTokenRemindersKey = QStringLiteral("raisedTokenReminders");
} // namespace

// ---- alert actions -----------------------------------------------------------

WriteHandle<std::optional<AlertAction::Outcome>> WatchCenter::perform(const AlertAction &action, const QUuid &alertID)
{
    // The body holds the clock itself, so it reads the time when the write runs, not when it was
    // queued, and needs nothing from the center.
    auto clock = m_services.clock;
    return writeAlerts<std::optional<AlertAction::Outcome>>(
        [action, alertID, clock](AlertStore &alerts, WatchStateStore &state) {
            return action.apply(alertID, alerts, state, clock->now());
        },
        [this](const std::optional<AlertAction::Outcome> &outcome) {
            // An empty outcome leaves memory as it is, yet the ticket still succeeds. Callers must
            // therefore check the value as well as succeeded().
            if (!outcome)
                return;
            merge({outcome->alert});
            if (outcome->seen)
                applyUnacknowledged(outcome->seen->unacknowledged, outcome->seen->version, outcome->seen->watchID);
        });
}

namespace {
// Passes on failures only; success stays silent. The report callbacks used here hold a bare
// pointer to the center, so the QPointer check has to come before the call. On a ticket that is
// already done the check runs at once.
template <typename T>
void reportOnFailure(WatchCenter *center, const WriteHandle<T> &handle, std::function<void(const QString &)> report)
{
    QPointer<WatchCenter> self(center);
    handle->whenDone([self, report](const WriteTicket<T> &ticket) {
        if (self && ticket.error())
            report(*ticket.error());
    });
}
} // namespace

void WatchCenter::setStatus(const QUuid &alertID, WatchAlert::Status status)
{
    // The demo alert is never stored, so a queued write could not change it.
    if (isDemoAlert(alertID)) {
        changeDemo(status);
        return;
    }
    reportOnFailure(this, perform(AlertAction::setStatus(status), alertID),
                    [this](const QString &error) { reportFailure(error); });
}

void WatchCenter::snooze(const QUuid &alertID, const QuietPeriod &period)
{
    const auto found = std::find_if(m_alerts.cbegin(), m_alerts.cend(),
                                    [&alertID](const WatchAlert &alert) { return alert.id == alertID; });
    // Unknown, resolved and demo alerts are ignored without an error, so a view may call this with
    // an id that has since gone stale.
    if (found == m_alerts.cend() || found->status == WatchAlert::Status::resolved || TourDemo::isDemo(found->watchID))
        return;
    // The end is fixed at the moment of the call, so time spent waiting in the write queue does
    // not lengthen the snooze.
    const QDateTime end = period.end(now(), m_services.timeZone);
    reportOnFailure(this, perform(AlertAction::snoozeUntil(end), alertID),
                    [this](const QString &error) { reportFailure(error); });
}

void WatchCenter::addNote(const QUuid &alertID, const QString &note)
{
    if (isDemoAlert(alertID)) {
        for (WatchAlert &alert : m_alerts)
            if (TourDemo::isDemo(alert.watchID)) {
                alert.addNote(note, now());
                // No merge runs for the demo, so the signal has to be sent by hand.
                Q_EMIT alertsChanged();
                break;
            }
        return;
    }
    reportOnFailure(this, perform(AlertAction::addNote(note), alertID),
                    [this](const QString &error) { reportFailure(error); });
}

WriteHandle<AlertAction::MonitorAcknowledged> WatchCenter::acknowledge(const QString &watchID)
{
    if (TourDemo::isDemo(watchID)) {
        // Only a new demo alert moves to acknowledged; one already acknowledged or resolved keeps
        // its status.
        if (const auto demo = demoAlert(); demo && demo->status == WatchAlert::Status::new_)
            changeDemo(WatchAlert::Status::acknowledged);
        // Callers expect a ticket on this path too. It is finished before it is returned, so a
        // whenDone callback runs immediately.
        auto done = std::make_shared<WriteTicket<AlertAction::MonitorAcknowledged>>();
        done->succeed({});
        return done;
    }
    auto clock = m_services.clock;
    auto handle = writeAlerts<AlertAction::MonitorAcknowledged>(
        [watchID, clock](AlertStore &alerts, WatchStateStore &state) {
            return AlertAction::acknowledgeMonitor(watchID, alerts, state, clock->now());
        },
        [this](const AlertAction::MonitorAcknowledged &done) {
            // One acknowledgement can change several alerts, so they are merged together, while
            // the monitor's total is applied once.
            merge(done.changed);
            applyUnacknowledged(done.seen.unacknowledged, done.seen.version, done.seen.watchID);
        });
    // Waiters run in the order they were added, so the user-facing report comes before any
    // callback the caller attaches to the returned handle.
    reportOnFailure(this, handle, [this](const QString &error) { reportFailure(error); });
    return handle;
}

void WatchCenter::acknowledgeAll()
{
    // Walks a copy, so a change to m_items made while acknowledging cannot invalidate the loop.
    // Each monitor gets a write of its own, and a failure of one does not stop the others.
    const QList<Item> all = m_items;
    for (const Item &entry : all)
        acknowledge(entry.id);
}

void WatchCenter::applyUnacknowledged(qint64 unacknowledged, qint64 version, const QString &watchID)
{
    // Accepts strictly newer versions only: with version 7 applied, a result carrying 5 or 7 is
    // dropped and 8 goes through. The default of -1 lets version 0 through for a monitor not seen
    // before.
    if (version <= m_appliedVersions.value(watchID, -1))
        return;
    // Recorded even when no item has this id, so an older result arriving later is still refused.
    m_appliedVersions.insert(watchID, version);
    if (Item *entry = itemRef(watchID))
        entry->unacknowledged = unacknowledged;
    restoreRecentRows(watchID);
    Q_EMIT itemsChanged();
}

// Returns the first match, so "newest" depends on m_alerts being kept newest first. Acknowledged
// alerts count as open; snoozed ones do not.
std::optional<WatchAlert> WatchCenter::newestOpenAlert(const QString &watchID) const
{
    for (const WatchAlert &alert : m_alerts)
        if (alert.watchID == watchID && alert.status != WatchAlert::Status::resolved && !alert.isSnoozed())
            return alert;
    return std::nullopt;
}

// Relies on the same order as newestOpenAlert but is stricter: an acknowledged alert does not
// match.
std::optional<WatchAlert> WatchCenter::newestNewAlert(const QString &watchID) const
{
    for (const WatchAlert &alert : m_alerts)
        if (alert.watchID == watchID && alert.status == WatchAlert::Status::new_ && !alert.isSnoozed())
            return alert;
    return std::nullopt;
}

std::optional<QString> WatchCenter::snoozeLabel(const WatchAlert &alert, const QDateTime &at) const
{
    if (!alert.snoozedUntil)
        return std::nullopt;
    const QDateTime until = *alert.snoozedUntil;
    // A snooze that runs out during a mute lasts until the mute ends. Snoozed until 10:00 with a
    // mute until 11:00, the alert shows this label at 10:15 instead of a time already past.
    if (until <= at && m_mute && at < m_mute->until)
        return QStringLiteral("Snoozed until the mute ends");
    const QLocale locale;
    const QDateTime local = until.toTimeZone(m_services.timeZone);
    const QString time = LocalTimes::hoursAndMinutes(locale, local.time());
    // Both dates are taken in the center's time zone and compared as calendar days, not as hours
    // apart: at 23:50, a snooze ending at 00:20 reads as tomorrow.
    const QDate today = at.toTimeZone(m_services.timeZone).date();
    if (local.date() == today)
        return QStringLiteral("Snoozed until ") + time;
    if (local.date() == today.addDays(1))
        return QStringLiteral("Snoozed until tomorrow at ") + time;
    return QStringLiteral("Snoozed until ") + locale.dayName(local.date().dayOfWeek(), QLocale::LongFormat) +
           QStringLiteral(" at ") + time;
}

// ---- mute ----------------------------------------------------------------------

WriteHandle<std::optional<MuteWindow>> WatchCenter::setMute(const std::optional<QDateTime> &until)
{
    // One time serves both the immediate change in memory and the queued one, so both work out the
    // window from the same moment.
    const QDateTime at = now();
    const QString file = m_services.paths.muteFile();
    // A window that has run out but is not yet cleared counts as none, so a new mute does not
    // build on it.
    const std::optional<MuteWindow> open = m_mute && m_mute->isOpen(at) ? m_mute : std::nullopt;
    std::optional<MuteWindow> next;
    if (until)
        next = MuteWindow::opening(*until, at, open);
    // Pending alerts are not in the store yet, so the queued change cannot reach them. They are
    // moved here, to the new end or, when the mute is lifted, to now.
    if (open)
        open->move(m_pendingAlerts, next ? next->until : at);
    // Shown before the write is done so that views react at once; the fold or the failure path
    // below then replaces it with what was really stored.
    m_mute = next;
    Q_EMIT muteChanged();
    qCInfo(Log::watch()).noquote() << QStringLiteral("alerts %1").arg(until ? QStringLiteral("muted")
                                                                            : QStringLiteral("no longer muted"));
    auto written = writeAlerts<MuteWindow::Change>(
        [until, file, at](AlertStore &alerts, WatchStateStore &) { return MuteWindow::change(until, file, alerts, at); },
        [this](const MuteWindow::Change &change) {
            if (change.setAside)
                qCWarning(Log::watch()).noquote() << *change.setAside;
            m_mute = change.window;
            Q_EMIT muteChanged();
            merge(change.moved);
            // With the mute gone, alerts it held back may be due. Clearing the retry wait lets
            // them wake now instead of at a later tick, and the merge above must come first so
            // that their moved times are the ones checked.
            if (!change.window) {
                m_wakeAgain = WatchFolder::distantPast();
                wakeSnoozes();
            }
        });
    // The write yields a MuteWindow::Change, but callers want just the window, so a second ticket
    // translates the result.
    auto result = std::make_shared<WriteTicket<std::optional<MuteWindow>>>();
    QPointer<WatchCenter> self(this);
    written->whenDone([self, result, file](const WriteTicket<MuteWindow::Change> &ticket) {
        if (ticket.succeeded()) {
            result->succeed(ticket.value()->window);
            return;
        }
        // The early change in memory did not reach the disk, so the window is read back from the
        // file.
        if (self) {
            self->m_mute = MuteWindow::read(file);
            Q_EMIT self->muteChanged();
        }
        result->fail(ticket.error().value_or(QString()));
    });
    return result;
}

void WatchCenter::toggleMute(const QDateTime &at)
{
    // A mute past its end that no tick has cleared yet counts as off, so toggling then opens a new
    // hour instead of ending the old one.
    if (m_mute && at < m_mute->until)
        setMute(std::nullopt);
    else
        setMute(QuietPeriod::minutes(60).end(now(), m_services.timeZone));
}

void WatchCenter::endMuteWhenOver()
{
    // The end itself is already outside the mute. setMute clears m_mute at once, so the next tick
    // does not repeat this; if the write fails and the window is read back, a later tick tries
    // again.
    if (m_mute && !(now() < m_mute->until))
        setMute(std::nullopt);
}

// ---- request channel -------------------------------------------------------------

void WatchCenter::serveInbox()
{
    // One batch at a time: nothing more is claimed until the last request of the current batch is
    // answered.
    if (!m_inbox || m_servingInbox)
        return;
    QList<AlertInbox::Claimed> claimed;
    try {
        claimed = m_inbox->claim(now());
    } catch (const std::exception &error) {
        // The serving flag is not set yet, so a later tick can claim again.
        qCCritical(Log::watch()).noquote() << QStringLiteral("inbox: %1").arg(errorMessage(error));
        return;
    }
    if (claimed.isEmpty())
        return;
    m_servingInbox = true;
    auto queue = std::make_shared<QList<AlertRequest>>();
    for (const AlertInbox::Claimed &entry : claimed)
        queue->append(entry.request);
    // Requests are served strictly one after another, each starting when the previous one has been
    // answered. The closure holds itself through the shared pointer, which keeps it alive while a
    // write is pending.
    auto serveNext = std::make_shared<std::function<void()>>();
    QPointer<WatchCenter> self(this);
    *serveNext = [self, queue, serveNext]() {
        if (!self)
            return;
        if (queue->isEmpty()) {
            self->m_servingInbox = false;
            *serveNext = nullptr; // breaks the cycle
            return;
        }
        const AlertRequest request = queue->takeFirst();
        auto answer = [self, serveNext, id = request.id](const AlertResponse &response) {
            if (!self)
                return;
            try {
                self->m_inbox->answer(id, response);
                qCInfo(Log::watch()).noquote() << QStringLiteral("inbox: answered %1").arg(uuidText(id));
            } catch (const std::exception &error) {
                // An answer that could not be written is only logged; the chain goes on, or the
                // remaining requests would wait forever with the serving flag set.
                qCCritical(Log::watch()).noquote() << QStringLiteral("inbox: %1").arg(errorMessage(error));
            }
            (*serveNext)();
        };
        // Mute changes skip the check for repeated requests: they name an end or none, so a repeat
        // asks for the same state again.
        if (const auto *mute = std::get_if<AlertRequest::MuteChange>(&request.change)) {
            self->setMute(mute->until)->whenDone([answer](const WriteTicket<std::optional<MuteWindow>> &ticket) {
                AlertResponse response;
                if (ticket.succeeded())
                    response.mute = *ticket.value();
                else
                    response.error = ticket.error();
                answer(response);
            });
            return;
        }
        const auto &change = std::get<AlertRequest::AlertChange>(request.change);
        // A request that comes in twice under the same id must not act twice; a note, for example,
        // would be added a second time. The answer carries the alert as it is held now, or none if
        // it is no longer in m_alerts.
        if (self->m_appliedRequests.contains(request.id, self->now())) {
            AlertResponse response;
            response.alreadyApplied = true;
            for (const WatchAlert &alert : self->m_alerts)
                if (alert.id == change.alert)
                    response.alert = alert;
            answer(response);
            return;
        }
        self->perform(change.action, change.alert)
            ->whenDone([self, answer, id = request.id](const WriteTicket<std::optional<AlertAction::Outcome>> &ticket) {
                AlertResponse response;
                if (ticket.succeeded()) {
                    // An empty outcome is answered with neither alert nor error, and its id is not
                    // remembered, so the same request can be tried again.
                    if (*ticket.value()) {
                        response.alert = (*ticket.value())->alert;
                        if (self)
                            self->m_appliedRequests.insert(id, self->now());
                    }
                } else {
                    response.error = ticket.error();
                }
                answer(response);
            });
    };
    (*serveNext)();
}

// ---- token reminders ----------------------------------------------------------

void WatchCenter::remindOfExpiringTokens()
{
    const QDateTime at = now();
    const QFileInfo connectorsFile(m_services.paths.connectorsFile());
    std::optional<QDateTime> modified;
    if (connectorsFile.exists())
        modified = connectorsFile.lastModified().toUTC();
    const QDateTime today = at.toTimeZone(m_services.timeZone).date().startOfDay(m_services.timeZone);
    const auto signature = std::make_pair(modified, today);
    // The connectors are read again only when their file's modification time or the local day has
    // changed, which keeps the frequent ticks cheap. A missing file gives an empty time, which
    // also counts as a state to compare.
    if (m_tokenSignature == signature)
        return;
    m_tokenSignature = signature;

    const LocalConnectorStore local(m_services.paths.connectorsFile(), m_services.secrets);
    const QList<TokenReminder> reminders = TokenReminder::due(local.all(), at, m_services.timeZone);
    if (reminders != m_tokenReminders) {
        m_tokenReminders = reminders;
        Q_EMIT tokenRemindersChanged();
    }
    // What earlier runs announced. Without a settings store this stays empty.
    QMap<QString, QString> raised;
    if (m_services.defaults) {
        const QVariantMap stored = m_services.defaults->value(raisedTokenRemindersKey).toMap();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            raised.insert(it.key(), it.value().toString());
    }
    for (const TokenReminder &reminder : TokenReminder::unraised(reminders, raised)) {
        qCInfo(Log::watch()).noquote() << QStringLiteral("token of %1: %2")
                                              .arg(reminder.id(), TokenReminder::stageRawValue(reminder.stage()));
        // The prefix marks the id as a token's, not a monitor's; the fire joins the same burst as
        // alerts.
        m_pendingFires.append(Fire{tokenFirePrefix + reminder.id(), reminder.id(), 1, WatchFileParser::defaultSound()});
        endBurstSoon();
    }
    if (m_services.defaults) {
        QVariantMap stored;
        const QMap<QString, QString> record = TokenReminder::record(reminders);
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            stored.insert(it.key(), it.value());
        // Replaces the stored map instead of adding to it, so entries for reminders no longer due
        // drop out.
        m_services.defaults->setValue(raisedTokenRemindersKey, stored);
    }
}

// ---- snooze wake-ups -----------------------------------------------------------

void WatchCenter::wakeSnoozes()
{
    const QDateTime at = now();
    // m_waking stays set from queueing until the ticket is done, so ticks in between do not queue
    // the same wake twice.
    if (m_systemPaused || m_waking || at < m_wakeAgain)
        return;
    QList<QUuid> due;
    for (const WatchAlert &alert : m_alerts)
        if (alert.isDue(at, m_mute))
            due.append(alert.id);
    if (due.isEmpty())
        return;
    m_waking = true;
    struct Woken {
        AlertAction::Changes changes;
        QSet<QUuid> gone;
    };
    const auto mute = m_mute;
    auto handle = writeAlerts<Woken>(
        [at, mute, due](AlertStore &alerts, WatchStateStore &state) {
            // The store decides what really wakes; the ids found in memory serve only to spot
            // alerts that no longer exist there.
            Woken woken{AlertAction::wake(alerts, state, at, mute), {}};
            for (const QUuid &id : due)
                if (!alerts.alert(id))
                    woken.gone.insert(id);
            return woken;
        },
        [this, at](const Woken &woken) {
            // Left in memory, these alerts would stay due and cause another write after every
            // wait.
            m_alerts.removeIf([&woken](const WatchAlert &alert) { return woken.gone.contains(alert.id); });
            if (!woken.gone.isEmpty())
                Q_EMIT alertsChanged();
            merge(woken.changes.alerts);
            for (const AlertAction::Seen &seen : woken.changes.seen)
                applyUnacknowledged(seen.unacknowledged, seen.version, seen.watchID);
            // When nothing woke, the next try waits: a pass at 12:00:00 is not repeated before
            // 12:00:30. After a wake there is no wait.
            m_wakeAgain = woken.changes.alerts.isEmpty() ? at.addSecs(wakeRetryWait) : WatchFolder::distantPast();
            for (const WatchAlert &alert : woken.changes.alerts) {
                // An alert of a removed or paused monitor still wakes in the list but is not
                // announced.
                const auto definition = m_definitions.constFind(alert.watchID);
                if (definition == m_definitions.constEnd() || definition->isPaused)
                    continue;
                qCInfo(Log::watch()).noquote()
                    << QStringLiteral("alert %1 woke from its snooze").arg(uuidText(alert.id));
                m_pendingFires.append(Fire{definition->id, definition->name, alert.entered, definition->sound});
                endBurstSoon();
            }
        });
    QPointer<WatchCenter> self(this);
    handle->whenDone([self](const WriteTicket<Woken> &ticket) {
        if (!self)
            return;
        // The fold did not set a wait in this case, so a failing store would otherwise be tried
        // again on the next tick.
        if (!ticket.succeeded())
            self->m_wakeAgain = self->now().addSecs(wakeRetryWait);
        self->m_waking = false;
    });
}
