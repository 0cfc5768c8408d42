import QtQuick
import Quenlark.Settings

// Records of an Airtable table that match a formula.
Column {
    id: root
    property MonitorEditorModel model
    spacing: 16
    AirtablePlaceFields { width: root.width; model: root.model }
    AirtableFormulaField { width: root.width; model: root.model }
}
