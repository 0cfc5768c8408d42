/*
 * Lays boxes out in two passes: the first groups indices into rows by width, the second turns rows
 * into frames once their heights are known.
 */
#include "Settings/Kit/FlowArrangement.h"

#include <algorithm>

FlowArrangement FlowArrangement::arrange(const QList<QSizeF> &sizes, qreal width, qreal spacing, qreal lineSpacing)
{
    QList<QList<qsizetype>> rows(1);
    qreal x = 0;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const qreal w = sizes[i].width();
        // With width 100 and spacing 4, three boxes 40 wide break before the third, since 88 + 40
        // exceeds 100. Testing x > 0 keeps an overwide box from leaving an empty row before it.
        if (x > 0 && x + w > width) {
            rows.append(QList<qsizetype>());
            x = 0;
        }
        rows.last().append(i);
        x += w + spacing;
    }

    FlowArrangement result;
    result.frames.resize(sizes.size());
    qreal y = 0;
    for (const auto &row : rows) {
        if (row.isEmpty())
            continue;
        qreal rowHeight = 0;
        for (qsizetype i : row)
            rowHeight = std::max(rowHeight, sizes[i].height());
        qreal rowX = 0;
        for (qsizetype i : row) {
            result.frames[i] = QRectF(QPointF(rowX, y + (rowHeight - sizes[i].height()) * 0.5), sizes[i]);
            rowX += sizes[i].width() + spacing;
        }
        result.width = std::max(result.width, rowX - spacing);
        y += rowHeight + lineSpacing;
    }
    // Takes off the gap added after the last row; without boxes the sum is negative and is held at
    // 0.
    result.height = std::max<qreal>(0, y - lineSpacing);
    return result;
}
