import QtQuick
import Quenlark.Settings

// Pages of a Notion database edited lately.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    NotionSourceFields { width: root.width; model: root.model }
    Row {
        spacing: 12
        LabeledField {
            label: "Edited within"
            width: 140
            anchors.verticalCenter: parent.verticalCenter
            FieldMenu {
                objectName: "withinMenu"
                width: parent.width
                options: root.form.windowOptions || []
                selection: root.form.within || "24h"
                onPicked: (value) => root.model.setFormValue("within", value)
            }
        }
        SwitchRow {
            objectName: "othersOnly"
            width: root.width - 152
            anchors.verticalCenter: parent.verticalCenter
            title: "Not by me"
            detail: "Leave out pages you edited last."
            isOn: root.form.othersOnly === true
            toggle.onToggled: root.model.setFormValue("othersOnly", toggle.checked)
        }
    }
    NotionFilterField { width: root.width; model: root.model }
}
