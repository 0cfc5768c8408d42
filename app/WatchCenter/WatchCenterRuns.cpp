/*
 * Runs the due checks and turns their outcomes into stored and announced alerts. startDueWatches()
 * sends each due monitor to the m_checks pool, and its completion on the main thread frees the
 * place, logs the check and hands a current outcome to record(). Alerts and fires then collect
 * until the burst window ends, move as one batch to m_unsaved, and are written one batch at a time
 * by savePendingAlerts(), which announces a batch only after its write succeeded. Members are
 * touched on the main thread alone, while pool bodies work on copies and shared objects.
 */
#include "WatchCenter/WatchCenterQueue.h"

#include "Watch/CheckLog.h"
#include "Watch/WatchRunner.h"
#include "Watch/WatchScheduler.h"
#include "Transports/CheckDeadline.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QScopeGuard>
#include <QtCore/QTimer>

#include <algorithm>

namespace {

// What one check brought back from its thread.
struct CheckDone {
    // Set only when the run succeeded. If it is empty and cancelled is false, error and completion
    // describe the failure.
    std::optional<WatchRunOutcome> outcome;
    QString error;
    WatchScheduler::Completion completion = WatchScheduler::Completion::failure;
    CheckRecord record;
    bool cancelled = false; // ended by its cancellation: neither a result nor a failure
};

} // namespace

void WatchCenter::scheduleRunnable(const QDateTime &at)
{
    // Paused monitors are left out of the list, which is how a pause in a monitor's file reaches
    // the scheduler.
    QList<WatchScheduler::Monitor> runnable;
    for (auto it = m_definitions.cbegin(); it != m_definitions.cend(); ++it)
        if (!it->isPaused)
            runnable.append({it.key(), it->schedule});
    m_scheduler->sync(runnable, at);
}

bool WatchCenter::isCurrent(const WatchDefinition &definition) const
{
    // Compares fingerprints, not whole definitions, so an edit that leaves the fingerprint alone
    // does not make a result stale. A deleted monitor is never current.
    const auto it = m_definitions.constFind(definition.id);
    return it != m_definitions.constEnd() && it->fingerprint == definition.fingerprint;
}

void WatchCenter::dropStale(const QString &id)
{
    // For a check whose definition was edited or removed while it ran. Its result is not shown,
    // and the monitor is woken so that the present definition gets its turn.
    if (Item *entry = itemRef(id)) {
        entry->isRunning = false;
        Q_EMIT itemsChanged();
    }
    m_scheduler->wake(id, now());
}

void WatchCenter::settleUnraised(const QUuid &alertID)
{
    try {
        // A check's saved state waits for the alert with this id. When no alert will be stored
        // under it, the wait has to be ended here.
        m_store->settle({alertID});
    } catch (const std::exception &error) {
        // Still waiting: the next start undoes the check, and it runs again.
        qCCritical(Log::watch()).noquote() << QStringLiteral("watch state: %1").arg(errorMessage(error));
    }
}

