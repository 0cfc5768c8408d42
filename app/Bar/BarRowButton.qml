import QtQuick
import Quenlark.Theme

// A small round control of a bar row, with its help as its accessible name.
MouseArea {
    id: button
    property string label
    property string help
    property bool wide: false
    enabled: visible
    hoverEnabled: true
    width: wide ? Math.max(26, text.implicitWidth + 14) : 26
    height: 26
    Accessible.name: help
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(1, 1, 1, button.containsMouse ? 0.16 : 0.08)
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: button.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Island.palette.textPrimary
    }
}
