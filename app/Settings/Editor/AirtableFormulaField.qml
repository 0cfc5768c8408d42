import QtQuick
import Quenlark.Settings

// An Airtable formula that records must make true.
LabeledField {
    id: root
    property MonitorEditorModel model
    label: "Formula"
    hint: "Optional: an Airtable formula, like AND({Status} != 'Done', {Priority} = 'High')."
    TrackerFormulaEditor {
        objectName: "formulaEditor"
        width: root.width
        model: root.model
        key: "formula"
        placeholder: "{Status} != 'Done'"
    }
}
