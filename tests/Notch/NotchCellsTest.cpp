// The token, mute and "more" cells as tables.
#include "Notch/NotchCells.h"

#include "Alerts/Snooze.h"
#include "Connectors/TokenExpiry.h"

#include <gtest/gtest.h>

namespace {

TEST(NotchCells, TokenCellsFillAsTheExpiryNears)
{
    struct Case { qint64 days; std::optional<double> fraction; std::optional<int> band; QString usedText; };
    // A seven-day window decides the fill: with 3 days left the ring shows (7 - 3) / 7 = 4/7, and
    // with 7 or 9 left it stays at 0. An empty fraction marks a token that has run out, at zero
    // days or below.
    const Case cases[] = {
        {9, 0.0, 1, QStringLiteral("9d")},
        {7, 0.0, 1, QStringLiteral("7d")},
        {3, 4.0 / 7.0, 1, QStringLiteral("3d")},
        {1, 6.0 / 7.0, 2, QStringLiteral("1d")},
        {0, std::nullopt, std::nullopt, QString()},
        {-2, std::nullopt, std::nullopt, QString()},
    };
    const QTimeZone zone = QTimeZone::utc();
    for (const Case &c : cases) {
        TokenReminder reminder;
        reminder.provider = QStringLiteral("github");
        reminder.connector = QStringLiteral("work");
        reminder.expires = QStringLiteral("2026-12-20");
        reminder.daysLeft = c.days;
        const NotchCell cell = NotchCells::token(reminder, QStringLiteral("GitHub"), zone);
        SCOPED_TRACE(c.days);
        EXPECT_EQ(cell.id, QStringLiteral("quenlark.token.github/work"));
        EXPECT_EQ(cell.displayName, QStringLiteral("work token"));
        EXPECT_EQ(cell.plan, QStringLiteral("GitHub connector"));
        EXPECT_EQ(cell.glyph, QStringLiteral("github"));
        // An expired token has no row, just a status message, so the loop must move on here before
        // it reads the first window. ASSERT_TRUE stops the test before the dereference if the
        // message is absent.
        if (!c.fraction) {
            EXPECT_TRUE(cell.windows.isEmpty());
            ASSERT_TRUE(cell.statusMessage);
            EXPECT_TRUE(cell.statusMessage->endsWith(QStringLiteral(". Click to paste a new token.")));
            continue;
        }
        ASSERT_EQ(cell.windows.size(), 1);
        const NotchRow &row = cell.windows.first();
        EXPECT_NEAR(*row.usedFraction, *c.fraction, 1e-12);
        EXPECT_EQ(row.bandOverride, c.band);
        EXPECT_EQ(row.usedText, c.usedText);
        EXPECT_TRUE(row.prefersUsedText);
        EXPECT_TRUE(row.detail.endsWith(QStringLiteral(" · click to paste a new token")));
        // This compares addresses, so the headline must point into this cell's own window list,
        // not at a copy of the row.
        EXPECT_EQ(cell.headline(), &row);
    }
    // With an empty display name the plan text falls back to the provider id.
    TokenReminder unknown;
    unknown.provider = QStringLiteral("acme");
    unknown.connector = QStringLiteral("x");
    unknown.daysLeft = 4;
    EXPECT_EQ(NotchCells::token(unknown, QString(), QTimeZone::utc()).plan, QStringLiteral("acme connector"));
}

TEST(NotchCells, TheMuteRingFillsAsTheMuteRunsOut)
{
    const QDateTime opened = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());
    struct Case { qint64 length; qint64 elapsed; double fraction; QString left; };
    // The fill is elapsed time over length: 900 of 3600 seconds gives 0.25 and leaves 2700
    // seconds, shown as 45m. Past the end the fill stops at 1 and the text at 1m, so neither
    // overshoots nor drops to zero.
    const Case cases[] = {
        {3600, 900, 0.25, QStringLiteral("45m")},
        {3600, 0, 0, QStringLiteral("1h")},
        {3600, 7200, 1, QStringLiteral("1m")},
        {0, 0, 0, QStringLiteral("1m")}, // counts as one second long
        {0, 5, 1, QStringLiteral("1m")},
    };
    for (const Case &c : cases) {
        // Packs both inputs into one trace number: 3600 and 900 print as 360000900.
        SCOPED_TRACE(c.length * 100000 + c.elapsed);
        const MuteWindow window(opened, opened.addSecs(c.length));
        const NotchCell cell = NotchCells::mute(window, opened.addSecs(c.elapsed), QTimeZone::utc());
        EXPECT_EQ(cell.id, QStringLiteral("quenlark.mute"));
        EXPECT_EQ(cell.displayName, QStringLiteral("Alerts muted"));
        EXPECT_EQ(cell.glyph, QStringLiteral("bell.slash.fill"));
        ASSERT_EQ(cell.windows.size(), 1);
        const NotchRow &row = cell.windows.first();
        EXPECT_NEAR(*row.usedFraction, c.fraction, 1e-12);
        EXPECT_EQ(row.usedText, c.left);
        // The band stays 0 even when the ring is full, unlike a token cell, whose band rises to 2
        // on its last day.
        EXPECT_EQ(row.bandOverride, 0);
        EXPECT_TRUE(row.detail.startsWith(QStringLiteral("Until ")));
        EXPECT_TRUE(row.detail.endsWith(QStringLiteral(" · hold the ring to end it")));
    }
}

TEST(NotchCells, MoreCellCountsTheHiddenMonitors)
{
    const NotchCell one = NotchCells::more(1);
    EXPECT_EQ(one.displayName, QStringLiteral("1 more monitor"));
    EXPECT_EQ(one.windows.first().usedText, QStringLiteral("+1"));
    const NotchCell twelve = NotchCells::more(12);
    EXPECT_EQ(twelve.displayName, QStringLiteral("12 more monitors"));
    EXPECT_EQ(twelve.windows.first().usedText, QStringLiteral("+12"));
    // The ring stays empty however large the count is; the text carries the number.
    EXPECT_EQ(twelve.windows.first().usedFraction, 0.0);
    EXPECT_EQ(twelve.id, QStringLiteral("quenlark.more"));
    EXPECT_EQ(twelve.glyph, QStringLiteral("ellipsis"));
}

} // namespace
