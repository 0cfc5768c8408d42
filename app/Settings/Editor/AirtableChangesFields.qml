import QtQuick
import Quenlark.Settings

// Records of an Airtable table created or edited lately.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    AirtablePlaceFields { width: root.width; model: root.model }
    Row {
        spacing: 12
        AirtableFormulaField { width: root.width - 152; model: root.model }
        LabeledField {
            label: "Edited within"
            width: 140
            FieldMenu {
                objectName: "withinMenu"
                width: parent.width
                options: root.form.windowOptions || []
                selection: root.form.within || "24h"
                onPicked: (value) => root.model.setFormValue("within", value)
            }
        }
    }
}
