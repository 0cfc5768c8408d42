import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A provider's mark on its tile, in the provider's tint from the marks
// table; an id no connector has shows the neutral globe in `tint`.
Item {
    id: root
    property string provider
    property string name
    property color tint: Island.ink.secondary
    property real size: 24
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: name
    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.26
        color: Qt.rgba(1, 1, 1, 0.08)
    }
    BrandMark {
        objectName: "drawnProviderMark"
        anchors.centerIn: parent
        width: root.size * 0.56
        height: width
        provider: root.provider
        color: root.tint
    }
}
