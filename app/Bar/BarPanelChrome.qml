import QtQuick
import Quenlark.Theme

// Every bar side panel's chrome: a rounded black panel with a faint edge,
// inside a margin that leaves room for its shadow (black at 0.4, 14 soft,
// 6 down).
Item {
    readonly property real margin: 16
    anchors.fill: parent
    SoftShadow {
        objectName: "panelShadow"
        x: 0
        y: 6
        width: parent.width
        height: parent.height - 6
        radius: panel.radius + parent.margin
        blur: 14
        color: Qt.rgba(0, 0, 0, 0.4)
    }
    Rectangle {
        id: panel
        x: parent.margin
        y: parent.margin
        width: parent.width - 2 * parent.margin
        height: parent.height - 2 * parent.margin
        radius: 18
        color: Island.palette.notch
        border.color: Qt.rgba(1, 1, 1, 0.1)
        border.width: 1
    }
}
