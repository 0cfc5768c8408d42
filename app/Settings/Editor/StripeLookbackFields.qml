import QtQuick
import Quenlark.Settings

// The look-back of Stripe's disputes, failed payments and failed payouts;
// the kind's own default span shows while the query names none.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Lookback"
        hint: "Anything found within it alerts once, then stays quiet."
        width: 240
        StripeLookbackMenu {
            objectName: "lookbackMenu"
            width: parent.width
            hours: root.form.hours || 24
            onEdited: (hours) => root.model.setFormValue("hours", hours)
        }
    }
}
