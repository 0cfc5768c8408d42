import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// The less common settings: what identifies a row, how a row reads, where
// SQL runs and what its checks cost. While closed, the row names the ones set.
Column {
    id: root
    required property MonitorEditorModel model
    objectName: "advancedSection"
    spacing: 10
    Item {
        objectName: "advancedToggle"
        width: root.width
        height: 22
        Accessible.role: Accessible.Button
        Accessible.name: root.model.showsAdvanced ? "Hide advanced settings" : "Show advanced settings"
        Row {
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text { text: "Advanced"; textFormat: Text.PlainText; font: Island.font.sectionTitle; color: Island.ink.primary }
            KitSymbol {
                name: "chevron.right"; size: 9; semibold: true; color: Island.ink.tertiary
                rotation: root.model.showsAdvanced ? 90 : 0
                Behavior on rotation { NumberAnimation { duration: Island.motion.springDuration } }
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "advancedSummary"
                visible: !root.model.showsAdvanced && root.model.advancedSummary !== ""
                leftPadding: 4
                text: root.model.advancedSummary
                textFormat: Text.PlainText
                font: Island.font.sectionSubtitle
                color: Island.ink.secondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        TapHandler { onTapped: root.model.showsAdvanced = !root.model.showsAdvanced }
    }
    SettingsCard {
        visible: root.model.showsAdvanced
        width: root.width
        LabeledField {
            visible: root.model.identityShown
            width: parent.width
            label: root.model.identityLabel
            hint: root.model.identityHint
            EditorTextField {
                objectName: "identityField"
                width: parent.width
                monospaced: true
                placeholder: root.model.identityPlaceholder
                value: root.model.keyColumns
                onEdited: (text) => root.model.keyColumns = text
            }
        }
        LabeledField {
            width: parent.width
            label: root.model.lineLabel
            hint: root.model.lineHint
            EditorTextField {
                objectName: "lineField"
                width: parent.width
                monospaced: true
                placeholder: root.model.linePlaceholder
                value: root.model.lineTemplate
                onEdited: (text) => root.model.lineTemplate = text
            }
        }
        Row {
            visible: root.model.hasWarehouse
            width: parent.width
            spacing: 12
            Repeater {
                model: root.model.placeFields
                LabeledField {
                    required property var modelData
                    label: modelData.label
                    width: (root.width - 32 - 12 * (root.model.placeFields.length - 1)) / Math.max(1, root.model.placeFields.length)
                    EditorTextField {
                        objectName: "place_" + modelData.id
                        width: parent.width
                        placeholder: modelData.placeholder
                        value: modelData.value
                        onEdited: (text) => root.model.setPlace(modelData.id, text)
                    }
                }
            }
        }
        Text {
            objectName: "costLine"
            visible: root.model.hasWarehouse
            width: parent.width
            text: root.model.costText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: root.model.costIsWarning ? Island.tint.warning : Island.ink.tertiary
        }
    }
}
