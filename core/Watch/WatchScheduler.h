#pragma once
// Which monitors are due, how many may start, and when each runs next,
// including the back-off after throttled or failed checks. It owns no timer,
// does no input or output and never reads the clock: every operation that
// depends on time takes `now` from its caller. Not shared between threads;
// the watch center keeps it on the main thread.

#include "Connectors/Schedule.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <exception>
#include <optional>
#include <set>
#include <utility>

class WatchScheduler {
public:
    struct Entry {
        Schedule schedule;
        std::optional<QDateTime> nextDue;
        bool isRunning = false;
        // The monitor vanished from the loaded set while its check ran.
        bool isOrphan = false;
        // Asked for by the user: runs even outside its active window.
        bool isRequested = false;
        qint64 throttleStreak = 0;
        qint64 transientStreak = 0;

        bool operator==(const Entry &) const = default;
    };

    enum class Completion { success, throttled, transient, failure };

    static constexpr double transientRetry = 30;
    static constexpr double throttleFloor = 60;
    static constexpr double throttleCap = 900;
    static constexpr double soonestWake = 1;

    explicit WatchScheduler(QTimeZone timeZone);

    const QHash<QString, Entry> &entries() const { return m_entries; }
    const QTimeZone &timeZone() const { return m_timeZone; }

    // While paused nothing becomes due.
    bool isPaused() const { return m_isPaused; }
    void setPaused(bool paused) { m_isPaused = paused; }

    using Monitor = std::pair<QString, Schedule>;
    // Brings the entries in line with the monitors that may run.
    void sync(const QList<Monitor> &monitors, const QDateTime &now);

    // The ids to start now, in start order, at most `limit` running at once;
    // marks them running.
    QStringList takeDue(const QDateTime &now, qsizetype limit);

    // Ends a running check and sets its next due time. False only for the
    // first transient failure in a row, which the caller retries quietly.
    bool finish(const QString &id, const QDateTime &now, Completion completion,
                const std::optional<QDateTime> &wakeAt = std::nullopt);

    void makeDue(const QString &id, const QDateTime &now);
    void makeAllDue(const QDateTime &now);
    // An interval monitor inside its window (or without one) becomes due now.
    void wake(const QString &id, const QDateTime &now);

    std::optional<QDateTime> nextDue(const QString &id) const;
    // The earliest due time strictly after `now` among the monitors not
    // running; none while paused. A timer set for it finds the next monitor
    // that becomes due; the ones already due wait for a place, not for time.
    std::optional<QDateTime> nextDueAfter(const QDateTime &now) const;
    bool isScheduled(const QString &id) const;
    bool isRunning(const QString &id) const;

    // The first whole multiple of the interval, counted from 1970 UTC,
    // strictly after the instant.
    static QDateTime aligned(const QDateTime &instant, double interval);

    // How a failed check's error is taken.
    static Completion completion(const std::exception &error);

private:
    // A monitor waiting for its due time, in start order.
    struct Waiting {
        qint64 dueMs = 0;
        QString id;
    };
    struct StartOrder {
        bool operator()(const Waiting &a, const Waiting &b) const;
    };

    std::optional<QDateTime> nextRun(const Schedule &schedule, const QDateTime &after) const;
    bool windowHolds(const Schedule &schedule, const QDateTime &instant) const;
    void makeDue(const QString &id, Entry &entry, const QDateTime &now);
    // Every change of an entry's due time, running or orphan mark goes
    // between these two, which keep m_waiting and m_running in step.
    void leave(const QString &id, const Entry &entry);
    void join(const QString &id, const Entry &entry);

    QHash<QString, Entry> m_entries;
    // The entries neither running nor orphaned that have a due time, by due
    // time then id: taking the next few and finding the next due time do not
    // walk every monitor.
    std::set<Waiting, StartOrder> m_waiting;
    qsizetype m_running = 0;
    // Interval monitors with an active window, whose due time moves to the
    // window's opening when it comes outside the window.
    QSet<QString> m_windowed;
    bool m_isPaused = false;
    QTimeZone m_timeZone;
};
