import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// When the notch opens for the monitor: on new rows or when the count
// crosses a threshold; and the sound it plays.
Column {
    id: root
    required property MonitorEditorModel model
    objectName: "alertCard"
    spacing: 16
    Row {
        spacing: 12
        LabeledField {
            label: "Alert when"
            width: Math.max(240, root.width - 212)
            FieldMenu {
                objectName: "triggerMenu"
                width: parent.width
                enabled: !root.model.alertRule.triggerLocked
                opacity: enabled ? 1 : 0.6
                options: root.model.alertRule.triggerOptions
                selection: root.model.alertRule.trigger
                onPicked: (value) => root.model.alertRule.trigger = value
            }
        }
        LabeledField {
            label: "Sound"
            width: 200
            Row {
                spacing: 4
                FieldMenu {
                    objectName: "soundMenu"
                    width: 170
                    options: root.model.alertRule.soundOptions
                    selection: root.model.alertRule.sound
                    onPicked: (value) => root.model.alertRule.sound = value
                }
                IconButton {
                    objectName: "playSound"
                    symbol: "play.fill"
                    symbolSize: 10
                    help: "Play the sound"
                    enabled: root.model.alertRule.sound !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: root.model.alertRule.playSound()
                }
            }
        }
    }
    Column {
        visible: root.model.alertRule.trigger === "count"
        width: root.width
        spacing: 8
        Row {
            spacing: 12
            LabeledField {
                label: root.model.alertRule.comparisonLabel
                width: Math.max(240, root.width - 212)
                FieldMenu {
                    objectName: "comparisonMenu"
                    width: parent.width
                    options: root.model.alertRule.comparisonOptions
                    selection: root.model.alertRule.comparison
                    onPicked: (value) => root.model.alertRule.comparison = value
                }
            }
            LabeledField {
                label: "Threshold"
                width: 200
                SettingsNumberField {
                    objectName: "thresholdField"
                    width: parent.width
                    placeholder: "0"
                    value: root.model.alertRule.threshold
                    onEdited: (value) => root.model.alertRule.threshold = value
                }
            }
        }
        Text {
            x: 1
            text: "Fires once when the count starts matching, and again only after it has cleared."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Island.ink.tertiary
        }
    }
}
