import QtQuick
import Quenlark.Settings

// A local server that stops answering: a port or an address. The choice
// made in the menu is held here until a port or an address is typed, since
// an empty query cannot carry it.
Row {
    id: root
    property MonitorEditorModel model
    property string pendingTarget: ""
    readonly property var form: model ? model.form : ({})
    readonly property string target: pendingTarget !== "" && (form.port || "") === "" && (form.url || "") === ""
                                     ? pendingTarget : (form.target || "port")
    spacing: 12
    LabeledField {
        label: "Watch"
        width: 200
        FieldMenu {
            objectName: "watchMenu"
            width: parent.width
            options: [{ value: "port", label: "A port (TCP)" }, { value: "url", label: "An address (HTTP)" }]
            selection: root.target
            onPicked: (value) => { root.pendingTarget = value; root.model.setFormValue("target", value) }
        }
    }
    LabeledField {
        visible: root.target !== "url"
        label: "Port"
        hint: "Down while neither 127.0.0.1 nor ::1 takes a connection."
        width: root.width - 212
        EditorTextField {
            objectName: "portField"
            width: parent.width
            monospaced: true
            placeholder: "3000"
            value: root.form.port || ""
            onEdited: (text) => root.model.setFormValues({ target: "port", port: text })
        }
    }
    LabeledField {
        visible: root.target === "url"
        label: "Address"
        hint: "On this computer: localhost, *.localhost, 127.0.0.1 or ::1. Down unless it answers 2xx."
        width: root.width - 212
        EditorTextField {
            objectName: "urlField"
            width: parent.width
            monospaced: true
            placeholder: "http://localhost:3000/health"
            value: root.form.url || ""
            onEdited: (text) => root.model.setFormValues({ target: "url", url: text })
        }
    }
}
