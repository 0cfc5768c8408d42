import QtQuick
import Quenlark.Theme

// Read-only monospaced text that scrolls once taller than `maxHeight`.
Item {
    id: root
    property string text
    property real maxHeight: 200
    readonly property bool scrolls: code.implicitHeight + 20 > maxHeight
    implicitHeight: Math.min(code.implicitHeight + 20, maxHeight)
    implicitWidth: 360
    IslandInset { anchors.fill: parent }
    Flickable {
        anchors.fill: parent
        clip: true
        interactive: root.scrolls
        contentHeight: code.implicitHeight + 20
        TextEdit {
            id: code
            x: 12; y: 10
            width: root.width - 24
            text: root.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.family: "monospace"
            font.pixelSize: 12
            color: Island.ink.secondary
        }
    }
}
