#pragma once
// The decisions the island's views draw from, kept out of QML so they can be
// checked as plain tables: which card shows, a ring's band and tint, the
// activity ring, the spoken text of a cell, the orb's and handle's resting
// arcs and the stagger of cells and orb while unfolding.

#include "Bar/NotchEdge.h"
#include "Notch/NotchState.h"

#include <QtCore/QString>

#include <optional>

namespace NotchLook {

// A ring's band: how much of its window is used.
enum class Band { ample, watch, critical, exhausted };
// The island's named colours a ring or mark is drawn in; the palette turns
// them into colours for the appearance in use.
enum class Tint { accent, watch, critical, textPrimary, textSecondary, generationSlow, ample, generationFast };

struct Limits {
    double watch = 0.5;
    double critical = 0.7;
};

// Blocked first, then the window's own band, then the fraction (absent counts
// as 0) against the limits.
Band band(std::optional<double> fraction, bool blocked, std::optional<Band> bandOverride, Limits limits = {});
Tint bandTint(Band band);
// The tint's name, as the views' ink knows it.
QString tintName(Tint tint);
// A local model's last generation speed in tokens a second (absent: no reading).
Tint speedTint(std::optional<double> tokensPerSecond);
// How much of the circle the local arc covers: all of it without a context
// fraction, else the fraction within 0.06 ... 1.
double localArcFraction(std::optional<double> contextFraction);
double glyphOpacity(Band band, bool reduceTransparency);
double staleOpacity(bool stale, bool reduceTransparency);

using Activity = NotchActivity;
struct ActivityRing {
    enum class Kind { none, spinningDots, shimmer };
    Kind kind = Kind::none;
    Tint tint = Tint::textPrimary;
    double periodSeconds = 0;
    bool breathes = false;
    bool operator==(const ActivityRing &) const = default;
};
// `present` is false only for an idle (or absent) activity: a success draws
// an empty layer.
ActivityRing activityRing(const std::optional<Activity> &activity);
// The weekly ring steps aside inside the main ring while an agent works.
bool showsWeeklyRing(bool inside, bool hasWeeklyFraction, const std::optional<Activity> &activity);

// The cell's headline under its ring: the headline row's text, "—" without
// a reading.
QString headlineText(const NotchCell &cell);
// A row's value as a ring or card prints it: the used text when the row
// prefers it, else the used share as a percentage, else its count or detail.
QString rowText(const NotchRow &row);
// A row's band, its own override first.
Band rowBand(const NotchRow &row, bool blocked, Limits limits = {});
bool hasReading(const NotchCell &cell);
// What assistive technologies read for a whole cell.
QString spokenText(const NotchCell &cell);

// The card beside the island, first match wins.
enum class Card { none, agent, reset, tooltip };
struct CardInputs {
    bool hasAgentView = false;            // the presenter installed an agent view builder
    std::optional<QString> resetProvider; // the active usage-reset alert's cell, if any
};
Card card(const NotchState &state, const CardInputs &inputs);
// The cell a reset card points at, when one shows.
std::optional<int> resetCardIndex(const NotchState &state, const CardInputs &inputs);

// Resting arcs as fractions of the circle, clockwise from three o'clock.
struct Arc {
    double from = 0;
    double to = 0;
    bool operator==(const Arc &) const = default;
};
Arc orbArc(NotchEdge edge);
Arc moveHandleArc(NotchEdge edge);

// Seconds each cell waits while unfolding; the orb and handle arrive after
// the cells.
double cellDelay(int index);
double orbDelay(int cellCount);

// Whether an endless animation may run: only while it is visible, the
// island is unfolded and motion is not reduced.
bool endlessMotion(bool visible, bool expanded, bool reduceMotion);

} // namespace NotchLook

namespace NotchLook {
// A glyph is a symbol (drawn in the primary ink) or a provider's mark (drawn
// in its brand colour, the snowflake blue when the catalogue lacks it).
bool isSymbolGlyph(const QString &glyph);
// 0xRRGGBB, or none for the primary ink (symbols, and every stale cell).
std::optional<quint32> glyphBrandColor(const QString &glyph, bool stale);
constexpr quint32 snowflakeBlue = 0x29B5E8;
} // namespace NotchLook
