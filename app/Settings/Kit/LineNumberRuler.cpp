/*
 * Paints line numbers beside a text editor item that it knows only through property and signal
 * names. Changes to the editor, the scroll offset or the highlighting request a repaint. paint
 * then asks LineNumbers for the labels in the visible stretch of the document, draws them, records
 * the count and first number shown, and emits painted.
 */
#include "Settings/Kit/LineNumberRuler.h"

#include "Settings/Kit/LineNumbers.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtQuick/QQuickTextDocument>

LineNumberRuler::LineNumberRuler(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setImplicitWidth(thickness);
}

void LineNumberRuler::setEditor(QQuickItem *editor)
{
    if (editor == m_editor)
        return;
    // Without this, a replaced editor would go on triggering repaints.
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (m_editor) {
        const auto repaint = [this] { update(); };
        // QQuickItem does not declare these three signals, so they are connected by name at run
        // time; an editor lacking one is not caught by the compiler.
        connect(m_editor, SIGNAL(textChanged()), this, SLOT(update()));
        connect(m_editor, SIGNAL(cursorPositionChanged()), this, SLOT(update()));
        connect(m_editor, SIGNAL(contentSizeChanged()), this, SLOT(update()));
        // A new width can rewrap the text and move the lines.
        connect(m_editor, &QQuickItem::widthChanged, this, repaint);
    }
    Q_EMIT editorChanged();
    update();
}

void LineNumberRuler::setContentY(qreal y)
{
    if (qFuzzyCompare(y, m_contentY))
        return;
    m_contentY = y;
    Q_EMIT contentYChanged();
    update();
}

void LineNumberRuler::setHighlightsCurrent(bool highlights)
{
    if (highlights == m_highlightsCurrent)
        return;
    m_highlightsCurrent = highlights;
    Q_EMIT highlightsCurrentChanged();
    update();
}

QTextDocument *LineNumberRuler::document() const
{
    if (!m_editor)
        return nullptr;
    auto *quickDocument = m_editor->property("textDocument").value<QQuickTextDocument *>();
    // Null when there is no editor or its textDocument property holds no QQuickTextDocument.
    return quickDocument ? quickDocument->textDocument() : nullptr;
}

void LineNumberRuler::paint(QPainter *painter)
{
    QTextDocument *doc = document();
    const qreal padding = m_editor ? m_editor->property("topPadding").toReal() : 0;
    // Document positions start below the top padding. With contentY 100, padding 8 and height 200
    // the range is 92 to 292, and a baseline at 120 is drawn at 120 + 8 - 100 = 28.
    const QList<LineNumbers::Label> labels =
        LineNumbers::visible(doc, m_contentY - padding, m_contentY - padding + height());
    m_shownCount = int(labels.size());
    m_firstShown = labels.isEmpty() ? 0 : labels.first().number;

    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    // The block of the cursor is its line: blocks end at line feeds.
    const int current = m_editor && doc
                            ? doc->findBlock(m_editor->property("cursorPosition").toInt()).blockNumber() + 1
                            : 0;
    for (const auto &label : labels) {
        const QString text = QString::number(label.number);
        const bool bright = m_highlightsCurrent && label.number == current;
        painter->setPen(QColor::fromRgbF(1, 1, 1, bright ? 0.6f : 0.26f));
        // Right-aligns the digits, ending 6 pixels short of thickness, so 9 and 10 share their
        // last column.
        const qreal x = thickness - metrics.horizontalAdvance(text) - 6;
        painter->drawText(QPointF(x, label.baseline + padding - m_contentY), text);
    }
    Q_EMIT painted();
}

#include "moc_LineNumberRuler.cpp"
