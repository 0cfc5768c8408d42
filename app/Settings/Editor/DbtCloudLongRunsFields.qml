import QtQuick
import Quenlark.Settings

// dbt Cloud runs still going after a while.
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
    LabeledField {
        label: "Longer than"
        width: 140
        FieldMenu {
            objectName: "thresholdMenu"
            width: parent.width
            options: ServiceMenus.dbtCloudThresholds(root.form.minutes || 60)
            selection: root.form.minutes || 60
            onPicked: (value) => root.model.setFormValue("minutes", value)
        }
    }
}
