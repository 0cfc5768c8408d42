import QtQuick
import Quenlark.Settings

// A Langfuse evaluation score below a limit. A new monitor takes the form's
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
                placeholder: "helpfulness"
                value: root.form.score || ""
                onEdited: (text) => root.model.setFormValue("score", text)
            }
        }
        LabeledField {
            label: "Below"
            width: 110
            EditorTextField {
                objectName: "thresholdField"
                width: parent.width
                monospaced: true
                placeholder: "0.5"
                value: root.form.threshold || ""
                onEdited: (text) => root.model.setFormValue("threshold", text)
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
        label: "Sources"
        hint: "None picked is every source."
        width: root.width
        SetChips {
            objectName: "sources"
            width: parent.width
            values: ServiceMenus.words("langfuse.sources")
            title: (value) => ServiceMenus.chipTitle("langfuse.sources", value)
            selection: root.form.sources || []
            onEdited: (list) => root.model.setFormValue("sources", list)
        }
    }
    LangfuseNarrowing {
        width: root.width; model: root.model; form: root.form
        hasModels: false; hasNames: false; hasTraces: false
    }
}
