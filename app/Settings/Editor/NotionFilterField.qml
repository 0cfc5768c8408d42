import QtQuick
import Quenlark.Settings

// Notion's filter as JSON, written to the query at every keystroke.
LabeledField {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    label: "Filter"
    hint: "Optional: Notion's filter as JSON, as its API takes it, like {\"property\":\"Status\",\"status\":{\"equals\":\"Blocked\"}}."
    TrackerFormulaEditor {
        objectName: "filterEditor"
        width: root.width
        model: root.model
        key: "filter"
        placeholder: "{\"property\":\"Status\",\"status\":{\"does_not_equal\":\"Done\"}}"
    }
}
