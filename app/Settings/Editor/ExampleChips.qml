import QtQuick
import QtQuick.Templates as T
import Quenlark.Settings
import Quenlark.Theme

// The kind's example queries: a click puts the example's whole query in the
// editor; the chip of the query written now is marked.
Row {
    id: root
    required property MonitorEditorModel model
    readonly property var examples: model ? model.queryBody.examples : []
    objectName: "exampleChips"
    visible: examples.length > 0
    spacing: 10
    Text {
        id: label
        text: "Examples"
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.Medium
        color: Island.ink.secondary
        topPadding: 5
    }
    Flow {
        width: root.width - label.width - root.spacing
        spacing: 6
        Repeater {
            model: root.examples
            T.AbstractButton {
                id: chip
                required property var modelData
                required property int index
                readonly property bool isCurrent: root.model.queryText === modelData.query
                objectName: "example_" + index
                text: modelData.title
                implicitHeight: 24
                implicitWidth: title.implicitWidth + 20
                scale: pressed ? 0.94 : 1
                Behavior on scale { NumberAnimation { duration: 120 } }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                HoverHandler { id: hover }
                ToolTipText { shown: hover.hovered; text: chip.modelData.query }
                background: Rectangle {
                    radius: height / 2
                    color: chip.isCurrent ? Island.fill.selected : hover.hovered ? Island.fill.hover : "transparent"
                    border.width: 1
                    border.color: chip.isCurrent ? Qt.rgba(1, 1, 1, 0.14) : Island.fill.controlEdge
                    Behavior on color { ColorAnimation { duration: Island.motion.quickDuration } }
                }
                contentItem: Text {
                    id: title
                    text: chip.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: chip.isCurrent || hover.hovered ? Island.ink.primary : Island.ink.secondary
                }
                onClicked: root.model.queryBody.chooseExample(modelData.query)
            }
        }
    }
}