void WatchCenter::startDueWatches()
{
    // After cancelChecks() nothing more is taken, so completions that arrive during the quit
    // cannot start new work.
    const QStringList due = m_checksStopped ? QStringList() : m_scheduler->takeDue(now(), dueLimit);
    if (due.isEmpty())
        return;
    const ConnectorRegistry registry = makeRegistry();
    for (const QString &id : due) {
        const auto found = m_definitions.constFind(id);
        if (found == m_definitions.constEnd()) {
            // The monitor is gone, but taking it used up a place, and finish() gives that back.
            m_scheduler->finish(id, now(), WatchScheduler::Completion::failure);
            continue;
        }
        // A copy, since a reload can change m_definitions while the check runs. The completion
        // compares this copy with the present definition.
        const WatchDefinition definition = *found;
        if (Item *entry = itemRef(id))
            entry->isRunning = true;
        const auto provider = registry.providerFor(definition);
        auto runner = m_runner;
        auto clock = m_services.clock;
        // The id of the alert this check may raise: its saved state waits
        // for that alert to be stored.
        const QUuid alertID = QUuid::createUuid();
        // Shared between the worker and m_running, through which cancelChecks() and
        // cancelEditedChecks() reach a check in progress.
        auto deadline = std::make_shared<CheckDeadline>(CheckScope::defaultBudget());
        m_running.insert(id, RunningCheck{deadline, definition});
        offMain<CheckDone>(
            m_checks,
            [runner, provider, definition, clock, alertID, deadline]() {
                CheckDone done;
                const QDateTime started = clock->now();
                // run() is not handed the deadline, so this scope is what ties the two together;
                // it has to live until the run is over.
                const CheckScope scope(deadline);
                try {
                    // Thrown inside the try block so that a missing connector is recorded and
                    // shown like any other failed check.
                    if (!provider)
                        throw MessageError(QStringLiteral("No connector can run this monitor."));
                    done.outcome = runner->run(definition, *provider, started, alertID);
                    done.record = CheckRecord::ran(definition, started, clock->now(), *done.outcome);
                } catch (const std::exception &error) {
                    // A cancelled run surfaces as an exception, whatever its type, so the deadline
                    // is asked before the error is classified. No record is made for it. A run
                    // that completes despite a late cancellation keeps its outcome.
                    if ((done.cancelled = deadline->cancelled()))
                        return done;
                    done.completion = WatchScheduler::completion(error);
                    done.error = errorMessage(error);
                    done.record = CheckRecord::failed(definition, started, clock->now(), error, done.completion);
                }
                return done;
            },
            [this, definition, alertID, deadline](Result<CheckDone> result) {
                // Another check of the same monitor may have replaced the entry by now. Comparing
                // deadlines makes sure that a check removes only its own.
                if (m_running.value(definition.id).deadline == deadline)
                    m_running.remove(definition.id);
                // The place this check held goes to the next due monitor at
                // once, not at the next tick: a backlog of due monitors drains
                // as fast as the checks themselves allow.
                const auto startNext = qScopeGuard([this] { startDueWatches(); });
                if (!result)
                    return;
                const CheckDone &done = result.value();
                if (done.cancelled) {
                    // Its place is free; an edited monitor is checked again at once.
                    m_scheduler->finish(definition.id, now(), WatchScheduler::Completion::success);
                    dropStale(definition.id);
                    return;
                }
                logCheck(done.record);
                if (done.outcome) {
                    // The outcome's next change is passed along, so the scheduler can take it into
                    // account beside the regular schedule.
                    m_scheduler->finish(definition.id, now(), WatchScheduler::Completion::success,
                                        done.outcome->nextChange);
                    if (isCurrent(definition)) {
                        record(*done.outcome, definition, alertID);
                    } else {
                        // A stale outcome raises no alert, so its saved state is settled before
                        // the monitor is woken for its new definition.
                        settleUnraised(alertID);
                        dropStale(definition.id);
                    }
                    return;
                }
                // finish() also decides whether this failure is shown yet. If not, the item stops
                // running but keeps the error state it had.
                const bool shown = m_scheduler->finish(definition.id, now(), done.completion);
                if (!isCurrent(definition)) {
                    dropStale(definition.id);
                    return;
                }
                // The failure's class and where it ran, never its sentence
                // (which may quote a service's data).
                qCCritical(Log::watch()).noquote() << QStringLiteral("watch %1 failed: %2 error from %3 (%4)")
                                                          .arg(definition.id,
                                                               CheckRecord::categoryTitle(done.record.error.value_or(
                                                                   CheckRecord::ErrorCategory::other)),
                                                               done.record.provider, definition.kind);
                if (Item *entry = itemRef(definition.id)) {
                    entry->isRunning = false;
                    if (shown) {
                        entry->runError = done.error;
                        entry->runErrorSettings.reset();
                    }
                    Q_EMIT itemsChanged();
                }
            });
    }
    // One signal for the whole round of running flags set above.
    Q_EMIT itemsChanged();
}

