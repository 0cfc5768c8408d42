/*
 * Judges a measured usage window, words it for display, and carries it to and from JSON. The band
 * comes from the used share or an explicit override, and the pace compares that share with the
 * time already gone in the window. Readings are optional, so the texts go through them in a fixed
 * order and use the first one present. Reading JSON is strict: a value of the wrong type rejects
 * the whole window, while a missing optional one simply stays unset. The number texts come from
 * UsageNumbers, and the time in a block's text comes from ResetCopy.
 */
#include "Usage/UsageWindows.h"

#include "Usage/UsageNumbers.h"

#include <QtCore/QJsonValue>

#include <cmath>

QString usageBandName(UsageBand band)
{
    switch (band) {
    case UsageBand::ample: return QStringLiteral("ample");
    case UsageBand::watch: return QStringLiteral("watch");
    case UsageBand::critical: return QStringLiteral("critical");
    case UsageBand::exhausted: return QStringLiteral("exhausted");
    }
    return QString();
}

// Searches through usageBandName, so the two directions cannot disagree. A new band has to be
// added to this list as well as to the switch, or its stored name will not be read back. Matching
// is exact, including case.
std::optional<UsageBand> usageBandNamed(const QString &name)
{
    for (UsageBand band : {UsageBand::ample, UsageBand::watch, UsageBand::critical, UsageBand::exhausted})
        if (usageBandName(band) == name)
            return band;
    return std::nullopt;
}

// An override wins over the share, and an unknown share counts as 0. Limits are tested from low to
// high and belong to the higher band: with the defaults, 0.5 is already watch, 0.7 critical and 1
// exhausted. The order assumes that the watch limit is not above the critical one.
UsageBand usageBand(std::optional<double> usedFraction, std::optional<UsageBand> bandOverride, const UsageLimits &limits)
{
    if (bandOverride)
        return *bandOverride;
    const double u = usedFraction.value_or(0);
    if (u < limits.watch)
        return UsageBand::ample;
    if (u < limits.critical)
        return UsageBand::watch;
    if (u < 1)
        return UsageBand::critical;
    return UsageBand::exhausted;
}

QString UsagePace::summary() const
{
    // Rounded to one decimal without the sign, which the wording at the end carries instead. So
    // 0.04 points reads "<0.1% deficit", -12 reads "12% reserved", and exactly 0 reads "0%
    // reserved".
    const double f = std::round(10 * std::abs(points)) / 10;
    QString number;
    if (f == 0 && points != 0)
        number = QStringLiteral("<0.1");
    else {
        number = QString::number(f, 'f', 1);
        if (number.endsWith(QLatin1String(".0")))
            number.chop(2);
    }
    return points > 0 ? number + QStringLiteral("% deficit") : number + QStringLiteral("% reserved");
}

QString LimitWindow::summary() const
{
    const auto count = [](qint64 n) { return n > 9999 ? UsageNumbers::compactCount(n) : QString::number(n); };
    if (usedFraction) {
        const auto halves = UsageNumbers::percentHalves(*usedFraction);
        return halves.used + QStringLiteral("% Used · ") + halves.left + QStringLiteral("% left");
    }
    if (remaining)
        return count(*remaining) + QStringLiteral(" left");
    // A ready-made usedText replaces the count, but only when a count exists; by itself it is not
    // shown here.
    if (used)
        return usedText ? *usedText : count(*used) + QStringLiteral(" used");
    return QStringLiteral("No reading");
}

// Compares the used share with the share of time gone by. With a duration of 18000 seconds and
// 4500 left, ratio is 0.25 and elapsed 0.75; a used share of 0.9 then gives about 15 points, a
// deficit. Without a usable share, a positive duration and a reset still ahead there is no pace.
std::optional<UsagePace> LimitWindow::pace(const QDateTime &now) const
{
    if (!usedFraction || !std::isfinite(*usedFraction) || *usedFraction < 0)
        return std::nullopt;
    if (!duration || !std::isfinite(*duration) || *duration <= 0 || !resetsAt)
        return std::nullopt;
    const double t = double(now.msecsTo(*resetsAt)) / 1000.0;
    if (!std::isfinite(t) || t <= 0)
        return std::nullopt;
    // Over-use counts as a full window, so the result cannot exceed 100 points.
    const double usedShare = std::min(*usedFraction, 1.0);
    const double ratio = t / *duration;
    // A reset further away than one whole duration counts as a window that has not begun, which
    // keeps elapsed from going negative.
    const double elapsed = ratio > 1 ? 0 : 1 - ratio;
    return UsagePace{(usedShare - elapsed) * 100};
}

bool LimitWindow::isCompact() const
{
    return !usedFraction && !money && (used || detail);
}

