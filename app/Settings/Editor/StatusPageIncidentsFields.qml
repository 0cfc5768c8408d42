import QtQuick
import Quenlark.Settings

// Incidents posted on a status page.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    StatusPagePicker { width: root.width; model: root.model; page: root.form.page || "" }
    LabeledField {
        label: "Impact"
        width: 240
        FieldMenu {
            objectName: "impactMenu"
            width: parent.width
            options: FieldFormLists.statusPageImpactOptions()
            selection: root.form.impact || ""
            onPicked: (value) => root.model.setFormValue("impact", value)
        }
    }
    SwitchRow {
        objectName: "updatesSwitch"
        width: root.width
        title: "Alert on each update"
        detail: "Off: only a new incident alerts, not what is posted to it after."
        isOn: root.form.updates !== false
        toggle.onToggled: root.model.setFormValue("updates", toggle.checked)
    }
}
