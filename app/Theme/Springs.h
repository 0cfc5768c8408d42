#pragma once
// The look's spring presets for QML: each is a duration and a Bézier easing,
// used as
//     NumberAnimation { duration: Springs.standard.duration
//                       easing.type: Easing.BezierSpline
//                       easing.bezierCurve: Springs.standard.curve }

#include "Theme/Spring.h"

#include <QtCore/QObject>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

class Springs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The standard spring of every window (response 0.34 s, damping 0.86).
    Q_PROPERTY(QVariantMap standard READ standard CONSTANT)
    // Content changes of the island and the welcome views (0.36 s, 0.82).
    Q_PROPERTY(QVariantMap content READ content CONSTANT)
    // A panel opening or folding without overshoot (0.42 s, 1).
    Q_PROPERTY(QVariantMap settle READ settle CONSTANT)
    // Small, quick responses to a press (0.18 s, 0.85).
    Q_PROPERTY(QVariantMap snap READ snap CONSTANT)
    // A larger move, such as a window changing edge (0.45 s, 0.85).
    Q_PROPERTY(QVariantMap travel READ travel CONSTANT)
public:
    using QObject::QObject;

    static Spring standardSpring() { return {0.34, 0.86}; }
    static Spring contentSpring() { return {0.36, 0.82}; }
    static Spring settleSpring() { return {0.42, 1.0}; }
    static Spring snapSpring() { return {0.18, 0.85}; }
    static Spring travelSpring() { return {0.45, 0.85}; }

    static QVariantMap preset(const Spring &spring);
    QVariantMap standard() const { return preset(standardSpring()); }
    QVariantMap content() const { return preset(contentSpring()); }
    QVariantMap settle() const { return preset(settleSpring()); }
    QVariantMap snap() const { return preset(snapSpring()); }
    QVariantMap travel() const { return preset(travelSpring()); }

    // Any other spring a view names by its response and damping.
    Q_INVOKABLE QVariantMap make(double response, double damping) const { return preset({response, damping}); }
};
