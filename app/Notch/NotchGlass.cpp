#include "Notch/NotchGlass.h"

namespace NotchGlass {

bool glassy(const Setting &s)
{
    return s.style != NotchSurfaceStyle::solid && s.compositing && !s.reduceTransparency;
}

bool clearVariant(const Setting &s) { return glassy(s) && s.style == NotchSurfaceStyle::darkGlass; }

Dim islandDim(const Setting &s)
{
    return s.style == NotchSurfaceStyle::darkGlass && s.compositing ? Dim::darkGlassDim : Dim::none;
}

bool needsReadableDim(const Setting &s)
{
    return s.style == NotchSurfaceStyle::glass && s.compositing && s.dark && !s.reduceTransparency;
}

Dim cardDim(const Setting &s)
{
    if (s.style == NotchSurfaceStyle::darkGlass && s.compositing)
        return Dim::darkGlassTooltipDim;
    return needsReadableDim(s) ? Dim::liquidGlassTooltipDim : Dim::none;
}

Ink secondaryInk(const Setting &s)
{
    return needsReadableDim(s) ? Ink::readableTooltipTextSecondary : Ink::textSecondary;
}

bool cardBorder(const Setting &s) { return s.reduceTransparency; }

} // namespace NotchGlass
