/*
 * Paints the terminal's cells, turns mouse positions into a selection, and hands keys and pasted
 * text to the terminal. Lines share one numbering: 0 is the oldest scrollback line, and the live
 * screen's rows follow from scrollback().size() on. Painting, hit-testing and text extraction rely
 * on it, with m_scrollOffset telling how far above the live screen the top row lies. The terminal
 * owns the content; the item keeps only the view state and repaints when the terminal signals a
 * change.
 */
#include "AgentTerminalItem.h"

#include "Agents/Hub/AgentTerminal.h"

#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>

namespace {

const QColor background = QColor::fromRgbF(0.075, 0.075, 0.075);
const QColor ink = QColor::fromRgbF(0.92, 0.92, 0.92);
const QColor selection = QColor(0x3A, 0x5F, 0x9E);

// Unpacks 0xRRGGBB: 0x3A5F9E gives 58, 95, 158. Bits above the lower 24 are dropped.
QColor colour(quint32 rgb)
{
    return QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

} // namespace

AgentTerminalItem::AgentTerminalItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setFlag(ItemIsFocusScope, false);
    setFlag(ItemAcceptsInputMethod, true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(true);
    // Fills the item before paint() runs, so paint() can skip cells whose ground is this same
    // colour.
    setFillColor(background);
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    m_font.setPixelSize(12);
    m_font.setStyleHint(QFont::Monospace);
    m_bold = m_font;
    m_bold.setBold(true);
    const QFontMetricsF metrics(m_font);
    // The height is rounded up, so rows start at whole coordinates; the width may stay fractional.
    m_cell = QSizeF(metrics.horizontalAdvance(u'M'), std::ceil(metrics.lineSpacing()));
    m_ascent = metrics.ascent();
}

QObject *AgentTerminalItem::terminalObject() const
{
    return m_terminal.data();
}

// An object of another type casts to null, which detaches the current terminal just as setting
// null does.
void AgentTerminalItem::setTerminalObject(QObject *terminal)
{
    setTerminal(qobject_cast<AgentTerminal *>(terminal));
}

void AgentTerminalItem::setTerminal(AgentTerminal *terminal)
{
    if (m_terminal == terminal)
        return;
    // The old terminal may live on; still connected, it would keep repainting this item.
    if (m_terminal)
        disconnect(m_terminal, nullptr, this, nullptr);
    m_terminal = terminal;
    // Offset and selection are line numbers in the old terminal and mean nothing in the new one.
    m_scrollOffset = 0;
    m_anchor.reset();
    m_end.reset();
    if (m_terminal) {
        connect(m_terminal, &AgentTerminal::screenChanged, this, [this] { update(); });
        connect(m_terminal, &AgentTerminal::exited, this, [this] { update(); });
        // geometryChange() comes only with the next resize, so a new terminal must be given the
        // size here.
        fitTerminal();
    }
    Q_EMIT terminalChanged();
    update();
}

void AgentTerminalItem::setScrollOffset(int offset)
{
    // Callers may overshoot: with 200 scrollback lines, 195 plus a page of 23 becomes 200. A value
    // unchanged after clamping emits nothing.
    const int limit = m_terminal ? int(m_terminal->scrollback().size()) : 0;
    offset = std::clamp(offset, 0, limit);
    if (offset == m_scrollOffset)
        return;
    m_scrollOffset = offset;
    Q_EMIT scrollOffsetChanged();
    update();
}

void AgentTerminalItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        fitTerminal();
}

// Only whole cells count: a width of 800 with cells 7.5 wide gives 106 columns, and the last 5
// units stay background.
void AgentTerminalItem::fitTerminal()
{
    if (!m_terminal || m_cell.width() <= 0 || m_cell.height() <= 0 || width() <= 0 || height() <= 0)
        return;
    m_terminal->resize(int(width() / m_cell.width()), int(height() / m_cell.height()));
}

int AgentTerminalItem::totalLines() const
{
    return m_terminal ? int(m_terminal->scrollback().size()) + m_terminal->rows() : 0;
}

