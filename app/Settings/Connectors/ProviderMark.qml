import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A provider's mark on its tile: its drawn mark where this build has one
// (in the mark's own colour, else the brand colour), otherwise the
// provider's initial in its brand colour; a provider the catalogue lacks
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
    BrandMark {
        id: drawn
        objectName: "drawnProviderMark"
        anchors.centerIn: parent
        width: root.size * 0.62
        height: width
        provider: root.provider
        color: root.tint
    }
    Text {
        visible: !drawn.known
        anchors.centerIn: parent
        text: root.name !== "" ? root.name.charAt(0).toUpperCase() : "?"
        textFormat: Text.PlainText
        font.pixelSize: Math.round(root.size * 0.5)
        font.weight: Font.Bold
        color: root.tint
    }
}
