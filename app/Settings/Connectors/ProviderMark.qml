import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A provider's mark on its tile: the provider's initial in its brand colour
// until the services' outlines are drawn; a provider the catalogue lacks
// gets a neutral mark in the secondary ink.
Item {
    id: root
    property string provider
    property string name
    property color tint: Island.ink.secondary
    property real size: 24
    implicitWidth: size
    implicitHeight: size
    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.26
        color: Qt.rgba(1, 1, 1, 0.08)
    }
    Text {
        anchors.centerIn: parent
        text: root.name !== "" ? root.name.charAt(0).toUpperCase() : "?"
        textFormat: Text.PlainText
        font.pixelSize: Math.round(root.size * 0.5)
        font.weight: Font.Bold
        color: root.tint
    }
}
