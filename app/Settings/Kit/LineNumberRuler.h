#pragma once
// The ruler beside the code editor: the numbers of the visible lines,
// right-aligned, the current line brighter while the editor has focus.

#include <QtQuick/QQuickPaintedItem>

class QTextDocument;

class LineNumberRuler : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The TextEdit whose lines are numbered.
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)
    // How far the editor is scrolled.
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY contentYChanged)
    Q_PROPERTY(bool highlightsCurrent READ highlightsCurrent WRITE setHighlightsCurrent NOTIFY highlightsCurrentChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY painted)
    Q_PROPERTY(int firstShown READ firstShown NOTIFY painted)
public:
    static constexpr qreal thickness = 30;

    explicit LineNumberRuler(QQuickItem *parent = nullptr);

    QQuickItem *editor() const { return m_editor; }
    void setEditor(QQuickItem *editor);
    qreal contentY() const { return m_contentY; }
    void setContentY(qreal y);
    bool highlightsCurrent() const { return m_highlightsCurrent; }
    void setHighlightsCurrent(bool highlights);
    // What the last paint drew, for tests.
    int shownCount() const { return m_shownCount; }
    int firstShown() const { return m_firstShown; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void editorChanged();
    void contentYChanged();
    void highlightsCurrentChanged();
    void painted();

private:
    QTextDocument *document() const;

    QQuickItem *m_editor = nullptr;
    qreal m_contentY = 0;
    bool m_highlightsCurrent = false;
    int m_shownCount = 0;
    int m_firstShown = 0;
};