// Unset values are left out instead of being written as null, and fromJson reads a missing member
// as unset. The id, the label and prefersUsedText are written in any case.
QJsonObject LimitWindow::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    if (group) o.insert(QStringLiteral("group"), *group);
    o.insert(QStringLiteral("label"), label);
    if (usedFraction) o.insert(QStringLiteral("usedFraction"), *usedFraction);
    if (remaining) o.insert(QStringLiteral("remaining"), *remaining);
    if (used) o.insert(QStringLiteral("used"), *used);
    if (detail) o.insert(QStringLiteral("detail"), *detail);
    if (money)
        o.insert(QStringLiteral("money"), QJsonObject{{QStringLiteral("currency"), money->currency},
                                                     {QStringLiteral("spent"), money->spent},
                                                     {QStringLiteral("remaining"), money->remaining}});
    if (usedText) o.insert(QStringLiteral("usedText"), *usedText);
    // Written in UTC so that the text names the same instant whatever the time zone of the machine
    // that reads it.
    if (resetsAt) o.insert(QStringLiteral("resetsAt"), resetsAt->toUTC().toString(Qt::ISODateWithMs));
    if (duration) o.insert(QStringLiteral("duration"), *duration);
    if (bandOverride) o.insert(QStringLiteral("bandOverride"), usageBandName(*bandOverride));
    o.insert(QStringLiteral("prefersUsedText"), prefersUsedText);
    return o;
}

std::optional<LimitWindow> LimitWindow::fromJson(const QJsonObject &o, QString *error)
{
    QString problem;
    // Only the first problem is kept. Reading carries on after it, and the window is thrown away
    // at the end, so the steps in between need no early returns.
    const auto fail = [&](const QString &why) {
        if (problem.isEmpty())
            problem = why;
    };
    // Returns nothing both for a missing member and for one of the wrong type; only the recorded
    // problem tells them apart. A JSON null counts as missing.
    const auto text = [&](const char *key, bool required) -> std::optional<QString> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            if (required)
                fail(QStringLiteral("The usage window has no \"%1\".").arg(QLatin1String(key)));
            return std::nullopt;
        }
        if (!v.isString()) {
            fail(QStringLiteral("The usage window's \"%1\" is not text.").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return v.toString();
    };
    const auto number = [&](const char *key) -> std::optional<double> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isDouble()) {
            fail(QStringLiteral("The usage window's \"%1\" is not a number.").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return v.toDouble();
    };
    const auto integer = [&](const char *key) -> std::optional<qint64> {
        const auto n = number(key);
        // The value arrives as a double. The bound stays below 2^53, up to which a double holds
        // every whole number exactly, and it keeps the cast to qint64 in range. A value such as
        // 1.5 is refused, not cut.
        if (n && (*n != std::trunc(*n) || std::abs(*n) > 9.0e15)) {
            fail(QStringLiteral("The usage window's \"%1\" is not a whole number.").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return n ? std::optional<qint64>(qint64(*n)) : std::nullopt;
    };
    LimitWindow w;
    // The empty text is only a filler: a missing id or label has already been recorded as a
    // problem.
    w.id = text("id", true).value_or(QString());
    w.label = text("label", true).value_or(QString());
    w.group = text("group", false);
    w.usedFraction = number("usedFraction");
    w.remaining = integer("remaining");
    w.used = integer("used");
    w.detail = text("detail", false);
    w.usedText = text("usedText", false);
    w.duration = number("duration");
    if (const auto at = text("resetsAt", false)) {
        const QDateTime parsed = QDateTime::fromString(*at, Qt::ISODateWithMs);
        if (!parsed.isValid())
            fail(QStringLiteral("The usage window's \"resetsAt\" is not a date."));
        else
            w.resetsAt = parsed;
    }
    if (const auto band = text("bandOverride", false)) {
        // An unknown name is an error and is not dropped, since dropping it would quietly return
        // the window to the band of its share.
        w.bandOverride = usageBandNamed(*band);
        if (!w.bandOverride)
            fail(QStringLiteral("The usage window's \"bandOverride\" is not a band."));
    }
    const QJsonValue m = o.value(QStringLiteral("money"));
    if (m.isObject()) {
        const QJsonObject mo = m.toObject();
        // The three members stand or fall together, so a partial object cannot pass with a zero
        // balance filled in.
        if (!mo.value(QStringLiteral("currency")).isString() || !mo.value(QStringLiteral("spent")).isDouble()
            || !mo.value(QStringLiteral("remaining")).isDouble())
            fail(QStringLiteral("The usage window's \"money\" needs a currency, spent and remaining."));
        else
            w.money = UsageMoneyBreakdown{mo.value(QStringLiteral("currency")).toString(),
                                          mo.value(QStringLiteral("spent")).toDouble(),
                                          mo.value(QStringLiteral("remaining")).toDouble()};
    } else if (!m.isUndefined() && !m.isNull()) {
        fail(QStringLiteral("The usage window's \"money\" is not an object."));
    }
    const QJsonValue prefers = o.value(QStringLiteral("prefersUsedText"));
    if (prefers.isBool())
        w.prefersUsedText = prefers.toBool();
    else if (!prefers.isUndefined() && !prefers.isNull())
        fail(QStringLiteral("The usage window's \"prefersUsedText\" is not true or false."));
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return w;
}

QString UsageBlock::summary(const QDateTime &now, const UsageCalendar &calendar) const
{
    // An end equal to now counts as passed, so the text never announces a time that has already
    // come.
    if (!resetsAt || *resetsAt <= now)
        return reason;
    // Days are counted in the calendar's zone, the same calendar that formats the time, so the
    // choice of the weekday form and the time shown agree.
    const bool sameDay = ResetCopy::daysApart(now, *resetsAt, calendar.zone) < 1;
    return reason + QStringLiteral(" until ")
        + ResetCopy::formatted(*resetsAt, sameDay ? QStringLiteral("j:mm") : QStringLiteral("E j:mm"), calendar);
}
