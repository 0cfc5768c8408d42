import QtQuick
import Quenlark.Settings

// Reminders: which lists and the lowest priority; for due reminders also
// how early to warn and how far ahead to look.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool due: model ? model.kindId === "reminders.due" : false
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    LabeledField {
        label: "Lists"
        hint: "None picked is every list Reminders.app shows."
        width: root.width
        EditorChoiceTokens {
            objectName: "lists"
            width: parent.width
            model: root.model
            list: "lists"
            placeholder: "Every list"
            symbol: "list.bullet"
            values: root.form.lists || []
            onEdited: (list) => root.model.setFormValue("lists", list)
        }
    }
    Row {
        spacing: 12
        LabeledField {
            visible: root.due
            label: "Warning"
            hint: "Minutes before it is due; 0 warns only when overdue."
            width: 170
            SettingsNumberField {
                objectName: "leadField"
                width: parent.width
                placeholder: "15"
                value: root.form.leadShown !== undefined ? root.form.leadShown : 15
                onEdited: (value) => root.model.setFormValue("lead", value)
            }
        }
        LabeledField {
            visible: root.due
            label: "Show the next"
            hint: "Hours, 1 to 336."
            width: 130
            SettingsNumberField {
                objectName: "horizonField"
                width: parent.width
                placeholder: "24"
                value: root.form.horizonShown !== undefined ? root.form.horizonShown : 24
                onEdited: (value) => root.model.setFormValue("horizon", value)
            }
        }
        LabeledField {
            label: "Priority"
            hint: "At least this; none picked is any."
            width: 260
            Row {
                spacing: 6
                Repeater {
                    model: HostedFieldMenus.reminderPriorities()
                    ToggleChip {
                        required property var modelData
                        objectName: "priority:" + modelData.value
                        text: modelData.label
                        checkable: false
                        checked: root.form.priority === modelData.value
                        onClicked: root.model.setFormValue("priority", checked ? "" : modelData.value)
                    }
                }
            }
        }
    }
}
