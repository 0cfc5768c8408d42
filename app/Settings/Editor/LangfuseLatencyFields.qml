import QtQuick
import Quenlark.Settings

// Langfuse p95 latency over a limit in a window. A new monitor takes the
// form's wording when shown.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    Row {
        spacing: 12
        LabeledField {
            label: "p95 above, in seconds"
            width: 160
            EditorTextField {
                objectName: "thresholdField"
                width: parent.width
                monospaced: true
                placeholder: "10"
                value: root.form.threshold || ""
                onEdited: (text) => root.model.setFormValue("threshold", text)
            }
        }
        LabeledField {
            label: "Over"
            width: 130
            FieldMenu {
                objectName: "windowMenu"
                width: parent.width
                options: ServiceMenus.options("langfuse.windows")
                selection: root.form.window || ""
                onPicked: (value) => root.model.setFormValue("window", value)
            }
        }
        LabeledField {
            label: "Of"
            width: 160
            FieldMenu {
                objectName: "typeMenu"
                width: parent.width
                options: ServiceMenus.options("langfuse.types")
                selection: root.form.type || ""
                onPicked: (value) => root.model.setFormValue("type", value)
            }
        }
        LabeledField {
            label: "Count"
            width: 170
            FieldMenu {
                objectName: "perMenu"
                width: parent.width
                options: ServiceMenus.options("langfuse.latencyGroups")
                selection: root.form.per || ""
                onPicked: (value) => root.model.setFormValue("per", value)
            }
        }
    }
    LangfuseNarrowing { width: root.width; model: root.model; form: root.form }
}