void WatchCenter::logCheck(const CheckRecord &record)
{
    // Noted on a copy and compared by verdict, so that the many checks which change no verdict
    // cause no stateChanged().
    TokenRefusals noted = m_tokenRefusals;
    noted.note(record);
    const bool changed = noted.verdicts() != m_tokenRefusals.verdicts();
    m_tokenRefusals = noted;
    if (changed)
        Q_EMIT stateChanged();
    auto log = m_checkLog;
    const QDateTime at = now();
    struct Logged {
        bool written = false;
        QList<CheckLog::Dropped> dropped;
    };
    // The file work happens on the m_reads pool, with the time taken beforehand on the main
    // thread.
    offMain<Logged>(
        m_reads,
        [log, record, at] {
            Logged logged;
            try {
                log->append(record, at);
                logged.written = true;
            } catch (const CheckLogError &) {
                // A full day: the log counts the check, and the count is said
                // once, when the day is over.
            }
            // Asked for even when the append failed, so counts from a day that is over are still
            // reported.
            logged.dropped = log->takeDropped(at);
            return logged;
        },
        [this](Result<Logged> logged) {
            if (!logged) {
                qCCritical(Log::watch()).noquote() << QStringLiteral("check log: %1").arg(logged.error().message);
                return;
            }
            for (const CheckLog::Dropped &day : logged.value().dropped)
                qCWarning(Log::watch()).noquote() << QStringLiteral("check log: %1").arg(day.sentence());
            // A check that was not written leaves the log unchanged, so listeners are not told to
            // read it again.
            if (logged.value().written)
                Q_EMIT checkLogged();
        });
}


void WatchCenter::checkNow(const QString &id)
{
    m_scheduler->makeDue(id, now());
    startDueWatches();
}

std::optional<QDateTime> WatchCenter::nextDue(const QString &id) const
{
    return m_scheduler->nextDue(id);
}

void WatchCenter::checkAllNow()
{
    m_scheduler->makeAllDue(now());
    startDueWatches();
}

void WatchCenter::checkNow(const QList<Item> &monitors)
{
    // With nothing to wake, checks of other monitors are not started either.
    if (monitors.isEmpty())
        return;
    // One time for the whole list, so that no monitor is due later than another because of its
    // position.
    const QDateTime at = now();
    for (const Item &entry : monitors)
        m_scheduler->wake(entry.id, at);
    startDueWatches();
}

void WatchCenter::checkNowProvider(const QString &provider)
{
    QList<Item> chosen;
    for (const Item &entry : m_items)
        if (entry.provider == provider)
            chosen.append(entry);
    checkNow(chosen);
}

void WatchCenter::checkTimeDriven()
{
    QList<Item> chosen;
    // An item without a kind, such as one whose file could not be understood, is passed over.
    for (const Item &entry : m_items)
        if (entry.kind && (entry.kind->alertColumn || entry.kind->countdownColumn))
            chosen.append(entry);
    checkNow(chosen);
}

void WatchCenter::providerAnnouncedChange(const QString &provider)
{
    // A later announcement within the delay replaces the pending one.
    const QDateTime due = now().addMSecs(changeDelayMs);
    // The due time doubles as a ticket. Each announcement starts its own timer, and a timer acts
    // only if the map still holds its due time. With a delay of 500 ms and announcements at 0 and
    // 300, the timer at 500 finds 800 in the map and does nothing, and the one at 800 starts the
    // check.
    m_announcedChanges.insert(provider, due);
    // Without timers the change is only noted in the map.
    if (!m_services.timers)
        return;
    QPointer<WatchCenter> self(this);
    QTimer::singleShot(changeDelayMs, this, [self, provider, due] {
        if (self && self->m_announcedChanges.value(provider) == due) {
            self->m_announcedChanges.remove(provider);
            self->checkNowProvider(provider);
        }
    });
}

// ---- recording outcomes and bursts -----------------------------------------

