#include "Watch/WatchScheduler.h"

#include "SQL/SnowflakeSQLAPIClient.h"
#include "Support/Errors.h"
#include "Support/Text.h"
#include "Support/URLError.h"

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

std::optional<QDateTime> WatchScheduler::nextRun(const Schedule &schedule, const QDateTime &after) const
{
    return schedule.nextRun(after, m_timeZone);
}

bool WatchScheduler::windowHolds(const Schedule &schedule, const QDateTime &instant) const
{
    return !schedule.window || schedule.window->contains(instant, m_timeZone);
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
            it->isOrphan = true;
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }

    for (const auto &[id, schedule] : monitors) {
        auto it = m_entries.find(id);
        if (it != m_entries.end()) {
            it->isOrphan = false;
            if (it->schedule == schedule)
                continue;
            it->schedule = schedule;
            // A running check keeps its due time until it finishes.
            if (!it->isRunning)
                it->nextDue = nextRun(schedule, now);
            continue;
        }
        Entry entry;
        entry.schedule = schedule;
        if (schedule.kind == Schedule::Kind::interval && windowHolds(schedule, now))
            entry.nextDue = now;
        else
            entry.nextDue = nextRun(schedule, now);
        m_entries.insert(id, entry);
    }
}

QStringList WatchScheduler::takeDue(const QDateTime &now, qsizetype limit)
{
    if (m_isPaused)
        return {};

    // A monitor that came due outside its window waits for the window to
    // open, unless the user asked for it.
    for (Entry &entry : m_entries) {
        if (entry.isRunning || entry.isRequested || !entry.nextDue || *entry.nextDue > now)
            continue;
        if (entry.schedule.kind == Schedule::Kind::interval && !windowHolds(entry.schedule, now))
            entry.nextDue = nextRun(entry.schedule, now);
    }

    qsizetype running = 0;
    QList<std::pair<QDateTime, QString>> due;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->isRunning)
            ++running;
        else if (!it->isOrphan && it->nextDue && *it->nextDue <= now)
            due.append({*it->nextDue, it.key()});
    }
    // Only the first few are taken: ordering just those keeps a call linear
    // in the number of monitors when hundreds come due together.
    const qsizetype room = std::max<qsizetype>(0, limit - running);
    std::partial_sort(due.begin(), due.begin() + std::min(room, due.size()), due.end(),
                      [](const auto &a, const auto &b) {
                          if (a.first != b.first)
                              return a.first < b.first;
                          return Text::compareScalars(a.second, b.second) < 0;
                      });

    QStringList taken;
    for (qsizetype i = 0; i < due.size() && i < room; ++i) {
        Entry &entry = m_entries[due[i].second];
        entry.isRunning = true;
        entry.isRequested = false;
        taken.append(due[i].second);
    }
    return taken;
}

bool WatchScheduler::finish(const QString &id, const QDateTime &now, Completion completion,
                            const std::optional<QDateTime> &wakeAt)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return true;
    if (it->isOrphan) {
        m_entries.erase(it);
        return true;
    }
    Entry &entry = *it;
    entry.isRunning = false;
    switch (completion) {
    case Completion::throttled: {
        ++entry.throttleStreak;
        // 60 s doubled for each further throttle in a row, capped; the
        // exponent is held where the cap has long been reached.
        const double doubled = throttleFloor * std::pow(2.0, double(std::min<qint64>(entry.throttleStreak - 1, 30)));
        entry.nextDue = plusSeconds(now, std::min(doubled, throttleCap));
        return true;
    }
    case Completion::transient:
        ++entry.transientStreak;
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

void WatchScheduler::makeDue(Entry &entry, const QDateTime &now)
{
    if (entry.isRunning)
        return;
    entry.nextDue = now;
    entry.isRequested = true;
}

void WatchScheduler::makeDue(const QString &id, const QDateTime &now)
{
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        makeDue(*it, now);
}

void WatchScheduler::makeAllDue(const QDateTime &now)
{
    for (Entry &entry : m_entries)
        makeDue(entry, now);
}

void WatchScheduler::wake(const QString &id, const QDateTime &now)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end() || it->isRunning || it->schedule.kind != Schedule::Kind::interval
        || !windowHolds(it->schedule, now))
        return;
    it->nextDue = now;
}

std::optional<QDateTime> WatchScheduler::nextDue(const QString &id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.cend() ? std::nullopt : it->nextDue;
}

std::optional<QDateTime> WatchScheduler::nextDueAfter(const QDateTime &now) const
{
    if (m_isPaused)
        return std::nullopt;
    std::optional<QDateTime> earliest;
    for (const Entry &entry : m_entries)
        if (!entry.isRunning && !entry.isOrphan && entry.nextDue && *entry.nextDue > now
            && (!earliest || *entry.nextDue < *earliest))
            earliest = entry.nextDue;
    return earliest;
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

QDateTime WatchScheduler::aligned(const QDateTime &instant, double interval)
{
    return Schedule::nextMultiple(instant, interval).value_or(instant).toUTC();
}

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
