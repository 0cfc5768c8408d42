import QtQuick
import Quenlark.Settings

// Databricks SQL alerts in a watched state.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Alerts"
        hint: "Pick by name, or paste an ID. None is every alert you can view."
        width: root.width
        EditorChoiceTokens {
            objectName: "alerts"
            width: parent.width
            model: root.model
            list: "alerts"
            placeholder: "All alerts"
            symbol: "bell"
            values: root.form.alerts || []
            onEdited: (list) => root.model.setFormValue("alerts", list)
        }
    }
    LabeledField {
        label: "State"
        width: root.width
        SetChips {
            objectName: "states"
            width: parent.width
            values: root.form.allStates || []
            keepsOne: true
            selection: root.form.states || []
            onEdited: (list) => root.model.setFormValue("states", list)
        }
    }
}
