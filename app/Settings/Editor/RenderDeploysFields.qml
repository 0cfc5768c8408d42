import QtQuick
import Quenlark.Settings

// Failed deploys of Render services.
LabeledField {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    label: "Services"
    hint: "One or more, up to 10. Return adds one."
    EditorChoiceTokens {
        objectName: "services"
        width: root.width
        model: root.model
        list: "services"
        placeholder: "srv-\u2026"
        symbol: "server.rack"
        values: root.form.services || []
        onEdited: (list) => root.model.setFormValue("services", list)
    }
}
