import QtQuick
import Quenlark.Settings

// Pages and comments that mention you, in the spaces picked.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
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
    LabeledField {
        label: "Look back"
        hint: "Keep it longer than the check interval."
        width: 200
        FieldMenu {
            objectName: "withinMenu"
            width: parent.width
            options: FieldFormLists.options("confluence.within")
            selection: root.form.within || "7d"
            onPicked: (value) => root.model.setFormValue("within", value)
        }
    }
}
