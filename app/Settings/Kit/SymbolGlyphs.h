#pragma once
// The settings window's symbols drawn as glyphs of the bundled fonts, by the
// symbol names the views use.

#include <QtCore/QString>

namespace SymbolGlyphs {
// A glyph for every name the kit and the sidebar use; "•" for an unknown one.
QString glyph(const QString &symbol);
} // namespace SymbolGlyphs
