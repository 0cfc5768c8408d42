/*
 * Keeps one entry per monitor and works out which checks start and when each runs next. The usual
 * path is sync to load the monitors, takeDue to mark due ones running, then finish to set the next
 * due time from how the check ended. Entries live in a hash, while m_waiting orders the idle ones
 * by due time and m_running counts the others. Changes that affect either are made between leave
 * and join, which take an entry out of that bookkeeping and put it back.
 */
#include "Watch/WatchScheduler.h"

#include "SQL/SnowflakeSQLAPIClient.h"
#include "Support/Errors.h"
#include "Support/Text.h"
#include "Support/URLError.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace {

QDateTime plusSeconds(const QDateTime &instant, double seconds)
{
    return instant.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

} // namespace

WatchScheduler::WatchScheduler(QTimeZone timeZone) : m_timeZone(std::move(timeZone))
{
}

// May be empty when the schedule names no further run; such an entry is kept but never enters
// m_waiting until something gives it a due time.
std::optional<QDateTime> WatchScheduler::nextRun(const Schedule &schedule, const QDateTime &after) const
{
    return schedule.nextRun(after, m_timeZone);
}

bool WatchScheduler::windowHolds(const Schedule &schedule, const QDateTime &instant) const
{
    return !schedule.window || schedule.window->contains(instant, m_timeZone);
}

// The id breaks ties, so two monitors due in the same millisecond are both kept in the set and
// start in a fixed order.
bool WatchScheduler::StartOrder::operator()(const Waiting &a, const Waiting &b) const
{
    if (a.dueMs != b.dueMs)
        return a.dueMs < b.dueMs;
    return Text::compareScalars(a.id, b.id) < 0;
}

// Call it before changing the entry: the element to erase is found by the due time the entry still
// has, so an earlier change would leave a stale element behind.
void WatchScheduler::leave(const QString &id, const Entry &entry)
{
    if (entry.isRunning)
        --m_running;
    else if (!entry.isOrphan && entry.nextDue)
        m_waiting.erase(Waiting{entry.nextDue->toMSecsSinceEpoch(), id});
}

// The counterpart of leave, for the entry with its new values. A running entry counts towards
// m_running even when orphaned, as its check still takes up a place.
void WatchScheduler::join(const QString &id, const Entry &entry)
{
    if (entry.isRunning)
        ++m_running;
    else if (!entry.isOrphan && entry.nextDue)
        m_waiting.insert(Waiting{entry.nextDue->toMSecsSinceEpoch(), id});
}

void WatchScheduler::sync(const QList<Monitor> &monitors, const QDateTime &now)
{
    QSet<QString> listed;
    for (const Monitor &monitor : monitors)
        listed.insert(monitor.first);

    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (listed.contains(it.key())) {
            ++it;
        } else if (it->isRunning) {
            // No leave and join are needed here, since a running entry is counted the same with or
            // without the mark. It stays so that finish can find it and release its place.
            it->isOrphan = true;
            ++it;
        } else {
            leave(it.key(), *it);
            m_windowed.remove(it.key());
            it = m_entries.erase(it);
        }
    }

    // Brings known monitors up to date and adds new ones. An unchanged schedule keeps its due
    // time, so calling sync again does not put off a check.
    for (const auto &[id, schedule] : monitors) {
        if (schedule.kind == Schedule::Kind::interval && schedule.window)
            m_windowed.insert(id);
        else
            m_windowed.remove(id);
        auto it = m_entries.find(id);
        if (it != m_entries.end()) {
            leave(id, *it);
            // A monitor that returns while its check still runs is adopted again, and finish will
            // then schedule it instead of erasing it.
            it->isOrphan = false;
            if (it->schedule != schedule) {
                it->schedule = schedule;
                // A running check keeps its due time until it finishes.
                if (!it->isRunning)
                    it->nextDue = nextRun(schedule, now);
            }
            join(id, *it);
            continue;
        }
        Entry entry;
        entry.schedule = schedule;
        // A new interval monitor runs at once if its window allows it; any other waits for the
        // next time its schedule names.
        if (schedule.kind == Schedule::Kind::interval && windowHolds(schedule, now))
            entry.nextDue = now;
        else
            entry.nextDue = nextRun(schedule, now);
        join(id, *m_entries.insert(id, entry));
    }
}

QStringList WatchScheduler::takeDue(const QDateTime &now, qsizetype limit)
{
    if (m_isPaused)
        return {};

    // A monitor that came due outside its window waits for the window to
    // open, unless the user asked for it.
    for (const QString &id : std::as_const(m_windowed)) {
        const auto it = m_entries.find(id);
        if (it == m_entries.end())
            continue;
        Entry &entry = *it;
        // Entries that are running, requested, without a due time, not yet due or inside their
        // window are left alone.
        if (entry.isRunning || entry.isRequested || !entry.nextDue || *entry.nextDue > now
            || windowHolds(entry.schedule, now))
            continue;
        leave(id, entry);
        entry.nextDue = nextRun(entry.schedule, now);
        join(id, entry);
    }

    const qint64 nowMs = now.toMSecsSinceEpoch();
    QStringList taken;
    // The limit covers checks already running: with a limit of 4 and 3 running, one more starts.
    // Each turn moves the first element out of m_waiting, so the loop ends.
    while (m_running < limit && !m_waiting.empty() && m_waiting.begin()->dueMs <= nowMs) {
        const QString id = m_waiting.begin()->id;
        Entry &entry = *m_entries.find(id);
        leave(id, entry);
        entry.isRunning = true;
        // A request covers one run; the next one obeys the window again.
        entry.isRequested = false;
        join(id, entry);
        taken.append(id);
    }
    return taken;
}

