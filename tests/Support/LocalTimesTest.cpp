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
