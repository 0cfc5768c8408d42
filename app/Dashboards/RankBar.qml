import QtQuick

// A bar as long as its share of the largest, and its value after it.
Row {
    id: root
    property real fraction: 0
    property color color: DashboardInk.series
    property string value
    property real labelRoom: 64
    property real available: 200
    spacing: 6
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(3, (root.available - root.labelRoom) * root.fraction)
        height: 8
        radius: 3
        color: root.color
    }
    Text { text: root.value; font.pixelSize: 11; font.weight: Font.Medium; color: DashboardInk.primary }
}
