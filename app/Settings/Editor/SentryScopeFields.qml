import QtQuick
import Quenlark.Settings

// The projects and environments every Sentry monitor starts with.
Row {
    id: root
    property MonitorEditorModel model
    property var form: ({})
    property string projectsHint: "None is every project the token can see."
    readonly property real half: (width - 16) / 2
    spacing: 16
    LabeledField {
        label: "Projects"
        hint: root.projectsHint
        width: root.half
        EditorChoiceTokens {
            objectName: "projects"
            width: parent.width
            model: root.model
            list: "projects"
            placeholder: "checkout"
            symbol: "folder"
            values: root.form.projects || []
            onEdited: (list) => root.model.setFormValue("projects", list)
        }
    }
    LabeledField {
        label: "Environments"
        hint: "None is every environment."
        width: root.half
        EditorChoiceTokens {
            objectName: "environments"
            width: parent.width
            model: root.model
            list: "environments"
            placeholder: "production"
            symbol: "server.rack"
            values: root.form.environments || []
            onEdited: (list) => root.model.setFormValue("environments", list)
        }
    }
}
