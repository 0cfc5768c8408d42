import QtQuick
import QtQuick.Controls.Basic as C

// A help text shown while the pointer rests on its parent.
C.ToolTip {
    id: tip
    delay: 600
    timeout: 12000
    width: Math.min(implicitWidth, 320)
    contentItem: Text {
        text: tip.text
        wrapMode: Text.Wrap
        font.pixelSize: 11
        color: "white"
    }
    background: Rectangle { radius: 6; color: Qt.rgba(0.12, 0.12, 0.14, 0.96) }
}
