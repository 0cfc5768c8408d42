import QtQuick
import Quenlark.Theme

// A failure message in an inset well; it grows in height and can be
// selected and copied.
Item {
    id: root
    property string message
    implicitHeight: text.implicitHeight + 20
    implicitWidth: 300
    IslandInset { anchors.fill: parent }
    TextEdit {
        id: text
        x: 12; y: 10
        width: root.width - 24
        text: root.message
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: 12
        color: Island.tint.error
    }
}
