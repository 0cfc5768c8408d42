import QtQuick
import Quenlark.Settings

// Sentry issues that regressed or escalate.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    SentryScopeFields { width: root.width; model: root.model; form: root.form }
    LabeledField {
        label: "Watch"
        hint: "Regressed: resolved, then seen again. Escalating: more events than Sentry forecast."
        width: root.width
        SetChips {
            objectName: "states"
            width: parent.width
            values: ["regressed", "escalating"]
            keepsOne: true
            selection: root.form.states || []
            onEdited: (list) => root.model.setFormValue("states", list)
        }
    }
}
