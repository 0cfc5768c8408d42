import QtQuick
import Quenlark.Settings

// New items in a JSON list: where the list is, and which fields name and
// title an item.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    HTTPAddressField { width: root.width; model: root.model; url: root.form.url || "" }
    JSONPathField {
        objectName: "listField"
        width: root.width
        model: root.model
        label: "List"
        placeholder: "$.data"
        hint: "Where the items are: an array ($.data), or every value a [*] reaches."
        path: root.form.items || ""
        url: root.form.url || ""
        onEdited: (text) => root.model.setFormValue("items", text)
    }
    Row {
        width: root.width
        spacing: 12
        LabeledField {
            label: "Key"
            hint: "The field naming an item; id unless given."
            width: (root.width - 12) / 2
            EditorTextField {
                objectName: "keyBox"
                width: parent.width
                monospaced: true
                placeholder: "id"
                value: root.form.key || ""
                onEdited: (text) => root.model.setFormValue("key", text)
            }
        }
        LabeledField {
            label: "Title"
            hint: "The field titling it; title or name unless given."
            width: (root.width - 12) / 2
            EditorTextField {
                objectName: "titleBox"
                width: parent.width
                monospaced: true
                placeholder: "name"
                value: root.form.title || ""
                onEdited: (text) => root.model.setFormValue("title", text)
            }
        }
    }
}
