import QtQuick
import Quenlark.Theme

// A key combination in a small key cap.
Rectangle {
    property string keys
    implicitWidth: label.implicitWidth + 8
    implicitHeight: 16
    radius: 4
    color: Qt.rgba(1, 1, 1, 0.08)
    border.color: Qt.rgba(1, 1, 1, 0.12)
    Text {
        id: label
        anchors.centerIn: parent
        text: parent.keys
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.Medium
        color: Island.ink.secondary
    }
}
