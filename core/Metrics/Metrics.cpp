#include "Metrics/Metrics.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <vector>

// ---- What an alert's history says --------------------------------------

namespace AlertHistory {

std::optional<WatchAlert::Status> status(const WatchAlert &alert, const QDateTime &t)
{
    if (alert.detectedAt > t)
        return std::nullopt;
    WatchAlert::Status status = WatchAlert::Status::new_;
    for (const WatchAlert::Activity &entry : alert.activity)
        if (entry.kind == WatchAlert::Activity::Kind::status && entry.date <= t)
            status = entry.status;
    return status;
}

bool isOpen(const WatchAlert &alert, const QDateTime &t)
{
    const auto at = status(alert, t);
    return at && *at != WatchAlert::Status::resolved;
}

std::optional<QDateTime> firstResponse(const WatchAlert &alert, const QDateTime &t)
{
    for (const WatchAlert::Activity &entry : alert.activity)
        if (entry.kind == WatchAlert::Activity::Kind::status && entry.date <= t
            && entry.status != WatchAlert::Status::new_)
            return entry.date;
    return std::nullopt;
}

std::optional<QDateTime> resolution(const WatchAlert &alert, const QDateTime &t)
{
    if (status(alert, t) != WatchAlert::Status::resolved)
        return std::nullopt;
    for (qsizetype i = alert.activity.size() - 1; i >= 0; --i) {
        const WatchAlert::Activity &entry = alert.activity[i];
        if (entry.kind == WatchAlert::Activity::Kind::status && entry.date <= t
            && entry.status == WatchAlert::Status::resolved)
            return entry.date;
    }
    return std::nullopt;
}

} // namespace AlertHistory

