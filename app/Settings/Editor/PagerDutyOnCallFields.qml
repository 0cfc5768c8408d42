import QtQuick
import Quenlark.Settings

// Your on-call shifts: now, or starting soon.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool startsSoon: model ? model.kindId === "pagerduty.oncall-next" : false
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    LabeledField {
        visible: root.startsSoon
        label: "Starting within"
        hint: "Longer than the check interval."
        width: 200
        FieldMenu {
            objectName: "withinMenu"
            width: parent.width
            options: FieldFormLists.lengths("pagerduty.within", root.form.within || "", "1h")
            selection: root.form.within || "1h"
            onPicked: (value) => root.model.setFormValue("within", value)
        }
    }
    LabeledField {
        label: "Escalation policies"
        hint: "None picked is every policy you are on."
        width: root.width
        EditorChoiceTokens {
            objectName: "policies"
            width: parent.width
            model: root.model
            list: "policies"
            searches: true
            placeholder: "Any policy"
            values: root.form.policies || []
            onEdited: (list) => root.model.setFormValue("policies", list)
        }
    }
    LabeledField {
        label: "Schedules"
        hint: "None picked is every schedule you are on."
        width: root.width
        EditorChoiceTokens {
            objectName: "schedules"
            width: parent.width
            model: root.model
            list: "schedules"
            searches: true
            placeholder: "Any schedule"
            values: root.form.schedules || []
            onEdited: (list) => root.model.setFormValue("schedules", list)
        }
    }
}
