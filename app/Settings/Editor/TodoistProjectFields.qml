import QtQuick
import Quenlark.Settings

// New tasks in a Todoist project.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Project"
        width: root.width
        ChoicePicker {
            objectName: "projectPicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "projects"
            none: "Pick a project"
            selection: root.form.project || ""
            onPicked: (value) => root.model.setFormValue("project", value)
        }
    }
    LabeledField {
        label: "Labels"
        hint: "A task with any of them counts; none is any task."
        width: root.width
        EditorTokenField {
            objectName: "labels"
            width: parent.width
            placeholder: "Any label"
            symbolFor: function(token) { return "tag" }
            values: root.form.labels || []
            onEdited: (list) => root.model.setFormValue("labels", list)
        }
    }
}
