import QtQuick
import Quenlark.Settings

// An Airtable formula that records must make true.
LabeledField {
    id: root
    property MonitorEditorModel model
    label: "Formula"
    hint: "As in a formula field or filterByFormula: AND({Status} = 'Blocked', {Owner} = 'Kim'). Empty matches every record."
    TrackerFormulaEditor {
        objectName: "formulaEditor"
        width: root.width
        model: root.model
        key: "formula"
        placeholder: "{Status} = 'Blocked'"
    }
}
