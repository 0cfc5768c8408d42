import QtQuick
import Quenlark.Settings

// A list row that opens its monitor when it can: a hover background and a
// chevron; rows of monitors known only from history stay still.
Item {
    id: root
    property bool clickable: false
    default property alias content: holder.data
    signal activated()
    implicitHeight: holder.childrenRect.height + 12
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.clickable && area.containsMouse ? DashboardInk.hover : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    Item {
        id: holder
        x: 8; y: 6
        width: parent.width - 16 - 19
        height: childrenRect.height
    }
    KitSymbol {
        name: "chevron.right"
        size: 9
        semibold: true
        color: DashboardInk.secondary
        opacity: root.clickable && area.containsMouse ? 1 : 0
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: root.clickable
        enabled: root.clickable
        cursorShape: root.clickable ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.activated()
    }
}
