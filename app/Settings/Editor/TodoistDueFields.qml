import QtQuick
import Quenlark.Settings

// Todoist tasks due soon or overdue.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    Row {
        spacing: 12
        DueWindowMenu {
            objectName: "dueMenu"
            width: 220
            days: root.form.within !== undefined ? root.form.within : 1
            onEdited: (days) => root.model.setFormValue("within", days)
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
                placeholder: "Every project"
                symbol: "folder"
                values: root.form.projects || []
                onEdited: (list) => root.model.setFormValue("projects", list)
            }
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
    LabeledField {
        label: "Priorities"
        width: root.width
        SetChips {
            objectName: "priorities"
            width: parent.width
            values: ["p1", "p2", "p3", "p4"]
            title: (option) => option.toUpperCase()
            selection: root.form.priorities || []
            onEdited: (list) => root.model.setFormValue("priorities", list)
        }
    }
}
