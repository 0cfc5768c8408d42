#pragma once
// The layout of the code editor's plain text: each line (block) is laid out
// on its own and stacked under the one before. An edit lays out again only
// the lines it touched; the lines after it move by a sum of heights kept per
// line. Qt's general layout walks every block after an edit (their
// positions, formats and frames), which a keystroke at the top of a long
// query pays for every line below it.
//
// It lays out what a plain-text TextEdit holds: lines with the document's
// font, wrap mode, tab stops and margin; no tables, frames or images.
// CodeTextLayout puts it under a TextEdit from QML.

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <vector>

class LineStackLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    explicit LineStackLayout(QTextDocument *document);

    // Lays out the text of a TextEdit (its QTextDocument) with a new
    // LineStackLayout; false when the item has no text document.
    static bool install(QQuickItem *textEdit);

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Line {
        qreal height = 0;
        qreal naturalWidth = 0;
    };
    // Lays one block out at the current width; its height and widest line.
    Line layBlock(const QTextBlock &block) const;
    void layAll();
    // A block whose lines were dropped since (its text or format changed
    // outside an edit) is laid out again before it is measured.
    void ensureLaidOut(const QTextBlock &block) const;
    // The top of block `number` below the first block's top.
    qreal topOf(int number) const;
    int blockAtY(qreal y) const;
    qreal textHeight() const { return topOf(int(m_lines.size())); }
    void updateSize();

    qreal m_margin = 0;
    qreal m_lineWidth = -1;
    mutable std::vector<Line> m_lines;
    // m_tops[i] is the top of block i; valid up to m_topsValid (inclusive).
    mutable std::vector<qreal> m_tops{0};
    mutable int m_topsValid = 0;
    mutable qreal m_widest = 0;
    mutable bool m_widestKnown = true;
    QSizeF m_size;
};

// Puts the code editor's TextEdit on a LineStackLayout.
class CodeTextLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(bool installed READ installed NOTIFY editorChanged)
public:
    using QObject::QObject;
    QQuickItem *editor() const { return m_editor; }
    void setEditor(QQuickItem *editor);
    bool installed() const { return m_installed; }

Q_SIGNALS:
    void editorChanged();

private:
    QQuickItem *m_editor = nullptr;
    bool m_installed = false;
};