namespace Metrics {

const QStringList &providerOrder()
{
    static const QStringList order{
        QStringLiteral("snowflake"),  QStringLiteral("github"),     QStringLiteral("jira"),
        QStringLiteral("vercel"),     QStringLiteral("docker"),     QStringLiteral("linear"),
        QStringLiteral("sentry"),     QStringLiteral("pagerduty"),  QStringLiteral("gmail"),
        QStringLiteral("confluence"), QStringLiteral("calendar"),   QStringLiteral("databricks"),
        QStringLiteral("stripe"),     QStringLiteral("asana"),      QStringLiteral("clickup"),
        QStringLiteral("gitlab"),     QStringLiteral("todoist"),    QStringLiteral("cloudflare"),
        QStringLiteral("render"),     QStringLiteral("dbtcloud"),   QStringLiteral("posthog"),
        QStringLiteral("supabase"),   QStringLiteral("notion"),     QStringLiteral("datadog"),
        QStringLiteral("newrelic"),   QStringLiteral("shortcut"),   QStringLiteral("airtable"),
        QStringLiteral("langfuse"),   QStringLiteral("http"),       QStringLiteral("rss"),
        QStringLiteral("statuspage"), QStringLiteral("dockbadges"), QStringLiteral("reminders"),
        QStringLiteral("applemail"),  QStringLiteral("postgres"),   QStringLiteral("mysql"),
        QStringLiteral("shell"),      QStringLiteral("localdev"),   QStringLiteral("clickhouse"),
    };
    return order;
}

const QList<BinBound> &binBounds()
{
    static const QList<BinBound> bounds{
        {300, QStringLiteral("< 5m")},
        {1800, QStringLiteral("5\u201330m")},
        {7200, QStringLiteral("30m\u20132h")},
        {28800, QStringLiteral("2\u20138h")},
        {86400, QStringLiteral("8\u201324h")},
        {259200, QStringLiteral("1\u20133d")},
    };
    return bounds;
}

QString lastBinLabel() { return QStringLiteral("3d +"); }

// ---- Statistics ----------------------------------------------------------

std::optional<double> median(QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

std::optional<double> percentile(double p, QList<double> values)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    const qint64 n = values.size();
    qint64 rank;
    // Whole percentages rank in integers: p / 100 * n in doubles lands one
    // above the true rank for some p and n (0.7 * 10 is 7.000000000000001).
    if (p >= 0 && p <= 100 && p == std::floor(p))
        rank = (qint64(p) * n + 99) / 100;
    else
        rank = qint64(std::ceil(p * double(n) / 100.0));
    rank = std::clamp<qint64>(rank, 1, n);
    return values[rank - 1];
}

// ---- The monitor catalogue -------------------------------------------

static QString withoutExtension(const QString &id)
{
    const qsizetype slash = id.lastIndexOf(u'/');
    const qsizetype dot = id.lastIndexOf(u'.');
    if (dot > slash && dot >= 0)
        return id.left(dot);
    return id;
}

QHash<QString, MonitorInfo> catalog(const QList<MonitorInfo> &monitors, const QList<CheckRecord> &checks,
                                    const QList<WatchAlert> &alerts, const QHash<QString, QString> &defaultConnectors)
{
    QHash<QString, MonitorInfo> entries;
    for (const MonitorInfo &monitor : monitors)
        if (!entries.contains(monitor.id))
            entries.insert(monitor.id, monitor);
    const QHash<QString, MonitorInfo> configured = entries;

    // Each monitor is named as its newest alert names it.
    QHash<QString, std::pair<qint64, QString>> names;
    for (const WatchAlert &alert : alerts) {
        const qint64 at = alert.detectedAt.toMSecsSinceEpoch();
        auto it = names.find(alert.watchID);
        // Strictly newer wins: of equal times the first in the list stays.
        if (it == names.end())
            names.insert(alert.watchID, {at, alert.watchName});
        else if (at > it->first)
            *it = {at, alert.watchName};
    }

    // The newest check decides a past monitor's provider and connector; of
    // equal start times the later line wins.
    QHash<QString, qsizetype> newest;
    const QString *lastID = nullptr;
    bool lastConfigured = false;
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const CheckRecord &check = checks[i];
        // Lines of one monitor come in runs: its answer is looked up once.
        if (!lastID || *lastID != check.watchID) {
            lastID = &check.watchID;
            lastConfigured = configured.contains(check.watchID);
        }
        if (lastConfigured)
            continue;
        auto it = newest.find(check.watchID);
        if (it == newest.end())
            newest.insert(check.watchID, i);
        else if (checks[*it].startedAt <= check.startedAt)
            *it = i;
    }
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        const CheckRecord &check = checks[it.value()];
        MonitorInfo info;
        info.id = check.watchID;
        const auto named = names.constFind(check.watchID);
        info.name = named != names.constEnd() ? named->second : withoutExtension(check.watchID);
        info.provider = check.provider;
        info.connector = MonitorInfo::connectorNamed(check.connector, check.provider, defaultConnectors);
        info.exists = false;
        entries.insert(info.id, info);
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (entries.contains(it.key()))
            continue;
        entries.insert(it.key(), MonitorInfo{it.key(), it->second, MonitorInfo::unknownProvider, QString(), false});
    }
    return entries;
}

static bool namedBefore(const MonitorInfo &a, const MonitorInfo &b)
{
    const QString left = a.name.toLower();
    const QString right = b.name.toLower();
    if (left != right)
        return left < right;
    return a.id < b.id;
}

QList<MonitorInfo> listed(const QHash<QString, MonitorInfo> &catalog)
{
    QList<MonitorInfo> list = catalog.values();
    std::stable_sort(list.begin(), list.end(), namedBefore);
    return list;
}

QStringList ordered(const QStringList &providers)
{
    const QStringList &order = providerOrder();
    auto rank = [&order](const QString &id) -> qsizetype {
        if (id == MonitorInfo::unknownProvider)
            return order.size() + 1;
        const qsizetype at = order.indexOf(id);
        return at < 0 ? order.size() : at;
    };
    QStringList ids = providers;
    ids.removeDuplicates();
    std::stable_sort(ids.begin(), ids.end(), [&](const QString &a, const QString &b) {
        const qsizetype ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return a < b;
    });
    return ids;
}

static double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(to.toMSecsSinceEpoch() - from.toMSecsSinceEpoch()) / 1000.0;
}

