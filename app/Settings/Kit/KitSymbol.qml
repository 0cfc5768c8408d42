import QtQuick
import Quenlark.Theme

// A symbol by its name, drawn in one colour, as large as a glyph of a font
// of `size` pixels would be.
Symbol {
    optical: 1.25
    Accessible.ignored: true
}
