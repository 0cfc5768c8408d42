import QtQuick
import Quenlark.Settings

// Builds that do not finish within the time given.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    VercelPlaceFields {
        width: root.width
        model: root.model
        team: root.form.team || ""
        projects: root.form.projects || []
        projectsOptional: true
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Environment"
            width: 160
            FieldMenu {
                objectName: "environmentMenu"
                width: parent.width
                options: HostedFieldMenus.vercelEnvironments()
                selection: root.form.target || ""
                onPicked: (value) => root.model.setFormValue("target", value)
            }
        }
        LabeledField {
            label: "Stuck after"
            width: 160
            StuckAfterMenu {
                objectName: "stuckMenu"
                width: parent.width
                minutes: root.form.minutes || 20
                onEdited: (minutes) => root.model.setFormValue("minutes", minutes)
            }
        }
    }
}
