/*
 * Computes the dashboard figures from alerts, checks and configured monitors as they stood at a
 * given moment. An alert's state is never read off directly for this but replayed from its history
 * up to that moment, which lets the current and previous windows be judged alike. dashboard()
 * fixes the windows, builds the catalogue of monitors, narrows alerts and checks to the filter,
 * tallies the checks in one pass, and then derives the remaining figures from those parts. The
 * other public functions compute single figures from plain lists with the same helpers.
 */
#include "Metrics/Metrics.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// ---- What an alert's history says --------------------------------------

namespace AlertHistory {

// Replays the status entries in stored order, and the last one dated no later than t wins.
// Detected at 10:00, acknowledged at 10:05 and resolved at 10:30, an alert is acknowledged when
// asked about 10:10 and has no status at 09:59. Where entries are stored out of date order, their
// place decides and not their date.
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

// An alert is not open before its detection. One that went back from resolved to another status is
// open again.
bool isOpen(const WatchAlert &alert, const QDateTime &t)
{
    const auto at = status(alert, t);
    return at && *at != WatchAlert::Status::resolved;
}

// Any status other than new is a response, so an alert resolved without being acknowledged has its
// resolution as first response. A later return to new does not take the response away.
std::optional<QDateTime> firstResponse(const WatchAlert &alert, const QDateTime &t)
{
    for (const WatchAlert::Activity &entry : alert.activity)
        if (entry.kind == WatchAlert::Activity::Kind::status && entry.date <= t
            && entry.status != WatchAlert::Status::new_)
            return entry.date;
    return std::nullopt;
}

// Asking status() first rules out a resolution that was since undone. The backward search then
// finds the very entry that made the alert resolved, so after a reopening the latest resolution
// counts and not the first.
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

// The position in this list is the sort rank that ordered() uses; moving an entry changes the
// order in which providers are shown.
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

// Upper bounds are in seconds, excluded, and must stay ascending, because binOf() takes the first
// one above the value.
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
    // The list is a copy, so sorting leaves the caller's order alone. With an even count the two
    // middle values are averaged: 1, 2, 4, 10 gives 3.
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n % 2 == 1)
        return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) * 0.5;
}

// Nearest rank: the result is one of the given values, never one in between. For p = 90 and 10
// values, (900 + 99) / 100 gives rank 9; for 11 values, (990 + 99) / 100 gives rank 10.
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
    // A p of 0 gives rank 0, which would index before the first value; p above 100 would run past
    // the last.
    rank = std::clamp<qint64>(rank, 1, n);
    return values[rank - 1];
}

// ---- The monitor catalogue -------------------------------------------

static QString withoutExtension(const QString &id)
{
    // The dot has to come after the last slash, so a dot in a folder name is left alone:
    // "jobs.d/nightly" stays whole, while "jobs/nightly.sql" loses its ending.
    const qsizetype slash = id.lastIndexOf(u'/');
    const qsizetype dot = id.lastIndexOf(u'.');
    if (dot > slash && dot >= 0)
        return id.left(dot);
    return id;
}

namespace {

// A monitor's newest check: what names a monitor no longer configured.
struct NewestCheck {
    qint64 start = 0; // seconds
    QString provider;
    std::optional<QString> connector;
};

QHash<QString, MonitorInfo> configuredEntries(const QList<MonitorInfo> &monitors)
{
    // Of monitors with the same id the first stays. A plain insert would let the last one win.
    QHash<QString, MonitorInfo> entries;
    for (const MonitorInfo &monitor : monitors)
        if (!entries.contains(monitor.id))
            entries.insert(monitor.id, monitor);
    return entries;
}

// The catalogue from the configured monitors, the newest check of each
// monitor that is not configured, and the alerts.
QHash<QString, MonitorInfo> catalogFrom(QHash<QString, MonitorInfo> entries, const QHash<QString, NewestCheck> &newest,
                                        const QList<WatchAlert> &alerts,
                                        const QHash<QString, QString> &defaultConnectors);

} // namespace

// The catalogue from single check records. dashboard() reaches catalogFrom() with newest checks
// taken from day digests instead.
QHash<QString, MonitorInfo> catalog(const QList<MonitorInfo> &monitors, const QList<CheckRecord> &checks,
                                    const QList<WatchAlert> &alerts, const QHash<QString, QString> &defaultConnectors)
{
    const QHash<QString, MonitorInfo> configured = configuredEntries(monitors);

    // The newest check decides a past monitor's provider and connector; of
    // equal start times the later line wins.
    QHash<QString, qsizetype> newest;
    // Points into `checks`, which does not change during the loop, so no id is copied.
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
        // Indexes are kept instead of records, so nothing is copied until the newest check of each
        // monitor is known.
        auto it = newest.find(check.watchID);
        if (it == newest.end())
            newest.insert(check.watchID, i);
        else if (checks[*it].startedAt <= check.startedAt)
            *it = i;
    }
    QHash<QString, NewestCheck> newestChecks;
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        const CheckRecord &check = checks[it.value()];
        newestChecks.insert(check.watchID, {check.startedAt.toSecsSinceEpoch(), check.provider, check.connector});
    }
    return catalogFrom(configured, newestChecks, alerts, defaultConnectors);
}

