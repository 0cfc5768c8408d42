import QtQuick
import Quenlark.Theme

// A help text shown under a control while the pointer rests on it.
Rectangle {
    id: tip
    property string text
    z: 100
    y: parent ? parent.height + 4 : 0
    width: label.implicitWidth + 16
    height: label.implicitHeight + 8
    radius: 6
    color: Qt.rgba(0.14, 0.14, 0.14, 1)
    border.color: Island.fill.windowEdge
    Text {
        id: label
        anchors.centerIn: parent
        text: tip.text
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Island.ink.secondary
    }
}
