import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The 1-point edge of an input and its focus halo just outside it.
Item {
    id: root
    property bool focused: false
    property real radius: 8
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: root.focused ? Kit.accent : Island.fill.controlEdge
        Behavior on border.color { ColorAnimation { duration: Island.motion.quickDuration } }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: root.radius + 3
        color: "transparent"
        border.width: 3
        border.color: Qt.rgba(Kit.accent.r, Kit.accent.g, Kit.accent.b, 0.45)
        opacity: root.focused ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Island.motion.quickDuration } }
    }
}
