/*
 * Reads service timestamps into UTC moments and writes moments, time windows and durations as
 * text. The strict reader readInternetDateTime does the parsing, while ISOTime::date first repairs
 * looser input into the form it accepts. Output by pattern goes through DateFormatter::string,
 * which converts the moment to its zone or fixed offset once, then hands each run of equal letters
 * to field. RetryTime::clock uses the same formatter for its clock text. Input that cannot be read
 * as a date comes back as an empty optional rather than an exception.
 */
#include "Support/Times.h"

#include "Support/DecimalNumber.h"
#include "Support/Text.h"

#include <QtCore/QLocale>

#include <array>
#include <cmath>
#include <limits>

namespace {

// Digits at [at, at + count), or -1 when any is not an ASCII digit.
int fixedDigits(QStringView text, qsizetype at, qsizetype count)
{
    // Checked before any character is read, so callers may ask for digits past the end and get -1.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads the internet date-time form; `fractions` says whether a fraction of a
// second must follow the seconds (true) or must not (false).
std::optional<QDateTime> readInternetDateTime(QStringView text, bool fractions)
{
    // The shortest accepted form, "2024-05-06T07:08:09Z", has 20 characters; this also makes the
    // fixed positions up to 18 readable without further checks.
    if (text.size() < 20)
        return std::nullopt;
    const int year = fixedDigits(text, 0, 4);
    const int month = fixedDigits(text, 5, 2);
    const int day = fixedDigits(text, 8, 2);
    const int hour = fixedDigits(text, 11, 2);
    const int minute = fixedDigits(text, 14, 2);
    const int second = fixedDigits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    qsizetype at = 19;
    int milliseconds = 0;
    if (fractions) {
        if (at >= text.size() || text[at] != u'.')
            return std::nullopt;
        ++at;
        const qsizetype first = at;
        while (at < text.size() && isAsciiDigit(text[at]))
            ++at;
        if (at == first)
            return std::nullopt;
        // Keeps exactly three digits: missing ones count as 0 and further ones are cut, not
        // rounded. ".5" gives 500 and ".1239" gives 123.
        for (qsizetype i = first; i < first + 3; ++i)
            milliseconds = milliseconds * 10 + (i < at ? text[i].unicode() - u'0' : 0);
    }
    int offsetSeconds = 0;
    // Whatever follows the seconds must be the zone in full. With fractions false a "." lands here
    // and is refused, as is trailing text.
    const QStringView zone = text.mid(at);
    if (zone == u"Z") {
        offsetSeconds = 0;
    } else if (zone.size() == 6 && (zone[0] == u'+' || zone[0] == u'-') && zone[3] == u':') {
        const int hours = fixedDigits(zone, 1, 2);
        const int minutes = fixedDigits(zone, 4, 2);
        if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone[0] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // QDate refuses days the calendar lacks, such as 30 February, and year 0. A leap second
    // written as 60 is refused too.
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QDateTime local(date, QTime(hour, minute, second, milliseconds), QTimeZone::utc());
    // The fields were read as if they were UTC, so the offset is taken off again: 12:00 at +02:00
    // becomes 12:00 minus 7200 seconds, 10:00 UTC.
    return local.addSecs(-offsetSeconds);
}

// The width counts digits only and the sign goes in front of the zeros: -5 at width 4 gives
// "-0005". A longer number is never cut.
QString padded(qint64 value, int width)
{
    QString digits = QString::number(value < 0 ? -value : value);
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// Trims by code point from both ends, using the same white space rule as the word splitter.
QString trimmedWhiteSpace(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end) {
        qsizetype next = start;
        if (!Text::isWhiteSpace(Text::codePointAt(text, next)))
            break;
        start = next;
    }
    while (end > start) {
        qsizetype previous = end - 1;
        // Going backwards, a low surrogate is taken together with the high one before it, so a
        // pair is never split. The test against start keeps previous - 1 inside the part still
        // being looked at.
        if (previous > start && QChar::isLowSurrogate(text[previous].unicode())
            && QChar::isHighSurrogate(text[previous - 1].unicode()))
            --previous;
        qsizetype probe = previous;
        if (!Text::isWhiteSpace(Text::codePointAt(text, probe)))
            break;
        end = previous;
    }
    return text.mid(start, end - start);
}

// The last code point of a text and the text before it.
std::pair<QStringView, char32_t> splitLast(QStringView text)
{
    // An empty text gives 0 as its last character, which matches no unit in TimeWindow.
    if (text.isEmpty())
        return {text, 0};
    qsizetype last = text.size() - 1;
    if (last > 0 && QChar::isLowSurrogate(text[last].unicode()) && QChar::isHighSurrogate(text[last - 1].unicode()))
        --last;
    qsizetype probe = last;
    const char32_t c = Text::codePointAt(text, probe);
    return {text.left(last), c};
}

} // namespace

namespace ISOTime {

std::optional<QDateTime> readWhole(QStringView text)
{
    return readInternetDateTime(text, false);
}

std::optional<QDateTime> readWithFractions(QStringView text)
{
    return readInternetDateTime(text, true);
}

// Accepts looser forms by rewriting them for the strict readers: surrounding white space, a space
// instead of "T", a fraction of any length and a missing zone. "2024-05-06 07:08:09.1234567" is
// read as "2024-05-06T07:08:09.123Z".
std::optional<QDateTime> date(const std::optional<QString> &text, bool orDay)
{
    if (!text)
        return std::nullopt;
    QString value = trimmedWhiteSpace(*text);
    // A day alone stands for its midnight in UTC. Without orDay, ten characters are too few and
    // give nothing.
    if (orDay && value.size() == 10)
        return readWhole(QString(value + QStringLiteral("T00:00:00Z")));
    // Nineteen characters reach the end of the seconds, so position 10 below and the tail from 19
    // both exist.
    if (value.size() < 19)
        return std::nullopt;
    if (value[10] == u' ')
        value[10] = u'T';
    bool withFractions = false;
    const qsizetype dot = value.indexOf(u'.');
    // Only a dot after the seconds starts a fraction. Its digits are cut or filled to three, while
    // whatever follows them, such as an offset, is kept.
    if (dot >= 19) {
        qsizetype end = dot + 1;
        while (end < value.size() && isAsciiDigit(value[end]))
            ++end;
        QString digits = value.mid(dot + 1, std::min<qsizetype>(end - dot - 1, 3));
        while (digits.size() < 3)
            digits.append(u'0');
        value = value.left(dot + 1) + digits + value.mid(end);
        withFractions = true;
    }
    if (!value.endsWith(u'Z')) {
        // Looked for only after the seconds, since the hyphens of the date would otherwise pass
        // for an offset. A time naming no offset is taken as UTC.
        const QStringView tail = QStringView(value).mid(19);
        if (!tail.contains(u'+') && !tail.contains(u'-'))
            value.append(u'Z');
    }
    return withFractions ? readWithFractions(value) : readWhole(value);
}

std::optional<QString> epoch(const std::optional<QString> &text)
{
    return epoch(date(text));
}

// Sub-second parts are dropped: 1999 ms gives "1" and -1500 ms gives "-1".
std::optional<QString> epoch(const std::optional<QDateTime> &moment)
{
    if (!moment)
        return std::nullopt;
    // Integer division cuts toward zero, also before 1970.
    return QString::number(moment->toMSecsSinceEpoch() / 1000);
}

// Converts to UTC before taking the fields, so the closing "Z" is true whatever zone the moment
// carried. Without milliseconds they are left out, not rounded into the seconds.
QString text(const QDateTime &moment, bool milliseconds)
{
    const QDateTime utc = moment.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    QString out = padded(day.year(), 4) + QLatin1Char('-') + padded(day.month(), 2) + QLatin1Char('-')
        + padded(day.day(), 2) + QLatin1Char('T') + padded(time.hour(), 2) + QLatin1Char(':')
        + padded(time.minute(), 2) + QLatin1Char(':') + padded(time.second(), 2);
    if (milliseconds)
        out += QLatin1Char('.') + padded(time.msec(), 3);
    return out + QLatin1Char('Z');
}

} // namespace ISOTime

namespace EpochMilliseconds {

// Zero and negative counts give no date, like text that is not a number. The range is checked
// before the cast to qint64, which then cuts any fraction of a millisecond.
std::optional<QDateTime> date(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const std::optional<double> value = Text::parseDecimalDouble(*text);
    // Beyond about 292 million years the milliseconds no longer fit a 64-bit count.
    if (!value || *value <= 0 || *value >= 9.2e18)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(*value), QTimeZone::utc());
}

} // namespace EpochMilliseconds

namespace {

// In calendar order, because field() looks a name up by month number minus 1.
constexpr std::array<const char *, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};
// Starts with Monday because QDate::dayOfWeek() counts Monday as 1 and Sunday as 7.
constexpr std::array<const char *, 7> kDayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
};

