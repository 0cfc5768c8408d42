import QtQuick
import Quenlark.Settings

// Langfuse observations that ended in an error (or a warning). A new
// monitor takes the form's wording when shown.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    Row {
        spacing: 12
        LabeledField {
            label: "Started within"
            width: 160
            FieldMenu {
                objectName: "lookbackMenu"
                width: parent.width
                options: ServiceMenus.options("langfuse.lookbacks")
                selection: root.form.lookback || ""
                onPicked: (value) => root.model.setFormValue("lookback", value)
            }
        }
        LabeledField {
            label: "Level"
            width: 200
            FieldMenu {
                objectName: "levelMenu"
                width: parent.width
                options: ServiceMenus.options("langfuse.levels")
                selection: root.form.level || ""
                onPicked: (value) => root.model.setFormValue("level", value)
            }
        }
    }
    LangfuseNarrowing { width: root.width; model: root.model; form: root.form }
}
