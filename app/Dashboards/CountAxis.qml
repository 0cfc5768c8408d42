import QtQuick

// Horizontal grid lines at the count ticks, labelled on the right.
Item {
    id: root
    property var ticks: []
    property real scaleTop: 1.12
    property real labelRoom: 26
    Repeater {
        model: root.ticks
        Item {
            required property var modelData
            width: root.width
            y: root.height - modelData / root.scaleTop * root.height
            Rectangle { width: root.width - root.labelRoom; height: 1; color: modelData === 0 ? DashboardInk.baseline : DashboardInk.grid }
            Text {
                x: root.width - root.labelRoom + 6
                y: -7
                text: modelData
                font.pixelSize: 10
                color: DashboardInk.tertiary
            }
        }
    }
}
