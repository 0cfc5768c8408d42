/*
 * Checks the reading and writing of moments and lengths of time: ISO text, epoch values, date
 * patterns in a time zone, time windows, retry times and durations. Most tests run a table of
 * inputs through one function and compare it with a moment built in UTC or with exact text. Input
 * that cannot be read gives an empty optional from the readers of moments, but zero from the time
 * windows. Moments and zones are fixed, so the results do not depend on the machine's clock or
 * zone.
 */
#include "Support/Times.h"

#include <gtest/gtest.h>

namespace {

QDateTime utcTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

} // namespace

TEST(ISOTimeTest, ReadsTheFormsServicesSend)
{
    // orDay says whether a date without a time is acceptable; an empty expected value means the
    // text must be refused.
    struct Case {
        const char16_t *text;
        bool orDay;
        std::optional<QDateTime> expected;
    };
    // An offset is converted to UTC, so 10:30 at +02:00 is 08:30, and a time without a zone is
    // taken as UTC. Digits past the millisecond are dropped, and a point with no digits after it
    // counts as no fraction. Blanks around the text are ignored, but an offset without its colon
    // is refused. A date that does not exist, such as 30 February, is refused and not moved into
    // March. orDay adds the bare date to the accepted forms; full times are still read.
    const QList<Case> cases = {
        {u"2024-03-09T10:30:00Z", false, utcTime(2024, 3, 9, 10, 30)},
        {u"2024-03-09 10:30:00", false, utcTime(2024, 3, 9, 10, 30)},
        {u"2024-03-09T10:30:00", false, utcTime(2024, 3, 9, 10, 30)},
        {u"2024-03-09T10:30:00.123456+02:00", false, utcTime(2024, 3, 9, 8, 30, 0, 123)},
        {u"2024-03-09T10:30:00.5Z", false, utcTime(2024, 3, 9, 10, 30, 0, 500)},
        {u"2024-03-09T10:30:00.Z", false, utcTime(2024, 3, 9, 10, 30)},
        {u"2024-03-09T10:30:00.25", false, utcTime(2024, 3, 9, 10, 30, 0, 250)},
        {u"2024-03-09T10:30:00-05:00", false, utcTime(2024, 3, 9, 15, 30)},
        {u"  2024-03-09T10:30:00Z\n", false, utcTime(2024, 3, 9, 10, 30)},
        {u"2024-03-09", true, utcTime(2024, 3, 9)},
        {u" 2024-03-09 ", true, utcTime(2024, 3, 9)},
        {u"2024-03-09", false, std::nullopt},
        {u"2024-02-30", true, std::nullopt},
        {u"2024-03-09T10:30:00Z", true, utcTime(2024, 3, 9, 10, 30)},
        {u"2024-03-09T25:30:00Z", false, std::nullopt},
        {u"2024-03-09T10:30:00+0200", false, std::nullopt},
        {u"2024-03-09T10:30:00 UTC", false, std::nullopt},
        {u"2024-03-09x10:30:00Z", false, std::nullopt},
        {u"yesterday at noon, roughly", false, std::nullopt},
        {u"", true, std::nullopt},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(ISOTime::date(text, c.orDay), c.expected) << text.toStdString();
    }
    EXPECT_EQ(ISOTime::date(std::nullopt, true), std::nullopt);
}

// The two readers divide the forms between them: readWhole refuses a fraction and
// readWithFractions insists on one, so text that may come either way needs both. Both results are
// in UTC terms, 10:30 at +01:00 being 09:30. Unlike ISOTime::date, readWhole also refuses text
// without a zone.
TEST(ISOTimeTest, StrictReadersAcceptOnlyTheInternetForm)
{
    EXPECT_EQ(ISOTime::readWhole(u"2024-03-09T10:30:00+01:00"), utcTime(2024, 3, 9, 9, 30));
    EXPECT_EQ(ISOTime::readWhole(u"2024-03-09T10:30:00.1Z"), std::nullopt);
    EXPECT_EQ(ISOTime::readWithFractions(u"2024-03-09T10:30:00Z"), std::nullopt);
    EXPECT_EQ(ISOTime::readWithFractions(u"2024-03-09T10:30:00.999Z"), utcTime(2024, 3, 9, 10, 30, 0, 999));
    EXPECT_EQ(ISOTime::readWhole(u"2024-03-09t10:30:00z"), std::nullopt);
    EXPECT_EQ(ISOTime::readWhole(u"2024-03-09T10:30:00"), std::nullopt);
}

TEST(ISOTimeTest, EpochSecondsCutTowardZero)
{
    // epoch() takes optional text as well as an optional QDateTime; spelling out the optional's
    // type picks the overload.
    EXPECT_EQ(ISOTime::epoch(std::optional<QString>(QStringLiteral("1970-01-01T00:00:01.900Z"))), QStringLiteral("1"));
    // This moment is 1.5 seconds before 1970. Cutting toward zero gives -1, where rounding down
    // would give -2.
    EXPECT_EQ(ISOTime::epoch(std::optional<QString>(QStringLiteral("1969-12-31T23:59:58.500Z"))), QStringLiteral("-1"));
    EXPECT_EQ(ISOTime::epoch(std::optional<QString>(QStringLiteral("not a date"))), std::nullopt);
    EXPECT_EQ(ISOTime::epoch(std::optional<QDateTime>(utcTime(2024, 3, 9, 10, 30))), QStringLiteral("1709980200"));
    EXPECT_EQ(ISOTime::epoch(std::optional<QDateTime>()), std::nullopt);
}

