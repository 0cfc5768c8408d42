/*
 * Stateless functions that turn usage fractions, activities and the island's state into bands,
 * tints, texts, arcs and delays. A row's numbers pass through rowBand into band, and bandTint,
 * tintName and glyphOpacity take the result on towards drawing. Texts build on each other in the
 * same way: spokenText uses headlineText, which uses rowText. Nothing is kept between calls, so
 * results follow from the arguments alone.
 */
#include "Notch/NotchLook.h"

#include "Usage/UsageNumbers.h"

#include "Connectors/ConnectorProviders.h"

#include <algorithm>
#include <cmath>

namespace NotchLook {

Band band(std::optional<double> fraction, bool blocked, std::optional<Band> bandOverride, Limits limits)
{
    if (blocked)
        return Band::exhausted;
    if (bandOverride)
        return *bandOverride;
    // An absent fraction counts as unused. With the default limits 0.49 is ample, 0.5 is watch,
    // 0.7 is critical and 1.0 is exhausted, since each limit belongs to the band above it. The
    // tests run upwards, so the limits must rise and stay at or below 1 for every band to be
    // reachable.
    const double f = fraction.value_or(0);
    if (f < limits.watch)
        return Band::ample;
    if (f < limits.critical)
        return Band::watch;
    if (f < 1)
        return Band::critical;
    return Band::exhausted;
}

Tint bandTint(Band band)
{
    switch (band) {
    case Band::ample:
        return Tint::accent;
    case Band::watch:
        return Tint::watch;
    case Band::critical:
    // Both upper bands share one tint; glyphOpacity tells them apart by dimming exhausted only.
    case Band::exhausted:
        break;
    }
    return Tint::critical;
}

QString tintName(Tint tint)
{
    switch (tint) {
    case Tint::accent:
        return QStringLiteral("accent");
    case Tint::watch:
        return QStringLiteral("watch");
    case Tint::critical:
        return QStringLiteral("critical");
    case Tint::textPrimary:
        return QStringLiteral("textPrimary");
    case Tint::textSecondary:
        return QStringLiteral("textSecondary");
    case Tint::generationSlow:
        return QStringLiteral("generationSlow");
    case Tint::ample:
        return QStringLiteral("ample");
    case Tint::generationFast:
        return QStringLiteral("generationFast");
    }
    // Reached only by a value outside the enumerators, which then gets the primary ink's name.
    return QStringLiteral("textPrimary");
}

Tint speedTint(std::optional<double> speed)
{
    if (!speed)
        return Tint::textSecondary;
    // Upper bounds are exclusive: a speed of 10 is already watch, 20 is ample and 40 is
    // generationFast.
    if (*speed < 10)
        return Tint::generationSlow;
    if (*speed < 20)
        return Tint::watch;
    if (*speed < 40)
        return Tint::ample;
    return Tint::generationFast;
}

double localArcFraction(std::optional<double> contextFraction)
{
    if (!contextFraction)
        return 1;
    // The floor of 0.06 comes after the clamp, so a fraction of 0 still leaves a short visible
    // arc, while 1.3 becomes a full circle.
    return std::max(std::clamp(*contextFraction, 0.0, 1.0), 0.06);
}

double glyphOpacity(Band band, bool reduceTransparency)
{
    if (band != Band::exhausted)
        return 1;
    // Reduced transparency keeps the glyph dimmed, but closer to opaque.
    return reduceTransparency ? 0.7 : 0.35;
}

double staleOpacity(bool stale, bool reduceTransparency)
{
    if (!stale)
        return 1;
    return reduceTransparency ? 0.75 : 0.45;
}

ActivityRing activityRing(const std::optional<Activity> &activity)
{
    if (!activity)
        return {};
    switch (activity->state) {
    case Activity::State::working:
        // A single queued item is enough to replace the shimmer with the faster spinning dots.
        if (activity->queued >= 1)
            return {ActivityRing::Kind::spinningDots, Tint::textPrimary, 1.1, false};
        return {ActivityRing::Kind::shimmer, Tint::textPrimary, 1.4, false};
    case Activity::State::waiting:
        return {ActivityRing::Kind::shimmer, Tint::watch, 2.2, true};
    // Both states give the default ring, whose kind is none.
    case Activity::State::success:
    case Activity::State::idle:
        break;
    }
    return {};
}

bool showsWeeklyRing(bool inside, bool hasWeeklyFraction, const std::optional<Activity> &activity)
{
    if (!hasWeeklyFraction)
        return false;
    // Any state but idle counts here, so waiting and success hide an inside ring too. A ring
    // outside is unaffected by the activity.
    const bool working = inside && activity && activity->state != Activity::State::idle;
    return !working;
}

bool hasReading(const NotchCell &cell) { return cell.headline() != nullptr; }

QString rowText(const NotchRow &row)
{
    if (row.prefersUsedText && !row.usedText.isEmpty())
        return row.usedText;
    // The share is clamped before formatting: 12.0 is passed on as 9.99 and a negative share as 0.
    if (row.usedFraction)
        return UsageNumbers::percentText(std::clamp(*row.usedFraction, 0.0, 9.99)) + QLatin1Char('%');
    if (!row.usedText.isEmpty())
        return row.usedText;
    return row.detail;
}

QString headlineText(const NotchCell &cell)
{
    const NotchRow *row = cell.headline();
    // The cell's own headlineText is used only without a headline row. A row whose text is empty
    // gets the dash, not that fallback.
    const QString text = row ? rowText(*row) : cell.headlineText.value_or(QString());
    return text.isEmpty() ? QStringLiteral("—") : text;
}

Band rowBand(const NotchRow &row, bool blocked, Limits limits)
{
    std::optional<Band> override;
    // The stored number is cast to Band by position, so the order of the enumerators matters.
    // Clamping turns -1 into ample and 7 into exhausted; a new band would need a new upper bound.
    if (row.bandOverride)
        override = Band(std::clamp(*row.bandOverride, 0, 3));
    return band(row.usedFraction, blocked, override, limits);
}

QString spokenText(const NotchCell &cell) { return cell.displayName + QStringLiteral(", ") + headlineText(cell); }

std::optional<int> resetCardIndex(const NotchState &state, const CardInputs &inputs)
{
    // Hovering a cell suppresses the reset card, which lets card() go on to the tooltip.
    if (!inputs.resetProvider || !state.isExpanded || state.hoveredIndex)
        return std::nullopt;
    for (int i = 0; i < state.cellCount(); ++i)
        if (state.cells[i].id == *inputs.resetProvider)
            return i;
    return std::nullopt;
}

Card card(const NotchState &state, const CardInputs &inputs)
{
    if (state.showsAgentSession() && state.agentSessionIndex() && state.agentSession && inputs.hasAgentView)
        return Card::agent;
    if (resetCardIndex(state, inputs))
        return Card::reset;
    if (state.isExpanded && state.hoveredCell())
        return Card::tooltip;
    return Card::none;
}

Arc orbArc(NotchEdge edge)
{
    switch (edge) {
    case NotchEdge::right:
        return {0.75, 1.0};
    case NotchEdge::left:
    case NotchEdge::top:
        return {0.5, 0.75};
    case NotchEdge::bottom:
        break;
    }
    return {0.25, 0.5};
}

Arc moveHandleArc(NotchEdge edge)
{
    // The start is measured from the orb arc's own start and wrapped into one turn. For the top
    // edge 1.25 - 0.5 gives 0.75 to 1.0; for the bottom 1.25 - 0.25 is a whole turn, so it gives 0
    // to 0.25.
    const double b = NotchEdges::isVertical(edge) ? 0.75 : 1.25;
    double s = std::fmod(b - orbArc(edge).from, 1.0);
    if (s < 0)
        s += 1;
    return {s, s + 0.25};
}

// Delays grow by 0.045 s and stop at 0.18 s, so cells from index 4 on start together.
double cellDelay(int index) { return std::min(std::max(index, 0) * 0.045, 0.18); }

double orbDelay(int cellCount) { return std::min(0.045 * std::max(cellCount, 0), 0.18); }

bool endlessMotion(bool visible, bool expanded, bool reduceMotion) { return visible && expanded && !reduceMotion; }

} // namespace NotchLook

namespace NotchLook {

bool isSymbolGlyph(const QString &glyph)
{
    // A dot anywhere marks a symbol name; the listed names are symbols without one. A new symbol
    // without a dot has to be added here, or it is coloured as a provider's mark.
    return glyph.contains(QLatin1Char('.')) || glyph == QLatin1String("ellipsis") || glyph == QLatin1String("sparkles")
        || glyph == QLatin1String("agents") || glyph == QLatin1String("gearshape");
}

std::optional<quint32> glyphBrandColor(const QString &glyph, bool stale)
{
    if (stale || isSymbolGlyph(glyph))
        return std::nullopt;
    if (glyph == QLatin1String("snowflake"))
        return snowflakeBlue;
    if (const auto facts = ProviderFacts::named(glyph))
        return facts->chartColor;
    return snowflakeBlue;
}

} // namespace NotchLook
