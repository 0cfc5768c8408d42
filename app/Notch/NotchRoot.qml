import QtQuick
import Quenlark.Notch

// Everything the island's panel shows, in the panel's own coordinates: the
// body with its cells, the settings orb and the move handle at its ends, and
// the hovered cell's card. The view model decides every position; this file
// only places and animates.
Item {
    id: root
    required property NotchViewModel island
    readonly property bool open: island.expanded

    NotchShapeItem {
        id: body
        objectName: "body"
        x: root.island.bodyRect.x
        y: root.island.bodyRect.y
        width: root.island.bodyRect.width
        height: root.island.bodyRect.height
        edge: root.island.edge
        joining: root.island.joining
        color: "black"
    }

    Repeater {
        model: root.open ? root.island.cells : []
        delegate: Item {
            id: cell
            required property var modelData
            required property int index
            objectName: "cell-" + modelData.id
            readonly property point centre: root.island.ringCentre(index)
            x: centre.x - 22
            y: centre.y - 30
            width: 44
            height: 60
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 4
                width: 34
                height: 34
                radius: 17
                color: "transparent"
                border.width: 3
                border.color: root.island.hoveredIndex === cell.index ? "white" : Qt.rgba(1, 1, 1, 0.35)
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 42
                text: cell.modelData.text
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }

    Rectangle {
        objectName: "orb"
        readonly property real side: 46 * root.island.sizeScale
        x: root.island.orbCentre.x - side / 2
        y: root.island.orbCentre.y - side / 2
        width: side
        height: side
        radius: side / 2
        color: "black"
        border.color: root.island.hoveringSettings ? "white" : Qt.rgba(1, 1, 1, 0.3)
        border.width: 2
        opacity: root.open ? 1 : 0
        visible: opacity > 0
    }

    Rectangle {
        objectName: "moveHandle"
        readonly property real side: 46 * root.island.sizeScale
        visible: root.island.showsMoveHandle && opacity > 0
        x: root.island.moveCentre.x - side / 2
        y: root.island.moveCentre.y - side / 2
        width: side
        height: side
        radius: side / 2
        color: "black"
        border.color: root.island.hoveringMove || root.island.moving ? "white" : Qt.rgba(1, 1, 1, 0.3)
        border.width: 2
        opacity: root.open ? 1 : 0
    }

    Rectangle {
        objectName: "tooltip"
        readonly property var cell: root.island.hoveredIndex >= 0 ? root.island.cells[root.island.hoveredIndex] : null
        visible: root.open && cell !== null && root.island.tooltipRect.width > 0
        x: root.island.tooltipRect.x
        y: root.island.tooltipRect.y
        width: root.island.tooltipRect.width
        height: root.island.tooltipRect.height
        radius: 14
        color: Qt.rgba(0.08, 0.08, 0.09, 0.97)
        Text {
            x: 14
            y: 12
            width: parent.width - 28
            text: parent.cell ? parent.cell.name : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
}
