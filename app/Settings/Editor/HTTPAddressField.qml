import QtQuick
import Quenlark.Settings

// The address an HTTP monitor fetches.
LabeledField {
    id: root
    property MonitorEditorModel model
    property string url
    label: "Address"
    hint: "https, or http for localhost. A connector with a site may give a path under it, like /v1/health. Only GET is sent."
    EditorTextField {
        objectName: "addressField"
        width: root.width
        monospaced: true
        placeholder: "https://api.example.com/health"
        value: root.url
        onEdited: (text) => root.model.setFormValue("url", text)
    }
}
