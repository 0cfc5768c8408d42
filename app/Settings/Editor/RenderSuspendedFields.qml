import QtQuick
import Quenlark.Settings

// Suspended Render services of a workspace.
LabeledField {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    label: "Workspace"
    width: 280
    ChoicePicker {
        objectName: "workspacePicker"
        width: root.width
        source: root.model ? root.model.choiceSource : null
        list: "workspaces"
        none: "Every workspace"
        selection: root.form.workspace || ""
        onPicked: (value) => root.model.setFormValue("workspace", value)
    }
}
