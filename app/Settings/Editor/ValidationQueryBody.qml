import QtQuick
import Quenlark.Settings
import Quenlark.Theme

// A table check written without SQL: table, column, condition and value;
// once complete, the statement it runs and the tables it reads.
Column {
    id: root
    required property MonitorEditorModel model
    objectName: "validationBody"
    spacing: 16
    Row {
        spacing: 12
        LabeledField {
            label: "Table"
            width: (root.width - 12) / 2
            EditorTextField {
                objectName: "ruleTable"
                width: parent.width
                monospaced: true
                placeholder: "database.schema.table"
                value: root.model.ruleTable
                onEdited: (text) => root.model.ruleTable = text
            }
        }
        LabeledField {
            label: "Column"
            width: (root.width - 12) / 2
            EditorTextField {
                objectName: "ruleColumn"
                width: parent.width
                monospaced: true
                placeholder: "email"
                value: root.model.ruleColumn
                onEdited: (text) => root.model.ruleColumn = text
            }
        }
    }
    Row {
        spacing: 12
        LabeledField {
            label: "Condition"
            width: (root.width - 12) / 2
            FieldMenu {
                objectName: "ruleCondition"
                width: parent.width
                options: root.model.ruleConditionOptions
                selection: root.model.ruleCondition
                onPicked: (value) => root.model.ruleCondition = value
            }
        }
        LabeledField {
            label: root.model.ruleCondition === "notInSet" ? "Values" : "Value"
            width: (root.width - 12) / 2
            opacity: root.model.ruleTakesValue ? 1 : 0
            enabled: root.model.ruleTakesValue
            EditorTextField {
                objectName: "ruleValue"
                width: parent.width
                placeholder: root.model.ruleCondition === "notInSet" ? "a, b, c" : "1000"
                value: root.model.ruleValue
                onEdited: (text) => root.model.ruleValue = text
            }
        }
    }
    LabeledField {
        visible: root.model.ruleComplete
        label: "SQL it runs"
        width: root.width
        Column {
            width: parent.width
            spacing: 6
            CodeBlock { width: parent.width; text: root.model.ruleSQL; maxHeight: 220 }
            TablesLine { width: parent.width; tables: root.model.tables }
        }
    }
}
