import QtQuick
import Quenlark.Settings

// Error tracking issues seen for the first time.
Row {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 12
    LabeledField {
        label: "First seen within"
        width: 160
        FieldMenu {
            objectName: "lookbackMenu"
            width: parent.width
            options: FieldFormLists.options("posthog.lookbacks")
            selection: root.form.lookback || "24h"
            onPicked: (value) => root.model.setFormValue("lookback", value)
        }
    }
    LabeledField {
        label: "Status"
        width: 160
        FieldMenu {
            objectName: "statusMenu"
            width: parent.width
            options: FieldFormLists.options("posthog.statuses")
            selection: root.form.status || "active"
            onPicked: (value) => root.model.setFormValue("status", value)
        }
    }
}
