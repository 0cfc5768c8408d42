import QtQuick
import Quenlark.Settings

// Started iterations ending soon.
LabeledField {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    label: "Ending within"
    hint: "Started iterations whose end date falls in this window alert once."
    FieldMenu {
        objectName: "withinMenu"
        width: 160
        options: FieldFormLists.options("shortcut.iteration.within")
        selection: root.form.within || "3d"
        onPicked: (value) => root.model.setFormValue("within", value)
    }
}
