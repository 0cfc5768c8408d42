import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// Meetings starting soon, or invitations and changes, from the calendars.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool meetings: model ? model.kindId === "calendar.meetings" : true
    readonly property int fieldCount: 2
    readonly property real cell: (width - 12 * (fieldCount - 1)) / fieldCount
    property string horizonTyped: ""
    spacing: 16
    // A new monitor takes the kind's default horizon when first shown.
    onModelChanged: {
        if (root.model && root.model.isNew && root.model.queryText === "")
            root.model.setFormValue("horizonTyped", root.model.form.horizon || "")
    }
    LabeledField {
        label: "Calendars"
        hint: "None picked is every calendar Calendar.app shows."
        width: root.width
        EditorChoiceTokens {
            objectName: "calendars"
            width: parent.width
            model: root.model
            list: "calendars"
            placeholder: "Every calendar"
            symbol: "calendar"
            values: root.form.calendars || []
            onEdited: (list) => root.model.setFormValue("calendars", list)
        }
    }
    Row {
        spacing: 12
        LabeledField {
            visible: root.meetings
            label: "Warning"
            hint: "Minutes before it starts, 0 to 60."
            width: root.cell
            EditorTextField {
                objectName: "leadField"
                width: parent.width
                monospaced: true
                placeholder: "5"
                value: root.form.lead || ""
                input.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                onEdited: (text) => { if (text !== "") root.model.setFormValues({ hasLead: true, lead: text }) }
            }
        }
        LabeledField {
            id: horizonField
            label: root.meetings ? "Show the next" : "Watch the next"
            readonly property string note: FieldFormLists.calendarHorizonNote(root.horizonTyped, root.model ? root.model.kindId : "")
            hint: note !== "" ? note : (root.meetings ? "Hours, 1 to 24." : "Days, 1 to 14.")
            hintIsProblem: note !== ""
            width: root.cell
            EditorTextField {
                objectName: "horizonField"
                width: parent.width
                monospaced: true
                placeholder: root.meetings ? "12" : "7"
                value: root.form.horizon || ""
                input.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                onEdited: (text) => {
                    root.horizonTyped = text
                    if (text !== "")
                        root.model.setFormValue("horizonTyped", text)
                }
            }
        }
        LabeledField {
            visible: !root.meetings
            label: "Only"
            hint: "Invitations you have not answered."
            width: root.cell
            ToggleChip {
                objectName: "pendingOnly"
                text: "Not answered"
                checkable: false
                checked: root.form.pendingOnly === true
                onClicked: root.model.setFormValue("pendingOnly", !checked)
            }
        }
    }
    LabeledField {
        label: "Leave out"
        width: root.width
        SetChips {
            id: leaveOut
            objectName: "leaveOut"
            readonly property var options: FieldFormLists.calendarLeaveOuts()
            width: parent.width
            values: options.map(o => o.value)
            title: (value) => { const found = leaveOut.options.find(o => o.value === value); return found ? found.label : value }
            selection: root.form.leaveOut || []
            onEdited: (list) => root.model.setFormValue("leaveOut", list)
        }
    }
}
