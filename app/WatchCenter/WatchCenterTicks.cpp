// When the watch center runs its tick. Rather than every second, the tick
// timer is set for the next moment one of the tick's jobs has something to
// do (a check falls due, a burst or mute ends, a snooze wakes, a failed save
// is tried again, the day changes), and the kernel's change notifications
// for the watches folder and the request channel bring it forward. An idle
// center with hundreds of monitors then wakes a few times a minute.

#include "WatchCenter/WatchCenterQueue.h"

#include "Alerts/PrivateFolder.h"
#include "Watch/FolderChanges.h"
#include "Watch/WatchScheduler.h"

#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <algorithm>

void WatchCenter::startTicking()
{
    if (m_inbox) {
        // Made now, so requests are noticed from the first one on. A folder
        // that is refused here is refused by every claim too: nothing is
        // served from it.
        try {
            PrivateFolder::prepare(m_inbox->folder, true, false);
        } catch (const std::exception &) {
        }
        m_inboxChanges = std::make_unique<FolderChanges>(m_inbox->folder);
        m_inboxChanges->changedSinceLastAsk();
    }
    m_tick = new QTimer(this);
    m_tick->setSingleShot(true);
    // A coarse timer may fire early, before the check it was set for is due.
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &WatchCenter::tick);
    for (const FolderChanges *changes : {m_folderChanges.get(), m_inboxChanges.get()}) {
        if (!changes || changes->descriptor() < 0)
            continue;
        auto *notifier = new QSocketNotifier(qintptr(changes->descriptor()), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &WatchCenter::folderNotified);
        m_notifiers.append(notifier);
    }
    // Whatever moves a due time is followed by one of these.
    for (auto signal : {&WatchCenter::itemsChanged, &WatchCenter::alertsChanged, &WatchCenter::muteChanged,
                        &WatchCenter::systemPausedChanged})
        connect(this, signal, this, &WatchCenter::requestArm);
    m_sinceTick.start();
    armTick();
}

QDateTime WatchCenter::nextTick() const
{
    const QDateTime at = now();
    const bool followed = m_folderChanges->isFollowing() && (!m_inboxChanges || m_inboxChanges->isFollowing());
    QDateTime next = at.addMSecs(followed ? longestTickWaitMs : pollingTickWaitMs);
    // Only what lies ahead: a job already due that the last tick could not
    // do waits for something else (a free place, a write), which re-arms.
    const auto consider = [&at, &next](const std::optional<QDateTime> &when) {
        if (when && *when > at && *when < next)
            next = *when;
    };
    consider(m_scheduler->nextDueAfter(at));
    consider(m_burstEnds);
    consider(m_saveRetryAt);
    if (m_mute)
        consider(m_mute->until);
    consider(m_wakeAgain);
    for (const WatchAlert &alert : m_alerts)
        consider(alert.snoozedUntil);
    const QTimeZone &zone = m_services.timeZone;
    consider(at.toTimeZone(zone).date().addDays(1).startOfDay(zone));
    if (m_lastFullScan)
        consider(m_lastFullScan->addSecs(fullScanSeconds));
    return next;
}

void WatchCenter::armTick()
{
    if (!m_tick)
        return;
    qint64 wait = std::clamp<qint64>(now().msecsTo(nextTick()), 0, longestTickWaitMs);
    if (m_tickNotified && m_tick->isActive())
        wait = std::min<qint64>(wait, m_tick->remainingTime());
    else
        for (QSocketNotifier *notifier : std::as_const(m_notifiers))
            notifier->setEnabled(true);
    m_tick->start(int(wait));
}

void WatchCenter::requestArm()
{
    if (!m_tick || m_armQueued)
        return;
    // Once per turn of the event loop, however many changes it brought.
    m_armQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_armQueued = false;
            armTick();
        },
        Qt::QueuedConnection);
}

void WatchCenter::folderNotified()
{
    // The tick drains the notifications; until then they are not listened
    // to, and several in a row (an editor saving, a request being answered)
    // are looked at together.
    for (QSocketNotifier *notifier : std::as_const(m_notifiers))
        notifier->setEnabled(false);
    m_tickNotified = true;
    const qint64 wait = std::max<qint64>(0, notifiedTickGapMs - m_sinceTick.elapsed());
    if (!m_tick->isActive() || m_tick->remainingTime() > wait)
        m_tick->start(int(wait));
}
