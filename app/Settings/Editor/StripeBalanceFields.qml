import QtQuick
import Quenlark.Settings

// The available balance falling below an amount. The fields take the text
// as typed; the form judges it when it reads the query back.
Row {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 12
    LabeledField {
        label: "Alert below"
        hint: "In the currency's own unit: 100 is $100.00."
        width: (root.width - 12) / 2
        EditorTextField {
            objectName: "belowField"
            width: parent.width
            monospaced: true
            placeholder: "100"
            value: root.form.below || ""
            onEdited: (text) => root.model.setFormValue("below", text)
        }
    }
    LabeledField {
        label: "Currency"
        hint: "Blank checks every currency of the balance."
        width: (root.width - 12) / 2
        EditorTextField {
            objectName: "currencyField"
            width: parent.width
            monospaced: true
            placeholder: "usd"
            value: root.form.currency || ""
            onEdited: (text) => root.model.setFormValue("currency", text)
        }
    }
}
