#pragma once
// The island's shared lengths and card text metrics. Lengths are points of
// the island's unscaled drawing space, most of them multiples of the layout
// unit u = 88/117 point.

#include "Bar/NotchEdge.h"

#include <QtCore/QString>

#include <optional>

namespace NotchLayout {

constexpr double u = 88.0 / 117.0;

// The three line heights every card and cell is measured with. The
// application reads them from the system font once; tests give their own.
struct Lines {
    double percent = 17; // the percentage label under a cell's ring
    double title = 17;   // a card's title line
    double body = 12;    // one line of card body text
};
const Lines &systemLines();

// The width card body text wraps at, and a tooltip's length along a side
// edge's depth direction.
constexpr double bodyWrapWidth = 268 * u;
constexpr double tooltipLength = 300 * u;

double padStart(NotchEdge edge);
double padEnd(NotchEdge edge);
double cellAlong(NotchEdge edge, const Lines &lines);
double bodyDepth(NotchEdge edge, const Lines &lines);

// Height of a card body text wrapped to bodyWrapWidth, in whole body lines,
// measured with the system's body font. Safe from any thread; repeated texts
// are answered from a bounded cache.
double bodyTextHeight(const QString &text);
int cachedTextCount();
void clearTextCache();

double usageDetailHeight(int rows, bool pricing, const Lines &lines);
// The height of a reference card listing `sessionCap` sessions (a negative
// cap leaves the session block out).
double maxCardHeight(int sessionCap, bool hasTokenUsage, bool hasPlan, bool hasResetCredits, const Lines &lines);
// How far cards reach into the screen beyond the island body.
double tooltipDepth(NotchEdge edge, double cardHeight, bool agentCards);

} // namespace NotchLayout

// How the island's surface is painted. Without the glass material every
// style is drawn solid; the stored value is kept as chosen.
enum class NotchSurfaceStyle { glass, darkGlass, solid };
// Whether the island is always open, folded until the pointer comes near,
// or off the screen.
enum class NotchVisibility { alwaysShow, onHover, hidden };

namespace NotchStyles {
QString rawValue(NotchSurfaceStyle style);
std::optional<NotchSurfaceStyle> surfaceFromRaw(const QString &raw);
QString rawValue(NotchVisibility visibility);
std::optional<NotchVisibility> visibilityFromRaw(const QString &raw);
} // namespace NotchStyles
