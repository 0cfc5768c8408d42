import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The surface of a single-line input: padding, at least 28 points tall, a
// filled rounded ground and an edge that turns to the accent colour with a
// 3-point halo while the input has focus. The input goes inside.
Item {
    id: root
    property bool focused: false
    property real radius: 8
    default property alias content: inner.data
    // Marks the bounds a click must leave to end the editing of its input.
    readonly property bool fieldSurface: true
    implicitHeight: Math.max(28, inner.childrenRect.height + 8)
    implicitWidth: 200
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Island.fill.control
    }
    FieldEdge { anchors.fill: parent; focused: root.focused; radius: root.radius }
    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9
        anchors.topMargin: 4
        anchors.bottomMargin: 4
    }
}
