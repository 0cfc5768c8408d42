import QtQuick
import Quenlark.Settings

// Asana tasks assigned to you, due soon, or commented on.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property string kind: model ? model.kindId : ""
    spacing: 16
    Row {
        spacing: 12
        LabeledField {
            label: "Workspace"
            width: 220
            ChoicePicker {
                objectName: "workspacePicker"
                width: parent.width
                source: root.model ? root.model.choiceSource : null
                list: "workspaces"
                none: "Your only workspace"
                selection: root.form.workspace || ""
                onPicked: (value) => root.model.setFormValue("workspace", value)
            }
        }
        LabeledField {
            label: "Projects"
            hint: "None is every project. Return adds one."
            width: root.width - 232
            EditorChoiceTokens {
                objectName: "projects"
                width: parent.width
                model: root.model
                list: "projects"
                within: ({ workspace: root.form.workspace || "" })
                placeholder: "Every project"
                symbol: "folder"
                values: root.form.projects || []
                onEdited: (list) => root.model.setFormValue("projects", list)
            }
        }
    }
    DueWindowMenu {
        objectName: "dueMenu"
        visible: root.kind === "asana.due"
        width: 220
        days: root.form.within !== undefined ? root.form.within : 1
        onEdited: (days) => root.model.setFormValue("within", days)
    }
    Row {
        visible: root.kind === "asana.comments"
        spacing: 12
        LabeledField {
            label: "Comments from the last"
            width: 220
            anchors.verticalCenter: parent.verticalCenter
            FieldMenu {
                objectName: "sinceMenu"
                width: parent.width
                options: FieldFormLists.asanaHours(root.form.sinceHours !== undefined ? root.form.sinceHours : 24)
                selection: root.form.sinceHours !== undefined ? root.form.sinceHours : 24
                onPicked: (value) => root.model.setFormValue("sinceHours", value)
            }
        }
        SwitchRow {
            objectName: "mentionsOnly"
            width: root.width - 232
            anchors.verticalCenter: parent.verticalCenter
            title: "Only mentions of me"
            detail: "Comments that @-mention you, on your tasks."
            isOn: root.form.mentionsOnly === true
            toggle.onToggled: root.model.setFormValue("mentionsOnly", toggle.checked)
        }
    }
}
