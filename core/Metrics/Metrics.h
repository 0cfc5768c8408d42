#pragma once
// Every figure of the dashboards, computed at once from copies of the stored
// alerts, the check log and the configured monitors. Pure functions: no
// clock, no file, no state, so they run on any thread.

#include "Alerts/WatchAlert.h"
#include "Metrics/Dashboard.h"
#include "Watch/CheckDigest.h"

#include <memory>

// What an alert's own history says at a moment t. Only status entries dated
// at or before t count, in stored order; notes, the detection entry and the
// snooze play no part.
namespace AlertHistory {
// None before the alert was detected; else new, changed by every counting
// status entry (the last one in stored order wins).
std::optional<WatchAlert::Status> status(const WatchAlert &alert, const QDateTime &t);
bool isOpen(const WatchAlert &alert, const QDateTime &t);
// The first acknowledgement or resolution known at t.
std::optional<QDateTime> firstResponse(const WatchAlert &alert, const QDateTime &t);
// The latest resolution known at t, when the alert is resolved at t.
std::optional<QDateTime> resolution(const WatchAlert &alert, const QDateTime &t);
} // namespace AlertHistory

namespace Metrics {
inline constexpr qint64 thinSample = 5;
inline constexpr double degradedBelow = 0.95;
inline constexpr qsizetype noisiestLimit = 6;

// The catalogue order of provider ids.
const QStringList &providerOrder();

struct BinBound {
    double upper;
    QString label;
};
// Six bins with an upper limit; a seventh, "3d +", takes the rest.
const QList<BinBound> &binBounds();
QString lastBinLabel();

// Everything one computation is given.
struct Inputs {
    DashboardPeriod period = DashboardPeriod::week;
    DashboardFilter filter;
    QDateTime now;
    DashboardCalendar calendar;
    QList<WatchAlert> alerts;
    QList<CheckRecord> checks;
    // The check log's day digests (CheckLog::digests), read instead of
    // `checks` when there are any: their checks before `checkDaysSince` are
    // left out, as CheckLog::records leaves them out.
    QList<std::shared_ptr<const CheckDigest>> checkDays;
    QDateTime checkDaysSince;
    QList<MonitorInfo> monitors;
    QHash<QString, QString> defaultConnectors;
    std::optional<QDateTime> checkLogStart;
    qsizetype alertLimit = 500;
    // The latest detection time among the alerts the store has let go, when
    // it keeps that mark: the list is complete for everything after it.
    std::optional<QDateTime> alertsTrimmedThrough;
};

Dashboard dashboard(const Inputs &inputs);

OpenAlerts openAlerts(const QList<WatchAlert> &alerts, const QDateTime &now, const QDateTime &periodAgo);

QHash<QString, MonitorInfo> catalog(const QList<MonitorInfo> &monitors, const QList<CheckRecord> &checks,
                                    const QList<WatchAlert> &alerts, const QHash<QString, QString> &defaultConnectors);
// By lower-cased name, then id.
QList<MonitorInfo> listed(const QHash<QString, MonitorInfo> &catalog);
QStringList ordered(const QStringList &providers);
QList<NoisyMonitor> noisiest(const QList<WatchAlert> &alerts, const QHash<QString, MonitorInfo> &catalog,
                             const QDateTime &now);
std::optional<double> median(QList<double> values);
std::optional<double> percentile(double p, QList<double> values);

QList<MonitorHealth> health(const QHash<QString, MonitorInfo> &catalog, const DashboardFilter &filter,
                            const QList<CheckRecord> &checks, const DateInterval &window);

CheckSummary checkSummary(const QList<CheckRecord> &checks, const QList<CheckRecord> &previous,
                          const QList<DateInterval> &buckets);
std::optional<qsizetype> bucketIndex(const QDateTime &t, const QList<DateInterval> &buckets);
QList<BacklogPoint> backlog(const QList<WatchAlert> &alerts, const DateInterval &window);
QList<ResponseBin> bins(const QList<double> &acknowledged, const QList<double> &resolved);
Heatmap heatmap(const QList<WatchAlert> &alerts, const DashboardCalendar &calendar);

std::optional<QDateTime> alertsCompleteSince(const QList<WatchAlert> &alerts, qsizetype limit,
                                             const std::optional<QDateTime> &trimmedThrough,
                                             const QDateTime &from);
} // namespace Metrics
