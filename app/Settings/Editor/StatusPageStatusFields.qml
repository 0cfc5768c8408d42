import QtQuick
import Quenlark.Settings

// The overall status of a status page.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    StatusPagePicker { width: root.width; model: root.model; page: root.form.page || "" }
    LabeledField {
        label: "Alert at"
        hint: "Maintenance never alerts."
        width: 240
        FieldMenu {
            objectName: "levelMenu"
            width: parent.width
            options: FieldFormLists.statusPageLevelOptions()
            selection: root.form.level || ""
            onPicked: (value) => root.model.setFormValue("level", value)
        }
    }
}