void WatchCenter::record(const WatchRunOutcome &outcome, const WatchDefinition &definition, const QUuid &alertID)
{
    const QString id = outcome.watchID;
    // Stored for every current outcome, which also makes loadRows() skip this monitor from now on.
    m_rows.insert(id, Rows{outcome.result, outcome.checkedAt});
    QList<CheckPoint> points = m_history.value(id);
    points.append(CheckPoint{outcome.checkedAt, outcome.matchCount, outcome.enteredCount});
    // Drops the oldest points. If historyLength were 3, a fourth point would give mid(1) and keep
    // the last three.
    if (points.size() > historyLength)
        points = points.mid(points.size() - historyLength);
    m_history.insert(id, points);

    // Judged by the time of the check, not the present time, and the end of the mute itself no
    // longer counts as muted.
    const bool muted = outcome.enteredCount >= 1 && m_mute && outcome.checkedAt < m_mute->until;
    if (Item *entry = itemRef(id)) {
        entry->isRunning = false;
        entry->runError.reset();
        entry->runErrorSettings.reset();
        entry->matchCount = outcome.matchCount;
        entry->lastChecked = outcome.checkedAt;
        // The list is replaced on each check, so the session's warnings have to be put in front
        // again.
        entry->warnings = m_sessionWarnings + outcome.warnings;
        entry->latestRows.clear();
        for (const NewRow &row : outcome.latestRows)
            entry->latestRows.append(FoundRow{row, outcome.checkedAt});
        entry->countdown = outcome.countdown;
    }
    if (outcome.enteredCount >= 1 && !muted)
        surface(outcome.newRows, outcome.checkedAt, id);
    // Rows that entered during a mute do not count as unacknowledged: with 5 reported, 2 of them
    // new and muted, 3 are applied. An outcome without a state version leaves the count alone.
    if (outcome.stateVersion)
        applyUnacknowledged(outcome.unacknowledged - (muted ? outcome.enteredCount : 0), *outcome.stateVersion, id);
    Q_EMIT rowsChanged();
    Q_EMIT historyChanged();
    Q_EMIT itemsChanged();

    if (outcome.isBaseline)
        qCInfo(Log::watch()).noquote()
            << QStringLiteral("watch %1 baseline: %2 row(s), silent").arg(id).arg(outcome.matchCount);
    if (outcome.enteredCount < 1)
        return;
    qCInfo(Log::watch()).noquote() << QStringLiteral("watch %1 fired: %2 new row(s)%3")
                                          .arg(id)
                                          .arg(outcome.enteredCount)
                                          .arg(muted ? QStringLiteral(", muted") : QString());
    // A muted alert is still stored, but snoozed until the mute ends. If the outcome yields no
    // alert, its saved state is settled at once.
    if (auto alert = WatchAlert::fired(outcome, definition, alertID)) {
        if (muted)
            alert->snooze(m_mute->until);
        m_pendingAlerts.append(*alert);
    } else {
        settleUnraised(alertID);
    }
    // Without a fire, a muted outcome is stored but not announced.
    if (!muted)
        m_pendingFires.append(Fire{definition.id, definition.name, outcome.enteredCount, definition.sound});
    endBurstSoon();
}

void WatchCenter::endBurstSoon()
{
    // The window runs from the first outcome, and later ones join it without extending it, so
    // steady activity cannot put the announcement off.
    if (m_burstEnds)
        return;
    m_burstEnds = now().addMSecs(burstWindowMs);
    if (!m_services.timers)
        return;
    if (!m_burstTimer) {
        m_burstTimer = new QTimer(this);
        m_burstTimer->setSingleShot(true);
        m_burstTimer->setTimerType(Qt::PreciseTimer);
        connect(m_burstTimer, &QTimer::timeout, this, &WatchCenter::endBurstIfDue);
    }
    m_burstTimer->start(int(burstWindowMs));
}

void WatchCenter::endBurstIfDue()
{
    // The clock decides, so a test's clock (and a clock change) is obeyed.
    if (!m_burstEnds)
        return;
    // With 20 ms left the timer is started again for 20 ms. If the clock was set back an hour, the
    // wait is capped at one window and the clock is asked again after it.
    const qint64 left = now().msecsTo(*m_burstEnds);
    if (left <= 0) {
        endBurst();
        return;
    }
    // A timer may run out a little before the clock says so; the tick may be
    // an hour away, so wait out the rest here rather than leave the burst
    // (and its alerts) unannounced until then.
    if (m_burstTimer)
        m_burstTimer->start(int(std::min<qint64>(left, burstWindowMs)));
}

void WatchCenter::endBurst()
{
    // Cleared first, so that the next outcome opens a burst of its own.
    m_burstEnds.reset();
    const QList<Fire> fires = std::exchange(m_pendingFires, {});
    // Alerts and fires stay together as one batch, because the fires may be announced only once
    // these alerts are stored.
    m_unsaved.append(HeldBatch{std::exchange(m_pendingAlerts, {}), fires});
    savePendingAlerts();
}

void WatchCenter::announce(const QList<Fire> &fires)
{
    if (fires.isEmpty())
        return;
    // The callback runs before the signal; both get the same list.
    if (onFire)
        onFire(fires);
    Q_EMIT fired(fires);
}