namespace {

// Sources are applied by rank: configured monitors, then checks, then alerts. Each later step adds
// only ids that are not there yet, so it never overwrites what a better source said. Every alert's
// monitor therefore ends up in the result.
QHash<QString, MonitorInfo> catalogFrom(QHash<QString, MonitorInfo> entries, const QHash<QString, NewestCheck> &newest,
                                        const QList<WatchAlert> &alerts, const QHash<QString, QString> &defaultConnectors)
{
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
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        // Needed because dashboard() hands over the newest checks of configured monitors too.
        if (entries.contains(it.key()))
            continue;
        MonitorInfo info;
        info.id = it.key();
        const auto named = names.constFind(it.key());
        // Check records give no name here, so a monitor that never raised an alert is called by
        // its id without the extension.
        info.name = named != names.constEnd() ? named->second : withoutExtension(it.key());
        info.provider = it->provider;
        info.connector = MonitorInfo::connectorNamed(it->connector, it->provider, defaultConnectors);
        info.exists = false;
        entries.insert(info.id, info);
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (entries.contains(it.key()))
            continue;
        // Known from alerts alone, the monitor has no provider or connector to show; it gets the
        // unknown provider and an empty connector.
        entries.insert(it.key(), MonitorInfo{it.key(), it->second, MonitorInfo::unknownProvider, QString(), false});
    }
    return entries;
}

} // namespace

// Case is ignored first and the id breaks ties, so monitors with different ids always have a fixed
// order.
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
    // A hash gives its values in no particular order; the sort is what makes the list repeatable.
    QList<MonitorInfo> list = catalog.values();
    std::stable_sort(list.begin(), list.end(), namedBefore);
    return list;
}

// Listed providers come first in their own order, then unlisted ones by id, then the unknown one.
// "other", "zeta", "github", "acme" becomes "github", "acme", "zeta", "other".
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

// Negative when `to` lies before `from`. The callers test for that and drop such durations.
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
    // Groups hold indexes into `alerts`; the separate id list keeps the order of first appearance,
    // which the hash would lose.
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
        // Alerts of a monitor missing from the catalogue give no row, yet they still count in the
        // total that the shares are taken of.
        const auto entry = catalog.constFind(id);
        if (entry == catalog.constEnd())
            continue;
        const QList<qsizetype> &group = groups[id];
        QList<double> durations;
        qint64 resolved = 0;
        for (qsizetype i : group) {
            if (auto at = AlertHistory::resolution(alerts[i], now)) {
                // A resolution dated before the detection (a clock change, an
                // edited file) says nothing about how long it took: it is
                // neither in the median nor in the count the median is of.
                const double seconds = secondsBetween(alerts[i].detectedAt, *at);
                if (seconds >= 0) {
                    durations.append(seconds);
                    ++resolved;
                }
            }
        }
        NoisyMonitor noisy;
        noisy.monitor = *entry;
        noisy.alerts = group.size();
        // The share is of all alerts passed in, not of those that make the list: 3 of 4 alerts
        // give 0.75 even if the fourth monitor is cut off below.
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
    // Cut only after sorting, so the monitors with the most alerts are the ones that stay.
    if (result.size() > noisiestLimit)
        result.resize(noisiestLimit);
    return result;
}

// ---- Monitor health --------------------------------------------------

static int categoryRank(CheckRecord::ErrorCategory category)
{
    // SummaryTally uses this position as an index into its counts, so a category has to be in
    // allCategories().
    return int(CheckRecord::allCategories().indexOf(category));
}

namespace {

// What the health table needs of one monitor's checks before the window's
// end, visited in start order (equal starts in log order).
struct HealthTally {
    qint64 inWindow = 0;
    qint64 errors = 0;
    std::optional<qint64> last; // ms
    bool lastFailed = false;
    std::optional<std::pair<CheckRecord::ErrorCategory, qint64>> lastError;

