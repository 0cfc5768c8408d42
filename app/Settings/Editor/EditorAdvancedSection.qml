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
        Accessible.name: root.model.advanced.showsAdvanced ? "Hide advanced settings" : "Show advanced settings"
        Row {
            x: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text { text: "Advanced"; textFormat: Text.PlainText; font: Island.font.sectionTitle; color: Island.ink.primary }
            KitSymbol {
                name: "chevron.right"; size: 9; semibold: true; color: Island.ink.tertiary
                rotation: root.model.advanced.showsAdvanced ? 90 : 0
                Behavior on rotation { NumberAnimation { duration: Island.motion.springDuration } }
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "advancedSummary"
                visible: !root.model.advanced.showsAdvanced && root.model.advanced.advancedSummary !== ""
                leftPadding: 4
                text: root.model.advanced.advancedSummary
                textFormat: Text.PlainText
                font: Island.font.sectionSubtitle
                color: Island.ink.secondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        TapHandler { onTapped: root.model.advanced.showsAdvanced = !root.model.advanced.showsAdvanced }
    }
    SettingsCard {
        visible: root.model.advanced.showsAdvanced
        width: root.width
        LabeledField {
            visible: root.model.advanced.identityShown
            width: parent.width
            label: root.model.advanced.identityLabel
            hint: root.model.advanced.identityHint
            EditorTextField {
                objectName: "identityField"
                width: parent.width
                monospaced: true
                placeholder: root.model.advanced.identityPlaceholder
                value: root.model.advanced.keyColumns
                onEdited: (text) => root.model.advanced.keyColumns = text
            }
        }
        LabeledField {
            width: parent.width
            label: root.model.advanced.lineLabel
            hint: root.model.advanced.lineHint
            EditorTextField {
                objectName: "lineField"
                width: parent.width
                monospaced: true
                placeholder: root.model.advanced.linePlaceholder
                value: root.model.advanced.lineTemplate
                onEdited: (text) => root.model.advanced.lineTemplate = text
            }
        }
        Row {
            visible: root.model.advanced.hasWarehouse
            width: parent.width
            spacing: 12
            Repeater {
                model: root.model.advanced.placeFields
                LabeledField {
                    required property var modelData
                    label: modelData.label
                    width: (root.width - 32 - 12 * (root.model.advanced.placeFields.length - 1)) / Math.max(1, root.model.advanced.placeFields.length)
                    EditorTextField {
                        objectName: "place_" + modelData.id
                        width: parent.width
                        placeholder: modelData.placeholder
                        value: modelData.value
                        onEdited: (text) => root.model.advanced.setPlace(modelData.id, text)
                    }
                }
            }
        }
        Text {
            objectName: "costLine"
            visible: root.model.advanced.hasWarehouse
            width: parent.width
            text: root.model.advanced.costText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: root.model.advanced.costIsWarning ? Island.tint.warning : Island.ink.tertiary
        }
    }
}
