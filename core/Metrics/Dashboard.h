#pragma once
// The records of the dashboards: the period and its windows, the filter, the
// monitors as the dashboards know them and every figure of one computed
// dashboard. Plain values with no link to anything live, so a dashboard made
// on a worker thread is handed to the main thread as it is.

#include "Watch/CheckLog.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimeZone>

#include <optional>

enum class DashboardPeriod { day, week, month };

namespace DashboardPeriods {
// "24h", "7d", "30d".
QString rawValue(DashboardPeriod period);
// "24 hours", "7 days", "30 days".
QString title(DashboardPeriod period);
// 24 hourly buckets, 7 or 30 daily ones.
int bucketCount(DashboardPeriod period);
bool hourly(DashboardPeriod period);
// Exactly the three raw values; anything else is none.
std::optional<DashboardPeriod> fromRawValue(QStringView text);
const QList<DashboardPeriod> &all();
} // namespace DashboardPeriods

// Half-open: from start, included, to end, excluded.
struct DateInterval {
    QDateTime start;
    QDateTime end;

    bool contains(const QDateTime &t) const { return start <= t && t < end; }
    bool operator==(const DateInterval &) const = default;
};

// What the dashboards need of the user's calendar: the time zone days and
// hours are read in, the first day of the week (1 Sunday ... 7 Saturday) and
// the short weekday names, Sunday first.
struct DashboardCalendar {
    QTimeZone zone = QTimeZone::utc();
    int firstWeekday = 1;
    QStringList shortWeekdays;

    // The system's zone and locale.
    static DashboardCalendar current();
    // A zone and a week start, with English weekday names.
    static DashboardCalendar make(const QTimeZone &zone, int firstWeekday);
};

struct DashboardWindows {
    DateInterval current;
    DateInterval previous;
    QList<DateInterval> buckets;

    static DashboardWindows of(DashboardPeriod period, const QDateTime &now, const DashboardCalendar &calendar);
    bool operator==(const DashboardWindows &) const = default;
};

struct MonitorInfo {
    QString id;
    QString name;
    QString provider;
    QString connector;
    bool exists = false;

    static const QString unknownProvider; // "other"

    // The given name; else the provider's default connector; else "Default".
    static QString connectorNamed(const std::optional<QString> &name, const QString &provider,
                                  const QHash<QString, QString> &defaults);
    bool operator==(const MonitorInfo &) const = default;
};

struct DashboardFilter {
    std::optional<QString> provider;
    std::optional<QString> connector;

    bool includes(const MonitorInfo &monitor) const;
    bool operator==(const DashboardFilter &) const = default;
};

struct CountChange {
    qint64 current = 0;
    qint64 previous = 0;
    bool operator==(const CountChange &) const = default;
};

struct OpenAlerts {
    qint64 newCount = 0; // open now with the status new
    qint64 acknowledged = 0;
    qint64 periodAgo = 0;
    std::optional<QDateTime> oldestDetectedAt;

    qint64 total() const { return newCount + acknowledged; }
    bool operator==(const OpenAlerts &) const = default;
};

struct DurationSummary {
    std::optional<double> median;
    std::optional<double> p90;
    qint64 count = 0;
    qint64 alerts = 0;
    std::optional<double> previousMedian;
    qint64 previousCount = 0;

    bool isThin() const;
    bool operator==(const DurationSummary &) const = default;
};

struct CategoryCount {
    CheckRecord::ErrorCategory category = CheckRecord::ErrorCategory::other;
    qint64 count = 0;
    bool operator==(const CategoryCount &) const = default;
};

struct CheckSummary {
    qint64 total = 0;
    qint64 errors = 0;
    qint64 previousTotal = 0;
    qint64 previousErrors = 0;
    QList<CategoryCount> mix;
    QList<std::optional<double>> rateByBucket;

    std::optional<double> rate() const;
    std::optional<double> previousRate() const;
    bool operator==(const CheckSummary &) const = default;
};

struct Actionability {
    qint64 handled = 0;
    qint64 total = 0;
    qint64 previousHandled = 0;
    qint64 previousTotal = 0;

    std::optional<double> share() const;
    std::optional<double> previousShare() const;
    bool operator==(const Actionability &) const = default;
};

struct TimelineBucket {
    DateInterval interval;
    QMap<QString, qint64> counts; // provider id -> alerts raised

    qint64 total() const;
    bool operator==(const TimelineBucket &) const = default;
};

struct BacklogPoint {
    QDateTime date;
    qint64 open = 0;
    bool operator==(const BacklogPoint &) const = default;
};

struct ResponseBin {
    QString label;
    qint64 acknowledged = 0;
    qint64 resolved = 0;
    bool operator==(const ResponseBin &) const = default;
};

struct NoisyMonitor {
    MonitorInfo monitor;
    qint64 alerts = 0;
    double share = 0;
    std::optional<double> medianResolve;
    qint64 resolved = 0;
    bool operator==(const NoisyMonitor &) const = default;
};

struct MonitorHealth {
    // Worst first.
    enum class State { failing = 0, degraded = 1, healthy = 2, idle = 3 };
    struct LastError {
        CheckRecord::ErrorCategory category = CheckRecord::ErrorCategory::other;
        QDateTime date;
        bool operator==(const LastError &) const = default;
    };

    MonitorInfo monitor;
    qint64 checks = 0;
    qint64 errors = 0;
    std::optional<QDateTime> lastCheck;
    std::optional<LastError> lastError;
    State state = State::idle;

    std::optional<double> successRate() const;
    static std::optional<State> stateFromInt(int value);
    static QString stateName(State state); // "failing", "degraded", "healthy", "idle"
    bool operator==(const MonitorHealth &) const = default;
};

struct Heatmap {
    QStringList weekdays;       // row labels, first day of the week first
    QList<QList<qint64>> counts; // 7 rows of 24 hours

    qint64 max() const;
    qint64 total() const;
    bool operator==(const Heatmap &) const = default;
};

struct Dashboard {
    DashboardPeriod period = DashboardPeriod::week;
    DashboardWindows windows;
    QStringList providers;
    CountChange raised;
    qint64 firingMonitors = 0;
    OpenAlerts open;
    DurationSummary acknowledge;
    DurationSummary resolve;
    CheckSummary checks;
    Actionability actionability;
    QList<TimelineBucket> timeline;
    QList<BacklogPoint> backlog;
    QList<ResponseBin> responseTimes;
    QList<NoisyMonitor> noisiest;
    QList<MonitorHealth> health;
    Heatmap heatmap;
    std::optional<QDateTime> alertsCompleteSince;
    std::optional<QDateTime> checksLoggedSince;
    QList<MonitorInfo> monitors;

    bool operator==(const Dashboard &) const = default;
};
