import QtQuick

// The dot that marks an agent's reply or action, set on the first line of
// what it marks, however tall that is.
Row {
    id: root
    property color color
    property real firstLine: 15
    default property alias content: holder.data
    spacing: 10

    Item {
        width: 6
        height: root.firstLine
        Rectangle {
            width: 6; height: 6; radius: 3
            color: root.color
            // Its bottom 1 point below the first line's baseline.
            y: root.firstLine * 0.78 - 5
        }
    }
    Item {
        id: holder
        width: root.width - 16
        height: childrenRect.height
    }
}