TEST(ISOTimeTest, WritesUtcText)
{
    const QDateTime moment = utcTime(2024, 3, 9, 10, 30, 0, 250);
    EXPECT_EQ(ISOTime::text(moment), QStringLiteral("2024-03-09T10:30:00Z"));
    // The second argument asks for milliseconds, written with three digits. Without it the 250 ms
    // are dropped, not rounded.
    EXPECT_EQ(ISOTime::text(moment, true), QStringLiteral("2024-03-09T10:30:00.250Z"));
    // The same moment reads 11:30 in a zone one hour ahead; the text still has to be in UTC,
    // because it ends in Z.
    EXPECT_EQ(ISOTime::text(moment.toTimeZone(QTimeZone(3600))), QStringLiteral("2024-03-09T10:30:00Z"));
    // Years are padded to four digits.
    EXPECT_EQ(ISOTime::text(utcTime(987, 1, 2)), QStringLiteral("0987-01-02T00:00:00Z"));
}

TEST(EpochMillisecondsTest, ReadsWholeDecimalTextOnly)
{
    EXPECT_EQ(EpochMilliseconds::date(QStringLiteral("1700000000000")), utcTime(2023, 11, 14, 22, 13, 20));
    // The fraction of a millisecond is cut: rounding .75 would land one millisecond later and fail
    // the comparison.
    EXPECT_EQ(EpochMilliseconds::date(QStringLiteral("1700000000000.75")), utcTime(2023, 11, 14, 22, 13, 20));
    EXPECT_EQ(EpochMilliseconds::date(QStringLiteral("1.7e12")), utcTime(2023, 11, 14, 22, 13, 20));
    // Zero and negative numbers are refused along with text that is not a plain decimal number.
    // Blanks are refused too, in contrast to ISOTime::date, which ignores them at the ends.
    for (const char *bad : {"0", "-5", "", "1700000000000 ", " 1700000000000", "0x10", "inf", "nan", "12,5"})
        EXPECT_EQ(EpochMilliseconds::date(QString::fromLatin1(bad)), std::nullopt) << bad;
    EXPECT_EQ(EpochMilliseconds::date(std::nullopt), std::nullopt);
}

