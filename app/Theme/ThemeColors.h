#pragma once
// The island's named colours that C++ draws with (rings, arcs, painted
// items), the same values the Theme module gives QML. The appearance-
// dependent ones take whether the appearance is dark.

#include <QtGui/QColor>

namespace ThemeColors {

inline QColor rgb255(int r, int g, int b, double alpha = 1.0)
{
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), float(alpha));
}
inline QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
inline QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

inline QColor ringTrack(bool dark) { return dark ? white(0.188) : black(0.16); }
inline QColor barTrack(bool dark) { return dark ? white(0.176) : black(0.15); }
inline QColor ample(bool dark) { return dark ? rgb255(0, 255, 136) : rgb255(0, 163, 86); }
inline QColor watch(bool dark) { return dark ? rgb255(242, 255, 0) : rgb255(176, 136, 0); }
inline QColor textPrimary(bool dark) { return dark ? white(1) : black(1); }
inline QColor textSecondary(bool dark) { return dark ? rgb255(128, 128, 128) : rgb255(107, 107, 107); }
inline QColor critical() { return rgb255(255, 63, 0); }

} // namespace ThemeColors
