/*
 * Turns a symbol name into a one-character string that can be drawn as text, through a fixed
 * lookup table with a bullet as the fallback.
 */
#include "Bar/BarGlyphs.h"

#include <QtCore/QHash>

namespace BarGlyphs {

QString glyph(const QString &symbol)
{
    // Built on the first call and shared by later ones. Names match whole and case-sensitively, so
    // "bell.slash.fill" needs its own entry: without it the lookup would not fall back to
    // "bell.slash" or "bell".
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("tray"), QStringLiteral("\u2610")},
        {QStringLiteral("tray.full"), QStringLiteral("\u2637")},
        {QStringLiteral("gearshape"), QStringLiteral("\u2699")},
        {QStringLiteral("bell"), QStringLiteral("\u266A")},
        {QStringLiteral("bell.slash"), QStringLiteral("\u2205")},
        {QStringLiteral("bell.slash.fill"), QStringLiteral("\u2298")},
        {QStringLiteral("pause"), QStringLiteral("\u2016")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("\u21BB")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("\u21C5")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("\u2193")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("\u2630")},
        {QStringLiteral("chart.bar"), QStringLiteral("\u2587")},
        {QStringLiteral("ellipsis"), QStringLiteral("\u22EF")},
        {QStringLiteral("eye"), QStringLiteral("\u25C9")},
        {QStringLiteral("moon.zzz"), QStringLiteral("z")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("\u2197")},
        {QStringLiteral("chevron.right"), QStringLiteral("\u203A")},
        {QStringLiteral("power"), QStringLiteral("\u233D")}, // circle stile: the fonts here have no power sign
        {QStringLiteral("key"), QStringLiteral("\u26B7")},
        {QStringLiteral("sparkles"), QStringLiteral("\u2726")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("\u2234")},
        {QStringLiteral("rectangle.righthalf.inset.filled"), QStringLiteral("\u25E8")},
    };
    // A name without an entry, the empty one included, gives a bullet, so a caller still has a
    // mark to draw instead of a gap.
    return glyphs.value(symbol, QStringLiteral("\u2022"));
}

} // namespace BarGlyphs
