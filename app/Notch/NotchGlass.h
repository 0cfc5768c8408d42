#pragma once
// How the island's surfaces are painted. The glass of the chosen surface
// style is a translucent tinted surface here, which needs a compositor:
// without one, or when the user asked for less transparency, every surface
// is solid. The choices are named; the palette turns them into colours.

#include "Notch/NotchLayout.h"

#include <QtGui/QColor>

namespace NotchGlass {

struct Setting {
    NotchSurfaceStyle style = NotchSurfaceStyle::glass;
    bool compositing = false;        // translucent windows show what lies below
    bool reduceTransparency = false; // the desktop asked for opaque surfaces
    bool dark = true;                // the colour scheme
};

// The surface is glass (translucent), else solid in the island's colour.
bool glassy(const Setting &setting);
// The clear glass variant (dark glass) instead of the regular one.
bool clearVariant(const Setting &setting);

enum class Dim { none, darkGlassDim, darkGlassTooltipDim, liquidGlassTooltipDim };
// Laid under the island, the move handle and the orb.
Dim islandDim(const Setting &setting);
// Laid under a card's glass.
Dim cardDim(const Setting &setting);
// Secondary text on cards must stay readable on light glass behind dark text.
bool needsReadableDim(const Setting &setting);
enum class Ink { textSecondary, readableTooltipTextSecondary };
Ink secondaryInk(const Setting &setting);
// A card's ground as drawn: the glass laid over its dim, made opaque enough
// that its text reads over any desktop. Nothing here blurs what lies below,
// so a bright window under a card must not show through its rows: the
// ground's alpha is raised until the primary and the secondary ink keep a
// contrast of at least `minimumContrast` over white and over black.
QColor cardGround(const Setting &setting);
constexpr double minimumContrast = 4.5;
// The colours a card's text is drawn in (the palette's).
QColor primaryInkColor(const Setting &setting);
QColor secondaryInkColor(const Setting &setting);
// The contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor &a, const QColor &b);
// `top` laid over `under`.
QColor over(const QColor &top, const QColor &under);

// Cards draw a hairline border when transparency is reduced.
bool cardBorder(const Setting &setting);

} // namespace NotchGlass
