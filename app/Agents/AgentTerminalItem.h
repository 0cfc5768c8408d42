#pragma once
// Draws an agent's terminal: libvterm's cells with their colours, bold and
// wide characters, the cursor, a mouse selection and the scrollback (the
// wheel scrolls back). Keys go to the program as a terminal sends them
// (arrows follow the cursor-key mode the program set), pastes are bracketed
// when the program asked, and the terminal takes the item's size in cells.

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

#include "Agents/Hub/AgentTerminal.h"

class AgentTerminalItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *terminal READ terminalObject WRITE setTerminalObject NOTIFY terminalChanged)
    Q_PROPERTY(int scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY scrollOffsetChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
public:
    explicit AgentTerminalItem(QQuickItem *parent = nullptr);

    QObject *terminalObject() const;
    void setTerminalObject(QObject *terminal);
    AgentTerminal *terminal() const { return m_terminal; }
    void setTerminal(AgentTerminal *terminal);

    // Lines scrolled back into the scrollback; 0 shows the live screen.
    int scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(int offset);
    QSizeF cellSize() const { return m_cell; }
    QString selectedText() const;
    Q_INVOKABLE void copySelection() const;
    Q_INVOKABLE void pasteClipboard();

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void terminalChanged();
    void scrollOffsetChanged();
    void selectionChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct Point {
        int line = 0; // counted from the oldest scrollback line
        int column = 0;
        bool operator==(const Point &) const = default;
    };
    void fitTerminal();
    Point pointAt(const QPointF &position) const;
    QString lineText(int line) const;
    int totalLines() const;

    QPointer<AgentTerminal> m_terminal;
    QFont m_font;
    QFont m_bold;
    QSizeF m_cell;
    qreal m_ascent = 0;
    int m_scrollOffset = 0;
    std::optional<Point> m_anchor;
    std::optional<Point> m_end;
};
