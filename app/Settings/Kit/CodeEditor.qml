import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The multi-line editor of query text: monospaced, plain text, with an
// optional line-number ruler, a placeholder while empty and the field's
// focus edge. Only the visible line numbers are drawn.
Item {
    id: root
    property alias text: edit.text
    property string placeholder
    property bool showsLineNumbers: true
    property alias editor: edit
    property alias ruler: ruler
    property alias textLayout: textLayout
    implicitHeight: 160
    implicitWidth: 360

    Rectangle { anchors.fill: parent; radius: 8; color: Island.fill.inset }
    // Lines stacked one under another: a keystroke lays out its own line,
    // not every line after it.
    CodeTextLayout { id: textLayout; editor: edit }
    LineNumberRuler {
        id: ruler
        visible: root.showsLineNumbers
        width: root.showsLineNumbers ? 30 : 0
        height: parent.height
        editor: edit
        contentY: flick.contentY
        highlightsCurrent: edit.activeFocus
    }
    Flickable {
        id: flick
        anchors.fill: parent
        anchors.leftMargin: ruler.width
        clip: true
        contentWidth: width
        contentHeight: Math.max(edit.contentHeight + 16, height)
        boundsBehavior: Flickable.StopAtBounds
        function ensureVisible(r) {
            if (contentY >= r.y)
                contentY = r.y
            else if (contentY + height <= r.y + r.height + 16)
                contentY = r.y + r.height + 16 - height
        }
        TextEdit {
            id: edit
            width: flick.width
            // Never shorter than the view, so a click below the text places
            // the cursor.
            height: Math.max(contentHeight + 16, flick.height)
            padding: 8
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            persistentSelection: false
            color: Island.ink.primary
            selectionColor: Kit.accent
            font.family: "monospace"
            font.pointSize: 9.375
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
        }
    }
    Text {
        visible: edit.length === 0
        x: (root.showsLineNumbers ? 43 : 13)
        y: 8
        text: root.placeholder
        textFormat: Text.PlainText
        font: edit.font
        color: Island.ink.tertiary
    }
    FieldEdge { anchors.fill: parent; radius: 8; focused: edit.activeFocus }
}
