import QtQuick
import Quenlark.Settings

// Pipelines of a status, on a ref and from a source.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property real third: (width - 24) / 3
    spacing: 16
    GitLabProjectsField {
        width: root.width
        hint: "group/name, subgroups included. Return adds one."
        projects: root.form.projects || []
        onEdited: (list) => root.model.setFormValue("projects", list)
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Status"
            width: root.third
            FieldMenu {
                objectName: "statusMenu"
                width: parent.width
                options: HostedFieldMenus.gitLabStatuses()
                selection: root.form.status || ""
                onPicked: (value) => root.model.setFormValue("status", value)
            }
        }
        LabeledField {
            label: "Branch or tag"
            width: root.third
            EditorTextField {
                objectName: "refField"
                width: parent.width
                monospaced: true
                placeholder: "Any ref, e.g. main"
                value: root.form.ref || ""
                onEdited: (text) => root.model.setFormValue("ref", text)
            }
        }
        LabeledField {
            label: "Source"
            width: root.third
            EditorTextField {
                objectName: "sourceField"
                width: parent.width
                monospaced: true
                placeholder: "Any, e.g. push"
                value: root.form.source || ""
                onEdited: (text) => root.model.setFormValue("source", text)
            }
        }
    }
}
