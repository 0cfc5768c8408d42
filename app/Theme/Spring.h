#pragma once
// A damped spring as an animation curve. The look's springs are given as a
// response (the period of the undamped oscillation, in seconds) and a damping
// fraction (1 = critically damped, below 1 overshoots). Qt Quick animates
// along a duration and an easing curve, so the spring becomes both: the time
// it takes to settle, and its motion as a cubic Bézier spline through samples.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointF>

class QEasingCurve;

struct Spring {
    double response = 0.34;
    double damping = 0.86;

    // Progress from 0 towards 1 after `seconds`; overshoots when damping < 1.
    double value(double seconds) const;
    // When the motion stays within 0.1 % of its end from then on.
    double settleSeconds() const;
    int durationMs() const;
    // The curve over the settle time, as Qt's BezierSpline points: a list of
    // (control 1, control 2, end point) triples in a 0..1 box.
    QList<QPointF> splinePoints() const;
    QEasingCurve easingCurve() const;
    // The same points flattened to x, y pairs, for QML's easing.bezierCurve.
    QList<qreal> bezierCurve() const;

    bool operator==(const Spring &) const = default;
};
