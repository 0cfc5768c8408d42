/*
 * Builds ready-to-draw cells for a token about to expire, a running mute and the monitors left
 * out. Each builder sets `headlineID` to the id of the one row it appends, so
 * NotchCell::headline() finds it, and fixes that row's band and text itself. A token with less
 * than a day left is the exception: its cell carries a status message and no row.
 */
#include "Notch/NotchCells.h"

#include "Notch/RestingBadgeText.h"

#include "Alerts/Snooze.h"
#include "Connectors/TokenExpiry.h"

#include <algorithm>

namespace NotchCells {

namespace {
constexpr int watchBand = 1;
constexpr int criticalBand = 2;
constexpr int ampleBand = 0;
} // namespace

QString providerGlyph(const QString &provider) { return provider; }

NotchCell token(const TokenReminder &reminder, const QString &providerName, const QTimeZone &zone)
{
    NotchCell cell;
    cell.id = QStringLiteral("quenlark.token.") + reminder.id();
    cell.displayName = reminder.connector + QStringLiteral(" token");
    cell.glyph = providerGlyph(reminder.provider);
    cell.headlineID = QStringLiteral("token");
    cell.plan = (providerName.isEmpty() ? reminder.provider : providerName) + QStringLiteral(" connector");
    const QString text = reminder.text(zone);
    const qint64 d = reminder.daysLeft;
    if (d < 1) {
        cell.statusMessage = text + QStringLiteral(". Click to paste a new token.");
        return cell;
    }
    NotchRow row;
    row.id = QStringLiteral("token");
    row.label = QStringLiteral("Token");
    // The ring fills over the last seven days: 7 days left give 0, 2 give 5/7 or about 0.71, 1
    // gives about 0.86. More than 7 would go negative and is clamped to 0.
    row.usedFraction = std::clamp((7.0 - double(d)) / 7.0, 0.0, 1.0);
    row.detail = text + QStringLiteral(" · click to paste a new token");
    row.usedText = QString::number(d) + QLatin1Char('d');
    row.bandOverride = d <= 1 ? criticalBand : watchBand;
    row.prefersUsedText = true;
    cell.windows << row;
    return cell;
}

NotchCell mute(const MuteWindow &window, const QDateTime &now, const QTimeZone &zone)
{
    NotchCell cell;
    cell.id = QStringLiteral("quenlark.mute");
    cell.displayName = QStringLiteral("Alerts muted");
    cell.glyph = QStringLiteral("bell.slash.fill");
    cell.headlineID = QStringLiteral("mute");
    cell.plan = QStringLiteral("Monitors keep checking");
    double total = double(window.opened.secsTo(window.until));
    // A window of a second or less, or one that ends before it opens, counts as one second, so the
    // division below never meets zero.
    if (total <= 1)
        total = 1;
    const double elapsed = double(window.opened.msecsTo(now)) / 1000.0;
    NotchRow row;
    row.id = QStringLiteral("mute");
    row.label = QStringLiteral("Muted");
    // Both sides are in seconds: 15 minutes into a 30-minute mute is 900 / 1800 = 0.5. A clock
    // before the opening gives 0, one past the end gives 1.
    row.usedFraction = std::clamp(elapsed / total, 0.0, 1.0);
    row.detail = QStringLiteral("Until ") + QuietPeriod::until(window.until, now, zone)
        + QStringLiteral(" · hold the ring to end it");
    row.usedText = RestingBadgeText::shortCountdown(window.until, now);
    row.bandOverride = ampleBand;
    row.prefersUsedText = true;
    cell.windows << row;
    return cell;
}

NotchCell more(int hidden)
{
    NotchCell cell;
    cell.id = QStringLiteral("quenlark.more");
    cell.displayName = hidden == 1 ? QStringLiteral("1 more monitor") : QString::number(hidden) + QStringLiteral(" more monitors");
    cell.glyph = QStringLiteral("ellipsis");
    cell.headlineID = QStringLiteral("more");
    cell.plan = QStringLiteral("Monitors with nothing new come after these");
    NotchRow row;
    row.id = QStringLiteral("more");
    row.label = QStringLiteral("Not in the island");
    // Zero rather than unset, because compactRowCount() would count a row that has a detail but no
    // fraction.
    row.usedFraction = 0.0;
    row.detail = QStringLiteral("Click to see every monitor");
    row.usedText = QLatin1Char('+') + QString::number(hidden);
    row.bandOverride = ampleBand;
    row.prefersUsedText = true;
    cell.windows << row;
    return cell;
}

} // namespace NotchCells
