import QtQuick
import Quenlark.Settings

// Cron, uptime and metric monitors that trip.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    readonly property var monitorOptions: FieldFormLists.options("sentry.monitors")
    spacing: 16
    SentryScopeFields { width: root.width; model: root.model; form: root.form }
    LabeledField {
        label: "Monitors"
        hint: "Sentry opens an issue when one of these trips, and resolves it on recovery."
        width: root.width
        SetChips {
            objectName: "monitors"
            width: parent.width
            values: root.monitorOptions.map(o => o.value)
            title: (value) => { const found = root.monitorOptions.find(o => o.value === value); return found ? found.label : value }
            keepsOne: true
            selection: root.form.monitors || []
            onEdited: (list) => root.model.setFormValue("monitors", list)
        }
    }
}
