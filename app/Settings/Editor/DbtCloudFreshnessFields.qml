import QtQuick
import Quenlark.Settings

// Stale sources in the latest runs' freshness results.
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
        label: "Results"
        width: root.width
        SetChips {
            objectName: "statuses"
            width: parent.width
            values: ServiceMenus.words("dbtcloud.freshness")
            keepsOne: true
            selection: root.form.statuses || []
            onEdited: (list) => root.model.setFormValue("statuses", list)
        }
    }
}
