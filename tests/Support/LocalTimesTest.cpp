// Times of day in hours and minutes, whatever short form the locale has.
#include "Support/LocalTimes.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

namespace {

TEST(LocalTimes, HoursAndMinutesWithoutSecondsInEveryLocale)
{
    const QTime time(14, 5, 37);
    struct Case {
        QLocale locale;
        const char *expected;
    };
    for (const Case &c : {Case{QLocale::c(), "14:05"}, Case{QLocale(QLocale::English, QLocale::UnitedStates), "2:05\u202FPM"},
                          Case{QLocale(QLocale::German, QLocale::Germany), "14:05"},
                          Case{QLocale(QLocale::Finnish, QLocale::Finland), "14.05"}}) {
        const QString text = LocalTimes::hoursAndMinutes(c.locale, time);
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_FALSE(text.contains(QStringLiteral("37")));
        // Some locale data writes a plain space before the day period.
        QString expected = QString::fromUtf8(c.expected);
        if (!text.contains(u'\u202F'))
            expected.replace(u'\u202F', u' ');
        EXPECT_EQ(text, expected);
    }
    EXPECT_EQ(LocalTimes::hoursAndMinutes(QLocale::c(), QTime(0, 0, 59)), QStringLiteral("00:00"));
}

} // namespace

namespace {

// One rule for every date shown with its time: the locale's order of day,
// month and year, its short time, and its way of joining the two.
TEST(LocalTimes, DatesWithTheirTimeInTheLocalesOrder)
{
    const QDateTime moment(QDate(2026, 12, 18), QTime(3, 55, 12));
    struct Case {
        QLocale locale;
        const char *date;
        const char *dateAndTime;
    };
    for (const Case &c : {Case{QLocale::c(), "18 Dec 2026", "18 Dec 2026, 03:55"},
                          Case{QLocale(QLocale::English, QLocale::UnitedStates), "Dec 18, 2026", "Dec 18, 2026, 3:55\u202FAM"},
                          Case{QLocale(QLocale::English, QLocale::UnitedKingdom), "18 Dec 2026", "18 Dec 2026, 03:55"},
                          Case{QLocale(QLocale::German, QLocale::Germany), nullptr, nullptr}}) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const QString date = LocalTimes::abbreviatedDate(c.locale, moment.date());
        QString text = LocalTimes::dateAndTime(c.locale, moment);
        text.replace(u'\u202F', u' ');
        if (c.locale.language() == QLocale::German) {
            // ICU's German abbreviation of December carries a dot ("18. Dez. 2026").
            EXPECT_TRUE(date.startsWith(QStringLiteral("18. Dez"))) << date.toStdString();
            EXPECT_EQ(text, date + QStringLiteral(", 03:55"));
            continue;
        }
        EXPECT_EQ(date, QString::fromUtf8(c.date));
        EXPECT_EQ(text, QString::fromUtf8(c.dateAndTime).replace(u'\u202F', u' '));
    }
}

} // namespace
