import QtQuick
import Quenlark.Agents
import Quenlark.Settings
import Quenlark.Theme

// Where a session came from: its alert with the alert's status, its monitor
// and the service the monitor runs on, each a chip; a gone alert or monitor
// reads "deleted".
Row {
    id: root
    property var chips: []
    spacing: 6

    Repeater {
        model: root.chips
        Rectangle {
            required property var modelData
            objectName: "chip_" + modelData.kind
            height: 20
            width: content.implicitWidth + 16
            radius: 10
            color: Island.fill.control
            Row {
                id: content
                anchors.centerIn: parent
                spacing: 5
                KitSymbol {
                    visible: modelData.kind === "alert" || modelData.kind === "monitor"
                    name: modelData.kind === "alert" ? "bell.fill" : "waveform.path.ecg"
                    size: 11; semibold: true
                    color: Island.ink.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
                // The service's mark in its own tint.
                BrandMark {
                    id: mark
                    visible: modelData.kind === "provider"
                    width: 13; height: 13
                    provider: modelData.symbol || ""
                    color: Island.ink.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: modelData.text
                    textFormat: Text.PlainText
                    font.pixelSize: 11; font.weight: Font.Medium
                    color: Island.ink.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Rectangle {
                    visible: modelData.kind === "alert" && !modelData.deleted
                    width: 6; height: 6; radius: 3
                    color: AgentTones.color(modelData.dotTone)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "chipStatus"
                    visible: text.length > 0
                    text: modelData.deleted ? "deleted" : modelData.status
                    textFormat: Text.PlainText
                    font.pixelSize: 11; font.weight: Font.Medium
                    color: modelData.deleted ? Island.ink.tertiary : Island.ink.secondary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
