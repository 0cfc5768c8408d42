import QtQuick
import Quenlark.Settings

// New tasks in a ClickUp list.
LabeledField {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    label: "List"
    ChoicePicker {
        objectName: "listPicker"
        width: root.width
        source: root.model ? root.model.choiceSource : null
        list: "lists"
        none: "Pick a list"
        selection: root.form.list || ""
        onPicked: (value) => root.model.setFormValue("list", value)
    }
}
