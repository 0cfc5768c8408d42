import QtQuick
import Quenlark.Settings

// An Airtable base, one of its tables, and optionally a view of it. Another
// base forgets the table and the view; another table forgets the view; the
// choice already made changes nothing.
Row {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 12
    LabeledField {
        label: "Base"
        width: (root.width - 24) / 3
        ChoicePicker {
            objectName: "basePicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "bases"
            none: "Pick a base"
            selection: root.form.base || ""
            onPicked: (value) => {
                if (value !== (root.form.base || ""))
                    root.model.setFormValues({ table: "", view: "", base: value })
            }
        }
    }
    LabeledField {
        label: "Table"
        width: (root.width - 24) / 3
        ChoicePicker {
            objectName: "tablePicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "tables"
            none: "Pick a table"
            within: ({ base: root.form.base || "" })
            selection: root.form.table || ""
            onPicked: (value) => {
                if (value !== (root.form.table || ""))
                    root.model.setFormValues({ view: "", table: value })
            }
        }
    }
    LabeledField {
        label: "View"
        width: (root.width - 24) / 3
        ChoicePicker {
            objectName: "viewPicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "views"
            none: "The whole table"
            within: ({ base: root.form.base || "", table: root.form.table || "" })
            selection: root.form.view || ""
            onPicked: (value) => root.model.setFormValue("view", value)
        }
    }
}
