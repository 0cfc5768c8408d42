import QtQuick
import Quenlark.Settings

// Confluence tasks: which spaces, open or overdue, and how soon due. Overdue
// tasks are already due, so choosing them clears the due window in the same
// write.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property bool overdue: form.status === "overdue"
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    LabeledField {
        label: "Spaces"
        hint: "Space keys, like ENG. None is every space. Return adds one."
        width: root.width
        EditorTokenField {
            objectName: "spaces"
            width: parent.width
            placeholder: "Every space"
            symbolFor: function(token) { return "square.stack" }
            values: root.form.spaces || []
            onEdited: (list) => root.model.setFormValue("spaces", list)
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Show"
            width: 200
            FieldMenu {
                objectName: "showMenu"
                width: parent.width
                options: HostedFieldMenus.confluenceTaskShows()
                selection: root.form.status || ""
                onPicked: (value) => root.model.setFormValues(value === "overdue" ? { status: value, dueWithin: "" }
                                                                                  : { status: value })
            }
        }
        LabeledField {
            label: "Due within"
            width: 160
            FieldMenu {
                objectName: "dueMenu"
                width: parent.width
                enabled: !root.overdue
                opacity: enabled ? 1 : 0.5
                options: HostedFieldMenus.confluenceDueWindows()
                selection: root.form.dueWithin || ""
                onPicked: (value) => root.model.setFormValue("dueWithin", value)
            }
        }
    }
}
