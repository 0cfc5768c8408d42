#include "Theme/Spring.h"

#include <QtCore/QEasingCurve>

#include <cmath>
#include <numbers>

namespace {
// Qt 6.4's Bézier easing writes past its inline buffers beyond 8 segments.
constexpr int segments = 8;
constexpr double tolerance = 0.001;
}

double Spring::value(double t) const
{
    if (t <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double zeta = std::max(damping, 0.0);
    if (zeta >= 1.0) {
        // Critically damped (over-damping is treated the same: the look never
        // asks for it and it would only be slower).
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    }
    const double wd = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) * (std::cos(wd * t) + zeta * omega / wd * std::sin(wd * t));
}

double Spring::settleSeconds() const
{
    // Walk until the motion stays inside the tolerance for a whole period.
    const double step = 0.001;
    double lastOutside = 0;
    const double horizon = 20 * std::max(response, 0.05);
    for (double t = 0; t < horizon; t += step) {
        if (std::abs(1 - value(t)) > tolerance)
            lastOutside = t;
        else if (t - lastOutside > response)
            break;
    }
    return lastOutside + step;
}

int Spring::durationMs() const
{
    return int(std::lround(settleSeconds() * 1000));
}

QList<QPointF> Spring::splinePoints() const
{
    const double total = settleSeconds();
    // Samples crowd towards the start, where the motion is; each segment is
    // the cubic Hermite piece through its two ends with the spring's own
    // slopes there, written as a Bézier segment. Control points stay inside
    // their segment in x, so the spline is a function of time as Qt requires.
    auto xAt = [](int i) { return std::pow(double(i) / segments, 1.7); };
    auto yAt = [&](double x) { return x >= 1 ? 1.0 : value(x * total); };
    auto slopeAt = [&](double x) {
        const double h = 1e-5;
        return x >= 1 ? 0.0 : (value((x + h) * total) - value(std::max(0.0, x - h) * total)) / (x + h - std::max(0.0, x - h));
    };
    QList<QPointF> points;
    points.reserve(segments * 3);
    for (int i = 0; i < segments; ++i) {
        const double x0 = xAt(i), x1 = xAt(i + 1), h = x1 - x0;
        const double y0 = yAt(x0), y1 = yAt(x1);
        points << QPointF(x0 + h / 3, y0 + slopeAt(x0) * h / 3) << QPointF(x1 - h / 3, y1 - slopeAt(x1) * h / 3)
               << QPointF(x1, y1);
    }
    return points;
}

QEasingCurve Spring::easingCurve() const
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    const QList<QPointF> points = splinePoints();
    for (qsizetype i = 0; i + 2 < points.size(); i += 3)
        curve.addCubicBezierSegment(points[i], points[i + 1], points[i + 2]);
    return curve;
}

QList<qreal> Spring::bezierCurve() const
{
    QList<qreal> flat;
    for (const QPointF &p : splinePoints())
        flat << p.x() << p.y();
    return flat;
}