TEST(DateTextTest, FormatsPatternsInTheGivenZone)
{
    // On this date New York is still on standard time, five hours behind UTC, so 18:05 reads 13:05
    // there. In Kolkata, 5:30 ahead, it reads 23:35 on the same day.
    const QDateTime moment = utcTime(2024, 3, 9, 18, 5, 7, 42);
    const QTimeZone newYork("America/New_York");
    const QTimeZone kolkata("Asia/Kolkata");
    struct Case {
        const char *pattern;
        QTimeZone zone;
        const char *expected;
    };
    // The zone letters differ in form: xxx writes +05:30, XXX writes Z for UTC, a single Z writes
    // -0500, and zzz writes a short name such as EST or, for Kolkata, GMT+5:30. Text in single
    // quotes is copied as it stands, and a doubled quote inside it gives one quote.
    const QList<Case> cases = {
        {"yyyy-MM-dd HH:mm:ss", QTimeZone::utc(), "2024-03-09 18:05:07"},
        {"yyyy-MM-dd HH:mm", newYork, "2024-03-09 13:05"},
        {"EEE d MMM", QTimeZone::utc(), "Sat 9 Mar"},
        {"EEEE, MMMM d", QTimeZone::utc(), "Saturday, March 9"},
        {"MMM d", kolkata, "Mar 9"},
        {"h:mm a", newYork, "1:05 PM"},
        {"HH:mm:ss.SSS", QTimeZone::utc(), "18:05:07.042"},
        {"yyyy-MM-dd'T'HH:mm:ss", kolkata, "2024-03-09T23:35:07"},
        {"HH:mm xxx", kolkata, "23:35 +05:30"},
        {"HH:mm XXX", QTimeZone::utc(), "18:05 Z"},
        {"d-MMM-yyyy HH:mm:ss Z", newYork, "9-Mar-2024 13:05:07 -0500"},
        {"yyyy-MM-dd HH:mm:ss zzz", newYork, "2024-03-09 13:05:07 EST"},
        {"HH:mm zzz", kolkata, "23:35 GMT+5:30"},
        {"'o''clock' HH", QTimeZone::utc(), "o'clock 18"},
        {"yy", QTimeZone::utc(), "24"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DateText::formatter(QString::fromLatin1(c.pattern), c.zone).string(moment), QString::fromUtf8(c.expected))
            << c.pattern;
    // An invalid QDateTime formats as empty text.
    EXPECT_EQ(DateText::formatter(QStringLiteral("yyyy-MM-dd"), QTimeZone::utc()).string(QDateTime()), QString());
    // The offset is given in seconds; sixteen hours back from 18:05 is 02:05 the same day.
    EXPECT_EQ(DateFormatter::withOffset(QStringLiteral("HH:mm xxx"), -(16 * 3600)).string(moment),
              QStringLiteral("02:05 -16:00"));
}

TEST(TimeWindowTest, SecondsAndWords)
{
    struct Case {
        const char *word;
        double seconds;
        const char *words;
    };
    // The number in front is multiplied by its unit, so +2d is 2 times 86400, or 172800. Units are
    // case-sensitive: 7D counts as 0 seconds. For the words, text not ending in d is counted in
    // hours, and a number that cannot be read, as in " 2d" with its leading blank, becomes 0. One
    // is the only amount written in the singular.
    const QList<Case> cases = {
        {"24h", 86400, "24 hours"}, {"7d", 604800, "7 days"},  {"1d", 86400, "1 day"},   {"1h", 3600, "1 hour"},
        {"30m", 0, "30 hours"},     {"h", 0, "0 hours"},       {"", 0, "0 hours"},       {"xd", 0, "0 days"},
        {"7D", 0, "7 hours"},       {"+2d", 172800, "2 days"}, {" 2d", 0, "0 days"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TimeWindow::seconds(QString::fromLatin1(c.word)), c.seconds) << c.word;
        EXPECT_EQ(TimeWindow::words(QString::fromLatin1(c.word)), QString::fromLatin1(c.words)) << c.word;
    }
}

// One number can mean three things, told apart by its size: 90 is a wait in seconds from now,
// while the larger values are epoch seconds or epoch milliseconds. The wait ends at 10:01:30 and
// shows as 10:01, the seconds being cut.
TEST(RetryTimeTest, ShowsTheClockTimeALimitEnds)
{
    const QDateTime now = utcTime(2024, 3, 9, 10, 0, 0);
    const QTimeZone paris("Europe/Paris");
    EXPECT_EQ(RetryTime::clock(90, now, QTimeZone::utc()), QStringLiteral("10:01"));
    EXPECT_EQ(RetryTime::clock(90, now, paris), QStringLiteral("11:01"));
    const double epochSeconds = double(utcTime(2024, 3, 9, 12, 45).toSecsSinceEpoch());
    EXPECT_EQ(RetryTime::clock(epochSeconds, now, paris), QStringLiteral("13:45"));
    EXPECT_EQ(RetryTime::clock(epochSeconds * 1000, now, QTimeZone::utc()), QStringLiteral("12:45"));
    // A missing, zero, negative or NaN value gives no time at all, so the caller has to handle an
    // empty answer.
    for (const std::optional<double> none : {std::optional<double>(), std::optional<double>(0.0),
                                             std::optional<double>(-3.0), std::optional<double>(std::nan(""))})
        EXPECT_EQ(RetryTime::clock(none, now, QTimeZone::utc()), std::nullopt);
}

TEST(DurationsTest, TextSpanWordAndSpoken)
{
    // Seconds are rounded before they are split into units, so 59.5 becomes 60 and reads "1m 0s".
    // From an hour up the seconds are left out: 7325 is 2 h 2 min 5 s and reads "2h 2m".
    const QList<std::pair<double, const char *>> texts = {
        {0, "0s"}, {45, "45s"}, {59.5, "1m 0s"}, {60, "1m 0s"}, {125, "2m 5s"}, {3599, "59m 59s"},
        {3600, "1h 0m"}, {3720, "1h 2m"}, {7325, "2h 2m"}, {44.4, "44s"},
    };
    for (const auto &[seconds, text] : texts)
        EXPECT_EQ(Durations::text(seconds), QString::fromLatin1(text)) << seconds;

    // A span cuts instead of rounding, so 59 seconds is "0m", and negative input also gives "0m".
    // Once there are days the minutes go: 2 days and 59 minutes reads "2d". A zero second unit is
    // left out.
    const QList<std::pair<double, const char *>> spans = {
        {90000, "1d 1h"}, {86400, "1d"}, {3600, "1h"}, {59, "0m"}, {-500, "0m"}, {2700, "45m"},
        {12000, "3h 20m"}, {100800, "1d 4h"}, {172800 + 59 * 60, "2d"},
    };
    for (const auto &[seconds, text] : spans)
        EXPECT_EQ(Durations::span(seconds), QString::fromLatin1(text)) << seconds;

    // word() and spoken() take minutes, unlike the two functions above, which take seconds. word()
    // turns to hours for whole hours only, so 90 stays "90m". spoken() returns empty text for 0.
    EXPECT_EQ(Durations::word(0), QStringLiteral("0h"));
    EXPECT_EQ(Durations::word(120), QStringLiteral("2h"));
    EXPECT_EQ(Durations::word(90), QStringLiteral("90m"));
    EXPECT_EQ(Durations::spoken(90), QStringLiteral("1 hr 30 min"));
    EXPECT_EQ(Durations::spoken(60), QStringLiteral("1 hr"));
    EXPECT_EQ(Durations::spoken(45), QStringLiteral("45 min"));
    EXPECT_EQ(Durations::spoken(0), QString());
}
