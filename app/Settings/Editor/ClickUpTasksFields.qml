import QtQuick
import Quenlark.Settings

// ClickUp tasks assigned to you, or due soon.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool isDue: model ? model.kindId === "clickup.due" : false
    readonly property real half: (width - 12) / 2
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
                none: "Your only Workspace"
                selection: root.form.workspace || ""
                onPicked: (value) => root.model.setFormValue("workspace", value)
            }
        }
        DueWindowMenu {
            objectName: "dueMenu"
            visible: root.isDue
            width: 220
            days: root.form.within !== undefined ? root.form.within : 1
            onEdited: (days) => root.model.setFormValue("within", days)
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Spaces"
            hint: "None is every Space."
            width: root.half
            EditorChoiceTokens {
                objectName: "spaces"
                width: parent.width
                model: root.model
                list: "spaces"
                within: ({ workspace: root.form.workspace || "" })
                placeholder: "Every Space"
                symbol: "square.grid.2x2"
                values: root.form.spaces || []
                onEdited: (list) => root.model.setFormValue("spaces", list)
            }
        }
        LabeledField {
            label: "Lists"
            hint: "None is every list."
            width: root.half
            EditorChoiceTokens {
                objectName: "lists"
                width: parent.width
                model: root.model
                list: "lists"
                within: ({ workspace: root.form.workspace || "" })
                placeholder: "Every list"
                symbol: "list.bullet"
                values: root.form.lists || []
                onEdited: (list) => root.model.setFormValue("lists", list)
            }
        }
    }
    LabeledField {
        label: "Statuses"
        hint: "As ClickUp names them, with _ for spaces: in_progress. None is every open status."
        width: root.width
        EditorTokenField {
            objectName: "statuses"
            width: parent.width
            placeholder: "Every open status"
            symbolFor: function(token) { return "circle.dashed" }
            values: root.form.statuses || []
            onEdited: (list) => root.model.setFormValue("statuses", list)
        }
    }
}
