/*
 * Turns a provider's snapshot into the values the island displays. cell() copies the snapshot's
 * fields, passes each limit window through row(), and fills the optional sections only when the
 * snapshot has something for them. Times are judged against the reading's own clock and calendar,
 * so one reading gives consistent rows.
 */
#include "Notch/UsageCells.h"

#include "Usage/UsageNumbers.h"

namespace UsageCells {

// The reset watcher names its alerts' glyphs through this too, so an alert and its cell show the
// same mark.
QString glyphName(const ProviderGlyph &glyph)
{
    switch (glyph.kind) {
    case ProviderGlyph::Kind::snowflake: return QStringLiteral("snowflake");
    case ProviderGlyph::Kind::agents: return QStringLiteral("person.2.fill");
    default: return glyph.name;
    }
}

// A window takes one of three forms: money, a count or text without a share, or a share with its
// reset time. The ring text comes last: the window's own text wins, and without a share the
// remaining count goes before the used one. A share without its own text leaves it unset.
NotchRow row(const LimitWindow &w, Fidelity fidelity, const Reading &reading)
{
    NotchRow row;
    row.id = w.id;
    row.label = w.label;
    row.group = w.group;
    row.usedFraction = w.usedFraction;
    row.prefersUsedText = w.prefersUsedText;
    if (w.bandOverride)
        row.bandOverride = int(*w.bandOverride);
    // The share is what was spent out of spent plus remaining: 30 spent and 10 left give 0.75. An
    // overdrawn budget (12 spent, -2 left) would give 1.2 and is clamped to 1, and a total of zero
    // or less gives 0 instead of a division. The early return keeps the ring text unset for money.
    if (w.money) {
        const double total = w.money->spent + w.money->remaining;
        const double f = total > 0 ? std::clamp(w.money->spent / total, 0.0, 1.0) : 0.0;
        row.money = true;
        row.currency = w.money->currency;
        row.used = w.money->spent;
        row.remaining = w.money->remaining;
        row.usedFraction = f;
        row.trailing = (fidelity == Fidelity::official ? QString() : QStringLiteral("~")) + UsageNumbers::percentText(f)
            + QStringLiteral("% used");
        row.detail = w.detail.value_or(QString());
        return row;
    }
    if (!w.usedFraction && (w.used || w.detail)) {
        // One line: the label and what it reads.
        row.used = w.used ? std::optional<double>(double(*w.used)) : std::nullopt;
        row.detail = w.detail.value_or(QString());
        row.trailing = w.detail ? *w.detail : w.usedText ? *w.usedText : QString::number(w.used.value_or(0));
    } else {
        // Windows with nothing to show but a label land here too, with no share. The "~" marks a
        // share that does not come from an official source.
        row.trailing = w.resetsAt ? ResetCopy::text(*w.resetsAt, reading.now, reading.calendar, reading.resetFormat) : QString();
        QString summary = (w.usedFraction && fidelity != Fidelity::official) ? QStringLiteral("~") : QString();
        summary += w.detail ? *w.detail : w.summary();
        if (reading.showsPace)
            if (const auto pace = w.pace(reading.now)) {
                summary += QStringLiteral(" · ") + pace->summary();
                row.paceAhead = pace->points > 0;
            }
        row.detail = summary;
    }
    // What the ring prints when this window is the headline.
    if (w.usedText)
        row.usedText = *w.usedText;
    else if (!w.usedFraction && w.remaining)
        row.usedText = UsageNumbers::compactCount(*w.remaining);
    else if (!w.usedFraction && w.used)
        row.usedText = UsageNumbers::compactCount(*w.used);
    return row;
}

NotchCell cell(const ProviderSnapshot &s, const Reading &reading)
{
    NotchCell cell;
    cell.id = s.id;
    cell.displayName = s.displayName;
    cell.glyph = glyphName(s.glyph);
    cell.statusMessage = s.statusMessage();
    for (const LimitWindow &w : s.windows)
        cell.windows << row(w, s.fidelity, reading);
    cell.headlineID = s.headlineID;
    cell.weeklyID = s.weeklyID;
    cell.plan = s.plan;
    if (s.block)
        cell.blockSummary = s.block->summary(reading.now, reading.calendar);
    if (s.kind == ProviderKind::localRuntime)
        cell.headlineText = s.headlineText();
    if (s.localModel) {
        cell.localModelName = s.localModel->name;
        cell.showsLocalPerformance = s.showsLocalPerformance;
        cell.hasLocalLedger = s.localLedger.has_value();
        cell.modelSection = UsageCardSections::ModelSection{*s.localModel, s.localPerformance, s.showsLocalPerformance, s.localLedger};
    }
    if (s.tokenUsage) {
        cell.tokenUsage = true;
        cell.tokenUsageRecord = s.tokenUsage;
    }
    if (s.resetCredits && s.resetCredits->availableCount > 0) {
        cell.resetCreditsAvailable = int(s.resetCredits->availableCount);
        cell.resetCredits = s.resetCredits;
    }
    cell.usageDetailGroups = s.usageDetailGroups;
    // When there is real usage to show, the count of visible groups replaces the snapshot's own
    // count set just above.
    if (s.usageDetail && s.usageDetail->hasUsage()) {
        cell.usageDetail = s.usageDetail;
        cell.usageDetailGroups = int(s.usageDetail->visibleGroups().size());
    }
    cell.agents = s.agents;
    cell.opensAgentCards = s.opensAgentCards;
    cell.keepsSessionOrder = s.keepsSessionOrder;
    cell.sourceProviderID = s.sourceProviderID;
    if (s.action)
        cell.action = NotchCardAction{s.action->title, s.action->url, s.action->acknowledges};
    // A snapshot without a reading counts as stale whatever its status says.
    cell.stale = s.status.kind == ProviderStatus::Kind::stale || !s.hasReading();
    cell.blocked = s.block.has_value();
    return cell;
}

} // namespace UsageCells