bool WatchScheduler::finish(const QString &id, const QDateTime &now, Completion completion,
                            const std::optional<QDateTime> &wakeAt)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return true;
    leave(id, *it);
    // The monitor is gone, so its entry goes too. This has to come before the guard below, which
    // would put an erased entry back.
    if (it->isOrphan) {
        m_windowed.remove(id);
        m_entries.erase(it);
        return true;
    }
    Entry &entry = *it;
    // Joins the entry again at whichever return is taken below, after its new due time is set.
    const auto rejoin = qScopeGuard([this, &id, &entry] { join(id, entry); });
    entry.isRunning = false;
    switch (completion) {
    case Completion::throttled: {
        // The waits run 60, 120, 240 and 480 seconds, then stay at 900, since the fifth would be
        // 960.
        ++entry.throttleStreak;
        // 60 s doubled for each further throttle in a row, capped; the
        // exponent is held where the cap has long been reached.
        const double doubled = throttleFloor * std::pow(2.0, double(std::min<qint64>(entry.throttleStreak - 1, 30)));
        entry.nextDue = plusSeconds(now, std::min(doubled, throttleCap));
        return true;
    }
    case Completion::transient:
        ++entry.transientStreak;
        // The first transient failure is retried after 30 seconds, or sooner if the schedule's gap
        // is shorter: a gap of 10 gives 10. Further ones wait for the normal schedule and are
        // reported.
        if (entry.transientStreak == 1) {
            entry.nextDue = plusSeconds(now, std::min(entry.schedule.gap().value_or(transientRetry), transientRetry));
            return false;
        }
        entry.nextDue = nextRun(entry.schedule, now);
        return true;
    case Completion::success:
    case Completion::failure:
        entry.throttleStreak = 0;
        entry.transientStreak = 0;
        entry.nextDue = nextRun(entry.schedule, now);
        // A wake time can only bring the next run forward, and no closer than one second. With the
        // next run in 300 seconds, a wake in 20 gives 20, one in the past gives 1, and one in 600
        // changes nothing.
        if (completion == Completion::success && wakeAt
            && entry.schedule.kind == Schedule::Kind::interval) {
            const QDateTime earliest = std::max(*wakeAt, plusSeconds(now, soonestWake));
            if (windowHolds(entry.schedule, earliest))
                entry.nextDue = entry.nextDue ? std::min(earliest, *entry.nextDue) : earliest;
        }
        return true;
    }
    return true;
}

// A running check is left as it is, so a request made meanwhile starts no second run.
void WatchScheduler::makeDue(const QString &id, Entry &entry, const QDateTime &now)
{
    if (entry.isRunning)
        return;
    leave(id, entry);
    entry.nextDue = now;
    entry.isRequested = true;
    join(id, entry);
}

void WatchScheduler::makeDue(const QString &id, const QDateTime &now)
{
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        makeDue(id, *it, now);
}

void WatchScheduler::makeAllDue(const QDateTime &now)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        makeDue(it.key(), *it, now);
}

// Unlike makeDue, this sets no request mark, so takeDue still moves the monitor on if the window
// closes before a place is free.
void WatchScheduler::wake(const QString &id, const QDateTime &now)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end() || it->isRunning || it->schedule.kind != Schedule::Kind::interval
        || !windowHolds(it->schedule, now))
        return;
    leave(id, *it);
    it->nextDue = now;
    join(id, *it);
}

// While a check runs, this is still the time at which that check was due.
std::optional<QDateTime> WatchScheduler::nextDue(const QString &id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? std::nullopt : it->nextDue;
}

std::optional<QDateTime> WatchScheduler::nextDueAfter(const QDateTime &now) const
{
    if (m_isPaused)
        return std::nullopt;
    // Ids sort after the empty one: the first entry due strictly later.
    const auto next = m_waiting.lower_bound(Waiting{now.toMSecsSinceEpoch() + 1, QString()});
    if (next == m_waiting.end())
        return std::nullopt;
    return m_entries.constFind(next->id)->nextDue;
}

bool WatchScheduler::isScheduled(const QString &id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.cend() && it->nextDue.has_value();
}

bool WatchScheduler::isRunning(const QString &id) const
{
    const auto it = m_entries.constFind(id);
    return it != m_entries.cend() && it->isRunning;
}

// With an interval of 300 seconds, 12:02:10 gives 12:05:00 and 12:05:00 gives 12:10:00. If no
// multiple can be found, the instant itself comes back.
QDateTime WatchScheduler::aligned(const QDateTime &instant, double interval)
{
    return Schedule::nextMultiple(instant, interval).value_or(instant).toUTC();
}

// Throttling is tested first, so an error that is a throttle backs off even if it would also match
// a later test. A cancelled request counts as a plain failure and gets no quick retry.
WatchScheduler::Completion WatchScheduler::completion(const std::exception &error)
{
    if (const auto *known = dynamic_cast<const QuenlarkError *>(&error); known && known->isThrottle())
        return Completion::throttled;
    if (const auto *api = dynamic_cast<const SQLAPIError *>(&error);
        api && api->errorCase() == SQLAPIError::Case::transport)
        return Completion::transient;
    if (const auto *url = dynamic_cast<const URLError *>(&error); url && url->code() != URLError::Code::cancelled)
        return Completion::transient;
    return Completion::failure;
}
