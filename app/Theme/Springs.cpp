/*
 * Packs a spring's duration and flattened curve into the map QML animations read.
 */
#include "Theme/Springs.h"

QVariantMap Springs::preset(const Spring &spring)
{
    QVariantList curve;
    for (qreal v : spring.bezierCurve())
        curve << v;
    return {{QStringLiteral("duration"), spring.durationMs()}, {QStringLiteral("curve"), curve}};
}

#include "moc_Springs.cpp"
