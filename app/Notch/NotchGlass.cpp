/*
 * Turns a Setting into the dims, inks and ground of the island's surfaces, with pure functions
 * that keep no state. Predicates on style, compositing and scheme pick a named Dim or Ink, and
 * only then are names mapped to colours. cardGround joins the two halves: it mixes glass with the
 * dim from cardDim, then tests the mix against the inks of the same Setting. Changing an ink or a
 * dim can therefore change how opaque cards become.
 */
#include "Notch/NotchGlass.h"

#include <algorithm>
#include <cmath>

namespace NotchGlass {

bool glassy(const Setting &s)
{
    return s.style != NotchSurfaceStyle::solid && s.compositing && !s.reduceTransparency;
}

bool clearVariant(const Setting &s) { return glassy(s) && s.style == NotchSurfaceStyle::darkGlass; }

Dim islandDim(const Setting &s)
{
    // reduceTransparency is not consulted, so dark glass keeps its dim even where glassy() is
    // false.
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

// Any glass in the dark scheme takes the lighter secondary ink: without a
// blur the plain one would need an all but opaque ground to read.
Ink secondaryInk(const Setting &s)
{
    return needsReadableDim(s) || (glassy(s) && s.dark) ? Ink::readableTooltipTextSecondary : Ink::textSecondary;
}

QColor primaryInkColor(const Setting &s) { return s.dark ? QColor(Qt::white) : QColor(Qt::black); }

QColor secondaryInkColor(const Setting &s)
{
    if (!s.dark)
        return QColor(107, 107, 107);
    return secondaryInk(s) == Ink::readableTooltipTextSecondary ? QColor(194, 194, 194) : QColor(128, 128, 128);
}

QColor over(const QColor &top, const QColor &under)
{
    // Colours are kept unpremultiplied, so mix divides by the joint alpha. Glass of 0.62 over a
    // dim of 0.35 gives 0.62 + 0.35 × 0.38 = 0.753.
    const double a = top.alphaF() + under.alphaF() * (1 - top.alphaF());
    // Two fully transparent colours would otherwise divide by zero.
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    const auto mix = [&](double t, double u) { return (t * top.alphaF() + u * under.alphaF() * (1 - top.alphaF())) / a; };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())), float(a));
}

namespace {

double luminance(const QColor &c)
{
    // Channels are made linear before they are weighted. Alpha is ignored, so callers must first
    // lay a translucent colour over an opaque one.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

QColor dimColor(Dim dim)
{
    switch (dim) {
    case Dim::darkGlassDim: return QColor::fromRgbF(0, 0, 0, 0.6f);
    case Dim::darkGlassTooltipDim: return QColor::fromRgbF(0, 0, 0, 0.8f);
    case Dim::liquidGlassTooltipDim: return QColor::fromRgbF(0, 0, 0, 0.35f);
    case Dim::none: break;
    }
    return QColor(0, 0, 0, 0);
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The order of the arguments does not matter. The 0.05 keeps black from dividing by zero and
    // makes white on black 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor cardGround(const Setting &s)
{
    if (!glassy(s))
        return QColor(Qt::black);
    const QColor glass = clearVariant(s) ? QColor::fromRgbF(0.08f, 0.08f, 0.09f, 0.45f)
                                         : QColor::fromRgbF(0.07f, 0.07f, 0.08f, 0.62f);
    QColor ground = over(glass, dimColor(cardDim(s)));
    const QColor inks[] = {primaryInkColor(s), secondaryInkColor(s)};
    const auto reads = [&](const QColor &g) {
        for (const QColor &desktop : {QColor(Qt::white), QColor(Qt::black)}) {
            const QColor seen = over(g, desktop);
            for (const QColor &ink : inks)
                if (contrast(ink, seen) < minimumContrast)
                    return false;
        }
        return true;
    };
    // Only alpha rises, in steps of 0.01, and the clamp at 1 ends the loop. Dark regular glass
    // starts at 0.753 and already passes: its secondary ink keeps about 5 over white.
    while (ground.alphaF() < 1 && !reads(ground))
        ground.setAlphaF(std::min(1.0f, ground.alphaF() + 0.01f));
    return ground;
}

bool cardBorder(const Setting &s) { return s.reduceTransparency; }

} // namespace NotchGlass
