/*
 * Replaces the layout of a TextEdit's document with one that stacks blocks by height.
 * CodeTextLayout::setEditor calls install, and from then on documentChanged keeps m_lines at one
 * entry per block, in block order. Tops are running sums of those heights, worked out on demand in
 * topOf and cut back to the first changed block after an edit. Drawing, hit testing and block
 * rectangles find their block through these sums, and lay it out again first if its lines were
 * dropped.
 */
#include "Settings/Kit/LineStackLayout.h"

#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickTextDocument>

#include <algorithm>
#include <climits>

namespace {

// Leading and trailing alignments read in the line's direction, as Qt's
// own layout reads them.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    // With no horizontal flag set the text counts as left-aligned, so the swap below applies to it
    // too.
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        // Flipping both bits swaps the sides: in right-to-left text AlignLeft becomes AlignRight.
        // AlignAbsolute then keeps the result from being mirrored a second time.
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

} // namespace

LineStackLayout::LineStackLayout(QTextDocument *document) : QAbstractTextDocumentLayout(document)
{
}

// The new layout is a child of the document, and setDocumentLayout deletes the layout it replaces,
// so nothing here has to be freed. The TextEdit's slots are reached by name because it is known
// here just as a QQuickItem.
bool LineStackLayout::install(QQuickItem *textEdit)
{
    auto *quick = textEdit ? textEdit->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    QTextDocument *document = quick ? quick->textDocument() : nullptr;
    if (!document)
        return false;
    // A second call for the same document keeps the layout, and so does not connect updateBlock
    // twice.
    if (qobject_cast<LineStackLayout *>(document->documentLayout()))
        return true;
    auto *layout = new LineStackLayout(document);
    document->setDocumentLayout(layout);
    // The TextEdit hears from its document's layout which blocks to draw
    // again; the layout it had told it, so this one does too.
    QObject::connect(layout, SIGNAL(updateBlock(QTextBlock)), textEdit, SLOT(invalidateBlock(QTextBlock)));
    // A text already in the editor is measured and drawn by the new layout.
    QMetaObject::invokeMethod(textEdit, "updateSize");
    QMetaObject::invokeMethod(textEdit, "updateWholeDocument");
    return true;
}

// Line positions are relative to the block's own top, so a block that moves needs no new layout.
// Two wrapped lines of height 18 sit at 0 and 18 and give a block height of 36. An empty block
// still gets one line and thus a height.
LineStackLayout::Line LineStackLayout::layBlock(const QTextBlock &block) const
{
    QTextLayout *layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    option.setAlignment(visualAlignment(direction, option.alignment()));
    layout->setTextOption(option);
    // A negative m_lineWidth means no limit, so lines break nowhere for lack of room.
    const qreal width = m_lineWidth < 0 ? qreal(INT_MAX) : m_lineWidth;
    Line made;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, made.height));
        made.height += line.height();
        made.naturalWidth = std::max(made.naturalWidth, line.naturalTextWidth());
    }
    layout->endLayout();
    return made;
}

