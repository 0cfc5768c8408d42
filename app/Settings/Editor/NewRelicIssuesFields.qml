import QtQuick
import Quenlark.Settings

// New Relic alert issues by priority and state. A new monitor takes the
// form's wording when shown.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    LabeledField {
        label: "Priority"
        hint: "None picked is every priority. An issue raised to a higher priority alerts again."
        width: root.width
        SetChips {
            objectName: "priorities"
            width: parent.width
            values: ServiceMenus.words("newrelic.priorities")
            selection: root.form.priorities || []
            onEdited: (list) => root.model.setFormValue("priorities", list)
        }
    }
    LabeledField {
        label: "States"
        hint: "Activated issues are alerting; created ones have not notified yet."
        width: root.width
        SetChips {
            objectName: "states"
            width: parent.width
            values: ServiceMenus.words("newrelic.states")
            keepsOne: true
            selection: root.form.states || []
            onEdited: (list) => root.model.setFormValue("states", list)
        }
    }
}
