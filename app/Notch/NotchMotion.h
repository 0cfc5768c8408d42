#pragma once
// The island's named animation curves. Springs become a duration and an
// easing curve (Theme/Spring.h); the two plain curves keep their own.

#include "Theme/Spring.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QEasingCurve;

struct NotchCurve {
    int durationMs = 0;
    QEasingCurve easing() const;
    // For QML: { duration, type (an Easing enum value), curve (Bézier points) }.
    QVariantMap preset() const;

    std::optional<Spring> spring; // absent for the plain curves
    int plainType = 0;            // QEasingCurve::Type of a plain curve
};

namespace NotchMotion {
Spring unfoldSpring();    // unfolding and folding, pins, edge and badge changes, peeks
Spring greetSpring();     // the greeting at launch
Spring contentsSpring();  // contents inside the island: cells, the orb, the edge picker
Spring glideSpring();     // the agent card opening and fitting, card placement
Spring readingSpring();   // a ring's value changing
NotchCurve unfold();
NotchCurve greet();
NotchCurve contents();
NotchCurve glide();
NotchCurve crossfade();   // swapping contents: ease in and out, 0.16 s
NotchCurve reading();
NotchCurve merge();       // the orb merging into the island: ease in, 0.2 s
} // namespace NotchMotion

// The presets for QML, used as
//     NumberAnimation { duration: Motion.unfold.duration; easing.type: Motion.unfold.type
//                       easing.bezierCurve: Motion.unfold.curve }
class Motion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantMap unfold READ unfold CONSTANT)
    Q_PROPERTY(QVariantMap greet READ greet CONSTANT)
    Q_PROPERTY(QVariantMap contents READ contents CONSTANT)
    Q_PROPERTY(QVariantMap glide READ glide CONSTANT)
    Q_PROPERTY(QVariantMap crossfade READ crossfade CONSTANT)
    Q_PROPERTY(QVariantMap reading READ reading CONSTANT)
    Q_PROPERTY(QVariantMap merge READ merge CONSTANT)
public:
    using QObject::QObject;
    QVariantMap unfold() const { return NotchMotion::unfold().preset(); }
    QVariantMap greet() const { return NotchMotion::greet().preset(); }
    QVariantMap contents() const { return NotchMotion::contents().preset(); }
    QVariantMap glide() const { return NotchMotion::glide().preset(); }
    QVariantMap crossfade() const { return NotchMotion::crossfade().preset(); }
    QVariantMap reading() const { return NotchMotion::reading().preset(); }
    QVariantMap merge() const { return NotchMotion::merge().preset(); }
    // Any other spring a view names by its response and damping.
    Q_INVOKABLE QVariantMap spring(double response, double damping) const;
};