// Starts over for every block. m_tops gets one entry more than there are blocks, the last being
// the total height, and with m_topsValid at 0 just the leading 0 counts as known.
void LineStackLayout::layAll()
{
    m_lines.clear();
    m_lines.reserve(size_t(document()->blockCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        block.clearLayout();
        m_lines.push_back(layBlock(block));
    }
    m_tops.assign(m_lines.size() + 1, 0);
    m_topsValid = 0;
    m_widestKnown = false;
    updateSize();
}

void LineStackLayout::documentChanged(int from, int, int charsAdded)
{
    QTextDocument *doc = document();
    const qreal margin = doc->documentMargin();
    // A text width of 300 with a margin of 4 leaves 292. The floor of 0 matters: a negative result
    // for a very narrow editor would read as unlimited width.
    const qreal lineWidth = doc->textWidth() < 0 ? -1 : std::max<qreal>(0, doc->textWidth() - 2 * margin);
    // The first call finds m_lines empty, and a new margin or width affects every block, so both
    // lay out the whole text.
    if (m_lines.empty() || margin != m_margin || lineWidth != m_lineWidth) {
        m_margin = margin;
        m_lineWidth = lineWidth;
        layAll();
        Q_EMIT update();
        return;
    }
    // The blocks from the one holding `from` to the one just after the new
    // text hold all that changed; the blocks after them are the old ones
    // after the old range, as many as before.
    const int last = doc->characterCount() - 1;
    const QTextBlock first = doc->findBlock(std::clamp(from, 0, last));
    const QTextBlock end = doc->findBlock(std::clamp(from + charsAdded, 0, last));
    const int count = doc->blockCount();
    const int firstNumber = first.blockNumber();
    const int endNumber = end.blockNumber();
    // Maps the last changed block back to its old number. With 10 lines, a line feed typed in
    // block 3 gives count 11 and endNumber 4, so the old end is 4 - 1 = 3: one entry is replaced
    // by two. Joining blocks 3 and 4 gives count 9 and endNumber 3, so the old end is 4 and two
    // entries become one.
    const int oldEndNumber = endNumber - (count - int(m_lines.size()));
    // If the numbers do not fit m_lines, the erase below would leave its bounds, so everything is
    // laid out instead. An old end of firstNumber - 1 is allowed: it erases nothing and just
    // inserts.
    if (!first.isValid() || !end.isValid() || endNumber < firstNumber || oldEndNumber < firstNumber - 1
        || oldEndNumber >= int(m_lines.size())) {
        layAll();
        Q_EMIT update();
        return;
    }
    std::vector<Line> laid;
    laid.reserve(size_t(endNumber - firstNumber + 1));
    for (QTextBlock block = first;; block = block.next()) {
        block.clearLayout();
        laid.push_back(layBlock(block));
        if (block == end)
            break;
    }
    m_lines.erase(m_lines.begin() + firstNumber, m_lines.begin() + oldEndNumber + 1);
    m_lines.insert(m_lines.begin() + firstNumber, laid.cbegin(), laid.cend());
    m_tops.resize(m_lines.size() + 1);
    // The top of the first changed block depends on the heights before it, so it stays valid; the
    // ones after it are summed again.
    m_topsValid = std::min(m_topsValid, firstNumber);
    m_widestKnown = false;
    updateSize();
    // Everything below the first changed line may have moved, so the area to repaint runs from its
    // top without a practical end.
    Q_EMIT update(QRectF(0, m_margin + topOf(firstNumber), qreal(INT_MAX), qreal(INT_MAX)));
}

void LineStackLayout::ensureLaidOut(const QTextBlock &block) const
{
    const int number = block.blockNumber();
    if (block.layout()->lineCount() > 0 || number < 0 || number >= int(m_lines.size()))
        return;
    // The block's new height leaves its own top as it was but may shift the blocks below, hence
    // the cut at its number.
    m_lines[size_t(number)] = layBlock(block);
    m_topsValid = std::min(m_topsValid, number);
    m_widestKnown = false;
}

// Extends the sums as far as asked: heights 18, 18 and 36 give tops 0, 18, 36 and 72. Passing the
// number of lines yields the full text height.
qreal LineStackLayout::topOf(int number) const
{
    number = std::clamp(number, 0, int(m_lines.size()));
    for (; m_topsValid < number; ++m_topsValid)
        m_tops[size_t(m_topsValid) + 1] = m_tops[size_t(m_topsValid)] + m_lines[size_t(m_topsValid)].height;
    return m_tops[size_t(number)];
}

int LineStackLayout::blockAtY(qreal y) const
{
    const int count = int(m_lines.size());
    topOf(count);
    // Finds the first top beyond y and steps back one. With tops 0, 18 and 36, y = 18 gives block
    // 1, as a block owns its top edge. The clamp sends a y above the text to the first block and
    // one below to the last.
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cbegin() + count, y);
    return std::clamp(int(after - m_tops.cbegin()) - 1, 0, count - 1);
}

QSizeF LineStackLayout::documentSize() const
{
    if (!m_widestKnown) {
        m_widest = 0;
        for (const Line &line : m_lines)
            m_widest = std::max(m_widest, line.naturalWidth);
        m_widestKnown = true;
    }
    const qreal textWidth = document()->textWidth();
    // The size grows past the text width when a line sticks out: a widest line of 400 with a
    // margin of 4 gives 408 even if the text width is 300.
    const qreal width = std::max(textWidth < 0 ? 0 : textWidth, m_widest + 2 * m_margin);
    return QSizeF(width, textHeight() + 2 * m_margin);
}

