/*
 * Reads and writes expiry days, counts the calendar days left and decides which token reminders to
 * raise. `due` picks the connectors within the lead time, `unraised` drops those already recorded
 * at the same day and stage, and `record` makes the map that `unraised` later compares against.
 * Both sides of that comparison come from recordText, so they have to keep the same form. Callers
 * should use one time zone throughout, since "today" depends on it.
 */
#include "Connectors/TokenExpiry.h"

#include "Connectors/LocalConnectors.h"
#include "Support/Times.h"
#include "Support/WhitespaceAndNewlines.h"

namespace {

// Reads "yyyy-MM-dd": four digits of year, then a month and a day of one or
// two digits each (typed values may drop the leading zero; the program
// always writes two). The day must exist in the Gregorian calendar.
std::optional<QDate> readDay(QStringView text)
{
    // Reads at most `most` digits from `i` and leaves `i` on the first character not taken. For
    // "2025-003-05" the month takes "00", the next character is "3" instead of a dash, and the
    // text is refused.
    const auto digits = [&](qsizetype &i, int least, int most) -> std::optional<int> {
        int value = 0;
        int count = 0;
        while (i < text.size() && count < most && text[i] >= u'0' && text[i] <= u'9') {
            value = value * 10 + (text[i].unicode() - u'0');
            ++i;
            ++count;
        }
        if (count < least)
            return std::nullopt;
        return value;
    };
    qsizetype i = 0;
    const auto year = digits(i, 4, 4);
    if (!year || i >= text.size() || text[i++] != u'-')
        return std::nullopt;
    const auto month = digits(i, 1, 2);
    if (!month || i >= text.size() || text[i++] != u'-')
        return std::nullopt;
    const auto day = digits(i, 1, 2);
    // The text must end right after the day, so a trailing time or space makes it unreadable.
    if (!day || i != text.size())
        return std::nullopt;
    // A month or day of 0 gets through the digit reader and is refused here, as is 30 February.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString twoDigitsOfDay(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace TokenExpiry {

std::optional<QString> dayIn(const QMap<QString, QString> &values)
{
    const QString day = Text::trimmedWhitespaceAndNewlines(values.value(key()));
    if (day.isEmpty())
        return std::nullopt;
    // The parsed date serves just as a check; the trimmed text is returned as typed, so "2025-3-5"
    // keeps its short form.
    if (!date(day, QTimeZone::systemTimeZone()))
        throw LocalConnectorError::invalidExpiry(day);
    return day;
}

std::optional<QDateTime> date(const QString &day, const QTimeZone &timeZone)
{
    const auto parsed = readDay(day);
    if (!parsed)
        return std::nullopt;
    // startOfDay finds the first moment of the day also where midnight falls
    // in a daylight-saving gap.
    const QDateTime start = parsed->startOfDay(timeZone);
    if (!start.isValid())
        return std::nullopt;
    return start;
}

QString dayOf(const QDateTime &instant, const QTimeZone &timeZone)
{
    const QDate day = instant.toTimeZone(timeZone).date();
    // Padding to four and two digits keeps the texts the same width, as in "2025-03-05".
    return QStringLiteral("%1").arg(day.year(), 4, 10, QLatin1Char('0')) + u'-' + twoDigitsOfDay(day.month()) + u'-'
        + twoDigitsOfDay(day.day());
}

std::optional<qint64> daysLeft(const QString &day, const QDateTime &now, const QTimeZone &timeZone)
{
    const auto expiry = date(day, timeZone);
    if (!expiry)
        return std::nullopt;
    // Dates are subtracted, not hours: at 23:00 on 4 October a token expiring on 5 October has 1
    // day left, although the day begins in an hour.
    const QDate today = now.toTimeZone(timeZone).date();
    return today.daysTo(expiry->toTimeZone(timeZone).date());
}

} // namespace TokenExpiry

TokenReminder::Stage TokenReminder::stage() const
{
    // The expiry day itself, with 0 days left, already counts as expired. Everything above 1 is
    // the week stage; `due` is what keeps that to 2 to 7 days.
    if (daysLeft <= 0)
        return Stage::expired;
    if (daysLeft == 1)
        return Stage::day;
    return Stage::week;
}

QString TokenReminder::stageRawValue(Stage stage)
{
    switch (stage) {
    case Stage::week:
        // These words become part of the recorded text. Changing one makes earlier records stop
        // matching, so their reminders would be raised again.
        return QStringLiteral("week");
    case Stage::day:
        return QStringLiteral("day");
    case Stage::expired:
        return QStringLiteral("expired");
    }
    return {};
}

std::optional<TokenReminder::Stage> TokenReminder::stageFromRawValue(QStringView text)
{
    // Searching through stageRawValue keeps both directions in step. A new stage has to be added
    // to this list as well, or its text will not be recognised.
    for (Stage stage : {Stage::week, Stage::day, Stage::expired}) {
        if (text == stageRawValue(stage))
            return stage;
    }
    return std::nullopt;
}

QList<TokenReminder> TokenReminder::due(const QList<StoredConnector> &connectors, const QDateTime &now,
                                        const QTimeZone &timeZone)
{
    QList<TokenReminder> out;
    for (const StoredConnector &c : connectors) {
        if (!c.expires)
            continue;
        // A stored day that cannot be read gives no count, and the connector is passed over
        // without an error.
        const auto left = TokenExpiry::daysLeft(*c.expires, now, timeZone);
        // No lower bound: a token that expired long ago stays due until its
        // day is changed or removed.
        if (left && *left <= lead)
            out.append(TokenReminder{c.provider, c.name, *c.expires, *left});
    }
    return out;
}

namespace {
QString recordText(const TokenReminder &reminder)
{
    // Holds the stage and not the days left: 5 and 4 days ahead both give "2025-10-05 week", so
    // the reminder is not repeated daily. At 1 day it becomes "2025-10-05 day" and is raised
    // again, as it is when the expiry day changes.
    return reminder.expires + u' ' + TokenReminder::stageRawValue(reminder.stage());
}
} // namespace

QList<TokenReminder> TokenReminder::unraised(const QList<TokenReminder> &reminders,
                                             const QMap<QString, QString> &raised)
{
    QList<TokenReminder> out;
    for (const TokenReminder &reminder : reminders) {
        const auto found = raised.constFind(reminder.id());
        if (found == raised.constEnd() || *found != recordText(reminder))
            out.append(reminder);
    }
    return out;
}

QMap<QString, QString> TokenReminder::record(const QList<TokenReminder> &reminders)
{
    QMap<QString, QString> out;
    for (const TokenReminder &reminder : reminders) {
        // The first reminder of an id wins. The map covers just the reminders passed in, and an id
        // missing from it counts as not yet raised.
        if (!out.contains(reminder.id()))
            out.insert(reminder.id(), recordText(reminder));
    }
    return out;
}

QString TokenReminder::text(const QTimeZone &timeZone) const
{
    const auto start = TokenExpiry::date(expires, timeZone);
    // A day that cannot be read is shown as stored. The count below is the one taken when the
    // reminder was made, not worked out anew.
    const QString day = start ? DateFormatter(QStringLiteral("EEE d MMM"), timeZone).string(*start) : expires;
    if (daysLeft <= 0)
        return QStringLiteral("Expired on ") + day;
    if (daysLeft == 1)
        return QStringLiteral("Expires tomorrow, ") + day;
    return QStringLiteral("Expires ") + day + QStringLiteral(", in ") + QString::number(daysLeft)
        + QStringLiteral(" days");
}
