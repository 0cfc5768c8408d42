#pragma once
// Places boxes left to right and wraps them onto new rows like words; a box
// wider than the width gets a row of its own and is never shrunk. Shorter
// boxes are centred vertically in their row.

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <limits>

struct FlowArrangement {
    QList<QRectF> frames;
    qreal width = 0;  // the widest row
    qreal height = 0;

    // `width` may be infinite (no width proposed).
    static FlowArrangement arrange(const QList<QSizeF> &sizes, qreal width, qreal spacing, qreal lineSpacing);
};