QString AgentTerminalItem::lineText(int line) const
{
    if (!m_terminal)
        return {};
    const int back = int(m_terminal->scrollback().size());
    const TerminalLine cells = line < back ? m_terminal->scrollback().at(line) : m_terminal->line(line - back);
    QString text;
    // Cells without text become spaces, so gaps between words survive in the copied text.
    for (const TerminalCell &cell : cells)
        text += cell.text.isEmpty() ? QStringLiteral(" ") : cell.text;
    return text;
}

void AgentTerminalItem::paint(QPainter *painter)
{
    if (!m_terminal)
        return;
    const int rows = m_terminal->rows();
    const int back = int(m_terminal->scrollback().size());
    const int first = back - m_scrollOffset; // the line drawn in the top row
    std::optional<Point> from;
    std::optional<Point> to;
    // A click without a drag leaves both ends equal, which counts as no selection.
    if (m_anchor && m_end && !(*m_anchor == *m_end)) {
        // A drag can run backwards, so the ends are sorted by line first, then by column.
        const bool ordered = std::tie(m_anchor->line, m_anchor->column) <= std::tie(m_end->line, m_end->column);
        from = ordered ? m_anchor : m_end;
        to = ordered ? m_end : m_anchor;
    }
    for (int row = 0; row < rows; ++row) {
        const int line = first + row;
        const TerminalLine cells = line < back ? m_terminal->scrollback().at(line) : m_terminal->line(line - back);
        const qreal y = row * m_cell.height();
        int column = 0;
        for (const TerminalCell &cell : cells) {
            const qreal x = column * m_cell.width();
            const QRectF box(x, y, m_cell.width() * cell.width, m_cell.height());
            QColor fore = cell.defaultForeground ? ink : colour(cell.foreground);
            QColor ground = cell.defaultBackground ? background : colour(cell.background);
            // Swapped after the defaults are filled in, so a reversed default cell gets dark text
            // on light ground.
            if (cell.reverse)
                std::swap(fore, ground);
            // The end is exclusive: from column 2 to column 6 of one line selects columns 2 to 5.
            const bool selected = from && to
                && std::tie(from->line, from->column) <= std::tie(line, column)
                && std::tie(line, column) < std::tie(to->line, to->column);
            if (selected)
                ground = selection;
            if (ground != background)
                painter->fillRect(box, ground);
            if (!cell.text.isEmpty()) {
                painter->setFont(cell.bold ? m_bold : m_font);
                painter->setPen(fore);
                // drawText() takes the baseline, not the top of the cell, hence the ascent.
                painter->drawText(QPointF(x, y + m_ascent), cell.text);
                if (cell.underline)
                    painter->drawLine(QPointF(x, y + m_ascent + 1.5), QPointF(box.right(), y + m_ascent + 1.5));
            }
            // A wide cell takes several grid columns, so the column advances by its width and not
            // by one.
            column += cell.width;
        }
    }
    // The cursor's row counts from the top of the live screen, so it would sit on the wrong line
    // in a scrolled view.
    if (m_scrollOffset == 0 && m_terminal->isRunning() && m_terminal->cursorVisible()) {
        const QRectF cursor(m_terminal->cursorColumn() * m_cell.width(), m_terminal->cursorRow() * m_cell.height(),
                            m_cell.width(), m_cell.height());
        // With focus the block is translucent and the character shows through; without it an
        // outline is drawn, inset by half a unit to stay inside the cell.
        if (hasActiveFocus()) {
            QColor block = ink;
            block.setAlphaF(0.6);
            painter->fillRect(cursor, block);
        } else {
            painter->setPen(ink);
            painter->drawRect(cursor.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
}

void AgentTerminalItem::keyPressEvent(QKeyEvent *event)
{
    if (!m_terminal) {
        event->ignore();
        return;
    }
    const auto modifiers = event->modifiers();
    const bool shiftControl = (modifiers & Qt::ControlModifier) && (modifiers & Qt::ShiftModifier);
    // The item's own shortcuts return before the terminal sees them. Ctrl+C without Shift falls
    // through and reaches the program.
    if (shiftControl && event->key() == Qt::Key_C) {
        copySelection();
        return;
    }
    if ((shiftControl && event->key() == Qt::Key_V) || event->matches(QKeySequence::Paste)) {
        pasteClipboard();
        return;
    }
    if ((modifiers & Qt::ShiftModifier) && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        // One line of the old page stays in view: 24 rows move by 23. The minimum of 1 keeps a
        // one-row terminal scrolling.
        const int page = std::max(1, m_terminal->rows() - 1);
        setScrollOffset(m_scrollOffset + (event->key() == Qt::Key_PageUp ? page : -page));
        return;
    }
    setScrollOffset(0);
    // Without the keypad flag, a keypad key carries the same modifiers as its twin on the main
    // block.
    m_terminal->key(event->key(), modifiers & ~Qt::KeypadModifier, event->text());
}

AgentTerminalItem::Point AgentTerminalItem::pointAt(const QPointF &position) const
{
    const int back = m_terminal ? int(m_terminal->scrollback().size()) : 0;
    const int rows = m_terminal ? m_terminal->rows() : 0;
    // A drag beyond the top or bottom edge sticks to the first or last visible row.
    const int row = std::clamp(int(position.y() / m_cell.height()), 0, std::max(0, rows - 1));
    // Rounds to the nearest boundary between cells: with cells 7.5 wide, x = 10 gives 1 and x = 12
    // gives 2.
    const int column = std::max(0, int(std::round(position.x() / m_cell.width())));
    return {back - m_scrollOffset + row, column};
}

void AgentTerminalItem::mousePressEvent(QMouseEvent *event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    m_anchor = pointAt(event->position());
    m_end = m_anchor;
    Q_EMIT selectionChanged();
    update();
}

void AgentTerminalItem::mouseMoveEvent(QMouseEvent *event)
{
    // setTerminal() can drop the anchor in the middle of a drag; moves then do nothing until the
    // next press.
    if (!m_anchor)
        return;
    m_end = pointAt(event->position());
    Q_EMIT selectionChanged();
    update();
}

void AgentTerminalItem::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch is 120, so it scrolls three lines.
    const int lines = event->angleDelta().y() / 40;
    setScrollOffset(m_scrollOffset + lines);
}

void AgentTerminalItem::focusInEvent(QFocusEvent *event)
{
    QQuickPaintedItem::focusInEvent(event);
    update();
}

void AgentTerminalItem::focusOutEvent(QFocusEvent *event)
{
    QQuickPaintedItem::focusOutEvent(event);
    update();
}

QString AgentTerminalItem::selectedText() const
{
    if (!m_anchor || !m_end || *m_anchor == *m_end || !m_terminal)
        return {};
    const bool ordered = std::tie(m_anchor->line, m_anchor->column) <= std::tie(m_end->line, m_end->column);
    const Point from = ordered ? *m_anchor : *m_end;
    const Point to = ordered ? *m_end : *m_anchor;
    QStringList lines;
    // The second bound stops a selection whose last lines have gone, as after a resize to fewer
    // rows.
    for (int line = from.line; line <= to.line && line < totalLines(); ++line) {
        const QString text = lineText(line);
        const int start = line == from.line ? from.column : 0;
        const int end = line == to.line ? to.column : int(text.size());
        // mid() reads a length of -1 as "to the end", so column 9 in a line of 8 characters must
        // give 0 instead.
        QString part = text.mid(start, std::max(0, end - start));
        while (part.endsWith(u' '))
            part.chop(1);
        lines.append(part);
    }
    return lines.join(u'\n');
}

void AgentTerminalItem::copySelection() const
{
    const QString text = selectedText();
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void AgentTerminalItem::pasteClipboard()
{
    if (m_terminal)
        m_terminal->paste(QGuiApplication::clipboard()->text());
}

#include "moc_AgentTerminalItem.cpp"