QList<NoisyMonitor> noisiest(const QList<WatchAlert> &alerts, const QHash<QString, MonitorInfo> &catalog,
                             const QDateTime &now)
{
    QList<NoisyMonitor> result;
    if (alerts.isEmpty())
        return result;
    QHash<QString, QList<qsizetype>> groups;
    QStringList order;
    for (qsizetype i = 0; i < alerts.size(); ++i) {
        auto it = groups.find(alerts[i].watchID);
        if (it == groups.end()) {
            order.append(alerts[i].watchID);
            groups.insert(alerts[i].watchID, {i});
        } else {
            it->append(i);
        }
    }
    for (const QString &id : order) {
        const auto entry = catalog.constFind(id);
        if (entry == catalog.constEnd())
            continue;
        const QList<qsizetype> &group = groups[id];
        QList<double> durations;
        qint64 resolved = 0;
        for (qsizetype i : group) {
            if (auto at = AlertHistory::resolution(alerts[i], now)) {
                ++resolved;
                // A resolution dated before the detection (a clock change, an
                // edited file) says nothing about how long it took.
                const double seconds = secondsBetween(alerts[i].detectedAt, *at);
                if (seconds >= 0)
                    durations.append(seconds);
            }
        }
        NoisyMonitor noisy;
        noisy.monitor = *entry;
        noisy.alerts = group.size();
        noisy.share = double(group.size()) / double(alerts.size());
        noisy.medianResolve = median(durations);
        noisy.resolved = resolved;
        result.append(noisy);
    }
    std::stable_sort(result.begin(), result.end(), [](const NoisyMonitor &a, const NoisyMonitor &b) {
        if (a.alerts != b.alerts)
            return a.alerts > b.alerts;
        return namedBefore(a.monitor, b.monitor);
    });
    if (result.size() > noisiestLimit)
        result.resize(noisiestLimit);
    return result;
}

// ---- Monitor health --------------------------------------------------

static int categoryRank(CheckRecord::ErrorCategory category)
{
    return int(CheckRecord::allCategories().indexOf(category));
}

static QList<MonitorHealth> healthOf(const QHash<QString, MonitorInfo> &catalog, const DashboardFilter &filter,
                                     const std::vector<const CheckRecord *> &checks, const DateInterval &window)
{
    QHash<QString, std::vector<qsizetype>> groups;
    std::vector<qsizetype> *group = nullptr;
    const QString *lastID = nullptr;
    for (qsizetype i = 0; i < qsizetype(checks.size()); ++i) {
        if (!lastID || *lastID != checks[i]->watchID) {
            lastID = &checks[i]->watchID;
            group = &groups[checks[i]->watchID];
        }
        group->push_back(i);
    }
    const qint64 start = window.start.toMSecsSinceEpoch();
    const qint64 end = window.end.toMSecsSinceEpoch();

    struct Row {
        MonitorHealth health;
        double share;
    };
    QList<Row> rows;
    for (auto entry = catalog.cbegin(); entry != catalog.cend(); ++entry) {
        const MonitorInfo &monitor = entry.value();
        if (!filter.includes(monitor))
            continue;
        std::vector<std::pair<qint64, qsizetype>> upToEnd;
        if (auto group = groups.constFind(monitor.id); group != groups.constEnd()) {
            upToEnd.reserve(group->size());
            for (qsizetype i : *group) {
                const qint64 at = checks[i]->startedAt.toMSecsSinceEpoch();
                if (at < end)
                    upToEnd.emplace_back(at, i);
            }
        }
        // Stable by start time: the pairs carry their input position.
        std::sort(upToEnd.begin(), upToEnd.end());
        const auto firstIn = std::lower_bound(upToEnd.begin(), upToEnd.end(), std::pair<qint64, qsizetype>(start, -1));
        const qint64 inWindow = upToEnd.end() - firstIn;
        if (!monitor.exists && inWindow == 0)
            continue;
        MonitorHealth row;
        row.monitor = monitor;
        row.checks = inWindow;
        for (auto it = firstIn; it != upToEnd.end(); ++it)
            if (CheckRecord::isError(checks[it->second]->outcome))
                ++row.errors;
        if (!upToEnd.empty())
            row.lastCheck = checks[upToEnd.back().second]->startedAt;
        for (auto it = upToEnd.rbegin(); it != upToEnd.rend(); ++it) {
            const CheckRecord &check = *checks[it->second];
            if (CheckRecord::isError(check.outcome)) {
                row.lastError = MonitorHealth::LastError{check.error.value_or(CheckRecord::ErrorCategory::other),
                                                         check.startedAt};
                break;
            }
        }
        double share = 2;
        if (inWindow == 0) {
            row.state = MonitorHealth::State::idle;
        } else {
            share = double(row.checks - row.errors) / double(row.checks);
            if (CheckRecord::isError(checks[upToEnd.back().second]->outcome))
                row.state = MonitorHealth::State::failing;
            else if (share < degradedBelow)
                row.state = MonitorHealth::State::degraded;
            else
                row.state = MonitorHealth::State::healthy;
        }
        rows.append({row, share});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.health.state != b.health.state)
            return int(a.health.state) < int(b.health.state);
        if (a.share != b.share)
            return a.share < b.share;
        if (a.health.errors != b.health.errors)
            return a.health.errors > b.health.errors;
        return namedBefore(a.health.monitor, b.health.monitor);
    });
    QList<MonitorHealth> result;
    result.reserve(rows.size());
    for (const Row &row : rows)
        result.append(row.health);
    return result;
}

