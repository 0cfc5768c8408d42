import QtQuick
import Quenlark.Settings

// Negative user feedback in Langfuse. A new monitor takes the form's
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
            label: "Score name"
            width: 200
            EditorTextField {
                objectName: "scoreField"
                width: parent.width
                monospaced: true
                placeholder: "user-feedback"
                value: root.form.score || ""
                onEdited: (text) => root.model.setFormValue("score", text)
            }
        }
        LabeledField {
            label: "Given within"
            width: 130
            FieldMenu {
                objectName: "lookbackMenu"
                width: parent.width
                options: ServiceMenus.options("langfuse.lookbacks")
                selection: root.form.lookback || ""
                onPicked: (value) => root.model.setFormValue("lookback", value)
            }
        }
    }
    LabeledField {
        label: "Negative values"
        hint: "Numbers (0), true or false, or categories (thumbs_down): one kind."
        width: root.width
        EditorTokenField {
            objectName: "values"
            width: parent.width
            placeholder: "0"
            values: root.form.values || []
            onEdited: (list) => root.model.setFormValue("values", list)
        }
    }
    LangfuseNarrowing {
        width: root.width; model: root.model; form: root.form
        hasModels: false; hasNames: false; hasTraces: false
    }
}
