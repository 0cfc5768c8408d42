import QtQuick
import Quenlark.Settings

// Datadog monitors in a picked state, narrowed by tags. A new monitor takes
// the form's wording when shown.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    LabeledField {
        label: "States"
        hint: "A monitor alerts when it enters one; Warn to Alert alerts again."
        width: root.width
        SetChips {
            objectName: "states"
            width: parent.width
            values: ServiceMenus.words("datadog.monitorStates")
            title: (value) => ServiceMenus.chipTitle("datadog.monitorStates", value)
            keepsOne: true
            selection: root.form.states || []
            onEdited: (list) => root.model.setFormValue("states", list)
        }
    }
    LabeledField {
        label: "Tags"
        hint: "Monitors carrying every tag given, like env:prod. None is every monitor."
        width: root.width
        EditorTokenField {
            objectName: "tags"
            width: parent.width
            placeholder: "env:prod"
            symbolFor: function(token) { return "tag" }
            values: root.form.tags || []
            onEdited: (list) => root.model.setFormValue("tags", list)
        }
    }
}
