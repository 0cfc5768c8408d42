import QtQuick
import Quenlark.Settings

// To-dos by action and by the kind of item; the state stays as written.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Actions"
        hint: "None picked is every action."
        width: root.width
        SetChips {
            objectName: "actions"
            width: parent.width
            values: HostedFieldMenus.gitLabTodoActions()
            selection: root.form.actions || []
            onEdited: (list) => root.model.setFormValue("actions", list)
        }
    }
    LabeledField {
        label: "On"
        hint: "None picked is every kind of item."
        width: root.width
        SetChips {
            objectName: "types"
            width: parent.width
            values: HostedFieldMenus.gitLabTodoTypes()
            selection: root.form.types || []
            onEdited: (list) => root.model.setFormValue("types", list)
        }
    }
}
