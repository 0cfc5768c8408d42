import QtQuick
import Quenlark.Settings

// Deployments that failed (or reached another state), by environment and branch.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    VercelPlaceFields {
        width: root.width
        model: root.model
        team: root.form.team || ""
        projects: root.form.projects || []
        projectsOptional: true
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Environment"
            width: 160
            FieldMenu {
                objectName: "environmentMenu"
                width: parent.width
                options: HostedFieldMenus.vercelEnvironments()
                selection: root.form.target || ""
                onPicked: (value) => root.model.setFormValue("target", value)
            }
        }
        BranchField {
            width: 240
            branch: root.form.branch || ""
            onEdited: (text) => root.model.setFormValue("branch", text)
        }
    }
    LabeledField {
        label: "States"
        width: root.width
        SetChips {
            objectName: "states"
            width: parent.width
            values: HostedFieldMenus.vercelStates()
            keepsOne: true
            title: (state) => HostedFieldMenus.vercelStateTitle(state)
            selection: root.form.states || []
            onEdited: (list) => root.model.setFormValue("states", list)
        }
    }
    SwitchRow {
        objectName: "checksSwitch"
        width: root.width
        title: "Only when checks failed"
        detail: "Deployments whose checks (Vercel's or an integration's) concluded failed."
        isOn: root.form.checksFailed === true
        toggle.onToggled: root.model.setFormValue("checksFailed", toggle.checked)
    }
}