    // The newest check and newest error are taken from all checks added, even those before the
    // window; the two counts start at the window. A monitor can therefore show a last error from
    // before the period beside an error count of 0. With >=, the later added of two equal starts
    // wins.
    void add(qint64 at, qint64 windowStart, bool error, CheckRecord::ErrorCategory category)
    {
        if (!last || at >= *last) {
            last = at;
            lastFailed = error;
        }
        if (error && (!lastError || at >= lastError->second))
            lastError = {category, at};
        if (at >= windowStart) {
            ++inWindow;
            errors += error ? 1 : 0;
        }
    }
};

// Starts from the catalogue and not from the tallies, so that a configured monitor without checks
// still gets a row, as idle.
QList<MonitorHealth> healthRows(const QHash<QString, MonitorInfo> &catalog, const DashboardFilter &filter,
                                const QHash<QString, HealthTally> &tallies)
{
    struct Row {
        MonitorHealth health;
        double share;
    };
    QList<Row> rows;
    for (auto entry = catalog.cbegin(); entry != catalog.cend(); ++entry) {
        const MonitorInfo &monitor = entry.value();
        if (!filter.includes(monitor))
            continue;
        const auto found = tallies.constFind(monitor.id);
        const HealthTally tally = found != tallies.constEnd() ? *found : HealthTally{};
        // A monitor that is no longer configured is listed only if it ran within the window.
        if (!monitor.exists && tally.inWindow == 0)
            continue;
        MonitorHealth row;
        row.monitor = monitor;
        row.checks = tally.inWindow;
        row.errors = tally.errors;
        if (tally.last)
            row.lastCheck = QDateTime::fromMSecsSinceEpoch(*tally.last, QTimeZone::utc());
        if (tally.lastError)
            row.lastError = MonitorHealth::LastError{
                tally.lastError->first, QDateTime::fromMSecsSinceEpoch(tally.lastError->second, QTimeZone::utc())};
        // Real shares lie between 0 and 1. The value 2 stays with idle rows, which all share it
        // and so are ordered by name among themselves.
        double share = 2;
        if (tally.inWindow == 0) {
            row.state = MonitorHealth::State::idle;
        } else {
            share = double(row.checks - row.errors) / double(row.checks);
            // The newest check outranks the share: 99 good checks followed by a failed one make
            // the monitor failing, not healthy. As the window holds at least one check here, the
            // newest one lies in it too.
            if (tally.lastFailed)
                row.state = MonitorHealth::State::failing;
            else if (share < degradedBelow)
                row.state = MonitorHealth::State::degraded;
            else
                row.state = MonitorHealth::State::healthy;
        }
        rows.append({row, share});
    }
    // State comes first, using the worst-first numbers of the enumeration, then the lower success
    // share. On equal shares more errors go first: 5 of 10 failed stands above 1 of 2.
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

} // namespace

// The health table on its own, from single records. They are packed into a digest first, so that
// it passes through the same tally and row building as the full dashboard.
QList<MonitorHealth> health(const QHash<QString, MonitorInfo> &catalog, const DashboardFilter &filter,
                            const QList<CheckRecord> &checks, const DateInterval &window)
{
    const CheckDigest digest = CheckDigest::of(checks);
    const qint64 start = window.start.toMSecsSinceEpoch();
    const qint64 end = window.end.toMSecsSinceEpoch();
    QHash<QString, HealthTally> tallies;
    for (auto monitor = digest.monitors.cbegin(); monitor != digest.monitors.cend(); ++monitor) {
        HealthTally &tally = tallies[monitor.key()];
        for (quint64 check : monitor->checks) {
            // Digests hold whole seconds, while the windows are compared in milliseconds.
            const qint64 at = CheckDigest::startOf(check) * 1000;
            // Checks at or after the window's end are ignored altogether, so the last check shown
            // is the last one as of that end.
            if (at < end)
                tally.add(at, start, CheckDigest::isError(check), CheckDigest::categoryOf(check));
        }
    }
    return healthRows(catalog, filter, tallies);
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

// Converted once so that repeated lookups compare plain integers instead of dates.
static std::vector<std::pair<qint64, qint64>> millisecondBuckets(const QList<DateInterval> &buckets)
{
    std::vector<std::pair<qint64, qint64>> out;
    out.reserve(buckets.size());
    for (const DateInterval &bucket : buckets)
        out.emplace_back(bucket.start.toMSecsSinceEpoch(), bucket.end.toMSecsSinceEpoch());
    return out;
}

// Converts the whole list on each call, which suits a single lookup; loops convert once and call
// bucketOf() themselves.
std::optional<qsizetype> bucketIndex(const QDateTime &t, const QList<DateInterval> &buckets)
{
    return bucketOf(t.toMSecsSinceEpoch(), millisecondBuckets(buckets));
}

namespace {

// The check summary, one check at a time.
class SummaryTally {
public:
    explicit SummaryTally(const QList<DateInterval> &buckets)
        : m_spans(millisecondBuckets(buckets)), m_all(m_spans.size(), 0), m_answered(m_spans.size(), 0),
          m_perCategory(CheckRecord::allCategories().size(), 0)
    {
    }

    // The caller has already decided that the check belongs to the current window. It counts in
    // the totals even if no bucket holds it.
    void current(qint64 at, bool error, CheckRecord::ErrorCategory category)
    {
        ++m_summary.total;
        if (error) {
            ++m_summary.errors;
            ++m_perCategory[std::size_t(categoryRank(category))];
        }
        if (auto index = bucketOf(at, m_spans)) {
            ++m_all[std::size_t(*index)];
            if (!error)
                ++m_answered[std::size_t(*index)];
        }
    }

    void previous(bool error)
    {
        ++m_summary.previousTotal;
        m_summary.previousErrors += error ? 1 : 0;
    }

    // current() for each check of [begin, end), in start order: the
    // buckets are walked beside the checks instead of searched for each.
    void currentRun(const quint64 *begin, const quint64 *end)
    {
        // The bucket index only moves forward, which is why the checks must come in start order:
        // an earlier start after a later one would miss its bucket.
        std::size_t bucket = 0;
        for (const quint64 *check = begin; check != end; ++check) {
            const qint64 at = CheckDigest::startOf(*check) * 1000;
            const bool error = CheckDigest::isError(*check);
            ++m_summary.total;
            if (error) {
                ++m_summary.errors;
                ++m_perCategory[std::size_t(categoryRank(CheckDigest::categoryOf(*check)))];
            }
            // A loop and not a single step, since hours or days without checks, and empty buckets,
            // have to be passed over at once.
            while (bucket < m_spans.size() && m_spans[bucket].second <= at)
                ++bucket;
            if (bucket < m_spans.size() && m_spans[bucket].first <= at) {
                ++m_all[bucket];
                if (!error)
                    ++m_answered[bucket];
            }
        }
    }

    // previous() for each check of [begin, end).
    void previousRun(const quint64 *begin, const quint64 *end)
    {
        m_summary.previousTotal += end - begin;
        m_summary.previousErrors += std::count_if(begin, end, [](quint64 check) { return CheckDigest::isError(check); });
    }

    // To be called once, after the last check: it appends to the summary, so a second call would
    // list categories and rates twice.
    CheckSummary finish()
    {
        const QList<CheckRecord::ErrorCategory> &categories = CheckRecord::allCategories();
        // Categories without errors are left out. The stable sort afterwards keeps those with
        // equal counts in the order of allCategories().
        for (qsizetype i = 0; i < categories.size(); ++i)
            if (m_perCategory[std::size_t(i)] > 0)
                m_summary.mix.append({categories[i], m_perCategory[std::size_t(i)]});
        std::stable_sort(m_summary.mix.begin(), m_summary.mix.end(),
                         [](const CategoryCount &a, const CategoryCount &b) { return a.count > b.count; });
        // A bucket without checks gets no rate, so that it does not look like one where everything
        // failed. With 3 of 4 checks answered the rate is 0.75.
        for (std::size_t i = 0; i < m_spans.size(); ++i)
            m_summary.rateByBucket.append(
                m_all[i] > 0 ? std::optional<double>(double(m_answered[i]) / double(m_all[i])) : std::nullopt);
        return m_summary;
    }

private:
    CheckSummary m_summary;
    // Must stay declared before the count vectors: members are initialised in declaration order,
    // and the constructor sizes those vectors by m_spans.
    std::vector<std::pair<qint64, qint64>> m_spans;
    std::vector<qint64> m_all, m_answered, m_perCategory;
};

// The two windows, in milliseconds.
struct WindowSpans {
    // Starts are included and ends excluded, as in DateInterval.
    qint64 currentStart, currentEnd, previousStart, previousEnd;
};

// One monitor's checks of a day, in start order (equal starts in log order),
// into the check summary and its health figures: what visiting each check
// in turn gives, counted by the runs the windows cut the list into.
void tallyInOrder(const std::vector<quint64> &checks, std::optional<qint64> since, const WindowSpans &windows,
                  SummaryTally &summary, HealthTally &health)
{
    // Finds each boundary by binary search and then works on whole runs between boundaries. This
    // holds only for a list sorted by start, which dashboard() tests before calling.
    const quint64 *const first = checks.data();
    const quint64 *const last = first + checks.size();
    // The first check at or after a moment in milliseconds.
    const auto from = [&](const quint64 *begin, qint64 ms) {
        return std::partition_point(begin, last, [ms](quint64 check) { return CheckDigest::startOf(check) * 1000 < ms; });
    };
    // `since` is in whole seconds like the digest, so this comparison does without the factor of
    // 1000 that from() applies.
    const quint64 *begin = since ? std::partition_point(first, last, [&](quint64 check) {
        return CheckDigest::startOf(check) < *since;
    }) : first;
    // Checks before the current window's end count toward the health figures.
    const quint64 *beforeEnd = from(begin, windows.currentEnd);
    if (begin == beforeEnd && beforeEnd == last)
        return;
    const quint64 *currentBegin = std::max(begin, from(begin, windows.currentStart));
    // Were the window's end before its start, this would give an empty run instead of one of
    // negative length.
    const quint64 *currentEnd = std::max(currentBegin, beforeEnd);
    summary.currentRun(currentBegin, currentEnd);
    // The previous window, outside the current one.
    const quint64 *previousBegin = from(begin, windows.previousStart);
    const quint64 *previousEnd = from(previousBegin, windows.previousEnd);
    // A check in both windows must count only as current, as in the check-by-check loop of
    // dashboard(). If the windows do not overlap, both cuts fall on the same end of [a, b): one
    // call gets the whole run and the other an empty one.
    const auto outsideCurrent = [&](const quint64 *a, const quint64 *b) {
        // [a, b) without [currentBegin, currentEnd)
        const quint64 *cutBegin = std::clamp(currentBegin, a, b), *cutEnd = std::clamp(currentEnd, a, b);
        summary.previousRun(a, cutBegin);
        summary.previousRun(cutEnd, b);
    };
    outsideCurrent(previousBegin, previousEnd);
    // Health: the newest check before the window's end and the newest
    // error (of equal starts the later, as when each is visited in turn),
    // and the counts from the window's start.
    if (begin == beforeEnd)
        return;
    // There is at least one check here, as the empty case has just returned; stepping back from
    // beforeEnd stays within the list.
    const quint64 *const newest = beforeEnd - 1;
    const qint64 newestAt = CheckDigest::startOf(*newest) * 1000;
    // The tally collects over several days, so what an earlier day left there may be newer than
    // this day's last check.
    if (!health.last || newestAt >= *health.last) {
        health.last = newestAt;
        health.lastFailed = CheckDigest::isError(*newest);
    }
    // Walks back from the newest check and stops at the first error met, which is the newest one.
    // Older errors cannot change the result.
    for (const quint64 *check = beforeEnd; check != begin;) {
        --check;
        if (CheckDigest::isError(*check)) {
            const qint64 at = CheckDigest::startOf(*check) * 1000;
            if (!health.lastError || at >= health.lastError->second)
                health.lastError = {CheckDigest::categoryOf(*check), at};
            break;
        }
    }
    // The figures above look at all checks before the end; these two counts start at the current
    // window.
    const quint64 *const windowBegin = std::max(begin, from(begin, windows.currentStart));
    if (windowBegin < beforeEnd) {
        health.inWindow += beforeEnd - windowBegin;
        health.errors += std::count_if(windowBegin, beforeEnd, [](quint64 check) { return CheckDigest::isError(check); });
    }
}

} // namespace

// Reads records instead of digests, so bucket boundaries are applied to the full milliseconds of
// each start. An error without a category counts as other.
static CheckSummary summaryOf(const std::vector<const CheckRecord *> &checks,
                              const std::vector<const CheckRecord *> &previous, const QList<DateInterval> &buckets)
{
    SummaryTally tally(buckets);
    for (const CheckRecord *check : checks)
        tally.current(check->startedAt.toMSecsSinceEpoch(), CheckRecord::isError(check->outcome),
                      check->error.value_or(CheckRecord::ErrorCategory::other));
    for (const CheckRecord *check : previous)
        tally.previous(CheckRecord::isError(check->outcome));
    return tally.finish();
}

// The pointers lead into the caller's list, which has to stay unchanged for as long as they are
// used.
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
    const QTimeZone utc = QTimeZone::utc(); // made once: each one made costs an allocation
    for (const WatchAlert &alert : alerts) {
        // Whether an alert is open can only change at its detection or at the date of a status
        // entry, so these are the only moments to ask about.
        std::vector<qint64> moments{alert.detectedAt.toMSecsSinceEpoch()};
        for (const WatchAlert::Activity &entry : alert.activity)
            if (entry.kind == WatchAlert::Activity::Kind::status)
                moments.push_back(entry.date.toMSecsSinceEpoch());
        std::sort(moments.begin(), moments.end());
        // Entries with the same date are asked about once, since isOpen() already weighs them all
        // together.
        moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
        bool open = false;
        for (qint64 moment : moments) {
            const bool now = AlertHistory::isOpen(alert, QDateTime::fromMSecsSinceEpoch(moment, utc));
            // A step that leaves the alert open, such as from new to acknowledged, does not move
            // the curve.
            if (now == open)
                continue;
            open = now;
            const int delta = open ? 1 : -1;
            // Changes up to and including the start make up the opening count; those after the end
            // are dropped. An alert raised before the window and resolved within it adds 1 to the
            // opening count and a step of -1 inside.
            if (moment <= start)
                startCount += delta;
            else if (moment <= end)
                inside.push_back({moment, delta});
        }
    }
    // The changes were gathered alert by alert; the running count needs them by date across all
    // alerts.
    std::stable_sort(inside.begin(), inside.end(), [](const Event &a, const Event &b) { return a.at < b.at; });
    QList<BacklogPoint> points{{window.start, startCount}};
    qint64 running = startCount;
    qint64 lastAt = start;
    for (const Event &event : inside) {
        running += event.delta;
        // Several changes at one moment leave one point with the final count. The opening point is
        // never the one removed, because the changes gathered here all lie after the start.
        if (lastAt == event.at)
            points.removeLast();
        points.append({QDateTime::fromMSecsSinceEpoch(event.at, utc), running});
        lastAt = event.at;
    }
    // Carries the last count on to the window's end, unless a change fell exactly there and
    // already made that point.
    if (lastAt != end)
        points.append({window.end, running});
    return points;
}

// A value equal to a bound belongs to the next bin: 299 seconds gives 0, 300 gives 1. From 259200
// on the result is one past the last bound, the position where bins() puts the open-ended bin.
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
    // All bins are created before counting, in the order of the bounds, so empty ones are shown
    // and binOf() can be used as an index.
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
        // Weekday and hour are those on the user's clock, so the zone has to be applied before
        // either is read.
        const QDateTime local = alert.detectedAt.toTimeZone(calendar.zone);
        const int weekday = local.date().dayOfWeek() % 7 + 1; // 1 Sunday ... 7 Saturday
        // Counts days from the first day of the week. With Monday first (2), Monday gives row 0
        // and Sunday (1 - 2 + 7) % 7 = 6, the last row.
        const int row = (weekday - first + 7) % 7;
        ++map.counts[row][local.time().hour()];
    }
    for (int i = 0; i < 7; ++i) {
        // The names are stored Sunday first and must be turned by the same amount as the rows:
        // with Monday first, row 0 takes name 1 and row 6 takes name 0.
        const int index = (first - 1 + i) % 7;
        // A default-made calendar has no names; its rows then get empty labels.
        map.weekdays.append(index < calendar.shortWeekdays.size() ? calendar.shortWeekdays[index] : QString());
    }
    return map;
}

