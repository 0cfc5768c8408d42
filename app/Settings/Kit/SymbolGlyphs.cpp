/*
 * Looks up a text glyph for a symbol name in one fixed table, so views can show icons as ordinary
 * text in a font. The table is the single place where a name is tied to its glyph, and a lookup
 * changes nothing.
 */
#include "Settings/Kit/SymbolGlyphs.h"

#include <QtCore/QHash>

namespace SymbolGlyphs {

// Names are compared exactly, case included, and variants are separate entries: "gearshape" and
// "gearshape.fill" each need their own row even though both give the same glyph. A new symbol
// therefore needs a row for every spelling a view passes in.
QString glyph(const QString &symbol)
{
    // Built once, on the first call, and shared by later ones; C++ makes that first initialization
    // happen once even if several threads arrive together. Glyphs may repeat, as with "tray" and
    // "square" or "bolt.fill" and "powerplug.fill", so a glyph cannot be turned back into its
    // name. Names should stay unique, because a later row with the same name would replace the
    // earlier one.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("\u223F")},
        {QStringLiteral("bell.fill"), QStringLiteral("\u266A")},
        {QStringLiteral("apple.terminal.fill"), QStringLiteral("\u276F")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("\u2587")},
        {QStringLiteral("powerplug.fill"), QStringLiteral("\u26A1")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("\u2699")},
        {QStringLiteral("info"), QStringLiteral("i")},
        {QStringLiteral("power"), QStringLiteral("\u233D")}, // circle stile: the fonts here have no power sign
        {QStringLiteral("sidebar.left"), QStringLiteral("\u25E7")},
        {QStringLiteral("chevron.left"), QStringLiteral("\u2039")},
        {QStringLiteral("chevron.right"), QStringLiteral("\u203A")},
        {QStringLiteral("arrow.up.right"), QStringLiteral("\u2197")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("\u2195")},
        {QStringLiteral("plus"), QStringLiteral("+")},
        {QStringLiteral("xmark"), QStringLiteral("\u2715")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("\u2297")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("\u2315")},
        {QStringLiteral("eye"), QStringLiteral("\u25C9")},
        {QStringLiteral("eye.slash"), QStringLiteral("\u25CE")},
        {QStringLiteral("checkmark"), QStringLiteral("\u2713")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("\u2611")},
        {QStringLiteral("square"), QStringLiteral("\u2610")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("\u26A0")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("!")},
        {QStringLiteral("play.fill"), QStringLiteral("\u25B6")},
        {QStringLiteral("bolt.fill"), QStringLiteral("\u26A1")},
        {QStringLiteral("tray"), QStringLiteral("\u2610")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("\u2714")},
        {QStringLiteral("bell"), QStringLiteral("\u266A")},
        {QStringLiteral("moon.zzz"), QStringLiteral("\u263E")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("\u21A9")},
        {QStringLiteral("text.bubble"), QStringLiteral("\u275D")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("\u2750")},
        {QStringLiteral("arrow.up"), QStringLiteral("\u2191")},
        {QStringLiteral("link"), QStringLiteral("\u26AD")},
        {QStringLiteral("bubble.left"), QStringLiteral("\u2637")},
        {QStringLiteral("snowflake"), QStringLiteral("\u2744")},
        // The agent views' buttons.
        {QStringLiteral("chevron.down"), QStringLiteral("\u25BE")},
        {QStringLiteral("chevron.up"), QStringLiteral("\u25B4")},
        {QStringLiteral("stop.fill"), QStringLiteral("\u25A0")},
        {QStringLiteral("archivebox"), QStringLiteral("\u25A4")},
        {QStringLiteral("tray.and.arrow.up"), QStringLiteral("\u21A5")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("\u2193")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("\u263A")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("\u21BB")},
        {QStringLiteral("gearshape"), QStringLiteral("\u2699")},
        {QStringLiteral("folder"), QStringLiteral("\u25AD")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("\u2016")},
        {QStringLiteral("arrow.up.forward.app"), QStringLiteral("\u2197")},
        {QStringLiteral("ellipsis"), QStringLiteral("\u2026")},
    };
    // The fallback means a misspelled or unlisted name, or an empty one, still yields a visible
    // mark rather than an empty string, so a bullet in the window points to a name the table
    // lacks.
    return glyphs.value(symbol, QStringLiteral("\u2022"));
}

} // namespace SymbolGlyphs