// "+05:30" style offsets in their several widths.
QString offsetText(int offsetSeconds, bool colon, bool minutesAlways, bool zForZero)
{
    if (zForZero && offsetSeconds == 0)
        return QStringLiteral("Z");
    // Works on the size in whole minutes and takes the sign from the input, so both parts stay
    // positive. -19800 seconds is 330 minutes, 5 hours and 30, giving "-05:30" with a colon and
    // "-0530" without.
    const int total = std::abs(offsetSeconds) / 60;
    const int hours = total / 60;
    const int minutes = total % 60;
    QString out = (offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + padded(hours, 2);
    if (minutesAlways || minutes != 0)
        out += (colon ? QStringLiteral(":") : QString()) + padded(minutes, 2);
    return out;
}

// "GMT", "GMT+1", "GMT-5:30" (short) or "GMT+01:00" (long).
QString gmtText(int offsetSeconds, bool longForm)
{
    if (offsetSeconds == 0)
        return QStringLiteral("GMT");
    const int total = std::abs(offsetSeconds) / 60;
    const QString sign = offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+");
    if (longForm)
        return QStringLiteral("GMT") + sign + padded(total / 60, 2) + QLatin1Char(':') + padded(total % 60, 2);
    // The short form leaves the hour unpadded and names minutes only when there are some: 3600
    // gives "GMT+1", -19800 gives "GMT-5:30".
    QString out = QStringLiteral("GMT") + sign + QString::number(total / 60);
    if (total % 60 != 0)
        out += QLatin1Char(':') + padded(total % 60, 2);
    return out;
}

// The short zone name English speakers know (PST, EST, UTC); others get
// the GMT form, as POSIX English has no names for them.
QString shortZoneName(const QTimeZone &zone, const QDateTime &moment, int offsetSeconds)
{
    const QByteArray id = zone.id();
    if (id == "UTC" || id == "Etc/UTC")
        return QStringLiteral("UTC");
    if (id.startsWith("America/") || id.startsWith("US/") || id == "Pacific/Honolulu") {
        const QString abbreviation = zone.abbreviation(moment);
        // Some zones have only a numeric abbreviation such as "-03"; those fail the letter test
        // and fall through to the GMT form.
        const bool letters = !abbreviation.isEmpty()
            && std::all_of(abbreviation.begin(), abbreviation.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
        if (letters)
            return abbreviation;
    }
    return gmtText(offsetSeconds, false);
}

// Writes one pattern field, where count is how often the letter was repeated. The date must
// already be in the target zone, with offset its distance from UTC at that moment. A letter
// without a case of its own is written back as it stood.
QString field(QChar letter, int count, const QDateTime &local, const QTimeZone &zone, int offset)
{
    const QDate day = local.date();
    const QTime time = local.time();
    switch (letter.unicode()) {
    case u'G':
        return day.year() > 0 ? QStringLiteral("AD") : QStringLiteral("BC");
    case u'y':
    case u'Y':
    case u'u': {
        // Two letters give the last two digits of the year (2024 as "24"); any other count is a
        // minimum width, so one letter gives "2024" and six give "002024".
        const int year = day.year();
        if (count == 2)
            return padded(std::abs(year) % 100, 2);
        return padded(year, count);
    }
    case u'M':
    case u'L':
        if (count == 3)
            return QString::fromLatin1(kMonthNames[size_t(day.month() - 1)]).left(3);
        if (count == 4)
            return QString::fromLatin1(kMonthNames[size_t(day.month() - 1)]);
        if (count == 5)
            return QString::fromLatin1(kMonthNames[size_t(day.month() - 1)]).left(1);
        return padded(day.month(), count);
    case u'd':
        return padded(day.day(), count);
    case u'D':
        return padded(day.dayOfYear(), count);
    case u'E':
    case u'c':
    case u'e': {
        const QString name = QString::fromLatin1(kDayNames[size_t(day.dayOfWeek() - 1)]);
        // The numeric form exists only for the other two letters, at one or two of them; "E"
        // always gives a name. Monday, 1 in Qt, becomes 1 % 7 + 1 = 2.
        if (letter != u'E' && count <= 2)
            return padded(day.dayOfWeek() % 7 + 1, count); // Sunday is day 1
        if (count == 4)
            return name;
        if (count == 5)
            return name.left(1);
        if (count == 6)
            return name.left(2);
        return name.left(3);
    }
    case u'a':
        return time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
    // The four hour letters differ at the edges: midnight is 0 for H, 24 for k, 12 for h and 0 for
    // K, while 13:00 is 13, 13, 1 and 1.
    case u'H':
        return padded(time.hour(), count);
    case u'k':
        return padded(time.hour() == 0 ? 24 : time.hour(), count);
    case u'h':
        return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case u'K':
        return padded(time.hour() % 12, count);
    case u'm':
        return padded(time.minute(), count);
    case u's':
        return padded(time.second(), count);
    case u'S': {
        // These are digits of a fraction, not a number, so they are cut or filled on the right: 45
        // ms is "045", giving "04" for two letters and "0450" for four.
        QString digits = padded(time.msec(), 3);
        while (digits.size() < count)
            digits.append(u'0');
        return digits.left(count);
    }
    // For +05:30, up to three letters give "+0530", four give "GMT+05:30" and more give "+05:30",
    // with "Z" for a zero offset only in that last form.
    case u'Z':
        if (count <= 3)
            return offsetText(offset, false, true, false);
        if (count == 4)
            return gmtText(offset, true);
        return offsetText(offset, true, true, true);
    case u'x':
    case u'X': {
        // The capital writes "Z" for a zero offset where the small letter writes "+00", "+0000" or
        // "+00:00". A single letter leaves out zero minutes: "+01", but "+0530".
        const bool z = letter == u'X';
        if (count == 1)
            return offsetText(offset, false, false, z);
        if (count == 2 || count == 4)
            return offsetText(offset, false, true, z);
        return offsetText(offset, true, true, z);
    }
    case u'O':
        return gmtText(offset, count >= 4);
    case u'z':
        // string() passes an invalid zone when the formatter has a fixed offset; there is no name
        // to look up then, so the offset is written instead.
        if (!zone.isValid())
            return gmtText(offset, count >= 4);
        if (count >= 4)
            return zone.displayName(local, QTimeZone::LongName, QLocale::c());
        return shortZoneName(zone, local, offset);
    default:
        return QString(count, letter);
    }
}

} // namespace

DateFormatter::DateFormatter(QString pattern, QTimeZone timeZone)
    : m_pattern(std::move(pattern)), m_timeZone(std::move(timeZone))
{
}

// The UTC zone only fills the constructor's argument: once m_offsetSeconds is set, string()
// converts by it and leaves m_timeZone unused.
DateFormatter DateFormatter::withOffset(QString pattern, int offsetSeconds)
{
    DateFormatter formatter(std::move(pattern), QTimeZone::utc());
    formatter.m_offsetSeconds = offsetSeconds;
    return formatter;
}

QString DateFormatter::string(const QDateTime &date) const
{
    const QDateTime local = m_offsetSeconds ? date.toOffsetFromUtc(*m_offsetSeconds) : date.toTimeZone(m_timeZone);
    // An invalid date or zone has no fields to show.
    if (!local.isValid())
        return QString();
    // Taken from the converted moment, so a zone with daylight saving gives the offset in force at
    // that date.
    const int offset = local.offsetFromUtc();
    QString out;
    const QString &p = m_pattern;
    qsizetype i = 0;
    while (i < p.size()) {
        const QChar c = p[i];
        // Two quotes in a row write one apostrophe, inside quoted text as well as outside.
        // Otherwise a quote starts text copied as it stands up to the next single quote, or to the
        // end of the pattern when none follows. "HH 'o''clock'" gives "09 o'clock" at nine.
        if (c == u'\'') {
            if (i + 1 < p.size() && p[i + 1] == u'\'') {
                out.append(u'\'');
                i += 2;
                continue;
            }
            ++i;
            while (i < p.size()) {
                if (p[i] == u'\'') {
                    if (i + 1 < p.size() && p[i + 1] == u'\'') {
                        out.append(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out.append(p[i++]);
            }
            continue;
        }
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter) {
            out.append(c);
            ++i;
            continue;
        }
        // A field is the longest run of one letter, so "HHmm" needs no separator to be read as two
        // fields.
        qsizetype run = i;
        while (run < p.size() && p[run] == c)
            ++run;
        out += field(c, int(run - i), local, m_offsetSeconds ? QTimeZone() : m_timeZone, offset);
        i = run;
    }
    return out;
}

namespace DateText {

DateFormatter formatter(const QString &pattern, const QTimeZone &timeZone)
{
    return DateFormatter(pattern, timeZone);
}

} // namespace DateText

namespace TimeWindow {

namespace {
// A number that cannot be read counts as 0, so a word without one gives a window of 0 seconds.
qint64 leadingNumber(QStringView number)
{
    return Text::parseInteger(number, true).value_or(0);
}
} // namespace

// "7d" is 7 * 86400 = 604800 and "24h" is 24 * 3600 = 86400. An unknown unit or an empty word
// gives 0.
double seconds(const QString &word)
{
    const auto [number, unit] = splitLast(word);
    if (unit == U'd')
        return double(leadingNumber(number)) * 86400.0;
    if (unit == U'h')
        return double(leadingNumber(number)) * 3600.0;
    return 0;
}

// Singular only for exactly 1: "1d" gives "1 day", "24h" gives "24 hours".
QString words(const QString &word)
{
    const auto [number, unit] = splitLast(word);
    const qint64 count = leadingNumber(number);
    return QString::number(count) + (unit == U'd' ? QStringLiteral(" day") : QStringLiteral(" hour"))
        + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace TimeWindow

namespace RetryTime {

// Tells three meanings apart by size: above 100 billion is milliseconds since 1970, above 1
// billion is seconds since 1970, and anything smaller is a wait in seconds from now. So
// 1700000000000 and 1700000000 name the same moment, while 90 means a minute and a half after now.
std::optional<QString> clock(std::optional<double> value, const QDateTime &now, const QTimeZone &timeZone)
{
    if (!value || std::isnan(*value) || *value <= 0 || !std::isfinite(*value))
        return std::nullopt;
    QDateTime moment;
    if (*value > 100'000'000'000.0) {
        // Checked before the cast, as a double beyond the 64-bit range has no defined qint64
        // value.
        if (*value >= 9.2e18)
            return std::nullopt;
        moment = QDateTime::fromMSecsSinceEpoch(qint64(*value), QTimeZone::utc());
    } else if (*value > 1'000'000'000.0) {
        moment = QDateTime::fromMSecsSinceEpoch(qint64(*value * 1000.0), QTimeZone::utc());
    } else {
        moment = now.addMSecs(qint64(*value * 1000.0));
    }
    return DateText::formatter(QStringLiteral("HH:mm"), timeZone).string(moment);
}

} // namespace RetryTime

namespace Durations {

namespace {
// Non-finite lengths count as 0 and huge ones are held within 64 bits.
qint64 wholeNumber(double value)
{
    if (!std::isfinite(value))
        return 0;
    // Just below 2^63, about 9.22e18, so the cast after clamping cannot overflow.
    constexpr double limit = 9.0e18;
    return qint64(std::clamp(value, -limit, limit));
}
} // namespace

// Rounds before splitting, so 59.6 becomes 60 and reads "1m 0s" rather than "60s". From one hour
// on the seconds are left out: 3725 gives "1h 2m".
QString text(double seconds)
{
    const qint64 total = wholeNumber(std::round(seconds));
    if (total < 3600) {
        const qint64 minutes = total / 60;
        const qint64 rest = total % 60;
        if (minutes == 0)
            return QString::number(rest) + QLatin1Char('s');
        return QString::number(minutes) + QStringLiteral("m ") + QString::number(rest) + QLatin1Char('s');
    }
    return QString::number(total / 3600) + QStringLiteral("h ") + QString::number(total % 3600 / 60)
        + QLatin1Char('m');
}

// Counts only full minutes and shows at most two units, leaving out a zero second one: 5400
// seconds give "1h 30m", 7200 give "2h", and 90060 are 1501 minutes, shown as "1d 1h". Negative
// lengths read "0m".
QString span(double seconds)
{
    const qint64 minutes = std::max<qint64>(0, wholeNumber(std::trunc(seconds / 60.0)));
    if (minutes >= 1440) {
        const qint64 hours = minutes % 1440 / 60;
        return QString::number(minutes / 1440) + QLatin1Char('d')
            + (hours != 0 ? QLatin1Char(' ') + QString::number(hours) + QLatin1Char('h') : QString());
    }
    const qint64 hours = minutes / 60;
    if (hours == 0)
        return QString::number(minutes) + QLatin1Char('m');
    const qint64 rest = minutes % 60;
    return QString::number(hours) + QLatin1Char('h')
        + (rest != 0 ? QLatin1Char(' ') + QString::number(rest) + QLatin1Char('m') : QString());
}

// Uses hours only when they come out even, so nothing is lost: 120 gives "2h", 90 stays "90m", and
// 0 gives "0h".
QString word(qint64 minutes)
{
    if (minutes % 60 == 0)
        return QString::number(minutes / 60) + QLatin1Char('h');
    return QString::number(minutes) + QLatin1Char('m');
}

// Leaves out a part that is zero: 90 gives "1 hr 30 min", 120 gives "2 hr", and 0 gives an empty
// text. Hours are not gathered into days, so 1500 gives "25 hr".
QString spoken(qint64 minutes)
{
    QStringList parts;
    if (minutes >= 60)
        parts.append(QString::number(minutes / 60) + QStringLiteral(" hr"));
    const qint64 rest = minutes % 60;
    if (rest >= 1)
        parts.append(QString::number(rest) + QStringLiteral(" min"));
    return parts.join(QLatin1Char(' '));
}

} // namespace Durations
