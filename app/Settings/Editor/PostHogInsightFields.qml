import QtQuick
import Quenlark.Settings

// A saved Trends insight's number against a limit.
Column {
    id: root
    property MonitorEditorModel model
    readonly property var form: model ? model.form : ({})
    spacing: 16
    LabeledField {
        label: "Insight"
        hint: "A saved Trends insight of the connector's project, or its short ID pasted."
        width: root.width
        ChoicePicker {
            objectName: "insightPicker"
            width: parent.width
            source: root.model ? root.model.choiceSource : null
            list: "insights"
            none: "Pick an insight"
            selection: root.form.insight || ""
            onPicked: (value) => root.model.setFormValue("insight", value)
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Alert when"
            width: 140
            FieldMenu {
                objectName: "comparisonMenu"
                width: parent.width
                options: FieldFormLists.options("posthog.comparisons")
                selection: root.form.comparison || "above"
                onPicked: (value) => root.model.setFormValue("comparison", value)
            }
        }
        LabeledField {
            label: "Number"
            width: 140
            EditorTextField {
                objectName: "thresholdField"
                width: parent.width
                monospaced: true
                placeholder: "1000"
                value: root.form.threshold || ""
                onEdited: (text) => root.model.setFormValue("threshold", text)
            }
        }
        LabeledField {
            label: "Series"
            hint: "1 is the insight's first."
            width: 160
            FieldMenu {
                objectName: "seriesMenu"
                width: parent.width
                options: FieldFormLists.options("posthog.series")
                selection: root.form.series !== undefined ? String(root.form.series) : "1"
                onPicked: (value) => root.model.setFormValue("series", value)
            }
        }
    }
}
