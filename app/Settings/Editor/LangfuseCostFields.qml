import QtQuick
import Quenlark.Settings

// Langfuse spend over a limit in a window. A new monitor takes the form's
// wording when shown.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    Row {
        spacing: 12
        LabeledField {
            label: "Above, in dollars"
            width: 140
            EditorTextField {
                objectName: "thresholdField"
                width: parent.width
                monospaced: true
                placeholder: "50"
                value: root.form.threshold || ""
                onEdited: (text) => root.model.setFormValue("threshold", text)
            }
        }
        LabeledField {
            label: "Over"
            width: 140
            FieldMenu {
                objectName: "windowMenu"
                width: parent.width
                options: ServiceMenus.options("langfuse.windows")
                selection: root.form.window || ""
                onPicked: (value) => root.model.setFormValue("window", value)
            }
        }
        LabeledField {
            label: "Count"
            width: 180
            FieldMenu {
                objectName: "perMenu"
                width: parent.width
                options: ServiceMenus.options("langfuse.costGroups")
                selection: root.form.per || ""
                onPicked: (value) => root.model.setFormValue("per", value)
            }
        }
    }
    LangfuseNarrowing { width: root.width; model: root.model; form: root.form; hasNames: false }
}
