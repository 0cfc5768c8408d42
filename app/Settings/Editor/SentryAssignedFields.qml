import QtQuick
import Quenlark.Settings

// Sentry issues assigned to you.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    SentryScopeFields { width: root.width; model: root.model; form: root.form }
    SwitchRow {
        objectName: "includesSuggested"
        width: root.width
        title: "Include suggested owners"
        detail: "Issues Sentry's ownership rules and suspect commits suggest for you."
        isOn: root.form.includesSuggested === true
        toggle.onToggled: root.model.setFormValue("includesSuggested", toggle.checked)
    }
}
