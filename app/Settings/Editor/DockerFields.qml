import QtQuick
import Quenlark.Settings

// Containers that stop, or run over a memory or CPU limit.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool usage: model ? model.kindId === "docker.usage" : false
    readonly property real half: (width - 12) / 2
    spacing: 16
    onModelChanged: if (root.model && root.model.kindId !== "docker.usage") root.model.writeBackForm()
    LabeledField {
        label: "Containers"
        hint: "Names, or patterns like acme-*. None picked is every container."
        width: root.width
        EditorChoiceTokens {
            objectName: "names"
            width: parent.width
            model: root.model
            list: "containers"
            placeholder: "Every container"
            symbol: "shippingbox"
            values: root.form.names || []
            onEdited: (list) => root.model.setFormValue("names", list)
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Compose projects"
            width: root.half
            EditorChoiceTokens {
                objectName: "projects"
                width: parent.width
                model: root.model
                list: "projects"
                placeholder: "Any project"
                symbol: "square.stack.3d.up"
                values: root.form.projects || []
                onEdited: (list) => root.model.setFormValue("projects", list)
            }
        }
        LabeledField {
            label: "Images"
            hint: "Or patterns, like postgres*."
            width: root.half
            EditorTokenField {
                objectName: "images"
                width: parent.width
                placeholder: "Any image"
                symbolFor: function(token) { return "opticaldisc" }
                values: root.form.images || []
                onEdited: (list) => root.model.setFormValue("images", list)
            }
        }
    }
    Row {
        visible: root.usage
        spacing: 12
        LabeledField {
            label: "Memory above"
            hint: "2GB, 512MB, or 90% of its limit, or of Docker's memory when it has none."
            width: root.half
            EditorTextField {
                objectName: "memoryField"
                width: parent.width
                monospaced: true
                placeholder: "2GB"
                value: root.form.memory || ""
                onEdited: (text) => root.model.setFormValue("memory", text)
            }
        }
        LabeledField {
            label: "CPU above"
            hint: "Percent of one core: 200% is two."
            width: root.half
            EditorTextField {
                objectName: "cpuField"
                width: parent.width
                monospaced: true
                placeholder: "80%"
                value: root.form.cpu || ""
                onEdited: (text) => root.model.setFormValue("cpu", text)
            }
        }
    }
}
