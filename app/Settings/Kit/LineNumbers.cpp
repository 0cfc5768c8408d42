/*
 * Turns a scroll range into line numbers with their baselines, one label per text block: the walk
 * starts from a hit test at the top of the range and follows the blocks down until one begins past
 * its end.
 */
#include "Settings/Kit/LineNumbers.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

namespace LineNumbers {

int lineNumberAt(const QString &text, qsizetype index)
{
    index = std::clamp<qsizetype>(index, 0, text.size());
    // In "a\nb", index 1 gives 1 and index 2, just past the line feed, gives 2.
    return 1 + int(QStringView(text).left(index).count(QLatin1Char('\n')));
}

QList<Label> visible(QTextDocument *document, qreal top, qreal bottom)
{
    QList<Label> labels;
    if (!document)
        return labels;
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const int position = layout->hitTest(QPointF(0, std::max<qreal>(0, top)), Qt::FuzzyHit);
    QTextBlock block = document->findBlock(std::max(0, position));
    // A fuzzy hit may land on the block below a partly visible one.
    while (block.isValid() && block.previous().isValid() && layout->blockBoundingRect(block).top() > top)
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.top() >= bottom)
            break;
        if (rect.bottom() <= top)
            continue;
        // Read after the rectangle, since LineStackLayout lays out a block with dropped lines when
        // asked for it.
        qreal ascent = 0;
        if (block.layout() && block.layout()->lineCount() > 0)
            ascent = block.layout()->lineAt(0).ascent();
        labels.append({block.blockNumber() + 1, rect.top() + ascent});
    }
    return labels;
}

} // namespace LineNumbers