QList<MonitorHealth> health(const QHash<QString, MonitorInfo> &catalog, const DashboardFilter &filter,
                            const QList<CheckRecord> &checks, const DateInterval &window)
{
    std::vector<const CheckRecord *> pointers;
    pointers.reserve(checks.size());
    for (const CheckRecord &check : checks)
        pointers.push_back(&check);
    return healthOf(catalog, filter, pointers, window);
}

// ---- Checks, backlog, bins, heatmap ------------------------------------

static std::optional<qsizetype> bucketOf(qint64 t, const std::vector<std::pair<qint64, qint64>> &buckets)
{
    qsizetype lo = 0, hi = qsizetype(buckets.size());
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (buckets[mid].second <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < qsizetype(buckets.size()) && buckets[lo].first <= t && t < buckets[lo].second)
        return lo;
    return std::nullopt;
}

static std::vector<std::pair<qint64, qint64>> millisecondBuckets(const QList<DateInterval> &buckets)
{
    std::vector<std::pair<qint64, qint64>> out;
    out.reserve(buckets.size());
    for (const DateInterval &bucket : buckets)
        out.emplace_back(bucket.start.toMSecsSinceEpoch(), bucket.end.toMSecsSinceEpoch());
    return out;
}

std::optional<qsizetype> bucketIndex(const QDateTime &t, const QList<DateInterval> &buckets)
{
    return bucketOf(t.toMSecsSinceEpoch(), millisecondBuckets(buckets));
}

static CheckSummary summaryOf(const std::vector<const CheckRecord *> &checks,
                              const std::vector<const CheckRecord *> &previous, const QList<DateInterval> &buckets)
{
    CheckSummary summary;
    summary.total = qint64(checks.size());
    const auto spans = millisecondBuckets(buckets);
    std::vector<qint64> all(spans.size(), 0), answered(spans.size(), 0);
    const QList<CheckRecord::ErrorCategory> &categories = CheckRecord::allCategories();
    std::vector<qint64> perCategory(categories.size(), 0);
    for (const CheckRecord *check : checks) {
        const bool error = CheckRecord::isError(check->outcome);
        if (error) {
            ++summary.errors;
            ++perCategory[categoryRank(check->error.value_or(CheckRecord::ErrorCategory::other))];
        }
        if (auto index = bucketOf(check->startedAt.toMSecsSinceEpoch(), spans)) {
            ++all[*index];
            if (!error)
                ++answered[*index];
        }
    }
    for (qsizetype i = 0; i < categories.size(); ++i)
        if (perCategory[i] > 0)
            summary.mix.append({categories[i], perCategory[i]});
    std::stable_sort(summary.mix.begin(), summary.mix.end(),
                     [](const CategoryCount &a, const CategoryCount &b) { return a.count > b.count; });
    for (std::size_t i = 0; i < spans.size(); ++i)
        summary.rateByBucket.append(all[i] > 0 ? std::optional<double>(double(answered[i]) / double(all[i]))
                                               : std::nullopt);
    summary.previousTotal = qint64(previous.size());
    for (const CheckRecord *check : previous)
        if (CheckRecord::isError(check->outcome))
            ++summary.previousErrors;
    return summary;
}

