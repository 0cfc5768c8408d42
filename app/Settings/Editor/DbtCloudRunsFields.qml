import QtQuick
import Quenlark.Settings

// dbt Cloud runs that ended in error or were cancelled.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    DbtCloudJobsField {
        width: root.width
        model: root.model
        jobs: root.form.jobs || []
        onEdited: (list) => root.model.setFormValue("jobs", list)
    }
    Row {
        spacing: 24
        LabeledField {
            label: "Ended"
            width: 190
            SetChips {
                objectName: "statuses"
                width: parent.width
                values: ServiceMenus.words("dbtcloud.statuses")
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
                options: ServiceMenus.options("dbtcloud.lookbacks")
                selection: root.form.lookback || ""
                onPicked: (value) => root.model.setFormValue("lookback", value)
            }
        }
    }
}
