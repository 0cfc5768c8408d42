import QtQuick
import Quenlark.Theme

// The card's switch between chart and table: a small painted grid while the
// chart shows, small bars while the table shows.
Item {
    id: root
    property bool showsTable: false
    signal clicked()
    width: 22; height: 22
    Accessible.role: Accessible.Button
    Accessible.name: showsTable ? "Show as chart" : "Show as table"
    Accessible.onPressAction: root.clicked()
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: area.containsMouse ? DashboardInk.hover : "transparent"
    }
    Grid {
        visible: !root.showsTable
        anchors.centerIn: parent
        columns: 3; spacing: 1.5
        Repeater { model: 9; Rectangle { width: 3; height: 3; radius: 0.5; color: DashboardInk.secondary } }
    }
    Row {
        visible: root.showsTable
        anchors.centerIn: parent
        spacing: 1.5
        Repeater {
            model: [5, 9, 7]
            Rectangle { required property var modelData; width: 3; height: modelData; y: 9 - modelData; radius: 0.5; color: DashboardInk.secondary }
        }
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: root.clicked() }
    HoverHandler { id: hover }
    ToolTipText { shown: hover.hovered; text: root.Accessible.name }
}
