#pragma once
// The application's symbols, looked up by the symbol names the views and the
// data use ("bell.fill", "chevron.right"). Each is our own drawing on a
// 24-unit grid, rendered at the pixel size asked for, so it is crisp at every
// scale.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>

namespace Symbols {

// Whether a drawing has that name.
bool has(const QString &name);

// Every name drawn, sorted.
QStringList names();

// The drawing in one colour, pixelSize pixels square (device pixels: multiply
// by the device pixel ratio), with strokes made heavier by weight (1 is
// regular, about 1.25 semibold). An unknown name gives a null image.
QImage image(const QString &name, int pixelSize, const QColor &color, qreal weight = 1.0);

} // namespace Symbols
