import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// One section row: tinted tile with an optional attention dot, title and
// count; compact shows the tile only, with a hover label. A press that
// moves 6 points or more does not choose the row.
Item {
    id: root
    property string title
    property string symbol
    property color tint
    property string count
    property color dot
    property bool hasDot: false
    property bool isSelected: false
    property bool compact: false
    property string accessibleLabel
    signal chosen()
    implicitHeight: compact ? 32 : 30
    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel
    Accessible.selected: isSelected
    scale: press.pressed && press.travel < 6 ? 0.97 : 1
    Behavior on scale { NumberAnimation { duration: 180; easing.type: Easing.OutBack } }

    Rectangle {
        visible: hover.hovered && !root.isSelected
        x: root.compact ? 14 : 0
        width: parent.width - (root.compact ? 28 : 0)
        height: parent.height
        radius: 7
        color: Island.fill.hover
    }
    Row {
        x: root.compact ? (root.width - tile.width) / 2 : 6
        anchors.verticalCenter: parent.verticalCenter
        width: root.compact ? tile.width : root.width - 16
        spacing: 9
        SymbolTile {
            id: tile
            objectName: "tile"
            size: 22
            radius: 6
            symbol: root.symbol
            color: root.tint
            Rectangle {
                objectName: "dot"
                visible: root.hasDot
                width: 8; height: 8; radius: 4
                x: parent.width - width + 3
                y: -3
                color: root.dot
                border.width: 1.5
                border.color: Qt.rgba(0, 0, 0, 0.55)
            }
            SequentialAnimation on scale {
                id: bounce
                running: false
                NumberAnimation { to: 1.15; duration: 120 }
                NumberAnimation { to: 1; duration: 160; easing.type: Easing.OutBack }
            }
        }
        Text {
            visible: !root.compact
            width: parent.width - tile.width - countText.width - 18
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: root.isSelected ? Font.DemiBold : Font.Normal
            color: Qt.rgba(1, 1, 1, root.isSelected ? 0.96 : hover.hovered ? 0.9 : 0.8)
            elide: Text.ElideRight
        }
        Text {
            id: countText
            objectName: "count"
            visible: !root.compact && root.count !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.count
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, root.isSelected ? 0.6 : 0.4)
        }
    }
    onIsSelectedChanged: if (isSelected) bounce.restart()

    HoverHandler { id: hover }
    HoverLabel { visible: root.compact && hover.hovered; text: root.title; anchors.left: parent.right; anchors.verticalCenter: parent.verticalCenter }
    MouseArea {
        id: press
        property point start
        property real travel: 0
        anchors.fill: parent
        onPressed: (mouse) => { start = Qt.point(mouse.x, mouse.y); travel = 0 }
        onPositionChanged: (mouse) => travel = Math.max(Math.abs(mouse.x - start.x), Math.abs(mouse.y - start.y))
        onReleased: (mouse) => {
            if (Math.abs(mouse.x - start.x) < 6 && Math.abs(mouse.y - start.y) < 6)
                root.chosen()
        }
    }
}
