import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// Seven round day buttons, Monday first.
Row {
    id: root
    property MonitorEditorModel model
    spacing: 4
    Repeater {
        model: root.model ? root.model.schedule.dayButtons : []
        Item {
            id: button
            required property var modelData
            objectName: "day_" + modelData.name
            width: 26; height: 26
            scale: tap.pressed ? 0.94 : 1
            Accessible.role: Accessible.Button
            Accessible.name: modelData.name
            Accessible.checked: modelData.selected
            Rectangle {
                anchors.fill: parent
                radius: 13
                color: button.modelData.selected ? Kit.accent : Island.fill.control
                border.width: button.modelData.selected ? 0 : 1
                border.color: Island.fill.controlEdge
            }
            Text {
                anchors.centerIn: parent
                text: button.modelData.letter
                textFormat: Text.PlainText
                font.pointSize: 8.625
                font.weight: Font.DemiBold
                color: button.modelData.selected ? "white" : Island.ink.secondary
            }
            HoverHandler { id: hover }
            ToolTipText { shown: hover.hovered; text: button.modelData.name }
            TapHandler { id: tap; onTapped: root.model.schedule.toggleDay(button.modelData.day) }
        }
    }
}
