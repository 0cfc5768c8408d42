import QtQuick
import Quenlark.Settings

// A Notion database and the people property that must hold the user.
// Picking another database forgets the property.
Row {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 12
    LabeledField {
        label: "Database"
        width: (root.width - 12) / 2
        ChoicePicker {
            objectName: "sourcePicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "sources"
            none: "Pick a database"
            selection: root.form.source || ""
            onPicked: (value) => {
                if (value !== (root.form.source || ""))
                    root.model.setFormValues({ person: "", source: value })
            }
        }
    }
    LabeledField {
        label: "Assigned to me in"
        hint: "A people property; needs a personal access token."
        width: (root.width - 12) / 2
        ChoicePicker {
            objectName: "personPicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "people"
            none: "Anyone"
            within: ({ source: root.form.source || "" })
            selection: root.form.person || ""
            onPicked: (value) => root.model.setFormValue("person", value)
        }
    }
}
