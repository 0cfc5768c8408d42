import QtQuick
import Quenlark.Settings

// Workers throwing errors.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    Row {
        spacing: 12
        CloudflareAccountField { model: root.model; account: root.form.account || "" }
        LabeledField {
            label: "Workers"
            hint: "None is every Worker. Return adds one."
            width: root.width - 232
            EditorChoiceTokens {
                objectName: "scripts"
                width: parent.width
                model: root.model
                list: "scripts"
                within: ({ account: root.form.account || "" })
                placeholder: "api"
                symbol: "gearshape.2"
                values: root.form.scripts || []
                onEdited: (list) => root.model.setFormValue("scripts", list)
            }
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "At least"
            width: 160
            FieldMenu {
                objectName: "errorsMenu"
                width: parent.width
                options: FieldFormLists.cloudflareErrors(root.form.minimumErrors || 1)
                selection: root.form.minimumErrors || 1
                onPicked: (value) => root.model.setFormValue("minimumErrors", value)
            }
        }
        LabeledField {
            label: "Within"
            width: 160
            FieldMenu {
                objectName: "windowMenu"
                width: parent.width
                options: FieldFormLists.cloudflareWindows(root.form.windowMinutes || 15)
                selection: root.form.windowMinutes || 15
                onPicked: (value) => root.model.setFormValue("windowMinutes", value)
            }
        }
    }
}
