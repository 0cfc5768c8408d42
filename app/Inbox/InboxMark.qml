import QtQuick
import Quenlark.Theme

// An entry's picture: the service's mark (its initial on a tile until the
// application has the services' marks).
Rectangle {
    id: mark
    property string mark
    property real size: 28
    width: size; height: size
    radius: size * 0.26
    visible: mark !== ""
    color: Qt.rgba(1, 1, 1, 0.08)
    Text {
        anchors.centerIn: parent
        text: mark.mark.charAt(0).toUpperCase()
        textFormat: Text.PlainText
        font.pixelSize: mark.size * 0.45
        font.weight: Font.DemiBold
        color: Island.ink.secondary
    }
}