static std::vector<const CheckRecord *> pointersTo(const QList<CheckRecord> &checks)
{
    std::vector<const CheckRecord *> pointers;
    pointers.reserve(checks.size());
    for (const CheckRecord &check : checks)
        pointers.push_back(&check);
    return pointers;
}

CheckSummary checkSummary(const QList<CheckRecord> &checks, const QList<CheckRecord> &previous,
                          const QList<DateInterval> &buckets)
{
    return summaryOf(pointersTo(checks), pointersTo(previous), buckets);
}

QList<BacklogPoint> backlog(const QList<WatchAlert> &alerts, const DateInterval &window)
{
    // Each alert is replayed by the dates of its history, with the same rule
    // that says whether it is open at a moment: at every date where its
    // history changes, it is open or not as its status then says. So the
    // curve agrees with the open count at every moment and never goes below
    // zero, whatever order the entries were stored in.
    const qint64 start = window.start.toMSecsSinceEpoch();
    const qint64 end = window.end.toMSecsSinceEpoch();
    struct Event {
        qint64 at;
        int delta;
    };
    std::vector<Event> inside;
    qint64 startCount = 0;
    for (const WatchAlert &alert : alerts) {
        std::vector<qint64> moments{alert.detectedAt.toMSecsSinceEpoch()};
        for (const WatchAlert::Activity &entry : alert.activity)
            if (entry.kind == WatchAlert::Activity::Kind::status)
                moments.push_back(entry.date.toMSecsSinceEpoch());
        std::sort(moments.begin(), moments.end());
        moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
        bool open = false;
        for (qint64 moment : moments) {
            const bool now = AlertHistory::isOpen(alert, QDateTime::fromMSecsSinceEpoch(moment, QTimeZone::utc()));
            if (now == open)
                continue;
            open = now;
            const int delta = open ? 1 : -1;
            if (moment <= start)
                startCount += delta;
            else if (moment <= end)
                inside.push_back({moment, delta});
        }
    }
    std::stable_sort(inside.begin(), inside.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    QList<BacklogPoint> points{{window.start, startCount}};
    qint64 running = startCount;
    qint64 lastAt = start;
    for (const Event &event : inside) {
        running += event.delta;
        if (lastAt == event.at)
            points.removeLast();
        points.append({QDateTime::fromMSecsSinceEpoch(event.at, QTimeZone::utc()), running});
        lastAt = event.at;
    }
    if (lastAt != end)
        points.append({window.end, running});
    return points;
}

static qsizetype binOf(double seconds)
{
    const QList<BinBound> &bounds = binBounds();
    for (qsizetype i = 0; i < bounds.size(); ++i)
        if (seconds < bounds[i].upper)
            return i;
    return bounds.size();
}

QList<ResponseBin> bins(const QList<double> &acknowledged, const QList<double> &resolved)
{
    QList<ResponseBin> result;
    for (const BinBound &bound : binBounds())
        result.append({bound.label, 0, 0});
    result.append({lastBinLabel(), 0, 0});
    for (double d : acknowledged)
        ++result[binOf(d)].acknowledged;
    for (double d : resolved)
        ++result[binOf(d)].resolved;
    return result;
}

Heatmap heatmap(const QList<WatchAlert> &alerts, const DashboardCalendar &calendar)
{
    Heatmap map;
    const int first = calendar.firstWeekday;
    map.counts = QList<QList<qint64>>(7, QList<qint64>(24, 0));
    for (const WatchAlert &alert : alerts) {
        const QDateTime local = alert.detectedAt.toTimeZone(calendar.zone);
        const int weekday = local.date().dayOfWeek() % 7 + 1; // 1 Sunday ... 7 Saturday
        const int row = (weekday - first + 7) % 7;
        ++map.counts[row][local.time().hour()];
    }
    for (int i = 0; i < 7; ++i) {
        const int index = (first - 1 + i) % 7;
        map.weekdays.append(index < calendar.shortWeekdays.size() ? calendar.shortWeekdays[index] : QString());
    }
    return map;
}

std::optional<QDateTime> alertsCompleteSince(const QList<WatchAlert> &alerts, qsizetype limit,
                                             const std::optional<QDateTime> &trimmedThrough, const QDateTime &from)
{
    std::optional<QDateTime> cutoff;
    if (trimmedThrough) {
        // The store's own mark: nothing detected after it was let go.
        cutoff = trimmedThrough;
    } else if (alerts.size() >= limit && !alerts.isEmpty()) {
        // A store written before it kept the mark: the oldest alert of the
        // kind the store lets go first is the best guess there is.
        for (WatchAlert::Status status :
             {WatchAlert::Status::resolved, WatchAlert::Status::acknowledged, WatchAlert::Status::new_}) {
            for (const WatchAlert &alert : alerts)
                if (alert.status == status && (!cutoff || alert.detectedAt < *cutoff))
                    cutoff = alert.detectedAt;
            if (cutoff)
                break;
        }
    }
    if (cutoff && *cutoff > from)
        return cutoff;
    return std::nullopt;
}

OpenAlerts openAlerts(const QList<WatchAlert> &alerts, const QDateTime &now, const QDateTime &periodAgo)
{
    OpenAlerts open;
    for (const WatchAlert &alert : alerts) {
        const auto status = AlertHistory::status(alert, now);
        if (status == WatchAlert::Status::new_ || status == WatchAlert::Status::acknowledged) {
            if (status == WatchAlert::Status::new_)
                ++open.newCount;
            else
                ++open.acknowledged;
            if (!open.oldestDetectedAt || alert.detectedAt < *open.oldestDetectedAt)
                open.oldestDetectedAt = alert.detectedAt;
        }
        if (AlertHistory::isOpen(alert, periodAgo))
            ++open.periodAgo;
    }
    return open;
}

// ---- The whole dashboard ---------------------------------------------

namespace {

struct Durations {
    QList<double> acknowledge;
    QList<double> resolve;
    qint64 handled = 0;
};

// Times to acknowledge and to resolve as known at `at`. A response dated
// before the detection is left out rather than counted as fast.
Durations durationsOf(const QList<const WatchAlert *> &alerts, const QDateTime &at)
{
    Durations out;
    for (const WatchAlert *alert : alerts) {
        if (auto response = AlertHistory::firstResponse(*alert, at)) {
            ++out.handled;
            const double seconds = secondsBetween(alert->detectedAt, *response);
            if (seconds >= 0)
                out.acknowledge.append(seconds);
        }
        if (auto resolved = AlertHistory::resolution(*alert, at)) {
            const double seconds = secondsBetween(alert->detectedAt, *resolved);
            if (seconds >= 0)
                out.resolve.append(seconds);
        }
    }
    return out;
}

DurationSummary summaryOf(const QList<double> &current, const QList<double> &previous, qint64 alerts)
{
    DurationSummary summary;
    summary.median = median(current);
    summary.p90 = percentile(90, current);
    summary.count = current.size();
    summary.alerts = alerts;
    summary.previousMedian = median(previous);
    summary.previousCount = previous.size();
    return summary;
}

} // namespace

Dashboard dashboard(const Inputs &in)
{
    Dashboard result;
    const QDateTime now = in.now.toUTC();
    const DashboardWindows windows = DashboardWindows::of(in.period, now, in.calendar);
    const QHash<QString, MonitorInfo> entries =
        catalog(in.monitors, in.checks, in.alerts, in.defaultConnectors);

    // Which monitors the filter keeps, looked up once per monitor.
    QHash<QString, const MonitorInfo *> scope;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (in.filter.includes(it.value()))
            scope.insert(it.key(), &it.value());

    QList<WatchAlert> scopedAlerts;
    QList<const WatchAlert *> current, previous;
    for (const WatchAlert &alert : in.alerts)
        if (scope.contains(alert.watchID))
            scopedAlerts.append(alert);
    for (const WatchAlert &alert : scopedAlerts) {
        if (windows.current.contains(alert.detectedAt))
            current.append(&alert);
        else if (windows.previous.contains(alert.detectedAt))
            previous.append(&alert);
    }

    const qint64 currentStart = windows.current.start.toMSecsSinceEpoch();
    const qint64 currentEnd = windows.current.end.toMSecsSinceEpoch();
    const qint64 previousStart = windows.previous.start.toMSecsSinceEpoch();
    const qint64 previousEnd = windows.previous.end.toMSecsSinceEpoch();
    std::vector<const CheckRecord *> scopedChecks, currentChecks, previousChecks;
    scopedChecks.reserve(in.checks.size());
    {
        // Consecutive lines of one monitor are common: the last answer is kept.
        const QString *lastID = nullptr;
        bool lastIn = false;
        for (const CheckRecord &check : in.checks) {
            if (!lastID || *lastID != check.watchID) {
                lastIn = scope.contains(check.watchID);
                lastID = &check.watchID;
            }
            if (!lastIn)
                continue;
            scopedChecks.push_back(&check);
            const qint64 at = check.startedAt.toMSecsSinceEpoch();
            if (currentStart <= at && at < currentEnd)
                currentChecks.push_back(&check);
            else if (previousStart <= at && at < previousEnd)
                previousChecks.push_back(&check);
        }
    }

    // Timeline, by the provider of each alert's monitor.
    const auto spans = millisecondBuckets(windows.buckets);
    result.timeline.reserve(windows.buckets.size());
    for (const DateInterval &bucket : windows.buckets)
        result.timeline.append({bucket, {}});
    QSet<QString> providers;
    QSet<QString> firing;
    for (const WatchAlert *alert : current) {
        const QString &provider = scope.value(alert->watchID)->provider;
        providers.insert(provider);
        firing.insert(alert->watchID);
        if (auto index = bucketOf(alert->detectedAt.toMSecsSinceEpoch(), spans))
            ++result.timeline[*index].counts[provider];
    }

    const Durations now_ = durationsOf(current, now);
    const Durations before = durationsOf(previous, windows.previous.end);

    result.period = in.period;
    result.windows = windows;
    result.providers = ordered(QStringList(providers.cbegin(), providers.cend()));
    result.firingMonitors = firing.size();
    result.open = openAlerts(scopedAlerts, now, windows.previous.end);
    result.acknowledge = summaryOf(now_.acknowledge, before.acknowledge, current.size());
    result.resolve = summaryOf(now_.resolve, before.resolve, current.size());
    result.checks = summaryOf(currentChecks, previousChecks, windows.buckets);
    result.actionability = {now_.handled, qint64(current.size()), before.handled, qint64(previous.size())};
    result.backlog = backlog(scopedAlerts, windows.current);
    result.responseTimes = bins(now_.acknowledge, now_.resolve);
    QList<WatchAlert> currentAlerts;
    currentAlerts.reserve(current.size());
    for (const WatchAlert *alert : current)
        currentAlerts.append(*alert);
    result.noisiest = noisiest(currentAlerts, entries, now);
    result.health = healthOf(entries, in.filter, scopedChecks, windows.current);
    result.heatmap = heatmap(currentAlerts, in.calendar);
    result.alertsCompleteSince =
        alertsCompleteSince(in.alerts, in.alertLimit, in.alertsTrimmedThrough, windows.previous.start);
    if (in.checkLogStart && *in.checkLogStart > windows.previous.start)
        result.checksLoggedSince = in.checkLogStart;
    result.monitors = listed(entries);
    result.raised = {qint64(current.size()), qint64(previous.size())};
    return result;
}

} // namespace Metrics
