import QtQuick
import Quenlark.Settings

// Failed Pages deployments.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    Row {
        spacing: 12
        CloudflareAccountField { model: root.model; account: root.form.account || "" }
        LabeledField {
            label: "Projects"
            hint: "One or more, up to 10. Return adds one."
            width: root.width - 232
            EditorChoiceTokens {
                objectName: "projects"
                width: parent.width
                model: root.model
                list: "projects"
                within: ({ account: root.form.account || "" })
                placeholder: "web"
                symbol: "doc.richtext"
                values: root.form.projects || []
                onEdited: (list) => root.model.setFormValue("projects", list)
            }
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Environment"
            width: 160
            FieldMenu {
                objectName: "environmentMenu"
                width: parent.width
                options: FieldFormLists.options("cloudflare.environment")
                selection: root.form.environment || ""
                onPicked: (value) => root.model.setFormValue("environment", value)
            }
        }
        BranchField {
            width: 240
            branch: root.form.branch || ""
            onEdited: (text) => root.model.setFormValue("branch", text)
        }
    }
}
