import QtQuick
import Quenlark.Settings

// Databricks pipeline updates that ended in a watched state.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool named: (root.form.pipelines || []).length > 0
    spacing: 16
    LabeledField {
        label: "Pipelines"
        hint: "Pick by name, or paste an ID. None is every pipeline, or those the name matches."
        width: root.width
        EditorChoiceTokens {
            objectName: "pipelines"
            width: parent.width
            model: root.model
            list: "pipelines"
            placeholder: "All pipelines"
            symbol: "arrow.triangle.branch"
            values: root.form.pipelines || []
            onEdited: (list) => root.model.setFormValue("pipelines", list)
        }
    }
    Row {
        spacing: 24
        LabeledField {
            label: "Name"
            hint: "A LIKE pattern, like sales%."
            width: Math.max(160, root.width - 24 - ended.width - 24 - health.width)
            EditorTextField {
                objectName: "nameField"
                width: parent.width
                monospaced: true
                enabled: !root.named
                placeholder: "Any name"
                value: root.form.name || ""
                onEdited: (text) => root.model.setFormValue("name", text)
            }
        }
        LabeledField {
            id: ended
            label: "Ended"
            width: endedChips.implicitWidth
            SetChips {
                id: endedChips
                objectName: "statuses"
                values: root.form.allStatuses || []
                keepsOne: true
                selection: root.form.statuses || []
                onEdited: (list) => root.model.setFormValue("statuses", list)
            }
        }
        LabeledField {
            id: health
            label: "Health"
            width: unhealthy.implicitWidth
            ToggleChip {
                id: unhealthy
                objectName: "unhealthyOnly"
                text: "Unhealthy only"
                checkable: false
                checked: root.form.unhealthyOnly === true
                onClicked: root.model.setFormValue("unhealthyOnly", !checked)
            }
        }
    }
}
