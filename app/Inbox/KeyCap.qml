import QtQuick
import Quenlark.Theme

// A key named in a small cap: "E", "Shift+E", "Ctrl+Z", "1".
Rectangle {
    id: cap
    property string key
    property bool onLight: false

    implicitWidth: Math.max(17, label.implicitWidth + 8)
    implicitHeight: 17
    radius: 4
    color: onLight ? Qt.rgba(0, 0, 0, 0.08) : Qt.rgba(1, 1, 1, 0.08)
    border.width: 1
    border.color: onLight ? Qt.rgba(0, 0, 0, 0.1) : Qt.rgba(1, 1, 1, 0.1)

    Text {
        id: label
        anchors.centerIn: parent
        text: cap.key
        textFormat: Text.PlainText
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: cap.onLight ? Qt.rgba(0, 0, 0, 0.55) : Island.ink.secondary
    }
}
