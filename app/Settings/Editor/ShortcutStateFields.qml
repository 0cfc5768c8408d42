import QtQuick
import Quenlark.Settings

// Stories that entered a workflow state.
Row {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 12
    LabeledField {
        label: "Workflow state"
        hint: "Listed with its workflow's name."
        width: root.width - 152
        ChoicePicker {
            objectName: "statePicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "states"
            none: "Pick a state"
            selection: root.form.state || ""
            onPicked: (value) => root.model.setFormValue("state", value)
        }
    }
    LabeledField {
        label: "Moved within"
        width: 140
        FieldMenu {
            objectName: "withinMenu"
            width: parent.width
            options: FieldFormLists.options("shortcut.state.within")
            selection: root.form.within || "7d"
            onPicked: (value) => root.model.setFormValue("within", value)
        }
    }
}
