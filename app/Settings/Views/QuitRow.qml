import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The row that quits the application at once, without asking.
Item {
    id: root
    property string title
    property bool compact: false
    signal quit()
    implicitHeight: 30
    Accessible.role: Accessible.Button
    Accessible.name: title
    scale: tap.pressed ? 0.94 : 1
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutBack } }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: hover.hovered ? Island.fill.hover : "transparent"
    }
    Row {
        x: root.compact ? (root.width - 22) / 2 : 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9
        KitSymbol {
            width: 22; height: 22
            name: "power"
            size: 12
            color: hover.hovered ? Island.tint.error : Qt.rgba(1, 1, 1, 0.55)
        }
        Text {
            visible: !root.compact
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: hover.hovered ? Island.tint.error : Qt.rgba(1, 1, 1, 0.55)
        }
    }
    HoverHandler { id: hover }
    TapHandler { id: tap; onTapped: root.quit() }
    HoverLabel { visible: root.compact && hover.hovered; text: root.title; anchors.left: parent.right; anchors.verticalCenter: parent.verticalCenter }
}
