#pragma once
// The bar's symbols by their names, drawn as glyphs of the system font.

#include <QtCore/QString>

namespace BarGlyphs {
QString glyph(const QString &symbol);
} // namespace BarGlyphs
