import QtQuick
import Quenlark.Settings

// New releases, or every new tag.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    GitLabProjectsField {
        width: root.width
        hint: "group/name, subgroups included. Return adds one."
        projects: root.form.projects || []
        onEdited: (list) => root.model.setFormValue("projects", list)
    }
    SwitchRow {
        objectName: "tagsSwitch"
        width: root.width
        title: "Watch tags instead"
        detail: "Every new tag, whether or not a release is made from it."
        isOn: root.form.watchesTags === true
        toggle.onToggled: root.model.setFormValue("watchesTags", toggle.checked)
    }
}
