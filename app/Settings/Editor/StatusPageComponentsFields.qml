import QtQuick
import Quenlark.Settings

// Components of a status page that leave working order.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    StatusPagePicker { width: root.width; model: root.model; page: root.form.page || "" }
    LabeledField {
        label: "Components"
        hint: "None is every component. Listed from the page; Return adds one."
        width: root.width
        EditorChoiceTokens {
            objectName: "components"
            width: parent.width
            model: root.model
            list: "components"
            within: ({ page: root.form.page || "" })
            placeholder: "API"
            symbol: "square.stack.3d.up"
            values: root.form.components || []
            onEdited: (list) => root.model.setFormValue("components", list)
        }
    }
    SwitchRow {
        objectName: "maintenanceSwitch"
        width: root.width
        title: "Maintenance alerts"
        detail: "A component going under scheduled maintenance."
        isOn: root.form.maintenance !== false
        toggle.onToggled: root.model.setFormValue("maintenance", toggle.checked)
    }
}
