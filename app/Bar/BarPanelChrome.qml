import QtQuick
import Quenlark.Theme

// Every bar side panel's chrome: a rounded black panel with a faint edge,
// inside a margin that leaves room for its shadow.
Rectangle {
    readonly property real margin: 16
    x: margin
    y: margin
    width: parent.width - 2 * margin
    height: parent.height - 2 * margin
    radius: 18
    color: Island.palette.notch
    border.color: Qt.rgba(1, 1, 1, 0.1)
    border.width: 1
}
