/*
 * Decides whether a moment falls in peak or off-peak pricing, and when that next changes, from
 * schedules of UTC weekdays and minute windows. Schedules are parsed from JSON, with a built-in
 * set loaded once from a resource; one is chosen for a moment, and its windows then give the
 * phase. Validity spans and windows both include their start and exclude their end, so adjoining
 * ones neither overlap nor leave a gap. The phase functions do not look at a schedule's validity,
 * so the choice has to come first.
 */
#include "Usage/DeepSeekPricing.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTimeZone>

#include <algorithm>
#include <cmath>
#include <set>

Q_LOGGING_CATEGORY(deepSeekPricingLog, "usage.pricing")

namespace DeepSeekPricing {

// A missing bound leaves that side open. When one schedule ends at the instant the next begins,
// only the later one covers that instant.
bool Schedule::coversMoment(const QDateTime &at) const
{
    if (validFrom && at < *validFrom)
        return false;
    if (validUntil && !(at < *validUntil))
        return false;
    return true;
}

Phase phase(const QDateTime &at, const Schedule &schedule)
{
    if (!at.isValid())
        return Phase::offPeak;
    const QDateTime utc = at.toUTC();
    // Shifts Qt's numbering to 1 for Sunday through 7 for Saturday: Sunday is 7 % 7 + 1 = 1,
    // Monday 1 % 7 + 1 = 2. The schedule's weekdays must use the same numbering.
    const int weekday = utc.date().dayOfWeek() % 7 + 1; // Qt: 1 Monday … 7 Sunday
    if (!schedule.peakWeekdays.contains(weekday))
        return Phase::offPeak;
    // Runs from 0 to 1439, so an end of 1440 takes in the day's last minute. A window from 1380 to
    // 60 would match nothing; a span over midnight takes two windows, with both weekdays listed.
    const qint64 minute = utc.time().hour() * 60 + utc.time().minute();
    for (const Window &window : schedule.windows)
        if (window.startMinute <= minute && minute < window.endMinute)
            return Phase::peak;
    return Phase::offPeak;
}

// Tries each window edge day by day and returns the first one after the given moment where the
// phase really changes. With a window of 60 to 120 on a peak day, 01:00 UTC gives off-peak at
// 02:00, because the moment itself does not count.
Transition nextTransition(const QDateTime &after, const Schedule &schedule)
{
    const QDateTime afterUtc = after.toUTC();
    const QDateTime dayStart = afterUtc.date().startOfDay(QTimeZone::utc());
    // The set drops shared edges and iterates in ascending order, so for minutes within a day the
    // first match is also the earliest.
    std::set<qint64> boundaries;
    for (const Window &window : schedule.windows) {
        boundaries.insert(window.startMinute);
        boundaries.insert(window.endMinute);
    }
    // Weekdays repeat after seven days, so today plus eight more covers a full week from any time
    // of day.
    for (int d = 0; d <= 8; ++d) {
        const QDateTime start = dayStart.addDays(d);
        for (qint64 m : boundaries) {
            const QDateTime candidate = start.addSecs(m * 60);
            if (!candidate.isValid() || !(candidate > afterUtc))
                continue;
            const Phase now = phase(candidate, schedule);
            // An edge alone is no change: where windows 60 to 120 and 120 to 180 meet, both sides
            // of minute 120 are peak. An edge on a day that is not a peak weekday is passed over
            // in the same way.
            if (now != phase(candidate.addSecs(-1), schedule))
                return {now, candidate};
        }
    }
    // No edge changed the phase, as with an empty window list: answers off-peak at 8 days (8 *
    // 86400 seconds) ahead.
    return {Phase::offPeak, afterUtc.addSecs(691200)};
}

namespace {

// Only ever lowers *ok, so one flag can gather the result of several calls. Missing or null is a
// valid open bound and leaves the flag alone.
std::optional<QDateTime> pricingDate(const QJsonValue &value, bool *ok)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!value.isString() || !date.isValid())
        *ok = false;
    return date;
}

// Up to 9.0e15, just under 2^53, a double holds each whole number exactly, so the cast loses
// nothing.
bool pricingInteger(const QJsonValue &value, qint64 *out)
{
    if (!value.isDouble() || value.toDouble() != std::trunc(value.toDouble()) || std::abs(value.toDouble()) > 9.0e15)
        return false;
    *out = qint64(value.toDouble());
    return true;
}

} // namespace

