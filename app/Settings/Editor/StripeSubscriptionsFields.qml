import QtQuick
import Quenlark.Settings

// Subscriptions started or canceled within the look-back.
Row {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 12
    LabeledField {
        label: "Changes"
        width: 180
        SetChips {
            objectName: "changes"
            width: parent.width
            values: ["new", "canceled"]
            title: (value) => value === "new" ? "New" : "Canceled"
            keepsOne: true
            selection: root.form.changes || []
            onEdited: (list) => root.model.setFormValue("changes", list)
        }
    }
    LabeledField {
        label: "Lookback"
        width: 200
        StripeLookbackMenu {
            objectName: "lookbackMenu"
            width: parent.width
            hours: root.form.hours || 24
            onEdited: (hours) => root.model.setFormValue("hours", hours)
        }
    }
}
