import QtQuick
import Quenlark.Settings

// Own processes above a memory or CPU limit.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    Row {
        spacing: 12
        LabeledField {
            label: "Memory above"
            hint: "As the system monitor's Memory column: 4GB, 512MB."
            width: (root.width - 12) / 2
            EditorTextField {
                objectName: "memoryField"
                width: parent.width
                monospaced: true
                placeholder: "4GB"
                value: root.form.memory || ""
                onEdited: (text) => root.model.setFormValue("memory", text)
            }
        }
        LabeledField {
            label: "CPU above"
            hint: "Of one core, over a second: 90%, or 300% for three cores."
            width: (root.width - 12) / 2
            EditorTextField {
                objectName: "cpuField"
                width: parent.width
                monospaced: true
                placeholder: "90%"
                value: root.form.cpu || ""
                onEdited: (text) => root.model.setFormValue("cpu", text)
            }
        }
    }
    LocalDevProgramsField {
        width: root.width
        programs: root.form.programs || []
        onEdited: (list) => root.model.setFormValue("programs", list)
    }
}
