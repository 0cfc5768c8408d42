import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// Segments that filter a list by one option, with an optional dot and count
// per option; one highlight slides to the selected segment.
// options: [{ id, title, dot (colour or undefined), count (number or -1) }]
Item {
    id: root
    property var options: []
    property string selection
    property bool showsCounts: false
    signal selected(string id)
    implicitWidth: row.implicitWidth + 4
    implicitHeight: 28

    IslandGroup { anchors.fill: parent; radius: 8 }
    Rectangle {
        id: highlight
        readonly property Item target: {
            for (let i = 0; i < segments.count; ++i)
                if (segments.itemAt(i) && segments.itemAt(i).isSelected)
                    return segments.itemAt(i)
            return null
        }
        visible: target !== null
        x: target ? target.x + 2 : 0
        y: 2
        width: target ? target.width : 0
        height: 24
        radius: 6
        color: Island.fill.selected
        Behavior on x { NumberAnimation { duration: Island.motion.springDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: Island.motion.springCurve } }
        Behavior on width { NumberAnimation { duration: Island.motion.springDuration; easing.type: Easing.BezierSpline; easing.bezierCurve: Island.motion.springCurve } }
    }
    Row {
        id: row
        x: 2; y: 2
        spacing: 2
        Repeater {
            id: segments
            model: root.options
            Item {
                required property var modelData
                readonly property bool isSelected: modelData.id === root.selection
                width: label.implicitWidth + 24
                height: 24
                scale: tap.pressed ? 0.94 : 1
                Behavior on scale { NumberAnimation { duration: 120 } }
                Accessible.role: Accessible.Button
                Accessible.name: Kit.countedLabel(modelData.title, root.showsCounts ? modelData.count : -1)
                Accessible.selected: isSelected
                Row {
                    id: label
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        visible: modelData.dot !== undefined
                        width: 6; height: 6; radius: 3
                        color: modelData.dot !== undefined ? modelData.dot : "transparent"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: isSelected ? Font.DemiBold : Font.Medium
                        color: isSelected ? Island.ink.primary : Island.ink.secondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        visible: root.showsCounts
                        text: String(modelData.count)
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Island.ink.tertiary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                TapHandler {
                    id: tap
                    onTapped: { root.selection = modelData.id; root.selected(modelData.id) }
                }
            }
        }
    }
}
