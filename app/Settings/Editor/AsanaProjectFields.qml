import QtQuick
import Quenlark.Settings

// New tasks in an Asana project.
LabeledField {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    label: "Project"
    ChoicePicker {
        objectName: "projectPicker"
        width: root.width
        source: root.model ? root.model.choiceSource : null
        list: "projects"
        none: "Pick a project"
        selection: root.form.project || ""
        onPicked: (value) => root.model.setFormValue("project", value)
    }
}
