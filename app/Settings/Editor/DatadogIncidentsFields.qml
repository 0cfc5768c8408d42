import QtQuick
import Quenlark.Settings

// Datadog incidents by severity and state. A new monitor takes the form's
// wording when shown.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    onModelChanged: if (root.model) root.model.writeBackForm()
    LabeledField {
        label: "Severity"
        hint: "None picked is every severity. Raising one to a picked severity alerts again."
        width: root.width
        SetChips {
            objectName: "severities"
            width: parent.width
            values: ServiceMenus.words("datadog.severities")
            title: (value) => ServiceMenus.chipTitle("datadog.severities", value)
            selection: root.form.severities || []
            onEdited: (list) => root.model.setFormValue("severities", list)
        }
    }
    LabeledField {
        label: "States"
        width: root.width
        SetChips {
            objectName: "states"
            width: parent.width
            values: ServiceMenus.words("datadog.incidentStates")
            keepsOne: true
            selection: root.form.states || []
            onEdited: (list) => root.model.setFormValue("states", list)
        }
    }
}
