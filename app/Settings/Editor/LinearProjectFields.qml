import QtQuick
import Quenlark.Settings

// Linear project updates: the healths that alert, and a team or project.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Health"
        width: root.width
        SetChips {
            objectName: "healths"
            width: parent.width
            keepsOne: true
            values: (root.form.healthOptions || []).map(o => o.value)
            title: (value) => {
                const options = root.form.healthOptions || []
                for (let i = 0; i < options.length; ++i)
                    if (options[i].value === value)
                        return options[i].label
                return value
            }
            selection: root.form.healths || []
            onEdited: (list) => root.model.setFormValue("healths", list)
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Team"
            width: (root.width - 12) / 2
            ChoicePicker {
                objectName: "teamPicker"
                width: parent.width
                source: root.model ? root.model.choiceSource : null
                list: "teams"
                none: "Every team"
                selection: root.form.team || ""
                onPicked: (value) => root.model.setFormValue("team", value)
            }
        }
        LabeledField {
            label: "Project"
            width: (root.width - 12) / 2
            ChoicePicker {
                objectName: "projectPicker"
                width: parent.width
                source: root.model ? root.model.choiceSource : null
                list: "projects"
                none: "Every project"
                within: ({ team: root.form.team || "" })
                selection: root.form.project || ""
                onPicked: (value) => root.model.setFormValue("project", value)
            }
        }
    }
}