void LineStackLayout::updateSize()
{
    const QSizeF size = documentSize();
    // The signal goes out just for a real change, so an edit that keeps the size does not trigger
    // a resize.
    if (size == m_size)
        return;
    m_size = size;
    Q_EMIT documentSizeChanged(size);
}

QRectF LineStackLayout::frameBoundingRect(QTextFrame *frame) const
{
    return frame == document()->rootFrame() ? QRectF(QPointF(0, 0), documentSize()) : QRectF();
}

QRectF LineStackLayout::blockBoundingRect(const QTextBlock &block) const
{
    // A block m_lines has no entry for yet gets an empty rectangle.
    if (!block.isValid() || block.document() != document() || block.blockNumber() >= int(m_lines.size()))
        return QRectF();
    // Must come before topOf and boundingRect, which both read what it may renew.
    ensureLaidOut(block);
    return QRectF(QPointF(m_margin, m_margin + topOf(block.blockNumber())), block.layout()->boundingRect().size());
}

int LineStackLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    if (m_lines.empty())
        return -1;
    // Above the text (in its margin too) is its start, below it its end, as
    // in Qt's own layout.
    const qreal y = point.y() - m_margin;
    if (y < 0)
        return accuracy == Qt::ExactHit ? -1 : 0;
    // characterCount includes the final block separator, so one less is the last cursor position.
    if (y >= textHeight())
        return accuracy == Qt::ExactHit ? -1 : document()->characterCount() - 1;
    const QTextBlock block = document()->findBlockByNumber(blockAtY(y));
    ensureLaidOut(block);
    const QTextLayout *layout = block.layout();
    const qreal inBlock = y - topOf(block.blockNumber());
    int index = 0;
    // Picks the last wrapped line starting at or above the point: with lines at 0, 18 and 36, a y
    // of 20 in the block gives the second.
    while (index + 1 < layout->lineCount() && layout->lineAt(index + 1).y() <= inBlock)
        ++index;
    const QTextLine line = layout->lineAt(index);
    const qreal x = point.x() - m_margin;
    if (accuracy == Qt::ExactHit && (x < line.x() || x > line.x() + line.naturalTextWidth()))
        return -1;
    return block.position() + line.xToCursor(x);
}

void LineStackLayout::draw(QPainter *painter, const PaintContext &context)
{
    const bool clipped = context.clip.isValid();
    // Starting at the block under the clip's top, and stopping past its bottom, keeps the cost of
    // painting to what shows. Without a valid clip the whole text is drawn.
    QTextBlock block = document()->findBlockByNumber(clipped ? blockAtY(context.clip.top() - m_margin) : 0);
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    for (; block.isValid(); block = block.next()) {
        const QRectF rect = blockBoundingRect(block);
        if (clipped && rect.top() > context.clip.bottom())
            break;
        const int start = block.position();
        // The length counts the block's separator, so a cursor at the end of a line belongs to
        // this block. A block at 10 with 5 characters ends at 16: cursor 15 is drawn here, 16 in
        // the next block.
        const int end = start + block.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection &selection : context.selections) {
            // Cuts the selection to this block and makes it relative: 8 to 12 in a block starting
            // at 10 becomes start 0, length 2.
            const int from = std::max(selection.cursor.selectionStart(), start);
            const int to = std::min(selection.cursor.selectionEnd(), end);
            if (from < to)
                selections.append({from - start, to - from, selection.format});
        }
        block.layout()->draw(painter, rect.topLeft(), selections, context.clip);
        if (context.cursorPosition >= start && context.cursorPosition < end)
            block.layout()->drawCursor(painter, rect.topLeft(), context.cursorPosition - start);
    }
    painter->restore();
}

// Keeps a plain pointer and does not own the editor. The install result is stored before
// editorChanged, which notifies both properties; a null editor leaves installed false.
void CodeTextLayout::setEditor(QQuickItem *editor)
{
    if (editor == m_editor)
        return;
    m_editor = editor;
    m_installed = LineStackLayout::install(editor);
    Q_EMIT editorChanged();
}

#include "moc_LineStackLayout.cpp"
