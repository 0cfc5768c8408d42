import QtQuick
import Quenlark.Settings

// Which Vercel team, which projects: the team picker and the project tokens
// that every Vercel form opens with. The projects come from the chosen team.
Row {
    id: root
    property MonitorEditorModel model
    property string team
    property var projects: []
    property bool projectsOptional: true
    spacing: 12
    LabeledField {
        label: "Team"
        width: 220
        ChoicePicker {
            objectName: "teamPicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "teams"
            none: "The token's own team"
            selection: root.team
            onPicked: (value) => root.model.setFormValue("team", value)
        }
    }
    LabeledField {
        label: "Projects"
        hint: root.projectsOptional ? "None is every project of the team. Return adds one." : "One or more. Return adds one."
        width: root.width - 232
        EditorChoiceTokens {
            objectName: "projects"
            width: parent.width
            model: root.model
            list: "projects"
            within: ({ team: root.team })
            searches: true
            placeholder: "web"
            symbol: "square.stack.3d.up"
            values: root.projects
            onEdited: (list) => root.model.setFormValue("projects", list)
        }
    }
}
