import QtQuick
import Quenlark.Settings

// The token lists that narrow which Langfuse traces count. A list the form
// lacks is left out (its `has…` flag false); environments are always shown.
Column {
    id: root
    property MonitorEditorModel model
    property var form: ({})
    property bool hasModels: true
    property bool hasNames: true
    property bool hasTraces: true
    spacing: 16
    Repeater {
        model: [
            { key: "models", shown: root.hasModels, label: "Models",
              hint: "As your code names them, like gpt-4o. None is every model.", placeholder: "gpt-4o" },
            { key: "names", shown: root.hasNames, label: "Observation names",
              hint: "A generation's or a span's name. None is every one.", placeholder: "answer" },
            { key: "traces", shown: root.hasTraces, label: "Trace names",
              hint: "None is every trace.", placeholder: "checkout-assistant" },
            { key: "environments", shown: true, label: "Environments",
              hint: "None is every environment.", placeholder: "production" }
        ]
        LabeledField {
            id: row
            required property var modelData
            visible: row.modelData.shown
            label: row.modelData.label
            hint: row.modelData.hint
            width: root.width
            EditorTokenField {
                objectName: row.modelData.key
                width: parent.width
                placeholder: row.modelData.placeholder
                values: root.form[row.modelData.key] || []
                onEdited: (list) => root.model.setFormValue(row.modelData.key, list)
            }
        }
    }
}
