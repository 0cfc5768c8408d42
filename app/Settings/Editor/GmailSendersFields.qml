import QtQuick
import Quenlark.Settings

// Mail from chosen senders.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "From"
        hint: "One address or @domain per line. Return adds one."
        width: root.width
        EditorTokenField {
            objectName: "senders"
            width: parent.width
            placeholder: "dana@acme.example"
            symbolFor: function(token) { return token.startsWith("@") ? "building.2" : "person" }
            values: root.form.senders || []
            onEdited: (list) => root.model.setFormValue("senders", list)
        }
    }
    LabeledField {
        label: "Also"
        hint: "More Gmail search, optional: has:attachment, subject:contract."
        width: root.width
        EditorTextField {
            objectName: "alsoField"
            width: parent.width
            placeholder: "has:attachment"
            value: root.form.also || ""
            onEdited: (text) => root.model.setFormValue("also", text)
        }
    }
}
