import QtQuick
import Quenlark.Settings

// Linear's issue filter: teams, states, priorities, assignee, creation
// window, labels, and for SLA monitors the risk.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property string kind: model ? model.kindId : ""
    readonly property var teams: ({ teams: (form.teams || []).join(",") })
    // The assignee menu's choice and the typed address are the view's own:
    // "By email" with no address yet keeps the filter on anyone.
    property string choice: form.assignee || "anyone"
    property string email: form.assigneeEmail || ""
    spacing: 16

    function labelOf(options, value) {
        for (let i = 0; i < (options || []).length; ++i)
            if (options[i].value === value)
                return options[i].label
        return value
    }
    function writeAssignee() {
        root.model.setFormValues({ assignee: root.choice, assigneeEmail: root.email.replace(/^[ \t]+|[ \t]+$/g, "") })
    }

    LabeledField {
        label: "Teams"
        hint: root.kind === "linear.triage" || root.kind === "linear.sla"
              ? "Required: a team key, like ENG."
              : "A team key, like ENG. None is every team the key sees."
        width: root.width
        EditorChoiceTokens {
            objectName: "teams"
            width: parent.width
            model: root.model
            list: "teams"
            placeholder: "ENG"
            symbol: "person.2"
            values: root.form.teams || []
            onEdited: (list) => root.model.setFormValue("teams", list)
        }
    }
    LabeledField {
        label: "State"
        width: root.width
        Flow {
            width: parent.width
            spacing: 6
            ToggleChip {
                objectName: "chip:open"
                text: "Open"
                checkable: false
                checked: root.form.openOnly === true
                onClicked: {
                    if (checked)
                        root.model.setFormValue("openOnly", false)
                    else
                        root.model.setFormValues({ openOnly: true, stateTypes: [] })
                }
            }
            Repeater {
                model: root.form.stateTypeOptions || []
                delegate: ToggleChip {
                    required property var modelData
                    readonly property bool chosen: (root.form.stateTypes || []).indexOf(modelData.value) >= 0
                    objectName: "chip:" + modelData.value
                    text: modelData.label
                    checkable: false
                    checked: chosen
                    onClicked: {
                        const next = (root.form.stateTypes || []).slice()
                        if (chosen)
                            next.splice(next.indexOf(modelData.value), 1)
                        else
                            next.push(modelData.value)
                        root.model.setFormValues({ stateTypes: next, openOnly: false })
                    }
                }
            }
        }
    }
    LabeledField {
        label: "Named states"
        hint: "Optional: states by name, as the picked teams call them."
        width: root.width
        EditorChoiceTokens {
            objectName: "stateNames"
            width: parent.width
            model: root.model
            list: "states"
            within: root.teams
            placeholder: "In Review"
            values: root.form.stateNames || []
            onEdited: (list) => root.model.setFormValue("stateNames", list)
        }
    }
    LabeledField {
        label: "Priority"
        hint: "None picked is every priority."
        width: root.width
        SetChips {
            objectName: "priorities"
            width: parent.width
            values: (root.form.priorityOptions || []).map(o => o.value)
            title: (value) => root.labelOf(root.form.priorityOptions, value)
            selection: root.form.priorities || []
            onEdited: (list) => root.model.setFormValue("priorities", list)
        }
    }
    Grid {
        columns: 2
        columnSpacing: 12
        rowSpacing: 16
        LabeledField {
            label: "Assignee"
            width: (root.width - 12) / 2
            FieldMenu {
                objectName: "assigneeMenu"
                width: parent.width
                options: [{ value: "anyone", label: "Anyone" }, { value: "me", label: "Me" },
                          { value: "unassigned", label: "Unassigned" }, { value: "email", label: "By email" }]
                selection: root.choice
                onPicked: (value) => { root.choice = value; root.writeAssignee() }
            }
        }
        LabeledField {
            label: "Created within"
            width: (root.width - 12) / 2
            FieldMenu {
                objectName: "createdMenu"
                width: parent.width
                options: root.form.windowOptions || []
                selection: root.form.createdWithin || ""
                onPicked: (value) => root.model.setFormValue("createdWithin", value)
            }
        }
    }
    LabeledField {
        label: "Assignee's email"
        visible: root.choice === "email"
        width: root.width
        EditorTextField {
            objectName: "assigneeEmail"
            width: parent.width
            monospaced: true
            placeholder: "ada@example.com"
            value: root.email
            onEdited: (text) => { root.email = text; root.writeAssignee() }
        }
    }
    LabeledField {
        label: "Labels"
        hint: "An issue matches with any of them."
        width: root.width
        EditorChoiceTokens {
            objectName: "labels"
            width: parent.width
            model: root.model
            list: "labels"
            within: root.teams
            placeholder: "bug"
            symbol: "tag"
            values: root.form.labels || []
            onEdited: (list) => root.model.setFormValue("labels", list)
        }
    }
    LabeledField {
        label: "Risk"
        hint: "None picked is high risk and breached."
        visible: root.kind === "linear.sla"
        width: root.width
        SetChips {
            objectName: "risks"
            width: parent.width
            values: (root.form.riskOptions || []).map(o => o.value)
            title: (value) => root.labelOf(root.form.riskOptions, value)
            selection: root.form.risks || []
            onEdited: (list) => root.model.setFormValue("risks", list)
        }
    }
}
