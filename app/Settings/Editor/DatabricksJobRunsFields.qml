import QtQuick
import Quenlark.Settings

// Databricks job runs that ended with a watched result.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Jobs"
        hint: "Pick by name, or paste an ID. None is every job you can view."
        width: root.width
        EditorChoiceTokens {
            objectName: "jobs"
            width: parent.width
            model: root.model
            list: "jobs"
            placeholder: "All jobs"
            symbol: "gearshape.2"
            values: root.form.jobs || []
            onEdited: (list) => root.model.setFormValue("jobs", list)
        }
    }
    Row {
        spacing: 24
        LabeledField {
            label: "Result"
            width: root.width - 134
            SetChips {
                objectName: "statuses"
                width: parent.width
                values: root.form.allStatuses || []
                keepsOne: true
                selection: root.form.statuses || []
                onEdited: (list) => root.model.setFormValue("statuses", list)
            }
        }
        LabeledField {
            label: "Lookback"
            width: 110
            FieldMenu {
                objectName: "lookbackMenu"
                width: parent.width
                options: root.form.lookbacks || []
                selection: root.form.lookback || "24h"
                onPicked: (value) => root.model.setFormValue("lookback", value)
            }
        }
    }
}
