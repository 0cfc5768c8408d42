/*
 * Checks the wording of elapsed times against a table of borderline ages, and the log's category
 * names, subsystem, standard error line and mask for private text.
 */
#include "WatchCenter/ElapsedCopy.h"
#include "WatchCenter/Log.h"

#include "Connectors/AppIdentity.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

TEST(ElapsedCopy, PhrasesAcrossTheBoundaries)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
    const struct {
        // An age under 45 s reads as just now; from there it rounds to the nearest minute: 89,900
        // ms is 1 min, 90,000 ms is 2 min, and 3,570,000 ms (59.5 min) already becomes 1 hr.
        qint64 ms;
        const char *text;
        const char *ago;
    } cases[] = {
        {-5000, "just now", "just now"},       {0, "just now", "just now"},
        {44990, "just now", "just now"},       {45000, "1 min", "1 min ago"},
        {89900, "1 min", "1 min ago"},         {90000, "2 min", "2 min ago"},
        {3569900, "59 min", "59 min ago"},     {3570000, "1 hr", "1 hr ago"},
        {3630000, "1 hr 1 min", "1 hr 1 min ago"}, {8100000, "2 hr 15 min", "2 hr 15 min ago"},
        {259200000, "72 hr", "72 hr ago"},
    };
    const QLocale c = QLocale::c();
    for (const auto &entry : cases) {
        // The -5000 case puts the start five seconds after now, which has to read as just now too.
        const QDateTime since = now.addMSecs(-entry.ms);
        EXPECT_EQ(ElapsedCopy::text(since, now, c), QString::fromUtf8(entry.text)) << entry.ms;
        EXPECT_EQ(ElapsedCopy::ago(since, now, c), QString::fromUtf8(entry.ago)) << entry.ms;
    }
}

TEST(Log, CategoriesAndSubsystem)
{
    EXPECT_STREQ(Log::watch().categoryName(), "watch");
    EXPECT_STREQ(Log::sessions().categoryName(), "sessions");
    // The notch window's details share the notch category: there is no "usage".
    EXPECT_STREQ(Log::usage().categoryName(), "notch");
    EXPECT_EQ(Log::subsystem(), AppIdentity::production().bundleID);
    // A critical message is printed under the word error, after the bundle ID and the category in
    // brackets.
    EXPECT_EQ(Log::stderrLine(QtCriticalMsg, QStringLiteral("watch"), QStringLiteral("check log: full")),
              AppIdentity::production().bundleID + QStringLiteral("[watch] error: check log: full\n"));
    EXPECT_EQ(Log::privateText(QStringLiteral("token abc")), QStringLiteral("<private>"));
}
