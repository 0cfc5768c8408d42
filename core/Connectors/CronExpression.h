#pragma once
// Five-field cron expressions read on a zone's wall clock, and the small
// calendar arithmetic under every schedule. All of it is in whole seconds on
// the proleptic Gregorian calendar; a zone is asked only for its offset.

#include "Support/Errors.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class QDateTime;
class QTimeZone;

// Why a schedule text cannot be read; message() is the sentence shown.
class ScheduleError : public QuenlarkError {
public:
    explicit ScheduleError(QString message) : m_message(std::move(message)) {}
    QString message() const override { return m_message; }
    CheckErrorCategory checkCategory() const override { return CheckErrorCategory::configuration; }
    bool operator==(const ScheduleError &other) const { return m_message == other.m_message; }

private:
    QString m_message;
};

struct CronExpression {
    enum class Field { minute, hour, dayOfMonth, month, dayOfWeek };

    QString text;
    QList<int> minutes;
    QList<int> hours;
    QSet<int> daysOfMonth;
    QSet<int> months;
    QSet<int> daysOfWeek;
    bool daysOfMonthRestricted = false;
    bool daysOfWeekRestricted = false;

    bool operator==(const CronExpression &) const = default;

    // Reads an expression; throws ScheduleError.
    static CronExpression parse(QStringView text);

    // The first run strictly after the instant on the zone's wall clock, or
    // nothing within about eight years.
    std::optional<QDateTime> nextRun(const QDateTime &after, const QTimeZone &zone) const;

    // One field's text to its values (a written 7 stays 7 for the day of the
    // week; callers reduce it). Throws ScheduleError.
    static QSet<int> values(Field field, QStringView text);
    // Name to number for the month and the day of the week; empty otherwise.
    static const QHash<QString, int> &names(Field field);
    static QString word(Field field);

    // Wording for people: "Every weekday at 9:00 and 17:00".
    QString describe() const;
    static QString describe(const QList<CronExpression> &expressions);
};

namespace Civil {

qint64 floorDiv(qint64 a, qint64 b);
// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 day(qint64 year, int month, int day);

struct Date {
    qint64 year = 1970;
    int month = 1;
    int day = 1;
    bool operator==(const Date &) const = default;
};
Date date(qint64 dayNumber);
int daysInMonth(qint64 year, int month);
// 0 = Sunday ... 6 = Saturday.
int weekday(qint64 dayNumber);

const QStringList &monthNames();
const QStringList &weekdayNames();
const QStringList &monthAbbreviations();
const QStringList &weekdayAbbreviations();

} // namespace Civil

// Conversions between wall seconds (a local reading written as if it were
// UTC seconds since 1970) and instants in whole seconds since 1970.
namespace WallClock {

// The zone's offset from UTC, in seconds, at an instant.
int offset(const QTimeZone &zone, qint64 instant);
// floor(instant) + offset at it.
qint64 wallSeconds(const QTimeZone &zone, qint64 instant);
// Every instant with that reading: none in a gap, two in an overlap.
QList<qint64> instants(qint64 wall, const QTimeZone &zone);
// The earliest of instants(); in a gap, the reading taken with the offset
// in force before the change (so it lands after the jump).
qint64 instant(qint64 wall, const QTimeZone &zone);

} // namespace WallClock
