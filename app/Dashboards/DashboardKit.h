#pragma once
// The rules every dashboard tile, chart and list shares: number and time
// texts, the count axis, the change against the previous period, chart
// colours and the words for providers and buckets. Pure functions.

#include "Metrics/Dashboard.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace DashboardFormat {
QString count(qint64 value);               // 9,999 · 10.0K
QString moment(const QDateTime &date);     // Jan 5, 3:07 PM (local time)
QString duration(double seconds);          // 45s · 59m · 1h 05m · 2d 5h
QString age(double seconds);               // a duration below an hour, then 5h, 3d
QString percent(double fraction);          // 95% · 95.7%
// A rate beside a limit it is judged by: as percent(), but a rate under the
// limit never reads as the limit or above (0.9497 against 0.95: 94.9%).
QString percentBelow(double fraction, double limit);
QString share(double fraction);            // <1% · 33%
// A noun with "s" unless the number is exactly 1.
QString plural(qint64 n, const QString &noun);
} // namespace DashboardFormat

struct CountScale {
    QList<qint64> ticks;
    double top = 1.12;
    static CountScale upTo(qint64 largest);
};

struct Delta {
    enum class Direction { up, down, flat };
    Direction direction = Direction::flat;
    QString amount;
    std::optional<bool> isGood;
    QString against;

    static Delta relative(double current, double previous, bool upIsGood, const QString &against);
    static Delta points(double current, double previous, bool upIsGood, const QString &against);
    // Fewer is better: "+3", "−3" (a minus sign) or "no change".
    static Delta count(qint64 current, qint64 previous, const QString &against);
    QString spoken() const;
    bool operator==(const Delta &) const = default;
};

namespace ChartPalette {
// "#RRGGBB" texts, for QML.
QString provider(const QString &id);
inline const char *other = "#6F6E69";
inline const char *series = "#3987E5";
inline const char *acknowledged = "#256ABF";
inline const char *resolved = "#86B6EF";
inline const char *context = "#898781";
QStringList ramp();
// The heatmap colour index of a cell: -1 for an empty cell, else 0 to 4.
int rampStep(qint64 count, qint64 max);
} // namespace ChartPalette

namespace DashboardWords {
// "Unknown" for monitors of no known provider, else the provider's name
// from `names`, else the id itself.
QString providerName(const QString &id, const QHash<QString, QString> &names);
// "2:00 PM–3:00 PM" for an hour, "Mon, Jan 5" for a day.
QString bucketTitle(DashboardPeriod period, const DateInterval &bucket);
// "3 PM", "Mon 5", "Jan 5".
QString axisLabel(DashboardPeriod period, const QDateTime &date);
QString categoryTitle(CheckRecord::ErrorCategory category);
// "in the last 7 days".
QString span(DashboardPeriod period);
// The note shown where no change is drawn.
QString earlier(qint64 n, const QString &noun);
} // namespace DashboardWords