// A burst is announced only once its alerts are stored. A batch whose write
// fails is kept, in order, and tried again with a growing pause.
void WatchCenter::savePendingAlerts()
{
    if (!m_pendingAlerts.isEmpty() || !m_pendingFires.isEmpty()) {
        // Called from the quit path with a burst still open.
        m_unsaved.append(HeldBatch{std::exchange(m_pendingAlerts, {}), std::exchange(m_pendingFires, {})});
        m_burstEnds.reset();
    }
    // One write at a time. Its completion calls this method again, which is how the queue drains.
    if (m_saving || m_unsaved.isEmpty())
        return;
    HeldBatch batch = m_unsaved.takeFirst();
    // With nothing to store there is nothing to wait for, so the fires go out now and the next
    // batch follows.
    if (batch.alerts.isEmpty()) {
        announce(batch.fires);
        savePendingAlerts();
        return;
    }
    // Set before the write is queued, so that a call arriving meanwhile leaves the remaining
    // batches alone.
    m_saving = true;
    m_saveRetryAt.reset();
    const QList<WatchAlert> alerts = batch.alerts;
    auto handle = writeAlerts<AlertAction::Changes>(
        [alerts](AlertStore &store, WatchStateStore &state) { return AlertAction::record(alerts, store, state); },
        [this](const AlertAction::Changes &changes) {
            // Runs before the ticket completes, so the alerts are in the list when announce() is
            // reached.
            merge(changes.alerts);
            for (const AlertAction::Seen &seen : changes.seen)
                applyUnacknowledged(seen.unacknowledged, seen.version, seen.watchID);
        });
    handle->whenDone([this, batch](const WriteTicket<AlertAction::Changes> &ticket) {
        m_saving = false;
        if (ticket.succeeded()) {
            m_saveRetryDelay = saveRetryFirst;
            announce(batch.fires);
            savePendingAlerts();
            return;
        }
        // Goes back to the front, ahead of batches that ended later, and its fires stay
        // unannounced. No retry is started here; only its time is set.
        m_unsaved.prepend(batch);
        m_saveRetryAt = now().addSecs(m_saveRetryDelay);
        qCCritical(Log::watch()).noquote()
            << QStringLiteral("alerts: %1 alert(s) kept for another try in %2 s")
                   .arg(batch.alerts.size())
                   .arg(m_saveRetryDelay);
        // Doubled after use, up to the cap. If the first delay were 5 and the cap 60, failures in
        // a row would wait 5, 10, 20, 40, 60 and 60 seconds. A success resets it.
        m_saveRetryDelay = std::min(m_saveRetryDelay * 2, saveRetryCap);
    });
}

bool WatchCenter::saveBeforeQuit(int timeoutMs)
{
    // Comes first, so that no new check starts while the loop below handles events.
    cancelChecks();
    if (m_burstTimer)
        m_burstTimer->stop();
    // Fires still waiting are dropped, as the quit is about saving; the alerts in the same batches
    // are kept.
    m_pendingFires.clear();
    for (HeldBatch &batch : m_unsaved)
        batch.fires.clear();
    // Also picks up alerts from a burst that is still open, whose timer has just been stopped.
    savePendingAlerts();
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    while (!deadline.hasExpired() && (m_saving || !m_unsaved.isEmpty())) {
        if (!m_saving && !m_unsaved.isEmpty()) {
            // The last write failed: one more try is all the quit allows.
            if (m_saveRetryAt) {
                m_saveRetryAt.reset();
                savePendingAlerts();
                if (!m_saving)
                    break;
            } else {
                break;
            }
        }
        // A write's completion is a queued call to this thread. Without handling events here
        // m_saving would never turn false.
        loop.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    qsizetype unsaved = 0;
    for (const HeldBatch &batch : m_unsaved)
        unsaved += batch.alerts.size();
    // A batch being written is no longer in m_unsaved, so m_saving is tested too. The result is
    // true only when no alert is left in either place.
    if (m_saving || unsaved > 0) {
        qCCritical(Log::watch()).noquote()
            << QStringLiteral("quit: %1 alert(s) could not be saved").arg(m_saving ? unsaved + 1 : unsaved);
        return false;
    }
    return true;
}