// Tells from when on the alert list can be taken as complete, or nothing if no alert after `from`
// is held to be lost. Without the store's mark, a list shorter than the limit counts as complete.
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
            // Goes by the status each alert has now and stops at the first status that any alert
            // has. Newer ones of that status are still there, so its oldest alert marks where the
            // loss ends.
            for (const WatchAlert &alert : alerts)
                if (alert.status == status && (!cutoff || alert.detectedAt < *cutoff))
                    cutoff = alert.detectedAt;
            if (cutoff)
                break;
        }
    }
    // A loss that ended at or before `from` does not touch the figures, so it is not reported.
    if (cutoff && *cutoff > from)
        return cutoff;
    return std::nullopt;
}

OpenAlerts openAlerts(const QList<WatchAlert> &alerts, const QDateTime &now, const QDateTime &periodAgo)
{
    OpenAlerts open;
    for (const WatchAlert &alert : alerts) {
        // An alert detected after `now` has no status yet and matches neither comparison, so it is
        // not counted as open.
        const auto status = AlertHistory::status(alert, now);
        if (status == WatchAlert::Status::new_ || status == WatchAlert::Status::acknowledged) {
            if (status == WatchAlert::Status::new_)
                ++open.newCount;
            else
                ++open.acknowledged;
            if (!open.oldestDetectedAt || alert.detectedAt < *open.oldestDetectedAt)
                open.oldestDetectedAt = alert.detectedAt;
        }
        // Asked separately from the status now: an alert open back then and resolved since counts
        // here but not in the two counts above.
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
    // Counts alerts with a response, including those whose time was dropped as negative, so it can
    // be larger than the number of acknowledge times.
    qint64 handled = 0;
};

// Times to acknowledge and to resolve as known at `at`. A response dated
// before the detection is left out rather than counted as fast.
Durations durationsOf(const QList<const WatchAlert *> &alerts, const QDateTime &at)
{
    Durations out;
    for (const WatchAlert *alert : alerts) {
        if (auto response = AlertHistory::firstResponse(*alert, at)) {
            // Counted before the sign of the duration is tested: a wrongly dated response is still
            // a response.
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

// `count` is the number of measured times and `alerts` the number of alerts they come from. Of 10
// alerts with 4 acknowledged, the summary has a count of 4 beside 10 alerts.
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

// The order matters: the catalogue must exist before the filter can be applied, and the scoped
// alerts must be complete before pointers to them are taken.
Dashboard dashboard(const Inputs &in)
{
    Dashboard result;
    const QDateTime now = in.now.toUTC();
    const DashboardWindows windows = DashboardWindows::of(in.period, now, in.calendar);

    // The checks as day digests: the log's own, or the records given.
    QList<std::shared_ptr<const CheckDigest>> days = in.checkDays;
    std::optional<qint64> since;
    // Given day digests win over single records. The cut-off applies to digests alone, as one may
    // hold checks from before the wanted moment; records are used in full.
    if (!days.isEmpty()) {
        if (in.checkDaysSince.isValid())
            since = in.checkDaysSince.toSecsSinceEpoch();
    } else if (!in.checks.isEmpty()) {
        days.append(std::make_shared<const CheckDigest>(CheckDigest::of(in.checks)));
    }
    // Each monitor's newest check names it when it is no longer configured.
    QHash<QString, NewestCheck> newest;
    for (const auto &day : days) {
        for (auto monitor = day->monitors.cbegin(); monitor != day->monitors.cend(); ++monitor) {
            // A day whose newest check lies before the cut-off has nothing to say about the
            // monitor.
            if (monitor->checks.empty() || (since && monitor->newest < *since))
                continue;
            auto known = newest.find(monitor.key());
            if (known == newest.end())
                newest.insert(monitor.key(), {monitor->newest, monitor->provider, monitor->connector});
            else if (monitor->newest >= known->start)
                *known = {monitor->newest, monitor->provider, monitor->connector};
        }
    }
    const QHash<QString, MonitorInfo> entries =
        catalogFrom(configuredEntries(in.monitors), newest, in.alerts, in.defaultConnectors);

    // Which monitors the filter keeps, looked up once per monitor.
    QHash<QString, const MonitorInfo *> scope;
    // The pointers lead into `entries`, which is constant and lives until the function returns.
    // Since every alert's monitor has an entry, an id missing from the scope was left out by the
    // filter.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (in.filter.includes(it.value()))
            scope.insert(it.key(), &it.value());

    // Mostly every alert is in scope: the list is then shared, not copied.
    QList<WatchAlert> scopedAlerts;
    QList<const WatchAlert *> current, previous;
    if (std::all_of(in.alerts.cbegin(), in.alerts.cend(),
                    [&](const WatchAlert &alert) { return scope.contains(alert.watchID); })) {
        scopedAlerts = in.alerts;
    } else {
        for (const WatchAlert &alert : in.alerts)
            if (scope.contains(alert.watchID))
                scopedAlerts.append(alert);
    }
    // The pointers are taken only now that the list is finished, since appending could move its
    // elements. The constant view keeps the loop from detaching a list still shared with the
    // input.
    for (const WatchAlert &alert : std::as_const(scopedAlerts)) {
        // An alert between the two windows, or dated exactly now, is in neither list. It remains
        // in scopedAlerts, which the open count and the backlog use.
        if (windows.current.contains(alert.detectedAt))
            current.append(&alert);
        else if (windows.previous.contains(alert.detectedAt))
            previous.append(&alert);
    }

    // Every check of a monitor in scope, once: the check summary of both
    // windows and the health table's figures of each monitor.
    const qint64 currentStart = windows.current.start.toMSecsSinceEpoch();
    const qint64 currentEnd = windows.current.end.toMSecsSinceEpoch();
    const qint64 previousStart = windows.previous.start.toMSecsSinceEpoch();
    const qint64 previousEnd = windows.previous.end.toMSecsSinceEpoch();
    SummaryTally checkTally(windows.buckets);
    const WindowSpans windowSpans{currentStart, currentEnd, previousStart, previousEnd};
    QHash<QString, HealthTally> healthTallies;
    for (const auto &day : days) {
        for (auto monitor = day->monitors.cbegin(); monitor != day->monitors.cend(); ++monitor) {
            if (!scope.contains(monitor.key()))
                continue;
            // The same tally is found again for each further day, which is how the figures add up
            // over days.
            HealthTally &tally = healthTallies[monitor.key()];
            const std::vector<quint64> &checks = monitor->checks;
            const auto byStart = [](quint64 a, quint64 b) { return CheckDigest::startOf(a) < CheckDigest::startOf(b); };
            // Sorted lists are counted by runs; any other list is visited check by check below.
            // Both ways have to give the same figures, so a change to one must be made to the
            // other.
            if (std::is_sorted(checks.cbegin(), checks.cend(), byStart)) {
                tallyInOrder(checks, since, windowSpans, checkTally, tally);
                continue;
            }
            for (quint64 check : checks) {
                const qint64 seconds = CheckDigest::startOf(check);
                if (since && seconds < *since)
                    continue;
                const qint64 at = seconds * 1000;
                const bool error = CheckDigest::isError(check);
                const CheckRecord::ErrorCategory category = CheckDigest::categoryOf(check);
                // The current window is tested first, so a check lying in both is counted once.
                if (currentStart <= at && at < currentEnd)
                    checkTally.current(at, error, category);
                else if (previousStart <= at && at < previousEnd)
                    checkTally.previous(error);
                // Also reached by checks outside both windows: the last check and last error of a
                // monitor may be older than the period.
                if (at < currentEnd)
                    tally.add(at, currentStart, error, category);
            }
        }
    }

    // Timeline, by the provider of each alert's monitor.
    const auto spans = millisecondBuckets(windows.buckets);
    // One entry for each bucket, in bucket order, lets the index from bucketOf() be used directly
    // and keeps buckets without alerts in the timeline.
    result.timeline.reserve(windows.buckets.size());
    for (const DateInterval &bucket : windows.buckets)
        result.timeline.append({bucket, {}});
    QSet<QString> providers;
    QSet<QString> firing;
    for (const WatchAlert *alert : current) {
        // The lookup cannot come back null, since `current` holds only alerts whose monitor is in
        // scope.
        const QString &provider = scope.value(alert->watchID)->provider;
        providers.insert(provider);
        firing.insert(alert->watchID);
        if (auto index = bucketOf(alert->detectedAt.toMSecsSinceEpoch(), spans))
            ++result.timeline[*index].counts[provider];
    }

    // Each window is judged as of its own end. An alert of the previous window that was resolved
    // only afterwards counts there as unresolved, just as a recent alert does now.
    const Durations now_ = durationsOf(current, now);
    const Durations before = durationsOf(previous, windows.previous.end);

    result.period = in.period;
    result.windows = windows;
    result.providers = ordered(QStringList(providers.cbegin(), providers.cend()));
    result.firingMonitors = firing.size();
    // The earlier count is taken at the end of the previous window, one period before now.
    result.open = openAlerts(scopedAlerts, now, windows.previous.end);
    result.acknowledge = summaryOf(now_.acknowledge, before.acknowledge, current.size());
    result.resolve = summaryOf(now_.resolve, before.resolve, current.size());
    result.checks = checkTally.finish();
    result.actionability = {now_.handled, qint64(current.size()), before.handled, qint64(previous.size())};
    result.backlog = backlog(scopedAlerts, windows.current);
    result.responseTimes = bins(now_.acknowledge, now_.resolve);
    QList<WatchAlert> currentAlerts;
    currentAlerts.reserve(current.size());
    for (const WatchAlert *alert : current)
        currentAlerts.append(*alert);
    // Gets only the alerts of the current window, so the shares are of what was raised in this
    // period and under this filter.
    result.noisiest = noisiest(currentAlerts, entries, now);
    // `entries` is not filtered, so the filter goes along to keep other monitors out of the table.
    result.health = healthRows(entries, in.filter, healthTallies);
    result.heatmap = heatmap(currentAlerts, in.calendar);
    // Takes the unfiltered list, because the limit holds for the whole store: a filtered list
    // would look shorter than the limit and pass as complete.
    result.alertsCompleteSince =
        alertsCompleteSince(in.alerts, in.alertLimit, in.alertsTrimmedThrough, windows.previous.start);
    // Reported only if the log begins after the earliest moment the comparison needs; an older log
    // covers both windows.
    if (in.checkLogStart && *in.checkLogStart > windows.previous.start)
        result.checksLoggedSince = in.checkLogStart;
    // All known monitors, whatever the filter, so the list does not shrink to the current choice.
    result.monitors = listed(entries);
    result.raised = {qint64(current.size()), qint64(previous.size())};
    return result;
}

} // namespace Metrics