// One bad entry refuses the whole list, so a caller never gets part of a file. An empty
// "schedules" list is accepted and gives an empty result, not a failure.
std::optional<QList<Schedule>> schedulesFromJson(const QByteArray &json, QString *error)
{
    const auto fail = [&](const QString &why) -> std::optional<QList<Schedule>> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(QStringLiteral("The pricing schedule is not a whole JSON object."));
    const QJsonValue list = document.object().value(QStringLiteral("schedules"));
    if (!list.isArray())
        return fail(QStringLiteral("The pricing file has no \"schedules\" list."));
    QList<Schedule> schedules;
    for (const QJsonValue &entry : list.toArray()) {
        const QJsonObject o = entry.toObject();
        Schedule schedule;
        bool ok = entry.isObject();
        schedule.validFrom = pricingDate(o.value(QStringLiteral("validFrom")), &ok);
        schedule.validUntil = pricingDate(o.value(QStringLiteral("validUntil")), &ok);
        if (!ok)
            return fail(QStringLiteral("A pricing schedule's validity is not a date."));
        const QJsonValue weekdays = o.value(QStringLiteral("peakWeekdays"));
        const QJsonValue windows = o.value(QStringLiteral("windows"));
        if (!weekdays.isArray() || !windows.isArray())
            return fail(QStringLiteral("A pricing schedule needs \"peakWeekdays\" and \"windows\" lists."));
        for (const QJsonValue &day : weekdays.toArray()) {
            qint64 n = 0;
            if (!pricingInteger(day, &n))
                return fail(QStringLiteral("A peak weekday is not a whole number."));
            schedule.peakWeekdays.insert(n);
        }
        for (const QJsonValue &w : windows.toArray()) {
            Window window;
            if (!w.isObject() || !pricingInteger(w.toObject().value(QStringLiteral("startMinute")), &window.startMinute)
                || !pricingInteger(w.toObject().value(QStringLiteral("endMinute")), &window.endMinute))
                return fail(QStringLiteral("A peak window needs whole \"startMinute\" and \"endMinute\"."));
            schedule.windows.append(window);
        }
        schedules.append(schedule);
    }
    return schedules;
}

QByteArray schedulesToJson(const QList<Schedule> &schedules)
{
    QJsonArray list;
    for (const Schedule &schedule : schedules) {
        QJsonObject o;
        // An open bound is omitted, which reads back as open. Dates go out in UTC, to the second.
        if (schedule.validFrom)
            o.insert(QStringLiteral("validFrom"), schedule.validFrom->toUTC().toString(Qt::ISODate));
        if (schedule.validUntil)
            o.insert(QStringLiteral("validUntil"), schedule.validUntil->toUTC().toString(Qt::ISODate));
        // Sorted so that the output does not depend on the set's own order.
        QList<qint64> days(schedule.peakWeekdays.cbegin(), schedule.peakWeekdays.cend());
        std::sort(days.begin(), days.end());
        QJsonArray weekdays;
        for (qint64 day : days)
            weekdays.append(day);
        o.insert(QStringLiteral("peakWeekdays"), weekdays);
        QJsonArray windows;
        for (const Window &w : schedule.windows)
            windows.append(QJsonObject{{QStringLiteral("startMinute"), w.startMinute}, {QStringLiteral("endMinute"), w.endMinute}});
        o.insert(QStringLiteral("windows"), windows);
        list.append(o);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("schedules"), list}}).toJson(QJsonDocument::Indented);
}

const QList<Schedule> &builtInSchedules()
{
    // Runs on the first call only. A failed load is logged once and leaves an empty list for the
    // rest of the process.
    static const QList<Schedule> schedules = [] {
        QFile file(QStringLiteral(":/usage/deepseek-pricing.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(deepSeekPricingLog) << "The built-in pricing schedule could not be read:" << file.errorString();
            return QList<Schedule>();
        }
        QString error;
        const auto read = schedulesFromJson(file.readAll(), &error);
        if (!read)
            qCWarning(deepSeekPricingLog) << "The built-in pricing schedule was not used:" << error;
        return read.value_or(QList<Schedule>());
    }();
    return schedules;
}

std::optional<Schedule> scheduleAt(const QDateTime &at, const QList<Schedule> &schedules)
{
    std::optional<Schedule> chosen;
    for (const Schedule &schedule : schedules) {
        if (!schedule.coversMoment(at))
            continue;
        // The latest start wins, and a schedule without a start gives way to one that has it. With
        // starts of none, 1 January and 1 March, 10 February gets the January one. Equal starts
        // keep the earlier in the list.
        if (!chosen || (schedule.validFrom && (!chosen->validFrom || *chosen->validFrom < *schedule.validFrom)))
            chosen = schedule;
    }
    return chosen;
}

} // namespace DeepSeekPricing
