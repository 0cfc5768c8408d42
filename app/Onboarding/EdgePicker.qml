import QtQuick
import Quenlark.Theme

// A miniature screen with a slot per edge: the chosen one shows a tiny
// island, the others dashed outlines. A click (up to 6 points outside a
// slot) or, with keyboard focus, the arrow naming an edge calls `choose`;
// the picker moves only when its owner hands it the new edge.
Item {
    id: picker
    objectName: "edgePicker"
    property string edge: "right"
    property bool lit: false
    property bool reduceMotion: false
    signal choose(string edge)
    width: 168
    height: 108
    activeFocusOnTab: true
    Accessible.role: Accessible.Grouping
    Accessible.name: "The island's edge"

    Keys.onPressed: event => {
        const edges = { [Qt.Key_Up]: "top", [Qt.Key_Down]: "bottom", [Qt.Key_Left]: "left", [Qt.Key_Right]: "right" }
        if (edges[event.key] !== undefined) {
            picker.choose(edges[event.key])
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Island.fill.inset
        border.width: 1
        border.color: Island.fill.controlEdge
        clip: true
        Rectangle { width: parent.width; height: 8; color: Island.fill.group; radius: 10 }
    }

    Repeater {
        model: ["top", "bottom", "left", "right"]
        delegate: Item {
            id: slot
            required property string modelData
            objectName: "slot-" + modelData
            readonly property bool vertical: modelData === "left" || modelData === "right"
            readonly property bool chosen: modelData === picker.edge
            width: (vertical ? 10 : 40) + 12
            height: (vertical ? 40 : 10) + 12
            x: modelData === "left" ? -6 : modelData === "right" ? picker.width - width + 6 : (picker.width - width) / 2
            y: modelData === "top" ? -6 : modelData === "bottom" ? picker.height - height + 6 : (picker.height - height) / 2
            Accessible.role: Accessible.Button
            Accessible.name: modelData.charAt(0).toUpperCase() + modelData.slice(1) + " edge"
            Accessible.description: "Moves the island to this edge"
            Accessible.selected: chosen
            Accessible.onPressAction: picker.choose(modelData)
            HoverHandler { id: hover }
            TapHandler { onTapped: picker.choose(slot.modelData) }
            Rectangle {
                anchors.centerIn: parent
                width: slot.vertical ? 10 : 40
                height: slot.vertical ? 40 : 10
                radius: 5
                color: slot.chosen ? "#101012" : hover.hovered ? Island.fill.selected : "transparent"
                border.width: 1
                border.color: slot.chosen ? (picker.lit ? "#ffb020" : Qt.rgba(1, 1, 1, 0.55 * 0.45))
                                          : hover.hovered ? Island.ink.secondary : Island.ink.tertiary
                Row {
                    visible: slot.chosen && !slot.vertical
                    anchors.centerIn: parent
                    spacing: 4
                    Rectangle { width: 3; height: 3; radius: 1.5; color: "#ffb020" }
                    Rectangle { width: 3; height: 3; radius: 1.5; color: Qt.rgba(0.93, 0.93, 0.93, 1) }
                }
                Column {
                    visible: slot.chosen && slot.vertical
                    anchors.centerIn: parent
                    spacing: 4
                    Rectangle { width: 3; height: 3; radius: 1.5; color: "#ffb020" }
                    Rectangle { width: 3; height: 3; radius: 1.5; color: Qt.rgba(0.93, 0.93, 0.93, 1) }
                }
            }
            Rectangle {
                visible: slot.chosen && picker.activeFocus
                anchors.centerIn: parent
                width: (slot.vertical ? 10 : 40) + 8
                height: (slot.vertical ? 40 : 10) + 8
                radius: 7
                color: "transparent"
                border.width: 2
                border.color: Island.tint.blue
            }
        }
    }
}
