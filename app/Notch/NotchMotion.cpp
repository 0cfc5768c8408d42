/*
 * Builds the island's animation curves from spring parameters or plain easing types, and packs
 * them for QML. Each named curve goes through fromSpring or plain into a NotchCurve, whose
 * preset() makes the map that Motion hands to the views.
 */
#include "Notch/NotchMotion.h"

#include <QtCore/QEasingCurve>

namespace {
// The trailing 0 is never read for a spring, because easing() and preset() test spring first.
NotchCurve fromSpring(Spring spring) { return NotchCurve{spring.durationMs(), spring, 0}; }
NotchCurve plain(int ms, QEasingCurve::Type type) { return NotchCurve{ms, std::nullopt, int(type)}; }
} // namespace

QEasingCurve NotchCurve::easing() const
{
    return spring ? spring->easingCurve() : QEasingCurve(QEasingCurve::Type(plainType));
}

QVariantMap NotchCurve::preset() const
{
    QVariantMap map;
    map.insert(QStringLiteral("duration"), durationMs);
    if (spring) {
        map.insert(QStringLiteral("type"), int(QEasingCurve::BezierSpline));
        QVariantList points;
        for (qreal value : spring->bezierCurve())
            points << value;
        map.insert(QStringLiteral("curve"), points);
    } else {
        map.insert(QStringLiteral("type"), plainType);
        // The key is present for plain curves too, so a binding to curve finds an empty list
        // instead of undefined.
        map.insert(QStringLiteral("curve"), QVariantList());
    }
    return map;
}

namespace NotchMotion {
Spring unfoldSpring() { return {0.42, 0.78}; }
Spring greetSpring() { return {0.3, 0.8}; }
Spring contentsSpring() { return {0.36, 0.82}; }
Spring glideSpring() { return {0.5, 0.86}; }
Spring readingSpring() { return {0.9, 0.9}; }
NotchCurve unfold() { return fromSpring(unfoldSpring()); }
NotchCurve greet() { return fromSpring(greetSpring()); }
NotchCurve contents() { return fromSpring(contentsSpring()); }
NotchCurve glide() { return fromSpring(glideSpring()); }
NotchCurve crossfade() { return plain(160, QEasingCurve::InOutQuad); }
NotchCurve reading() { return fromSpring(readingSpring()); }
NotchCurve merge() { return plain(200, QEasingCurve::InQuad); }
} // namespace NotchMotion

QVariantMap Motion::spring(double response, double damping) const
{
    // Takes the same route as the named springs, so the map has the same three keys.
    return NotchCurve{Spring{response, damping}.durationMs(), Spring{response, damping}, 0}.preset();
}

#include "moc_NotchMotion.cpp"
